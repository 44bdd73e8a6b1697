// The control base's editing lifecycle, its answers without a host, the host services it
// reaches through its controller, and the popup record.

#include "OpenGL/GLController/GLCtrlBase.h"

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "CropTestSupport.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/PopupContent.h"
#include "gtest/gtest.h"

namespace {

// Stands in for a control under edit: the dragging flag is its whole editing state, and committing
// clears it. A test sets the flag, makes a call on the base and reads the flag back, so a false
// value proves that the base ended the edit through CommitEditing.
class EditingCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "EditingCtrl"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
  bool IsEditing() const override { return dragging; }
  void CommitEditing(bool) override {
    ++commits;
    dragging = false;
  }
  void AfterEditing(bool) override { ++afters; }
  bool dragging = false;
  int commits = 0;
  int afters = 0;
};

// Four edits end in this test, by hiding, by the usability check, by the release and by losing
// focus, but afters reaches only 3. The first two together add just one call to AfterEditing,
// while the last two add one each.
TEST(GLCtrlBase, EditsEndOnHideReleaseFocusOutAndWhenUnusable) {
  EditingCtrl ctrl;
  EXPECT_TRUE(ctrl.IsEnabled());
  EXPECT_FALSE(ctrl.IsHidden());
  EXPECT_TRUE(ctrl.IsActive());
  EXPECT_TRUE(ctrl.IsDrawNormal());
  ctrl.SetDrawNormal(false);
  EXPECT_FALSE(ctrl.IsDrawNormal());
  EXPECT_EQ(ctrl.GetDrawState(), 1);
  ctrl.SetDrawNormal(true);
  EXPECT_EQ(ctrl.GetDrawState(), 0);

  ctrl.dragging = true;
  // Disabling alone does not end an edit, and neither does SetHidden(false) on a control that is
  // already visible; the drag survives both although the control is no longer active.
  ctrl.SetEnabled(false);
  ctrl.SetHidden(false);
  EXPECT_TRUE(ctrl.dragging);
  EXPECT_FALSE(ctrl.IsActive());
  ctrl.SetEnabled(true);
  // Being enabled is not enough to be active: hiding makes the control inactive and commits the
  // running edit at once.
  ctrl.SetHidden(true);
  EXPECT_FALSE(ctrl.IsActive());
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.commits, 1);
  ctrl.SetEnabled(false);

  // Disabled: unusable unless an override says otherwise.
  const bool yes = true;
  ctrl.dragging = true;
  // The control is hidden as well as disabled at this point, and a true override still makes it
  // usable and leaves the drag alone.
  EXPECT_TRUE(ctrl.UpdateUsable(&yes));
  EXPECT_TRUE(ctrl.dragging);
  // Asking has a side effect: when the answer is false, the call itself ends the edit, so a
  // control may rely on it at the top of its drawing or event code.
  EXPECT_FALSE(ctrl.UpdateUsable());
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.afters, 1);
  // Visible again but still disabled since the step before the override, so the enabled check has
  // to fail on that flag alone.
  ctrl.SetHidden(false);
  EXPECT_FALSE(ctrl.UpdateEnabled());

  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  ctrl.dragging = true;
  // The return values differ although both calls end the edit: the release answers false and the
  // loss of focus answers true.
  EXPECT_FALSE(ctrl.mouseRelease(PairF(), 1, 0, shape));
  EXPECT_FALSE(ctrl.dragging);
  ctrl.dragging = true;
  EXPECT_TRUE(ctrl.focusOut());
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.afters, 3);
}

TEST(GLCtrlBase, QuestionsWithoutBlockEffectOrHostHaveFixedAnswers) {
  auto* ctrl = new EditingCtrl();
  // The controller has neither a device nor callbacks, so each answer below is the control's own
  // fallback.
  GLController controller(nullptr, nullptr, 0, ctrl);
  // Times that cannot be determined come back as -1, which a caller can tell from a real time of
  // 0.
  EXPECT_DOUBLE_EQ(ctrl->GetSettingTime(nullptr, nullptr, nullptr).Value(), -1.0);
  EXPECT_DOUBLE_EQ(ctrl->GetTransformTime(nullptr, nullptr).Value(), -1.0);
  EXPECT_EQ(ctrl->GetEffect(), nullptr);
  PairF centre, size;
  // Starts at 5 so that the 0 expected below proves that GetBlockRect writes the rotation instead
  // of leaving it as it was.
  ValueKey rotation = 5;
  ctrl->GetBlockRect(centre, size, rotation);
  // Centre 0.5 with size 1 reaches from 0 to 1 on both axes, so a control without a block covers
  // the whole unit area.
  EXPECT_TRUE(centre == PairF(0.5, 0.5));
  EXPECT_TRUE(size == PairF(1, 1));
  EXPECT_DOUBLE_EQ(rotation.Value(), 0.0);
  EXPECT_FALSE(ctrl->GetTransformerRect(centre, size, rotation));
  EXPECT_TRUE(ctrl->GetCursorPos() == PairF(-1, -1));
  EXPECT_EQ(ctrl->GetParams(), nullptr);
  // Nothing under the point and no block of its own: the pick keeps the block.
  EXPECT_FALSE(ctrl->SelectBlockAt(PairF(0.5, 0.5)));
  std::shared_ptr<Effect> effect;
  EXPECT_EQ(ctrl->GetBlockAt(PairF(0.5, 0.5), effect), nullptr);
  ShowingBlock shown;
  EXPECT_FALSE(ctrl->FindShowingBlock(shown));
  EXPECT_EQ(ctrl->GetVideoStream(nullptr), nullptr);
  EXPECT_TRUE(ctrl->GetVideoDisplaySize(nullptr) == PairF(1920, 1080));
  // The fallback is 0: neither the 700 passed in nor the -1 that the time queries above give.
  EXPECT_DOUBLE_EQ(ctrl->ConvertTime(nullptr, 700).Value(), 0.0);
  EXPECT_FALSE(ctrl->IsBlockSelectionLocked());
  // These three calls have no result to check; the test needs them only to return when there is no
  // callback to receive them and the block is null.
  ctrl->SetPlayerTime(700);
  ctrl->NotifyBlockSelected(nullptr);
  ctrl->SendItem(nullptr, GLCtrlItem{"item", PairF(), PairF()});

  GLCtrlParamMap params;
  // The key must equal the control's GetName(), because the controller gives a control the entry
  // stored under its name. The same shared object arrives, not a copy.
  params["EditingCtrl"] = std::make_shared<GLCtrlParam>();
  controller.SetParams(params);
  EXPECT_EQ(ctrl->GetParams(), params.Get("EditingCtrl"));
}

TEST(GLCtrlBase, HostServicesGoThroughTheControllerForTheShownBlock) {
  // A 640 x 360 stream turned a quarter: its display size is upright.
  class TurnedStream : public SizedVideoStream {
   public:
    TurnedStream() : SizedVideoStream(640, 360) { rotation_ = 90; }
  };
  auto stream = std::make_shared<TurnedStream>();
  auto video = std::make_shared<VideoAttribute>(nullptr, stream, EffectList{});
  auto attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), true, {video});
  auto block = std::make_shared<Block>(nullptr, attribute);
  // A block with an empty attribute list, so it has no video to find. Each call makes a distinct
  // block.
  auto bare = [] {
    return std::make_shared<Block>(nullptr, BlockAttribute::Create(nullptr, TimeKey(4000.0), true, {}));
  };
  auto other = bare();

  auto* ctrl = new EditingCtrl();
  GLController controller(nullptr, nullptr, 0, ctrl);
  std::vector<std::shared_ptr<Block>> converted;
  // Callbacks are matched by position, and the null arguments keep the places of those this test
  // does not need. The converter adds 500 so that a converted time can be told from the one passed
  // in.
  controller.SetTimeCallbacks(
      nullptr, nullptr,
      [&](std::shared_ptr<Block> b, ValueKey t) {
        converted.push_back(b);
        return t + 500;
      },
      [&] {
        // The control's block is deliberately second in the list. A search that took the first
        // entry would return value1 = 1, so the 2 expected below shows that the entry is chosen by
        // its block.
        std::vector<ShowingBlock> shown(2);
        shown[0].block = other;
        shown[0].value1 = 1;
        shown[1].block = block;
        shown[1].value1 = 2;
        return shown;
      },
      [&](std::shared_ptr<Block> b) -> std::shared_ptr<IBlockAttribute> {
        return b ? b->GetBlockAttribute() : nullptr;
      },
      nullptr);
  std::vector<ValueKey> playerTimes;
  std::vector<std::shared_ptr<Block>> selected;
  std::vector<std::string> items;
  controller.SetEditCallbacks(
      nullptr, nullptr, [&](std::shared_ptr<Block> b) { selected.push_back(b); }, nullptr, nullptr,
      [&](ValueKey t) { playerTimes.push_back(t); },
      [&](std::shared_ptr<void> object, GLCtrlItem item) {
        // The object arrives as a shared_ptr<void>, and comparing it with block compares
        // addresses. The suffix therefore appears only if the very same object came through.
        items.push_back(item.name + (object == block ? " with the block" : ""));
      },
      nullptr, nullptr, nullptr);

  ShowingBlock shown;
  EXPECT_FALSE(ctrl->FindShowingBlock(shown));  // no block of its own yet
  ctrl->SetBlock(block);
  ASSERT_TRUE(ctrl->FindShowingBlock(shown));
  EXPECT_EQ(shown.block, block);
  EXPECT_DOUBLE_EQ(shown.value1.Value(), 2.0);
  // A fresh block that is in neither list entry: the lookup must fail even though other blocks are
  // showing.
  ctrl->SetBlock(bare());  // not shown
  EXPECT_FALSE(ctrl->FindShowingBlock(shown));
  ctrl->SetBlock(block);

  // A null argument means the control's own block, here the one with the turned stream.
  EXPECT_EQ(ctrl->GetVideoStream(nullptr), stream);
  EXPECT_TRUE(ctrl->GetVideoDisplaySize(nullptr) == PairF(360, 640));
  // A block that is named but has no video does not fall back to the control's own: the stream is
  // null and the size is the default 1920 x 1080.
  EXPECT_EQ(ctrl->GetVideoStream(other), nullptr);
  EXPECT_TRUE(ctrl->GetVideoDisplaySize(other) == PairF(1920, 1080));

  // The time makes a round trip through two callbacks: 1000 goes to the converter, comes back as
  // 1500, and that value is what the player callback receives.
  ctrl->SetPlayerTime(ctrl->ConvertTime(block, 1000));
  EXPECT_EQ(converted, std::vector<std::shared_ptr<Block>>{block});
  ASSERT_EQ(playerTimes.size(), 1u);
  EXPECT_DOUBLE_EQ(playerTimes[0].Value(), 1500.0);

  ctrl->NotifyBlockSelected(other);
  EXPECT_EQ(selected, std::vector<std::shared_ptr<Block>>{other});
  ctrl->SendItem(block, GLCtrlItem{"item", PairF(0.1, 0.2), PairF(0.3, 0.4)});
  EXPECT_EQ(items, std::vector<std::string>{"item with the block"});

  EXPECT_FALSE(ctrl->IsBlockSelectionLocked());
  // The lock is kept by the controller, and the control reads its current state, so locking and
  // unlocking show up without any call on the control.
  controller.LockBlockSelection();
  EXPECT_TRUE(ctrl->IsBlockSelectionLocked());
  controller.UnlockBlockSelection();
  EXPECT_FALSE(ctrl->IsBlockSelectionLocked());
}

TEST(GLCtrlBase, OnlyTheFirstPopupOfAGestureIsShownOnceAfterTheRelease) {
  class PopupCtrl : public EditingCtrl {
   public:
    // ExecPopup passes the content to the host's popup callback and returns its choices. Keeping
    // them in chosen shows that the answer travels back to the control that asked.
    void ShowPopup(PopupContent& content) override { chosen = ExecPopup(content); }
    std::vector<int> chosen;
  };
  auto* ctrl = new PopupCtrl();
  GLController controller(nullptr, nullptr, 0, ctrl);
  std::vector<std::string> shown;
  controller.SetEditCallbacks(nullptr, nullptr, nullptr,
                              [&](const PopupContent& content) {
                                shown.push_back(content.text);
                                return std::vector<int>{1};
                              },
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  PopupContent first;
  first.text = "first";
  first.children.push_back(PopupContent());
  // Clearing the copy's children must leave the one child of first in place.
  PopupContent copy = first;
  copy.children.clear();
  EXPECT_EQ(first.children.size(), 1u);  // copies are deep
  EXPECT_EQ(first.type, 2);
  EXPECT_FALSE(first.enabled);
  PopupContent second;
  second.text = "second";

  // Without a control the request must not take the single place for a popup; if it did, "second"
  // would be recorded first and shown.
  controller.RecordPopup(nullptr, second);  // ignored
  ctrl->RecordPopup(first);
  ctrl->RecordPopup(second);  // the first request wins
  // The first release shows the recorded popup and uses the record up, so the second release finds
  // none and shown keeps one entry.
  controller.mouseRelease(PairF(0.5, 0.5), 2, 0);
  controller.mouseRelease(PairF(0.5, 0.5), 2, 0);
  EXPECT_EQ(shown, std::vector<std::string>{"first"});
  EXPECT_EQ(ctrl->chosen, std::vector<int>{1});
}

}  // namespace
