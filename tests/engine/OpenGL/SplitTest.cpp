// The split compare effect (its shader's pixels, its copy paths, settings, cloning and plug-in
// registration) and the split line control (hit and drag geometry through a controller, the
// drawn line and handle on the view target).

#include "OpenGL/GLController/SplitEffect.h"

#include <memory>
#include <string>
#include <vector>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLSplitCtrl.h"
#include "PainterTestSupport.h"
#include "PluginManager/IEffectPlugin.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Settings are read and written at a time key. The tests here all use this one, so a value set by
// Configure is the one read back.
const TimeKey kZero(0.0);

// Goes through the resource as an application would, rather than constructing the effect directly.
// The last cast gives null if the resource makes another type, so callers can assert on the
// result. The local resource pointer is gone on return; the caller holds the effect alone.
std::shared_ptr<SplitEffect> NewSplitEffect() {
  auto resource = std::static_pointer_cast<SplitResource>(CreateSplitResource());
  return std::dynamic_pointer_cast<SplitEffect>(resource->CreateEffect(nullptr));
}

// Mode 0 splits, 1 shows the first frame and 2 the second. x is a fraction of the output width,
// not pixels: 0.25 on a 64 px frame is column 16.
void Configure(SplitEffect& effect, bool enabled, int mode, double x) {
  effect.GetEnableSetting()->SetValue(kZero, enabled);
  effect.GetModeSetting()->SetValue(kZero, mode);
  effect.GetSplitXSetting()->SetValue(kZero, ValueKey(x));
}

class SplitEffectTest : public PainterTest {
 protected:
  // A temporary RGBA frame of one colour.
  std::shared_ptr<MediaFrame> Solid(int width, int height, const PlayerColorF& colour) {
    // Attaching with the clear flag and a colour fills the frame, so no draw call is needed. Pixel
    // attaches without the flag, because a clear there would wipe what it is about to read.
    std::shared_ptr<VideoFrame> frame = device_->GetTempFrame(PairF(width, height), PIXEL_FORMAT_RGBA);
    EXPECT_NE(frame, nullptr);
    EXPECT_TRUE(painter_->FBO()->AttachTexture(frame->Texture(), 0, true, colour));
    painter_->FBO()->Unbind(true);
    return frame;
  }
  RGBA Pixel(const std::shared_ptr<VideoFrame>& frame, int x, int y) {
    EXPECT_TRUE(painter_->FBO()->AttachTexture(frame->Texture(), 0, false));
    RGBA pixel = ReadPixel(x, y);
    painter_->FBO()->Unbind(false);
    return pixel;
  }
  std::shared_ptr<UniversalInfo> Info() { return std::make_shared<UniversalInfo>(device_, PairF(64, 48)); }
};

// Renders a red and a blue frame and samples row 20 near both edges and on either side of the
// middle. With x = 0.5 the split lies at 0.5 * 64 = 32: the centre of column 31 is at 31.5 / 64 =
// 0.492 and stays red, that of column 32 is at 32.5 / 64 = 0.508 and is blue.
TEST_F(SplitEffectTest, OutputFollowsSwitchModeAndSplitPosition) {
  const RGBA red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  struct Case {
    const char* name;
    bool enabled;
    int mode;
    double x;
    RGBA left, column31, column32, right;
  };
  // The switch turns off the split, not the choice of frame: disabled with mode 1 still gives the
  // first frame, and disabled with mode 0 gives the second. A mode outside 0 to 2 also falls to
  // the second frame.
  const Case cases[] = {
      {"split in the middle", true, 0, 0.5, red, red, blue, blue},
      {"split at the left edge", true, 0, 0.0, blue, blue, blue, blue},
      {"split at the right edge", true, 0, 1.0, red, red, red, red},
      {"first whole", true, 1, 0.5, red, red, red, red},
      {"second whole", true, 2, 0.5, blue, blue, blue, blue},
      {"unknown mode", true, 7, 0.5, blue, blue, blue, blue},
      {"disabled, mode 1", false, 1, 0.5, red, red, red, red},
      {"disabled, split mode", false, 0, 0.5, blue, blue, blue, blue},
  };
  auto effect = NewSplitEffect();
  ASSERT_NE(effect, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(*effect, c.enabled, c.mode, c.x);
    // The first frame is smaller: the output takes the second's size.
    std::shared_ptr<VideoFrame> out =
        effect->Render(Info(), {Solid(32, 24, PlayerColorF(1, 0, 0, 1)), Solid(64, 48, PlayerColorF(0, 0, 1, 1))});
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Size(), PairF(64, 48));
    EXPECT_EQ(out->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA);
    // One step of an 8-bit channel is 1 / 255 = 0.0039, so a tolerance of 0.01 forgives two steps
    // of rounding but no visible mixing of the two colours.
    ExpectColor(Pixel(out, 2, 20), c.left, 0.01f, "left");
    ExpectColor(Pixel(out, 31, 20), c.column31, 0.01f, "column 31");
    ExpectColor(Pixel(out, 32, 20), c.column32, 0.01f, "column 32");
    ExpectColor(Pixel(out, 62, 20), c.right, 0.01f, "right");
  }
}

TEST_F(SplitEffectTest, AnyOtherFrameCountGivesTheFirstFrameUntouched) {
  auto effect = NewSplitEffect();
  std::shared_ptr<MediaFrame> a = Solid(8, 8, PlayerColorF(1, 0, 0, 1));
  std::shared_ptr<MediaFrame> b = Solid(8, 8, PlayerColorF(0, 1, 0, 1));
  std::shared_ptr<MediaFrame> c = Solid(8, 8, PlayerColorF(0, 0, 1, 1));
  // These compare pointers, not pixels: the effect must hand back the very frame it was given,
  // without a copy. An empty list has no first frame, and the result is null.
  EXPECT_EQ(effect->Render(Info(), {a}), a);
  EXPECT_EQ(effect->Render(Info(), {a, b, c}), a);
  EXPECT_EQ(effect->Render(Info(), {}), nullptr);
}

TEST(SplitEffectModel, SettingsCloneAndControl) {
  auto first = NewSplitEffect();
  auto second = NewSplitEffect();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetResourceUuid(), "Split");
  // The order of the list is checked along with the ids, so a setting added in the middle or moved
  // breaks this test.
  std::vector<std::shared_ptr<EffectSettingBase>> settings = first->GetSettings();
  ASSERT_EQ(settings.size(), 3u);
  const char* ids[] = {"SplitEffectEnable", "SplitEffectMode", "SplitEffectSplitX"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(settings[i]->GetId(), ids[i]);
    EXPECT_FALSE(settings[i]->IsVisible());
  }
  // The defaults of a fresh effect: enabled, split mode, line in the middle.
  EXPECT_TRUE(first->GetEnableSetting()->GetValue(kZero));
  EXPECT_EQ(first->GetModeSetting()->GetValue(kZero), 0);
  EXPECT_EQ(first->GetSplitXSetting()->GetValue(kZero), ValueKey(0.5));

  // Two effects of one resource keep their own settings; a clone takes the values.
  Configure(*first, false, 2, 0.25);
  EXPECT_TRUE(second->GetEnableSetting()->GetValue(kZero));
  // The three values set on the first effect all differ from the defaults, so a clone that merely
  // started afresh would fail each of the checks below.
  auto clone = std::dynamic_pointer_cast<SplitEffect>(first->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->GetEnableSetting()->GetValue(kZero));
  EXPECT_EQ(clone->GetModeSetting()->GetValue(kZero), 2);
  EXPECT_EQ(clone->GetSplitXSetting()->GetValue(kZero), ValueKey(0.25));

  EXPECT_EQ(first->GetGLCtrlName(), "SplitCtrl");
  // CreateGLCtrl returns a raw pointer that the caller owns, hence the unique_ptr. The
  // dynamic_cast then proves that the name led to the split control and not to another one.
  std::unique_ptr<GLCtrlBase> ctrl(first->CreateGLCtrl("SplitCtrl"));
  ASSERT_NE(dynamic_cast<GLSplitCtrl*>(ctrl.get()), nullptr);
}

// What a plug-in hands to its host when it registers. The names are kept as std::string, so they
// stay readable after the call whose pointers they came from.
struct Registration {
  std::string type, name, recordName, vendor;
  int major = 0, minor = 0;
  void* (*create)(const PluginObjectParams*) = nullptr;
  int32_t (*destroy)(void*) = nullptr;
};

// Plays the host's side of the registration. The platform pointer is the first field of the
// services structure, which the test sets to its own Registration, so no global is needed to get
// the data out.
int32_t RecordRegistration(const char* type, const char* name, const PluginRegisterParams* params, void* platform) {
  auto* r = static_cast<Registration*>(platform);
  r->type = type;
  r->name = name;
  r->recordName = params->name;
  r->vendor = params->vendor;
  r->major = params->versionMajor;
  r->minor = params->versionMinor;
  r->create = params->createObject;
  r->destroy = params->destroyObject;
  return 0;
}

// A void pointer must be cast back to the type it was made from before it is deleted. The test
// below uses the same IEffectPlugin cast on the created object.
int32_t DestroyPlugin(void* object) {
  delete static_cast<IEffectPlugin*>(object);
  return 0;
}

TEST(SplitEffectModel, RegistersAsAVideoEffectPluginThatMakesSplitResources) {
  Registration r;
  PluginPlatformServices services{&r, 1, 0, &RecordRegistration, nullptr};
  // The destroy function goes in here and must come out unchanged in the record, since the host
  // has nothing but the record to free a plug-in with.
  RegisterSplitPlugin(&services, &DestroyPlugin);
  EXPECT_EQ(r.type, "videoeffect");
  EXPECT_EQ(r.name, "Split");
  EXPECT_EQ(r.recordName, "Split");
  EXPECT_EQ(r.vendor, "Brevanto");
  EXPECT_EQ(r.major, 1);
  EXPECT_EQ(r.minor, 0);
  EXPECT_EQ(r.destroy, &DestroyPlugin);
  ASSERT_NE(r.create, nullptr);
  void* object = r.create(nullptr);
  auto* plugin = static_cast<IEffectPlugin*>(object);
  // The argument does not select anything: whatever the string, the result is a split resource
  // with the fixed id.
  std::shared_ptr<Resource> resource = plugin->CreateResource("anything");
  ASSERT_NE(std::dynamic_pointer_cast<SplitResource>(resource), nullptr);
  EXPECT_EQ(resource->UUIDRef(), "Split");
  // The object is released through the registered function rather than with delete. The resource
  // is still held at this point and goes after the plug-in that made it.
  r.destroy(object);
}

// The control through a controller with only the split control, on a 200 x 100 canvas.
class SplitCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No device is passed: these tests exercise hit testing and dragging, and never call Draw.
    controller_ = std::make_unique<GLController>(nullptr, nullptr, GLController::kSplitCtrl, nullptr);
    // The scale is read from a member through the callback, so a test can change it after the
    // controller is built.
    controller_->SetViewCallbacks([this] { return viewScale_; }, [] { return PairF(200, 100); }, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    // The second callback counts redraw requests, which lets a test see that a drag asks for a
    // repaint without drawing anything.
    controller_->SetEditCallbacks([] {}, [this] { ++redraws_; }, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    effect_ = NewSplitEffect();
    controller_->SetSplitEffect(effect_);
    // A borrowed pointer: the controller hands it out and the fixture does not delete it.
    ctrl_ = dynamic_cast<GLSplitCtrl*>(controller_->GetSplitCtrl());
    ASSERT_NE(ctrl_, nullptr);
    ctrl_->SetSplitChangedCallback([this](ValueKey x) { reported_.push_back(x.Value()); });
  }
  // Whether a press at canvas pixels grabs the line; the drag is dropped again.
  bool Grabs(double px, double py) {
    // The controller takes positions as fractions of the canvas, so pixels are divided by its
    // size: 105 px becomes 0.525. The returned cursor shape is what tells whether the split
    // control took the press.
    const bool taken = controller_->mousePress(PairF(px / 200, py / 100), 1, 0).type == MOUSE_SHAPE_SPLIT_HOR;
    ctrl_->CommitEditing(false);
    return taken;
  }
  // Read from the effect and not from the control, so the tests see what the renderer would get.
  double X() { return effect_->GetSplitXSetting()->GetValue(kZero).Value(); }

  std::unique_ptr<GLController> controller_;
  std::shared_ptr<SplitEffect> effect_;
  GLSplitCtrl* ctrl_ = nullptr;
  ValueKey viewScale_{1.0};
  int redraws_ = 0;
  // Positions passed to the split-changed callback, in order. Values written straight into the
  // effect do not show up here.
  std::vector<double> reported_;
};

// Rows at y = 10 and 90 lie outside the handle, so there just the distance to the line counts: 5
// px times the scale. At y = 50 the handle widens the reach to 11.5 px, which takes 10 px and
// refuses 12. At scale 2 the line's reach is 10 px, so 110 is taken and 110.1 is not.
TEST_F(SplitCtrlTest, PressGrabsTheLineWithinToleranceOrInsideTheHandle) {
  struct Case {
    const char* name;
    double scale, px, py;
    bool grabs;
  };
  // The line is at x = 100; the handle square is 11.5 * s around (100, 50).
  const Case cases[] = {
      {"on the line", 1, 100, 10, true},
      {"5 px right", 1, 105, 10, true},
      {"5.01 px right, outside the handle", 1, 105.01, 10, false},
      {"5 px left", 1, 95, 90, true},
      {"10 px left at mid-height, inside the handle", 1, 90, 50, true},
      {"12 px left at mid-height", 1, 88, 50, false},
      {"10 px right at scale 2", 2, 110, 10, true},
      {"10.1 px right at scale 2", 2, 110.1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewScale_ = c.scale;
    EXPECT_EQ(Grabs(c.px, c.py), c.grabs);
  }
}

// The line starts at 0.25 * 200 = 50 px. Moving to 40 gives 40 / 200 = 0.2; 104 is 4 px from the
// centre and snaps to 0.5; 94 is 6 px away and stays at 0.47. To the right the line stops at the
// last column, 199 / 200, and not at 1.
TEST_F(SplitCtrlTest, DragSnapsToTheCentreAndStaysInsideTheCanvas) {
  struct Case {
    const char* name;
    double to;  // canvas pixels
    double expected;
  };
  const Case cases[] = {
      {"plain move", 40, 0.2},
      {"4 px from the centre", 104, 0.5},
      {"6 px from the centre", 94, 0.47},
      {"past the right edge", 260, 199.0 / 200},
      {"past the left edge", -30, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect_->GetSplitXSetting()->SetValue(kZero, ValueKey(0.25));
    reported_.clear();
    // The press lands exactly on the line, so the mouse target is also where the line would go
    // before snapping and clamping.
    ASSERT_EQ(controller_->mousePress(PairF(0.25, 0.2), 1, 0).type, MOUSE_SHAPE_SPLIT_HOR);
    EXPECT_TRUE(ctrl_->IsEditing());
    // Relative to the press: the line moves by the mouse travel.
    const int before = redraws_;
    // The pointer also moves from 0.2 to 0.9 vertically, outside the handle; a drag that has begun
    // goes on regardless of height.
    EXPECT_EQ(controller_->mouseMove(PairF(c.to / 200, 0.9), 1, 0).type, MOUSE_SHAPE_SPLIT_HOR);
    EXPECT_NEAR(X(), c.expected, 1e-9);
    // One move gives one report, and it carries the value after snapping and clamping, equal to
    // the stored one.
    EXPECT_EQ(reported_, std::vector<double>{X()});
    EXPECT_GT(redraws_, before);
    controller_->mouseRelease(PairF(c.to / 200, 0.9), 1, 0);
    EXPECT_FALSE(ctrl_->IsEditing());
  }
}

TEST_F(SplitCtrlTest, OnlySplitModeOfAnEnabledEffectTakesInput) {
  // The line is at its default 0.5, so the press at (100, 50) hits both line and handle. A refusal
  // can therefore come from the switch or the mode alone.
  for (auto [enabled, mode] : {std::pair{true, 1}, std::pair{true, 2}, std::pair{false, 0}}) {
    SCOPED_TRACE(mode);
    effect_->GetEnableSetting()->SetValue(kZero, enabled);
    effect_->GetModeSetting()->SetValue(kZero, mode);
    EXPECT_FALSE(Grabs(100, 50));
  }
  // Back to the working settings: the same press is now taken, which shows that the refusals above
  // were not caused by a wrong position.
  effect_->GetEnableSetting()->SetValue(kZero, true);
  effect_->GetModeSetting()->SetValue(kZero, 0);
  EXPECT_TRUE(Grabs(100, 50));
  // Hidden: not taken either.
  ctrl_->SetHidden(true);
  EXPECT_FALSE(Grabs(100, 50));
}

TEST_F(SplitCtrlTest, ResetAndAReleaseWithoutPress) {
  effect_->GetSplitXSetting()->SetValue(kZero, ValueKey(0.3));
  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  // Ready and not dragging: taken, nothing moves.
  EXPECT_TRUE(ctrl_->mouseRelease(PairF(0.9, 0.5), 1, 0, shape));
  EXPECT_DOUBLE_EQ(X(), 0.3);
  EXPECT_TRUE(reported_.empty());
  // The reset goes through the control's callback as a drag does, so listeners hear of it once.
  controller_->ResetSplit();
  EXPECT_DOUBLE_EQ(X(), 0.5);
  EXPECT_EQ(reported_, std::vector<double>{0.5});
  // Without an effect the reset does nothing.
  controller_->SetSplitEffect(nullptr);
  // The fixture still holds the effect after the controller has let go of it, so its value can be
  // set and checked. The press below is at 60 = 0.3 * 200, right where the line would be.
  effect_->GetSplitXSetting()->SetValue(kZero, ValueKey(0.3));
  controller_->ResetSplit();
  EXPECT_DOUBLE_EQ(X(), 0.3);
  EXPECT_FALSE(Grabs(60, 50));
}

// What the control draws on a 64 x 48 view target.
class SplitDrawTest : public PainterTest {
 protected:
  // The base comes first, because it provides the device that the controller is built on.
  void SetUp() override {
    PainterTest::SetUp();
    Target(64, 48, PIXEL_FORMAT_RGBA);
    controller_ = std::make_unique<GLController>(device_, nullptr, GLController::kSplitCtrl, nullptr);
    // No scale callback is set, and the sizes checked below are those of scale 1: a 1 px line and
    // a disc of 2 * 11.5 = 23 px.
    controller_->SetViewCallbacks(nullptr, [] { return PairF(64, 48); }, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
    effect_ = NewSplitEffect();
    controller_->SetSplitEffect(effect_);
  }
  void TearDown() override {
    // The controller was built on the device, so it goes before the base takes the device down.
    controller_.reset();
    PainterTest::TearDown();
  }
  // Top-left origin, as the 2D layer draws.
  RGBA At(int x, int y) { return ReadPixel(x, 47 - y); }

  std::unique_ptr<GLController> controller_;
  std::shared_ptr<SplitEffect> effect_;
};

TEST_F(SplitDrawTest, LineWithShadowAndHandleOneColumnRightOfTheSplit) {
  // x * W + 1 = 17: the crisp 1 px line there fills the column left of that coordinate, 16, the
  // first column the effect takes from the second frame.
  effect_->GetSplitXSetting()->SetValue(kZero, ValueKey(0.25));
  controller_->Draw(0);
  const RGBA yellow{1, 0.8588f, 0, 1}, white{1, 1, 1, 1};
  // Away from the handle: the yellow line between two columns of half black.
  for (int y : {3, 44}) {
    SCOPED_TRACE(y);
    ExpectColor(At(16, y), yellow, 0.03f, "line");
    for (int x : {15, 17}) {
      const RGBA shadow = At(x, y);
      EXPECT_NEAR(shadow[3], 0.5f, 0.05f) << x;
      EXPECT_NEAR(shadow[0] + shadow[1] + shadow[2], 0.0f, 0.05f) << x;
    }
    ExpectColor(At(14, y), RGBA{0, 0, 0, 0}, 0.01f, "left of the shadow");
    ExpectColor(At(18, y), RGBA{0, 0, 0, 0}, 0.01f, "right of the shadow");
  }
  // The handle at mid-height: a white disc 23 px across with the blue bar on the line.
  const RGBA blue{0.051f, 0.451f, 0.9059f, 1};
  // Columns 7 and 25 are 9 px from the bar, inside the radius of 11.5; columns 2 and 30 are 14 px
  // away, outside it. Near the top of the disc, in the line's own column, white shows: the bar
  // ends before that and the disc hides the line.
  ExpectColor(At(16, 24), blue, 0.05f, "handle bar");
  ExpectColor(At(7, 24), white, 0.05f, "handle disc");
  ExpectColor(At(25, 24), white, 0.05f, "handle disc");
  ExpectColor(At(16, 12), white, 0.05f, "handle disc");
  ExpectColor(At(2, 24), RGBA{0, 0, 0, 0}, 0.01f, "left of the handle");
  ExpectColor(At(30, 24), RGBA{0, 0, 0, 0}, 0.01f, "right of the handle");

  // Out of split mode nothing is drawn.
  painter_->FBO()->AttachTexture(painter_->FBO()->BoundTexture(), 0, true, PlayerColorF(0, 0, 0, 0));
  // The target has just been cleared, since the line from the first draw would otherwise still be
  // there and fail the check.
  effect_->GetModeSetting()->SetValue(kZero, 1);
  controller_->Draw(0);
  // An assertion and not an expectation, so a failure stops at the first pixel instead of
  // reporting up to 64 * 48 = 3072 of them.
  for (const RGBA& p : Read(64, 48)) ASSERT_EQ(p[3], 0.0f);
}

}  // namespace
