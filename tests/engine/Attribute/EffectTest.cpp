/*
 * Checks how an effect is named and numbered, holds its children and mask, reads and writes JSON,
 * copies, follows block edits and supports undo. The fixture attaches a parent effect to a video
 * attribute in a block whose sender records events; detached effects serve as copy sources or as
 * cases that must be refused. Command forms apply their change at once and return a command that
 * swaps whole states. Such a command finds its effect by name, so the effect must stay attached
 * for undo and redo to work.
 */
#include "Attribute/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/SettingGroup.h"
#include "Attribute/SettingItem.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

using namespace effecttest;
using settingtest::Json;
using settingtest::Parse;

namespace {

// The JSON with the mask's, which the effect's own JSON does not hold.
std::string State(const std::shared_ptr<Effect>& effect) {
  // The fixed text for an absent mask makes gaining or losing one visible in the comparison.
  auto mask = effect->GetMaskEffect();
  return Json(*effect) + (mask ? Json(*mask) : std::string("no mask"));
}

// Names contain the ids, so comparing this list checks the order and the numbering of the children
// together.
std::vector<std::string> Names(const std::vector<std::shared_ptr<Effect>>& effects) {
  std::vector<std::string> names;
  for (auto& effect : effects) names.push_back(effect->GetName());
  return names;
}

// A parent effect ("P", accepting children of "C") as the only added effect of a video
// attribute in a block with a timing and an event sender that records what it gets.
class AttachedEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    childKind = MakeKind("C");
    KindOptions options;
    // This list decides which kinds the parent accepts; tests use a kind outside it, such as "X",
    // to provoke a refusal.
    options.childKinds = {childKind};
    options.group = true;
    parentKind = MakeKind("P", options);
    events = std::make_shared<EventManagerSender>();
    // The sender gets the fixture as a bare pointer, so no event may be sent after the fixture is
    // gone. Parameters that are not an AttributeEvent would be recorded as null.
    events->Add(
        [](void* user, std::shared_ptr<EventParams> params) {
          static_cast<AttachedEffectTest*>(user)->received.push_back(std::dynamic_pointer_cast<AttributeEvent>(params));
        },
        this, "test");
    duration = std::make_shared<ShiftDuration>();
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{});
    block = BlockAttribute::Create(events, duration, {attribute});
    effect = MakeEffect(parentKind);
    // Attaching also numbers the effect, which is why the tests expect the name "P_1" and children
    // named "C_1_" plus their own id.
    attribute->AppendAddedEffect(effect);
  }

  // Position -1 appends. The result is null when creation is refused.
  std::shared_ptr<Effect> AddChild() { return effect->CreateChild(childKind, -1); }

  std::shared_ptr<VideoKind> childKind;
  std::shared_ptr<VideoKind> parentKind;
  std::shared_ptr<EventManager> events;
  std::shared_ptr<ShiftDuration> duration;
  std::shared_ptr<VideoAttribute> attribute;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<TestEffect> effect;
  // Events gather over the whole test and are not cleared between steps, so the expected sizes are
  // running totals.
  std::vector<std::shared_ptr<AttributeEvent>> received;
};

}  // namespace

// The name is the uuid followed by the ancestors' ids from the outermost inwards and then the
// effect's own id, so V_3_2_1 is child 1 of child 2 of effect 3. The first id sticks: assigning 7
// after 3 has no effect.
TEST(EffectTest, NameIsTheResourceUuidUntilNumberedOnceWithTheAncestorIds) {
  auto kind = MakeKind("U");
  auto effect = MakeEffect(kind);
  EXPECT_EQ(effect->GetName(), "U");
  effect->AssignId(3);
  EXPECT_EQ(effect->GetName(), "U_3");
  effect->AssignId(7);
  EXPECT_EQ(effect->GetName(), "U_3");
  EXPECT_EQ(effect->GetUniqueId(), 3u);

  auto childKind = MakeKind("V");
  auto child = MakeEffect(childKind);
  child->SetParentEffect(effect.get());
  child->AssignId(2);
  EXPECT_EQ(child->GetName(), "V_3_2");
  auto grandChild = MakeEffect(childKind);
  grandChild->SetParentEffect(child.get());
  grandChild->AssignId(1);
  EXPECT_EQ(grandChild->GetName(), "V_3_2_1");
}

// An effect has either an attribute or an effect as its parent, and the first one set wins. Later
// calls are ignored without an error, including the null that might be expected to detach it.
TEST(EffectTest, AParentIsSetOnlyOnceAndOfOneKind) {
  auto kind = MakeKind("U");
  auto attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{});
  auto parent = MakeEffect(kind);
  auto effect = MakeEffect(kind, attribute.get());
  effect->SetParentEffect(parent.get());
  effect->SetParentAttribute(nullptr);
  EXPECT_EQ(effect->GetParentEffect(), nullptr);
  EXPECT_EQ(effect->GetParentAttribute(), attribute);
  auto child = MakeEffect(kind);
  child->SetParentEffect(effect.get());
  child->SetParentAttribute(attribute.get());
  EXPECT_EQ(child->GetParentEffect(), effect);
  EXPECT_EQ(child->GetParentAttribute(), attribute);  // through the parent effect
  // The attribute was never placed in a block, so the search upwards ends in null and does not
  // fail.
  EXPECT_EQ(child->GetBlockAttribute(), nullptr);
}

// Looking up an unknown id gives null, while an index past the last setting throws.
TEST(EffectTest, SettingsAreFoundByIdAndTheEnableSwitchDecidesIsEnabled) {
  KindOptions options;
  options.enableSwitch = true;
  auto switched = MakeEffect(MakeKind("S", options));
  EXPECT_EQ(switched->FindSetting("fileValue"), switched->GetSettingBase(1));
  EXPECT_EQ(switched->FindSetting("nothing"), nullptr);
  EXPECT_THROW(switched->GetSettingBase(3), BVException);
  EXPECT_TRUE(switched->IsEnabled(TimeKey(0.0)));
  EXPECT_TRUE(switched->SetEnabled(false, TimeKey(0.0)));
  EXPECT_FALSE(switched->IsEnabled(TimeKey(0.0)));

  auto plain = MakeEffect(MakeKind("P"));
  EXPECT_EQ(plain->GetEnableSetting(), nullptr);
  EXPECT_TRUE(plain->IsEnabled(TimeKey(0.0)));
  // Without a switch setting the effect counts as enabled and cannot be turned off; false tells
  // the caller that nothing was changed.
  EXPECT_FALSE(plain->SetEnabled(false, TimeKey(0.0)));
}

TEST_F(AttachedEffectTest, ChildrenAreNumberedAfterTheHighestSiblingAndInsertedWherePlaced) {
  auto first = AddChild();
  auto second = AddChild();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Names(effect->GetChildren()), (std::vector<std::string>{"C_1_1", "C_1_2"}));

  struct Case {
    int position;
    size_t expectedIndex;
  };
  // Starting from two children, position 10 is cut to the end and lands at index 2, -1 appends at
  // index 3, and 0 and 2 insert in front of what is there. The cases build on each other, so their
  // order matters.
  for (const Case& c : {Case{10, 2}, Case{-1, 3}, Case{0, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.position);
    auto child = MakeEffect(childKind);
    ASSERT_TRUE(effect->InsertChild(child, c.position));
    EXPECT_EQ(effect->GetChildren()[c.expectedIndex], child);
  }
  // Ids follow the order of insertion, not the position. The four inserts received 3, 4, 5 and 6,
  // and the one appended with -1, number 4, is still last.
  EXPECT_EQ(effect->GetChildren().back()->GetUniqueId(), 4u);
  EXPECT_FALSE(effect->InsertChild(MakeEffect(MakeKind("X")), 0));
  // Two children from the start and four inserts; the refused kind added nothing.
  EXPECT_EQ(effect->GetChildren().size(), 6u);
  EXPECT_TRUE(effect->CanAddChildren());
  EXPECT_FALSE(MakeEffect(childKind)->CanAddChildren());
}

// Each failure gives null instead of an exception: no kind, a kind the parent does not accept, a
// resource that makes no effect, and a parent outside any block.
TEST_F(AttachedEffectTest, ChildCreationNeedsABlockAKindAndAResourceThatMakesOne) {
  EXPECT_EQ(effect->CreateChild(nullptr, -1), nullptr);
  EXPECT_EQ(effect->CreateChild(MakeKind("X"), -1), nullptr);
  childKind->refuse = true;
  EXPECT_EQ(effect->CreateChild(childKind, -1), nullptr);
  // The kind must work again, otherwise the last check could pass for the wrong reason and not
  // because the parent is detached.
  childKind->refuse = false;
  auto detached = MakeEffect(parentKind);
  EXPECT_EQ(detached->CreateChild(childKind, -1), nullptr);
}

TEST_F(AttachedEffectTest, ChildOrderAcceptsOnlyAPermutationOfTheChildren) {
  auto a = AddChild();
  auto b = AddChild();
  auto c = AddChild();
  EXPECT_TRUE(effect->SetChildrenOrder({c, a, b}));
  EXPECT_EQ(effect->GetChildren(), (std::vector<std::shared_ptr<Effect>>{c, a, b}));
  // The lists are too short, too long with a repeat, of the right length with a repeat, and of the
  // right length with a stranger. A check of the length alone would let the last two through,
  // losing b from the children.
  for (const auto& bad : std::vector<std::vector<std::shared_ptr<Effect>>>{
           {c, a}, {c, a, b, a}, {c, a, a}, {c, a, MakeEffect(childKind)}}) {
    EXPECT_FALSE(effect->SetChildrenOrder(bad));
  }
  // The refused lists left the last accepted order as it was.
  EXPECT_EQ(effect->GetChildren(), (std::vector<std::shared_ptr<Effect>>{c, a, b}));
  EXPECT_TRUE(effect->RemoveChild(a));
  EXPECT_FALSE(effect->RemoveChild(a));
}

TEST_F(AttachedEffectTest, JsonCarriesSettingsChildrenAndGroupAndReadsThemBack) {
  effect->Strength()->SetValue(TimeKey(0.0), 7);
  auto child = AddChild();
  std::static_pointer_cast<TestEffect>(child)->Strength()->SetValue(TimeKey(0.0), 9);
  effect->GetSettingGroup()->SetIndexEnabled(2, true);
  rapidjson::Document doc;
  rapidjson::Value json = effect->Serialize(doc);
  EXPECT_EQ(settingtest::MemberNames(json), (std::vector<std::string>{"settings", "children", "SettingGroupValue"}));
  // Settings are stored under their ids, so renaming an id cuts the link to JSON already written.
  EXPECT_EQ(settingtest::MemberNames(json["settings"]), (std::vector<std::string>{"strength", "fileValue"}));
  ASSERT_EQ(json["children"].Size(), 1u);
  EXPECT_STREQ(json["children"][0]["Resource"].GetString(), "C");

  auto other = MakeEffect(parentKind);
  // The receiver has to be attached before it reads, because making children needs a block. A
  // detached effect could not rebuild the child from the JSON.
  attribute->AppendAddedEffect(other);
  other->Unserialize(json);
  EXPECT_EQ(other->Strength()->GetValue(TimeKey(0.0)), 7);
  ASSERT_EQ(other->GetChildren().size(), 1u);
  EXPECT_EQ(std::static_pointer_cast<TestEffect>(other->GetChildren()[0])->Strength()->GetValue(TimeKey(0.0)), 9);
  // Index 2 was enabled in the source, and the reader must arrive at the same selected item.
  EXPECT_EQ(other->GetSettingGroup()->GetSelectedItem()->GetName(), "fileValue");
}

TEST_F(AttachedEffectTest, ReadingSkipsWhatItCannotUse) {
  AddChild();
  const std::string before = Json(*effect);
  // Each text is unusable in another way: no settings, a setting without its value, an array in
  // place of the object, and settings that are not an object. Even the last, which has a valid
  // empty children array, must not drop the existing child.
  for (const char* text : {R"({})", R"({"settings":{"strength":{}}})", R"([1])", R"({"settings":1,"children":[]})"}) {
    SCOPED_TRACE(text);
    effect->Unserialize(*Parse(text));
    EXPECT_EQ(Json(*effect), before);
  }

  // Children that are not an array: settings are read, children end up empty, the group is
  // not read.
  rapidjson::Document doc;
  rapidjson::Value json = effect->Serialize(doc);
  json["settings"]["strength"]["constantValue"].SetInt(4);
  json["children"].SetString("x");
  // The JSON now selects index 1, so finding index 0 afterwards proves that the group was not
  // read.
  json["SettingGroupValue"]["EnableIndexs"][0].SetUint64(1);
  effect->Unserialize(json);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 4);
  EXPECT_TRUE(effect->GetChildren().empty());
  EXPECT_EQ(effect->GetSettingGroup()->GetSelectedItem()->GetIndex(), 0);

  // Unknown kinds and incomplete entries are skipped; the rest are made in order.
  effect->Unserialize(*Parse(
      R"({"settings":{},"children":[{"Resource":"C","Effect":{}},{"Resource":"X","Effect":{}},)"
      R"({"Effect":{}},{"Resource":"C","Effect":{}},{"Resource":"C","Effect":{}}]})"));
  // Of the five entries, "X" is not accepted and one has no Resource. The skipped entries use up
  // no ids, so the remaining three are numbered 1 to 3 without gaps.
  EXPECT_EQ(Names(effect->GetChildren()), (std::vector<std::string>{"C_1_1", "C_1_2", "C_1_3"}));
}

TEST_F(AttachedEffectTest, ResetRestoresDefaultsDropsTheMaskAndKeepsOnlyTheFirstChild) {
  auto first = AddChild();
  AddChild();
  AddChild();
  auto event = std::make_shared<AttributeEvent>();
  // The settings already have their defaults, so the true comes from dropping two of the three
  // children.
  EXPECT_TRUE(effect->Reset(event));
  EXPECT_EQ(effect->GetChildren(), (std::vector<std::shared_ptr<Effect>>{first}));
  // The event's flag follows from the settings that were changed, not from the removal of
  // children, so it is still false here.
  EXPECT_FALSE(event->affectDataOrganization);

  // The setting must carry the flag before the reset, because the reset passes it on to the event
  // when the value 3 goes back to 1.
  effect->Strength()->SetAffectDataOrgnization(true);
  effect->Strength()->SetValue(TimeKey(0.0), 3);
  auto mask = MakeEffect(childKind);
  effect->SetMaskEffect(mask);
  // The mask is numbered apart from the children and gets the same name as the first child, so a
  // name alone does not tell a mask from a child.
  EXPECT_EQ(mask->GetName(), "C_1_1");
  EXPECT_EQ(mask->GetParentEffect(), effect);
  EXPECT_TRUE(effect->Reset(event));
  EXPECT_TRUE(event->affectDataOrganization);
  EXPECT_FALSE(event->affectTimelineBlock);
  EXPECT_EQ(effect->GetMaskEffect(), nullptr);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);
  // Nothing is left to restore, and a null event is accepted by a caller that does not need the
  // flags.
  EXPECT_FALSE(effect->Reset(nullptr));
}

TEST_F(AttachedEffectTest, CopyKeepsSettingObjectsOfEqualIdsAndClonesOtherwise) {
  auto source = MakeEffect(parentKind);
  source->Strength()->SetValue(TimeKey(0.0), 6);
  source->SetTitle("title");
  source->SetTag("tag");
  source->SetMaskEffect(MakeEffect(childKind));
  source->InsertChild(MakeEffect(childKind), -1);
  source->GetSettingGroup()->SetIndexEnabled(1, true);
  // The pointer is kept to show that Copy writes into the existing setting objects when the ids
  // match. Code that holds a setting pointer goes on seeing the effect's current value after such
  // a copy.
  auto keptSetting = effect->Strength();
  ASSERT_TRUE(effect->Copy(source));
  EXPECT_EQ(effect->Strength(), keptSetting);
  EXPECT_EQ(keptSetting->GetValue(TimeKey(0.0)), 6);
  EXPECT_EQ(effect->GetTitle(), "title");
  EXPECT_EQ(effect->GetTag(), "tag");
  EXPECT_EQ(effect->GetName(), "P_1");  // numbered already: keeps its own number
  ASSERT_TRUE(effect->GetMaskEffect());
  // Mask and children are copies of their own; sharing them with the source would let an edit of
  // one effect change the other.
  EXPECT_NE(effect->GetMaskEffect(), source->GetMaskEffect());
  ASSERT_EQ(effect->GetChildren().size(), 1u);
  EXPECT_NE(effect->GetChildren()[0], source->GetChildren()[0]);
  EXPECT_EQ(effect->GetSettingGroup()->GetSelectedItem()->GetIndex(), 1);

  // A kind of the same uuid with other setting ids: the settings are replaced by clones.
  KindOptions extra;
  extra.extraSetting = true;
  // The kind is another object, but its uuid is also "P", and that is what Copy goes by. Its
  // additional setting makes the id lists differ, which forces the replacement by clones.
  auto wider = MakeEffect(MakeKind("P", extra));
  wider->AssignId(9);
  auto fresh = MakeEffect(parentKind);
  ASSERT_TRUE(fresh->Copy(wider));
  ASSERT_EQ(fresh->GetSettings().size(), 3u);
  EXPECT_NE(fresh->GetSettings()[2], wider->GetSettings()[2]);
  // A cloned setting must point to its new owner, not to the effect it was cloned from.
  EXPECT_EQ(fresh->GetSettings()[2]->GetEffect(), fresh);
  EXPECT_EQ(fresh->GetName(), "P_9");  // an unnumbered effect takes the source's number

  // A source with a different uuid is treated as a misuse and throws, unlike a setting copy
  // between value types, which returns false.
  EXPECT_THROW(effect->Copy(MakeEffect(childKind)), BVException);
  EXPECT_THROW(effect->ValueCopy(MakeEffect(childKind), nullptr), BVException);
}

TEST_F(AttachedEffectTest, ValueCopyMakesTheMaskAndTheChildrenAnew) {
  // Effects built with MakeEffect do not raise the kind's created counter, so the source's mask
  // and two children are not in the expected 4. Otherwise the count would be 7.
  auto source = MakeEffect(parentKind);
  source->SetMaskEffect(MakeEffect(childKind));
  source->InsertChild(MakeEffect(childKind), -1);
  source->InsertChild(MakeEffect(childKind), -1);
  AddChild();
  effect->ValueCopy(source, nullptr);
  EXPECT_EQ(effect->GetChildren().size(), 2u);
  ASSERT_TRUE(effect->GetMaskEffect());
  EXPECT_EQ(childKind->created, 4);  // one child before, then the mask and two children

  // EffectSetting<int>::ValueCopy reports true for every typed source: a setting copy counts.
  source->Strength()->SetValue(TimeKey(0.0), 8);
  EXPECT_TRUE(effect->ValueCopy(source, nullptr));
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 8);
}

// A bare kind is used because copying an int setting reports true even for equal values. With such
// a setting the result would be true in every row and hide whether the mask and the children are
// reported.
TEST_F(AttachedEffectTest, ValueCopyReportsMaskAndChildChangesSoItsCommandUndoesThem) {
  KindOptions options = Bare();
  options.childKinds = {childKind};
  auto bare = MakeKind("B", options);
  struct Case {
    const char* name;
    bool sourceMask, sourceChild, targetMask, targetChild;
  };
  const Case cases[] = {
      {"nothing on either side", false, false, false, false},
      {"a mask to make", true, false, false, false},
      {"a mask to drop", false, false, true, false},
      {"a child to make", false, true, false, false},
      {"a child to drop", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = MakeEffect(bare);
    if (c.sourceMask) source->SetMaskEffect(MakeEffect(childKind));
    if (c.sourceChild) source->InsertChild(MakeEffect(childKind), -1);
    auto target = MakeEffect(bare);
    // The target is attached so that the command can find it again by name when it is undone.
    attribute->AppendAddedEffect(target);
    if (c.targetMask) target->SetMaskEffect(MakeEffect(childKind));
    if (c.targetChild) target->CreateChild(childKind, -1);
    const std::string before = State(target);

    auto command = target->ValueCopyCmd(source, nullptr);
    // With no settings involved, a mask or a child on either side is the only possible change. The
    // one row without them must give no command, so the undo history gets no empty step.
    const bool changes = c.sourceMask || c.sourceChild || c.targetMask || c.targetChild;
    ASSERT_EQ(command != nullptr, changes);
    if (command) {
      const std::string after = State(target);
      EXPECT_NE(after, before);
      EXPECT_TRUE(command->Unexecute());
      EXPECT_EQ(State(target), before);
      EXPECT_TRUE(command->Execute(false));
      EXPECT_EQ(State(target), after);
    } else {
      EXPECT_EQ(State(target), before);
    }
    ASSERT_TRUE(attribute->RemoveAddedEffect(target->GetName()));
  }
}

// FileValue follows the first argument, measured in file time, and Strength the second, measured
// in block time. The cut gives 4000 - 1000 = 3000 and 6000 - 0 = 6000, for the effect and for its
// child alike.
TEST_F(AttachedEffectTest, BlockEditsReachEachSettingByItsTimeReferenceAndTheChildren) {
  auto child = std::static_pointer_cast<TestEffect>(AddChild());
  CutInfo fileCut;
  fileCut.targetStart = 1000.0;
  fileCut.targetEnd = 4000.0;
  CutInfo blockCut;
  blockCut.targetStart = 0.0;
  blockCut.targetEnd = 6000.0;
  effect->BlockCut(fileCut, blockCut);
  for (auto& e : {std::static_pointer_cast<TestEffect>(effect), child}) {
    EXPECT_DOUBLE_EQ(e->FileValue()->GetDuration().Value(), 3000.0);
    EXPECT_DOUBLE_EQ(e->Strength()->GetDuration().Value(), 6000.0);
  }

  // An empty list means no stretch: file time stays at 3000 while block time is doubled from 6000
  // to 12000.
  StretchedInfoVec empty;
  StretchedInfoVec stretch;
  stretch.infos.push_back(StretchedInfo{TimeKey(0.0), TimeKey(6000.0), TimeKey(12000.0), false});
  stretch.validEnd = 12000.0;
  stretch.finalDuration = 12000.0;
  effect->BlockStretch(empty, stretch);
  EXPECT_DOUBLE_EQ(child->FileValue()->GetDuration().Value(), 3000.0);
  EXPECT_DOUBLE_EQ(child->Strength()->GetDuration().Value(), 12000.0);

  effect->Strength()->SetValue(TimeKey(0.0), 4);
  // The first duration goes to the setting in file time and the second to the one in block time,
  // so swapping the arguments would exchange 2000 and 2500.
  effect->SetSettingsDuration(TimeKey(2000.0), TimeKey(2500.0));
  EXPECT_DOUBLE_EQ(child->FileValue()->GetValidEnd().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(effect->Strength()->GetDuration().Value(), 2500.0);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);  // the duration reset resets
}

// ---- commands and continuous edits ----

TEST_F(AttachedEffectTest, CommandsSwapTheWholeStateOnEveryUndoAndRedo) {
  effect->Strength()->SetValue(TimeKey(0.0), 5);
  AddChild();
  AddChild();
  // The reset happens within this call; the returned command only remembers both states. No event
  // has been sent yet, which the check on received shows.
  auto command = effect->ResetCmd();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Description(), "EffectCopyCmdEffect::Reset");
  EXPECT_EQ(command->GetName(), "EffectCopyCmd");
  EXPECT_TRUE(received.empty());
  // With true, the call announces the change already made and does not apply it again, so the
  // first execution after creation costs one event and no work.
  EXPECT_TRUE(command->Execute(true));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->attributeName, "VideoAttribute");
  EXPECT_EQ(received[0]->effectName, "P_1");
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);  // execute(true) changed nothing

  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 5);
  EXPECT_EQ(Names(effect->GetChildren()), (std::vector<std::string>{"C_1_1", "C_1_2"}));
  EXPECT_TRUE(command->Execute(false));
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);
  EXPECT_EQ(effect->GetChildren().size(), 1u);
  // One event came from each of the three calls: the first execution, the undo and the redo.
  EXPECT_EQ(received.size(), 3u);

  EXPECT_EQ(effect->ResetCmd(), nullptr);  // nothing to reset now
  auto detached = MakeEffect(parentKind);
  // An effect outside an attribute could not be found again for undo, and asking it for a command
  // throws instead of returning null.
  EXPECT_THROW(detached->ResetCmd(), BVException);

  // The command finds its effect by name: a removed effect leaves it without a target.
  ASSERT_TRUE(attribute->RemoveAddedEffect("P_1"));
  // The failure is reported by false, without an exception and without an event, so the count
  // stays at 3.
  EXPECT_FALSE(command->Unexecute());
  EXPECT_EQ(received.size(), 3u);
}

TEST_F(AttachedEffectTest, UndoAndRedoOfEveryCommandRestoreTheExactState) {
  auto source = MakeEffect(parentKind);
  source->Strength()->SetValue(TimeKey(0.0), 6);
  source->InsertChild(MakeEffect(childKind), -1);
  source->GetSettingGroup()->SetIndexEnabled(2, true);
  using MakeCommand = std::function<std::shared_ptr<AttributeCommand>(const std::shared_ptr<TestEffect>&)>;
  // AddChildEffect writes the new child here. The lambda holds it by reference, so it must outlive
  // the table of cases.
  std::shared_ptr<Effect> made;
  const std::pair<const char*, MakeCommand> cases[] = {
      {"reset", [](auto& e) { return e->ResetCmd(); }},
      {"copy", [&](auto& e) { return e->CopyCmd(source); }},
      {"value copy", [&](auto& e) { return e->ValueCopyCmd(source, nullptr); }},
      {"add child", [&](auto& e) { return e->AddChildEffect(childKind, made, 0); }},
      {"remove child", [](auto& e) { return e->RemoveChildEffect(e->GetChildren()[0]); }},
      {"reorder children",
       [](auto& e) {
         auto order = e->GetChildren();
         std::reverse(order.begin(), order.end());
         return e->ReorderChildEffects(order);
       }},
      {"group choice", [](auto& e) { return e->GetSettingGroup()->GetItem(1)->EnableCmd(e, true); }},
  };
  for (const auto& [name, makeCommand] : cases) {
    SCOPED_TRACE(name);
    // The target starts with strength 3, a mask and two children of strength 4 and 5, so each
    // command in the table has something to change. Equal children could hide a wrong order, since
    // only their values and places tell them apart.
    auto target = MakeEffect(parentKind);
    attribute->AppendAddedEffect(target);
    target->Strength()->SetValue(TimeKey(0.0), 3);
    target->SetMaskEffect(MakeEffect(childKind));
    for (int value : {4, 5}) {
      std::static_pointer_cast<TestEffect>(target->CreateChild(childKind, -1))->Strength()->SetValue(TimeKey(0.0), value);
    }
    const std::string before = State(target);
    auto command = makeCommand(target);
    ASSERT_TRUE(command);
    const std::string after = State(target);
    EXPECT_NE(after, before);
    // The second round shows that undo and redo can be repeated: a command that gave away its
    // stored state on first use would fail here.
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(command->Unexecute());
      EXPECT_EQ(State(target), before);
      EXPECT_TRUE(command->Execute(false));
      EXPECT_EQ(State(target), after);
    }
    // The attribute is brought back to the fixture's effect alone, so a case does not depend on
    // what the previous one attached.
    ASSERT_TRUE(attribute->RemoveAddedEffect(target->GetName()));
  }
}

// Null stands for a refused edit: a kind that is not accepted, or a child that belongs to no one.
// The output pointer is left null as well.
TEST_F(AttachedEffectTest, ChildCommandFormsReturnNullWhenNothingChanged) {
  std::shared_ptr<Effect> child;
  auto added = effect->AddChildEffect(childKind, child, -1);
  ASSERT_TRUE(added && child);
  EXPECT_EQ(added->Description(), "EffectCopyCmdEffect::AddChildEffect");
  auto reorder = effect->ReorderChildEffects({child});
  ASSERT_TRUE(reorder);  // the same order is accepted as a change
  std::shared_ptr<Effect> none;
  EXPECT_EQ(effect->AddChildEffect(MakeKind("X"), none, -1), nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(effect->RemoveChildEffect(MakeEffect(childKind)), nullptr);
  auto removed = effect->RemoveChildEffect(child);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(effect->GetChildren().empty());
  // The commands are undone newest first, as an undo history would do it. The reorder between them
  // is passed over, which makes no difference with a single child.
  removed->Unexecute();
  EXPECT_EQ(Names(effect->GetChildren()), (std::vector<std::string>{"C_1_1"}));
  added->Unexecute();
  EXPECT_TRUE(effect->GetChildren().empty());
}

// A begin stores the state, and the matching end turns it into one command that covers all edits
// in between. Ending without a begin gives null, as does a second end.
TEST_F(AttachedEffectTest, ContinuousEditKeepsTheStateFromBeforeTheFirstBegin) {
  EXPECT_EQ(effect->EndContinuousSetting(true), nullptr);
  effect->BeginContinuousSetting("drag");
  effect->Strength()->SetValue(TimeKey(0.0), 2);
  {
    WarnCapture log;
    // Beginning again without an end logs a warning and replaces the description, but the stored
    // state remains that of the first begin.
    effect->BeginContinuousSetting("drag again");
    EXPECT_EQ(WarnCapture::lines(),
              std::vector<std::string>{"Last continous setting is not finished: drag, new: drag again"});
  }
  effect->Strength()->SetValue(TimeKey(0.0), 3);
  auto command = effect->EndContinuousSetting(true);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Description(), "EffectCopyCmddrag again");
  EXPECT_EQ(effect->EndContinuousSetting(true), nullptr);
  command->Unexecute();
  // Undo returns to 1, from before the first begin, and not to the 2 that was set when the second
  // began.
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 1);
  command->Execute(false);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 3);

  effect->BeginContinuousSetting("cancelled");
  effect->Strength()->SetValue(TimeKey(0.0), 9);
  // Ending with false abandons the edit: the 9 is taken back to 3 and there is no command to undo.
  EXPECT_EQ(effect->EndContinuousSetting(false), nullptr);
  EXPECT_EQ(effect->Strength()->GetValue(TimeKey(0.0)), 3);
}

TEST_F(AttachedEffectTest, NotifyChangedDescribesTheEffectThroughTheBlockSender) {
  // The event's flags are gathered from the effect's settings, so marking this one is enough to
  // set affectGLCtrlGraph, while the unmarked timeline flag stays false.
  effect->FileValue()->SetAffectGLCtrlGraph(true);
  effect->NotifyChanged();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->effectName, "P_1");
  EXPECT_TRUE(received[0]->affectGLCtrlGraph);
  EXPECT_FALSE(received[0]->affectTimelineBlock);
  MakeEffect(parentKind)->NotifyChanged();  // no block: nothing sent
  EXPECT_EQ(received.size(), 1u);
}
