#include "plugin_base/EffectSettingBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/StretchedInfo.h"

namespace {

using settingtest::FakeBlockDuration;
using settingtest::LogCapture;

std::shared_ptr<EffectSetting<int>> MakeInt(Effect* parent = nullptr, double durationMs = 5000.0) {
  return std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(durationMs), 1, nullptr, nullptr,
                                              nullptr, parent);
}

TEST(EffectSettingBaseTest, NewSettingIsVisibleWithTheOtherFlagsClearAndValidOverItsDuration) {
  auto setting = MakeInt();
  EXPECT_TRUE(setting->IsVisible());
  EXPECT_FALSE(setting->IsEffectEnableSetting());
  EXPECT_FALSE(setting->IsAffectDataOrgnization());
  EXPECT_FALSE(setting->IsAffectTimelineBlock());
  EXPECT_FALSE(setting->IsAffectGLCtrlGraph());
  EXPECT_DOUBLE_EQ(setting->GetValidStart().Value(), 0.0);
  EXPECT_DOUBLE_EQ(setting->GetValidEnd().Value(), 5000.0);
  EXPECT_DOUBLE_EQ(setting->GetValidDuration().Value(), 5000.0);
  EXPECT_EQ(setting->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME);
}

TEST(EffectSettingBaseTest, ConstructionRefusesADurationThatIsNotPositive) {
  EXPECT_THROW(MakeInt(nullptr, 0.0), BVException);
  EXPECT_THROW(MakeInt(nullptr, -3.0), BVException);
}

TEST(EffectSettingBaseTest, SetBaseInfoFillsAnEmptyNameFromTheIdAndAnEmptyDescribeFromTheName) {
  auto setting = MakeInt();
  setting->SetBaseInfo("x", "", "");
  EXPECT_EQ(setting->GetName(), "x");
  EXPECT_EQ(setting->GetDescribe(), "x");
  setting->SetBaseInfo("x", "y", "");
  EXPECT_EQ(setting->GetName(), "y");
  EXPECT_EQ(setting->GetDescribe(), "y");
  EXPECT_THROW(setting->SetBaseInfo("", "y", "z"), BVException);
  EXPECT_EQ(setting->GetId(), "x");
}

TEST(EffectSettingBaseTest, ValidTimeIsInclusiveWithHalfAMicrosecondOfTolerance) {
  auto setting = MakeInt();
  EXPECT_TRUE(setting->IsValidTime(TimeKey(0.0)));
  EXPECT_TRUE(setting->IsValidTime(TimeKey(5000.0)));
  EXPECT_TRUE(setting->IsValidTime(TimeKey(-0.0004)));
  EXPECT_TRUE(setting->IsValidTime(TimeKey(5000.0004)));
  EXPECT_FALSE(setting->IsValidTime(TimeKey(-0.001)));
  EXPECT_FALSE(setting->IsValidTime(TimeKey(5000.001)));
  EXPECT_DOUBLE_EQ(setting->GetValidTime(TimeKey(-20.0)).Value(), 0.0);
  EXPECT_DOUBLE_EQ(setting->GetValidTime(TimeKey(9000.0)).Value(), 5000.0);
  EXPECT_DOUBLE_EQ(setting->GetValidTime(TimeKey(1234.5)).Value(), 1234.5);
}

TEST(EffectSettingBaseTest, BaseJsonWritesTheTwelveKeysInOrderAndReadsThemBack) {
  auto setting = MakeInt();
  setting->SetBaseInfo("gain", "Gain", "Loudness");
  setting->SetUniformName("uGain");
  setting->SetVisible(false);
  setting->SetEffectEnableSetting(true);
  setting->SetAffectDataOrgnization(true);
  setting->SetAffectTimelineBlock(true);
  setting->SetAffectGLCtrlGraph(true);
  setting->ResetDuration(TimeKey(2500.5));

  rapidjson::Document doc;
  rapidjson::Value base = setting->EffectSettingBase::Serialize(doc);
  EXPECT_EQ(settingtest::MemberNames(base), settingtest::BaseKeys());
  EXPECT_EQ(settingtest::ToText(base),
            R"({"id":"gain","name":"Gain","describe":"Loudness","uniformName":"uGain","visible":false,)"
            R"("effectEnableSetting":true,"mAffectDataOrgnization":true,"mAffectTimelineBlock":true,)"
            R"("mAffectGLCtrlGraph":true,"duration":2500.5,"validStart":0.0,"validEnd":2500.5})");

  auto other = std::make_shared<EffectSetting<int>>(REFERENCE_FILE_TIME, TimeKey(10.0), 1, nullptr, nullptr,
                                                    nullptr, nullptr);
  other->EffectSettingBase::Unserialize(base);
  rapidjson::Document doc2;
  EXPECT_EQ(settingtest::ToText(other->EffectSettingBase::Serialize(doc2)), settingtest::ToText(base));
  EXPECT_EQ(other->GetTimeReference(), REFERENCE_FILE_TIME);  // never part of the JSON
}

TEST(EffectSettingBaseTest, BaseJsonWithAMissingOrMistypedKeyThrowsAndChangesNothing) {
  auto setting = MakeInt();
  setting->SetBaseInfo("keep", "", "");
  rapidjson::Document doc;
  const std::string good = settingtest::ToText(setting->EffectSettingBase::Serialize(doc));
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  auto without = [&](const char* key) {
    auto parsed = settingtest::Parse(good);
    parsed->RemoveMember(key);
    return settingtest::ToText(*parsed);
  };
  auto with = [&](const char* key, const char* replacement) {
    auto parsed = settingtest::Parse(good);
    (*parsed)[key] = rapidjson::Value(replacement, parsed->GetAllocator());
    return settingtest::ToText(*parsed);
  };
  auto withNumber = [&](const char* key, double replacement) {
    auto parsed = settingtest::Parse(good);
    (*parsed)[key] = rapidjson::Value(replacement);
    return settingtest::ToText(*parsed);
  };
  const std::vector<Case> cases = {
      {"not an object", "[1,2]", "value is not object"},
      {"no duration", withNumber("duration", 0.0), "setting duration must be positive"},
      {"negative duration", withNumber("duration", -5.0), "setting duration must be positive"},
      {"no validEnd", without("validEnd"), "value lost key information"},
      {"no id", without("id"), "value lost key information"},
      {"duration as text", with("duration", "5"), "value of \"duration\" has the wrong type"},
      {"visible as text", with("visible", "yes"), "value of \"visible\" has the wrong type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = settingtest::Parse(c.json);
    EXPECT_EQ(settingtest::SerializationMessage([&] { setting->EffectSettingBase::Unserialize(*input); }),
              c.message);
    rapidjson::Document after;
    EXPECT_EQ(settingtest::ToText(setting->EffectSettingBase::Serialize(after)), good);
  }
}

TEST(EffectSettingBaseTest, CopyTakesTheBaseInformationButNotTheTimeReferenceOrPresetSwitch) {
  auto source = MakeInt();
  source->SetBaseInfo("a", "b", "c");
  source->SetAffectGLCtrlGraph(true);
  source->SetPresetEnabled(true);
  source->ResetDuration(TimeKey(700.0));
  auto target = std::make_shared<EffectSetting<int>>(REFERENCE_FILE_TIME, TimeKey(10.0), 1, nullptr, nullptr,
                                                     nullptr, nullptr);
  EXPECT_TRUE(target->EffectSettingBase::Copy(source));
  EXPECT_EQ(target->GetId(), "a");
  EXPECT_EQ(target->GetDescribe(), "c");
  EXPECT_TRUE(target->IsAffectGLCtrlGraph());
  EXPECT_DOUBLE_EQ(target->GetDuration().Value(), 700.0);
  EXPECT_EQ(target->GetTimeReference(), REFERENCE_FILE_TIME);
  EXPECT_FALSE(target->IsPresetEnabled());
}

// A setting inside an effect of a media attribute of a block.
class AttachedSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events = std::make_shared<EventManagerSender>();
    events->Add(
        [](void* user, std::shared_ptr<EventParams> params) {
          static_cast<AttachedSettingTest*>(user)->received.push_back(std::dynamic_pointer_cast<AttributeEvent>(params));
        },
        this, "test");
    duration = std::make_shared<FakeBlockDuration>();
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
    block = BlockAttribute::Create(events, duration, {attribute});
    effect = effecttest::MakeKind("effect-uuid", effecttest::Bare())->Make(attribute.get());
    setting = MakeInt(effect.get());
    setting->SetBaseInfo("strength", "", "");
    effect->AddSetting(setting);
  }

  std::shared_ptr<EventManager> events;
  std::shared_ptr<FakeBlockDuration> duration;
  std::shared_ptr<MediaAttribute> attribute;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<EffectSetting<int>> setting;
  std::vector<std::shared_ptr<AttributeEvent>> received;
};

TEST_F(AttachedSettingTest, OwnerLinksReachTheEffectAttributeAndBlock) {
  EXPECT_EQ(setting->GetEffect(), effect);
  EXPECT_EQ(setting->GetMediaAttribute(), attribute);
  EXPECT_EQ(setting->ParentBlockAttr(), block);
  EXPECT_EQ(setting->GetEventManager(), events);
  EXPECT_EQ(setting->GetEffectResourceName(), "effect-uuid");
}

TEST_F(AttachedSettingTest, EventNamesTheSettingAndCarriesItsAffectFlags) {
  setting->SetAffectTimelineBlock(true);
  setting->SetAffectGLCtrlGraph(true);
  setting->EmitEvent();
  ASSERT_EQ(received.size(), 1u);
  ASSERT_TRUE(received[0]);
  EXPECT_EQ(received[0]->attributeName, "VideoAttribute");
  EXPECT_EQ(received[0]->effectName, "effect-uuid");
  EXPECT_EQ(received[0]->settingId, "strength");
  EXPECT_TRUE(received[0]->affectTimelineBlock);
  EXPECT_FALSE(received[0]->affectDataOrganization);
  EXPECT_TRUE(received[0]->affectGLCtrlGraph);
}

TEST_F(AttachedSettingTest, BlockTimeServicesAskTheOwningBlockOrTheGivenDuration) {
  EXPECT_DOUBLE_EQ(setting->ToFileTime(TimeKey(50.0)).Value(), 150.0);
  EXPECT_EQ(duration->lastSetting, setting.get());
  EXPECT_DOUBLE_EQ(setting->FromFileTime(TimeKey(150.0)).Value(), 50.0);
  EXPECT_DOUBLE_EQ(setting->GetBlockSourceDuration().Value(), 8000.0);
  EXPECT_DOUBLE_EQ(setting->GetBlockPlayDuration().Value(), 6000.0);
  duration->reversed = true;
  EXPECT_TRUE(setting->IsBlockReversed());

  auto other = std::make_shared<FakeBlockDuration>();
  other->fileOffset = 1.0;
  other->curveSpeed = true;
  EXPECT_DOUBLE_EQ(setting->ToFileTime(TimeKey(50.0), other).Value(), 51.0);
  EXPECT_TRUE(setting->HasBlockCurveSpeed(other));
  EXPECT_FALSE(setting->HasBlockCurveSpeed());
}

TEST_F(AttachedSettingTest, DetachedCloneAnswersEveryOwnerQueryWithNothing) {
  auto clone = setting->Clone(nullptr);
  EXPECT_EQ(clone->GetEffect(), nullptr);
  EXPECT_EQ(clone->ParentBlockAttr(), nullptr);
  EXPECT_EQ(clone->GetEffectResourceName(), "");
  LogCapture log;
  EXPECT_DOUBLE_EQ(clone->ToFileTime(TimeKey(50.0)).Value(), 50.0);
  EXPECT_FALSE(clone->IsBlockReversed());
  EXPECT_DOUBLE_EQ(clone->GetBlockPlayDuration().Value(), 0.0);
  EXPECT_TRUE(LogCapture::lines().empty());
  auto event = clone->MakeAttributeEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->settingId, "");
}

TEST(EffectSettingBaseTest, BlockWithoutADurationLogsWhenAskedForDurations) {
  auto attribute = std::make_shared<AudioAttribute>(nullptr, nullptr, EffectList{});
  auto block = BlockAttribute::Create(nullptr, nullptr, {attribute});
  auto effect = effecttest::MakeKind("fx", effecttest::Bare())->Make(attribute.get());
  auto setting = MakeInt(effect.get());
  LogCapture log;
  EXPECT_DOUBLE_EQ(setting->GetBlockSourceDuration().Value(), 0.0);
  EXPECT_DOUBLE_EQ(setting->ToFileTime(TimeKey(7.0)).Value(), 7.0);
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"Fount none BlockDuration"});
}

TEST_F(AttachedSettingTest, CutWithoutSpeedCurveMakesTheKeptPartTheWholeRange) {
  CutInfo cut;
  cut.targetStart = 2000.0;
  cut.targetEnd = 4500.0;
  EXPECT_TRUE(setting->BlockCut(cut));
  EXPECT_DOUBLE_EQ(setting->GetDuration().Value(), 2500.0);
  EXPECT_DOUBLE_EQ(setting->GetValidStart().Value(), 0.0);
  EXPECT_DOUBLE_EQ(setting->GetValidEnd().Value(), 2500.0);
}

TEST_F(AttachedSettingTest, CutWithSpeedCurveNarrowsTheValidRangeAndKeepsTheDuration) {
  duration->curveSpeed = true;
  CutInfo cut;
  cut.targetStart = 2000.0;
  cut.targetEnd = 4500.0;
  cut.shiftOnly = true;
  EXPECT_TRUE(setting->BlockCut(cut));
  EXPECT_DOUBLE_EQ(setting->GetDuration().Value(), 5000.0);
  EXPECT_DOUBLE_EQ(setting->GetValidStart().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(setting->GetValidEnd().Value(), 4500.0);
}

TEST_F(AttachedSettingTest, CutThatEndsBeforeItStartsIsRefusedWithoutChange) {
  CutInfo cut;
  cut.targetStart = 3000.0;
  cut.targetEnd = 1000.0;
  EXPECT_THROW(setting->BlockCut(cut), BVException);
  EXPECT_DOUBLE_EQ(setting->GetDuration().Value(), 5000.0);
}

TEST(EffectSettingBaseTest, StretchTakesTheNewValidRangeAndDuration) {
  auto setting = MakeInt();
  StretchedInfoVec stretch;
  EXPECT_THROW(setting->BlockStretch(stretch), BVException);
  stretch.infos.push_back(StretchedInfo{TimeKey(0.0), TimeKey(5000.0), TimeKey(10000.0), false});
  stretch.validStart = 100.0;
  stretch.validEnd = 9000.0;
  stretch.finalDuration = 10000.0;
  EXPECT_TRUE(setting->BlockStretch(stretch));
  EXPECT_DOUBLE_EQ(setting->GetDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(setting->GetValidStart().Value(), 100.0);
  EXPECT_DOUBLE_EQ(setting->GetValidEnd().Value(), 9000.0);
}

}  // namespace
