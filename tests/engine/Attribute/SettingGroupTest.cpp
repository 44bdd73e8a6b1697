/*
 * Checks how a setting group keeps the set of its enabled indexes and how EnableCmd on an item
 * turns a change of that set into a command with undo. The kind given to CreateSettingGroup
 * decides the behaviour: one choice at a time, independent switches (kind 1), or a plain group
 * that switches nothing. The fixture attaches an effect to a block for the commands to work on and
 * records what the block's sender delivers. The last two tests cover the JSON form of nested
 * groups and the copying of state from one group tree to another.
 */
#include "Attribute/SettingGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/SettingItemCmd.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"

using namespace effecttest;

namespace {

// The item belongs to no group until AddItemToGroup is called, and the "loose" checks below depend
// on that.
std::shared_ptr<SettingItem> Item(const std::string& name) {
  auto item = std::make_shared<SettingItem>();
  item->SetName(name);
  return item;
}

// A group of kind with items a, b, c, and an attached effect whose block sender counts events.
class SettingGroupTest : public ::testing::Test {
 protected:
  // Indexes follow the order of adding, so a, b and c are 0, 1 and 2 throughout the tests.
  std::shared_ptr<SettingGroup> MakeGroup(int32_t kind) {
    auto group = Effect::CreateSettingGroup(kind, "Pattern");
    for (const char* name : {"a", "b", "c"}) Effect::AddItemToGroup(group, Item(name));
    return group;
  }

  void SetUp() override {
    events = std::make_shared<EventManagerSender>();
    // The fixture travels as an untyped pointer and is cast back to the same type it was passed
    // as. An event that is not an AttributeEvent is stored as null, so the size of received still
    // counts it.
    events->Add([](void* user, std::shared_ptr<EventParams> params) {
      static_cast<SettingGroupTest*>(user)->received.push_back(std::dynamic_pointer_cast<AttributeEvent>(params));
    }, this, "test");
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{});
    block = BlockAttribute::Create(events, std::make_shared<ShiftDuration>(), {attribute});
    effect = MakeEffect(MakeKind("E"));
    // The effect is added after the block exists; the attribute starts with an empty effect map.
    attribute->AppendAddedEffect(effect);
  }

  std::shared_ptr<EventManager> events;
  std::shared_ptr<VideoAttribute> attribute;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<TestEffect> effect;
  std::vector<std::shared_ptr<AttributeEvent>> received;
};

}  // namespace

TEST_F(SettingGroupTest, ExclusiveGroupSelectsItsFirstItemAndOnlySwitchesOn) {
  auto group = MakeGroup(SettingGroup::kExclusive);
  // The first item is selected without any call, so an exclusive group that has items starts with
  // a choice. Switching that item off is refused below, which keeps it so.
  EXPECT_EQ(group->GetSelectedItem(), group->GetItem(0));
  EXPECT_EQ(group->GetItem(1)->GetParentGroup(), group);
  EXPECT_EQ(group->GetItem(2)->GetIndex(), 2);
  EXPECT_EQ(group->GetItem(3), nullptr);
  EXPECT_EQ(group->GetItem(0)->EnableCmd(effect, false), nullptr);
  EXPECT_EQ(group->GetItem(0)->EnableCmd(effect, true), nullptr);  // already selected
  EXPECT_EQ(group->GetItem(0)->EnableCmd(nullptr, true), nullptr);
  // Index 3 is one past the last item. The call is refused and the earlier selection stays.
  EXPECT_FALSE(group->SetIndexEnabled(3, true));
  EXPECT_TRUE(group->GetItem(0)->IsEnabled());
  EXPECT_FALSE(group->GetItem(1)->IsEnabled());
  // An item without a group counts as enabled but cannot be switched, neither directly nor by a
  // command.
  EXPECT_TRUE(Item("loose")->IsEnabled());
  EXPECT_FALSE(Item("loose")->SetEnabled(true));
  EXPECT_EQ(Item("loose")->EnableCmd(effect, true), nullptr);
}

TEST_F(SettingGroupTest, UndoOfAnExclusiveChoiceRestoresThePreviousChoice) {
  auto group = MakeGroup(SettingGroup::kExclusive);
  // Item 1 is chosen first so that undo has to return to the previous choice; with the default
  // item 0 a plain reset would pass as well.
  ASSERT_TRUE(group->SetIndexEnabled(1, true));
  auto command = group->GetItem(2)->EnableCmd(effect, true);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetName(), "SettingItemCmd");
  EXPECT_EQ(command->Description(), "SettingItemCmd");
  EXPECT_EQ(group->GetEnabledIndexes(), (std::set<uint64_t>{2}));
  // EnableCmd has already selected item 2, so this first Execute leaves the choice alone and
  // delivers the event.
  EXPECT_TRUE(command->Execute(true));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0]->affectDataOrganization);
  EXPECT_FALSE(received[0]->affectTimelineBlock);

  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(group->GetSelectedItem(), group->GetItem(1));
  EXPECT_TRUE(command->Execute(false));
  EXPECT_EQ(group->GetSelectedItem(), group->GetItem(2));
  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(group->GetSelectedItem(), group->GetItem(1));
  EXPECT_EQ(received.size(), 4u);
}

TEST_F(SettingGroupTest, SwitchGroupTurnsItemsOnAndOffIndependently) {
  auto group = MakeGroup(1);
  EXPECT_EQ(group->GetSelectedItem(), nullptr);
  EXPECT_TRUE(group->GetEnabledIndexes().empty());
  // The enabled set goes from {} to {0} by this command, to {0, 2} by a direct SetEnabled that
  // gives no command, and back to {0} by the second command. Undoing the second gives {0, 2}
  // again; after undoing the first, only item 0 is checked.
  auto command = group->GetItem(0)->EnableCmd(effect, true);
  ASSERT_TRUE(command);
  ASSERT_TRUE(group->GetItem(2)->SetEnabled(true));
  EXPECT_EQ(group->GetEnabledIndexes(), (std::set<uint64_t>{0, 2}));
  EXPECT_EQ(group->GetItem(0)->EnableCmd(effect, true), nullptr);
  auto off = group->GetItem(2)->EnableCmd(effect, false);
  ASSERT_TRUE(off);
  EXPECT_EQ(group->GetEnabledIndexes(), (std::set<uint64_t>{0}));
  EXPECT_TRUE(off->Unexecute());
  EXPECT_EQ(group->GetEnabledIndexes(), (std::set<uint64_t>{0, 2}));
  EXPECT_TRUE(command->Unexecute());  // undone in stack order
  EXPECT_FALSE(group->GetItem(0)->IsEnabled());
  EXPECT_TRUE(command->Execute(false));
  EXPECT_TRUE(group->GetItem(0)->IsEnabled());
}

TEST_F(SettingGroupTest, PlainGroupEnablesEverythingAndSwitchesNothing) {
  auto group = MakeGroup(SettingGroup::kPlain);
  // The loop runs to index 4 although the group has three items: a plain group does not check the
  // range.
  for (uint64_t i = 0; i < 5; ++i) EXPECT_TRUE(group->IsIndexEnabled(i));
  for (bool enable : {true, false}) EXPECT_EQ(group->GetItem(1)->EnableCmd(effect, enable), nullptr);
  EXPECT_EQ(group->GetSelectedItem(), nullptr);
  Effect::AddNoneItem(group);
  EXPECT_EQ(group->GetItemCount(), 3u);  // "None" only goes into exclusive groups
}

TEST_F(SettingGroupTest, JsonHoldsTheEnabledSetAndTheSubGroupsInItemOrder) {
  auto root = Effect::CreateSettingGroup(1, "Root");
  Effect::AddItemToGroup(root, Item("x"));
  auto sub = MakeGroup(SettingGroup::kExclusive);
  Effect::AddItemToGroup(root, sub);
  root->SetIndexEnabled(1, true);
  sub->SetIndexEnabled(2, true);
  EXPECT_EQ(settingtest::Json(*effect).find("SettingGroupValue"), std::string::npos);
  rapidjson::Document doc;
  // ChildrenGroup has one entry for each item, in item order: null for an ordinary item, an object
  // for a sub-group. Root holds x at 0 and the sub-group at 1, which gives [null, {...}].
  EXPECT_EQ(settingtest::ToText(root->Serialize(doc)),
            R"({"EnableIndexs":[1],"ChildrenGroup":[null,{"EnableIndexs":[2],"ChildrenGroup":[null,null,null]}]})");
  // The search goes down into sub-groups but matches only ordinary items here; the sub-group's own
  // name, "Pattern", is not found.
  EXPECT_EQ(root->FindItem("c"), sub->GetItem(2));
  EXPECT_EQ(root->FindItem("Pattern"), nullptr);
  EXPECT_EQ(root->FindItem("x"), root->GetItem(0));

  // Entries are matched to items by position. The first belongs to the ordinary item x and has no
  // effect, the second sets the sub-group to {5}, and the third has no item at all. Index 5 is
  // kept in both sets although neither group has that many items.
  root->Unserialize(*settingtest::Parse(R"({"EnableIndexs":[0,5],"ChildrenGroup":[{"EnableIndexs":[]},{"EnableIndexs":[5],"ChildrenGroup":[]},{}]})"));
  EXPECT_EQ(root->GetEnabledIndexes(), (std::set<uint64_t>{0, 5}));
  EXPECT_EQ(sub->GetEnabledIndexes(), (std::set<uint64_t>{5}));
  EXPECT_EQ(sub->GetSelectedItem(), nullptr);  // an index past the items matches none

  // A missing ChildrenGroup, an EnableIndexs that is not an array, and a root that is not an
  // object each leave the earlier set in place.
  for (const char* text : {R"({"EnableIndexs":[1]})", R"({"EnableIndexs":1,"ChildrenGroup":[]})", R"([])"}) {
    root->Unserialize(*settingtest::Parse(text));
    EXPECT_EQ(root->GetEnabledIndexes(), (std::set<uint64_t>{0, 5}));
  }
}

TEST_F(SettingGroupTest, CopyStateTakesTheSetOnlyFromAGroupOfEqualSizeButAlwaysRecurses) {
  // The sub-group is always item 0, so extra items change the size of the root without moving it,
  // and the static casts of item 0 below hold.
  auto makeTree = [this](size_t extraItems) {
    auto root = Effect::CreateSettingGroup(1, "Root");
    Effect::AddItemToGroup(root, MakeGroup(SettingGroup::kExclusive));
    for (size_t i = 0; i < extraItems; ++i) Effect::AddItemToGroup(root, Item("i"));
    return root;
  };
  auto target = makeTree(1);
  auto source = makeTree(2);
  source->SetIndexEnabled(2, true);
  std::static_pointer_cast<SettingGroup>(source->GetItem(0))->SetIndexEnabled(1, true);
  // The target root has 2 items and the source 3, so the source's {2} is not taken over. The
  // result is still true, because it reports a change anywhere in the tree; a second copy finds
  // nothing left to change and returns false.
  EXPECT_TRUE(target->CopyState(source));  // the sub-group's choice changed
  EXPECT_TRUE(target->GetEnabledIndexes().empty());
  EXPECT_EQ(std::static_pointer_cast<SettingGroup>(target->GetItem(0))->GetSelectedItem()->GetName(), "b");
  EXPECT_FALSE(target->CopyState(source));

  auto same = makeTree(2);
  EXPECT_TRUE(same->CopyState(source));
  EXPECT_EQ(same->GetEnabledIndexes(), (std::set<uint64_t>{2}));
  // A null source counts as no change and does not clear the set.
  EXPECT_FALSE(same->CopyState(nullptr));
  EXPECT_EQ(same->GetEnabledIndexes(), (std::set<uint64_t>{2}));
}
