#include "common/ImageAI/TensorLayoutConversion.h"

#include <omp.h>

#include <algorithm>

#include <opencv2/core.hpp>

namespace {

constexpr uint64_t kParallelSide = 256;

float ToUnit(uint8_t value, double scale) {
  const float v = static_cast<float>(value * scale);
  return std::clamp(v, 0.0f, 1.0f);
}

// Clamped before the integer conversion: a value past the integer range (or NaN) must not
// reach it.
uint8_t ToByte(float value, double scale) {
  const double v = value * scale;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

void ToPlanar(uint64_t channels, uint64_t pixels, uint64_t begin, uint64_t end, const uint8_t* src, float* dst,
              double scale) {
  for (uint64_t p = begin; p < end; ++p) {
    for (uint64_t c = 0; c < channels; ++c) dst[c * pixels + p] = ToUnit(src[p * channels + c], scale);
  }
}

void ToInterleaved(uint64_t channels, uint64_t pixels, uint64_t begin, uint64_t end, const float* src,
                   uint8_t* dst, double scale) {
  for (uint64_t p = begin; p < end; ++p) {
    for (uint64_t c = 0; c < channels; ++c) dst[p * channels + c] = ToByte(src[c * pixels + p], scale);
  }
}

void ToInterleavedFloat(uint64_t channels, uint64_t pixels, uint64_t begin, uint64_t end, const float* src,
                        float* dst, double scale) {
  for (uint64_t p = begin; p < end; ++p) {
    for (uint64_t c = 0; c < channels; ++c) dst[p * channels + c] = static_cast<float>(src[c * pixels + p] * scale);
  }
}

// Runs convert(begin, end) over all pixels: on the caller's thread for small images, else in
// equal chunks per OpenMP thread with the remainder going to the last one.
template <typename Convert>
void SplitPixels(uint64_t width, uint64_t height, Convert convert) {
  const uint64_t pixels = width * height;
  if (width <= kParallelSide || height <= kParallelSide) {
    convert(uint64_t{0}, pixels);
    return;
  }
#pragma omp parallel num_threads(omp_get_max_threads())
  {
    // The team may be smaller than asked (nested or limited): split by the team actually given.
    const auto range = PixelChunk(pixels, static_cast<uint64_t>(omp_get_num_threads()),
                                  static_cast<uint64_t>(omp_get_thread_num()));
    convert(range.first, range.second);
  }
}

// A few stripes are enough: the conversions are bound by memory, not arithmetic.
constexpr int kRowStripes = 4;

// Runs convert(firstRow, endRow) over all rows: on the caller's thread for small images, else in
// stripes on OpenCV's worker pool.
template <typename Convert>
void SplitRows(uint64_t width, uint64_t height, Convert convert) {
  if (width <= kParallelSide || height <= kParallelSide) {
    convert(uint64_t{0}, height);
    return;
  }
  cv::parallel_for_(
      cv::Range(0, static_cast<int>(height)),
      [&](const cv::Range& rows) { convert(static_cast<uint64_t>(rows.start), static_cast<uint64_t>(rows.end)); },
      kRowStripes);
}

}  // namespace

std::pair<uint64_t, uint64_t> PixelChunk(uint64_t pixels, uint64_t threads, uint64_t t) {
  const uint64_t chunk = pixels / threads;
  const uint64_t begin = t * chunk;
  return {begin, t + 1 == threads ? pixels : begin + chunk};
}

void hwc2chw_new(uint64_t channels, uint64_t width, uint64_t height, const uint8_t* src, float* dst, double scale) {
  const uint64_t pixels = width * height;
  SplitPixels(width, height,
              [&](uint64_t begin, uint64_t end) { ToPlanar(channels, pixels, begin, end, src, dst, scale); });
}

void hwc2chw(uint64_t channels, uint64_t width, uint64_t height, const uint8_t* src, float* dst, double scale) {
  const uint64_t pixels = width * height;
  ToPlanar(channels, pixels, 0, pixels, src, dst, scale);
}

void chw2hwc_new(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint8_t* dst, double scale) {
  const uint64_t pixels = width * height;
  SplitPixels(width, height,
              [&](uint64_t begin, uint64_t end) { ToInterleaved(channels, pixels, begin, end, src, dst, scale); });
}

void chw2hwc_new_float(uint64_t channels, uint64_t width, uint64_t height, const float* src, float* dst,
                       double scale) {
  const uint64_t pixels = width * height;
  SplitPixels(width, height, [&](uint64_t begin, uint64_t end) {
    ToInterleavedFloat(channels, pixels, begin, end, src, dst, scale);
  });
}

void chw2hwc(uint64_t channels, uint64_t width, uint64_t height, const float* src, float* dst, double scale) {
  const uint64_t pixels = width * height;
  ToInterleavedFloat(channels, pixels, 0, pixels, src, dst, scale);
}

void hwc2chw_rows(uint64_t channels, uint64_t pixelStep, uint64_t width, uint64_t height, const uint8_t* src,
                  int64_t rowStep, float* dst, double scale) {
  const uint64_t pixels = width * height;
  SplitRows(width, height, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      const uint8_t* row = src + static_cast<int64_t>(y) * rowStep;
      float* plane = dst + y * width;
      for (uint64_t c = 0; c < channels; ++c, plane += pixels) {
        const uint8_t* from = row + c;
        for (uint64_t x = 0; x < width; ++x, from += pixelStep) plane[x] = ToUnit(*from, scale);
      }
    }
  });
}

void hwc2chw_rows_mirror_padded(uint64_t channels, uint64_t pixelStep, uint64_t width, uint64_t height,
                                const uint8_t* src, int64_t rowStep, float* dst, uint64_t dstWidth,
                                uint64_t dstHeight, double scale) {
  const uint64_t pixels = dstWidth * dstHeight;
  SplitRows(dstWidth, dstHeight, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      const uint64_t sourceY = y < height ? y : 2 * height - 1 - y;
      const uint8_t* row = src + static_cast<int64_t>(sourceY) * rowStep;
      float* plane = dst + y * dstWidth;
      for (uint64_t c = 0; c < channels; ++c, plane += pixels) {
        const uint8_t* from = row + c;
        for (uint64_t x = 0; x < width; ++x, from += pixelStep) plane[x] = ToUnit(*from, scale);
        for (uint64_t x = width; x < dstWidth; ++x) plane[x] = plane[2 * width - 1 - x];
      }
    }
  });
}

void chw2hwc_rows(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint8_t* dst, double scale) {
  const uint64_t pixels = width * height;
  SplitRows(width, height, [&](uint64_t first, uint64_t end) {
    ToInterleaved(channels, pixels, first * width, end * width, src, dst, scale);
  });
}
