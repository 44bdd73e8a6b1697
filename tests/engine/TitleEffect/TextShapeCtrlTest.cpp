// The shape control driven through a controller with test callbacks over a real shape item in a
// block: a 1600 x 900 view, so local space is 16/9 wide and view points equal stored points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "OpenGL/GLController/GLController.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginOptions.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextShapeCtrl.h"
#include "TextEffect/TextShapeEffect.h"

namespace {

// Local x is stored x times this, while y is unchanged; a stored 0.75 is 1.333 in local space.
constexpr float kAspect = 16.0f / 9.0f;

// Installs a shape item whose options are one closing flag followed by one position per point. The
// order of the positions gives the point indices that the tests use.
void InstallShape(const std::vector<PluginPos>& points, bool close) {
  auto root = std::make_unique<PluginItemRoot>();
  auto* tab = new PluginItemTab();
  auto* item = new TextResItem();
  item->mName = "shape";
  item->mKind = 2;
  item->mTab = tab;
  auto* flag = new PluginOptionsBool();
  flag->mType = kOptionBool;
  flag->mTitle = "AUTO_CLOSE";
  flag->mDefault = close;
  item->mOptions.push_back(flag);
  for (const PluginPos& p : points) {
    auto* pos = new PluginOptionsPos();
    pos->mType = kOptionPos;
    pos->mDefault = p;
    item->mOptions.push_back(pos);
  }
  tab->mItems.push_back(item);
  root->mTabs.push_back(tab);
  SetTextItemRoot(std::move(root));
}

class TextShapeCtrlTest : public ::testing::Test {
 protected:
  // Builds the whole chain from item to control. A test may call it again to start over with
  // another shape; the recorded commands and hints are kept.
  void Make(const std::vector<PluginPos>& points, bool close = true) {
    InstallShape(points, close);
    auto resource = std::make_shared<TextResource>();
    resource->SetItemName("shape");
    // The same kind as the item installed above, so that the name is looked up among the shapes.
    resource->SetKind(2);
    resource->SetUUID("Shape@shape");
    auto video = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
    shape_ = std::make_shared<TextShapeEffect>(resource, video.get(), TimeKey(4000.0));
    video->AppendAddedEffect(shape_);
    attribute_ = BlockAttribute::Create(nullptr, TimeKey(4000.0), false, {video});
    block_ = std::make_shared<Block>(nullptr, attribute_);
    ctrl_ = new TextShapeCtrl();
    // The controller takes over the raw control. On a second call the old controller, and the old
    // control with it, goes only after the new one has been built.
    controller_ = std::make_unique<GLController>(nullptr, nullptr, 0, ctrl_);
    // The clock stands at 0, so edits land at the time at which Points() reads them back.
    auto now = [](std::shared_ptr<Block>, int) { return ValueKey(0.0); };
    // The lambdas read the fixture's members when they are called, so they follow a later Make.
    controller_->SetTimeCallbacks(
        now, now, nullptr, [this] {
          ShowingBlock shown;
          shown.block = block_;
          return std::vector<ShowingBlock>{shown};
        },
        [this](std::shared_ptr<Block>) { return attribute_; }, nullptr);
    // Instead of an undo stack, finished edits are collected in commands_, where a test can count
    // them and take them back. Each reported hint list is stored as a copy.
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, nullptr,
                                  [this](std::vector<GLPlayerAvailableSControl>& list) { hints_.push_back(list); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(1600, 900); }, [] { return PairF(1600, 900); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    // The block and effect are attached last, when the controller can already answer for time,
    // view size and blocks.
    ctrl_->SetBlock(block_);
    ctrl_->AttachEffect(shape_);
  }

  // Reads the points from the effect, not from the control, so the tests see what was really
  // stored.
  std::vector<glm::vec2> Points() {
    std::vector<glm::vec2> points;
    shape_->PointsAt(points, TimeKey(0.0));
    return points;
  }
  // The modifier m is 1 for Command and 4 for Shift in the tests below.
  bool Press(glm::vec2 p, int m = 0) { return ctrl_->mousePress(PairF(p.x, p.y), 1, m, cursor_); }
  bool Move(glm::vec2 p, int m = 0) { return ctrl_->mouseMove(PairF(p.x, p.y), 1, m, cursor_); }
  bool Release(glm::vec2 p) { return ctrl_->mouseRelease(PairF(p.x, p.y), 1, 0, cursor_); }
  // A stored point from a local one.
  static glm::vec2 S(glm::vec2 local) { return {local.x / kAspect, local.y}; }

  std::shared_ptr<TextShapeEffect> shape_;
  std::shared_ptr<BlockAttribute> attribute_;
  std::shared_ptr<Block> block_;
  TextShapeCtrl* ctrl_ = nullptr;  // owned by the controller
  std::unique_ptr<GLController> controller_;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<std::vector<GLPlayerAvailableSControl>> hints_;
  // The handlers receive it by reference and set the shape, which the tests then compare.
  MouseShape cursor_{MOUSE_SHAPE_ARROW, ValueKey(1.0)};
};

}  // namespace

TEST_F(TextShapeCtrlTest, DragsOnePointAsOneUndoStep) {
  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}});
  ASSERT_EQ(ctrl_->Points().size(), 3u);
  ASSERT_TRUE(Press({0.75f, 0.25f}));
  EXPECT_EQ(static_cast<MouseShapeType>(cursor_), MOUSE_SHAPE_MOVE);
  EXPECT_EQ(ctrl_->Drag().mode, TextShapeCtrl::kDragPoint);
  EXPECT_TRUE(Move({0.8f, 0.3f}));
  // The release differs from the last move on purpose: the final y is 0.35, so the release
  // position counts too.
  EXPECT_TRUE(Release({0.8f, 0.35f}));
  // Press, move and release together make one command.
  EXPECT_EQ(commands_.size(), 1u);
  std::vector<glm::vec2> p = Points();
  EXPECT_NEAR(p[1].x, 0.8f, 1e-4);
  EXPECT_NEAR(p[1].y, 0.35f, 1e-4);
  EXPECT_NEAR(p[0].x, 0.25f, 1e-5);
  EXPECT_TRUE(hints_.back().empty());

  // Undo takes the whole drag back.
  commands_.back()->Unexecute();
  EXPECT_NEAR(Points()[1].x, 0.75f, 1e-5);
}

TEST_F(TextShapeCtrlTest, EdgesOfClosedAndOpenShapes) {
  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}}, true);
  // The middle of the closing edge (point 0 to point 2).
  const glm::vec2 closing = (glm::vec2(0.25f, 0.25f) + glm::vec2(0.5f, 0.75f)) * 0.5f;
  ASSERT_TRUE(Press(closing));
  EXPECT_EQ(ctrl_->Drag().mode, TextShapeCtrl::kMoveAll);
  // The middle of that edge is (0.375, 0.5). Dragging an edge shifts all points alike, so x goes
  // from 0.25 to 0.35 and from 0.5 to 0.6.
  Move(closing + glm::vec2(0.1f, 0));
  Release(closing + glm::vec2(0.1f, 0));
  std::vector<glm::vec2> p = Points();
  EXPECT_NEAR(p[0].x, 0.35f, 1e-4);
  EXPECT_NEAR(p[2].x, 0.6f, 1e-4);

  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}}, false);
  // The first edge is an edge either way; the closing one only of a closed shape.
  EXPECT_TRUE(Press({0.5f, 0.25f}));
  // Ends the drag, so the next press starts with no mode set.
  Release({0.5f, 0.25f});
  EXPECT_FALSE(Press(closing));
  EXPECT_EQ(ctrl_->Drag().mode, TextShapeCtrl::kNone);
}

TEST_F(TextShapeCtrlTest, TurnsAndScalesAboutTheCentre) {
  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}});
  const glm::vec2 centre = ctrl_->LocalControl().center;
  EXPECT_NEAR(centre.x, 0.5f * kAspect, 1e-5);
  // Copied before the drag, because the control moves its own handle while turning.
  const glm::vec2 handle = ctrl_->LocalControl().handle;
  ASSERT_TRUE(Press(S(handle)));
  EXPECT_EQ(static_cast<MouseShapeType>(cursor_), MOUSE_SHAPE_CENTER_ROTATE);
  // The handle carried a quarter turn about the centre.
  const glm::vec2 turned = centre + glm::vec2(-0.1f, 0);
  Move(S(turned));
  // From below the centre to its left: a quarter turn clockwise on screen (y down).
  EXPECT_NEAR(ctrl_->RotationAngle(), 270.0f, 0.05f);
  Release(S(turned));
  std::vector<glm::vec2> p = Points();
  const glm::vec2 first = p[0] * glm::vec2(kAspect, 1) - centre;
  // In local space the first corner starts at (-0.444, -0.25) from the centre. A clockwise quarter
  // turn with y down maps (x, y) to (-y, x), which gives (0.25, -0.444).
  EXPECT_NEAR(first.x, 0.25f, 1e-3);
  EXPECT_NEAR(first.y, -0.25f * kAspect, 1e-3);
  ASSERT_EQ(commands_.size(), 1u);
  // Scaling should start from the untouched rectangle, so the turn is undone and the effect
  // attached again for the control to pick up the restored points.
  commands_.back()->Unexecute();

  // Command on a point: half the distance on the centre's line halves every distance.
  ctrl_->AttachEffect(shape_);
  const glm::vec2 corner = ctrl_->LocalControl().points[2];
  ASSERT_TRUE(Press(S(corner), 1));
  const glm::vec2 half = centre + (corner - centre) * 0.5f;
  Move(S(half), 1);
  Release(S(half));
  p = Points();
  // Each coordinate moves halfway to 0.5: 0.25 becomes 0.375 and 0.75 becomes 0.625.
  EXPECT_NEAR(p[0].x, 0.375f, 1e-4);
  EXPECT_NEAR(p[0].y, 0.375f, 1e-4);
  EXPECT_NEAR(p[2].x, 0.625f, 1e-4);
}

TEST_F(TextShapeCtrlTest, ShiftLocksTheAxis) {
  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}});
  ASSERT_TRUE(Press({0.75f, 0.25f}, 4));
  Move({0.751f, 0.2505f}, 4);  // within the lock distance: free
  EXPECT_EQ(ctrl_->LockAxis(), 0u);
  // In local space this is about 0.178 across against 0.02 down, so the x direction wins and y
  // keeps its starting value.
  Move({0.85f, 0.27f}, 4);     // mostly horizontal: y held
  EXPECT_EQ(ctrl_->LockAxis(), 1u);
  // The release carries no modifier, yet y stays at 0.25: the axis chosen during the drag still
  // holds.
  Release({0.85f, 0.27f});
  std::vector<glm::vec2> p = Points();
  EXPECT_NEAR(p[1].y, 0.25f, 1e-4);
  EXPECT_GT(p[1].x, 0.8f);
}

TEST_F(TextShapeCtrlTest, ScalingFromAPointOnTheCentreLeavesThePoints) {
  // No area: the centre is the middle of the box, where the last point lies; points win the hit.
  Make({{0.2f, 0.5f}, {0.8f, 0.5f}, {0.5f, 0.5f}});
  ASSERT_TRUE(Press({0.5f, 0.5f}, 1));
  EXPECT_EQ(ctrl_->Drag().mode, TextShapeCtrl::kDragPoint);
  EXPECT_EQ(ctrl_->Drag().pointIndex, 2);
  // The scale is the ratio of the distances from the centre, and the grabbed point starts at
  // distance 0. No ratio exists, so the points must stay as they are and finite.
  Move({0.6f, 0.55f}, 1);
  Release({0.6f, 0.55f});
  std::vector<glm::vec2> p = Points();
  EXPECT_NEAR(p[0].x, 0.2f, 1e-5);
  EXPECT_NEAR(p[2].x, 0.5f, 1e-5);
  EXPECT_TRUE(std::isfinite(p[1].x));
}

TEST_F(TextShapeCtrlTest, BlockPickInsideTheOutline) {
  Make({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}});
  // At y = 0.4 the triangle reaches from x = 0.325 to 0.675, so 0.5 is inside.
  EXPECT_TRUE(ctrl_->IsBlockHit(block_, shape_, PairF(0.5, 0.4)));
  EXPECT_FALSE(ctrl_->IsBlockHit(block_, shape_, PairF(0.1, 0.9)));
  EXPECT_FALSE(ctrl_->IsBlockHit(block_, nullptr, PairF(0.5, 0.4)));
  // A self-crossing outline follows the even-odd rule.
  const std::vector<glm::vec2> bow{{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  // To the right of (0.9, 0.5) only the side at x = 1 is crossed: an odd count, so inside.
  EXPECT_TRUE(TextShapeCtrl::PointInPolygon(bow, {0.9f, 0.5f}));
  // Just above and below the crossing at (0.5, 0.5) a line to the right meets one diagonal and the
  // side, an even count.
  EXPECT_FALSE(TextShapeCtrl::PointInPolygon(bow, {0.5f, 0.45f}) && TextShapeCtrl::PointInPolygon(bow, {0.5f, 0.55f}));
  // An empty list has no centre; the result is the marker (-1, -1) instead of a division by zero.
  EXPECT_EQ(TextShapeCtrl::Centroid({}), glm::vec2(-1, -1));
}
