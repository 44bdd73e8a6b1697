// What the controls' drawing helper puts on the view target, driven through a controller:
// the frame with its handles, the split handle, the guard after End, and a disabled
// controller drawing nothing. Pixels are checked in 2D coordinates (top-left origin).

#include "OpenGL/GLController/GLCtrlPainter.h"

#include <functional>
#include <memory>

#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/PlayerColorF.h"
#include "PainterTestSupport.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// Draws what it is given while it is usable.
class DrawingCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "DrawingCtrl"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
  // A control that is not usable leaves before Begin, so it touches nothing on the target. The
  // callback runs between Begin and End, where the helper accepts drawing.
  void Draw(ValueKey) override {
    if (!UpdateUsable()) return;
    GLCtrlPainter* painter = GetPainter();
    painter->Begin(GetViewScale());
    if (draw) draw(painter);
    painter->End();
  }
  std::function<void(GLCtrlPainter*)> draw;
};

// Gives each test a fresh 64 x 48 target and a controller holding one DrawingCtrl. A test sets the
// control's draw callback, calls controller_->Draw and reads the pixels back.
class GLCtrlPainterTest : public PainterTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the target and the controller below are built on its
    // device_.
    PainterTest::SetUp();
    Target(kW, kH, PIXEL_FORMAT_RGBA);
    ctrl_ = new DrawingCtrl();
    controller_ = std::make_unique<GLController>(device_, nullptr, 0, ctrl_);
  }
  void TearDown() override {
    // The controller uses device_, so it has to go before the base fixture's own teardown.
    controller_.reset();
    PainterTest::TearDown();
  }
  // Takes y from the top and turns it into a row counted from the bottom: y 12 becomes 48 - 1 - 12
  // = 35.
  RGBA At(int x, int y) { return ReadPixel(x, kH - 1 - y); }
  // Looks at alpha alone, so a single pixel with any coverage is enough to answer false.
  bool AllClear() {
    for (const RGBA& p : Read(kW, kH)) {
      if (p[3] != 0.0f) return false;
    }
    return true;
  }

  DrawingCtrl* ctrl_ = nullptr;
  std::unique_ptr<GLController> controller_;
};

TEST_F(GLCtrlPainterTest, FrameHasDashedOutlineOrangeCornersWhiteEdgeBarsAndAGreenCornerDot) {
  ctrl_->draw = [](GLCtrlPainter* p) {
    // Bottom-left target pixels: the frame spans x 12..52, y 12..36 (2D: top 12, bottom 36).
    p->DrawFrameWithHandles(PairF(32, 24), PairF(40, 24), 0, RectHandleOptions());
  };
  controller_->Draw(0);
  const RGBA orange{1, 188 / 255.0f, 0, 1}, white{1, 1, 1, 1}, green{0, 1, 0, 1}, clear{0, 0, 0, 0};
  struct Probe {
    const char* what;
    int x, y;
    RGBA colour;
  };
  // The corner probes sit 10 pixels along an arm from the corner at (12, 12) or its counterparts,
  // and the bar probes at x 32, the middle of the edge. The dot is probed just left of the
  // bottom-left corner, whose arm is still orange.
  for (const Probe& probe : {Probe{"top-left corner arm", 22, 12, orange}, Probe{"top-left corner leg", 12, 22, orange},
                             Probe{"top-right corner", 50, 12, orange}, Probe{"bottom-right corner", 50, 36, orange},
                             Probe{"bottom-left corner arm", 22, 36, orange},
                             Probe{"top edge bar", 32, 12, white}, Probe{"bottom edge bar", 32, 36, white},
                             Probe{"corner dot", 11, 36, green}, Probe{"inside", 32, 24, clear},
                             Probe{"outside", 58, 24, clear}}) {
    // Names the failing probe in the test output, since all of them share the one check below.
    SCOPED_TRACE(probe.what);
    ExpectColor(At(probe.x, probe.y), probe.colour, 0.05f);
  }
}

TEST_F(GLCtrlPainterTest, FramesWithoutHandleFlagsOrNarrowerThanAHandle) {
  RectHandleOptions none;
  none.corners = false;
  none.edges = false;
  ctrl_->draw = [&](GLCtrlPainter* p) { p->DrawFrameWithHandles(PairF(32, 24), PairF(40, 24), 0, none); };
  controller_->Draw(0);
  // The dashed frame alone, in black and white: nothing orange.
  bool black = false, white = false;
  for (const RGBA& p : Read(kW, kH)) {
    // The handles' orange has a green value of 188 / 255, about 0.74, so the band from 0.6 to 0.8
    // catches it while black and white dashes fall outside.
    EXPECT_FALSE(p[0] > 0.9f && p[1] > 0.6f && p[1] < 0.8f && p[2] < 0.1f);
    if (p[3] > 0.9f && p[0] < 0.1f && p[1] < 0.1f) black = true;
    if (p[3] > 0.9f && p[0] > 0.9f && p[1] > 0.9f && p[2] > 0.9f) white = true;
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(white);
  // The tolerance is zero because the inside of the frame must be untouched, not merely faint.
  ExpectColor(At(32, 24), RGBA{0, 0, 0, 0}, 0.0f);

  // A frame 10 wide gets top handles exactly 10 long: nothing orange beyond its right side.
  painter_->FBO()->AttachTexture(painter_->FBO()->BoundTexture(), 0, true, PlayerColorF(0, 0, 0, 0));
  ctrl_->draw = [](GLCtrlPainter* p) { p->DrawFrameWithHandles(PairF(32, 24), PairF(10, 24), 0, RectHandleOptions()); };
  controller_->Draw(0);
  // Centred on 32 and 10 wide, the frame spans x 27 to 37. The first probe is mid-edge and the
  // second 3 pixels past the right side.
  ExpectColor(At(32, 12), RGBA{1, 188 / 255.0f, 0, 1}, 0.05f);
  ExpectColor(At(40, 12), RGBA{0, 0, 0, 0}, 0.05f);
}

TEST_F(GLCtrlPainterTest, SplitHandleIsAWhiteDiscWithBlueArrows) {
  ctrl_->draw = [](GLCtrlPainter* p) { p->DrawSplitHandle(PairF(32, 24)); };
  controller_->Draw(0);
  const RGBA white{1, 1, 1, 1}, blue{0.051f, 0.451f, 0.9059f, 1};
  // x 23 is 3 pixels inside the disc's left rim and clear of the arrows; x 27 and 37 lie 5 pixels
  // to either side of the centre, one on each arrow.
  ExpectColor(At(23, 24), white, 0.05f);
  ExpectColor(At(27, 24), blue, 0.1f);
  ExpectColor(At(37, 24), blue, 0.1f);
  // Diameter 23 from 12 pixels left of the centre: x 20..42.
  ExpectColor(At(18, 24), RGBA{0, 0, 0, 0}, 0.05f);
  ExpectColor(At(45, 24), RGBA{0, 0, 0, 0}, 0.05f);
}

TEST_F(GLCtrlPainterTest, NothingIsDrawnAfterEndOrByADisabledController) {
  ctrl_->draw = [](GLCtrlPainter* p) {
    // Ends the helper early, so both drawing calls that follow must be ignored. The control's own
    // End then runs a second time and must do no harm.
    p->End();
    p->DrawDot(PairF(32, 24));
    p->DrawFrameWithHandles(PairF(32, 24), PairF(40, 24), 0, RectHandleOptions());
  };
  controller_->Draw(0);
  EXPECT_TRUE(AllClear());

  ctrl_->draw = [](GLCtrlPainter* p) { p->DrawFrameWithHandles(PairF(32, 24), PairF(40, 24), 0, RectHandleOptions()); };
  controller_->SetEnabled(false);
  controller_->Draw(0);
  EXPECT_TRUE(AllClear());
  // The same callback draws once the controller is enabled again, which proves that the clear
  // target above came from disabling and not from a frame that draws nothing.
  controller_->SetEnabled(true);
  controller_->Draw(0);
  EXPECT_FALSE(AllClear());
}

TEST_F(GLCtrlPainterTest, HelperIsMadeOnFirstUseAndKept) {
  // This control has no controller, and the helper still works with defaults: a 1920 x 1080 size
  // and a scale of 1.
  DrawingCtrl ctrl;
  EXPECT_FALSE(ctrl.HasPainter());
  GLCtrlPainter* first = ctrl.GetPainter();
  EXPECT_EQ(ctrl.GetPainter(), first);
  EXPECT_TRUE(first->Size() == PairF(1920, 1080));
  EXPECT_DOUBLE_EQ(first->Scale().Value(), 1.0);
}

}  // namespace
