/*
 * Checks the scale filters first as texts and names looked up by index, which needs no GL context,
 * then as linked programs that draw a texture onto a target of equal size. DrawScaled is a free
 * function, so the fixture opens the protected device and read-back of GLTest to it. It acquires
 * the target, draws, reads the bytes and resets the target, while the source stays with the
 * calling test.
 */
#include "OpenGL/GLPainter/GLShaderSources.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <set>

#include "GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLProgramScope.h"

namespace {

TEST(GLShaderSources, NearestAndLinearShareOneTextUnderTwoNames) {
  EXPECT_EQ(ScaleShaderSource(0), ScaleShaderSource(1));
  EXPECT_STREQ(ScaleProgramName(0), "Scale_Nearest");
  EXPECT_STREQ(ScaleProgramName(1), "Scale_Linear");
  // An index with no name of its own, such as 42, falls back to the linear name.
  EXPECT_STREQ(ScaleProgramName(42), "Scale_Linear");
  EXPECT_STREQ(ScaleShaderKey(7), "fsrc_scale_BiCubic_CatMullRom");
  std::set<std::string> texts;
  for (int i = 0; i < kScaleFilterCount; ++i) texts.insert(ScaleShaderSource(i));
  // Indices 0 and 1 collapse into one set entry, so the count drops if another pair comes to share
  // a text.
  EXPECT_EQ(texts.size(), 7u);
}

class ScaleProgramTest : public GLTest {
 public:
  GLDevice* device() { return device_; }
  std::vector<uint8_t> Read(Texture2D* texture, size_t bytes) { return ReadPlane(texture, 0, bytes); }
};

// Draws the texture through a scale program at its own size and reads the result.
std::vector<uint8_t> DrawScaled(ScaleProgramTest& test, GLPainter* painter, unsigned int program, Texture2D* source, float extraAlpha) {
  Texture2D* target = test.device()->AcquireTexture(PairF(), "target");
  // With equal sizes each target pixel lines up with one source texel, which the exact comparison
  // for filter 0 rests on.
  EXPECT_TRUE(target->Create(source->Width(), source->Height(), PIXEL_FORMAT_RGBA));
  EXPECT_TRUE(painter->FBO()->AttachAndClear(target));
  {
    // glUniform calls write to the program in use, so they have to stay inside this scope along
    // with the draw.
    GLProgramScope scope(program);
    glUniform2f(glGetUniformLocation(program, "iTexRes"), static_cast<float>(source->Width()),
                static_cast<float>(source->Height()));
    glUniform1f(glGetUniformLocation(program, "iExtraAlpha"), extraAlpha);
    source->BindToSampler(program, "TexSrc", 0, 0, GL_TEXTURE_2D);
    glBindVertexArray(painter->VAO());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    source->UnbindSampler(false);
  }
  painter->FBO()->Unbind(true);
  std::vector<uint8_t> pixels = test.Read(target, static_cast<size_t>(source->Width() * source->Height() * 4));
  target->Reset();
  return pixels;
}

TEST_F(ScaleProgramTest, EveryScaleProgramBuildsAndNearestCopiesTexelsExactly) {
  GLPainter* painter = device_->Painter();
  for (int i = 0; i < kScaleFilterCount; ++i) EXPECT_NE(painter->ScaleProgram(i), 0u) << ScaleProgramName(i);

  const int width = 6;
  const int height = 4;
  std::vector<uint8_t> host(width * height * 4);
  for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<uint8_t>(i * 5 + 1);
  // Alpha gets a fixed 200 so that an extra alpha of 0.5 gives a whole 100; red at index 0 is 0 *
  // 5 + 1 = 1 and must not fade.
  for (size_t i = 3; i < host.size(); i += 4) host[i] = 200;
  Texture2D* source = device_->AcquireTexture(PairF(), "source");
  ASSERT_TRUE(source->Create(host.data(), width, height, 1, PIXEL_FORMAT_RGBA));

  EXPECT_EQ(DrawScaled(*this, painter, painter->ScaleProgram(0), source, 1.0f), host);
  const std::vector<uint8_t> faded = DrawScaled(*this, painter, painter->ScaleProgram(0), source, 0.5f);
  EXPECT_EQ(faded[0], host[0]);
  EXPECT_EQ(faded[3], 100);
  source->Reset();
}

TEST_F(ScaleProgramTest, FilteringKernelsKeepAPlainColourUnchanged) {
  GLPainter* painter = device_->Painter();
  const int width = 8;
  const int height = 8;
  std::vector<uint8_t> host(width * height * 4);
  for (size_t i = 0; i < host.size(); i += 4) {
    host[i] = 60;
    host[i + 1] = 120;
    host[i + 2] = 180;
    host[i + 3] = 255;
  }
  Texture2D* source = device_->AcquireTexture(PairF(), "source");
  ASSERT_TRUE(source->Create(host.data(), width, height, 1, PIXEL_FORMAT_RGBA));
  for (int filter : {2, 4, 5, 6, 7}) {
    SCOPED_TRACE(ScaleProgramName(filter));
    const std::vector<uint8_t> pixels = DrawScaled(*this, painter, painter->ScaleProgram(filter), source, 1.0f);
    // An inner pixel: all taps fall inside the texture.
    const size_t inner = (3 * width + 3) * 4;
    // The index is (3 * 8 + 3) * 4 = 108, the red byte of column 3, row 3. The tolerance of 1
    // absorbs rounding of the kernel weights to 8 bits.
    EXPECT_NEAR(pixels[inner], 60, 1);
    EXPECT_NEAR(pixels[inner + 1], 120, 1);
    EXPECT_NEAR(pixels[inner + 2], 180, 1);
  }
  source->Reset();
}

}  // namespace
