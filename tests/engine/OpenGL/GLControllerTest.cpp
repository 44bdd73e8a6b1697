// The on-screen controller driven through its device with recording controls: dispatch order,
// gestures, popups, Escape, focus hand-over, effect switching, enabling, host-callback defaults
// and device binding.

#include "OpenGL/GLController/GLController.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Attribute/VideoEffect.h"
#include "GLTestSupport.h"
#include "OpenGL/GLController/GLExtraCtrls.h"
#include "include/plugin_base/Rect2DInfo.h"

namespace {

constexpr int kEscape = 0x01000000;

using Log = std::vector<std::string>;

// Records every call as "name.operation"; takes what it is told to take.
template <typename Base>
class Recording : public Base {
 public:
  Recording(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  // The destructor writes to the log, so the log has to outlive the control. That holds for the
  // fixture's log_, since the controllers are locals of the tests.
  ~Recording() override { log_->push_back(name_ + ".deleted"); }

  std::string GetName() const override { return name_; }
  // A null effect counts as a detach. BindEffect still has to run, because the tests later ask the
  // control for its effect's name.
  void AttachEffect(std::shared_ptr<Effect> effect) override {
    log_->push_back(name_ + (effect ? ".attach" : ".detach"));
    this->BindEffect(std::move(effect));
  }
  bool mousePress(const PairF& point, MouseButton, int, MouseShape&) override {
    log_->push_back(name_ + ".mousePress");
    lastPoint = point;
    // The gesture starts whether or not the press is taken, so a test can set the two apart.
    if (startsGestureOnPress) editing = true;
    return takes;
  }
  bool mouseMove(const PairF&, MouseButton button, int, MouseShape& shape) override {
    log_->push_back(name_ + ".mouseMove" + std::to_string(button));
    // Button 0 is a move with nothing held, the hover move the controller sends by itself. The
    // shape is answered for that move alone; a drag still goes by takes.
    if (hoverShape && button == 0) {
      shape = MOUSE_SHAPE_CROSS;
      return true;
    }
    return takes;
  }
  bool mouseRelease(const PairF& p, MouseButton b, int m, MouseShape& s) override {
    log_->push_back(name_ + ".mouseRelease");
    if (popupOnRelease) this->RecordPopup(popup);
    // The base call stands first on purpose: it ends the edit through CommitEditing. With takes in
    // front, a true value would skip it and the log would lose that entry.
    return this->GLCtrlBase::mouseRelease(p, b, m, s) || takes;
  }
  bool keyPress(const PairF&, KeyValue, int, MouseShape& shape) override {
    log_->push_back(name_ + ".keyPress");
    if (takes) shape = MOUSE_SHAPE_MOVE;
    return takes;
  }
  bool stringInsert(const std::u16string&) override {
    log_->push_back(name_ + ".stringInsert");
    return takes;
  }
  bool focusOut() override {
    log_->push_back(name_ + ".focusOut");
    // As with the release, the base runs before the flag is looked at, so takesFocusOut changes
    // the answer but not what the control does.
    return this->GLCtrlBase::focusOut() && takesFocusOut;
  }
  bool IsEditing() const override { return editing; }
  void CommitEditing(bool) override {
    log_->push_back(name_ + ".CommitEditing");
    editing = false;
  }
  void ShowPopup(PopupContent& content) override {
    log_->push_back(name_ + ".ShowPopup:" + content.text);
    // Runs while the popup is up, which lets a test look at the controller's state at that moment.
    if (onShowPopup) onShowPopup();
  }
  void Draw(ValueKey) override { log_->push_back(name_ + ".Draw"); }

  // The point as the handler received it, that is, after the controller's mapping.
  PairF lastPoint;
  bool takes = false;
  bool editing = false;
  bool startsGestureOnPress = false;
  bool hoverShape = false;
  bool takesFocusOut = true;
  bool popupOnRelease = false;
  PopupContent popup;
  std::function<void()> onShowPopup;

 private:
  std::string name_;
  Log* log_;
};

using RecRefLine = Recording<GLRefLineCtrl>;
using RecSplit = Recording<GLSplitCtrl>;
using RecViewport = Recording<GLViewportCtrl>;
using RecCtrl = Recording<GLCtrlBase>;

// An effect whose control is a recording control under the given name.
class TestEffect : public VideoEffect {
 public:
  TestEffect(std::string ctrlName, std::string effectName, Log* log)
      : VideoEffect(nullptr, static_cast<MediaAttribute*>(nullptr)), ctrlName_(std::move(ctrlName)), log_(log) {
    uniqueName = std::move(effectName);
  }
  std::string GetGLCtrlName() override { return ctrlName_; }
  // Counts the controls asked for, so a test can tell a reused control from a new one.
  GLCtrlBase* CreateGLCtrl(std::string name) override {
    ++created;
    return new RecCtrl(name, log_);
  }
  std::shared_ptr<Effect> Clone(MediaAttribute*) override {
    return std::make_shared<TestEffect>(ctrlName_, GetName(), log_);
  }
  int created = 0;

 private:
  std::string ctrlName_;
  Log* log_;
};

// The control pointers are borrowed and are good only while the controller that was given the
// controls lives. An extra control whose flag was not passed to Make stays null here.
class GLControllerTest : public GLTest {
 protected:
  // Flags 7 with recording stand-ins; the main control is "main".
  std::unique_ptr<GLController> Make(int flags = 7) {
    main_ = new RecCtrl("main", &log_);
    // Each branch stores the new control in the fixture and returns it in one step, so the tests
    // can set up the very object that the controller uses.
    return std::make_unique<GLController>(device_, nullptr, flags, main_, [this](GLController::ExtraCtrlFlag flag) {
      GLExtraCtrl* ctrl = nullptr;
      if (flag == GLController::kRefLineCtrl) ctrl = refLine_ = new RecRefLine("refline", &log_);
      if (flag == GLController::kSplitCtrl) ctrl = split_ = new RecSplit("split", &log_);
      if (flag == GLController::kViewportCtrl) ctrl = viewport_ = new RecViewport("viewport", &log_);
      return ctrl;
    });
  }
  // Empties the log while returning it, so each check sees just the calls made since the one
  // before.
  Log Take() { return std::exchange(log_, {}); }

  Log log_;
  RecCtrl* main_ = nullptr;
  RecRefLine* refLine_ = nullptr;
  RecSplit* split_ = nullptr;
  RecViewport* viewport_ = nullptr;
};

TEST_F(GLControllerTest, ControlsAreAskedSplitCurrentGuideLinesViewportUntilOneTakes) {
  auto controller = Make();
  device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"split.mousePress", "main.mousePress", "refline.mousePress", "viewport.mousePress"}));

  // Once the main control takes the press, the guide lines and the viewport are no longer asked.
  // The shape stays an arrow because the recording press never sets one.
  main_->takes = true;
  MouseShape shape = device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"split.mousePress", "main.mousePress"}));
  EXPECT_EQ(shape.type, MOUSE_SHAPE_ARROW);

  // Drawing is not cut short by takes: all four controls draw in the order of asking, the viewport
  // last.
  controller->Draw(0);
  EXPECT_EQ(Take(), (Log{"split.Draw", "main.Draw", "refline.Draw", "viewport.Draw"}));
}

TEST_F(GLControllerTest, FlagsChooseTheExtraControls) {
  // 5 is 1 + 4, so the bit with value 2, the split control's, is missing and its getter answers
  // null.
  auto controller = Make(5);
  EXPECT_EQ(controller->GetSplitCtrl(), nullptr);
  EXPECT_EQ(controller->GetViewportCtrl(), viewport_);
  device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"main.mousePress", "refline.mousePress", "viewport.mousePress"}));
}

TEST_F(GLControllerTest, AnEditingControlIsAskedFirst) {
  auto controller = Make();
  // The editing control moves to the front and is not asked a second time in its usual last place.
  // The others keep their order among themselves.
  viewport_->editing = true;
  device_->OnMouseMove(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"viewport.mouseMove1", "split.mouseMove1", "main.mouseMove1", "refline.mouseMove1"}));
}

// main_ takes the release, yet the controls after it still get theirs, since each may have an edit
// to end. Two popups are recorded and the first one wins. The hover move that follows stops at
// main_, whose cross becomes the answer.
TEST_F(GLControllerTest, ReleaseReachesEveryControlThenShowsOnePopupOutsideTheLockThenHovers) {
  auto controller = Make();
  main_->takes = true;
  main_->hoverShape = true;
  main_->popupOnRelease = true;
  main_->popup.text = "first";
  refLine_->popupOnRelease = true;
  refLine_->popup.text = "second";
  bool lockFree = false;
  main_->onShowPopup = [&] {
    // Another thread can take the controller's lock while the popup runs.
    auto other = std::async(std::launch::async, [&] { return controller->IsEnabled(); });
    // The question is put from a second thread because on the same thread a recursive lock would
    // let it through even while held. If the lock were held during the popup, the wait would run
    // out after two seconds.
    lockFree = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!lockFree) controller->SetEnabled(true);  // never reached while the test thread waits
    other.wait();
  };
  MouseShape shape = device_->OnMouseRelease(PairF(0.5, 0.5), 2, 0);
  // The base release ends each control's edit.
  EXPECT_EQ(Take(), (Log{"split.mouseRelease", "split.CommitEditing", "main.mouseRelease", "main.CommitEditing",
                         "refline.mouseRelease", "refline.CommitEditing", "viewport.mouseRelease",
                         "viewport.CommitEditing", "main.ShowPopup:first", "split.mouseMove0", "main.mouseMove0"}));
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(shape.type, MOUSE_SHAPE_CROSS);

  // The record is gone: the next release shows nothing.
  main_->popupOnRelease = false;
  refLine_->popupOnRelease = false;
  device_->OnMouseRelease(PairF(0.5, 0.5), 2, 0);
  for (const std::string& entry : Take()) EXPECT_EQ(entry.find("ShowPopup"), std::string::npos) << entry;
}

TEST_F(GLControllerTest, EscapeFirstReachesGuideLinesAndViewport) {
  auto controller = Make();
  // Neither the guide lines nor the viewport takes the key, so asking goes on in the usual order
  // and ends at the split control, whose shape is returned. For any other key, such as 'A' below,
  // the split control is first in line.
  split_->takes = true;
  MouseShape shape = device_->OnKeyPress(PairF(0.5, 0.5), kEscape, 0);
  EXPECT_EQ(Take(), (Log{"refline.keyPress", "viewport.keyPress", "split.keyPress"}));
  EXPECT_EQ(shape.type, MOUSE_SHAPE_MOVE);

  device_->OnKeyPress(PairF(0.5, 0.5), 'A', 0);
  EXPECT_EQ(Take(), (Log{"split.keyPress"}));

  // Nobody takes it: the answer is the hover move's.
  split_->takes = false;
  device_->OnKeyPress(PairF(0.5, 0.5), 'A', 0);
  EXPECT_EQ(Take(), (Log{"split.keyPress", "main.keyPress", "refline.keyPress", "viewport.keyPress",
                         "split.mouseMove0", "main.mouseMove0", "refline.mouseMove0", "viewport.mouseMove0"}));
}

TEST_F(GLControllerTest, AnExtraControlStartingAGestureEndsTheCurrentEdit) {
  auto controller = Make();
  int editEnded = 0;
  controller->SetEditCallbacks(nullptr, [&] { ++editEnded; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  // The viewport is asked last, so the log first holds the presses and then the commit sent to the
  // main control. That commit comes even though main_ was not editing, and the edit-ended callback
  // runs once with it.
  viewport_->takes = true;
  viewport_->startsGestureOnPress = true;
  device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  Log log = Take();
  EXPECT_EQ(log.back(), "main.CommitEditing");
  EXPECT_EQ(editEnded, 1);

  // Taken by the current control: no hand-over.
  viewport_->editing = false;
  // editing has to be cleared as well as takes: a control still in a gesture would be asked ahead
  // of the split control and change the order checked below.
  viewport_->takes = false;
  main_->takes = true;
  device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"split.mousePress", "main.mousePress"}));
  EXPECT_EQ(editEnded, 1);
}

TEST_F(GLControllerTest, TextGoesToTheCurrentControlAndFocusOutToAll) {
  auto controller = Make();
  main_->takes = true;
  // Text is not offered around like a key press; the split control, usually asked first, does not
  // see it.
  EXPECT_TRUE(device_->OnStringInsert(u"x"));
  EXPECT_EQ(Take(), (Log{"main.stringInsert"}));

  // focusOut is true if at least one control agrees, but it must not stop at the first that does.
  // Both counts of 2 show that the split control and the viewport were told in the failing call
  // and in the succeeding one.
  main_->takesFocusOut = false;
  split_->takesFocusOut = false;
  refLine_->takesFocusOut = false;
  viewport_->takesFocusOut = false;
  EXPECT_FALSE(controller->focusOut());
  viewport_->takesFocusOut = true;
  EXPECT_TRUE(controller->focusOut());
  Log log = Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "viewport.focusOut"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "split.focusOut"), 2);
}

TEST_F(GLControllerTest, EffectControlsAreMadeOnceAndTheMainControlComesBack) {
  auto controller = Make(0);
  auto crop = std::make_shared<TestEffect>("CropCtrl", "crop", &log_);
  controller->SetCurrentEffect(crop, nullptr);
  // The pointer is kept across the switches below. This works because an unbound control is not
  // deleted: it loses its effect, so its effect name is empty, and comes back as the same object
  // when the effect does.
  GLCtrlBase* cropCtrl = controller->GetCurrentCtrl();
  ASSERT_NE(cropCtrl, main_);
  EXPECT_EQ(cropCtrl->GetName(), "CropCtrl");
  EXPECT_EQ(cropCtrl->GetEffectName(), "crop");
  EXPECT_EQ(cropCtrl->GetController(), controller.get());

  controller->SetCurrentEffect(nullptr, nullptr);
  EXPECT_EQ(controller->GetCurrentCtrl(), main_);
  EXPECT_EQ(cropCtrl->GetEffectName(), "");
  controller->SetCurrentEffect(crop, nullptr);
  EXPECT_EQ(controller->GetCurrentCtrl(), cropCtrl);
  // Still 1 after the second switch to the effect: the control was found again, not made anew.
  EXPECT_EQ(crop->created, 1);
  EXPECT_EQ(controller->GetCtrlForEffect(crop), cropCtrl);
  EXPECT_EQ(controller->GetCtrlForEffect(nullptr), nullptr);

  controller->ResetCurrentEffect();
  EXPECT_EQ(controller->GetCurrentCtrl(), main_);
}

TEST_F(GLControllerTest, TheDefaultMainControlIsTheTransformControl) {
  GLController controller(device_, nullptr, 0, nullptr);
  GLCtrlBase* main = controller.GetCurrentCtrl();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetName(), "GLTransformer");
  // It takes no event.
  EXPECT_EQ(device_->OnMousePress(PairF(0.5, 0.5), 1, 0).type, MOUSE_SHAPE_ARROW);
  // An effect whose control name is the main control's gets the main control, which binds only
  // a transform effect: this stand-in leaves it unbound.
  auto transform = std::make_shared<TestEffect>("GLTransformer", "transform", &log_);
  controller.SetCurrentEffect(transform, nullptr);
  EXPECT_EQ(controller.GetCurrentCtrl(), main);
  EXPECT_EQ(main->GetEffectName(), "");
  // No control was made, because the name was matched with the main control before the effect was
  // asked to create one.
  EXPECT_EQ(transform->created, 0);
}

TEST_F(GLControllerTest, DefaultMakerBuildsTheExtraControlsAndAMissingOneFailsLoudly) {
  {
    GLController controller(device_, nullptr, 7, nullptr);
    ASSERT_NE(controller.GetSplitCtrl(), nullptr);
    ASSERT_NE(controller.GetViewportCtrl(), nullptr);
    EXPECT_EQ(controller.GetSplitCtrl()->GetName(), "SplitCtrl");
    EXPECT_EQ(controller.GetViewportCtrl()->GetName(), "GLViewportCtrl");
    std::vector<RefLine> lines;
    controller.GetRefLines(lines);
    EXPECT_EQ(lines.size(), 6u);
  }
  try {
    GLController controller(device_, nullptr, GLController::kSplitCtrl, nullptr,
                            [](GLController::ExtraCtrlFlag) -> GLExtraCtrl* { return nullptr; });
    // FAIL records the failure and returns from the test, so the catch below does not swallow it.
    // The text checked there names flag 2, the value of kSplitCtrl.
    FAIL() << "a flag without a control must not pass";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no extra control for flag 2"), std::string::npos) << e.what();
  }
  // The half-made controller let go of the device.
  EXPECT_EQ(device_->OnMousePress(PairF(0.5, 0.5), 1, 0).type, MOUSE_SHAPE_ARROW);
}

TEST_F(GLControllerTest, AlwaysOnExtraControlsIgnoreTheControllerFlags) {
  auto controller = Make();
  controller->SetExtraCtrlsAlwaysOn(true);
  // Disabling reaches the main control but passes over the extra ones while they are always on.
  controller->SetEnabled(false);
  EXPECT_FALSE(main_->IsEnabled());
  EXPECT_TRUE(viewport_->IsEnabled());
  // Turning the option off applies the controller's present state at once: the extra controls go
  // disabled without another SetEnabled call.
  controller->SetExtraCtrlsAlwaysOn(false);
  EXPECT_FALSE(viewport_->IsEnabled());
  EXPECT_FALSE(split_->IsEnabled());

  controller->SetEnabled(true);
  // Hiding is separate from enabling: the controller has just been enabled again, and its controls
  // are hidden all the same.
  controller->SetShowControls(false);
  EXPECT_TRUE(main_->IsHidden());
  EXPECT_TRUE(refLine_->IsHidden());

  controller->SetViewportIntegerZoom(true);
  EXPECT_TRUE(controller->IsViewportIntegerZoom());
}

TEST_F(GLControllerTest, ServicesAnswerTheirDefaultsWithoutCallbacks) {
  GLController controller(nullptr, nullptr, 0, new RecCtrl("main", &log_));
  EXPECT_DOUBLE_EQ(controller.GetViewScale().Value(), 1.0);
  EXPECT_TRUE(controller.GetCanvasSize() == PairF(1920, 1080));
  EXPECT_TRUE(controller.GetScaleFactor() == PairF(1, 1));
  EXPECT_DOUBLE_EQ(controller.GetZoom().Value(), 1.0);
  // Without mappers both directions return the point as it came, so they are still inverse to each
  // other.
  EXPECT_TRUE(controller.UnmapPoint(PairF(0.2, 0.7)) == PairF(0.2, 0.7));
  EXPECT_TRUE(controller.MapPoint(PairF(0.2, 0.7)) == PairF(0.2, 0.7));
  EXPECT_DOUBLE_EQ(controller.GetCurrentTime(nullptr, 0).Value(), 0.0);
  EXPECT_DOUBLE_EQ(controller.GetCurrentTime2(nullptr, 0).Value(), 0.0);
  EXPECT_DOUBLE_EQ(controller.ConvertTime(nullptr, 5).Value(), 0.0);
  EXPECT_TRUE(controller.GetShowingBlocks().empty());
  EXPECT_EQ(controller.GetBlockAttribute(nullptr), nullptr);
  EXPECT_TRUE(controller.GetCanvasList(nullptr).empty());
  EXPECT_TRUE(controller.ExecPopup(PopupContent()).empty());
  // A point of -1, -1 lies outside the 0 to 1 range of the view, so it can't be mistaken for a
  // real cursor position.
  EXPECT_TRUE(controller.GetCursorPos() == PairF(-1, -1));
  EXPECT_TRUE(controller.GetCanvasSizeRef() == PairF(0, 0));
  // Before the host hands a canvas size the aspect is the default canvas's, not 0 / 0.
  EXPECT_NEAR(controller.GetCanvasAspect().Value(), 1920.0 / 1080.0, 1e-12);
  std::shared_ptr<Effect> effect;
  EXPECT_EQ(controller.GetBlockAt(PairF(0.5, 0.5), effect), nullptr);
  // These calls have no answer to check; with nothing set they simply have to return.
  controller.RequestRender();
  controller.PushCommand(nullptr);
  controller.NotifyBlockSelected(nullptr);
  controller.PanView(PairF(1, 1));

  // View callbacks without the edit-ended one: the pan runs alone.
  int pans = 0, editEnded = 0;
  controller.SetViewCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [&](PairF) { ++pans; }, nullptr,
                              nullptr);
  controller.PanView(PairF(1, 1));
  // No zoom callback was passed, so this does nothing and the count of pans stays at 1.
  controller.ZoomView(2, PairF(0.5, 0.5));
  EXPECT_EQ(pans, 1);
  controller.SetEditCallbacks(nullptr, [&] { ++editEnded; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
  // With the edit-ended callback in place, the pan also ends the edit. ResetView has no callback
  // of its own here, and editEnded comes to 1 for the two calls together.
  controller.PanView(PairF(1, 1));
  controller.ResetView(PairF(0, 0));
  EXPECT_EQ(pans, 2);
  EXPECT_EQ(editEnded, 1);
}

TEST_F(GLControllerTest, BlockMappingsRoundTrip) {
  auto controller = Make(0);
  // Without an override or a transform: identity.
  const PairF same = main_->ScreenToBlock(PairF(0.3, 0.8));
  EXPECT_NEAR(same.x.Value(), 0.3, 1e-6);
  EXPECT_NEAR(same.y.Value(), 0.8, 1e-6);
  controller->SetViewCallbacks(nullptr, nullptr, [] { return PairF(64, 48); }, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  // The rectangle is off centre, has unequal sides and is turned, on a view that is not square, so
  // a step missing in one of the two directions would spoil the round trip.
  controller->SetBlockRectOverride(std::make_shared<Rect2DInfo>(PairF(0.4, 0.6), PairF(0.5, 0.25), 30));
  for (const PairF& p : {PairF(0, 0), PairF(0.3, 0.8), PairF(1, 1), PairF(0.5, 0.5)}) {
    const PairF block = main_->ScreenToBlock(p);
    // Two mappings that both do nothing would pass the round trip as well. This check makes sure
    // that the override takes part.
    EXPECT_FALSE(block == p);
    const PairF back = main_->BlockToScreen(block);
    EXPECT_NEAR(back.x.Value(), p.x.Value(), 1e-4);
    EXPECT_NEAR(back.y.Value(), p.y.Value(), 1e-4);
  }
}

TEST_F(GLControllerTest, PointMappersOfTheViewCallbacksReachTheHandlers) {
  auto controller = Make(0);
  main_->takes = true;
  device_->OnMousePress(PairF(0.1, 0.2), 1, 0);
  EXPECT_TRUE(main_->lastPoint == PairF(0.1, 0.2));
  // The picture zoomed to twice the view around its centre.
  controller->SetViewCallbacks(nullptr, nullptr, nullptr, nullptr, [](PairF p) { return p * 0.5 + 0.25; },
                               [](PairF p) { return (p - 0.25) * 2; }, nullptr, nullptr, nullptr);
  // The fifth callback turns view points into picture points: 0 * 0.5 + 0.25 = 0.25. The sixth
  // goes back, (0.25 - 0.25) * 2 = 0, and serves MapPoint.
  device_->OnMousePress(PairF(0, 0), 1, 0);
  EXPECT_TRUE(main_->lastPoint == PairF(0.25, 0.25));
  EXPECT_TRUE(main_->MapPoint(PairF(0.25, 0.25)) == PairF(0, 0));
}

TEST_F(GLControllerTest, BindDeviceMovesHandlersAndPainterToTheNewDevice) {
  auto controller = Make(0);
  main_->takes = true;
  GLDevice* other = registry_->CreateDevice("GLControllerTest.other", true);
  ASSERT_NE(other, nullptr);
  {
    // BindDevice runs with the new device's context current, and the controller then uses that
    // device's painter in place of the old one.
    GLEnvironment otherBinding(other);
    controller->BindDevice(other);
    EXPECT_EQ(controller->GetPainter(), other->Painter());
  }
  EXPECT_NE(controller->GetPainter(), device_->Painter());
  EXPECT_EQ(controller->GetDevice(), other);
  // The main control would take this press, so the empty log shows that the old device no longer
  // has the controller's handlers.
  device_->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_TRUE(Take().empty());
  other->OnMousePress(PairF(0.5, 0.5), 1, 0);
  EXPECT_EQ(Take(), (Log{"main.mousePress"}));
  // The controller goes before the device is recycled, because it is still bound to it and would
  // otherwise outlive it.
  controller.reset();
  registry_->RecycleDevice(other);
}

// A control that picks blocks: its effect's block is hit left of x = hitBelow.
class PickingCtrl : public RecCtrl, public CanChooseBlock {
 public:
  PickingCtrl(std::string name, Log* log, double hitBelow) : RecCtrl(std::move(name), log), hitBelow_(hitBelow) {}
  bool IsBlockHit(std::shared_ptr<Block>, std::shared_ptr<VideoEffect>, const PairF& point) override {
    // The hit depends on x alone; y, the block and the effect play no part.
    return point.x < hitBelow_;
  }

 private:
  double hitBelow_;
};

class PickedEffect : public TestEffect {
 public:
  // The base's members are private, so this class keeps its own. Moving ctrlName afterwards is
  // fine, since the base is initialised first and has already been given its copy.
  PickedEffect(std::string ctrlName, std::string effectName, Log* log, double hitBelow)
      : TestEffect(ctrlName, effectName, log), ctrlName_(std::move(ctrlName)), log_(log), hitBelow_(hitBelow) {}
  GLCtrlBase* CreateGLCtrl(std::string) override { return new PickingCtrl(ctrlName_, log_, hitBelow_); }

 private:
  std::string ctrlName_;
  Log* log_;
  double hitBelow_;
};

TEST_F(GLControllerTest, ABlockPickTakesTheTopmostHitBlockButNeverTheOwnOne) {
  auto controller = Make(0);
  struct Shown {
    std::shared_ptr<Block> block;
    std::shared_ptr<IBlockAttribute> attribute;
    std::shared_ptr<Effect> effect;
  };
  auto make = [&](const char* name, double hitBelow) {
    // Each effect gets a control name of its own, such as "Pickabove", so each is answered by its
    // own picking control with its own limit.
    auto effect = std::make_shared<PickedEffect>(std::string("Pick") + name, name, &log_, hitBelow);
    auto video = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{effect});
    auto attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), true, {video});
    return Shown{std::make_shared<Block>(nullptr, attribute), attribute, effect};
  };
  // At x = 0.3 both blocks are hit and the one drawn later wins, at 0.6 only the lower one is (0.6
  // < 0.8), and at 0.9 neither.
  const Shown below = make("below", 0.8), above = make("above", 0.5);
  std::vector<std::shared_ptr<Block>> selected;
  controller->SetTimeCallbacks(nullptr, nullptr, nullptr,
                               [&] {
                                 std::vector<ShowingBlock> shown(2);
                                 shown[0].block = below.block;  // drawn first, so underneath
                                 shown[1].block = above.block;
                                 return shown;
                               },
                               [&](std::shared_ptr<Block> block) {
                                 return block == below.block ? below.attribute : above.attribute;
                               },
                               nullptr);
  controller->SetEditCallbacks(nullptr, nullptr, [&](std::shared_ptr<Block> b) { selected.push_back(b); }, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::shared_ptr<Effect> effect;
  EXPECT_EQ(controller->GetBlockAt(PairF(0.3, 0.5), effect), above.block);
  EXPECT_EQ(effect, above.effect);
  EXPECT_EQ(controller->GetBlockAt(PairF(0.6, 0.5), effect), below.block);
  EXPECT_EQ(controller->GetBlockAt(PairF(0.9, 0.5), effect), nullptr);

  // Picking makes the hit effect's control current for its block; that block is then skipped.
  EXPECT_EQ(controller->SelectBlockAt(PairF(0.3, 0.5), nullptr, true), above.block);
  EXPECT_EQ(selected, std::vector<std::shared_ptr<Block>>{above.block});
  EXPECT_EQ(controller->GetCurrentCtrl()->GetName(), "Pickabove");
  // The pick made this block the controller's own. The same point that gave the upper block before
  // now gives the lower one, which is how repeated picks get at what lies beneath.
  EXPECT_EQ(controller->GetCurrentBlock(), above.block);
  EXPECT_EQ(controller->GetBlockAt(PairF(0.3, 0.5), effect), below.block);

  // Locked: the pick is refused and the block stays.
  int refused = 0;
  // This call replaces the earlier set of edit callbacks, so selected gets no further entries. The
  // one callback passed counts refused picks.
  controller->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [&] { ++refused; },
                               nullptr, nullptr);
  controller->LockBlockSelection();
  // Unlocked, this point would now give the lower block. Refused, the call returns the block
  // passed in as the second argument.
  EXPECT_EQ(controller->SelectBlockAt(PairF(0.3, 0.5), above.block, true), above.block);
  EXPECT_EQ(refused, 1);
}

}  // namespace
