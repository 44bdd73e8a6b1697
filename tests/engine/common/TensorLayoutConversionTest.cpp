/*
 * Fixes the results of converting between interleaved images, stored pixel by pixel, and planar
 * tensors, stored channel by channel. Small tables with literal values settle scaling, clamping,
 * truncation and NaN; the larger tests then hold the parallel, row-split, padded and region forms
 * against a simpler form or a per-element formula. Nearly all comparisons are exact, so a faster
 * path may not differ even in the last bit. Random input comes from generators with fixed seeds,
 * so a failure repeats with the same data.
 */
#include "common/ImageAI/TensorLayoutConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

TEST(TensorLayoutConversion, ImageToTensorScalesAndClamps) {
  const uint8_t pixels[] = {0, 128, 255};
  float tensor[3] = {};
  hwc2chw_new(3, 1, 1, pixels, tensor, 1.0 / 255.0);
  EXPECT_EQ(tensor[0], 0.0f);
  EXPECT_FLOAT_EQ(tensor[1], 0.50196081f);
  EXPECT_EQ(tensor[2], 1.0f);
  // Twice the scale turns 255 into 2.0, which is cut to 1. The negative scale below turns 128 into
  // -128, which is raised to 0.
  hwc2chw_new(3, 1, 1, pixels, tensor, 2.0 / 255.0);
  EXPECT_EQ(tensor[2], 1.0f);
  hwc2chw_new(3, 1, 1, pixels, tensor, -1.0);
  EXPECT_EQ(tensor[1], 0.0f);
}

TEST(TensorLayoutConversion, TensorToImageTruncatesClampsAndZeroesNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {-0.2f, 0.999f, 1.7f, 0.5f, std::nanf(""), 1e30f, -inf, inf, 1.0f};
  // Fractions are dropped, not rounded: 0.999 * 255 is 254.745 and gives 254, and 0.5 * 255 is
  // 127.5 and gives 127. NaN gives 0, while the infinities go to the nearer end of the range.
  const uint8_t expected[] = {0, 254, 255, 127, 0, 255, 0, 255, 255};
  uint8_t image[9] = {};
  // With a single channel both layouts have the same order, so value i lands in byte i.
  chw2hwc_new(1, 9, 1, values, image, 255.0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(image[i], expected[i]) << "value " << values[i];
}

// Sizes either side of the parallel threshold: every form puts channel c of pixel p at p*C+c in
// the image and c*N+p in the tensor.
TEST(TensorLayoutConversion, SerialAndParallelFormsMoveOnlyTheChannelAxis) {
  struct Case {
    uint64_t channels, width, height;
  };
  // 257 is prime, so 257x257 pixels do not divide evenly among any thread count from 2 to 256, and
  // some thread has to take a remainder.
  const Case cases[] = {{3, 256, 4000}, {3, 257, 257}, {1, 300, 300}, {4, 5, 3}};
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.channels));
    const uint64_t n = c.width * c.height;
    std::vector<uint8_t> image(n * c.channels);
    for (auto& v : image) v = static_cast<uint8_t>(random());
    std::vector<float> parallel(image.size());
    std::vector<float> serial(image.size());
    hwc2chw_new(c.channels, c.width, c.height, image.data(), parallel.data(), 1.0 / 255.0);
    hwc2chw(c.channels, c.width, c.height, image.data(), serial.data(), 1.0 / 255.0);
    ASSERT_EQ(parallel, serial);
    // The two forms were just compared in full, so samples are enough to tie them to the formula.
    // A step of 997 moves to another column each time instead of walking down one.
    for (uint64_t p = 0; p < n; p += 997) {
      for (uint64_t ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(parallel[ch * n + p], static_cast<float>(image[p * c.channels + ch] / 255.0)) << p << "," << ch;
      }
    }
    std::vector<uint8_t> back(image.size());
    // Scaled by a hair more than 255 so that truncation gives back the exact bytes.
    chw2hwc_new(c.channels, c.width, c.height, parallel.data(), back.data(), 255.0001);
    ASSERT_EQ(back, image);
  }
}

TEST(TensorLayoutConversion, FloatTensorToFloatImageKeepsValuesAsTheyAre) {
  struct Case {
    uint64_t width, height;
  };
  // Either side of the parallel threshold, serial and parallel forms agree bit for bit.
  const Case cases[] = {{3, 1}, {256, 4000}, {257, 257}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const uint64_t n = c.width * c.height;
    std::vector<float> tensor(3 * n);
    // Values run from -0.2 to 2.6, beyond both ends of 0 to 1, so any clamping in the float form
    // would show.
    for (uint64_t i = 0; i < tensor.size(); ++i) tensor[i] = static_cast<float>(i % 29) * 0.1f - 0.2f;
    tensor[0] = -0.2f;
    // Element n opens the second plane, so it belongs to pixel 0 and must turn up at index 1 of
    // the image, next to tensor[0].
    tensor[n] = 1.7f;
    std::vector<float> parallel(tensor.size()), serial(tensor.size());
    chw2hwc_new_float(3, c.width, c.height, tensor.data(), parallel.data(), 1.0);
    chw2hwc(3, c.width, c.height, tensor.data(), serial.data(), 1.0);
    ASSERT_EQ(parallel, serial);
    EXPECT_EQ(parallel[0], -0.2f);
    EXPECT_EQ(parallel[1], 1.7f);
    for (uint64_t p = 0; p < n; p += 613) {
      for (uint64_t ch = 0; ch < 3; ++ch) ASSERT_EQ(parallel[p * 3 + ch], tensor[ch * n + p]) << p << "," << ch;
    }
  }
}

TEST(TensorLayoutConversion, ThreadsTakeEqualChunksAndTheLastTheRemainder) {
  const uint64_t pixels = 300 * 300;
  uint64_t next = 0;
  for (uint64_t t = 0; t < 7; ++t) {
    const auto [begin, end] = PixelChunk(pixels, 7, t);
    // Each chunk has to start where the one before ended, which rules out gaps and overlaps
    // between threads.
    EXPECT_EQ(begin, next);
    // 90000 / 7 is 12857 with 1 left over: six chunks cover 77142 pixels and the last takes the
    // other 12858.
    EXPECT_EQ(end - begin, t < 6 ? 12857u : 12858u) << "thread " << t;
    next = end;
  }
  EXPECT_EQ(next, pixels);
}

// The row-split forms give the bytes of the pixel-split ones; a bottom-up four-channel picture
// (a GL read-back) walked with a negative row step gives the top-down three-channel one.
TEST(TensorLayoutConversion, RowFormsMatchThePixelForms) {
  struct Case {
    uint64_t width, height;
  };
  const Case cases[] = {{7, 5}, {300, 257}, {1920, 1088}};
  std::mt19937 random(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const uint64_t n = c.width * c.height;
    std::vector<uint8_t> rgb(n * 3);
    for (auto& v : rgb) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> bottomUpRgba(n * 4);
    for (uint64_t y = 0; y < c.height; ++y) {
      for (uint64_t x = 0; x < c.width; ++x) {
        // Row y of the top-down picture is stored height - 1 - y rows into the buffer. In the 7x5
        // case the top row starts at pixel 28, byte 112.
        uint8_t* to = &bottomUpRgba[((c.height - 1 - y) * c.width + x) * 4];
        const uint8_t* from = &rgb[(y * c.width + x) * 3];
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        // A random fourth byte shows that it is skipped: if it leaked into the tensor, the
        // comparison with the three-channel form would fail.
        to[3] = static_cast<uint8_t>(random());
      }
    }
    std::vector<float> expected(n * 3), rows(n * 3);
    hwc2chw_new(3, c.width, c.height, rgb.data(), expected.data(), 1.0 / 255.0);
    // Made signed before it is negated, since negating the unsigned product would wrap to a huge
    // positive step.
    const int64_t rowBytes = static_cast<int64_t>(c.width * 4);
    // Starts at the last stored row, the top of the picture, and steps back one row at a time. For
    // 7x5 that is byte 112 with a step of -28, ending at byte 0.
    hwc2chw_rows(3, 4, c.width, c.height, bottomUpRgba.data() + (c.height - 1) * c.width * 4, -rowBytes,
                 rows.data(), 1.0 / 255.0);
    ASSERT_EQ(rows, expected);

    // Values past both ends and NaN convert as in the pixel form.
    expected[0] = -0.5f;
    // The tensor is reused as input with odd values at its start, inside the first plane and at
    // its very end, where the last row of the last channel is converted.
    expected[n / 2] = std::nanf("");
    expected[n * 3 - 1] = 7.0f;
    std::vector<uint8_t> pixelForm(n * 3), rowForm(n * 3);
    chw2hwc_new(3, c.width, c.height, expected.data(), pixelForm.data(), 255.0);
    chw2hwc_rows(3, c.width, c.height, expected.data(), rowForm.data(), 255.0);
    ASSERT_EQ(rowForm, pixelForm);
  }
}

// The padded form gives the tensor of the picture padded by reflection with its edge pixel
// repeated (what a mirrored-repeat texture shows past its edge), read bottom-up from RGBA.
TEST(TensorLayoutConversion, MirrorPaddedFormMatchesTheReflectedPicture) {
  struct Case {
    int width, height, padWidth, padHeight;
  };
  // The first case has no padding at all. The second adds five rows to a picture of five, so the
  // reflection has to run through the whole height, back to row 0.
  const Case cases[] = {{7, 5, 7, 5}, {7, 5, 9, 10}, {300, 257, 300, 300}, {1280, 720, 1280, 768},
                        {1920, 1080, 1920, 1088}, {1000, 300, 1024, 320}};
  cv::RNG random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.padWidth) +
                 "x" + std::to_string(c.padHeight));
    cv::Mat rgba(c.height, c.width, CV_8UC4);
    // The upper bound of a uniform fill is exclusive, so 256 allows every byte value.
    random.fill(rgba, cv::RNG::UNIFORM, 0, 256);
    cv::Mat rgb;
    cv::Mat planes[4];
    cv::split(rgba, planes);
    // Merging only the first three planes drops the fourth channel, which the converted tensor
    // must not contain either.
    cv::merge(planes, 3, rgb);
    cv::Mat padded;
    // Padding goes below and to the right only. BORDER_REFLECT repeats the edge pixel, so rows 3,
    // 4 are followed by 4, 3; BORDER_REFLECT_101 would go on with 3 and not match.
    cv::copyMakeBorder(rgb, padded, 0, c.padHeight - c.height, 0, c.padWidth - c.width, cv::BORDER_REFLECT);
    const uint64_t n = static_cast<uint64_t>(c.padWidth) * static_cast<uint64_t>(c.padHeight);
    // got starts at -1, which a result clamped to 0 to 1 cannot equal, so an element that is never
    // written makes the comparison fail.
    std::vector<float> expected(n * 3), got(n * 3, -1.0f);
    hwc2chw_new(3, c.padWidth, c.padHeight, padded.ptr<uint8_t>(), expected.data(), 1.0 / 255.0);
    cv::Mat bottomUp;
    cv::flip(rgba, bottomUp, 0);
    const int64_t rowBytes = static_cast<int64_t>(c.width) * 4;
    hwc2chw_rows_mirror_padded(3, 4, c.width, c.height, bottomUp.ptr<uint8_t>(c.height - 1), -rowBytes, got.data(),
                               c.padWidth, c.padHeight, 1.0 / 255.0);
    ASSERT_EQ(got, expected);
  }
}

// The block and vector paths against the element formulas, on raw bit patterns (NaN, infinities,
// denormals, huge values) and values near every level, for channel counts and lengths that leave
// partial vectors and blocks behind.
TEST(TensorLayoutConversion, FastPathsMatchTheElementFormulas) {
  // The negated test sends NaN to 0 along with zero and negative values, since every comparison
  // with NaN is false. The upper limit is tested before the cast because converting an
  // out-of-range double to uint8_t is undefined.
  auto toByte = [](float value, double scale) -> uint8_t {
    const double v = value * scale;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
  };
  auto toUnit = [](uint8_t value, double scale) {
    return std::clamp(static_cast<float>(value * scale), 0.0f, 1.0f);
  };
  std::mt19937 random(11);
  struct Case {
    uint64_t channels, width, height;
  };
  const Case cases[] = {{3, 263, 259}, {1, 300, 257}, {4, 257, 258}, {2, 7, 3}, {5, 258, 258}};
  // The scales cover plain bytes, a hair above them, no scaling, a sign change, and a factor so
  // large that most positive values pass 255.
  for (double scale : {255.0, 255.0001, 1.0, -3.0, 1e12}) {
    for (const Case& c : cases) {
      const uint64_t count = c.channels * c.width * c.height;
      std::vector<float> tensor(count);
      for (uint64_t i = 0; i < count; ++i) {
        // Every third element is a raw 32-bit pattern. The others run from -0.01 to about 1.009 in
        // steps of 1/2550, a tenth of a byte level at scale 255, so they fall close to both sides
        // of every truncation step.
        if (i % 3 == 0) {
          const uint32_t bits = random();
          std::memcpy(&tensor[i], &bits, sizeof(bits));
        } else {
          tensor[i] = static_cast<float>(random() % 2600) / 2550.0f - 0.01f;
        }
      }
      std::vector<uint8_t> pixelForm(count), rowForm(count);
      chw2hwc_new(c.channels, c.width, c.height, tensor.data(), pixelForm.data(), scale);
      chw2hwc_rows(c.channels, c.width, c.height, tensor.data(), rowForm.data(), scale);
      const uint64_t pixels = c.width * c.height;
      for (uint64_t p = 0; p < pixels; ++p) {
        for (uint64_t ch = 0; ch < c.channels; ++ch) {
          const uint8_t expected = toByte(tensor[ch * pixels + p], scale);
          ASSERT_EQ(pixelForm[p * c.channels + ch], expected) << "pixel " << p << " scale " << scale;
          ASSERT_EQ(rowForm[p * c.channels + ch], expected) << "pixel " << p << " scale " << scale;
        }
      }
    }
  }
  for (double scale : {1.0 / 255.0, 2.0 / 255.0, -1.0, 0.003}) {
    std::vector<uint8_t> image(3 * 300 * 260);
    // The added i / 300 shifts the byte pattern as the index grows, so neighbouring stretches of
    // the image differ and a misplaced row would show.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 300);
    std::vector<float> rows(image.size());
    // The source is tightly packed here, so its row step is 300 pixels of 3 bytes, 900.
    hwc2chw_rows(3, 3, 300, 260, image.data(), 900, rows.data(), scale);
    std::vector<float> pixelForm(image.size());
    hwc2chw_new(3, 300, 260, image.data(), pixelForm.data(), scale);
    for (uint64_t p = 0; p < 300 * 260; ++p) {
      for (uint64_t ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(rows[ch * 300 * 260 + p], toUnit(image[p * 3 + ch], scale)) << "pixel " << p;
        ASSERT_EQ(pixelForm[ch * 300 * 260 + p], toUnit(image[p * 3 + ch], scale)) << "pixel " << p;
      }
    }
  }
}

// The region form gives the top left of what the whole-tensor form gives, serial and parallel.
TEST(TensorLayoutConversion, RegionFormIsTheTopLeftOfTheWholeImage) {
  struct Case {
    uint64_t channels, width, height, srcWidth, srcHeight;
  };
  // The region is narrower than the tensor in some cases, only shorter in others, and equal to it
  // in one. For 5x3 out of 8x4, the second row starts at tensor element 8, not 5.
  const Case cases[] = {{3, 1920, 1080, 1920, 1088}, {3, 1280, 720, 1280, 768}, {3, 700, 300, 768, 512},
                        {1, 5, 3, 8, 4},             {3, 8, 4, 8, 4},             {4, 260, 261, 300, 300}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " of " << c.srcWidth << "x" << c.srcHeight);
    std::vector<float> tensor(c.channels * c.srcWidth * c.srcHeight);
    for (float& v : tensor) v = static_cast<float>(random() % 2700) / 2550.0f - 0.02f;
    std::vector<uint8_t> whole(tensor.size());
    chw2hwc_rows(c.channels, c.srcWidth, c.srcHeight, tensor.data(), whole.data(), 255.0);
    // Filled with 77 so that bytes left unwritten do not pass for converted zeros.
    std::vector<uint8_t> region(c.channels * c.width * c.height, 77);
    chw2hwc_rows_region(c.channels, c.width, c.height, tensor.data(), c.srcWidth, c.srcHeight, region.data(), 255.0);
    // These headers wrap the vectors without copying them, so whole and region must outlive the
    // comparison.
    const cv::Mat wholeImage(static_cast<int>(c.srcHeight), static_cast<int>(c.srcWidth),
                             CV_8UC(static_cast<int>(c.channels)), whole.data());
    const cv::Mat regionImage(static_cast<int>(c.height), static_cast<int>(c.width),
                              CV_8UC(static_cast<int>(c.channels)), region.data());
    const cv::Mat expected = wholeImage(cv::Rect(0, 0, static_cast<int>(c.width), static_cast<int>(c.height)));
    // NORM_INF is the largest difference of any single byte, so 0 means that the two pictures are
    // identical.
    EXPECT_EQ(cv::norm(regionImage, expected, cv::NORM_INF), 0.0);
  }
}

// Three planes to opaque RGBA, top-down and bottom-up, against the element formula on raw bit
// patterns and values near every level; widths leave partial vectors and blocks behind, and the
// sizes fall either side of the parallel threshold.
TEST(TensorLayoutConversion, OpaqueRGBAFormMatchesTheElementFormulaInEitherRowOrder) {
  // Follows the element rule of the test above with the scale fixed at 255: NaN and negative
  // values give 0, large values 255, and the rest lose their fraction.
  auto toByte = [](float value) -> uint8_t {
    const double v = value * 255.0;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
  };
  struct Case {
    uint64_t width, height, srcWidth, srcHeight;
  };
  const Case cases[] = {{1920, 1080, 1920, 1088}, {1280, 720, 1280, 768}, {700, 300, 768, 512},
                        {257, 257, 257, 257},     {5, 3, 8, 4},           {531, 2, 531, 2}};
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " of " << c.srcWidth << "x" << c.srcHeight);
    // A plane covers the whole source, not just the region, so it is the distance from one channel
    // to the next in the tensor.
    const uint64_t plane = c.srcWidth * c.srcHeight;
    std::vector<float> tensor(3 * plane);
    for (uint64_t i = 0; i < tensor.size(); ++i) {
      // Every fifth element is a raw bit pattern; the others run from -0.02 to about 1.04, a
      // little past both ends of the range.
      if (i % 5 == 0) {
        const uint32_t bits = random();
        std::memcpy(&tensor[i], &bits, sizeof(bits));
      } else {
        tensor[i] = static_cast<float>(random() % 2700) / 2550.0f - 0.02f;
      }
    }
    const uint64_t rowBytes = 4 * c.width;
    for (bool bottomUp : {false, true}) {
      SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
      std::vector<uint8_t> image(rowBytes * c.height, 77);
      // first is where the top row of the picture goes: the start of the buffer, or its last row
      // when the picture is stored bottom-up. The step then leads to the following rows in either
      // order.
      uint8_t* first = bottomUp ? image.data() + (c.height - 1) * rowBytes : image.data();
      const int64_t step = bottomUp ? -static_cast<int64_t>(rowBytes) : static_cast<int64_t>(rowBytes);
      chw2rgba_rows_region(c.width, c.height, tensor.data(), c.srcWidth, c.srcHeight, first, step, 255.0);
      for (uint64_t y = 0; y < c.height; ++y) {
        // The check walks the rows with the same start and step as the conversion, so y counts
        // from the top of the picture in both orders.
        const uint8_t* row = first + static_cast<int64_t>(y) * step;
        for (uint64_t x = 0; x < c.width; ++x) {
          for (uint64_t ch = 0; ch < 3; ++ch) {
            // The tensor is indexed with the source width and the output with the region width;
            // mixing them up would shift every row after the first.
            ASSERT_EQ(row[4 * x + ch], toByte(tensor[ch * plane + y * c.srcWidth + x])) << x << "," << y;
          }
          // Alpha has no plane in the tensor. The buffer was filled with 77, so 255 here shows
          // that the conversion wrote it for every pixel.
          ASSERT_EQ(row[4 * x + 3], 255) << x << "," << y;
        }
      }
    }
  }
}
