/*
 * Measures how bright a decoded HDR picture is, pixel by pixel, and keeps the highest results.
 * Measure calls MeasurePicture, which checks the layout, builds lookup tables when bit depth or
 * range changes, then walks the chroma rows and, under each, the luma rows it covers. Luma is
 * handled in quarter codes, so that a pixel's brightness is one index into a table filled by
 * PqToNits. Only the finished result is folded into the maxima, under the mutex that Seed, Levels
 * and Frames also take.
 */
#include "Encoder/Video/ContentLightMeter.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

namespace {

// BT.2020 non-constant luminance: R' - Y', G' - Y' and B' - Y' from Cb and Cr.
constexpr double kCrToR = 1.4746;
constexpr double kCbToG = -0.164553;
constexpr double kCrToG = -0.571353;
constexpr double kCbToB = 1.8814;

// Quarter codes: the chroma term is kept to a quarter of a luma code.
constexpr int kFraction = 4;

// Accepts 9 to 16 bits per sample in whole little-endian 16-bit words, planar or interleaved. All
// three components must share one depth, because a single mask and one set of tables serve them
// all.
bool Readable(const AVPixFmtDescriptor* descriptor) {
  if (descriptor == nullptr || descriptor->nb_components < 3) return false;
  const uint64_t refused = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE |
                           AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL;
  if ((descriptor->flags & refused) != 0) return false;
  if (descriptor->log2_chroma_w > 1 || descriptor->log2_chroma_h > 1) return false;
  const int depth = descriptor->comp[0].depth;
  if (depth <= 8 || depth > 16) return false;
  for (int c = 0; c < 3; ++c) {
    const AVComponentDescriptor& component = descriptor->comp[c];
    if (component.depth != depth || component.step < 2 || component.step % 2 != 0 || component.offset % 2 != 0)
      return false;
  }
  return true;
}

// The shift brings down samples stored in the high bits of their word: with 10 bits and a shift of
// 6, 0x8000 becomes 512.
int Sample(const uint8_t* at, const AVComponentDescriptor& component, int mask) {
  return (AV_RL16(at) >> component.shift) & mask;
}

}  // namespace

double ContentLightMeter::PqToNits(double value) {
  constexpr double m1 = 2610.0 / 16384.0;
  constexpr double m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0;
  constexpr double c2 = 2413.0 / 4096.0 * 32.0;
  constexpr double c3 = 2392.0 / 4096.0 * 32.0;
  // Codes below black or above nominal white fall outside 0..1; a negative base with a fractional
  // exponent would give NaN, hence the clamp. An input of 1 gives exactly the 10000 cd/m² end of
  // the curve, 0 gives 0.
  const double p = std::pow(std::clamp(value, 0.0, 1.0), 1.0 / m2);
  return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// Writes light only on success. The tables persist between calls, so a run of pictures with the
// same depth and range pays for them once.
bool ContentLightMeter::MeasurePicture(const AVFrame* picture, PictureLight& light) {
  if (picture == nullptr || picture->width < 1 || picture->height < 1) return false;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  if (!Readable(descriptor)) return false;
  const AVComponentDescriptor& luma = descriptor->comp[0];
  const AVComponentDescriptor& blue = descriptor->comp[1];
  const AVComponentDescriptor& red = descriptor->comp[2];
  if (picture->data[luma.plane] == nullptr || picture->data[blue.plane] == nullptr || picture->data[red.plane] == nullptr)
    return false;

  const int depth = luma.depth;
  const int mask = (1 << depth) - 1;
  const bool full = picture->color_range == AVCOL_RANGE_JPEG;
  const double scale = static_cast<double>(1 << (depth - 8));
  const double black = full ? 0.0 : 16.0 * scale;
  const double span = full ? mask : 219.0 * scale;
  const double chromaMid = full ? static_cast<double>(1 << (depth - 1)) : 128.0 * scale;  // as codes
  const double chromaSpan = full ? mask : 224.0 * scale;
  // Highest index of the quarter-code table: 4095 for 10 bits, where limited-range white, code
  // 940, sits at index 3760.
  const int last = (kFraction << depth) - 1;
  // The initial depth of 0 never matches a readable picture, so the first one always builds the
  // tables.
  if (tableDepth_ != depth || tableFull_ != full) {
    table_.resize(static_cast<size_t>(last) + 1);
    for (int i = 0; i <= last; ++i) {
      const double code = static_cast<double>(i) / kFraction;
      table_[static_cast<size_t>(i)] = static_cast<float>(PqToNits((code - black) / span));
    }
    // The chroma terms in quarter codes of luma, per chroma code; G's is the sum of one from each.
    const size_t codes = static_cast<size_t>(mask) + 1;
    for (std::vector<int>* terms : {&redFromCr_, &greenFromCb_, &greenFromCr_, &blueFromCb_}) terms->resize(codes);
    for (size_t c = 0; c < codes; ++c) {
      // Rescales from the chroma span to the luma span, so the term can be added to luma directly.
      // For 10-bit limited range, Cr 612 gives 100 / 896 * 876 * 4 = 391, and 577 quarter codes
      // for red.
      const double chroma = (static_cast<double>(c) - chromaMid) / chromaSpan * span * kFraction;
      redFromCr_[c] = static_cast<int>(std::lround(kCrToR * chroma));
      greenFromCb_[c] = static_cast<int>(std::lround(kCbToG * chroma));
      greenFromCr_[c] = static_cast<int>(std::lround(kCrToG * chroma));
      blueFromCb_[c] = static_cast<int>(std::lround(kCbToB * chroma));
    }
    tableDepth_ = depth;
    tableFull_ = full;
  }

  const int width = picture->width;
  const int height = picture->height;
  const int shiftW = descriptor->log2_chroma_w;
  const int shiftH = descriptor->log2_chroma_h;
  // Rounded up, so an odd last column or row still has its chroma sample: a width of 5 at half
  // resolution needs 3.
  const int chromaWidth = (width + (1 << shiftW) - 1) >> shiftW;
  const int chromaHeight = (height + (1 << shiftH) - 1) >> shiftH;
  std::vector<int> offsets(static_cast<size_t>(chromaWidth));
  const float* table = table_.data();
  double sum = 0.0;
  int peak = 0;
  for (int cy = 0; cy < chromaHeight; ++cy) {
    const uint8_t* blueRow = picture->data[blue.plane] + static_cast<ptrdiff_t>(cy) * picture->linesize[blue.plane] + blue.offset;
    const uint8_t* redRow = picture->data[red.plane] + static_cast<ptrdiff_t>(cy) * picture->linesize[red.plane] + red.offset;
    for (int cx = 0; cx < chromaWidth; ++cx) {
      const auto cb = static_cast<size_t>(Sample(blueRow + cx * blue.step, blue, mask));
      const auto cr = static_cast<size_t>(Sample(redRow + cx * red.step, red, mask));
      // Y' is common to R', G' and B', so the largest term can be chosen before any luma is read
      // and reused for every pixel this sample covers.
      offsets[static_cast<size_t>(cx)] = std::max({redFromCr_[cr], greenFromCb_[cb] + greenFromCr_[cr], blueFromCb_[cb]});
    }
    const int firstRow = cy << shiftH;
    // With an odd height the last chroma row covers a single luma row; without the limit the loop
    // would read past the plane.
    const int rows = std::min(1 << shiftH, height - firstRow);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* lumaRow =
          picture->data[luma.plane] + static_cast<ptrdiff_t>(firstRow + r) * picture->linesize[luma.plane] + luma.offset;
      double rowSum = 0.0;
      if (luma.step == 2 && luma.shift == 0) {
        // Planar little-endian samples, the layout every software encoder takes: four running sums
        // and peaks, so that no add waits for the one before.
        const auto* samples = reinterpret_cast<const uint16_t*>(lumaRow);
        // Float sums restart on each row and are then added up in double, which keeps rounding
        // errors from growing with the picture's height.
        float sums[4] = {0, 0, 0, 0};
        int peaks[4] = {0, 0, 0, 0};
        int x = 0;
        for (; x + 4 <= width; x += 4) {
          for (int k = 0; k < 4; ++k) {
            // Luma plus chroma can leave the table at either end: 3760 + 577 = 4337 is held at
            // 4095 for 10 bits.
            const int at = std::clamp((samples[x + k] & mask) * kFraction + offsets[static_cast<size_t>((x + k) >> shiftW)], 0, last);
            sums[k] += table[at];
            peaks[k] = std::max(peaks[k], at);
          }
        }
        // The up to three pixels left over when the width is no multiple of four go into the first
        // sum and peak.
        for (; x < width; ++x) {
          const int at = std::clamp((samples[x] & mask) * kFraction + offsets[static_cast<size_t>(x >> shiftW)], 0, last);
          sums[0] += table[at];
          peaks[0] = std::max(peaks[0], at);
        }
        rowSum = static_cast<double>(sums[0]) + sums[1] + sums[2] + sums[3];
        peak = std::max({peak, peaks[0], peaks[1], peaks[2], peaks[3]});
      } else {
        for (int x = 0; x < width; ++x) {
          const int at = std::clamp(
              Sample(lumaRow + x * luma.step, luma, mask) * kFraction + offsets[static_cast<size_t>(x >> shiftW)], 0, last);
          rowSum += table[at];
          peak = std::max(peak, at);
        }
      }
      sum += rowSum;
    }
  }
  // The peak was tracked as a table index; since the table never decreases, the highest index is
  // also the brightest pixel.
  light.peak = table[peak];
  light.mean = sum / (static_cast<double>(width) * height);
  return true;
}

bool ContentLightMeter::Measure(const AVFrame* picture) {
  PictureLight light;
  if (!MeasurePicture(picture, light)) return false;
  // Taken after the measuring, so readers of the maxima never wait for a whole picture.
  std::lock_guard<std::mutex> lock(mutex_);
  peak_ = std::max(peak_, light.peak);
  fall_ = std::max(fall_, light.mean);
  ++frames_;
  return true;
}

// Takes maxima, so it may come before or after any Measure, and lower levels change nothing. The
// frame count stays as it is.
void ContentLightMeter::Seed(const ContentLightLevels& levels) {
  std::lock_guard<std::mutex> lock(mutex_);
  peak_ = std::max(peak_, static_cast<double>(levels.maxCll));
  fall_ = std::max(fall_, static_cast<double>(levels.maxFall));
}

ContentLightLevels ContentLightMeter::Levels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both levels are read under one lock, so they belong to the same moment. The cap is the largest
  // value a 16-bit field holds.
  return {static_cast<int>(std::lround(std::min(peak_, 65535.0))), static_cast<int>(std::lround(std::min(fall_, 65535.0)))};
}

int64_t ContentLightMeter::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}
