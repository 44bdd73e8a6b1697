// The light levels measured on the pictures an HDR export encodes, against the light worked out
// pixel by pixel, and the HEVC light level SEI written over in the stream.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "Encoder/Video/ContentLightMetadata.h"
#include "Encoder/Video/ContentLightMeter.h"
#include "support/HdrLight.h"

// Named, not anonymous: the test executable is built in unity files.
namespace contentlight {

using Rgb = std::array<double, 3>;  // linear BT.2020 light in cd/m²

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A picture of format whose pixel (x, y) shows light(x, y), coded in BT.2020 PQ; a chroma sample
// takes the colour of the first pixel it covers.
FramePtr Picture(AVPixelFormat format, int width, int height, bool full, const std::function<Rgb(int, int)>& light) {
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  // av_write_image_line2 ORs the samples into what the planes hold.
  for (AVBufferRef* buffer : frame->buf)
    if (buffer != nullptr) std::memset(buffer->data, 0, buffer->size);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const int depth = d->comp[0].depth;
  const double top = (1 << depth) - 1, scale = std::ldexp(1.0, depth - 8);
  auto code = [&](const Rgb& nits, int component) {
    const double r = hdrlight::NitsToPq(nits[0]), g = hdrlight::NitsToPq(nits[1]), b = hdrlight::NitsToPq(nits[2]);
    const double y = 0.2627 * r + 0.6780 * g + 0.0593 * b;
    const double value = component == 0 ? y : component == 1 ? (b - y) / 1.8814 : (r - y) / 1.4746;
    const double coded = full ? value * top + (component == 0 ? 0 : 1 << (depth - 1))
                              : (component == 0 ? 16 + 219 * value : 128 + 224 * value) * scale;
    return static_cast<uint16_t>(std::lround(std::clamp(coded, 0.0, top)));
  };
  for (int c = 0; c < 3; ++c) {
    const int sw = c ? d->log2_chroma_w : 0, sh = c ? d->log2_chroma_h : 0;
    const int w = AV_CEIL_RSHIFT(width, sw), h = AV_CEIL_RSHIFT(height, sh);
    std::vector<uint16_t> line(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] = code(light(x << sw, y << sh), c);
      av_write_image_line2(line.data(), frame->data, frame->linesize, d, 0, y, c, w, 2);
    }
  }
  return frame;
}

// 100 cd/m² grey with one 2 x 2 block of a red at 1000 cd/m²: the red channel alone is bright.
Rgb GreyWithRed(int x, int y) {
  if (x >= 6 && x < 8 && y >= 4 && y < 6) return {1000.0, 10.0, 5.0};
  return {100.0, 100.0, 100.0};
}

// Light that changes over the picture in every channel apart.
Rgb Gradients(int x, int y) {
  return {20.0 + 30.0 * x, 5.0 + 900.0 * std::fabs(std::sin(0.3 * x + 0.2 * y)), 1.0 + 15.0 * y};
}

TEST(ContentLightMeter, MeasuresTheLightOfThePictureAsCoded) {
  struct Case {
    const char* name;
    AVPixelFormat format;
    int width, height;
    bool full;
    Rgb (*light)(int, int);
  };
  const Case cases[] = {
      {"4:2:0 10-bit", AV_PIX_FMT_YUV420P10LE, 64, 48, false, GreyWithRed},
      {"4:2:0 10-bit, odd size", AV_PIX_FMT_YUV420P10LE, 63, 47, false, Gradients},
      {"4:2:2 10-bit (ProRes)", AV_PIX_FMT_YUV422P10LE, 64, 48, false, Gradients},
      {"4:4:4 12-bit", AV_PIX_FMT_YUV444P12LE, 40, 30, false, Gradients},
      {"4:2:0 10-bit full range", AV_PIX_FMT_YUV420P10LE, 64, 48, true, Gradients},
      {"P010, semi-planar", AV_PIX_FMT_P010LE, 64, 48, false, Gradients},
      {"4:2:0 10-bit with alpha", AV_PIX_FMT_YUVA420P10LE, 64, 48, false, GreyWithRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePtr frame = Picture(c.format, c.width, c.height, c.full, c.light);
    ContentLightMeter meter;
    PictureLight measured;
    ASSERT_TRUE(meter.MeasurePicture(frame.get(), measured));
    const hdrlight::Light expected = hdrlight::LightOf(frame.get());
    EXPECT_NEAR(measured.peak, expected.peak, 0.01 * expected.peak);
    EXPECT_NEAR(measured.mean, expected.mean, 0.01 * expected.mean);
    if (c.light == GreyWithRed) {
      // The coded red block, not the grey: a matrix with Cb and Cr swapped, or BT.709's, misses it.
      EXPECT_NEAR(measured.peak, 1000.0, 20.0);
      const double area = c.width * c.height;
      EXPECT_NEAR(measured.mean, (4 * 1000.0 + (area - 4) * 100.0) / area, 2.0);
    }
  }
}

TEST(ContentLightMeter, KeepsTheBrightestPixelAndTheBrightestPictureMean) {
  ContentLightMeter meter;
  // A picture with one bright spot, then a brighter one on average whose peak is lower.
  FramePtr spot = Picture(AV_PIX_FMT_YUV420P10LE, 64, 48, false, GreyWithRed);
  FramePtr bright = Picture(AV_PIX_FMT_YUV420P10LE, 64, 48, false, [](int, int) { return Rgb{400.0, 400.0, 400.0}; });
  ASSERT_TRUE(meter.Measure(spot.get()));
  ASSERT_TRUE(meter.Measure(bright.get()));
  ContentLightLevels levels = meter.Levels();
  EXPECT_NEAR(levels.maxCll, 1000, 20);
  EXPECT_NEAR(levels.maxFall, 400, 4);
  EXPECT_EQ(meter.Frames(), 2);
  // What a resume kept of the part before it raises the maxima, never lowers them.
  meter.Seed({1200, 100});
  levels = meter.Levels();
  EXPECT_EQ(levels.maxCll, 1200);
  EXPECT_NEAR(levels.maxFall, 400, 4);

  // Layouts it cannot read change nothing.
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB48LE, AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_GBRPF32LE}) {
    FramePtr other(av_frame_alloc());
    other->format = format;
    other->width = 16;
    other->height = 16;
    ASSERT_GE(av_frame_get_buffer(other.get(), 0), 0);
    EXPECT_FALSE(meter.Measure(other.get())) << av_get_pix_fmt_name(format);
  }
  EXPECT_EQ(meter.Frames(), 2);
}

// ---- The light level SEI ---------------------------------------------------------------------

// A prefix SEI unit (start code, header, payload) holding a mastering display message (type 137,
// 24 bytes, none of them a zero after a zero) and a content light level message (type 144, 4
// bytes) given as written, emulation prevention bytes included.
std::vector<uint8_t> SeiUnit(const std::vector<uint8_t>& light) {
  std::vector<uint8_t> unit = {0, 0, 0, 1, 39 << 1, 1, 137, 24};
  for (int i = 0; i < 24; ++i) unit.push_back(static_cast<uint8_t>(i * 7));
  unit.insert(unit.end(), {144, 4});
  unit.insert(unit.end(), light.begin(), light.end());
  unit.push_back(0x80);
  return unit;
}

TEST(ContentLightSei, TheLevelsAreWrittenOverWhereverTheStreamCarriesThem) {
  const std::vector<uint8_t> slice = {0, 0, 1, 19 << 1, 1, 0xAF, 0x00, 0x00, 0x03, 0x01, 0x42};
  struct Case {
    const char* name;
    std::vector<uint8_t> from;  // the message's payload as x265 wrote it
    ContentLightLevels to;      // what the export measured
    std::vector<uint8_t> written;
  };
  // 0, 0 needs an emulation prevention byte that 1047, 198 does not; 768, 1 needs one elsewhere.
  const Case cases[] = {{"unknown to measured", {0, 0, 3, 0, 0}, {1047, 198}, {0x04, 0x17, 0x00, 0xC6}},
                        {"measured to unknown", {0x04, 0x17, 0x00, 0xC6}, {0, 0}, {0, 0, 3, 0, 0}},
                        {"escaped both ways", {0, 0, 3, 0, 0}, {768, 1}, {0x03, 0x00, 0x00, 0x03, 0x01}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packet = SeiUnit(c.from);
    packet.insert(packet.end(), slice.begin(), slice.end());
    std::vector<uint8_t> expected = SeiUnit(c.written);
    expected.insert(expected.end(), slice.begin(), slice.end());
    ASSERT_TRUE(RewriteHevcContentLightAnnexB(packet, c.to));
    EXPECT_EQ(packet, expected);

    // The same unit in an hvcC record (22-byte header, one array of one unit).
    std::vector<uint8_t> unit = SeiUnit(c.from);
    unit.erase(unit.begin(), unit.begin() + 4);
    std::vector<uint8_t> record(22, 0);
    record[0] = 1;
    record.insert(record.end(), {1, 0x80 | 39, 0, 1, static_cast<uint8_t>(unit.size() >> 8), static_cast<uint8_t>(unit.size())});
    record.insert(record.end(), unit.begin(), unit.end());
    ASSERT_TRUE(RewriteHevcContentLightHvcc(record, c.to));
    std::vector<uint8_t> wanted = SeiUnit(c.written);
    wanted.erase(wanted.begin(), wanted.begin() + 4);
    ASSERT_GE(record.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 28, record.end()), wanted);
    EXPECT_EQ(record[26] << 8 | record[27], static_cast<int>(wanted.size()));
  }
  // A stream without the message, and a damaged one, are left as they are.
  std::vector<uint8_t> none = slice;
  EXPECT_FALSE(RewriteHevcContentLightAnnexB(none, {1, 1}));
  EXPECT_EQ(none, slice);
  std::vector<uint8_t> cut = SeiUnit({0, 0, 3, 0, 0});
  cut.resize(12);
  const std::vector<uint8_t> before = cut;
  EXPECT_FALSE(RewriteHevcContentLightAnnexB(cut, {1, 1}));
  EXPECT_EQ(cut, before);
}

}  // namespace contentlight
