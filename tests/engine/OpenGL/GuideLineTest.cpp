// Guide lines: the line model's order, the snapping targets, moving, snapping, creating and
// removing lines through a controller, undo records (also after the controller is gone), and
// the lines drawn on the view target.

#include "OpenGL/GLController/GLRefLineCtrl.h"

#include <memory>
#include <vector>

#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLController/RefLineChangeCmd.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "PainterTestSupport.h"

namespace {

constexpr int kGuideLineEscape = 0x01000000;
constexpr auto H = LineF::HORIZONTAL;
constexpr auto V = LineF::VERTICAL;

struct GuideLineExpected {
  LineF::DIRECTION direction;
  double position;
};

// The size is asserted first so that the loop cannot index past expected. A failed ASSERT leaves
// only this helper, and the calling test carries on. Colours are not compared here; tests that
// care check them separately.
void ExpectLines(const std::vector<RefLine>& lines, const std::vector<GuideLineExpected>& expected) {
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].direction, expected[i].direction) << i;
    EXPECT_NEAR(lines[i].position.Value(), expected[i].position, 1e-12) << i;
  }
}

// Copies the set into a vector in the set's own order, so that tests can address lines by index.
std::vector<RefLine> Lines(const ReferenceLineSet& set) { return {set.lines.begin(), set.lines.end()}; }

// Lines sort by direction first, horizontal before vertical, and then by position. Two lines of
// one direction count as the same if their positions differ by no more than a tiny tolerance.
TEST(RefLineModel, OrderAndTolerantDuplicates) {
  ReferenceLineSet set;
  EXPECT_TRUE(set.lines.empty());
  EXPECT_TRUE(set.userLinesOn);
  EXPECT_TRUE(set.editable);
  EXPECT_FALSE(set.thirdsOn);
  EXPECT_TRUE(set.centerOn);

  set.lines.insert(RefLine(255, 0, 0, V, 0.2));
  set.lines.insert(RefLine(0, 255, 0, H, 0.8));
  set.lines.insert(RefLine(0, 0, 255, H, 0.5));
  set.lines.insert(RefLine(9, 9, 9, H, 0.5 + 1e-12));  // the same place: kept out
  set.lines.insert(RefLine(9, 9, 9, V, 0.5));          // other direction: its own line
  ExpectLines(Lines(set), {{H, 0.5}, {H, 0.8}, {V, 0.2}, {V, 0.5}});
  // The line inserted first wins: blue is 255 from the original at 0.5, not 9 from the
  // near-duplicate.
  EXPECT_EQ(Lines(set)[0].blue, 255);
  // A line made without a position gets -1, which lies outside the view's range of 0 to 1.
  EXPECT_DOUBLE_EQ(RefLine(1, 2, 3, V).position.Value(), -1.0);

  ReferenceLineSet copy;
  // Set to differ from the source beforehand, so the check shows that assignment overwrites the
  // switches as well as the lines.
  copy.thirdsOn = true;
  copy = set;
  EXPECT_FALSE(copy.thirdsOn);
  EXPECT_EQ(copy.lines.size(), 4u);
}

// A controller with the guide-line control alone; the picture shows at 100 x 100 view pixels,
// so 5 pixels are 0.05.
class GuideLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller calls this factory to obtain the control and keeps it. ctrl_ is a second
    // pointer to the same object and must not be used after controller_ is reset.
    controller_ = std::make_unique<GLController>(nullptr, nullptr, GLController::kRefLineCtrl, nullptr,
                                                 [this](GLController::ExtraCtrlFlag) { return ctrl_ = new GLRefLineCtrl(); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(100, 100); }, [] { return PairF(100, 100); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    // Two of the callbacks are recorded: commands_ collects the undo records and told_ collects
    // each line set that the control reports as changed.
    controller_->SetEditCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<AttributeCommand> c) { commands_.push_back(c); }, nullptr,
                                  nullptr, nullptr, [this](const ReferenceLineSet& s) { told_.push_back(s); },
                                  nullptr);
  }
  // Installs the user's lines the way a canvas change does. It adds nothing to told_ or commands_,
  // so tests can count from zero afterwards.
  void Give(std::vector<RefLine> lines) {
    ReferenceLineSet set;
    set.lines.insert(lines.begin(), lines.end());
    controller_->SetCanvasSizeRef(PairF(1920, 1080), set);
  }
  std::vector<RefLine> UserLines() { return Lines(ctrl_->GetReferenceLineSet()); }

  std::unique_ptr<GLController> controller_;
  GLRefLineCtrl* ctrl_ = nullptr;
  // Shared ownership keeps the records alive after the controller is gone, as in an undo history.
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
  std::vector<ReferenceLineSet> told_;
};

TEST_F(GuideLineTest, SnappingTargetsFollowTheSwitchesAndTheEnabledFlag) {
  std::vector<RefLine> all, first, second;
  // With no user lines and the default switches, the targets are the two edges and the centre in
  // each direction.
  controller_->GetRefLines(all);
  ExpectLines(all, {{H, 0}, {H, 0.5}, {H, 1}, {V, 0}, {V, 0.5}, {V, 1}});

  ReferenceLineSet set;
  set.thirdsOn = true;
  set.lines.insert(RefLine(255, 0, 0, V, 0.2));
  set.lines.insert(RefLine(0, 255, 0, H, 0.5));  // where a target already is
  controller_->SetCanvasSizeRef(PairF(1920, 1080), set);
  // The vector still holds the previous six lines. The exact comparison below shows that the call
  // replaces the contents and does not append.
  controller_->GetRefLines(all);
  // Merged and sorted: the user's line at 0.5 coincides with the centre and disappears, which
  // leaves five horizontal and six vertical targets.
  ExpectLines(all, {{H, 0}, {H, 1.0 / 3}, {H, 0.5}, {H, 2.0 / 3}, {H, 1}, {V, 0}, {V, 0.2}, {V, 1.0 / 3}, {V, 0.5},
                    {V, 2.0 / 3}, {V, 1}});
  EXPECT_EQ(all[2].green, 0);  // the black target keeps its place
  // This variant neither sorts nor merges. Each list holds edges and centre, then the thirds group
  // with its own 0 and 1, then the user's lines, so 0, 1 and 0.5 can occur twice.
  controller_->GetRefLinesByAxis(first, second);
  ExpectLines(first, {{H, 0}, {H, 0.5}, {H, 1}, {H, 0}, {H, 1.0 / 3}, {H, 2.0 / 3}, {H, 1}, {H, 0.5}});
  ExpectLines(second, {{V, 0}, {V, 0.5}, {V, 1}, {V, 0}, {V, 1.0 / 3}, {V, 2.0 / 3}, {V, 1}, {V, 0.2}});

  // Disabled: edges and centre only.
  ctrl_->SetEnabled(false);
  controller_->GetRefLines(all);
  ExpectLines(all, {{H, 0}, {H, 0.5}, {H, 1}, {V, 0}, {V, 0.5}, {V, 1}});
  // The centre switch still counts while the control is disabled, which leaves just the two edges.
  set.centerOn = false;
  controller_->SetCanvasSizeRef(PairF(1920, 1080), set);
  controller_->GetRefLinesByAxis(first, second);
  ExpectLines(second, {{V, 0}, {V, 1}});
}

TEST_F(GuideLineTest, DraggedLineSnapsToTheCentreAndBecomesOneUndoableCommand) {
  Give({RefLine(255, 0, 0, V, 0.2), RefLine(0, 0, 255, V, 0.23)});
  // Both within 5 pixels: the one with the larger position is taken.
  EXPECT_EQ(controller_->mousePress(PairF(0.22, 0.5), 1, 0).type, MOUSE_SHAPE_SPLIT_HOR);
  EXPECT_TRUE(ctrl_->IsEditing());
  // While a line is being dragged it is out of the set, so only the other one is listed.
  ExpectLines(UserLines(), {{V, 0.2}});
  EXPECT_EQ(controller_->mouseMove(PairF(0.3, 0.5), 1, 0).type, MOUSE_SHAPE_SPLIT_HOR);
  // 0.46 is 4 pixels from the centre and within the reach of 5, so the line snaps to 0.5. The
  // change in y has no effect on a vertical line.
  EXPECT_EQ(controller_->mouseMove(PairF(0.46, 0.9), 1, 0).type, MOUSE_SHAPE_SPLIT_HOR);
  controller_->mouseRelease(PairF(0.46, 0.9), 1, 0);
  EXPECT_FALSE(ctrl_->IsEditing());
  ExpectLines(UserLines(), {{V, 0.2}, {V, 0.5}});
  // The moved line keeps its own colour, which also shows that the line from 0.23 moved and not
  // the red one.
  EXPECT_EQ(UserLines()[1].blue, 255);
  // One report for the whole gesture, at the release; neither the press nor the moves send any.
  ASSERT_EQ(told_.size(), 1u);
  ExpectLines(Lines(told_[0]), {{V, 0.2}, {V, 0.5}});

  ASSERT_EQ(commands_.size(), 1u);
  std::shared_ptr<AttributeCommand> command = commands_[0];
  EXPECT_EQ(command->GetName(), "RefLine Changed");
  EXPECT_EQ(command->Description(), "RefLine Changed");
  // Passing true stands for the first run, when the mouse has already made the change: it succeeds
  // and leaves the lines as they are. Passing false is the redo further down, which applies the
  // change again.
  EXPECT_TRUE(command->Execute(true));
  ExpectLines(UserLines(), {{V, 0.2}, {V, 0.5}});
  EXPECT_TRUE(command->Unexecute());
  ExpectLines(UserLines(), {{V, 0.2}, {V, 0.23}});
  // Undo also reports the restored set, so listeners stay in step with the control.
  ExpectLines(Lines(told_.back()), {{V, 0.2}, {V, 0.23}});
  EXPECT_TRUE(command->Execute(false));
  ExpectLines(UserLines(), {{V, 0.2}, {V, 0.5}});

  // Six pixels from the centre: no snap.
  controller_->mousePress(PairF(0.2, 0.5), 1, 0);
  controller_->mouseMove(PairF(0.44, 0.5), 1, 0);
  controller_->mouseRelease(PairF(0.44, 0.5), 1, 0);
  ExpectLines(UserLines(), {{V, 0.44}, {V, 0.5}});
}

// The press lands 3 pixels off the line. Without a move the line must stay at 0.6 and not jump to
// the pointer at 0.63.
TEST_F(GuideLineTest, PressAndReleaseInPlaceRecordsNothing) {
  Give({RefLine(0, 255, 0, H, 0.6)});
  EXPECT_EQ(controller_->mousePress(PairF(0.1, 0.63), 1, 0).type, MOUSE_SHAPE_SPLIT_VER);
  controller_->mouseRelease(PairF(0.1, 0.63), 1, 0);
  ExpectLines(UserLines(), {{H, 0.6}});
  // Ending the gesture still reports the set once, although nothing changed and no undo record is
  // made.
  EXPECT_EQ(told_.size(), 1u);
  EXPECT_TRUE(commands_.empty());
  // Hovering over a line shows its cursor; a right press is not taken.
  EXPECT_EQ(controller_->mouseMove(PairF(0.9, 0.62), 0, 0).type, MOUSE_SHAPE_SPLIT_VER);
  // The arrow is the answer for a press that was not taken, even though the pointer is exactly on
  // the line.
  EXPECT_EQ(controller_->mousePress(PairF(0.1, 0.6), 2, 0).type, MOUSE_SHAPE_ARROW);
  EXPECT_FALSE(ctrl_->IsEditing());
  // Nor anything while the user's lines are not editable.
  ReferenceLineSet locked = ctrl_->GetReferenceLineSet();
  // Works on a copy that keeps the line, so the refused press below is due to the flag and not to
  // a missing line.
  locked.editable = false;
  ctrl_->ReplaceLines(locked);
  EXPECT_EQ(controller_->mousePress(PairF(0.1, 0.6), 1, 0).type, MOUSE_SHAPE_ARROW);
}

TEST_F(GuideLineTest, LineDraggedOutOfTheViewIsRemovedAndUndoBringsItBack) {
  Give({RefLine(255, 0, 0, V, 0.2)});
  controller_->mousePress(PairF(0.2, 0.5), 1, 0);
  // 1.2 lies beyond the right edge at 1, and releasing there means removal.
  controller_->mouseMove(PairF(1.2, 0.5), 1, 0);
  controller_->mouseRelease(PairF(1.2, 0.5), 1, 0);
  EXPECT_TRUE(UserLines().empty());
  // Removal is recorded as one command just like a move, so undo restores the line with its place
  // and colour.
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_TRUE(commands_[0]->Unexecute());
  ExpectLines(UserLines(), {{V, 0.2}});
  EXPECT_EQ(UserLines()[0].red, 255);
}

TEST_F(GuideLineTest, EscapeOrFocusLossPutsAMovedLineBack) {
  Give({RefLine(255, 0, 0, V, 0.2)});
  // Both ways of cancelling run on the same controller. The second pass can start only if the
  // first has put the line back at 0.2.
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "focus out");
    controller_->mousePress(PairF(0.2, 0.5), 1, 0);
    controller_->mouseMove(PairF(0.7, 0.5), 1, 0);
    if (escape) {
      MouseShape shape(MOUSE_SHAPE_ARROW, 1);
      // Not taken: the other controls may still act on it.
      EXPECT_FALSE(ctrl_->keyPress(PairF(0.7, 0.5), kGuideLineEscape, 0, shape));
    } else {
      controller_->focusOut();
    }
    EXPECT_FALSE(ctrl_->IsEditing());
    ExpectLines(UserLines(), {{V, 0.2}});
    // A cancelled drag leaves no undo record.
    EXPECT_TRUE(commands_.empty());
  }
  // Through the controller's Escape pass as well.
  controller_->mousePress(PairF(0.2, 0.5), 1, 0);
  controller_->mouseMove(PairF(0.7, 0.5), 1, 0);
  // Here the key goes in through the controller, which has to pass it on to the control in the
  // middle of its drag.
  controller_->keyPress(PairF(0.7, 0.5), kGuideLineEscape, 0);
  ExpectLines(UserLines(), {{V, 0.2}});
}

TEST_F(GuideLineTest, CreationPlacesNewLinesByMouseOrByDragAndDrop) {
  // A pair follows the mouse with the arrow and lands in the request's colour.
  EXPECT_TRUE(controller_->StartCreate(std::make_shared<GLCreateRefLine>(10, 20, 30, H, true)));
  EXPECT_TRUE(ctrl_->IsEditing());
  EXPECT_EQ(controller_->mouseMove(PairF(0.3, 0.7), 0, 0).type, MOUSE_SHAPE_ARROW);
  // The release places both lines: the horizontal one takes y = 0.7 and the vertical one x = 0.3.
  controller_->mouseRelease(PairF(0.3, 0.7), 1, 0);
  ExpectLines(UserLines(), {{H, 0.7}, {V, 0.3}});
  EXPECT_EQ(UserLines()[1].blue, 30);
  // The pair counts as one step, so a single undo takes both lines away.
  EXPECT_EQ(commands_.size(), 1u);

  // Drag and drop of one vertical line.
  EXPECT_TRUE(controller_->StartCreate(std::make_shared<GLCreateRefLine>(1, 2, 3, V, false)));
  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  EXPECT_TRUE(controller_->dragEnter(shape));
  // A vertical line moves sideways, hence the horizontal split cursor. The pair above keeps the
  // arrow because it moves both ways.
  EXPECT_EQ(shape.type, MOUSE_SHAPE_SPLIT_HOR);
  EXPECT_TRUE(controller_->dragMove(PairF(0.8, 0.5), shape));
  EXPECT_TRUE(controller_->drop(shape));
  // Closes the creation after the drop. The new line and its single command are checked only once
  // both calls are done.
  controller_->EndCreate();
  ExpectLines(UserLines(), {{H, 0.7}, {V, 0.3}, {V, 0.8}});
  EXPECT_EQ(commands_.size(), 2u);

  // A drag that leaves the view before the gesture ends adds nothing.
  EXPECT_TRUE(controller_->StartCreate(std::make_shared<GLCreateRefLine>(1, 2, 3, V, false)));
  EXPECT_TRUE(controller_->dragEnter(shape));
  EXPECT_TRUE(controller_->dragMove(PairF(0.6, 0.5), shape));
  // Leaving the view takes the pending line away, so the EndCreate that follows has nothing to
  // add.
  EXPECT_TRUE(controller_->dragLeave(shape));
  controller_->EndCreate();
  ExpectLines(UserLines(), {{H, 0.7}, {V, 0.3}, {V, 0.8}});
  EXPECT_FALSE(ctrl_->IsEditing());

  // A press that hits no line drops a waiting request; other requests are not taken.
  EXPECT_TRUE(controller_->StartCreate(std::make_shared<GLCreateRefLine>(1, 2, 3, V, false)));
  // The nearest line is the horizontal one at 0.7, 15 pixels away, so the press hits nothing.
  EXPECT_EQ(controller_->mousePress(PairF(0.55, 0.55), 1, 0).type, MOUSE_SHAPE_ARROW);
  EXPECT_FALSE(ctrl_->IsEditing());
  // A plain creation request is refused, so that the controller can report that nobody took it.
  EXPECT_FALSE(controller_->StartCreate(std::make_shared<GLCreateInfo>()));
}

TEST_F(GuideLineTest, UndoAfterTheControllerIsGoneAnswersFalse) {
  Give({RefLine(255, 0, 0, V, 0.2)});
  controller_->mousePress(PairF(0.2, 0.5), 1, 0);
  controller_->mouseMove(PairF(0.3, 0.5), 1, 0);
  controller_->mouseRelease(PairF(0.3, 0.5), 1, 0);
  ASSERT_EQ(commands_.size(), 1u);
  // The command outlives the control it acts on. It has to notice that and answer false instead of
  // reaching for the destroyed object.
  controller_.reset();
  EXPECT_FALSE(commands_[0]->Unexecute());
  EXPECT_FALSE(commands_[0]->Execute(false));
  // The first run changes nothing and so succeeds even without a controller.
  EXPECT_TRUE(commands_[0]->Execute(true));
}

// The lines on a 64 x 48 view target (bottom-up rows).
class GuideLineDrawTest : public PainterTest {
 protected:
  // The base goes first because the controller needs its device. The view size reported below
  // equals the target's 64 x 48, so one view pixel is one target pixel.
  void SetUp() override {
    PainterTest::SetUp();
    Target(64, 48, PIXEL_FORMAT_RGBA);
    controller_ = std::make_unique<GLController>(device_, nullptr, GLController::kRefLineCtrl, nullptr,
                                                 [this](GLController::ExtraCtrlFlag) { return ctrl_ = new GLRefLineCtrl(); });
    controller_->SetViewCallbacks(nullptr, [] { return PairF(64, 48); }, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
  }
  void TearDown() override {
    // The controller is destroyed while the base's device still exists.
    controller_.reset();
    PainterTest::TearDown();
  }
  std::unique_ptr<GLController> controller_;
  GLRefLineCtrl* ctrl_ = nullptr;
};

TEST_F(GuideLineDrawTest, UserLinesCrossTheViewAtTheirPlacesAndThirdsAreDashed) {
  ReferenceLineSet set;
  set.lines.insert(RefLine(255, 0, 0, V, 0.25));
  set.lines.insert(RefLine(0, 255, 0, H, 0.5));
  ctrl_->ReplaceLines(set);
  controller_->Draw(0);
  // A 1 px line at a coordinate fills the pixel that ends there: 0.25 * 64 = 16 gives column 15,
  // 0.5 * 48 = 24 row 23.
  for (int y : {2, 40}) ExpectColor(ReadPixel(15, y), RGBA{1, 0, 0, 1}, 0.02f, "vertical line");
  // Both columns lie to the right of the vertical line at column 15, so no crossing colour is
  // read.
  for (int x : {40, 60}) ExpectColor(ReadPixel(x, 23), RGBA{0, 1, 0, 1}, 0.02f, "horizontal line");
  for (auto [x, y] : {std::pair{14, 2}, std::pair{16, 2}, std::pair{40, 22}, std::pair{40, 24}}) {
    // The tolerance of zero demands crisp lines: the neighbouring rows and columns must not
    // receive even a faint edge.
    ExpectColor(ReadPixel(x, y), RGBA{0, 0, 0, 0}, 0.0f, "beside the lines");
  }
  // No thirds yet: the row at 1/3 holds only the crossing vertical line.
  for (int x = 0; x < 64; ++x) {
    // Row 15 is where a line at 1/3 ends up: 48 / 3 = 16, which fills the row ending there. Column
    // 15 is skipped because the vertical line crosses it.
    if (x == 15) continue;
    ASSERT_EQ(ReadPixel(x, 15)[3], 0.0f) << x;
  }

  set.thirdsOn = true;
  ctrl_->ReplaceLines(set);
  controller_->Draw(0);
  int dash = 0, gap = 0;
  for (int x = 0; x < 64; ++x) {
    if (x == 15) continue;
    const RGBA p = ReadPixel(x, 15);
    // A dash pixel is about half opaque and a gap pixel is fully transparent. Any other pixel
    // counts as neither.
    if (p[3] > 0.4f && p[3] < 0.6f && p[0] > 0.4f) ++dash;
    if (p[3] == 0.0f) ++gap;
  }
  // Of the 63 pixels counted, more than 30 must be dash and more than 10 gap. That proves a broken
  // line without fixing the exact pattern or its start.
  EXPECT_GT(dash, 30);
  EXPECT_GT(gap, 10);

  // A disabled control draws nothing.
  painter_->FBO()->AttachTexture(painter_->FBO()->BoundTexture(), 0, true, PlayerColorF(0, 0, 0, 0));
  // The target has just been cleared to transparent, so any alpha found below would come from this
  // draw. The set still holds two lines and the thirds.
  ctrl_->SetEnabled(false);
  controller_->Draw(0);
  for (const RGBA& p : Read(64, 48)) ASSERT_EQ(p[3], 0.0f);
}

}  // namespace

namespace {

TEST(ControlValues, ShapeAssignmentAndCopiesKeepTheirFields) {
  MouseShape shape(MOUSE_SHAPE_ARROW, 2.5);
  shape.name = "kept";
  // Assigning a bare shape replaces the type alone; name and value stay as they were.
  shape = MOUSE_SHAPE_OPEN_HAND;
  EXPECT_EQ(shape.type, MOUSE_SHAPE_OPEN_HAND);
  EXPECT_EQ(shape.name, "kept");
  EXPECT_DOUBLE_EQ(shape.value.Value(), 2.5);

  CanvasInfo canvas(640, 360, 2.0);
  // Differs from 640 / 360, about 1.78, so a copy that worked the ratio out again from the size
  // would be noticed.
  canvas.SetAspectRatio(1.5);
  const CanvasInfo canvasCopy(canvas);
  EXPECT_EQ(canvasCopy.width, 640);
  EXPECT_EQ(canvasCopy.height, 360);
  EXPECT_DOUBLE_EQ(canvasCopy.scale.Value(), 2.0);
  EXPECT_DOUBLE_EQ(canvasCopy.aspectRatio.Value(), 1.5);

  const RectPoint point(RectPoint::kCornerPlusXMinusY, PairF(0.25, 0.75));
  const RectPoint pointCopy(point);
  EXPECT_EQ(pointCopy.kind, RectPoint::kCornerPlusXMinusY);
  EXPECT_TRUE(pointCopy.position == PairF(0.25, 0.75));
}

}  // namespace
