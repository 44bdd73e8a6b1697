// The media attribute, its four kinds and its undo commands.

#include "Attribute/MediaAttribute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/CopyMeidaAttributeCmd.h"
#include "Attribute/EffectAttribute.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "TestHostServices.h"
#include "EffectTestKinds.h"
#include "PluginManager/PluginPlatformServices.h"
#include "SettingTestUtil.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"

using namespace effecttest;
using settingtest::Json;
using settingtest::Parse;

namespace {

// Keeps the list order, so one comparison checks which effects are there, how they are numbered
// and how they are ordered. A name is the kind and the number, such as B_1.
std::vector<std::string> MediaAttributeNames(const EffectList& effects) {
  std::vector<std::string> names;
  for (auto& effect : effects) names.push_back(effect->GetName());
  return names;
}

// The cast is unchecked, so the effect must be a TestEffect, which the effects made through
// MakeEffect are here.
int StrengthOf(const std::shared_ptr<Effect>& effect) {
  return std::static_pointer_cast<TestEffect>(effect)->Strength()->GetValue(TimeKey(0.0));
}

// Changes the setting directly, without a command and without an event; the continuous edit test
// relies on this when it counts events.
void SetStrength(const std::shared_ptr<Effect>& effect, int value) {
  std::static_pointer_cast<TestEffect>(effect)->Strength()->SetValue(TimeKey(0.0), value);
}

// Kinds A, B and C (video) and a block sender that records its events.
class MediaAttributeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kindA = MakeKind("A");
    kindB = MakeKind("B");
    kindC = MakeKind("C");
    events = std::make_shared<EventManagerSender>();
    // The callback captures nothing, so the fixture travels as the user pointer and is cast back
    // to the very type that was passed.
    events->Add([](void* user, std::shared_ptr<EventParams> params) {
      static_cast<MediaAttributeTest*>(user)->received.push_back(params);
    }, this, "test");
    duration = std::make_shared<ShiftDuration>();
  }

  // A video attribute over a media resource with streams 0 (video) and 1 (text), fixed effects
  // [A] and [C] (types 0 and 5) and the given added effects, in a block.
  std::shared_ptr<VideoAttribute> MakeAttribute(EffectList added) {
    // The base list is numbered before the added one and the added before the composite one. An
    // added effect of kind A is therefore A_2, and an added C takes C_1 and pushes the fixed one
    // to C_2.
    auto attribute = std::make_shared<VideoAttribute>(
        media, nullptr,
        EffectMap{{kAttributeEffectBase, {MakeEffect(kindA)}},
                  {kAttributeEffectAdded, std::move(added)},
                  {kAttributeEffectComposite, {MakeEffect(kindC)}}});
    // The fixture keeps the block so that it lasts for the whole test. Being in a block matters:
    // without one GetFileHandle throws and ValueCopy adds no effects.
    blocks.push_back(BlockAttribute::Create(events, duration, {attribute}));
    return attribute;
  }

  std::shared_ptr<VideoKind> kindA, kindB, kindC;
  std::shared_ptr<Stream> video = std::make_shared<TestVideoStream>(0, false);
  std::shared_ptr<Stream> text = std::make_shared<TestTextStream>(1);
  // Members are initialised in the order they are declared, so video and text must stay above this
  // line. Stream 2 is a video stream that the listings leave out, which makes it a check on the
  // selection.
  std::shared_ptr<TestMediaResource> media = std::make_shared<TestMediaResource>(std::vector<std::shared_ptr<Stream>>{
      video, std::make_shared<TestVideoStream>(2, true), text, std::make_shared<TestAudioStream>(3)});
  std::shared_ptr<EventManager> events;
  std::shared_ptr<ShiftDuration> duration;
  std::vector<std::shared_ptr<BlockAttribute>> blocks;
  std::vector<std::shared_ptr<EventParams>> received;
};

// The configuration the host-service table below hands out: -1 (service fails), a null store,
// or the store.
enum class ConfigMode { kFail, kNull, kStore };
ConfigMode g_configMode = ConfigMode::kFail;
CJsonConfigurations* g_config = nullptr;

// Separates a failed call, -1, from a successful one that hands out no store, 0 with a null
// pointer. The audio attribute warns differently in the two cases.
int32_t InvokeTestService(const char* name, void* data, void*) {
  if (std::string(name) != "GetConfiguration" || g_configMode == ConfigMode::kFail) return -1;
  static_cast<ConfigurationRequest*>(data)->configuration = g_configMode == ConfigMode::kStore ? g_config : nullptr;
  return 0;
}

}  // namespace

// ---- construction, numbering, lists and lookups ----

TEST_F(MediaAttributeTest, EffectsAreNumberedPerResourceAcrossTheLists) {
  // The added list is written first here, yet the base effect gets A_1: numbering follows the
  // order of the lists, not that of the initialiser.
  auto attribute = std::make_shared<VideoAttribute>(
      nullptr, nullptr,
      EffectMap{{kAttributeEffectAdded, {MakeEffect(kindA), MakeEffect(kindB)}},
                {kAttributeEffectBase, {MakeEffect(kindA)}}});
  EXPECT_EQ(MediaAttributeNames(attribute->GetEffectsInOrder()), (std::vector<std::string>{"A_1", "A_2", "B_1"}));
  EXPECT_EQ(attribute->GetEffectsInOrder()[0]->GetParentAttribute(), attribute);

  // A plain list of effects ends up in the base list.
  auto listed = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{MakeEffect(kindA), MakeEffect(kindA)});
  EXPECT_EQ(MediaAttributeNames(listed->GetEffectsByType(kAttributeEffectBase)), (std::vector<std::string>{"A_1", "A_2"}));

  auto four = MakeEffect(kindA);
  four->AssignId(4);
  auto numbered = MakeEffect(kindA);
  numbered->AssignId(2);
  auto appended = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{{kAttributeEffectAdded, {}}});
  // An effect without a number gets one more than the highest used by its kind, so the A after A_4
  // becomes A_5 although 2 is free. Numbers assigned beforehand, 4 and 2, are kept, and B counts
  // on its own.
  appended->AppendAddedEffect(MakeEffect(kindA));
  appended->AppendAddedEffect(four);
  appended->AppendAddedEffect(MakeEffect(kindB));
  appended->AppendAddedEffect(MakeEffect(kindA));
  appended->AppendAddedEffect(numbered);
  EXPECT_EQ(MediaAttributeNames(appended->GetAddedEffects()), (std::vector<std::string>{"A_1", "A_4", "B_1", "A_5", "A_2"}));
}

TEST_F(MediaAttributeTest, ListingsSkipInvisibleEffectsButWalkTheirMasksAndChildren) {
  KindOptions options;
  options.childKinds = {kindC};
  auto parentKind = MakeKind("P", options);
  auto parent = MakeEffect(parentKind);
  auto hidden = MakeEffect(kindB);
  hidden->SetVisible(false);
  auto attribute = MakeAttribute({parent, hidden});
  // The hidden effect gets a mask, so the recursive listing can show that the walk goes on below
  // an effect it leaves out.
  hidden->SetMaskEffect(MakeEffect(kindC));
  ASSERT_TRUE(parent->CreateChild(kindC, -1));
  parent->SetMaskEffect(MakeEffect(kindB));

  EXPECT_EQ(MediaAttributeNames(attribute->GetAllEffects()), (std::vector<std::string>{"A_1", "P_1", "C_1"}));
  // A mask comes before the children of the same effect. The first C_1_1 is the child of P_1 and
  // the second is the mask of the hidden B_1, which itself is missing.
  EXPECT_EQ(MediaAttributeNames(attribute->GetAllEffectsRecursive()),
            (std::vector<std::string>{"A_1", "P_1", "B_1_1", "C_1_1", "C_1_1", "C_1"}));
  EXPECT_EQ(MediaAttributeNames(attribute->GetFixedEffects()), (std::vector<std::string>{"A_1", "C_1"}));
  EXPECT_EQ(attribute->FindEffectByName("B_1_1"), parent->GetMaskEffect());
  EXPECT_EQ(attribute->FindEffectByName("B_1"), nullptr);  // invisible
  // Indexes 0 and 1 both give the first matching effect.
  EXPECT_EQ(attribute->GetEffect<TestEffect>(0)->GetName(), "A_1");
  EXPECT_EQ(attribute->GetEffect<TestEffect>(1)->GetName(), "A_1");

  EXPECT_EQ(attribute->GetEffectType("C"), kAttributeEffectComposite);
  EXPECT_EQ(attribute->GetEffectType("B"), kAttributeEffectAdded);
  // A name found in no list also gives the added type, so this result does not prove that such an
  // effect exists.
  EXPECT_EQ(attribute->GetEffectType("none"), kAttributeEffectAdded);
  // Unlike the search by name above, the lookups in the added list do find the invisible B_1.
  EXPECT_TRUE(attribute->HasAddedEffect("B_1"));
  EXPECT_FALSE(attribute->HasAddedEffect("A_1"));
  int index = -1;
  // The index counts within the added list only: P_1 is 0 and B_1 is 1. The pointer may be null
  // when the place is not wanted.
  EXPECT_TRUE(attribute->IndexOfAddedEffect("B_1", &index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(attribute->IndexOfAddedEffect("A_1", nullptr));
}

TEST_F(MediaAttributeTest, FindEffectMatchesByIdUnlessSingleInstanceOrIdZero) {
  auto second = MakeEffect(kindA);
  auto attribute = MakeAttribute({second});
  EXPECT_EQ(attribute->FindEffect("A", 2), second);
  // Id 0 asks for the first effect of the kind, whatever its number.
  EXPECT_EQ(attribute->FindEffect("A", 0)->GetName(), "A_1");
  EXPECT_EQ(attribute->FindEffect("A", 7), nullptr);
  // Once the first A is marked as single instance its number no longer counts, so the id 7 that
  // failed above now finds it.
  attribute->GetFixedEffects()[0]->SetSingleInstance(true);
  EXPECT_EQ(attribute->FindEffect("A", 7)->GetName(), "A_1");
  EXPECT_EQ(attribute->FindEffect("Z", 0), nullptr);
}

TEST_F(MediaAttributeTest, AddedEffectsMoveByTheClampedNumberOfPlaces) {
  // The moved field is the signed shift really made, after clamping at the ends of the list. C_1
  // at place 2 asked to go -5 moves only -2. Zero stands both for an unknown name and for an
  // effect already at the edge.
  struct Case {
    const char* name;
    int places;
    int moved;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {"A_2", -1, 0, {"A_2", "B_1", "C_1"}},  {"B_1", 10, 1, {"A_2", "C_1", "B_1"}},
      {"C_1", -5, -2, {"C_1", "A_2", "B_1"}}, {"X_1", 1, 0, {"A_2", "B_1", "C_1"}},
      {"A_2", 1, 1, {"B_1", "A_2", "C_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.places));
    // Built anew for every row, because a move changes the order that the next row starts from.
    auto attribute = MakeAttribute({MakeEffect(kindA), MakeEffect(kindB), MakeEffect(kindC)});
    EXPECT_EQ(attribute->MoveAddedEffect(c.name, c.places), c.moved);
    EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), c.order);
  }
  auto attribute = MakeAttribute({MakeEffect(kindB)});
  EXPECT_TRUE(attribute->RemoveAddedEffect("B_1"));
  EXPECT_FALSE(attribute->RemoveAddedEffect("B_1"));
}

// ---- whole-state copies ----

TEST_F(MediaAttributeTest, CopyKeepsFixedEffectsAndMatchesAddedEffectsByName) {
  // The target has A_2 and B_1 added, the source A_2 and C_1. A_2 matches by name and keeps its
  // object, B_1 goes, and C_1 is made new.
  auto a = MakeEffect(kindA);
  auto target = MakeAttribute({a, MakeEffect(kindB)});
  auto source = MakeAttribute({MakeEffect(kindA), MakeEffect(kindC)});
  auto fixedBefore = target->GetFixedEffects();
  SetStrength(source->GetAddedEffects()[0], 6);
  SetStrength(source->GetFixedEffects()[1], 3);
  ASSERT_TRUE(source->SetStream(video));
  ASSERT_TRUE(target->Copy(source));
  // The lists hold pointers, so equality means that the same fixed effect objects are still in
  // place and only their values changed.
  EXPECT_EQ(target->GetFixedEffects(), fixedBefore);
  EXPECT_EQ(StrengthOf(target->GetFixedEffects()[1]), 3);
  EXPECT_EQ(MediaAttributeNames(target->GetAddedEffects()), (std::vector<std::string>{"A_2", "C_1"}));
  EXPECT_EQ(target->GetAddedEffects()[0], a);
  EXPECT_EQ(StrengthOf(a), 6);
  // The new effect must be a separate object with the target as its parent; a shared one would let
  // an edit on one attribute show up in the other.
  EXPECT_NE(target->GetAddedEffects()[1], source->GetAddedEffects()[1]);
  EXPECT_EQ(target->GetAddedEffects()[1]->GetParentAttribute(), target);
  EXPECT_EQ(target->GetStream(), video);

  // An attribute with no resource and no effects takes everything: the resource, copies of the
  // fixed effects and the added ones, all with itself as parent.
  auto fresh = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
  ASSERT_TRUE(fresh->Copy(source));
  EXPECT_EQ(MediaAttributeNames(fresh->GetEffectsInOrder()), MediaAttributeNames(source->GetEffectsInOrder()));
  for (auto& effect : fresh->GetEffectsInOrder()) EXPECT_EQ(effect->GetParentAttribute(), fresh);
  EXPECT_EQ(fresh->GetResource(), media);
}

TEST_F(MediaAttributeTest, CopyRefusesAnotherResourceOrFixedListsOfOtherLengths) {
  auto target = MakeAttribute({});
  auto otherMedia = std::make_shared<TestMediaResource>(std::vector<std::shared_ptr<Stream>>{}, "OTHER");
  auto foreign = std::make_shared<TextAttribute>(otherMedia, nullptr, EffectMap{{kAttributeEffectBase, {MakeEffect(kindA)}}});
  WarnCapture log;
  // The JSON before the refused copies is compared at the end, so a copy that gave up halfway
  // would be noticed.
  const std::string before = Json(*target);
  EXPECT_FALSE(target->Copy(foreign));
  EXPECT_EQ(WarnCapture::lines(), std::vector<std::string>{"Copy MediaAttribute with different res"});
  // A refused copy changes nothing, not even the names: it has no command to undo it.
  EXPECT_EQ(target->GetName(), "VideoAttribute");
  // A refused copy gives no command, so the undo history gets no entry that does nothing.
  EXPECT_EQ(target->MakeCopyCommand(foreign), nullptr);

  auto sameUuid = std::make_shared<TestMediaResource>(std::vector<std::shared_ptr<Stream>>{}, "MEDIA");
  // Two base effects stand against one base and one composite in the target. The total is two on
  // both sides, so the lists have to be compared one by one.
  auto longer = std::make_shared<VideoAttribute>(
      sameUuid, nullptr, EffectMap{{kAttributeEffectBase, {MakeEffect(kindA), MakeEffect(kindA)}}});
  longer->SetNames("Longer", "", "");
  EXPECT_FALSE(target->Copy(longer));
  EXPECT_EQ(target->GetFixedEffects().size(), 2u);
  EXPECT_EQ(target->GetName(), "VideoAttribute");
  EXPECT_EQ(Json(*target), before);
}

// A task copies the clip's attribute while the preview's decoder looks its effects up: the copy
// must leave the other's lists as they are, even its missing added list. The lookup after the
// copy is ordered after it by nothing but the attribute's lock, as the decoder's is.
TEST_F(MediaAttributeTest, CopyLeavesTheListsOfAnAttributeItsLookupsWalk) {
  auto source = std::make_shared<VideoAttribute>(
      media, nullptr,
      EffectMap{{kAttributeEffectBase, {MakeEffect(kindA)}}, {kAttributeEffectComposite, {MakeEffect(kindC)}}});
  // A kind none of its effects is: every list is walked, and no effect's count is touched (its
  // atomic steps would order the walk after the copy).
  std::atomic<bool> copied{false};
  // The relaxed loads matter: an acquire and release pair on the flag would itself order the last
  // lookup after the copy, and the lock would no longer be what the test depends on.
  std::thread lookup([&] {
    while (!copied.load(std::memory_order_relaxed)) EXPECT_EQ(source->GetEffect<IVideoSettings>(0), nullptr);
    EXPECT_EQ(source->GetEffect<IVideoSettings>(0), nullptr);
  });
  auto target = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
  // The result is kept and asserted only after the join. A failing ASSERT returns from the test at
  // once, and destroying a thread that is still joinable ends the program.
  const bool done = target->Copy(source);
  copied.store(true, std::memory_order_relaxed);
  lookup.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(MediaAttributeNames(target->GetEffectsInOrder()), MediaAttributeNames(source->GetEffectsInOrder()));
}

TEST_F(MediaAttributeTest, ValueCopyAddsMissingAddedEffectsOnlyInABlock) {
  auto source = MakeAttribute({MakeEffect(kindB), MakeEffect(kindB)});
  SetStrength(source->GetAddedEffects()[0], 4);
  SetStrength(source->GetAddedEffects()[1], 5);
  SetStrength(source->GetFixedEffects()[0], 2);
  auto target = MakeAttribute({MakeEffect(kindB)});
  // B_1 exists on both sides and takes the value 4, while B_2 is missing in the target and is
  // added. Fixed effects take their values as well.
  EXPECT_TRUE(target->ValueCopy(source, nullptr));
  EXPECT_EQ(StrengthOf(target->GetFixedEffects()[0]), 2);
  ASSERT_EQ(MediaAttributeNames(target->GetAddedEffects()), (std::vector<std::string>{"B_1", "B_2"}));
  EXPECT_EQ(StrengthOf(target->GetAddedEffects()[0]), 4);
  EXPECT_EQ(StrengthOf(target->GetAddedEffects()[1]), 1);  // a new effect keeps its defaults

  // Without a block the added list is not extended: the target keeps its single B_1 though the
  // source has two.
  auto unowned = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectMap{{kAttributeEffectAdded, {MakeEffect(kindB)}}});
  unowned->ValueCopy(source, nullptr);
  EXPECT_EQ(unowned->GetAddedEffects().size(), 1u);
}

TEST_F(MediaAttributeTest, ValueCopyReportsAddedEffectsSoItsCommandUndoesThem) {
  // Bare kinds: their effects report nothing of their own, so only the added list can change.
  auto bareA = MakeKind("BA", Bare());
  auto bareB = MakeKind("BB", Bare());
  // Puts the attribute in a block, since a value copy adds effects only there.
  auto make = [&](EffectList added) {
    auto attribute = std::make_shared<VideoAttribute>(
        media, nullptr, EffectMap{{kAttributeEffectBase, {MakeEffect(bareA)}}, {kAttributeEffectAdded, std::move(added)}});
    blocks.push_back(BlockAttribute::Create(events, duration, {attribute}));
    return attribute;
  };
  auto target = make({});
  // Same fixed effects, nothing added and nothing that reports on its own: no change, so false
  // here and no command on the next line.
  EXPECT_FALSE(target->ValueCopy(make({}), nullptr));
  EXPECT_EQ(target->MakeValueCopyCommand(make({}), nullptr), nullptr);

  const std::string before = Json(*target);
  // Making the command already applies the change. That is why the state after it is read before
  // any Execute.
  auto command = target->MakeValueCopyCommand(make({MakeEffect(bareB)}), nullptr);
  ASSERT_TRUE(command);
  EXPECT_EQ(MediaAttributeNames(target->GetAddedEffects()), (std::vector<std::string>{"BB_1"}));
  const std::string after = Json(*target);
  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(Json(*target), before);
  EXPECT_TRUE(command->Execute(false));
  EXPECT_EQ(Json(*target), after);

  // A change inside an added effect counts as well.
  KindOptions withChildren = Bare();
  withChildren.childKinds = {kindC};
  auto parentKind = MakeKind("BP", withChildren);
  auto holder = make({MakeEffect(parentKind)});
  // Both sides have a BP_1, so the added list stays the same and the only difference is the child
  // inside it. The true result has to come from within the effect.
  auto withChild = MakeEffect(parentKind);
  withChild->InsertChild(MakeEffect(kindC), -1);
  EXPECT_TRUE(holder->ValueCopy(make({withChild}), nullptr));
  EXPECT_EQ(holder->GetAddedEffects()[0]->GetChildren().size(), 1u);
}

TEST_F(MediaAttributeTest, ResetAndTimeEditsReachEveryEffect) {
  auto attribute = MakeAttribute({MakeEffect(kindB)});
  for (auto& effect : attribute->GetEffectsInOrder()) SetStrength(effect, 9);
  auto event = std::make_shared<AttributeEvent>();
  // True means that something changed: the strengths go from 9 back to their default of 1, and a
  // second reset finds nothing left to do.
  EXPECT_TRUE(attribute->ResetEffects(event));
  for (auto& effect : attribute->GetEffectsInOrder()) EXPECT_EQ(StrengthOf(effect), 1);
  EXPECT_FALSE(attribute->ResetEffects(event));
  // The first duration reaches the settings that run on file time and the second those on block
  // time, which is why FileValue gets 1000 and Strength 2000.
  attribute->SetDurations(TimeKey(1000.0), TimeKey(2000.0));
  for (auto& effect : attribute->GetEffectsInOrder()) {
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<TestEffect>(effect)->FileValue()->GetDuration().Value(), 1000.0);
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<TestEffect>(effect)->Strength()->GetDuration().Value(), 2000.0);
  }
}

// ---- streams, handles and JSON ----

TEST_F(MediaAttributeTest, StreamChoiceAndTheCachedFileHandle) {
  auto attribute = MakeAttribute({});
  EXPECT_EQ(attribute->GetStreams(), (std::vector<std::shared_ptr<Stream>>{video}));
  EXPECT_FALSE(attribute->IsMediaStream());
  EXPECT_EQ(attribute->GetFileHandle(1), nullptr);
  // Only a stream that GetStreams offers can be selected; the text stream is not among them for a
  // video attribute.
  EXPECT_FALSE(attribute->SetStream(text));
  ASSERT_TRUE(attribute->SetStream(video));
  EXPECT_TRUE(attribute->IsMediaStream());
  auto handle = attribute->GetFileHandle(1);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetStream(), video);
  // The handle is cached for one key. The repeated 1 returns the same handle without opening
  // again, and 2 opens a second time, so the counter below is 2.
  EXPECT_EQ(attribute->GetFileHandle(1), handle);
  EXPECT_NE(attribute->GetFileHandle(2), handle);  // a new key reopens
  EXPECT_EQ(media->opened, 2);
  // Null is a valid choice and clears the selection.
  EXPECT_TRUE(attribute->SetStream(nullptr));
  EXPECT_EQ(attribute->GetStream(), nullptr);

  // The stream is selected here, so the exception comes from the missing block.
  auto unowned = std::make_shared<VideoAttribute>(media, video, EffectList{});
  EXPECT_THROW(unowned->GetFileHandle(1), BVException);
}

TEST_F(MediaAttributeTest, JsonRestoresValuesIntoTheEffectsByNameAndSelectsTheStream) {
  auto attribute = MakeAttribute({MakeEffect(kindB)});
  ASSERT_TRUE(attribute->SetStream(video));
  SetStrength(attribute->GetAddedEffects()[0], 7);
  rapidjson::Document doc;
  rapidjson::Value json = attribute->Serialize(doc);
  EXPECT_EQ(settingtest::MemberNames(json), (std::vector<std::string>{"index", "effects"}));
  // Effects are stored under their numbered names, which is how reading finds the effect that a
  // value belongs to.
  EXPECT_EQ(settingtest::MemberNames(json["effects"]), (std::vector<std::string>{"A_1", "B_1", "C_1"}));
  EXPECT_EQ(json["index"].GetUint(), 0u);

  auto other = MakeAttribute({MakeEffect(kindB)});
  other->Unserialize(json);
  EXPECT_EQ(StrengthOf(other->GetAddedEffects()[0]), 7);
  EXPECT_EQ(other->GetStream(), video);

  // 4294967295, the largest 32-bit unsigned value, stands for no stream. It clears the selection
  // and is written back in the same form.
  other->Unserialize(*Parse(R"({"index":4294967295,"effects":{"B_1":{"settings":{},"children":[]}}})"));
  EXPECT_EQ(other->GetStream(), nullptr);
  EXPECT_EQ(Json(*other).substr(0, 19), R"({"index":4294967295)");
  other->SetStream(video);
  // An effects member that is not an object is skipped without failing the call.
  other->Unserialize(*Parse(R"({"index":0,"effects":5})"));
  EXPECT_EQ(other->GetStream(), video);
  SetStrength(other->GetAddedEffects()[0], 1);
  // Z_1 matches no effect and is passed over, while B_1 after it is still read. The common part of
  // the setting is borrowed from the earlier JSON so that only the constant differs.
  other->Unserialize(*Parse(R"({"effects":{"Z_1":{},"B_1":{"settings":{"strength":{"EffectSettingBase":)" +
                            settingtest::ToText(json["effects"]["B_1"]["settings"]["strength"]["EffectSettingBase"]) +
                            R"(,"constantValue":3}},"children":[]}}})"));
  EXPECT_EQ(StrengthOf(other->GetAddedEffects()[0]), 3);
  EXPECT_EQ(other->GetStream(), video);  // no "index": the selection stays
}

TEST_F(MediaAttributeTest, EffectsOfOneKindMadeFromAListEachReadBackTheirOwnValues) {
  // Called twice to get two attributes of the same shape, so that A_1 and A_2 in one name the same
  // places in the other.
  auto make = [&] {
    return std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{MakeEffect(kindA), MakeEffect(kindA)});
  };
  auto attribute = make();
  // Only the second effect is changed. If the two shared a name, the value would be read into the
  // wrong effect or into both.
  SetStrength(attribute->GetFixedEffects()[1], 4);
  rapidjson::Document doc;
  rapidjson::Value json = attribute->Serialize(doc);
  EXPECT_EQ(settingtest::MemberNames(json["effects"]), (std::vector<std::string>{"A_1", "A_2"}));
  auto other = make();
  other->Unserialize(json);
  EXPECT_EQ(StrengthOf(other->GetFixedEffects()[0]), 1);
  EXPECT_EQ(StrengthOf(other->GetFixedEffects()[1]), 4);
  EXPECT_EQ(Json(*other), Json(*attribute));
}

TEST_F(MediaAttributeTest, OneListJsonCarriesTheStreamIndexAndAMissingListIsEmpty) {
  auto attribute = MakeAttribute({MakeEffect(kindB)});
  attribute->SetStream(video);
  rapidjson::Document doc;
  // The form with the stream index adds it behind the effects; the value form leaves it out.
  EXPECT_EQ(settingtest::MemberNames(attribute->SerializeType(doc, kAttributeEffectAdded)),
            (std::vector<std::string>{"B_1", "StreamIndex"}));
  EXPECT_EQ(settingtest::MemberNames(attribute->SerializeTypeValue(doc, kAttributeEffectAdded)),
            (std::vector<std::string>{"B_1"}));
  // Must run before the lookup on the next line, which creates the missing list. A list that does
  // not exist gives an empty object, without even the stream index.
  EXPECT_TRUE(attribute->SerializeType(doc, kAttributeEffectMask).ObjectEmpty());
  EXPECT_TRUE(attribute->GetEffectsByType(kAttributeEffectMask).empty());
  EXPECT_EQ(settingtest::MemberNames(attribute->SerializeType(doc, kAttributeEffectMask)),
            (std::vector<std::string>{"StreamIndex"}));  // the lookup left an empty list behind
  // The empty mask list left behind adds nothing to the full JSON.
  EXPECT_EQ(settingtest::MemberNames(attribute->Serialize(doc)["effects"]),
            (std::vector<std::string>{"A_1", "B_1", "C_1"}));

  // No stream has index 9, so the selection is cleared rather than kept; the 0 that follows
  // selects the video stream again.
  attribute->UnserializeType(*Parse(R"({"StreamIndex":9})"), kAttributeEffectBase);
  EXPECT_EQ(attribute->GetStream(), nullptr);
  attribute->UnserializeType(*Parse(R"({"StreamIndex":0})"), kAttributeEffectBase);
  EXPECT_EQ(attribute->GetStream(), video);
}

// ---- kinds ----

TEST_F(MediaAttributeTest, KindsChooseTheirStreamsAndTheEffectResourcesTheyAccept) {
  auto textAttribute = std::make_shared<TextAttribute>(media, nullptr, EffectList{MakeEffect(kindA)});
  // Text offers the video stream as well as the text stream, audio only its own stream 3, and the
  // effect kind none at all.
  EXPECT_EQ(textAttribute->GetStreams(), (std::vector<std::shared_ptr<Stream>>{video, text}));
  EXPECT_EQ(textAttribute->GetName(), "TextAttribute");
  auto audio = std::make_shared<AudioAttribute>(media, nullptr, EffectList{});
  ASSERT_EQ(audio->GetStreams().size(), 1u);
  EXPECT_EQ(audio->GetStreams()[0]->Index(), 3);
  EXPECT_EQ(audio->GetSecondName(), "AudioAttribute");
  auto effectAttribute = std::make_shared<EffectAttribute>(kindB, EffectList{MakeEffect(kindB)});
  EXPECT_TRUE(effectAttribute->GetStreams().empty());
  EXPECT_EQ(effectAttribute->GetThirdName(), "EffectAttribute");

  auto videoAttribute = MakeAttribute({});
  auto audioKind = MakeKind<AudioKind>("AU");
  auto textKind = MakeKind<TextKind>("TX");
  struct Case {
    std::shared_ptr<MediaAttribute> attribute;
    std::shared_ptr<EffectResource> resource;
    bool expected;
  };
  // Video accepts video kinds, text accepts video and text kinds, and audio only audio kinds. A
  // kind that is already visible in the attribute is refused, which is why A fails for both video
  // and text.
  const std::vector<Case> cases{
      {videoAttribute, kindB, true},     {videoAttribute, kindA, false},  {videoAttribute, audioKind, false},
      {videoAttribute, textKind, false},     {textAttribute, textKind, true}, {textAttribute, kindA, false},
      {textAttribute, kindB, true}, {audio, audioKind, true},    {audio, kindB, false},
      {effectAttribute, kindC, false}};
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].attribute->CanAddEffect(cases[i].resource), cases[i].expected) << "case " << i;
  }
  videoAttribute->GetFixedEffects()[0]->SetVisible(false);
  EXPECT_TRUE(videoAttribute->CanAddEffect(kindA));  // only visible effects count

  WarnCapture log;
  // Two effects are one too many for this class: the constructor warns once and then throws.
  EXPECT_THROW(EffectAttribute(kindB, EffectList{MakeEffect(kindB), MakeEffect(kindB)}), BVException);
  EXPECT_EQ(WarnCapture::lines(), std::vector<std::string>{"Effect Attribute support only one effect."});
}

TEST_F(MediaAttributeTest, KindsCopyOnlyFromTheirOwnClass) {
  auto plainVideo = std::make_shared<VideoAttribute>(media, nullptr, EffectList{});
  auto textAttribute = std::make_shared<TextAttribute>(media, nullptr, EffectList{MakeEffect(kindA)});
  auto audio = std::make_shared<AudioAttribute>(nullptr, nullptr, EffectList{});
  // The class rule works one way only. A text attribute refuses a video one, but the video
  // attribute further down accepts the text one.
  EXPECT_FALSE(textAttribute->Copy(plainVideo));
  EXPECT_FALSE(textAttribute->ValueCopy(plainVideo, nullptr));
  EXPECT_FALSE(audio->Copy(plainVideo));
  EXPECT_FALSE(plainVideo->Copy(audio));
  EXPECT_FALSE(std::make_shared<EffectAttribute>(nullptr, EffectList{})->Copy(plainVideo));
  EXPECT_TRUE(plainVideo->Copy(textAttribute));
  // The names are copied along, so the name now reads TextAttribute although the object is still a
  // VideoAttribute. Its empty base list has been filled too.
  EXPECT_EQ(plainVideo->GetName(), "TextAttribute");
  EXPECT_EQ(plainVideo->GetFixedEffects().size(), 1u);

  // The copy keeps the class of the original and has effect objects of its own, numbered alike,
  // but it belongs to no block.
  auto clone = textAttribute->Clone(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<TextAttribute>(clone));
  EXPECT_EQ(clone->GetStreams().size(), 2u);
  EXPECT_NE(clone->GetFixedEffects()[0], textAttribute->GetFixedEffects()[0]);
  EXPECT_EQ(clone->GetFixedEffects()[0]->GetName(), "A_1");
  EXPECT_EQ(clone->GetBlockAttribute(), nullptr);
}

TEST_F(MediaAttributeTest, AudioPitchComesFromTheConfigurationAndTravelsWithCopiesAndJson) {
  // The service answers according to g_configMode, which is set before each attribute is built
  // because the constructor is what asks for the configuration.
  settingtest::InstallTestService("GetConfiguration",
                                  [](void* data) { return InvokeTestService("GetConfiguration", data, nullptr); });
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Parse(R"({"AudioSpeedChangePitch":false})");
  // A borrowed pointer: the store belongs to this test, so the global is set back to null at the
  // end before the store goes away.
  g_config = store.get();

  struct Case {
    ConfigMode mode;
    bool withResource;
    bool expectedPitch;
    const char* warning;
  };
  // The pitch is false only when there is a resource, the service answers and a store says so.
  // Every other row falls back to true, and the one without a resource does so without a warning.
  const std::vector<Case> cases{
      {ConfigMode::kStore, true, false, nullptr},
      {ConfigMode::kStore, false, true, nullptr},
      {ConfigMode::kNull, true, true, "AudioAttribute::AudioAttribute config null"},
      {ConfigMode::kFail, true, true, "AudioAttribute::AudioAttribute Service fail"},
  };
  for (const Case& c : cases) {
    g_configMode = c.mode;
    // A new capture for each row, so the lines compared belong to that row alone.
    WarnCapture log;
    AudioAttribute audio(c.withResource ? media : nullptr, nullptr, EffectList{});
    EXPECT_EQ(audio.GetAudioPitch(), c.expectedPitch) << static_cast<int>(c.mode);
    EXPECT_EQ(WarnCapture::lines(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
  {
    g_configMode = ConfigMode::kFail;
    WarnCapture log;
    // The constructor taking an EffectMap writes its own text, with a small s in "service", so
    // both texts are checked.
    AudioAttribute audio(media, nullptr, EffectMap{});
    EXPECT_EQ(WarnCapture::lines(), std::vector<std::string>{"AudioAttribute::AudioAttribute service fail"});
  }

  g_configMode = ConfigMode::kFail;  // the clone reads true from nowhere, the copy wins
  auto audio = std::make_shared<AudioAttribute>(media, nullptr, EffectList{});
  // With the service failing, a new attribute starts at true. False in the clone can therefore
  // only come from this one.
  audio->SetAudioPitch(false);
  auto clone = std::dynamic_pointer_cast<AudioAttribute>(audio->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_FALSE(clone->GetAudioPitch());
  {
    // The pitch alone is a change a value copy reports; a refused copy leaves it.
    auto other = std::make_shared<AudioAttribute>(media, nullptr, EffectList{});
    other->SetAudioPitch(true);
    // Neither side has effects, so the pitch is the only difference. The second call finds it
    // equal and reports no change.
    EXPECT_TRUE(other->ValueCopy(audio, nullptr));
    EXPECT_FALSE(other->GetAudioPitch());
    EXPECT_FALSE(other->ValueCopy(audio, nullptr));
    auto foreign = std::make_shared<AudioAttribute>(
        std::make_shared<TestMediaResource>(std::vector<std::shared_ptr<Stream>>{}, "OTHER"), nullptr, EffectList{});
    // The opposite pitch makes a partly done copy visible: the refusal must come before the pitch
    // is taken over.
    foreign->SetAudioPitch(true);
    WarnCapture log;
    EXPECT_FALSE(other->Copy(foreign));
    EXPECT_FALSE(other->GetAudioPitch());
  }

  rapidjson::Document doc;
  rapidjson::Value json = audio->Serialize(doc);
  EXPECT_FALSE(json["audio_pitch"].GetBool());
  // Set to the opposite first, so that reading the JSON has something to change.
  clone->SetAudioPitch(true);
  clone->Unserialize(json);
  EXPECT_FALSE(clone->GetAudioPitch());
  WarnCapture log;
  // The text "true" is not a boolean, so the pitch stays false and a warning is written.
  clone->Unserialize(*Parse(R"({"index":4294967295,"effects":{},"audio_pitch":"true"})"));
  EXPECT_FALSE(clone->GetAudioPitch());
  EXPECT_EQ(WarnCapture::lines(), std::vector<std::string>{"AudioAttribute::Unserialize audio_pitch fail"});
  g_config = nullptr;
}

// ---- commands ----

TEST_F(MediaAttributeTest, CopyCommandSwapsStatesAndRefusesAnotherKind) {
  auto attribute = MakeAttribute({MakeEffect(kindB)});
  auto audio = std::make_shared<AudioAttribute>(nullptr, nullptr, EffectList{});
  // Copying from an audio attribute is refused for a video one, so there is no command.
  EXPECT_EQ(attribute->MakeCopyCommand(audio), nullptr);

  auto source = MakeAttribute({});
  SetStrength(source->GetFixedEffects()[0], 5);
  // The copy happens right here, before Execute: the added list is already empty below. No event
  // goes out yet, as the count after the first Execute is 1.
  auto command = attribute->MakeCopyCommand(source);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetName(), "CopyMeidaAttributeCmd");
  // The description is the command's name followed directly by the text of the action that made
  // it, with nothing in between.
  EXPECT_EQ(command->Description(), "CopyMeidaAttributeCmdMediaAttribute::Copy");
  EXPECT_TRUE(attribute->GetAddedEffects().empty());
  EXPECT_TRUE(command->Execute(true));
  ASSERT_EQ(received.size(), 1u);
  auto event = std::dynamic_pointer_cast<AttributeEvent>(received[0]);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->attributeName, "VideoAttribute");
  EXPECT_TRUE(event->affectGLCtrlGraph);

  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"B_1"}));
  EXPECT_EQ(StrengthOf(attribute->GetFixedEffects()[0]), 1);
  EXPECT_TRUE(command->Execute(false));
  EXPECT_TRUE(attribute->GetAddedEffects().empty());
  EXPECT_EQ(StrengthOf(attribute->GetFixedEffects()[0]), 5);
  // One event for each of the three calls, Execute(true), Unexecute and Execute(false).
  EXPECT_EQ(received.size(), 3u);
}

TEST_F(MediaAttributeTest, AddedEffectCommandsUndoByName) {
  auto attribute = MakeAttribute({MakeEffect(kindB), MakeEffect(kindC)});
  // Removes at once and returns the means to undo it. The effect comes back at its old place
  // before C_1, not at the end.
  auto removed = attribute->RemoveEffect("B_1");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->Description(), "CopyMeidaAttributeCmdMediaAttribute::RemoveEffect");
  removed->Unexecute();
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"B_1", "C_1"}));
  removed->Execute(false);
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"C_1"}));
  EXPECT_EQ(attribute->RemoveEffect("B_1"), nullptr);

  // The 7 is there to be overwritten: the shift is written as 0 even when no command is made, both
  // for a move of 0 places and for an unknown name.
  int moved = 7;
  EXPECT_EQ(attribute->MoveEffect("C_1", 0, &moved), nullptr);
  EXPECT_EQ(moved, 0);
  moved = 7;
  EXPECT_EQ(attribute->MoveEffect("Z_1", 1, &moved), nullptr);
  EXPECT_EQ(moved, 0);

  std::string addedUuid;
  // The new effect goes to the end of the added list, and the uuid of its kind is handed back
  // through the last argument.
  auto added = attribute->AddEffect(kindB, duration, addedUuid);
  ASSERT_TRUE(added);
  EXPECT_EQ(addedUuid, "B");
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"C_1", "B_1"}));
  auto move = attribute->MoveEffect("B_1", -1, &moved);
  ASSERT_TRUE(move);
  EXPECT_EQ(moved, -1);
  // Undone in the reverse of the order they were made, since each command returns to the state
  // just before its own change.
  move->Unexecute();
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"C_1", "B_1"}));
  added->Unexecute();
  EXPECT_EQ(MediaAttributeNames(attribute->GetAddedEffects()), (std::vector<std::string>{"C_1"}));

  // When the kind yields no effect there is no command, and the uuid argument is left as it was.
  kindB->refuse = true;
  addedUuid.clear();
  EXPECT_EQ(attribute->AddEffect(kindB, duration, addedUuid), nullptr);
  EXPECT_EQ(addedUuid, "");
}

TEST_F(MediaAttributeTest, ResetAndStreamCommands) {
  auto attribute = MakeAttribute({});
  // All values are still at their defaults, so a reset changes nothing and gives no command.
  EXPECT_EQ(attribute->MakeResetCommand(), nullptr);
  SetStrength(attribute->GetFixedEffects()[1], 4);
  auto reset = attribute->MakeResetCommand();
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->Description(), "CopyMeidaAttributeCmdMediaAttribute::Reset");
  reset->Unexecute();
  EXPECT_EQ(StrengthOf(attribute->GetFixedEffects()[1]), 4);

  // The text stream cannot be selected here, so there is nothing to undo.
  EXPECT_EQ(attribute->MakeSetStreamCommand(text), nullptr);
  auto select = attribute->MakeSetStreamCommand(video);
  ASSERT_TRUE(select);
  // Choosing a stream carries the same description as a value copy, so that text does not tell the
  // two apart.
  EXPECT_EQ(select->Description(), "CopyMeidaAttributeCmdMediaAttribute::ValueCopy");
  auto event = std::dynamic_pointer_cast<AttributeEvent>(select->GetEvent());
  // All three parts are marked as affected, and the attribute name stays empty, unlike in the
  // event of the copy command.
  EXPECT_TRUE(event->affectTimelineBlock && event->affectDataOrganization && event->affectGLCtrlGraph);
  EXPECT_EQ(event->attributeName, "");
  select->Unexecute();
  EXPECT_EQ(attribute->GetStream(), nullptr);
  select->Execute(false);
  EXPECT_EQ(attribute->GetStream(), video);

  auto valueCopy = attribute->MakeValueCopyCommand(MakeAttribute({}), nullptr);
  ASSERT_TRUE(valueCopy);  // the int settings report every copy
  EXPECT_EQ(valueCopy->Description(), "CopyMeidaAttributeCmdMediaAttribute::ValueCopy");
}

TEST_F(MediaAttributeTest, UndoAndRedoOfEveryCommandRestoreTheExactJson) {
  auto source = MakeAttribute({MakeEffect(kindC)});
  SetStrength(source->GetFixedEffects()[0], 5);
  SetStrength(source->GetAddedEffects()[0], 6);
  ASSERT_TRUE(source->SetStream(video));
  using MakeCommand = std::function<std::shared_ptr<AttributeCommand>(const std::shared_ptr<VideoAttribute>&)>;
  std::string addedUuid;
  // Each entry makes its command on a new target and so applies the change at once. The lambdas
  // borrow source and addedUuid, which must live as long as the loop.
  const std::pair<const char*, MakeCommand> cases[] = {
      {"reset", [](auto& a) { return a->MakeResetCommand(); }},
      {"copy", [&](auto& a) { return a->MakeCopyCommand(source); }},
      {"value copy", [&](auto& a) { return a->MakeValueCopyCommand(source, nullptr); }},
      {"stream", [&](auto& a) { return a->MakeSetStreamCommand(video); }},
      {"add effect", [&](auto& a) { return a->AddEffect(kindC, duration, addedUuid); }},
      {"remove effect", [](auto& a) { return a->RemoveEffect("B_1"); }},
      {"move effect", [](auto& a) { return a->MoveEffect("C_1", -1, nullptr); }},
  };
  for (const auto& [name, makeCommand] : cases) {
    SCOPED_TRACE(name);
    auto target = MakeAttribute({MakeEffect(kindB), MakeEffect(kindC)});
    // Values other than the default give reset something to do, and they would expose an undo that
    // brings effects back with default values.
    SetStrength(target->GetFixedEffects()[1], 4);
    SetStrength(target->GetAddedEffects()[1], 2);
    const std::string before = Json(*target);
    auto command = makeCommand(target);
    ASSERT_TRUE(command);
    const std::string after = Json(*target);
    // Guards the loop below: if the command changed nothing, undo and redo would agree without
    // proving anything.
    EXPECT_NE(after, before);
    // The second round shows that undo and redo leave the stored states intact, so that they can
    // be repeated.
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(command->Unexecute());
      EXPECT_EQ(Json(*target), before);
      EXPECT_TRUE(command->Execute(false));
      EXPECT_EQ(Json(*target), after);
    }
  }
}

TEST_F(MediaAttributeTest, CommandMarksTheDataOrganisationWhenTheVisibleEffectsDiffer) {
  auto target = MakeAttribute({MakeEffect(kindB)});
  auto reordered = MakeAttribute({MakeEffect(kindC)});
  auto event = std::make_shared<AttributeEvent>();
  // The constructor compares the visible effects and marks the event it was given: A, B, C against
  // A, C, C differs.
  CopyMeidaAttributeCmd marked(nullptr, event, target, reordered, "r");
  EXPECT_TRUE(event->affectDataOrganization);
  auto same = std::make_shared<AttributeEvent>();
  // The same effects in the same order leave the mark unset, even though the objects are different
  // ones.
  CopyMeidaAttributeCmd unmarked(nullptr, same, target, MakeAttribute({MakeEffect(kindB)}), "r");
  EXPECT_FALSE(same->affectDataOrganization);
  // A plain event has no such mark to set, and the command must still work with it.
  auto plain = std::make_shared<EventParams>();
  CopyMeidaAttributeCmd other(nullptr, plain, target, reordered, "r");
  EXPECT_TRUE(other.Execute(true));  // no sender: nothing sent, still true
}

TEST_F(MediaAttributeTest, ContinuousEditKeepsTheStateFromBeforeTheFirstBegin) {
  auto attribute = MakeAttribute({});
  // Ending without a beginning gives no command.
  EXPECT_EQ(attribute->EndContinuousSetting(true), nullptr);
  attribute->BeginContinuousSetting("first");
  SetStrength(attribute->GetFixedEffects()[0], 2);
  {
    WarnCapture log;
    // The second begin only warns. The saved state stays the one from before the first, with
    // strength 1; a newly saved one would have 2.
    attribute->BeginContinuousSetting("second");
    EXPECT_EQ(WarnCapture::lines(),
              std::vector<std::string>{"Last continous setting is not finished: first, new: second"});
  }
  SetStrength(attribute->GetFixedEffects()[0], 3);
  // False drops the edit: the saved state is put back and no command is returned.
  EXPECT_EQ(attribute->EndContinuousSetting(false), nullptr);
  EXPECT_EQ(StrengthOf(attribute->GetFixedEffects()[0]), 1);
  EXPECT_EQ(received.size(), 1u);  // the undo announced itself

  attribute->BeginContinuousSetting("drag");
  SetStrength(attribute->GetFixedEffects()[0], 6);
  // True keeps the edit and returns a command holding the state from before the drag, so its undo
  // goes from 6 back to 1.
  auto command = attribute->EndContinuousSetting(true);
  ASSERT_TRUE(command);
  // The first end used up the saved state, so a second one has nothing to return.
  EXPECT_EQ(attribute->EndContinuousSetting(true), nullptr);
  command->Unexecute();
  EXPECT_EQ(StrengthOf(attribute->GetFixedEffects()[0]), 1);
}
