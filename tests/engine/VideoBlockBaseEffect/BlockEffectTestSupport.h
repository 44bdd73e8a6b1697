#pragma once
// Shared pieces of the GL tests of the module's effects: small generated pictures held as float
// RGBA on the host (rows in GL order, row 0 at v = 0), their upload as 8-bit or half-float
// frames, the read-back of a rendered frame, the edge-clamped reads the CPU references make and
// the comparison with its tolerance.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/ImagePixelFormat.h"
#include "engine/OpenGL/GLTestSupport.h"

using Rgba = std::array<double, 4>;

struct Picture {
  int width = 0;
  int height = 0;
  bool hdr = false;
  std::vector<Rgba> pixels;

  Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The texel at (x, y) with the coordinates clamped into the picture.
  const Rgba& Clamped(int x, int y) const { return At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); }
  // A linear read at texture coordinate (s, t), clamped to the edge.
  Rgba Bilinear(double s, double t) const {
    const double x = s * width - 0.5, y = t * height - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    Rgba out{};
    for (int c = 0; c < 4; ++c) {
      const double top = Clamped(x0, y0)[c] * (1 - fx) + Clamped(x0 + 1, y0)[c] * fx;
      const double bottom = Clamped(x0, y0 + 1)[c] * (1 - fx) + Clamped(x0 + 1, y0 + 1)[c] * fx;
      out[c] = top * (1 - fy) + bottom * fy;
    }
    return out;
  }
};

// A picture of the generator's values, stored as the frame will hold them (8-bit or half).
inline Picture MakePicture(int width, int height, bool hdr, const std::function<Rgba(int, int)>& generate) {
  Picture picture{width, height, hdr, std::vector<Rgba>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba value = generate(x, y);
      for (double& c : value) {
        c = hdr ? static_cast<double>(static_cast<float>(cv::float16_t(static_cast<float>(c))))
                : std::round(std::clamp(c, 0.0, 1.0) * 255.0) / 255.0;
      }
      picture.At(x, y) = value;
    }
  }
  return picture;
}

// The HDR prelude's conversions in double: linear scRGB to PQ-encoded BT.2020 and back, negative
// components clamped at 0 before the powers.
inline Rgba ReferenceToPQ2020(const Rgba& c) {
  constexpr double m1 = 2610.0 / 4096.0 / 4.0, m2 = 2523.0 / 4096.0 * 128.0, c1 = 3424.0 / 4096.0,
                   c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  static const double m[3][3] = {{0.6274, 0.3292, 0.0433}, {0.0690, 0.9195, 0.0113}, {0.0163, 0.0880, 0.8955}};
  Rgba out = c;
  for (int row = 0; row < 3; ++row) {
    const double v = m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2];
    const double p = std::pow(std::max(v * 80.0 / 10000.0, 0.0), m1);
    out[row] = std::pow((c1 + c2 * p) / (1.0 + c3 * p), m2);
  }
  return out;
}

inline Rgba ReferenceFromPQ2020(const Rgba& c) {
  constexpr double m1 = 2610.0 / 4096.0 / 4.0, m2 = 2523.0 / 4096.0 * 128.0, c1 = 3424.0 / 4096.0,
                   c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  static const double m[3][3] = {{1.6605, -0.5876, -0.0728}, {-0.1245, 1.1329, -0.0083}, {-0.0181, -0.1005, 1.1187}};
  double linear[3];
  for (int i = 0; i < 3; ++i) {
    const double p = std::pow(std::max(c[i], 0.0), 1.0 / m2);
    linear[i] = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1) * 10000.0 / 80.0;
  }
  Rgba out = c;
  for (int row = 0; row < 3; ++row) out[row] = m[row][0] * linear[0] + m[row][1] * linear[1] + m[row][2] * linear[2];
  return out;
}

// Deterministic noise in [-1, 1].
inline double Noise(int x, int y, int channel) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(channel + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h % 2001u) / 1000.0 - 1.0;
}

// A test block without speed curve, 2 s long: settings count source-block time.
class FixedBlockDuration : public BlockDuration {
 public:
  FixedBlockDuration() : BlockDuration(TimeKey(2000.0), false, nullptr) {}
  bool HasCurveSpeed() override { return false; }
  TimeKey GetPlayDuration() override { return TimeKey(2000.0); }
};

class TestVideoStream : public VideoStream {
 public:
  bool IsAVStream() const override { return false; }
};

class BlockEffectGLTest : public GLTest {
 protected:
  void TearDown() override {
    SetDefaultCanvasPixelFormat(savedCanvasFormat_);
    GLTest::TearDown();
  }

  // HDR pictures are drawn on a half-float canvas, as an HDR render would.
  std::shared_ptr<VideoFrame> Upload(const Picture& picture) {
    SetDefaultCanvasPixelFormat(picture.hdr ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA);
    Texture2D* texture = NewTexture("effect input");
    bool created = false;
    if (picture.hdr) {
      std::vector<cv::float16_t> data;
      for (const Rgba& p : picture.pixels)
        for (double c : p) data.emplace_back(static_cast<float>(c));
      created = texture->Create(data.data(), picture.width, picture.height, 1, PIXEL_FORMAT_RGBA_HALF);
    } else {
      std::vector<uint8_t> data;
      for (const Rgba& p : picture.pixels)
        for (double c : p) data.push_back(static_cast<uint8_t>(std::lround(c * 255.0)));
      created = texture->Create(data.data(), picture.width, picture.height, 1, PIXEL_FORMAT_RGBA);
    }
    EXPECT_TRUE(created);
    auto frame = std::make_shared<VideoFrame>();
    frame->SetTexture(texture);
    return frame;
  }

  Picture Download(const std::shared_ptr<VideoFrame>& frame, bool hdr) {
    Picture out;
    if (!frame || !frame->Texture()) return out;
    Texture2D* texture = frame->Texture();
    out.width = texture->Width();
    out.height = texture->Height();
    out.hdr = hdr;
    const size_t count = static_cast<size_t>(out.width) * out.height * 4;
    std::vector<uint8_t> bytes = ReadPlane(texture, 0, count * (hdr ? 2 : 1));
    for (size_t i = 0; i < count; i += 4) {
      Rgba p{};
      for (size_t c = 0; c < 4; ++c) {
        if (hdr) {
          cv::float16_t half;
          std::memcpy(&half, &bytes[(i + c) * 2], 2);
          p[c] = static_cast<float>(half);
        } else {
          p[c] = bytes[i + c] / 255.0;
        }
      }
      out.pixels.push_back(p);
    }
    return out;
  }

  std::shared_ptr<UniversalInfo> Info(const Picture& picture) {
    auto info = std::make_shared<UniversalInfo>(device_, PairF(picture.width, picture.height));
    info->videoStream = std::make_shared<TestVideoStream>();
    return info;
  }

  // SDR: within sdrTolerance (in 8-bit levels) per channel; HDR: within 2e-3 relative (against
  // 0.25 for values below it).
  static void ExpectMatches(const Picture& rendered, const Picture& reference, double sdrLevels,
                            const std::string& label) {
    ASSERT_EQ(rendered.width, reference.width) << label;
    ASSERT_EQ(rendered.height, reference.height) << label;
    double worst = 0.0;
    int worstX = 0, worstY = 0, worstC = 0;
    for (int y = 0; y < reference.height; ++y) {
      for (int x = 0; x < reference.width; ++x) {
        for (int c = 0; c < 4; ++c) {
          const double want = reference.At(x, y)[c], got = rendered.At(x, y)[c];
          const double error = reference.hdr ? std::abs(got - want) / std::max(std::abs(want), 0.25) / 2e-3
                                             : std::abs(got - std::clamp(want, 0.0, 1.0)) * 255.0 / sdrLevels;
          if (error > worst) {
            worst = error;
            worstX = x, worstY = y, worstC = c;
          }
        }
      }
    }
    EXPECT_LE(worst, 1.0) << label << ": worst at (" << worstX << ", " << worstY << ") channel " << worstC << " got "
                          << rendered.At(worstX, worstY)[worstC] << " want " << reference.At(worstX, worstY)[worstC];
  }

  int savedCanvasFormat_ = Texture2D::GetDefaultCanvasPixelFormat();
};
