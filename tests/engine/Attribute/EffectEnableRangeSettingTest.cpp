// Enable ranges of child effects: the range value, the keyed instance it is stored in, the
// range table and its queries, the edits a user makes on the timeline, and the block edits.
// Times are milliseconds.

#include "Attribute/EffectEnableRangeSetting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "SettingBlockFixture.h"
#include "SettingTestUtil.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

namespace {

using settingtest::FakeBlockDuration;
using settingtest::LogCapture;

// A block that plays backwards: file time runs from the block's end to its start. It stands for
// itself in every block attribute it is given to (a clone is the same object).
class ReversedBlock : public BlockDuration {
 public:
  // Built with a length of 10000. Objects of this class must be owned by a shared_ptr, because
  // Clone hands out shared_from_this(), which has nothing to share for a plain stack object.
  ReversedBlock() : BlockDuration(TimeKey(kLength), true, nullptr) {}
  std::shared_ptr<IBlockDuration> Clone(BlockAttribute*) override { return shared_from_this(); }
  TimeKey GetSourceBlockDuration() override { return TimeKey(kLength); }
  TimeKey GetPlayDuration() override { return TimeKey(kLength); }
  bool HasCurveSpeed() override { return true; }
  bool IsReversePlay() override { return true; }
  // Mirrors the time about the middle of the block: block time 2000 gives file time 8000. The
  // mirror is its own inverse, so FromFileTime uses the same formula. The order of two times
  // flips, so the earlier key of a pair becomes the later one in file time.
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return TimeKey(kLength - time.Value());
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return TimeKey(kLength - time.Value());
  }
  static constexpr double kLength = 10000.0;
};

// One saved key, reduced to what the tests compare. Times are compared as TimeKey rather than as
// raw doubles, so two rows are equal when the engine itself takes the times as equal.
struct RangeKeyRow {
  double time;
  uint32_t id;
  bool enabled;
  bool operator==(const RangeKeyRow& o) const {
    return TimeKey(time) == TimeKey(o.time) && id == o.id && enabled == o.enabled;
  }
};
// GoogleTest finds this operator when it prints a failed comparison, also for whole vectors of
// rows. Without it a failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RangeKeyRow& k) {
  return out << "{" << k.time << ", " << k.id << (k.enabled ? ", start}" : ", end}");
}

// One range as the tests expect it: the id, then start and end. Whether the times are file times
// or key times depends on the block passed to the query that filled it.
struct Row {
  uint32_t id;
  double start;
  double end;
  bool operator==(const Row& o) const {
    return id == o.id && TimeKey(start) == TimeKey(o.start) && TimeKey(end) == TimeKey(o.end);
  }
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{" << r.id << ": " << r.start << ", " << r.end << "}";
}

// The keys as saved.
std::vector<RangeKeyRow> KeysOf(EffectSettingBase& setting) {
  // The keys are read through Serialize, so the tests see what would be saved and not the range
  // table, which is built from the keys separately. The document owns the allocator behind the
  // value and has to outlive it; declaring it first ensures that.
  rapidjson::Document doc;
  rapidjson::Value json = setting.Serialize(doc);
  std::vector<RangeKeyRow> keys;
  // A setting without keys writes no "values" member, so an empty result means that the setting
  // has no keys.
  if (!json.HasMember("values")) return keys;
  for (const auto& key : json["values"].GetArray()) {
    keys.push_back({key["time"].GetDouble(), key["value"]["id"].GetUint(), key["value"]["enabled"].GetBool()});
  }
  return keys;
}

// With a block the rows come back in that block's file time; with nullptr they carry the times of
// the keys. On ReversedBlock the keys 2000 and 3000 are listed as 7000 to 8000 with the block.
std::vector<Row> RowsOf(EffectEnableRangeSetting& setting, std::shared_ptr<IBlockDuration> block) {
  std::vector<Row> rows;
  for (const EnableRange& r : setting.GetEnableRanges(std::move(block))) {
    rows.push_back({r.id, r.start.Value(), r.end.Value()});
  }
  return rows;
}

// Keys alternate start, end with one id per pair, and the table has exactly those pairs.
void ExpectWellFormed(EffectEnableRangeSetting& setting) {
  // Reads the saved keys and the table independently and compares them, so an edit that updates
  // one and forgets the other shows up here.
  const std::vector<RangeKeyRow> keys = KeysOf(setting);
  // An odd count would make the loop below read past the last key. ASSERT leaves just this helper;
  // the calling test is marked as failed but goes on.
  ASSERT_EQ(keys.size() % 2, 0u) << ::testing::PrintToString(keys);
  std::vector<Row> pairs;
  for (size_t i = 0; i < keys.size(); i += 2) {
    EXPECT_TRUE(keys[i].enabled && !keys[i + 1].enabled && keys[i].id == keys[i + 1].id)
        << ::testing::PrintToString(keys);
    pairs.push_back({keys[i].id, keys[i].time, keys[i + 1].time});
  }
  std::sort(pairs.begin(), pairs.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  for (const Row& pair : pairs) {
    SettingRange row = setting.FindSettingRange(pair.id);
    EXPECT_EQ((Row{row.id, row.start.Value(), row.end.Value()}), pair);
  }
  // The loop shows that each pair of keys has its row; the equal counts then show that the table
  // has no further row left over from an earlier edit. An empty setting passes with zero on both
  // sides.
  EXPECT_EQ(setting.GetEnableRanges(nullptr).size(), pairs.size());
}

// A parent effect in a block with child effects, each holding an enable range setting and a
// keyed int setting that follows the range's start.
struct Tree {
  // Without an argument the block is a forward one with offset 0 and a length of 10000, so block
  // times and file times are the same numbers. Tests that need another time mapping pass their own
  // block, and it must be the one given to the setting's calls as well.
  explicit Tree(std::shared_ptr<IBlockDuration> duration = nullptr) {
    if (!duration) {
      auto fake = std::make_shared<FakeBlockDuration>();
      fake->fileOffset = 0.0;
      fake->playDuration = 10000.0;
      duration = fake;
    }
    block = duration;
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
    blockAttribute = BlockAttribute::Create(nullptr, block, {attribute});
    // The parent receives the attribute as a raw pointer, so the attribute has to exist before it
    // and stay alive as long as it does.
    parent = effecttest::MakeKind("parent-uuid", effecttest::Bare())->Make(attribute.get());
  }

  struct Child {
    std::shared_ptr<Effect> effect;
    std::shared_ptr<EffectEnableRangeSetting> range;
    std::shared_ptr<SimpleDynamicSetting<int>> other;
  };

  // The template parameters let a test put in its own range setting or child effect, such as the
  // probing classes below, while the rest of the setup stays the same. The returned Child keeps
  // its own shared pointers, so the effect and its settings can still be examined after the parent
  // has dropped them.
  template <typename Range = EffectEnableRangeSetting, typename ChildEffect = effecttest::TestEffect>
  Child AddChild(const std::string& name) {
    Child child;
    auto kind = effecttest::MakeKind(name, effecttest::Bare());
    parent->AddChildResource(kind);  // the parent accepts every kind the test adds
    // The child points back to the parent it is built with. A test that replaces the tree's parent
    // therefore has to do so before it adds children.
    auto effect = std::make_shared<ChildEffect>(kind, parent.get());
    child.effect = effect;
    auto range = std::make_shared<Range>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), effect.get());
    range->SetBaseInfo("mask-visible-range-setting-uuid", "EnableRange", "");
    child.range = range;
    child.other =
        std::make_shared<SimpleDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 0, effect.get());
    child.other->SetBaseInfo("other", "", "");
    // Both settings join the effect before the effect joins the parent. Range edits later look for
    // the other settings through the effect, which is how moving a start reaches the keyed int.
    effect->AddSetting(child.range);
    effect->AddSetting(child.other);
    EXPECT_TRUE(parent->InsertChild(effect, -1));
    return child;
  }

  // Compares by object identity, so another effect of the same kind under the parent does not
  // count as this child.
  bool IsChild(const Child& child) {
    auto children = parent->GetChildren();
    return std::find(children.begin(), children.end(), child.effect) != children.end();
  }

  // Members are destroyed in reverse order, so the parent goes before the attribute it points to.
  // Keep the attribute declared ahead of the parent.
  std::shared_ptr<IBlockDuration> block;
  std::shared_ptr<MediaAttribute> attribute;
  std::shared_ptr<BlockAttribute> blockAttribute;
  std::shared_ptr<Effect> parent;
};

// Spans are given as start and end, while Append takes a start and a length: {2000, 3000} becomes
// Append at 2000 with 1000. On a fresh setting the ids count up from 1 in the order of the spans,
// and the tests rely on this when they name a range by id. The first refused span ends the helper.
void AddRanges(EffectEnableRangeSetting& setting, std::shared_ptr<IBlockDuration> block,
               const std::vector<std::pair<double, double>>& spans) {
  for (const auto& span : spans) {
    ASSERT_TRUE(setting.Append(block, TimeKey(span.first), ValueKey(span.second - span.first))) << span.first;
  }
}

TEST(RangeValueTest, JsonIsAnObjectOfIdAndEnabledAndAnythingElseIsRefused) {
  rapidjson::Document doc;
  RangeValue value(7, true);
  EXPECT_EQ(settingtest::ToText(value.ToJsonValue(doc)), R"({"id":7,"enabled":true})");
  // The refused texts in turn lack "enabled", lack "id", have a negative id where an unsigned one
  // is required, have a number in place of a bool, and are an array instead of an object.
  for (const char* text : {R"({"id":7})", R"({"enabled":true})", R"({"id":-1,"enabled":true})",
                           R"({"id":7,"enabled":1})", R"([7,true])"}) {
    SCOPED_TRACE(text);
    // The start value differs in both fields from what the texts hold, so a read that stored one
    // field before it failed on the other would be noticed.
    RangeValue read(3, false);
    auto json = settingtest::Parse(text);
    EXPECT_EQ(settingtest::SerializationMessage([&] { read.Unserialize(*json); }), "RangeValue::Unserialize failed.");
    EXPECT_EQ(read, RangeValue(3, false));
  }
  auto json = settingtest::Parse(R"({"id":7,"enabled":true})");
  RangeValue read;
  read.Unserialize(*json);
  EXPECT_EQ(read, RangeValue(7, true));
}

TEST(EnableRangeInstanceTest, NewSettingIsConstantDisabledNoRangeAndEnabledEverywhere) {
  auto setting = std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  setting->SetBaseInfo("mask-visible-range-setting-uuid", "EnableRange", "");
  // The constant value says disabled, yet the checks below find the setting enabled at every time
  // tried. Without keys there is no range to restrict the effect, so the constant does not decide
  // whether it is enabled.
  EXPECT_EQ(setting->GetValue(TimeKey(4000.0)), RangeValue(0, false));
  EXPECT_FALSE(setting->HasKeyTime());
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_EQ(setting->GetInterpolationTypeVec(), std::vector<SettingInterpolationType>{INTERPOLATION_HOLD});
  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_OTHER);
  rapidjson::Document doc;
  rapidjson::Value json = setting->Serialize(doc);
  EXPECT_EQ(settingtest::MemberNames(json), std::vector<std::string>{"EffectSetting"});
  EXPECT_TRUE(setting->IsEnabledAt(TimeKey(0.0)));
  EXPECT_TRUE(setting->IsEnabled(nullptr, TimeKey(9000.0)));
  EXPECT_TRUE(setting->GetEnableRanges(nullptr).empty());
  // ParseValue applies the same strict rules as Unserialize: an object with just an id is refused
  // with the same message.
  EXPECT_EQ(settingtest::SerializationMessage([&] { setting->ParseValue(*settingtest::Parse(R"({"id":3})")); }),
            "RangeValue::Unserialize failed.");
  EXPECT_EQ(setting->ParseValue(*settingtest::Parse(R"({"id":3,"enabled":true})")), RangeValue(3, true));
}

TEST(EnableRangeInstanceTest, KeyedRangeValuesHoldAndMoveLikeAnyHeldKeys) {
  // Uses the plain keyed setting on purpose, to show what the value type does by itself, without a
  // range table, limits or a parent effect.
  auto setting =
      std::make_shared<SimpleDynamicSetting<RangeValue>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), RangeValue(),
                                                         nullptr, nullptr, nullptr, nullptr);
  // A new key takes over the value the setting had at that time, here the constant (0, false).
  // SetValue on the same time then changes this key and adds none.
  EXPECT_TRUE(setting->SetKeyTime(TimeKey(2000.0)));
  EXPECT_EQ(setting->GetValue(TimeKey(2000.0)), RangeValue(0, false));
  EXPECT_TRUE(setting->SetValue(TimeKey(2000.0), RangeValue(5, true)));
  EXPECT_TRUE(setting->SetValue(TimeKey(2000.0), RangeValue(5, true)));  // keyed: true without a change
  EXPECT_TRUE(setting->SetValue(TimeKey(6000.0), RangeValue(5, false)));
  EXPECT_EQ(setting->GetKeyValue(TimeKey(6000.0)).intp, INTERPOLATION_HOLD);
  // Time 1000 lies before the first key and reads that key's value. Between keys the earlier one
  // holds up to the next, so 5999 still reads the start and 6000 reads the end.
  for (double t : {1000.0, 2000.0, 5999.0}) EXPECT_EQ(setting->GetValue(TimeKey(t)), RangeValue(5, true)) << t;
  EXPECT_EQ(setting->GetValue(TimeKey(6000.0)), RangeValue(5, false));
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(RangeValue(5, false), RangeValue(), 0).Value(), 6000.0);
  // A value that no key holds gives the time -1, which cannot be taken for a key inside the valid
  // range.
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(RangeValue(6, true), RangeValue(), 0).Value(), -1.0);

  // Moving onto a taken slot lands in the next free slot on the side the key came from.
  setting->SetKeyTime(TimeKey(8000.0));
  EXPECT_TRUE(setting->MoveKeyTime(TimeKey(8000.0), TimeKey(6000.0)));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{2000.0, 6000.0, 6000.001}));
  // There is no key at 7000 to be moved, so the call reports false.
  EXPECT_FALSE(setting->MoveKeyTime(TimeKey(7000.0), TimeKey(1000.0)));

  // Offsets act in file time (the identity here) and drop keys leaving the valid range.
  EXPECT_FALSE(setting->OffsetAllKeyTime(ValueKey(0.0)));
  // Traced with +4000: 2000 becomes 6000, 6000 becomes 10000 and 6000.001 becomes 10000.001. The
  // valid range includes its end 10000, so the second key stays and the third is dropped.
  EXPECT_TRUE(setting->OffsetAllKeyTime(ValueKey(4000.0)));
  EXPECT_EQ(settingtest::KeyTimes(*setting), (std::vector<double>{6000.0, 10000.0}));

  auto copy = std::make_shared<SimpleDynamicSetting<RangeValue>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0),
                                                                 RangeValue(), nullptr, nullptr, nullptr, nullptr);
  // Takes the value held at 7000, which is that of the key at 6000, and stores it as a constant.
  // The copy gets no keys and reads (5, true) at any time.
  EXPECT_TRUE(copy->ValueCopySingleValue(setting, nullptr, TimeKey(7000.0)));
  EXPECT_FALSE(copy->HasKeyTime());
  EXPECT_EQ(copy->GetValue(TimeKey(0.0)), RangeValue(5, true));

  // The second Reset finds nothing left to change and returns false.
  EXPECT_TRUE(setting->Reset());
  EXPECT_FALSE(setting->Reset());
}

TEST(EnableRangeInstanceTest, CloneIsAPlainKeyedSettingWithTheSameJson) {
  Tree tree;
  auto child = tree.AddChild("child");
  AddRanges(*child.range, tree.block, {{2000, 3000}});
  auto clone = child.range->Clone(nullptr);
  // The clone carries the keys but is not of the range type, so it offers no range queries. Code
  // that holds a clone has to copy it back into a range setting before asking for ranges.
  EXPECT_EQ(std::dynamic_pointer_cast<EffectEnableRangeSetting>(clone), nullptr);
  EXPECT_EQ(settingtest::Json(*clone), settingtest::Json(*child.range));

  // Undo restores through Copy, which rebuilds the table.
  auto restored = std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  EXPECT_TRUE(restored->Copy(clone));
  EXPECT_EQ(RowsOf(*restored, nullptr), (std::vector<Row>{{1, 2000, 3000}}));
}

class EnableRangeTest : public ::testing::Test {
 protected:
  // The tree has to be declared before the child: the child's initializer calls into it, and
  // members are built in order of declaration. On destruction the child's handles go first.
  Tree tree;
  Tree::Child a = tree.AddChild("child-a");
};

TEST_F(EnableRangeTest, AppendedRangeCoversItsStartToItsEndInclusive) {
  ValueKey minLength;
  ValueKey maxLength;
  ASSERT_TRUE(a.range->AppendLimit(tree.block, TimeKey(2000.0), minLength, maxLength));
  // The shortest range is one slot of 0.001 long, which keeps its start and end keys apart. The
  // longest runs to the end of the block: 10000 - 2000 = 8000.
  EXPECT_NEAR(minLength.Value(), 0.001, 1e-9);
  EXPECT_NEAR(maxLength.Value(), 8000.0, 1e-9);

  ASSERT_TRUE(a.range->Append(tree.block, TimeKey(2000.0), ValueKey(1000.0)));
  EXPECT_EQ(KeysOf(*a.range), (std::vector<RangeKeyRow>{{2000, 1, true}, {3000, 1, false}}));
  EXPECT_EQ(RowsOf(*a.range, tree.block), (std::vector<Row>{{1, 2000, 3000}}));
  struct Case {
    double time;
    bool enabled;
  };
  // At 3000 the held value is already that of the end key, (1, false), and yet the range counts as
  // enabled there. The end is included by the enable checks, not by the keyed value, so reading
  // GetValue alone would give another answer at this one time.
  for (const Case& c : {Case{1000, false}, Case{2000, true}, Case{2500, true}, Case{3000, true}, Case{3500, false}}) {
    EXPECT_EQ(a.range->IsEnabledAt(TimeKey(c.time)), c.enabled) << c.time;
    EXPECT_EQ(a.range->IsEnabled(tree.block, TimeKey(c.time)), c.enabled) << c.time;
  }
  // This query excludes the end, unlike the enable checks above: 2999.4 finds range 1 and 3000
  // finds none.
  EXPECT_EQ(a.range->GetSettingRange(tree.block, TimeKey(2999.4)).id, 1u);
  EXPECT_FALSE(a.range->GetSettingRange(tree.block, TimeKey(3000.0)).valid());
  EXPECT_EQ(a.range->GetEnableRange(tree.block, TimeKey(2500.0)).id, 1u);
  // When no range covers the time, the returned range has the end -2, so callers can tell it from
  // a real one.
  EXPECT_EQ(a.range->GetEnableRange(tree.block, TimeKey(3500.0)).end.Value(), -2.0);
  EXPECT_DOUBLE_EQ(a.range->GetEnableRangeById(tree.block, 1).end.Value(), 3000.0);

  EXPECT_FALSE(a.range->AppendLimit(tree.block, TimeKey(2500.0), minLength, maxLength));  // inside the range
  // With a start at 1000 and the next range at 2000, the new end may reach 1999.999, which leaves
  // a length of 999.999. The Append below asks for 1000, would end on the next start key, and is
  // refused.
  ASSERT_TRUE(a.range->AppendLimit(tree.block, TimeKey(1000.0), minLength, maxLength));
  EXPECT_NEAR(maxLength.Value(), 999.999, 1e-9);  // ends a slot before the next range
  EXPECT_FALSE(a.range->Append(tree.block, TimeKey(1000.0), ValueKey(1000.0)));
  // Starts outside the block, before 0 or after 10000, have no limits to report.
  EXPECT_FALSE(a.range->AppendLimit(tree.block, TimeKey(-1.0), minLength, maxLength));
  EXPECT_FALSE(a.range->AppendLimit(tree.block, TimeKey(10001.0), minLength, maxLength));
}

TEST_F(EnableRangeTest, AppendOnTheSlotOfAnEndKeyIsRefusedAndLeavesTheKeysWhole) {
  AddRanges(*a.range, tree.block, {{2000, 3000}});
  ValueKey minLength;
  ValueKey maxLength;
  // With slots of 0.001 all three times round to 3000, where the end key sits. A start key written
  // there would replace the end key and leave range 1 open, so both calls have to refuse and the
  // keys must be as before.
  for (double t : {3000.0, 3000.0004, 2999.9996}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(a.range->AppendLimit(tree.block, TimeKey(t), minLength, maxLength));
    EXPECT_FALSE(a.range->Append(tree.block, TimeKey(t), ValueKey(500.0)));
    EXPECT_EQ(KeysOf(*a.range), (std::vector<RangeKeyRow>{{2000, 1, true}, {3000, 1, false}}));
  }
  // The next slot is free.
  EXPECT_TRUE(a.range->Append(tree.block, TimeKey(3000.001), ValueKey(500.0)));
  ExpectWellFormed(*a.range);
}

TEST_F(EnableRangeTest, LimitsOfChangeAndMoveKeepTheirDistancesAndTheValidRange) {
  AddRanges(*a.range, tree.block, {{2000, 3000}});
  struct Case {
    const char* name;
    bool move;
    bool changeEnd;
    double min;
    double max;
  };
  // Limits are distances from the present position, not times. For the range 2000 to 3000 the
  // start may go down by 2000 to reach 0 and up by 999.998, which stays two slots short of the
  // end. The end mirrors this and may grow by 7000 to reach 10000. A move is bounded by the block
  // on both sides.
  for (const Case& c : {Case{"start", false, false, -2000.0, 999.998}, Case{"end", false, true, -999.998, 7000.0},
                        Case{"move", true, false, -2000.0, 7000.0}}) {
    SCOPED_TRACE(c.name);
    ValueKey minDelta;
    ValueKey maxDelta;
    if (c.move) {
      a.range->MoveLimit(tree.block, 1, minDelta, maxDelta);
    } else {
      a.range->ChangeLimit(tree.block, 1, c.changeEnd, minDelta, maxDelta);
    }
    EXPECT_NEAR(minDelta.Value(), c.min, 1e-6);
    EXPECT_NEAR(maxDelta.Value(), c.max, 1e-6);
  }
  // A distance of zero changes nothing and is reported as false, so no undo step arises from it.
  // The move by 7000.5 passes the limit of 7000; it is refused as a whole and not clamped.
  EXPECT_FALSE(a.range->Change(tree.block, 1, false, ValueKey(0.0)));
  EXPECT_FALSE(a.range->Move(tree.block, 1, ValueKey(0.0)));
  EXPECT_FALSE(a.range->Move(tree.block, 1, ValueKey(7000.5)));

  LogCapture log;
  // The outputs begin at 5 so that the zeros below prove they were written for the unknown id.
  // With both limits at zero a caller has no room to move anything.
  ValueKey minDelta(5.0);
  ValueKey maxDelta(5.0);
  a.range->ChangeLimit(tree.block, 9, false, minDelta, maxDelta);
  a.range->MoveLimit(tree.block, 9, minDelta, maxDelta);
  EXPECT_EQ(minDelta.Value(), 0.0);
  EXPECT_EQ(maxDelta.Value(), 0.0);
  // The log lines are compared character by character, the first from ChangeLimit and the second
  // from MoveLimit.
  EXPECT_EQ(LogCapture::lines(), (std::vector<std::string>{"ValidChangedDuration::Found none range",
                                                          "ValidChangedDuration::Fount none range"}));
}

TEST_F(EnableRangeTest, MovingARangeStartCarriesTheEffectsOtherSettingsAlong) {
  AddRanges(*a.range, tree.block, {{2000, 3000}});
  a.other->SetKeyTime(TimeKey(500.0));
  a.other->SetKeyTime(TimeKey(2500.0));

  // The start goes from 2000 to 1000 and the other setting's keys shift by the same -1000, so 2500
  // becomes 1500 and 500 would become -500. That key is lost for good; the later move by +1000
  // does not bring it back.
  ASSERT_TRUE(a.range->Change(tree.block, 1, false, ValueKey(-1000.0)));
  EXPECT_EQ(KeysOf(*a.range), (std::vector<RangeKeyRow>{{1000, 1, true}, {3000, 1, false}}));
  EXPECT_EQ(settingtest::KeyTimes(*a.other), std::vector<double>{1500.0});  // the key at 500 left the valid range

  ASSERT_TRUE(a.range->Change(tree.block, 1, true, ValueKey(1000.0)));
  EXPECT_EQ(KeysOf(*a.range), (std::vector<RangeKeyRow>{{1000, 1, true}, {4000, 1, false}}));
  EXPECT_EQ(settingtest::KeyTimes(*a.other), std::vector<double>{1500.0});  // an end moves alone

  // A move shifts both range keys and the other setting's keys by the same distance, so content
  // keyed relative to the start stays in step: 1500 becomes 2500.
  ASSERT_TRUE(a.range->Move(tree.block, 1, ValueKey(1000.0)));
  EXPECT_EQ(KeysOf(*a.range), (std::vector<RangeKeyRow>{{2000, 1, true}, {5000, 1, false}}));
  EXPECT_EQ(settingtest::KeyTimes(*a.other), std::vector<double>{2500.0});
  EXPECT_TRUE(tree.IsChild(a));
}

TEST_F(EnableRangeTest, ChildEffectLeavesItsParentWithItsLastRange) {
  AddRanges(*a.range, tree.block, {{2000, 3000}, {5000, 6000}});
  // An unknown id changes nothing and returns false. The following calls show that the child stays
  // while one range is left and is removed from the parent with the last.
  EXPECT_FALSE(a.range->Remove(7));
  EXPECT_TRUE(a.range->Remove(1));
  EXPECT_TRUE(tree.IsChild(a));
  EXPECT_TRUE(a.range->Remove(2));
  EXPECT_FALSE(tree.IsChild(a));

  auto b = tree.AddChild("child-b");
  EXPECT_FALSE(b.range->RemoveAll());  // no keys: nothing to remove, nothing detached
  EXPECT_TRUE(tree.IsChild(b));
  AddRanges(*b.range, tree.block, {{1000, 2000}});
  EXPECT_TRUE(b.range->RemoveAll());
  EXPECT_FALSE(tree.IsChild(b));

  // Reading JSON that leaves no key detaches as well.
  auto c = tree.AddChild("child-c");
  // The child has no keys when it is saved, so the text read back has none either. In contrast to
  // RemoveAll on an empty setting, reading detaches the child even though it had no range before.
  auto saved = settingtest::Parse(settingtest::Json(*c.range));
  c.range->Unserialize(*saved);
  EXPECT_FALSE(tree.IsChild(c));
}

TEST_F(EnableRangeTest, NewIdsContinueAfterTheLargestAndWrapAtTheLimit) {
  AddRanges(*a.range, tree.block, {{1000, 1500}, {2000, 2500}, {3000, 3500}, {4000, 4500}, {5000, 5500}});
  ASSERT_TRUE(a.range->Remove(2));
  ASSERT_TRUE(a.range->Remove(3));
  ASSERT_TRUE(a.range->Remove(4));
  // Ranges 1 and 5 are left, so the next id is one above the largest, 6, although 2, 3 and 4 are
  // free.
  ASSERT_TRUE(a.range->Append(tree.block, TimeKey(7000.0), ValueKey(100.0)));
  EXPECT_EQ(a.range->FindSettingRange(6).start.Value(), 7000.0);  // 2 to 4 are not reused yet

  auto b = tree.AddChild("child-b");
  // An unkeyed setting saves no "values" member, so the array built below can be added without
  // making a duplicate.
  auto json = settingtest::Parse(settingtest::Json(*b.range));
  rapidjson::Value values(rapidjson::kArrayType);
  auto& allocator = json->GetAllocator();
  // The ids 1, 2 and 10000000 are in use. As the largest stands at the limit, the next id cannot
  // go above it, and the search gives the lowest free one, 3.
  const std::pair<double, uint32_t> keys[] = {{1000, 1}, {1100, 1}, {2000, 2}, {2100, 2}, {3000, 10000000},
                                              {3100, 10000000}};
  for (size_t i = 0; i < 6; ++i) {
    rapidjson::Value key(rapidjson::kObjectType);
    key.AddMember("time", keys[i].first, allocator);
    key.AddMember("intp", 0, allocator);
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("id", keys[i].second, allocator);
    value.AddMember("enabled", i % 2 == 0, allocator);
    // RapidJSON moves values when they are added, so "value" is empty after this line. That is why
    // a new object is built in each pass. All parts must come from the allocator of the document
    // they end up in.
    key.AddMember("value", value, allocator);
    values.PushBack(key, allocator);
  }
  json->AddMember("values", values, allocator);
  b.range->Unserialize(*json);
  ASSERT_EQ(b.range->GetEnableRanges(nullptr).size(), 3u);
  ASSERT_TRUE(b.range->Append(tree.block, TimeKey(5000.0), ValueKey(100.0)));
  EXPECT_EQ(b.range->FindSettingRange(3).start.Value(), 5000.0);
}

TEST_F(EnableRangeTest, AtAHandOverBetweenSiblingsTheStartingChildWins) {
  auto b = tree.AddChild("child-b");
  AddRanges(*a.range, tree.block, {{2000, 3000}});
  AddRanges(*b.range, tree.block, {{3000, 4000}});
  // Both ranges touch 3000, one with its included end and one with its start. The ending child
  // gives way so that the two siblings are not both enabled at this moment. With the sibling gone,
  // the same query on the same keys gives true again: the answer depends on the parent's other
  // children.
  EXPECT_FALSE(a.range->IsEnabledAt(TimeKey(3000.0)));
  EXPECT_TRUE(b.range->IsEnabledAt(TimeKey(3000.0)));
  ASSERT_TRUE(tree.parent->RemoveChild(b.effect));
  EXPECT_TRUE(a.range->IsEnabledAt(TimeKey(3000.0)));
}

// A sibling that checks, while it is asked for its settings, that the asking setting's lock is
// free: another thread must be able to take it.
class ProbingEffect : public effecttest::TestEffect {
 public:
  using effecttest::TestEffect::TestEffect;
  std::vector<std::shared_ptr<EffectSettingBase>> GetSettings() override {
    if (probe) {
      // The other thread calls HasKeyTime, which has to wait if the asking setting still holds its
      // lock. The wait of two seconds tells the two cases apart: ready means the lock was free, a
      // timeout means it was held.
      pending.push_back(std::async(std::launch::async, [setting = probe] { return setting->HasKeyTime(); }));
      askedWithLockFree = pending.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }
    return Effect::GetSettings();
  }
  std::shared_ptr<EffectSettingBase> probe;
  bool askedWithLockFree = false;
  // The destructor of a future from std::async waits for its thread. As a local variable it would
  // block inside GetSettings while the caller might still hold the lock, and the test would hang
  // instead of failing.
  std::vector<std::future<bool>> pending;  // kept so that a blocked probe is joined later
};

TEST_F(EnableRangeTest, SiblingsAreAskedWithTheSettingsOwnLockReleased) {
  auto b = tree.AddChild<EffectEnableRangeSetting, ProbingEffect>("child-b");
  auto probing = std::static_pointer_cast<ProbingEffect>(b.effect);
  // Until the probe is set, GetSettings behaves as usual, so adding the child is not measured. The
  // flag keeps the result of the latest call.
  probing->probe = a.range;
  AddRanges(*a.range, tree.block, {{2000, 3000}});
  AddRanges(*b.range, tree.block, {{3000, 4000}});
  // 3000 is the end of this range, the time at which the setting has to look at its siblings for
  // one that starts there. A query at such a hand-over is what makes it call the probing effect.
  EXPECT_FALSE(a.range->IsEnabledAt(TimeKey(3000.0)));
  EXPECT_TRUE(probing->askedWithLockFree);
}

// Records whether the setting's lock is free when the effect would be removed after a block
// edit.
class ProbedRange : public EffectEnableRangeSetting {
 public:
  using EffectEnableRangeSetting::EffectEnableRangeSetting;
  // Measures first and then calls the base version, which does the detaching. Without that call
  // the child would stay under its parent.
  void AfterLockedEdit() override {
    // A weak pointer: the kept future must not keep the setting alive through itself.
    std::weak_ptr<EffectSettingBase> self = std::static_pointer_cast<EffectSettingBase>(shared_from_this());
    pending = std::async(std::launch::async, [self] {
      auto setting = self.lock();
      return setting && setting->HasKeyTime();
    });
    lockFree = pending.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    EffectEnableRangeSetting::AfterLockedEdit();
  }
  bool lockFree = false;
  std::future<bool> pending;
};

TEST_F(EnableRangeTest, ABlockCutThatLeavesNoRangeDetachesTheChildOutsideTheSettingsLock) {
  auto b = tree.AddChild<ProbedRange>("child-b");
  AddRanges(*b.range, tree.block, {{6000, 8000}});
  // The cut keeps 2000 to 5000 and the range lies at 6000 to 8000, wholly outside, so no key is
  // left.
  CutInfo cut;
  cut.targetStart = 2000.0;
  cut.targetEnd = 5000.0;
  ASSERT_TRUE(b.range->BlockCut(cut));
  EXPECT_TRUE(KeysOf(*b.range).empty());
  EXPECT_FALSE(tree.IsChild(b));
  EXPECT_TRUE(std::static_pointer_cast<ProbedRange>(b.range)->lockFree);
}

// A parent that checks, while it removes a child, that the child's range setting is not locked:
// another thread must be able to take its lock.
class LockProbingParent : public effecttest::TestEffect {
 public:
  using effecttest::TestEffect::TestEffect;
  // Probes before the real removal, while the setting that asked for it is still inside its edit.
  // If that setting held its lock here, the other thread could not finish HasKeyTime in time.
  bool RemoveChild(std::shared_ptr<Effect> child) override {
    if (probe) {
      pending.push_back(std::async(std::launch::async, [setting = probe] { return setting->HasKeyTime(); }));
      removedWithLockFree = pending.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }
    return Effect::RemoveChild(std::move(child));
  }
  std::shared_ptr<EffectSettingBase> probe;
  bool removedWithLockFree = false;
  std::vector<std::future<bool>> pending;  // a blocked probe is joined once the lock is free
};

TEST(EnableRangeDetachTest, EveryEditThatLeavesNoKeyRemovesTheChildWithoutHoldingTheSettingsLock) {
  struct Case {
    const char* name;
    std::function<void(EffectEnableRangeSetting&)> edit;
  };
  // Each entry takes the single range 2000 to 3000 away by a different path: direct removal,
  // copying an unkeyed setting over it, an empty preset, and a cut that keeps 5000 to 9000. An
  // edit added to the setting that can leave it without keys belongs in this list.
  const std::vector<Case> cases = {
      {"remove the last range", [](EffectEnableRangeSetting& s) { EXPECT_TRUE(s.Remove(1)); }},
      {"remove all", [](EffectEnableRangeSetting& s) { EXPECT_TRUE(s.RemoveAll()); }},
      {"copy of a setting without keys",
       [](EffectEnableRangeSetting& s) {
         EXPECT_TRUE(s.Copy(std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0),
                                                                       nullptr)));
       }},
      {"a preset clearing the range",
       [](EffectEnableRangeSetting& s) {
         AttributePreset preset;
         preset.SetValue(*settingtest::Parse(R"({"fixed_duration":0,"values":[]})"));
         EXPECT_TRUE(s.ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0)));
       }},
      {"a block cut past the range",
       [](EffectEnableRangeSetting& s) {
         CutInfo cut;
         cut.targetStart = 5000.0;
         cut.targetEnd = 9000.0;
         EXPECT_TRUE(s.BlockCut(cut));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    auto parent = std::make_shared<LockProbingParent>(effecttest::MakeKind("parent-uuid", effecttest::Bare()),
                                                      tree.attribute.get());
    // Replaced before AddChild, because the child is built with a pointer to the parent it finds
    // in the tree.
    tree.parent = parent;
    auto child = tree.AddChild("child-a");
    AddRanges(*child.range, tree.block, {{2000, 3000}});
    parent->probe = child.range;
    c.edit(*child.range);
    EXPECT_TRUE(KeysOf(*child.range).empty());
    EXPECT_FALSE(tree.IsChild(child));
    // The flag starts as false and is set in RemoveChild, so this fails both when the lock was
    // held and when the parent was not asked at all.
    EXPECT_TRUE(parent->removedWithLockFree);
  }
}

TEST_F(EnableRangeTest, MalformedKeysAreReportedAndListNoRange) {
  struct Case {
    const char* name;
    std::vector<RangeKeyRow> keys;
    std::vector<std::string> log;
    size_t rows;
  };
  // Keys are read in order and each start needs an end with the same id. In the last case the end
  // of id 2 does not close range 1, so both keys are passed over with one message, and the
  // complete pair of id 3 still makes a row. One bad pair does not cost the ranges after it.
  const std::vector<Case> cases = {
      {"end first", {{1000, 1, false}}, {"EffectEnableRangeSetting:: Wrong Range, wrong start value."}, 0},
      {"two starts",
       {{1000, 1, true}, {2000, 2, true}},
       {"EffectEnableRangeSetting:: Wrong Range, wrong end value.",
        "EffectEnableRangeSetting: Wrong Range, none end for last start"},
       0},
      {"start without end", {{1000, 1, true}}, {"EffectEnableRangeSetting: Wrong Range, none end for last start"}, 0},
      {"end of another id",
       {{1000, 1, true}, {2000, 2, false}, {3000, 3, true}, {4000, 3, false}},
       {"EffectEnableRangeSetting:: Wrong Range, wrong end value."},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has no effect above it, so the outcome is the log and the table alone; there is no child to
    // detach.
    auto setting = std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
    setting->SetBaseInfo("range", "", "");
    auto json = settingtest::Parse(settingtest::Json(*setting));
    auto& allocator = json->GetAllocator();
    rapidjson::Value values(rapidjson::kArrayType);
    for (const RangeKeyRow& k : c.keys) {
      rapidjson::Value key(rapidjson::kObjectType);
      key.AddMember("time", k.time, allocator);
      key.AddMember("intp", 0, allocator);
      rapidjson::Value value(rapidjson::kObjectType);
      value.AddMember("id", k.id, allocator);
      value.AddMember("enabled", k.enabled, allocator);
      key.AddMember("value", value, allocator);
      values.PushBack(key, allocator);
    }
    json->AddMember("values", values, allocator);
    // Each case expects exactly its own lines, so the capture is made inside the loop, just before
    // the read whose messages count.
    LogCapture log;
    setting->Unserialize(*json);
    EXPECT_EQ(LogCapture::lines(), c.log);
    EXPECT_EQ(setting->GetEnableRanges(nullptr).size(), c.rows);
  }
}

TEST_F(EnableRangeTest, RangesEditedAsAUserWouldStayWellFormed) {
  AddRanges(*a.range, tree.block, {{1000, 2000}, {5000, 7000}});
  ExpectWellFormed(*a.range);
  // Fill the gap up to a slot before the next range.
  ValueKey minLength;
  ValueKey maxLength;
  // The gap from 3000 to the range at 5000 allows a length of 1999.999. Append accepts the limit
  // itself, so range 3 ends at 4999.999, one slot before range 2.
  ASSERT_TRUE(a.range->AppendLimit(tree.block, TimeKey(3000.0), minLength, maxLength));
  ASSERT_TRUE(a.range->Append(tree.block, TimeKey(3000.0), maxLength));
  ExpectWellFormed(*a.range);
  EXPECT_EQ(RowsOf(*a.range, tree.block), (std::vector<Row>{{1, 1000, 2000}, {2, 5000, 7000}, {3, 3000, 4999.999}}));

  ValueKey minDelta;
  ValueKey maxDelta;
  a.range->ChangeLimit(tree.block, 1, true, minDelta, maxDelta);
  EXPECT_TRUE(a.range->Change(tree.block, 1, true, maxDelta));  // as far as allowed
  EXPECT_FALSE(a.range->Change(tree.block, 1, true, ValueKey(0.001)));
  ExpectWellFormed(*a.range);
  // Append leaves a gap of one slot but Change asks for two, so the smallest allowed change of
  // this start is positive: from 5000 it has to go to at least 5000.001. A caller that clamps a
  // drag must not assume that zero lies between the limits.
  a.range->ChangeLimit(tree.block, 2, false, minDelta, maxDelta);
  EXPECT_NEAR(minDelta.Value(), 0.001, 1e-9);  // 2 slots after the end before it
  EXPECT_TRUE(a.range->Change(tree.block, 2, false, ValueKey(1000.0)));
  ExpectWellFormed(*a.range);
  a.range->MoveLimit(tree.block, 3, minDelta, maxDelta);
  // A little past the limit is refused and the limit itself is accepted, so a value from MoveLimit
  // can be handed straight to Move.
  EXPECT_FALSE(a.range->Move(tree.block, 3, ValueKey(maxDelta + ValueKey(0.01))));
  EXPECT_TRUE(a.range->Move(tree.block, 3, maxDelta));
  ExpectWellFormed(*a.range);
  // Appending where a range ends never drops the new start key.
  const double end1 = a.range->FindSettingRange(1).end.Value();
  EXPECT_FALSE(a.range->Append(tree.block, TimeKey(end1), ValueKey(0.5)));
  ExpectWellFormed(*a.range);

  for (uint32_t id : {1u, 3u}) {
    // Range 2 is left over for the last step, which shows that the child stays through the first
    // two removals and goes with the third.
    EXPECT_TRUE(a.range->Remove(id));
    ExpectWellFormed(*a.range);
    EXPECT_TRUE(tree.IsChild(a));
  }
  EXPECT_TRUE(a.range->Remove(2));
  EXPECT_TRUE(KeysOf(*a.range).empty());
  EXPECT_FALSE(tree.IsChild(a));
}

TEST(EnableRangeReversedTest, OnABlockPlayingBackwardsEditsWorkInFileTime) {
  auto block = std::make_shared<ReversedBlock>();
  Tree tree(block);
  auto a = tree.AddChild("child-a");
  ValueKey minLength;
  ValueKey maxLength;
  // A new range runs towards earlier file times from where it is appended.
  ASSERT_TRUE(a.range->AppendLimit(block, TimeKey(2000.0), minLength, maxLength));
  EXPECT_NEAR(minLength.Value(), 0.001, 1e-9);
  EXPECT_NEAR(maxLength.Value(), 2000.0, 1e-9);
  ASSERT_TRUE(a.range->Append(block, TimeKey(2000.0), ValueKey(1000.0)));
  EXPECT_EQ(RowsOf(*a.range, block), (std::vector<Row>{{1, 1000, 2000}}));
  ExpectWellFormed(*a.range);

  // changeEnd names the end in file time, which is the range's start key.
  ASSERT_TRUE(a.range->Change(block, 1, true, ValueKey(500.0)));
  EXPECT_EQ(RowsOf(*a.range, block), (std::vector<Row>{{1, 1000, 2500}}));
  ASSERT_TRUE(a.range->Change(block, 1, false, ValueKey(-400.0)));
  EXPECT_EQ(RowsOf(*a.range, block), (std::vector<Row>{{1, 600, 2500}}));
  ASSERT_TRUE(a.range->Move(block, 1, ValueKey(100.0)));
  EXPECT_EQ(RowsOf(*a.range, block), (std::vector<Row>{{1, 700, 2600}}));
  ExpectWellFormed(*a.range);
  ASSERT_TRUE(a.range->Append(block, TimeKey(5000.0), ValueKey(1000.0)));
  EXPECT_EQ(RowsOf(*a.range, block), (std::vector<Row>{{1, 700, 2600}, {2, 4000, 5000}}));
  ExpectWellFormed(*a.range);
}

TEST(EnableRangeBlockEditTest, CutsShiftsAndStretchesKeepWholeRanges) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> ranges;
    bool speedCurve;
    CutInfo cut;  // used when spans is empty
    // Each span gives the old start, the old end and the new length. {2000, 4000, 4000} doubles
    // what lies inside and pushes back what follows: 3000 becomes 2000 + 1000 * 2 = 4000, and 5000
    // becomes 5000 + 2000 = 7000. A new length of 0 removes the span.
    std::vector<StretchedInfo> spans;
    // The block's length after the stretch, 10000 plus what the spans add or take: removing 2000
    // gives 8000, inserting 1000 gives 11000. Cut cases leave it at 0 because they do not read it.
    double finalDuration;
    std::vector<Row> expected;
  };
  auto Cut = [](double start, double end, bool shiftOnly = false) {
    CutInfo cut;
    cut.targetStart = start;
    cut.targetEnd = end;
    cut.shiftOnly = shiftOnly;
    return cut;
  };
  // In the first case the cut 2000 to 5000 clips the ranges to 2000-3000 and 4000-5000, then
  // shifts them by -2000. Where removing 2000 to 4000 brings an end and a start together at 2000,
  // the start goes one slot on to 2000.001, as two keys cannot share a slot. At a tenth of the
  // length, 1000 and 1000.004 become 100 and 100.0004, the same slot, so that range is dropped
  // whole rather than left with one key.
  const std::vector<Case> cases = {
      {"cut through two ranges closes both at the cut",
       {{1000, 3000}, {4000, 8000}}, false, Cut(2000, 5000), {}, 0, {{1, 0, 1000}, {2, 2000, 3000}}},
      {"cut ending in a gap drops the copied end key",
       {{1000, 3000}, {6000, 8000}}, false, Cut(2000, 5000), {}, 0, {{1, 0, 1000}}},
      {"cut on a speed-curve block keeps the times",
       {{1000, 3000}, {6000, 8000}}, true, Cut(2000, 5000), {}, 0, {{1, 2000, 3000}}},
      {"cut through two ranges on a speed-curve block",
       {{1000, 3000}, {4000, 8000}}, true, Cut(2000, 5000), {}, 0, {{1, 2000, 3000}, {2, 4000, 5000}}},
      {"shift moves the whole range", {{3000, 4000}}, false, Cut(2000, 5000, true), {}, 0, {{1, 1000, 2000}}},
      {"a removed span ends the range running into it and drops the one running out",
       {{1000, 3000}, {3500, 6000}}, false, {}, {{2000.0, 4000.0, 0.0, false}}, 8000, {{1, 1000, 2000}}},
      {"a longer span stretches the range in it",
       {{3000, 5000}}, false, {}, {{2000.0, 4000.0, 4000.0, false}}, 12000, {{1, 4000, 7000}}},
      {"an inserted span lengthens the range around it without a held key",
       {{1000, 3000}}, false, {}, {{2000.0, 2000.0, 1000.0, true}}, 11000, {{1, 1000, 4000}}},
      {"spans keeping their lengths change nothing",
       {{1000, 3000}}, false, {}, {{0.0, 1000.0, 1000.0, false}}, 10000, {{1, 1000, 3000}}},
      {"a range that starts with a removed span and ends in it goes whole",
       {{2000, 3000}, {5000, 6000}}, false, {}, {{2000.0, 4000.0, 0.0, false}}, 8000, {{2, 3000, 4000}}},
      {"two ranges brought together at a joint both survive",
       {{1000, 3000}, {4000, 6000}}, false, {}, {{2000.0, 4000.0, 0.0, false}}, 8000,
       {{1, 1000, 2000}, {2, 2000.001, 4000}}},
      {"a range squeezed into one slot goes whole",
       {{1000, 1000.004}, {5000, 8000}}, false, {}, {{0.0, 10000.0, 1000.0, false}}, 1000, {{2, 500, 800}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = std::make_shared<FakeBlockDuration>();
    block->fileOffset = 0.0;
    block->playDuration = 10000.0;
    Tree tree(block);
    auto a = tree.AddChild("child-a");
    AddRanges(*a.range, block, c.ranges);
    // Set after the ranges are added, so the speed curve bears on the cut and not on the setup.
    block->curveSpeed = c.speedCurve;
    if (c.spans.empty()) {
      ASSERT_TRUE(a.range->BlockCut(c.cut));
    } else {
      StretchedInfoVec stretch;
      stretch.infos = c.spans;
      stretch.finalDuration = c.finalDuration;
      // The whole new length is valid, so no range is lost to a shorter valid end and the expected
      // rows follow from the spans alone.
      stretch.validEnd = c.finalDuration;
      ASSERT_TRUE(a.range->BlockStretch(stretch));
      EXPECT_DOUBLE_EQ(a.range->GetDuration().Value(), c.finalDuration);
    }
    ExpectWellFormed(*a.range);
    std::vector<Row> rows;
    // Queried without a block, so the rows show the stored key times, unaffected by the block's
    // speed setting.
    for (const auto& entry : a.range->GetEnableRanges(nullptr)) {
      rows.push_back({entry.id, entry.start.Value(), entry.end.Value()});
    }
    EXPECT_EQ(rows, c.expected);
    EXPECT_TRUE(tree.IsChild(a));
  }
}

TEST(EnableRangeBlockEditTest, ValueCopyFromABlockPlayingBackwardsTurnsStartsAndEndsBack) {
  auto reversed = std::make_shared<ReversedBlock>();
  Tree source(reversed);
  auto from = source.AddChild("child-a");
  // A new range runs towards earlier file times on this block: file [7000, 8000].
  ASSERT_TRUE(from.range->Append(reversed, TimeKey(8000.0), ValueKey(1000.0)));
  EXPECT_EQ(KeysOf(*from.range), (std::vector<RangeKeyRow>{{2000, 1, true}, {3000, 1, false}}));

  Tree target;
  auto to = target.AddChild("child-a");
  // The block passed along is the source's, which is needed to read its keys. Key 2000 (start)
  // maps to 8000 and key 3000 (end) to 7000, so besides the times the enabled flags have to be
  // exchanged. Copying the flags as they are would put an end before its start.
  ASSERT_TRUE(to.range->ValueCopy(from.range, reversed));
  EXPECT_EQ(KeysOf(*to.range), (std::vector<RangeKeyRow>{{7000, 1, true}, {8000, 1, false}}));
  ExpectWellFormed(*to.range);
  EXPECT_TRUE(to.range->IsEnabledAt(TimeKey(7500.0)));
}

// A keyed preset of [2000, 5000] taken from ranges [1000, 3000] and [4000, 8000].
std::string RangePreset() {
  Tree tree;
  auto a = tree.AddChild("child-a");
  AddRanges(*a.range, tree.block, {{1000, 3000}, {4000, 8000}});
  rapidjson::Document doc;
  PresetInfo info;
  // The preset takes 2000 to 5000. Range 1 enters with its last part, 2000 to 3000, and range 2
  // with its first, 4000 to 5000. Both cut edges get a key of their own, so each range in the text
  // is a complete pair.
  info.start = 2000.0;
  info.isFixedDuration = true;
  info.end = 5000.0;
  info.duration = 3000.0;
  return settingtest::ToText(a.range->PresetSerialize(doc, info));
}

TEST(EnableRangePresetTest, KeyedPresetHoldsTheRangesClippedToItsRange) {
  EXPECT_EQ(RangePreset(),
            R"({"fixed_duration":3000,"values":[)"
            R"({"time":2000.0,"intp":0,"value":{"id":1,"enabled":true}},)"
            R"({"time":3000.0,"intp":0,"value":{"id":1,"enabled":false}},)"
            R"({"time":4000.0,"intp":0,"value":{"id":2,"enabled":true}},)"
            R"({"time":5000.0,"intp":0,"value":{"id":2,"enabled":false}}]})");

  Tree tree;
  auto a = tree.AddChild("child-a");
  // The range begins exactly where the preset stops. It is left out entirely and not written as a
  // pair of zero length, which leaves the list empty.
  AddRanges(*a.range, tree.block, {{5000, 8000}});
  rapidjson::Document doc;
  PresetInfo info{TimeKey(2000.0), true, TimeKey(5000.0), TimeKey(3000.0)};
  EXPECT_EQ(settingtest::ToText(a.range->PresetSerialize(doc, info)), R"({"fixed_duration":3000,"values":[]})");
  // Without a fixed duration the preset is a single value. No range covers 2000, and the text
  // holds the disabled value with id 0.
  PresetInfo single{TimeKey(2000.0), false, TimeKey(5000.0), TimeKey(3000.0)};
  EXPECT_EQ(settingtest::ToText(a.range->PresetSerialize(doc, single)),
            R"({"constantValue":{"id":0,"enabled":false}})");
}

TEST(EnableRangePresetTest, AppliedPresetRangesTakeFreeIdsAndNeverLeaveHalfARange) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> ranges;
    std::vector<Row> expected;
  };
  // The preset's 3000 are spread over 6000, so its times map as (t - 2000) * 2: 2000-3000 becomes
  // 0-2000 and 4000-5000 becomes 4000-6000. In the first case id 1 is taken, so the preset's range
  // 1 gets 3 while its range 2 keeps 2. In the second the old start at 5000 is overwritten, its
  // end at 9000 goes as well, and both preset ids are free.
  const std::vector<Case> cases = {
      {"ids in use are given anew", {{8000, 9000}}, {{1, 8000, 9000}, {2, 4000, 6000}, {3, 0, 2000}}},
      {"a range losing its start to the preset goes", {{5000, 9000}}, {{1, 0, 2000}, {2, 4000, 6000}}},
  };
  const std::string text = RangePreset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    auto a = tree.AddChild("child-a");
    AddRanges(*a.range, tree.block, c.ranges);
    AttributePreset preset;
    preset.SetValue(*settingtest::Parse(text));
    ASSERT_TRUE(a.range->ApplyPreset(&preset, TimeKey(0.0), TimeKey(6000.0)));
    ExpectWellFormed(*a.range);
    EXPECT_EQ(RowsOf(*a.range, tree.block), c.expected);
  }
}

TEST(EnableRangePresetTest, APresetThatLeavesNoRangeDetachesTheChildAfterwards) {
  Tree tree;
  auto a = tree.AddChild("child-a");
  AddRanges(*a.range, tree.block, {{1000, 2000}});
  AttributePreset preset;
  // An empty list is a valid preset: it clears the keys, even those outside the time it is applied
  // to, and counts as a successful change.
  preset.SetValue(*settingtest::Parse(R"({"fixed_duration":0,"values":[]})"));
  ASSERT_TRUE(a.range->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0)));
  EXPECT_TRUE(KeysOf(*a.range).empty());
  EXPECT_FALSE(tree.IsChild(a));

  auto b = tree.AddChild("child-b");
  AddRanges(*b.range, tree.block, {{1000, 2000}});
  // The entry is not a complete key, so the preset is refused. The range is still there
  // afterwards, which shows that the old keys are not given up before the new ones have been read.
  preset.SetValue(*settingtest::Parse(R"({"fixed_duration":0,"values":[{"id":1}]})"));
  EXPECT_FALSE(b.range->ApplyPreset(&preset, TimeKey(0.0), TimeKey(0.0)));
  EXPECT_EQ(RowsOf(*b.range, tree.block), (std::vector<Row>{{1, 1000, 2000}}));
}

TEST(EnableRangeCommandTest, AppendAndRemoveAreUndoable) {
  settingtest::SettingBlock block;
  auto range = block.Add(
      std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), block.Parent()),
      "range");
  auto duration = std::make_shared<FakeBlockDuration>();
  duration->fileOffset = 0.0;
  duration->playDuration = 10000.0;

  // The command comes back already applied: Unexecute below works without an Execute before it.
  // Callers put it on their undo stack and call Execute just for a redo. A refused edit, such as
  // one starting inside the range, gives null.
  auto append = range->AppendCmd(duration, TimeKey(2000.0), ValueKey(1000.0));
  ASSERT_TRUE(append);
  EXPECT_EQ(append->GetName(), "EffectSetting CopyCmdAppend");
  EXPECT_EQ(range->AppendCmd(duration, TimeKey(2500.0), ValueKey(100.0)), nullptr);
  ASSERT_TRUE(append->Unexecute());
  EXPECT_TRUE(range->GetEnableRanges(duration).empty());
  ASSERT_TRUE(append->Execute(false));
  EXPECT_EQ(RowsOf(*range, duration), (std::vector<Row>{{1, 2000, 3000}}));

  EXPECT_EQ(range->RemoveCmd(9), nullptr);
  auto remove = range->RemoveCmd(1);
  ASSERT_TRUE(remove);
  EXPECT_TRUE(range->GetEnableRanges(duration).empty());
  ASSERT_TRUE(remove->Unexecute());
  EXPECT_EQ(RowsOf(*range, duration), (std::vector<Row>{{1, 2000, 3000}}));
  auto removeAll = range->RemoveAllCmd();
  ASSERT_TRUE(removeAll);
  EXPECT_EQ(removeAll->GetName(), "EffectSetting CopyCmdRemoveAll");
  // All ranges are gone already, so there is nothing to undo and no command.
  EXPECT_EQ(range->RemoveAllCmd(), nullptr);
}

// Serializes the whole effect and not just the range setting, so a comparison also covers the
// other setting's keys, which range edits move too.
std::string EffectJson(Effect& effect) {
  rapidjson::Document doc;
  return settingtest::ToText(effect.Serialize(doc));
}

TEST(EnableRangeCommandTest, UserEditsStayWellFormedAndUndoRedoRestoreTheExactJson) {
  Tree tree;
  tree.attribute->SetNames("VideoAttribute", "VideoAttribute", "VideoAttribute");
  tree.attribute->AppendAddedEffect(tree.parent);  // before the children, so that they are named under it
  auto a = tree.AddChild("child-a");
  // The child keeps a first range throughout: undoing the append of a child's only range
  // detaches the child, and nothing brings it back for a redo.
  AddRanges(*a.range, tree.block, {{0, 500}});
  ASSERT_TRUE(a.other->SetKeyTime(TimeKey(2500.0)));
  ASSERT_TRUE(a.other->SetKeyTime(TimeKey(6500.0)));
  // The steps below hold references to this and to the child, so they have to run before the test
  // ends.
  const auto& block = tree.block;

  // One edit with the state expected right after it. The steps build on each other, so a change to
  // one alters the rows and keys of those that follow.
  struct Step {
    const char* name;
    std::function<std::shared_ptr<AttributeCommand>()> run;
    std::vector<Row> rows;
    std::vector<double> otherKeys;
  };
  // Changing the start of range 2 by -500 shifts the keys of the other setting from 2500 and 6500
  // to 2000 and 6000, including the one far outside that range. Moving range 3 by 2000 shifts both
  // again, to 4000 and 8000. Appends, end changes and removals leave them alone.
  const std::vector<Step> steps = {
      {"append", [&] { return a.range->AppendCmd(block, TimeKey(2000.0), ValueKey(1000.0)); },
       {{1, 0, 500}, {2, 2000, 3000}}, {2500, 6500}},
      {"append another", [&] { return a.range->AppendCmd(block, TimeKey(6000.0), ValueKey(1000.0)); },
       {{1, 0, 500}, {2, 2000, 3000}, {3, 6000, 7000}}, {2500, 6500}},
      {"change a start", [&] { return a.range->ChangeCmd(block, 2, false, ValueKey(-500.0)); },
       {{1, 0, 500}, {2, 1500, 3000}, {3, 6000, 7000}}, {2000, 6000}},
      {"change an end", [&] { return a.range->ChangeCmd(block, 2, true, ValueKey(500.0)); },
       {{1, 0, 500}, {2, 1500, 3500}, {3, 6000, 7000}}, {2000, 6000}},
      {"move", [&] { return a.range->MoveCmd(block, 3, ValueKey(2000.0)); },
       {{1, 0, 500}, {2, 1500, 3500}, {3, 8000, 9000}}, {4000, 8000}},
      {"remove the last", [&] { return a.range->RemoveCmd(3); }, {{1, 0, 500}, {2, 1500, 3500}}, {4000, 8000}},
  };
  // Holds one text more than there are steps: json[i] is the state before step i and json[i + 1]
  // the state after it. Undo compares with the first, redo with the second.
  std::vector<std::string> json = {EffectJson(*a.effect)};
  std::vector<std::shared_ptr<AttributeCommand>> commands;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto command = step.run();
    ASSERT_TRUE(command);
    commands.push_back(command);
    ExpectWellFormed(*a.range);
    EXPECT_EQ(RowsOf(*a.range, block), step.rows);
    EXPECT_EQ(settingtest::KeyTimes(*a.other), step.otherKeys);
    json.push_back(EffectJson(*a.effect));
  }
  EXPECT_EQ(commands[2]->Description(), "EffectCopyCmdEffectEnableRangeSetting Change Range");

  // Undo has to run from the last command back, since each restores the state its own edit started
  // from. The test and decrement in one expression let the unsigned index stop at zero without
  // wrapping.
  for (size_t i = commands.size(); i-- > 0;) {
    SCOPED_TRACE(steps[i].name);
    ASSERT_TRUE(commands[i]->Unexecute());
    EXPECT_EQ(EffectJson(*a.effect), json[i]);
    ExpectWellFormed(*a.range);
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(steps[i].name);
    ASSERT_TRUE(commands[i]->Execute(false));
    EXPECT_EQ(EffectJson(*a.effect), json[i + 1]);
    ExpectWellFormed(*a.range);
  }
  EXPECT_TRUE(tree.IsChild(a));
}

TEST(EnableRangeCommandTest, RefusedChangeOrMoveLeavesTheEffectAndItsOpenEditAlone) {
  Tree tree;
  tree.attribute->SetNames("VideoAttribute", "VideoAttribute", "VideoAttribute");
  tree.attribute->AppendAddedEffect(tree.parent);
  auto a = tree.AddChild("child-a");
  AddRanges(*a.range, tree.block, {{2000, 3000}});

  a.effect->BeginContinuousSetting("drag");
  // Changes the effect while the continuous edit is open, so that ending it has something to
  // record. The three refused calls follow for a zero distance, an unknown id, and a move of 8000
  // where 7000 is the most.
  ASSERT_TRUE(a.other->SetValue(TimeKey(0.0), 7));
  EXPECT_EQ(a.range->ChangeCmd(tree.block, 1, true, ValueKey(0.0)), nullptr);
  EXPECT_EQ(a.range->ChangeCmd(tree.block, 9, true, ValueKey(100.0)), nullptr);
  EXPECT_EQ(a.range->MoveCmd(tree.block, 1, ValueKey(8000.0)), nullptr);
  EXPECT_EQ(a.other->GetValue(TimeKey(0.0)), 7);
  // The edit opened above is still there and closes under its own name. A refused command that had
  // begun or ended an edit of its own would have taken its place or thrown away the value 7.
  auto drag = a.effect->EndContinuousSetting(true);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->Description(), "EffectCopyCmddrag");
  EXPECT_EQ(RowsOf(*a.range, tree.block), (std::vector<Row>{{1, 2000, 3000}}));

  // A setting outside any effect gets no command and keeps its range.
  auto loose = std::make_shared<EffectEnableRangeSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  AddRanges(*loose, tree.block, {{2000, 3000}});
  // The exception comes before any key is touched, as the unchanged row below shows.
  EXPECT_THROW(loose->MoveCmd(tree.block, 1, ValueKey(100.0)), BVException);
  EXPECT_EQ(RowsOf(*loose, tree.block), (std::vector<Row>{{1, 2000, 3000}}));
}

}  // namespace
