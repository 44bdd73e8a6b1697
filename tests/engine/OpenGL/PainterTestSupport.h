#pragma once
// Drawing fixtures of the painter tests: the SDR output description set as the player sets
// it, textures filled with one value per plane, a target attached to the painter's
// framebuffer object, and float read-backs of it.

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Decoder/ColorParameterPresets.h"
#include "GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"

using RGBA = std::array<float, 4>;

class PainterTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    painter_ = device_->Painter();
    ASSERT_NE(painter_, nullptr);
  }

  // The helpers' textures belong to the fixture: tests draw with them and never give them back.
  void TearDown() override {
    for (Texture2D* texture : made_) texture->Reset();
    made_.clear();
    GLTest::TearDown();
  }

  // A packed texture (formats 0-6) from bytes given row by row, bottom row first.
  Texture2D* Packed(int format, int width, int height, const std::vector<uint8_t>& bytes) {
    Texture2D* texture = Made();
    EXPECT_TRUE(texture->Create(bytes.data(), width, height, 1, format));
    return texture;
  }

  // An 8-bit RGBA texture of one colour.
  Texture2D* Solid(int width, int height, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), rgba.begin(), rgba.end());
    return Packed(PIXEL_FORMAT_RGBA, width, height, bytes);
  }

  // A half-float RGBA texture of one colour.
  Texture2D* SolidHalf(int width, int height, RGBA colour) {
    Texture2D* texture = Made();
    EXPECT_TRUE(texture->Create(width, height, PIXEL_FORMAT_RGBA_HALF));
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachTexture(texture, 0, false));
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo.Unbind(true);
    return texture;
  }

  // A YUV texture whose planes each hold one sample value (16-bit samples for high-bit formats).
  Texture2D* YUV(int format, int width, int height, unsigned y, unsigned u, unsigned v, unsigned a = 0) {
    const bool wide = PixelFormatBitsMinus8(format) > 0;
    const bool semi = IsSemiPlanarFormat(format);
    const int cw = IsPixelFormat444(format) ? width : width / 2;
    const int ch = (IsPixelFormat444(format) || IsPixelFormat422(format)) ? height : height / 2;
    std::vector<uint8_t> planes[4];
    auto fill = [&](std::vector<uint8_t>& plane, int count, std::vector<unsigned> values) {
      for (int i = 0; i < count; ++i) {
        for (unsigned value : values) {
          if (wide) {
            plane.push_back(static_cast<uint8_t>(value & 0xFF));
            plane.push_back(static_cast<uint8_t>(value >> 8));
          } else {
            plane.push_back(static_cast<uint8_t>(value));
          }
        }
      }
    };
    const int sample = wide ? 2 : 1;
    int lines[4] = {width * sample, 0, 0, 0};
    fill(planes[0], width * height, {y});
    if (semi) {
      fill(planes[1], cw * ch, {u, v});
      lines[1] = cw * 2 * sample;
    } else {
      fill(planes[1], cw * ch, {u});
      fill(planes[2], cw * ch, {v});
      lines[1] = lines[2] = cw * sample;
      if (HasAlphaFormat(format)) {
        fill(planes[3], width * height, {a});
        lines[3] = width * sample;
      }
    }
    const uint8_t* pointers[4] = {planes[0].data(), planes[1].empty() ? nullptr : planes[1].data(),
                                  planes[2].empty() ? nullptr : planes[2].data(),
                                  planes[3].empty() ? nullptr : planes[3].data()};
    return Planar(format, width, height, pointers, lines);
  }

  // A YUV texture uploaded from the given planes and line sizes.
  Texture2D* Planar(int format, int width, int height, const uint8_t* const planes[4], const int lines[4]) {
    Texture2D* texture = Made();
    EXPECT_TRUE(texture->Upload(planes, width, height, lines, format));
    return texture;
  }

  // A cleared target attached to the painter's framebuffer object.
  Texture2D* Target(int width, int height, int format = PIXEL_FORMAT_RGBA_HALF) {
    Texture2D* target = Made();
    EXPECT_TRUE(target->Create(width, height, static_cast<ImagePixelFormat>(format)));
    EXPECT_TRUE(painter_->FBO()->AttachTexture(target, 0, true, PlayerColorF(0.0f, 0.0f, 0.0f, 0.0f)));
    return target;
  }

  // The bound target's pixels, rows bottom-up.
  std::vector<RGBA> Read(int width, int height) {
    std::vector<RGBA> pixels(static_cast<size_t>(width * height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
  }

  RGBA ReadPixel(int x, int y) {
    RGBA pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    return pixel;
  }

  GLPainter* painter_ = nullptr;

 private:
  Texture2D* Made() {
    made_.push_back(NewTexture());
    return made_.back();
  }

  std::vector<Texture2D*> made_;  // handed out by the helpers, given back in TearDown
};

inline void ExpectColor(const RGBA& actual, const RGBA& expected, float tolerance, const char* what = "") {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], tolerance)
        << what << " channel " << i;
  }
}
