// The simple crop control driven through the view device: one undo command per drag, the
// 32-pixel floor, cancelling, hover cursors, the menu and its two entries, and what it draws.

#include "OpenGL/GLController/GLSimpleCropperCtrl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "CropTestSupport.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/PopupContent.h"
#include "PainterTestSupport.h"

namespace {

// The crop rectangle is held in fractions of this size: one pixel of width is 1 / 640, so 32
// pixels are 0.05.
constexpr int kSourceW = 640;
constexpr int kSourceH = 480;
constexpr int kRight = 2;  // the secondary button

// Mouse events enter at the device and reach the control through the controller. What comes back
// out lands in the fields: render requests are counted, menus are stored and commands are
// collected, so a test compares those with the cropper's rectangle.
class GLSimpleCropperCtrlTest : public PainterTest {
 protected:
  void SetUp() override {
    PainterTest::SetUp();
    made_ = MakeCropper(kSourceW, kSourceH);
    cropper_ = made_.cropper;
    cropper_->SetEnabled(true, TimeKey(0.0));
    attribute_ = BlockAttribute::Create(nullptr, TimeKey(4000.0), true, {made_.attribute});
    block_ = std::make_shared<Block>(nullptr, attribute_);
    controller_ = std::make_unique<GLController>(device_, nullptr, 0, nullptr);
    // Whichever block is asked about, the answer is the one attribute that holds the cropper.
    controller_->SetTimeCallbacks(nullptr, nullptr, nullptr, nullptr,
                                  [this](std::shared_ptr<Block>) -> std::shared_ptr<IBlockAttribute> {
                                    return attribute_;
                                  },
                                  nullptr);
    controller_->SetEditCallbacks(
        [this] { ++renders_; }, nullptr, nullptr,
        [this](const PopupContent& content) {
          // The menu is answered at once with the choice set beforehand, so no real popup has to
          // run.
          popups_.push_back(content);
          return choice_;
        },
        [this](std::shared_ptr<AttributeCommand> command) { commands_.push_back(command); }, nullptr, nullptr, nullptr,
        nullptr, nullptr);
  }
  void TearDown() override {
    // The controller was built on the device, so it has to go before the base class recycles that
    // device.
    controller_.reset();
    PainterTest::TearDown();
  }

  // Kept apart from SetUp so that a test can set the crop rectangle first; the rectangle found at
  // this moment is the one the restore entry returns to.
  void Attach() {
    controller_->SetCurrentEffect(cropper_, block_);
    ctrl_ = dynamic_cast<GLSimpleCropperCtrl*>(controller_->GetCurrentCtrl());
    ASSERT_NE(ctrl_, nullptr);
  }
  // A primary drag from a to b, released at b.
  void Drag(PairF a, PairF b) {
    device_->OnMousePress(a, 1, 0);
    device_->OnMouseMove(b, 1, 0);
    device_->OnMouseRelease(b, 1, 0);
  }
  void Menu(std::vector<int> choice) {
    // The choice has to be in place before the click, because the popup callback reads it while
    // the click is handled. An empty choice stands for a dismissed menu.
    choice_ = std::move(choice);
    device_->OnMousePress(PairF(0.5, 0.5), kRight, 0);
    device_->OnMouseRelease(PairF(0.5, 0.5), kRight, 0);
  }

  // The anchor of the rectangle is its centre, so an edge sits half the size away from it.
  void ExpectRectNear(PairF centre, PairF size, const char* what) {
    const Rect2DInfo rect = CropRect(*cropper_);
    EXPECT_NEAR(rect.anchor.x.Value(), centre.x.Value(), 1e-6) << what;
    EXPECT_NEAR(rect.anchor.y.Value(), centre.y.Value(), 1e-6) << what;
    EXPECT_NEAR(rect.size.x.Value(), size.x.Value(), 1e-6) << what;
    EXPECT_NEAR(rect.size.y.Value(), size.y.Value(), 1e-6) << what;
  }

  AttachedCropper made_;
  std::shared_ptr<SimpleCropper> cropper_;
  std::shared_ptr<BlockAttribute> attribute_;
  std::shared_ptr<Block> block_;
  std::unique_ptr<GLController> controller_;
  // Borrowed from the controller, null until Attach and invalid once TearDown has reset
  // controller_.
  GLSimpleCropperCtrl* ctrl_ = nullptr;
  // Atomic so that render requests from the two threads of the switching test can be counted
  // without a data race.
  std::atomic<int> renders_{0};
  std::vector<PopupContent> popups_;
  std::vector<int> choice_;
  std::vector<std::shared_ptr<AttributeCommand>> commands_;
};

TEST_F(GLSimpleCropperCtrlTest, TheEffectMakesTheControlUnderItsName) {
  Attach();
  EXPECT_EQ(ctrl_->GetName(), "SimpleCropper");
  EXPECT_EQ(ctrl_->GetCropper(), cropper_);
  EXPECT_EQ(ctrl_->GetSourceSize(), PairF(kSourceW, kSourceH));
}

TEST_F(GLSimpleCropperCtrlTest, ADragLeavesOneCommandWhoseUndoGivesBackThePressRectangle) {
  Attach();
  // The right edge handle, dragged to three quarters of the width: the rectangle follows live.
  device_->OnMousePress(PairF(1.0, 0.5), 1, 0);
  EXPECT_TRUE(ctrl_->IsEditing());
  device_->OnMouseMove(PairF(0.75, 0.5), 1, 0);
  // The left edge stays at 0 and the right one moves to 0.75, which makes the width 0.75 and the
  // centre 0.375.
  ExpectRectNear(PairF(0.375, 0.5), PairF(0.75, 1.0), "live");
  // Moves change the rectangle but push nothing; the single command comes with the release.
  EXPECT_TRUE(commands_.empty());
  device_->OnMouseRelease(PairF(0.75, 0.5), 1, 0);
  EXPECT_FALSE(ctrl_->IsEditing());
  ExpectRectNear(PairF(0.375, 0.5), PairF(0.75, 1.0), "committed");
  ASSERT_EQ(commands_.size(), 1u);
  ASSERT_TRUE(commands_[0]);
  EXPECT_EQ(commands_[0]->GetName(), "EffectCopyCmd");
  EXPECT_EQ(commands_[0]->Reason(), "SimpleCropper");
  // The undo goes back to the rectangle at the press, here the full picture, and not to that of
  // the last move.
  EXPECT_TRUE(commands_[0]->Unexecute());
  ExpectRectNear(PairF(0.5, 0.5), PairF(1.0, 1.0), "undone");

  // Pressing and releasing on a handle without moving pushes nothing.
  device_->OnMousePress(PairF(1.0, 0.5), 1, 0);
  device_->OnMouseRelease(PairF(1.0, 0.5), 1, 0);
  EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(GLSimpleCropperCtrlTest, ACropUnder32SourcePixelsIsDroppedAt32ItIsKept) {
  Attach();
  // The right edge at 31 / 640 leaves a crop 31 pixels wide. The release then puts the press
  // rectangle back, so the next drag finds the handle at 1.0 again.
  Drag(PairF(1.0, 0.5), PairF(31.0 / kSourceW, 0.5));
  EXPECT_TRUE(commands_.empty());
  ExpectRectNear(PairF(0.5, 0.5), PairF(1.0, 1.0), "31 px");

  // The limit is inclusive: 32 / 640 = 0.05 is kept, with its centre at 0.025.
  Drag(PairF(1.0, 0.5), PairF(32.0 / kSourceW, 0.5));
  EXPECT_EQ(commands_.size(), 1u);
  ExpectRectNear(PairF(16.0 / kSourceW, 0.5), PairF(32.0 / kSourceW, 1.0), "32 px");
}

TEST_F(GLSimpleCropperCtrlTest, FocusOutOrAnotherEffectMidDragRestoresThePressRectangle) {
  Attach();
  const int rendersBefore = renders_;
  device_->OnMousePress(PairF(1.0, 0.5), 1, 0);
  device_->OnMouseMove(PairF(0.6, 0.5), 1, 0);
  ExpectRectNear(PairF(0.3, 0.5), PairF(0.6, 1.0), "mid-drag");
  device_->OnFocusOut();
  EXPECT_FALSE(ctrl_->IsEditing());
  ExpectRectNear(PairF(0.5, 0.5), PairF(1.0, 1.0), "after focus out");
  // Cancelling changes the picture without a mouse event, so the view has to be asked to render
  // again.
  EXPECT_GT(renders_.load(), rendersBefore);
  // The drag ended with the focus, so this late release has nothing to commit and must not push a
  // command.
  device_->OnMouseRelease(PairF(0.6, 0.5), 1, 0);
  EXPECT_TRUE(commands_.empty());

  device_->OnMousePress(PairF(1.0, 0.5), 1, 0);
  device_->OnMouseMove(PairF(0.6, 0.5), 1, 0);
  // Detaching drops the control's hold on the effect, so the rectangle has to be put back as part
  // of it; the fixture's own pointer lets the result be checked.
  ctrl_->AttachEffect(nullptr);
  ExpectRectNear(PairF(0.5, 0.5), PairF(1.0, 1.0), "after detaching");
}

TEST_F(GLSimpleCropperCtrlTest, HoverSpaceAndPressesReportWhatTheControlTakes) {
  // The crop runs from 0.25 to 0.75 on both axes, so 0.5 is inside, 0.75 lies on the right edge
  // and 0.05 is outside.
  SetCropRect(*cropper_, PairF(0.5, 0.5), PairF(0.5, 0.5));
  Attach();
  EXPECT_EQ(device_->OnMouseMove(PairF(0.5, 0.5), 0, 0).type, MOUSE_SHAPE_POS_MOVE) << "inside";
  EXPECT_EQ(device_->OnMouseMove(PairF(0.75, 0.5), 0, 0).type, MOUSE_SHAPE_SIZE_HOR) << "right edge";
  MouseShape outside(MOUSE_SHAPE_ARROW, 1.0);
  // The control is called directly because the device returns only a shape, which does not tell
  // whether the move was taken.
  EXPECT_FALSE(ctrl_->mouseMove(PairF(0.05, 0.05), 0, 0, outside)) << "outside";
  EXPECT_EQ(device_->OnMouseMove(PairF(0.05, 0.05), 0, 0).type, MOUSE_SHAPE_ARROW);

  MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
  // Space belongs to the crop only during a drag; refused while idle, it stays free for other
  // uses.
  EXPECT_FALSE(ctrl_->keyPress(PairF(0.5, 0.5), ' ', 0, shape)) << "space while idle";
  EXPECT_FALSE(ctrl_->mousePress(PairF(0.05, 0.05), 1, 0, shape)) << "a press outside is not taken";
  // Ends whatever the refused press may have left, so the next press starts from idle.
  ctrl_->CommitEditing(false);
  EXPECT_TRUE(ctrl_->mousePress(PairF(0.5, 0.5), 1, 0, shape));
  EXPECT_TRUE(ctrl_->keyPress(PairF(0.5, 0.5), ' ', 0, shape)) << "space during a drag";
  ctrl_->mouseRelease(PairF(0.5, 0.5), 1, 0, shape);
  EXPECT_TRUE(ctrl_->keyRelease(PairF(0.5, 0.5), 0x01000020, 4, shape)) << "Shift released";
  // Releasing Shift works out the shape anew: the pointer is inside the crop, so it becomes the
  // move shape.
  EXPECT_EQ(shape.type, MOUSE_SHAPE_POS_MOVE);
  EXPECT_FALSE(ctrl_->keyRelease(PairF(0.5, 0.5), 'a', 0, shape));
  // A double click starts a drag as a press does.
  EXPECT_TRUE(ctrl_->mouseDoubleClick(PairF(0.5, 0.5), 1, 0, shape));
  EXPECT_TRUE(ctrl_->IsEditing());
  ctrl_->CommitEditing(false);
}

TEST_F(GLSimpleCropperCtrlTest, TheMenuOffersRestoreAndResetEachAsOneCommand) {
  // The rectangle when crop editing begins is what "Restore Crop" puts back.
  SetCropRect(*cropper_, PairF(0.4, 0.5), PairF(0.5, 0.5));
  Attach();
  // The crop spans 0.15 to 0.65 across, so a press at 0.4 takes its inside. The centre travels by
  // 0.1 and the size stays.
  Drag(PairF(0.4, 0.5), PairF(0.5, 0.5));
  ASSERT_EQ(commands_.size(), 1u);
  ExpectRectNear(PairF(0.5, 0.5), PairF(0.5, 0.5), "moved");

  Menu({});
  ASSERT_EQ(popups_.size(), 1u);
  // A reference into popups_: the next Menu call appends to that vector and may move its elements,
  // so it must not be used after that.
  const PopupContent& menu = popups_[0];
  EXPECT_TRUE(menu.isRoot);
  ASSERT_EQ(menu.children.size(), 2u);
  EXPECT_EQ(menu.children[0].text, "Restore Crop");
  EXPECT_EQ(menu.children[1].text, "reset crop");
  EXPECT_TRUE(menu.children[0].enabled && menu.children[1].enabled);
  EXPECT_EQ(commands_.size(), 1u) << "dismissed: nothing done";

  Menu({GLSimpleCropperCtrl::kRestoreCropEntry});
  ASSERT_EQ(commands_.size(), 2u);
  EXPECT_EQ(commands_[1]->Reason(), "SimpleCropper");
  ExpectRectNear(PairF(0.4, 0.5), PairF(0.5, 0.5), "restored");
  Menu({GLSimpleCropperCtrl::kRestoreCropEntry});
  EXPECT_EQ(commands_.size(), 2u) << "restoring what is there changes nothing";

  Menu({GLSimpleCropperCtrl::kResetCropEntry});
  ASSERT_EQ(commands_.size(), 3u);
  ExpectRectNear(PairF(0.5, 0.5), PairF(1.0, 1.0), "reset");
  // Undoing the reset returns to the restored rectangle with its centre at 0.4, since each menu
  // entry is a step of its own.
  EXPECT_TRUE(commands_[2]->Unexecute());
  ExpectRectNear(PairF(0.4, 0.5), PairF(0.5, 0.5), "reset undone");

  // A secondary drag opens nothing.
  device_->OnMousePress(PairF(0.5, 0.5), kRight, 0);
  device_->OnMouseMove(PairF(0.6, 0.5), kRight, 0);
  device_->OnMouseRelease(PairF(0.6, 0.5), kRight, 0);
  // The four are the dismissed menu, two restores and one reset; the drag adds none.
  EXPECT_EQ(popups_.size(), 4u);
}

// The player switches the effect being edited (the controller's lock, then the control's) while
// a host hovers over the control directly (the control's lock, then the controller's, for the
// block's placement): one order for both, or the two threads hold each other up for good.
TEST_F(GLSimpleCropperCtrlTest, SwitchingEffectsWhileTheControlIsHoveredNeverHoldsEitherUp) {
  Attach();
  constexpr int kRounds = 2000;
  std::atomic<int> finished{0};
  std::thread player([&] {
    // Even rounds detach and odd rounds attach, so the control gains and loses its effect while
    // the other thread uses it. The last round, 1999, leaves the cropper attached.
    for (int i = 0; i < kRounds; ++i) controller_->SetCurrentEffect(i % 2 ? cropper_ : nullptr, block_);
    ++finished;
  });
  std::thread host([&] {
    MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
    // ctrl_ is used throughout, so the control has to outlive a switch to no effect.
    for (int i = 0; i < kRounds; ++i) ctrl_->mouseMove(PairF(0.5, 0.5), 0, 0, shape);
    ++finished;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls a counter instead of joining, because a join on a deadlocked thread would hang the test
  // run without a message.
  while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (finished.load() < 2) {
    // Deadlocked threads cannot be joined: the process ends with the failure.
    std::fprintf(stderr, "deadlock: the effect switch and the hover hold each other's lock\n");
    // Leaves without running destructors: destroying a thread that is still joinable would call
    // std::terminate, and tearing down the fixture could wait on the held locks.
    std::_Exit(1);
  }
  player.join();
  host.join();
}

// Pixels of a 64 x 48 view showing the whole picture, on a mid-grey target.
class GLSimpleCropperDrawTest : public GLSimpleCropperCtrlTest {
 protected:
  void SetUp() override {
    GLSimpleCropperCtrlTest::SetUp();
    // Both size callbacks return the size of the target, so a fraction of the view maps straight
    // to its pixels: 0.25 of 64 is x = 16.
    controller_->SetViewCallbacks(nullptr, [] { return PairF(64, 48); }, [] { return PairF(64, 48); }, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    Target(64, 48, PIXEL_FORMAT_RGBA);
  }
  // Mid-grey leaves room both ways, so the veil shows as darker and the white lines as brighter.
  void Grey() {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  float Red(int x, int y) { return ReadPixel(x, y)[0]; }
};

TEST_F(GLSimpleCropperDrawTest, TheVeilDarkensOutsideTheGridDividesInsideAndHandlesSitOnTheFrame) {
  SetCropRect(*cropper_, PairF(0.5, 0.5), PairF(0.5, 0.5));
  Attach();
  Grey();
  controller_->Draw(0);
  // The crop spans x 16..48 and y 12..36 (bottom-left origin).
  for (auto [x, y] : {std::pair{2, 2}, std::pair{60, 24}, std::pair{32, 44}, std::pair{8, 40}}) {
    // The veil leaves 0.7 of the grey: 0.5 * 0.7 = 0.35.
    EXPECT_NEAR(Red(x, y), 0.35f, 0.02f) << "outside at " << x << "," << y;
  }
  // These points keep clear of the grid lines and the frame, so the plain grey must come through
  // unchanged.
  for (auto [x, y] : {std::pair{21, 16}, std::pair{32, 24}, std::pair{43, 32}}) {
    EXPECT_NEAR(Red(x, y), 0.5f, 0.02f) << "inside at " << x << "," << y;
  }
  // Thirds: x 26.7 and 37.3, y 20 and 28, in white at half opacity.
  auto brighter = [&](int x0, int x1, int y0, int y1) {
    // A line at x 26.7 may fall on pixel 26 or 27, so the brightest pixel of the range counts.
    float best = 0.0f;
    for (int x = x0; x <= x1; ++x) {
      for (int y = y0; y <= y1; ++y) best = std::max(best, Red(x, y));
    }
    return best;
  };
  // Half-opaque white over 0.5 gives 0.75 on a fully covered pixel; 0.58 still accepts a line
  // spread over two. Row 24 lies between the horizontal lines, so only the vertical one is
  // measured.
  EXPECT_GT(brighter(26, 27, 24, 24), 0.58f) << "left third";
  EXPECT_GT(brighter(37, 38, 24, 24), 0.58f) << "right third";
  EXPECT_GT(brighter(32, 32, 19, 20), 0.58f) << "lower third";
  EXPECT_GT(brighter(32, 32, 27, 28), 0.58f) << "upper third";
  // Orange corner arms, white edge bars.
  const RGBA corner = ReadPixel(21, 36);
  // The pixel lies on the top edge, 5 pixels right of the corner at 16; high red with low blue
  // tells the orange arm from a white bar.
  EXPECT_GT(corner[0], 0.9f);
  EXPECT_LT(corner[2], 0.2f);
  // Handles (bright, unlike the grey veil) at the four corners and edge midpoints.
  for (auto [x, y] : {std::pair{16, 12}, std::pair{48, 12}, std::pair{16, 36}, std::pair{48, 36}, std::pair{32, 12},
                      std::pair{32, 36}, std::pair{16, 24}, std::pair{48, 24}}) {
    float best = 0.0f;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const RGBA p = ReadPixel(x + dx, y + dy);
        // The brightest channel counts, so a white or an orange handle passes while the grey, at
        // 0.5 or less, cannot.
        best = std::max({best, p[0], p[1], p[2]});
      }
    }
    EXPECT_GT(best, 0.9f) << "handle at " << x << "," << y;
  }
}

TEST_F(GLSimpleCropperDrawTest, NothingIsDrawnWhenDisabledOrWithoutTheEffect) {
  SetCropRect(*cropper_, PairF(0.5, 0.5), PairF(0.5, 0.5));
  Attach();
  for (int round = 0; round < 2; ++round) {
    if (round == 0) controller_->SetEnabled(false);
    if (round == 1) {
      // Enabled again so that in this round only the missing effect can keep the view blank.
      controller_->SetEnabled(true);
      ctrl_->AttachEffect(nullptr);
    }
    Grey();
    controller_->Draw(0);
    // ASSERT stops at the first wrong pixel instead of reporting up to 64 * 48 = 3072 of them.
    for (const RGBA& p : Read(64, 48)) ASSERT_NEAR(p[0], 0.5f, 0.01f) << "round " << round;
  }
}

}  // namespace
