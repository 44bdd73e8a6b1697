// The text transform control driven through a controller with test callbacks, over a fake text
// item: a 1600 x 900 view of one block, so item space is 16/9 wide. Hit order, one undo command
// per drag, snapping to a reference line, the curve-type menu of a motion path key, and the
// block pick of the effect asked about.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Attribute/AttributeCurve/PositionCurve.h"
#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/RefLine.h"
#include "Player/VideoPlayer/Viewport.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextTransformCtrl.h"
#include "canvas/Matrix.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace {

constexpr float kTextTransformCtrlAspect = 16.0f / 9.0f;

class NoteCommand : public AttributeCommand {
 public:
  NoteCommand() : AttributeCommand(nullptr, nullptr, "note") {}
  bool Execute(bool) override { return true; }
  bool Unexecute() override { return true; }
  std::string GetName() override { return "note"; }
  std::string Description() override { return "note"; }
};

class FakeText : public TextEffectBase {
 public:
  explicit FakeText(std::shared_ptr<EffectResource> r) : TextEffectBase(std::move(r), nullptr) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return std::make_shared<FakeText>(GetResource()); }
  void beginControlEdit() override { ++begun; }
  std::shared_ptr<AttributeCommand> endControlEdit(bool) override {
    ++ended;
    return giveCommand ? std::make_shared<NoteCommand>() : nullptr;
  }
  void transformAtTime(TextCtrlParams& out, const TimeKey&) override { out = params; }
  void setTransformAtTime(const TextCtrlParams& in, const TimeKey&) override {
    params = in;
    ++writes;
  }
  bool isText() override { return true; }
  std::shared_ptr<AttributeCurve> positionCurve() override {
    return path ? std::shared_ptr<AttributeCurve>(path->Clone().release()) : nullptr;
  }
  void refreshPositionCurve(const AttributeCurve* curve) override {
    if (curve) path->CopyFrom(*curve);
    ++refreshed;
  }

  TextCtrlParams params;
  std::shared_ptr<PositionCurve> path;
  bool giveCommand = true;
  int begun = 0, ended = 0, writes = 0, refreshed = 0;
};

// Reference lines of the test's own: a vertical line at x = 0.3 of the block.
class LinedCtrl : public TextTransformCtrl {
 public:
  void GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second) override {
    first.clear();
    second = {RefLine(LineF::VERTICAL, ValueKey(0.3))};
  }
};

std::shared_ptr<FakeText> MakeText(const std::string& uuid) {
  auto resource = std::make_shared<TextResource>();
  resource->SetUUID(uuid);
  auto text = std::make_shared<FakeText>(resource);
  text->params.position[0] = text->params.anchor[0] = 0.5f;
  text->params.position[1] = text->params.anchor[1] = 0.5f;
  text->params.size[0] = 0.25f;
  text->params.size[1] = 0.2f;
  return text;
}

class TextTransformCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextTransformCtrl::ResetHitRadius();
    text_ = MakeText("Text@one");
    other_ = MakeText("Text@two");
    other_->params.position[0] = 0.1f;
    auto video = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{text_, other_});
    attribute_ = BlockAttribute::Create(nullptr, TimeKey(4000.0), false, {video});
    block_ = std::make_shared<Block>(nullptr, attribute_);
    ctrl_ = new LinedCtrl();
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, ctrl_);
    auto now = [](std::shared_ptr<Block>, int) { return ValueKey(0.0); };
    controller_->SetTimeCallbacks(
        now, now, nullptr, [this] {
          ShowingBlock shown;
          shown.block = block_;
          return std::vector<ShowingBlock>{shown};
        },
        [this](std::shared_ptr<Block>) { return attribute_; }, nullptr);
    controller_->SetEditCallbacks(
        nullptr, nullptr, nullptr, [this](const PopupContent& p) { popups_.push_back(p); return choice_; },
        [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); },
        [this](ValueKey t) { seeks_.push_back(t.Value()); }, nullptr, nullptr, nullptr,
        [this](std::vector<GLPlayerAvailableSControl>& list) { hints_.push_back(list); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(1600, 900); }, [] { return PairF(1600, 900); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    ctrl_->SetBlock(block_);
    ctrl_->AttachEffect(text_);
  }

  // A view point from item space.
  static PairF View(float x, float y) { return PairF(x / kTextTransformCtrlAspect, y); }
  bool Press(const PairF& p, MouseButton b = 1, int m = 0) { return controller_Press(p, b, m); }
  bool controller_Press(const PairF& p, MouseButton b, int m) { return ctrl_->mousePress(p, b, m, shape_); }
  bool Move(const PairF& p, int m = 0) { return ctrl_->mouseMove(p, 1, m, shape_); }
  bool Release(const PairF& p, MouseButton b = 1) { return ctrl_->mouseRelease(p, b, 0, shape_); }

  std::shared_ptr<FakeText> text_, other_;
  std::shared_ptr<BlockAttribute> attribute_;
  std::shared_ptr<Block> block_;
  LinedCtrl* ctrl_ = nullptr;  // owned by the controller
  std::unique_ptr<GLController> controller_;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<PopupContent> popups_;
  std::vector<int> choice_;
  std::vector<double> seeks_;
  std::vector<std::vector<GLPlayerAvailableSControl>> hints_;
  MouseShape shape_{MOUSE_SHAPE_ARROW, ValueKey(1.0)};
};

}  // namespace

TEST_F(TextTransformCtrlTest, HitOrderCursorsAndHints) {
  // The view scale is 1 at attach: the radius is 7 pixels from then on.
  EXPECT_EQ(TextTransformCtrl::HitRadius(), 7.0f);
  const auto& c = ctrl_->ItemControls();
  const float cx = 0.5f * kTextTransformCtrlAspect;
  EXPECT_NEAR(c[1].x, cx, 1e-5);
  EXPECT_NEAR(c[3].x, cx - 0.125f * kTextTransformCtrlAspect, 1e-5);
  EXPECT_NEAR(c[3].y, 0.4f, 1e-5);
  EXPECT_NEAR(c[2].y, 0.6f + 100.0f / 900.0f, 1e-5);

  struct Case {
    glm::vec2 at;
    MouseShapeType cursor;
  } cases[] = {
      {c[2] + glm::vec2(9.0f / 1600, 0), MOUSE_SHAPE_ROTATE},        // 9 px: inside 1.5 x 7
      {c[3] + glm::vec2(4.0f / 1600, 4.0f / 900), MOUSE_SHAPE_SIZE_BDIAG},  // a corner inside the box
      {c[4], MOUSE_SHAPE_SIZE_FDIAG},
      {c[1], MOUSE_SHAPE_MOVE},
      {c[3] + glm::vec2(-20.0f / 1600, 0), MOUSE_SHAPE_NONE},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(Move(View(k.at.x, k.at.y)));
    EXPECT_EQ(static_cast<MouseShapeType>(shape_), k.cursor) << k.at.x << "," << k.at.y;
  }
  ASSERT_GE(hints_.size(), 4u);
  EXPECT_EQ(hints_[0].at(0).text, "Rotate with rect rotation");
  EXPECT_EQ(hints_[1].size(), 2u);
  EXPECT_TRUE(hints_.back().empty());
}

TEST_F(TextTransformCtrlTest, OneUndoCommandPerDragAndStartRestoredWithout) {
  const glm::vec2 c = ctrl_->ItemControls()[1];
  ASSERT_TRUE(Press(View(c.x, c.y)));
  EXPECT_EQ(text_->begun, 1);
  EXPECT_TRUE(Move(View(c.x + 0.05f, c.y)));
  EXPECT_TRUE(Move(View(c.x + 0.1f, c.y + 0.05f)));
  EXPECT_TRUE(Release(View(c.x + 0.1f, c.y + 0.05f)));
  EXPECT_EQ(commands_.size(), 1u);
  EXPECT_EQ(text_->ended, 1);
  EXPECT_NEAR(text_->params.position[0], 0.5f + 0.1f / kTextTransformCtrlAspect, 1e-5);
  EXPECT_NEAR(text_->params.position[1], 0.55f, 1e-5);
  // The anchor stays where it was.
  EXPECT_NEAR(text_->params.anchor[0], 0.5f, 1e-6);

  text_->giveCommand = false;
  const glm::vec2 d = ctrl_->ItemControls()[1];
  ASSERT_TRUE(Press(View(d.x, d.y)));
  Move(View(d.x + 0.2f, d.y));
  Release(View(d.x + 0.2f, d.y));
  EXPECT_EQ(commands_.size(), 1u);
  EXPECT_NEAR(text_->params.position[0], 0.5f + 0.1f / kTextTransformCtrlAspect, 1e-5);
}

TEST_F(TextTransformCtrlTest, RotationSnapsToRightAngles) {
  const glm::vec2 handle = ctrl_->ItemControls()[2], centre = ctrl_->ItemControls()[1];
  ASSERT_TRUE(Press(View(handle.x, handle.y)));
  // The handle (above the centre; y grows upwards) carried 87 degrees anticlockwise about it.
  const float r = glm::length(handle - centre), a = glm::radians(87.0f);
  const glm::vec2 to = centre + glm::vec2(-std::sin(a) * r, std::cos(a) * r);
  Move(View(to.x, to.y));
  Release(View(to.x, to.y));
  EXPECT_FLOAT_EQ(text_->params.angle, -90.0f);
}

TEST_F(TextTransformCtrlTest, MovesSnapToReferenceLines) {
  const glm::vec2 c = ctrl_->ItemControls()[1];
  const float left = ctrl_->ItemControls()[3].x;
  const float guide = 0.3f * kTextTransformCtrlAspect;
  ASSERT_TRUE(Press(View(c.x, c.y)));
  // Within 5 pixels of the guide: the left edge lands on it and a guide line is shown.
  const float step = guide - left + 3.0f / 900.0f;
  Move(View(c.x + step, c.y));
  EXPECT_EQ(ctrl_->GuideLines().size(), 1u);
  EXPECT_NEAR(ctrl_->ItemControls()[3].x, guide, 1e-4);
  // Far from it: no catch, no line.
  Move(View(c.x + step + 0.1f, c.y));
  EXPECT_TRUE(ctrl_->GuideLines().empty());
  Release(View(c.x + step + 0.1f, c.y));
}

TEST_F(TextTransformCtrlTest, CurveTypeMenuOfAPathKey) {
  text_->path = std::make_shared<PositionCurve>(TimeKey(4000.0));
  text_->path->AddPoint(TimeKey(0.0), PairF(0.2, 0.3), 0);
  text_->path->AddPoint(TimeKey(2000.0), PairF(0.6, 0.3), 0);
  ctrl_->AttachEffect(text_);
  const glm::vec2 key(0.6f * kTextTransformCtrlAspect, 0.3f);
  // A left press on the key seeks to it; the right press and release ask for the menu.
  ASSERT_TRUE(Press(View(key.x, key.y)));
  ASSERT_EQ(seeks_.size(), 1u);
  EXPECT_EQ(seeks_[0], 2000.0);
  Release(View(key.x, key.y));
  EXPECT_FALSE(Press(View(key.x, key.y), 2));
  choice_ = {0, 1};
  controller_->mouseRelease(View(key.x, key.y), 2, 0);
  ASSERT_FALSE(popups_.empty());
  const PopupContent& menu = popups_.back();
  ASSERT_EQ(menu.children.size(), 3u);
  EXPECT_EQ(menu.children[0].text, "Linear");
  EXPECT_EQ(menu.children[2].text, "Auto Curve");
  EXPECT_EQ(menu.children[0].type, 0);  // 0 marks the key's present type (linear)
  EXPECT_EQ(menu.children[1].type, 1);
  EXPECT_GT(text_->refreshed, 0);
  EXPECT_EQ(text_->path->GetPoints().at(1)->GetCurveType(), 1);
  EXPECT_EQ(commands_.size(), 2u);  // the key press (no move) and the menu choice
}

TEST_F(TextTransformCtrlTest, RightPressMenuAndBlockPick) {
  const glm::vec2 c = ctrl_->ItemControls()[1];
  EXPECT_FALSE(Press(View(c.x, c.y), 2));
  controller_->mouseRelease(View(c.x, c.y), 2, 0);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].children.at(0).text, "Remove Text");
  EXPECT_TRUE(popups_[0].children.at(0).enabled);
  EXPECT_FALSE(Press(View(0.05f, 0.05f), 2));
  controller_->mouseRelease(View(0.05f, 0.05f), 2, 0);
  ASSERT_EQ(popups_.size(), 2u);
  EXPECT_FALSE(popups_[1].children.at(0).enabled);
  EXPECT_TRUE(popups_[1].children.at(1).enabled);

  // The effect asked about is tested, not the block's first text effect.
  EXPECT_TRUE(ctrl_->IsBlockHit(block_, text_, PairF(0.5, 0.5)));
  EXPECT_FALSE(ctrl_->IsBlockHit(block_, other_, PairF(0.5, 0.5)));
  EXPECT_TRUE(ctrl_->IsBlockHit(block_, other_, PairF(0.1, 0.5)));
  EXPECT_TRUE(ctrl_->IsBlockHit(block_, text_, PairF(0.5 + 0.125, 0.5)));  // the edge counts
  EXPECT_TRUE(ctrl_->mouseDoubleClick(PairF(0.5, 0.5), 1, 0, shape_));
  EXPECT_FALSE(ctrl_->focusOut());
}

TEST_F(TextTransformCtrlTest, ResizeKeepsAMinimumSize) {
  const glm::vec2 c4 = ctrl_->ItemControls()[4], c6 = ctrl_->ItemControls()[6];
  ASSERT_TRUE(Press(View(c4.x, c4.y)));
  EXPECT_EQ(ctrl_->Drag().mode, 4);
  const glm::vec2 inward = c6 + (c4 - c6) * 0.02f;
  Move(View(inward.x, inward.y));
  EXPECT_FLOAT_EQ(text_->params.size[0], 0.01988f);
  EXPECT_NEAR(text_->params.size[1], 0.01988f * 0.2f / 0.25f, 1e-5);
  // Once below 0.022, shrinking further is ignored; growing still works.
  const glm::vec2 further = ctrl_->ItemControls()[1] + glm::vec2(0.0001f, 0.0001f);
  Move(View(further.x, further.y));
  EXPECT_FLOAT_EQ(text_->params.size[0], 0.01988f);
  Move(View(c4.x, c4.y));
  EXPECT_GT(text_->params.size[0], 0.1f);
  Release(View(c4.x, c4.y));
  EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(TextTransformCtrlTest, CommandKeyRefreshesTheCursorWhileIdle) {
  const glm::vec2 c = ctrl_->ItemControls()[1];
  EXPECT_TRUE(ctrl_->keyPress(View(c.x, c.y), 0x1000021, 1, shape_));
  EXPECT_EQ(static_cast<MouseShapeType>(shape_), MOUSE_SHAPE_MOVE);
  EXPECT_FALSE(ctrl_->keyRelease(View(c.x, c.y), 0x1000021, 0, shape_));
  EXPECT_FALSE(ctrl_->keyPress(View(c.x, c.y), 0x41, 0, shape_));
}

// The preview's own mapping: a 1000 x 800 view showing the 1600 x 900 picture fitted (a 562.5
// pixel high band from y = 118.75), events made as the view makes them (y up, then through the
// controller's unmap). The item's box centre is at (0.5, 0.7) of the picture counted from the
// bottom, so on screen (from the top) at (500, 287.5), 250 x 112.5 pixels.
TEST_F(TextTransformCtrlTest, OnTheViewTheRotationHandleStandsAboveTheBoxAndTurnsItAsDragged) {
  Viewport viewport(2);
  viewport.SetViewSize(PairF(1000, 800));
  viewport.SetFrameSize(PairF(1600, 900), true);
  viewport.SetScale(ValueKey(0.0), PairF(-1, -1));
  controller_->SetViewCallbacks([&] { return viewport.GetViewScale(); }, [] { return PairF(1000, 800); },
                                [&] { return viewport.ScaledSize(); }, nullptr,
                                [&](PairF p) { return viewport.ViewToPicture(p); },
                                [&](PairF p) { return viewport.PictureToView(p); }, nullptr, nullptr, nullptr);
  text_->params.position[1] = text_->params.anchor[1] = 0.7f;
  ctrl_->AttachEffect(text_);
  // A point of the screen in pixels from its top-left corner, as the controller receives it.
  const auto at = [&](double x, double y) { return controller_->UnmapPoint(PairF(x / 1000, (800 - y) / 800)); };
  const auto hover = [&](double x, double y) { return static_cast<MouseShapeType>(controller_->mouseMove(at(x, y), 0, 0)); };

  const double top = 287.5 - 56.25, bottom = 287.5 + 56.25;
  EXPECT_EQ(hover(500, top - 100), MOUSE_SHAPE_ROTATE);
  EXPECT_NE(hover(500, bottom + 100), MOUSE_SHAPE_ROTATE);
  EXPECT_EQ(hover(375, bottom), MOUSE_SHAPE_SIZE_BDIAG);  // the bottom-left corner
  EXPECT_EQ(hover(375, top), MOUSE_SHAPE_SIZE_FDIAG);

  // Dragged from above the centre to its right, a quarter turn clockwise on screen.
  const double radius = 287.5 - (top - 100);
  controller_->mousePress(at(500, top - 100), 1, 0);
  controller_->mouseMove(at(500 + radius, 287.5), 1, 0);
  controller_->mouseRelease(at(500 + radius, 287.5), 1, 0);
  EXPECT_EQ(commands_.size(), 1u);
  EXPECT_FLOAT_EQ(text_->params.angle, 90.0f);
  // The text is drawn turned by its angle on a canvas whose y grows downwards: its top (a point
  // above the centre) now faces right, where the handle was left, and the handle is found there.
  double x = 0, y = -1;
  canvas::Matrix::RotateDegrees(text_->params.angle).Map(x, y);
  EXPECT_NEAR(x, 1.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
  EXPECT_EQ(hover(500 + radius, 287.5), MOUSE_SHAPE_ROTATE);
}

TEST_F(TextTransformCtrlTest, WithAnAnchorAngleTheMovedBoxFollowsThePointerAndTheAnchorStays) {
  text_->params.anchor[0] = 0.6f;
  text_->params.anchor[1] = 0.4f;
  text_->params.anchorAngle = 90.0f;
  ctrl_->AttachEffect(text_);
  const glm::vec2 c = ctrl_->ItemControls()[1];
  const glm::vec2 anchor(0.6f * kTextTransformCtrlAspect, 0.4f);
  const glm::vec2 step(0.05f, 0.03f);
  ASSERT_TRUE(Press(View(c.x, c.y)));
  Move(View(c.x + step.x, c.y + step.y));
  Release(View(c.x + step.x, c.y + step.y));
  const glm::vec2 moved = ctrl_->ItemControls()[1];
  EXPECT_NEAR(moved.x, c.x + step.x, 1e-4);
  EXPECT_NEAR(moved.y, c.y + step.y, 1e-4);
  EXPECT_NEAR(text_->params.anchor[0], 0.6f, 1e-6);
  EXPECT_NEAR(text_->params.anchor[1], 0.4f, 1e-6);
  // The stored centre is the box centre turned back about the anchor: as far from it, elsewhere.
  const glm::vec2 stored(text_->params.position[0] * kTextTransformCtrlAspect, text_->params.position[1]);
  EXPECT_NEAR(glm::length(stored - anchor), glm::length(moved - anchor), 1e-4);
  EXPECT_GT(glm::length(stored - moved), 0.01f);
}
