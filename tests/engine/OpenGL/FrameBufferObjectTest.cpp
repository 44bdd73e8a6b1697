/*
 * Attaches textures to a framebuffer object, clears or copies through it, and judges the outcome
 * by reading pixels back and by asking GL for its state. The usual path is create the texture,
 * attach it, unbind, then ReadPlane. The argument of Unbind says whether the pass drew something,
 * and that decides whether the texture counts as having content.
 */
#include "OpenGL/FrameBufferObject.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "GLTestSupport.h"

namespace {

using FrameBufferObjectTest = GLTest;

std::array<uint8_t, 4> FirstPixel(const std::vector<uint8_t>& pixels) { return {pixels[0], pixels[1], pixels[2], pixels[3]}; }

TEST_F(FrameBufferObjectTest, ClearingUsesTheGivenColourUnlessItIsNotSet) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(4, 4, PIXEL_FORMAT_RGBA));
  FrameBufferObject fbo;

  // The own colour is set on the object beforehand, the given one is passed while attaching.
  // OwnColor() is the value that asks for the own colour, so plain alpha 0 stays usable: the last
  // case gives 255, 0, 0, 0 and not the own blue.
  struct ClearCase {
    const char* name;
    PlayerColorF own;
    PlayerColorF given;
    std::array<uint8_t, 4> expected;
  };
  const ClearCase cases[] = {
      {"default colour: the own colour, transparent black", {0, 0, 0, 0}, FrameBufferObject::OwnColor(), {0, 0, 0, 0}},
      {"default colour: a set own colour", {0, 0, 1, 1}, FrameBufferObject::OwnColor(), {0, 0, 255, 255}},
      {"alpha 0 is a colour: transparent red", {0, 0, 1, 1}, {1, 0, 0, 0}, {255, 0, 0, 0}},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    fbo.SetClearColor(c.own);
    ASSERT_TRUE(fbo.AttachTexture(texture, 0, true, c.given));
    fbo.Unbind(true);
    const std::vector<uint8_t> pixels = ReadPlane(texture, 0, 4 * 4 * 4);
    EXPECT_EQ(FirstPixel(pixels), c.expected);
    // Bytes 60 to 63 are the last of the 4 * 4 * 4 = 64, so the clear is checked at both ends of
    // the texture.
    EXPECT_EQ((std::array<uint8_t, 4>{pixels[60], pixels[61], pixels[62], pixels[63]}), c.expected);
  }
  texture->Reset();
}

TEST_F(FrameBufferObjectTest, AttachingAChromaPlaneSizesTheViewportToThePlane) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(1920, 1080, PIXEL_FORMAT_NV12));
  FrameBufferObject fbo;
  EXPECT_EQ(fbo.Width(), 1920);
  EXPECT_EQ(fbo.Height(), 1080);
  ASSERT_TRUE(fbo.AttachTexturePlane(texture, 1, false));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The chroma plane of NV12 is halved both ways: 1920 / 2 = 960 and 1080 / 2 = 540. A viewport of
  // the full size would push most of the picture off the plane. Width() keeps answering 1920 all
  // the same.
  EXPECT_EQ(viewport[2], 960);
  EXPECT_EQ(viewport[3], 540);
  EXPECT_EQ(fbo.Width(), 1920);
  EXPECT_EQ(fbo.BoundTexture(), texture);
  fbo.Unbind(false);
  EXPECT_EQ(fbo.BoundTexture(), nullptr);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  texture->Reset();
}

TEST_F(FrameBufferObjectTest, ClearCoversTheWholeTextureAndLeavesTheScissorTestAsItWas) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(8, 8, PIXEL_FORMAT_RGBA));
  glEnable(GL_SCISSOR_TEST);
  // glClear obeys the scissor box, which here lets a single pixel through. The last pixel can turn
  // white only if the test is lifted for the clear, and it has to be on again afterwards.
  glScissor(0, 0, 1, 1);
  FrameBufferObject fbo;
  ASSERT_TRUE(fbo.AttachAndClearWith(texture, PlayerColorF(1, 1, 1, 1)));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  fbo.Unbind(true);
  glDisable(GL_SCISSOR_TEST);
  const std::vector<uint8_t> pixels = ReadPlane(texture, 0, 8 * 8 * 4);
  EXPECT_EQ(pixels[pixels.size() - 1], 255);
  EXPECT_EQ(pixels[pixels.size() - 4], 255);
  texture->Reset();
}

TEST_F(FrameBufferObjectTest, UnbindMarksContentOnlyForDrawingPasses) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(4, 4, PIXEL_FORMAT_RGBA));
  EXPECT_FALSE(texture->HasContent());
  FrameBufferObject fbo;
  ASSERT_TRUE(fbo.Attach(texture, false));
  fbo.Unbind(false);
  EXPECT_FALSE(texture->HasContent());
  ASSERT_TRUE(fbo.AttachAndClear(texture));
  fbo.Unbind(true);
  EXPECT_TRUE(texture->HasContent());
  // Attaching nothing unbinds and succeeds.
  EXPECT_TRUE(fbo.AttachTexture(nullptr, 0, true));
  EXPECT_TRUE(fbo.AttachFrame(nullptr, 0, true));
  texture->Reset();
}

TEST_F(FrameBufferObjectTest, CopyToTextureCopiesRGBPicturesAndClearsForOthers) {
  const int width = 5;
  const int height = 3;
  std::vector<uint8_t> host(width * height * 4);
  // The products wrap at 256, but 11 is odd, so all 60 bytes differ and a shifted or swapped pixel
  // can't go unnoticed.
  for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<uint8_t>(i * 11);
  Texture2D* source = NewTexture();
  ASSERT_TRUE(source->Create(host.data(), width, height, 1, PIXEL_FORMAT_RGBA));
  Texture2D* destination = NewTexture();
  FrameBufferObject fbo;
  // The destination has no storage yet; the copy gives it the size and format of the source.
  fbo.CopyToTexture(destination, source);
  EXPECT_EQ(destination->Width(), width);
  EXPECT_EQ(destination->PixelFormat(), PIXEL_FORMAT_RGBA);
  EXPECT_TRUE(destination->HasContent());
  EXPECT_EQ(ReadPlane(destination, 0, host.size()), host);

  Texture2D* yuv = NewTexture();
  ASSERT_TRUE(yuv->Create(width, height, PIXEL_FORMAT_YUV420P));
  fbo.SetClearColor(PlayerColorF(0, 1, 0, 1));
  // A planar picture is not copied. The destination becomes RGBA and is filled with the object's
  // own clear colour, green here.
  fbo.CopyToTexture(destination, yuv);
  EXPECT_EQ(destination->PixelFormat(), PIXEL_FORMAT_RGBA);
  const std::vector<uint8_t> cleared = ReadPlane(destination, 0, host.size());
  EXPECT_EQ(FirstPixel(cleared), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  source->Reset();
  destination->Reset();
  yuv->Reset();
}

TEST_F(FrameBufferObjectTest, AnIncompleteAttachmentIsReportedAndLeavesNothingBound) {
  LogCapture log;
  Texture2D* texture = NewTexture();  // no storage: an incomplete attachment
  FrameBufferObject fbo;
  EXPECT_FALSE(fbo.AttachAndClear(texture));
  EXPECT_TRUE(log.Contains("fbo glFramebufferTexture2D failed!", LOG_WARN));
  EXPECT_EQ(fbo.BoundTexture(), nullptr);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  texture->Reset();
}

}  // namespace
