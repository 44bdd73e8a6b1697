// The text item drawn on the EGL context: the ink of "Hi" against the holder's glyph boxes, the
// fill colour, an empty text, the HDR path and the GL state around a pass; the raster surface's
// thumbnails.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "TextEffect/TextGpuSurface.h"
#include "TextEffect/TextRenderEffect.h"
#include "engine/TextEffect/TextItemTestSupport.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"
#include "support/TempFolder.h"

using namespace texttest;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

class TextRenderGLTest : public BlockEffectGLTest {
 protected:
  void TearDown() override {
    input_.reset();
    BlockEffectGLTest::TearDown();
  }

  // Renders the item over an opaque frame; the picture comes back in canvas order (row 0 top).
  Picture Render(const std::shared_ptr<TextMainEffect>& item, bool hdr = false) {
    const Picture frame = MakePicture(kWidth, kHeight, hdr, [](int, int) { return Rgba{0.0, 0.0, 0.25, 1.0}; });
    input_ = Upload(frame);
    auto info = Info(frame);
    testing::internal::CaptureStderr();
    auto out = item->Render(info, {input_});
    testing::internal::GetCapturedStderr();
    Picture gl = Download(out, hdr);
    Picture flipped = gl;
    for (int y = 0; y < gl.height; ++y)
      for (int x = 0; x < gl.width; ++x) flipped.At(x, y) = gl.At(x, gl.height - 1 - y);
    return flipped;
  }

  std::shared_ptr<VideoFrame> input_;
};

std::shared_ptr<TextMainEffect> HiTitle(uint32_t colour = 0xFFFFFF00u) {
  auto item = MakeTitle();
  Part<StandInBaseInfo>(item, 0)->chars.chars = Text(U"Hi", 40, colour);
  Part<StandInBaseInfo>(item, 2)->position = PairF(0.5, 0.9);
  return item;
}

TEST_F(TextRenderGLTest, HiLandsOnItsGlyphBoxesInItsColour) {
  auto item = HiTitle();
  const Picture got = Render(item);
  // Ink: pixels the text changed from the frame's blue.
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgba& p = got.At(x, y);
      if (std::abs(p[0]) < 1e-6 && std::abs(p[2] - 0.25) < 3 / 255.0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // The glyph boxes under the holder's matrices (no rotation or scale here).
  TextDataHolder& holder = item->Holder();
  const canvas::RectF item_ = holder.ItemRect();
  double bl = 1e9, bt = 1e9, br = -1e9, bb = -1e9;
  int n = 0;
  TextPathEntity* e = holder.PathEntities(n);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < n; ++i) {
    bl = std::min<double>(bl, e[i].glyphBox.left() + item_.left);
    bt = std::min<double>(bt, e[i].glyphBox.top() + item_.top);
    br = std::max<double>(br, e[i].glyphBox.right() + item_.left);
    bb = std::max<double>(bb, e[i].glyphBox.bottom() + item_.top);
  }
  EXPECT_NEAR(left, bl, 1.0);
  EXPECT_NEAR(top, bt, 1.0);
  EXPECT_NEAR(right + 1, br, 1.0);
  EXPECT_NEAR(bottom + 1, bb, 1.0);
  // The centre a tenth below the top.
  EXPECT_NEAR((bt + bb) / 2, 18.0, 4.0);
  // The middle of the H's left stem is the fill colour.
  const brevanto::Rect h = e[0].glyphBox;
  const int sx = static_cast<int>(h.left() + item_.left + 0.09 * h.size.width);
  const int sy = static_cast<int>(h.top() + item_.top + h.size.height / 2);
  const Rgba stem = got.At(sx, sy);
  EXPECT_NEAR(stem[0] * 255, 255, 2);
  EXPECT_NEAR(stem[1] * 255, 255, 2);
  EXPECT_NEAR(stem[2] * 255, 0, 2);
  EXPECT_NEAR(stem[3] * 255, 255, 2);
}

TEST_F(TextRenderGLTest, AnEqualPassReusesItsPixelsAndAChangedOneRedraws) {
  auto item = HiTitle(0xFFFF0000u);
  Render(item);
  TextDataHolder& holder = item->Holder();
  int n = 0;
  const brevanto::Rect h = holder.PathEntities(n)[0].glyphBox;
  const int sx = static_cast<int>(h.left() + holder.ItemRect().left + 0.09 * h.size.width);
  const int sy = static_cast<int>(h.top() + holder.ItemRect().top + h.size.height / 2);
  // The same drawing over a new frame: the stem is there again.
  Picture again = Render(item);
  EXPECT_NEAR(again.At(sx, sy)[0], 1.0, 2 / 255.0);
  EXPECT_NEAR(again.At(sx, sy)[2], 0.0, 2 / 255.0);
  // A new colour is drawn, not the old pixels.
  Part<StandInBaseInfo>(item, 0)->chars.chars = Text(U"Hi", 40, 0xFF00FF00u);
  Picture green = Render(item);
  EXPECT_NEAR(green.At(sx, sy)[0], 0.0, 2 / 255.0);
  EXPECT_NEAR(green.At(sx, sy)[1], 1.0, 2 / 255.0);
}

// A background part drawing with destination-over: under the text, over the video.
class UnderPart : public StandInPart {
 public:
  using StandInPart::StandInPart;
  void draw(const TextDrawState& state) override {
    canvas::Paint paint;
    paint.colour = 0x80FFFFFFu;  // half-transparent white
    paint.blend = canvas::BlendMode::kDstOver;
    const canvas::RectF box = state.holder->ItemRect();
    state.canvas->DrawRoundRect({box.left - 4, box.top - 4, box.right + 4, box.bottom + 4}, 3, 3, paint);
  }
};

TEST_F(TextRenderGLTest, ABackgroundLandsUnderTheTextAndOverTheVideo) {
  InstallTestRoot();
  SetTextChildFactory(TextChildKind::kBkgrd, [](std::shared_ptr<TextChildResource> r) -> std::shared_ptr<Effect> {
    return std::make_shared<UnderPart>(r, "background");
  });
  auto item = std::make_shared<TextMainEffect>(TitleResource(), nullptr, TimeKey(4000.0));
  Part<StandInBaseInfo>(item, 0)->chars.chars = Text(U"Hi", 40, 0xFFFF0000u);
  Part<StandInBaseInfo>(item, 2)->position = PairF(0.5, 0.5);
  const Picture got = Render(item);
  RegisterStandIns();
  TextDataHolder& holder = item->Holder();
  int n = 0;
  const brevanto::Rect h = holder.PathEntities(n)[0].glyphBox;
  const canvas::RectF box = holder.ItemRect();
  const int sx = static_cast<int>(h.left() + box.left + 0.09 * h.size.width);
  const int sy = static_cast<int>(h.top() + box.top + h.size.height / 2);
  // The stem is the text's red, whole.
  EXPECT_NEAR(got.At(sx, sy)[0], 1.0, 2 / 255.0);
  EXPECT_NEAR(got.At(sx, sy)[1], 0.0, 2 / 255.0);
  // Beside the glyphs the half-white background over the blue video.
  const Rgba beside = got.At(static_cast<int>(box.left) - 2, static_cast<int>(box.top + box.Height() / 2));
  EXPECT_NEAR(beside[0], 128 / 255.0, 2 / 255.0);
  EXPECT_NEAR(beside[2], (128 + 0.25 * 127) / 255.0, 2 / 255.0);
  // Away from the item the video alone.
  EXPECT_NEAR(got.At(5, 5)[0], 0.0, 1e-6);
}

TEST_F(TextRenderGLTest, AnEmptyTextLeavesTheFrameAsItWas) {
  // Rendered before its parts were ever asked for: they are made before the item lock is taken.
  auto item = MakeTitle();
  const Picture got = Render(item);
  for (const Rgba& p : got.pixels) {
    EXPECT_NEAR(p[2], 0.25, 1 / 255.0);
    EXPECT_EQ(p[0], 0.0);
  }
}

TEST_F(TextRenderGLTest, HdrFramesGetTheTextThroughAnSdrIntermediate) {
  ColorParameter* sdrBefore = GLPainter::SDROutputColorParameter();
  ColorParameter* hdrBefore = GLPainter::HDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  GLPainter::SetHDROutputColorParameter(ColorParameterSCRGB::Instance());
  auto item = HiTitle(0xFFFFFFFFu);
  const Picture got = Render(item, true);
  GLPainter::SetSDROutputColorParameter(sdrBefore);
  GLPainter::SetHDROutputColorParameter(hdrBefore);
  TextDataHolder& holder = item->Holder();
  int n = 0;
  const brevanto::Rect h = holder.PathEntities(n)[0].glyphBox;
  const int sx = static_cast<int>(h.left() + holder.ItemRect().left + 0.09 * h.size.width);
  const int sy = static_cast<int>(h.top() + holder.ItemRect().top + h.size.height / 2);
  // White converted for the HDR canvas: far above the frame's blue, equal channels.
  const Rgba stem = got.At(sx, sy);
  EXPECT_GT(stem[0], 0.3);
  EXPECT_NEAR(stem[0], stem[1], 1e-2);
  EXPECT_NEAR(stem[1], stem[2], 1e-2);
  // Away from the text the frame stays.
  EXPECT_NEAR(got.At(5, kHeight - 5)[2], 0.25, 1e-3);
}

TEST_F(TextRenderGLTest, APassLeavesTheGlStateAsItFoundIt) {
  auto item = HiTitle();
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 2, 300, 170);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_COLOR, GL_DST_COLOR, GL_ONE, GL_ZERO);
  glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
  // A zero-size pass draws nothing and still restores what it saved.
  TextGpuSurface probe;
  EXPECT_FALSE(probe.MakeSurface(0, 0, 0, 0));
  EXPECT_EQ(probe.Canvas(), nullptr);
  probe.Finish();
  Render(item);
  GLint v[4];
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glGetIntegerv(GL_SCISSOR_BOX, v);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[3], 170);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glGetIntegerv(GL_BLEND_SRC_RGB, v);
  EXPECT_EQ(v[0], GL_SRC_COLOR);
  glGetIntegerv(GL_BLEND_DST_RGB, v);
  EXPECT_EQ(v[0], GL_DST_COLOR);
  glGetIntegerv(GL_BLEND_DST_ALPHA, v);
  EXPECT_EQ(v[0], GL_ZERO);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, v);
  EXPECT_EQ(v[0], GL_FUNC_SUBTRACT);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, v);
  EXPECT_EQ(v[0], GL_MAX);
  for (GLuint unit = 0; unit < 16; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_SAMPLER_BINDING, v);
    EXPECT_EQ(v[0], 0) << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

TEST(TextRasterSurfaceTest, ThumbnailsKeepTheAspectWithTheShorterSide200) {
  TempFolder folder;
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  for (const Case& c : {Case{1920, 1080, 355, 200}, Case{100, 50, 400, 200}}) {
    TextRasterSurface surface;
    ASSERT_TRUE(surface.Create(c.width, c.height));
    surface.Canvas()->Clear(0xFF00FF00u);
    const std::string path = folder.Path() + "/thumb.png";
    surface.SaveThumbnail(path);
    EXPECT_EQ(surface.Canvas(), nullptr);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), c.wantWidth);
    EXPECT_EQ(cairo_image_surface_get_height(png), c.wantHeight);
    cairo_surface_destroy(png);
    std::filesystem::remove(path);
  }
  TextRasterSurface empty;
  EXPECT_FALSE(empty.Create(0, 0));
  empty.SaveThumbnail(folder.Path() + "/none.png");
  TextRasterSurface unnamed;
  ASSERT_TRUE(unnamed.Create(10, 10));
  unnamed.SaveThumbnail("");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
