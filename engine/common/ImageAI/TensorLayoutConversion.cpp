#include "common/ImageAI/TensorLayoutConversion.h"

#include <omp.h>

#include <algorithm>
#include <array>

#include <opencv2/core.hpp>

#include "Base/RaceDetectorHandOver.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kParallelSide = 256;

// OpenCV's pool starts and ends its stripes where ThreadSanitizer cannot see: the hand-overs go
// through these.
char gStripesHandOut = 0;
char gStripesHandBack = 0;

// One stripe of rows on OpenCV's pool. Not its lambda wrapper, which reads the functor before the
// stripe could take the hand-over.
template <typename Convert>
class RowStripes : public cv::ParallelLoopBody {
 public:
  explicit RowStripes(Convert& convert) : convert_(convert) {}
  void operator()(const cv::Range& rows) const override {
    RaceDetectorTakeOver(&gStripesHandOut);
    convert_(static_cast<uint64_t>(rows.start), static_cast<uint64_t>(rows.end));
    RaceDetectorHandOver(&gStripesHandBack);
  }

 private:
  Convert& convert_;
};

float ToUnit(uint8_t value, double scale) {
  const float v = static_cast<float>(value * scale);
  return std::clamp(v, 0.0f, 1.0f);
}

// ToUnit of every byte value: a look-up costs less than the double product and the clamp.
struct UnitTable {
  explicit UnitTable(double scale) {
    for (size_t v = 0; v < values.size(); ++v) values[v] = ToUnit(static_cast<uint8_t>(v), scale);
  }
  float operator()(uint8_t value) const { return values[value]; }
  std::array<float, 256> values;
};

// One row of width pixels, pixelStep bytes apart, into the planes (pixels elements apart) that
// start at plane: three channels are read in one pass over the row.
void RowToPlanes(uint64_t channels, uint64_t pixelStep, uint64_t width, const uint8_t* row, float* plane,
                 uint64_t pixels, const UnitTable& unit) {
  if (channels == 3) {
    float* red = plane;
    float* green = plane + pixels;
    float* blue = plane + 2 * pixels;
    for (uint64_t x = 0; x < width; ++x, row += pixelStep) {
      red[x] = unit(row[0]);
      green[x] = unit(row[1]);
      blue[x] = unit(row[2]);
    }
    return;
  }
  for (uint64_t c = 0; c < channels; ++c, plane += pixels) {
    const uint8_t* from = row + c;
    for (uint64_t x = 0; x < width; ++x, from += pixelStep) plane[x] = unit(*from);
  }
}

// Clamped before the integer conversion: a value past the integer range (or NaN) must not
// reach it.
uint8_t ToByte(float value, double scale) {
  const double v = value * scale;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// ToByte over count values of one plane. The product stays in double precision, where a float
// times the scale is exact for the usual 255, so the truncation lands where ToByte's does.
void ToBytes(const float* src, uint8_t* dst, uint64_t count, double scale) {
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128d factor = _mm_set1_pd(scale);
  const __m128d zero = _mm_setzero_pd();
  const __m128d top = _mm_set1_pd(255.0);
  // maxpd gives its second operand when the first is NaN: NaN becomes 0, as in ToByte.
  auto four = [&](__m128 values) {
    __m128d low = _mm_cvtps_pd(values);
    __m128d high = _mm_cvtps_pd(_mm_movehl_ps(values, values));
    low = _mm_min_pd(_mm_max_pd(_mm_mul_pd(low, factor), zero), top);
    high = _mm_min_pd(_mm_max_pd(_mm_mul_pd(high, factor), zero), top);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  };
  for (; i + 8 <= count; i += 8) {
    const __m128i words = _mm_packs_epi32(four(_mm_loadu_ps(src + i)), four(_mm_loadu_ps(src + i + 4)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words));
  }
#endif
  for (; i < count; ++i) dst[i] = ToByte(src[i], scale);
}

void ToPlanar(uint64_t channels, uint64_t pixels, uint64_t begin, uint64_t end, const uint8_t* src, float* dst,
              double scale) {
  const UnitTable unit(scale);
  for (uint64_t p = begin; p < end; ++p) {
    for (uint64_t c = 0; c < channels; ++c) dst[c * pixels + p] = unit(src[p * channels + c]);
  }
}

// Converts each plane (pixels elements apart) a block at a time, then interleaves the
// block's bytes; pixels [begin, end) of the planes go to pixels [begin, end) of dst.
void ToInterleaved(uint64_t channels, uint64_t pixels, uint64_t begin, uint64_t end, const float* src,
                   uint8_t* dst, double scale) {
  constexpr uint64_t kBlock = 512;
  constexpr uint64_t kPlanes = 4;
  if (channels > kPlanes) {
    for (uint64_t p = begin; p < end; ++p) {
      for (uint64_t c = 0; c < channels; ++c) dst[p * channels + c] = ToByte(src[c * pixels + p], scale);
    }
    return;
  }
  uint8_t block[kPlanes][kBlock];
  for (uint64_t first = begin; first < end; first += kBlock) {
    const uint64_t n = std::min(kBlock, end - first);
    for (uint64_t c = 0; c < channels; ++c) ToBytes(src + c * pixels + first, block[c], n, scale);
    uint8_t* to = dst + first * channels;
    if (channels == 3) {
      for (uint64_t i = 0; i < n; ++i, to += 3) {
        to[0] = block[0][i];
        to[1] = block[1][i];
        to[2] = block[2][i];
      }
    } else {
      for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t c = 0; c < channels; ++c) *to++ = block[c][i];
      }
    }
  }
}

// ToByte over width pixels of three planes (planeStride elements apart), interleaved with an
// opaque alpha into to.
void ToOpaqueRGBA(const float* red, uint64_t planeStride, uint64_t width, uint8_t* to, double scale) {
  constexpr uint64_t kBlock = 512;
  alignas(16) uint8_t block[3][kBlock];
  for (uint64_t first = 0; first < width; first += kBlock) {
    const uint64_t n = std::min(kBlock, width - first);
    for (uint64_t c = 0; c < 3; ++c) ToBytes(red + c * planeStride + first, block[c], n, scale);
    uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16, to += 64) {
      const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(block[0] + i));
      const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(block[1] + i));
      const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block[2] + i));
      const __m128i rgLow = _mm_unpacklo_epi8(r, g);
      const __m128i rgHigh = _mm_unpackhi_epi8(r, g);
      const __m128i baLow = _mm_unpacklo_epi8(b, opaque);
      const __m128i baHigh = _mm_unpackhi_epi8(b, opaque);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(rgLow, baLow));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi16(rgLow, baLow));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_unpacklo_epi16(rgHigh, baHigh));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm_unpackhi_epi16(rgHigh, baHigh));
    }
#endif
    for (; i < n; ++i, to += 4) {
      to[0] = block[0][i];
      to[1] = block[1][i];
      to[2] = block[2][i];
      to[3] = 255;
    }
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

// Runs convert(firstRow, endRow) over all rows: on the caller's thread for small images, else in
// stripes on OpenCV's worker pool, two per worker so that a busy core does not hold up the rest.
template <typename Convert>
void SplitRows(uint64_t width, uint64_t height, Convert convert) {
  if (width <= kParallelSide || height <= kParallelSide) {
    convert(uint64_t{0}, height);
    return;
  }
  const RowStripes<Convert> stripes(convert);
  RaceDetectorHandOver(&gStripesHandOut);
  cv::parallel_for_(cv::Range(0, static_cast<int>(height)), stripes, 2.0 * std::max(1, cv::getNumThreads()));
  RaceDetectorTakeOver(&gStripesHandBack);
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
  const UnitTable unit(scale);
  SplitRows(width, height, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      RowToPlanes(channels, pixelStep, width, src + static_cast<int64_t>(y) * rowStep, dst + y * width, pixels, unit);
    }
  });
}

void hwc2chw_rows_mirror_padded(uint64_t channels, uint64_t pixelStep, uint64_t width, uint64_t height,
                                const uint8_t* src, int64_t rowStep, float* dst, uint64_t dstWidth,
                                uint64_t dstHeight, double scale) {
  const uint64_t pixels = dstWidth * dstHeight;
  const UnitTable unit(scale);
  SplitRows(dstWidth, dstHeight, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      const uint64_t sourceY = y < height ? y : 2 * height - 1 - y;
      const uint8_t* row = src + static_cast<int64_t>(sourceY) * rowStep;
      float* plane = dst + y * dstWidth;
      RowToPlanes(channels, pixelStep, width, row, plane, pixels, unit);
      for (uint64_t c = 0; c < channels; ++c, plane += pixels) {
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

void chw2hwc_rows_region(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint64_t srcWidth,
                         uint64_t srcHeight, uint8_t* dst, double scale) {
  if (width == srcWidth) {
    // Whole rows: one run of pixels per plane.
    const uint64_t planeStride = srcWidth * srcHeight;
    SplitRows(width, height, [&](uint64_t first, uint64_t end) {
      ToInterleaved(channels, planeStride, first * width, end * width, src, dst, scale);
    });
    return;
  }
  SplitRows(width, height, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      ToInterleaved(channels, srcWidth * srcHeight, 0, width, src + y * srcWidth, dst + y * width * channels,
                           scale);
    }
  });
}

void chw2rgba_rows_region(uint64_t width, uint64_t height, const float* src, uint64_t srcWidth, uint64_t srcHeight,
                          uint8_t* dst, int64_t dstRowStep, double scale) {
  const uint64_t planeStride = srcWidth * srcHeight;
  SplitRows(width, height, [&](uint64_t first, uint64_t end) {
    for (uint64_t y = first; y < end; ++y) {
      ToOpaqueRGBA(src + y * srcWidth, planeStride, width, dst + static_cast<int64_t>(y) * dstRowStep, scale);
    }
  });
}
