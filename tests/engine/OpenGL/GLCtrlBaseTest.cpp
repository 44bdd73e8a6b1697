// The control base's editing lifecycle, its answers without a host, and the popup record.

#include "OpenGL/GLController/GLCtrlBase.h"

#include <memory>
#include <string>

#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/PopupContent.h"
#include "gtest/gtest.h"

namespace {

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

TEST(GLCtrlBase, EditsEndOnHideReleaseFocusOutAndWhenUnusable) {
  EditingCtrl ctrl;
  EXPECT_TRUE(ctrl.IsEnabled());
  EXPECT_FALSE(ctrl.IsHidden());
  EXPECT_EQ(ctrl.GetDrawState(), 0);

  ctrl.dragging = true;
  ctrl.SetEnabled(false);
  ctrl.SetHidden(false);
  EXPECT_TRUE(ctrl.dragging);
  ctrl.SetHidden(true);
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.commits, 1);

  // Disabled: unusable unless an override says otherwise.
  const bool yes = true;
  ctrl.dragging = true;
  EXPECT_TRUE(ctrl.UpdateUsable(&yes));
  EXPECT_TRUE(ctrl.dragging);
  EXPECT_FALSE(ctrl.UpdateUsable());
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.afters, 1);
  ctrl.SetHidden(false);
  EXPECT_FALSE(ctrl.UpdateEnabled());

  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  ctrl.dragging = true;
  EXPECT_FALSE(ctrl.mouseRelease(PairF(), 1, 0, shape));
  EXPECT_FALSE(ctrl.dragging);
  ctrl.dragging = true;
  EXPECT_TRUE(ctrl.focusOut());
  EXPECT_FALSE(ctrl.dragging);
  EXPECT_EQ(ctrl.afters, 3);
}

TEST(GLCtrlBase, QuestionsWithoutBlockEffectOrHostHaveFixedAnswers) {
  auto* ctrl = new EditingCtrl();
  GLController controller(nullptr, nullptr, 0, ctrl);
  EXPECT_DOUBLE_EQ(ctrl->GetSettingTime(nullptr, nullptr, nullptr).Value(), -1.0);
  EXPECT_DOUBLE_EQ(ctrl->GetTransformTime(nullptr, nullptr).Value(), -1.0);
  EXPECT_EQ(ctrl->GetEffect(), nullptr);
  PairF centre, size;
  ValueKey rotation = 5;
  ctrl->GetBlockRect(centre, size, rotation);
  EXPECT_TRUE(centre == PairF(0.5, 0.5));
  EXPECT_TRUE(size == PairF(1, 1));
  EXPECT_DOUBLE_EQ(rotation.Value(), 0.0);
  EXPECT_FALSE(ctrl->GetTransformerRect(centre, size, rotation));
  EXPECT_TRUE(ctrl->GetCursorPos() == PairF(-1, -1));
  EXPECT_EQ(ctrl->GetParams(), nullptr);
  // Nothing under the point and no block of its own: the pick keeps the block.
  EXPECT_FALSE(ctrl->SelectBlockAt(PairF(0.5, 0.5)));

  GLCtrlParamMap params;
  params["EditingCtrl"] = std::make_shared<GLCtrlParam>();
  controller.SetParams(params);
  EXPECT_EQ(ctrl->GetParams(), params.Get("EditingCtrl"));
}

TEST(GLCtrlBase, OnlyTheFirstPopupOfAGestureIsShownOnceAfterTheRelease) {
  class PopupCtrl : public EditingCtrl {
   public:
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
  PopupContent copy = first;
  copy.children.clear();
  EXPECT_EQ(first.children.size(), 1u);  // copies are deep
  EXPECT_EQ(first.type, 2);
  EXPECT_FALSE(first.enabled);
  PopupContent second;
  second.text = "second";

  controller.RecordPopup(nullptr, second);  // ignored
  ctrl->RecordPopup(first);
  ctrl->RecordPopup(second);  // the first request wins
  controller.mouseRelease(PairF(0.5, 0.5), 2, 0);
  controller.mouseRelease(PairF(0.5, 0.5), 2, 0);
  EXPECT_EQ(shown, std::vector<std::string>{"first"});
  EXPECT_EQ(ctrl->chosen, std::vector<int>{1});
}

}  // namespace
