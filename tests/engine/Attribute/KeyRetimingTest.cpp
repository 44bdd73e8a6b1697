// Keys of keyframed settings following the cuts, shifts, stretches and value copies of their
// block. Times are milliseconds.

#include "plugin_base/SimpleDynamicSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "EffectTestKinds.h"
#include "SettingTestUtil.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/StretchedInfo.h"

namespace {

using settingtest::FakeBlockDuration;
using settingtest::LogCapture;

struct Key {
  double time;
  int value;
  SettingInterpolationType intp = INTERPOLATION_HOLD;
  bool stretchHold = false;
  bool operator==(const Key& other) const {
    return TimeKey(time) == TimeKey(other.time) && value == other.value && intp == other.intp &&
           stretchHold == other.stretchHold;
  }
};

std::ostream& operator<<(std::ostream& out, const Key& key) {
  return out << "{" << key.time << ", " << key.value << ", " << key.intp << (key.stretchHold ? ", held}" : "}");
}

// A held int setting whose keys a test reads as stored, outside the valid range too.
class KeyedInt : public SimpleDynamicSetting<int> {
 public:
  KeyedInt(const TimeKey& duration, Effect* parent)
      : SimpleDynamicSetting<int>(REFERENCE_SOURCE_BLOCK_TIME, duration, 0, parent) {}
  std::vector<Key> Keys() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<Key> list;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      list.push_back({it.key().Value(), it.value().value, it.value().intp, it.value().stretchHold});
    }
    return list;
  }
};

// A held int setting in an effect of a block whose conversions and speed curve a test sets.
struct BlockedSetting {
  explicit BlockedSetting(double durationMs = 10000.0) {
    block = std::make_shared<FakeBlockDuration>();
    block->fileOffset = 0.0;
    block->playDuration = TimeKey(durationMs);
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
    blockAttribute = BlockAttribute::Create(nullptr, block, {attribute});
    effect = effecttest::MakeKind("effect-uuid", effecttest::Bare())->Make(attribute.get());
    setting = std::make_shared<KeyedInt>(TimeKey(durationMs), effect.get());
    setting->SetBaseInfo("choice", "", "");
    effect->AddSetting(setting);
  }

  std::shared_ptr<FakeBlockDuration> block;
  std::shared_ptr<MediaAttribute> attribute;
  std::shared_ptr<BlockAttribute> blockAttribute;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<KeyedInt> setting;
};

void SetKeys(SimpleDynamicSetting<int>& setting, const std::vector<Key>& keys) {
  for (const Key& key : keys) {
    setting.SetKeyTime(TimeKey(key.time));
    setting.SetValue(TimeKey(key.time), key.value);
    setting.SetInterpolationType(TimeKey(key.time), key.intp);
  }
}

std::vector<Key> KeysOf(KeyedInt& setting) { return setting.Keys(); }

TEST(KeyRetimingTest, BlockCutsAndShiftsKeepTheKeysOfTheKeptRange) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    double start;
    double end;
    bool shiftOnly;
    bool speedCurve;
    std::vector<Key> expected;
    int constant;
  };
  const std::vector<Case> cases = {
      {"cut between keys adds the records in force at both ends",
       {{1000, 1}, {3000, 3}, {7000, 7}}, 2000, 5000, false, false, {{0, 1}, {1000, 3}, {3000, 3}}, 0},
      {"cut on a speed-curve block keeps the times",
       {{1000, 1}, {3000, 3}, {7000, 7}}, 2000, 5000, false, true, {{2000, 1}, {3000, 3}, {5000, 3}}, 0},
      {"cut before every key keeps the first value as the constant",
       {{6000, 6}, {8000, 8}}, 2000, 5000, false, false, {}, 6},
      {"cut after every key keeps the last value as the constant",
       {{500, 5}, {1000, 1}}, 2000, 5000, false, false, {}, 1},
      {"a single key inside the cut only moves", {{3000, 3}}, 2000, 5000, false, false, {{1000, 3}}, 0},
      {"a key on the cut edge is not doubled",
       {{2000, 2}, {4000, 4}, {6000, 6}}, 2000, 5000, false, false, {{0, 2}, {2000, 4}, {3000, 4}}, 0},
      {"shift moves every key by the cut start and drops none",
       {{1000, 1}, {7000, 7}}, 2000, 5000, true, false, {{-1000, 1}, {5000, 7}}, 0},
      {"shift on a speed-curve block moves nothing",
       {{1000, 1}, {7000, 7}}, 2000, 5000, true, true, {{1000, 1}, {7000, 7}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockedSetting fixture;
    fixture.block->curveSpeed = c.speedCurve;
    SetKeys(*fixture.setting, c.keys);
    CutInfo cut;
    cut.targetStart = c.start;
    cut.targetEnd = c.end;
    cut.shiftOnly = c.shiftOnly;
    ASSERT_TRUE(fixture.setting->BlockCut(cut));
    EXPECT_EQ(KeysOf(*fixture.setting), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(fixture.setting->GetValue(TimeKey(0.0)), c.constant);
    }
  }
}

TEST(KeyRetimingTest, CutOfAnInterpolatingSettingAddsTheInterpolatedValuesAtItsEnds) {
  auto setting = std::make_shared<LinearDynamicSetting<float>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 0.0f,
                                                               nullptr, nullptr, nullptr, nullptr);
  setting->SetKeyTime(TimeKey(0.0));
  setting->SetKeyTime(TimeKey(4000.0));
  setting->SetValue(TimeKey(4000.0), 4.0f);
  CutInfo cut;
  cut.targetStart = 1000.0;
  cut.targetEnd = 3000.0;
  ASSERT_TRUE(setting->BlockCut(cut));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{0.0, 2000.0}));
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(0.0)), 1.0f);
  EXPECT_FLOAT_EQ(setting->GetValue(TimeKey(2000.0)), 3.0f);
}

TEST(KeyRetimingTest, StretchRetimesKeysSpanBySpan) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<StretchedInfo> spans;
    double finalDuration;
    std::vector<Key> expected;
    double duration;
  };
  const std::vector<Case> cases = {
      {"a longer span scales its keys and shifts the tail",
       {{1000, 1}, {3000, 3}}, {{0.0, 2000.0, 4000.0, false}}, 6000, {{2000, 1}, {5000, 3}}, 6000},
      {"an inserted held span holds the value across it",
       {{1000, 1}, {3000, 3}}, {{2000.0, 2000.0, 1000.0, true}}, 5000,
       {{1000, 1}, {2000, 1, INTERPOLATION_HOLD, true}, {3000, 1, INTERPOLATION_HOLD, true}, {4000, 3}}, 5000},
      {"an inserted span without hold adds nothing",
       {{1000, 1}, {3000, 3}}, {{2000.0, 2000.0, 1000.0, false}}, 5000, {{1000, 1}, {4000, 3}}, 5000},
      {"a removed span keeps only a key at its start",
       {{1000, 1}, {1500, 2}, {3000, 3}}, {{1000.0, 2000.0, 0.0, false}}, 3000, {{1000, 1}, {2000, 3}}, 3000},
      {"spans that keep their lengths change nothing",
       {{1000, 1}}, {{0.0, 1000.0, 1000.0, false}}, 9999, {{1000, 1}}, 4000},
      {"without keys only the duration changes", {}, {{0.0, 2000.0, 1000.0, false}}, 3000, {}, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto setting = std::make_shared<KeyedInt>(TimeKey(4000.0), nullptr);
    SetKeys(*setting, c.keys);
    StretchedInfoVec stretch;
    stretch.infos = c.spans;
    stretch.finalDuration = c.finalDuration;
    setting->Stretch(stretch);
    EXPECT_EQ(KeysOf(*setting), c.expected);
    EXPECT_DOUBLE_EQ(setting->GetDuration().Value(), c.duration);
  }
}

TEST(KeyRetimingTest, StretchThatDisagreesWithTheFinalDurationIsLogged) {
  auto setting = std::make_shared<KeyedInt>(TimeKey(4000.0), nullptr);
  SetKeys(*setting, {{1000, 1}});
  StretchedInfoVec stretch;
  stretch.infos = {{0.0, 2000.0, 4000.0, false}};
  stretch.finalDuration = 5000.0;
  LogCapture log;
  setting->Stretch(stretch);
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"Dynmiac Stretch Duartion Error."});
  EXPECT_EQ(KeysOf(*setting), (std::vector<Key>{{2000, 1}}));
}

TEST(KeyRetimingTest, OffsetMovesKeysInFileTimeAndDropsThoseLeavingTheValidRange) {
  BlockedSetting fixture;
  fixture.block->fileOffset = 250.0;  // the offset is applied in file time and converted back
  SetKeys(*fixture.setting, {{2000, 2}, {9500, 9}});
  EXPECT_FALSE(fixture.setting->OffsetAllKeyTime(ValueKey(0.0)));
  EXPECT_EQ(KeysOf(*fixture.setting).size(), 2u);
  EXPECT_TRUE(fixture.setting->OffsetAllKeyTime(ValueKey(1000.0)));
  EXPECT_EQ(KeysOf(*fixture.setting), (std::vector<Key>{{3000, 2}}));
  EXPECT_TRUE(fixture.setting->OffsetAllKeyTime(ValueKey(-5000.0)));
  EXPECT_TRUE(KeysOf(*fixture.setting).empty());
}

TEST(KeyRetimingTest, ValueCopyAlignsKeysBySourceFileTimeAndMirrorsEasingAcrossReversal) {
  BlockedSetting source(8000.0);
  source.block->fileOffset = -1000.0;  // source time 1000 shows file time 0
  source.block->playDuration = 6000.0;
  source.block->reversed = true;
  SetKeys(*source.setting, {{500, 1, INTERPOLATION_SINE_IN}, {2000, 2, INTERPOLATION_SINE_IN_OUT}, {6000, 3}});

  BlockedSetting target(8000.0);
  target.block->playDuration = 4000.0;
  SetKeys(*target.setting, {{7000, 7}});
  ASSERT_TRUE(target.setting->ValueCopy(source.setting, source.block));
  // The key before file time 0 and the one after the shorter play duration are dropped; keys
  // at both edges carry the source's records there.
  EXPECT_EQ(KeysOf(*target.setting), (std::vector<Key>{{0, 1, INTERPOLATION_SINE_OUT},
                                                       {1000, 2, INTERPOLATION_SINE_IN_OUT},
                                                       {4000, 2, INTERPOLATION_SINE_IN_OUT}}));

  // Without a source block the source's own block converts; both forward, nothing mirrored.
  source.block->reversed = false;
  ASSERT_TRUE(target.setting->ValueCopy(source.setting, nullptr));
  EXPECT_EQ(KeysOf(*target.setting).front(), (Key{0, 1, INTERPOLATION_SINE_IN}));
}

TEST(KeyRetimingTest, ValueCopyFromAnotherValueTypeIsRefused) {
  BlockedSetting target;
  SetKeys(*target.setting, {{1000, 1}});
  auto other = std::make_shared<SimpleDynamicSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), true,
                                                            nullptr);
  EXPECT_FALSE(target.setting->ValueCopy(other, nullptr));
  EXPECT_EQ(KeysOf(*target.setting), (std::vector<Key>{{1000, 1}}));
}

}  // namespace
