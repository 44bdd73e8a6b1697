// Curve-driven settings: a number over a value curve and a point over a position curve. Times
// are milliseconds.

#include "plugin_base/CurveDynamicSetting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/AttributeCurve/PositionCurve.h"
#include "Attribute/AttributeCurve/PositionTimeMap.h"
#include "Attribute/AttributeCurve/ValueKeyCurve.h"
#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/CurveDynamicPointF.h"
#include "Attribute/CurveDynamicValueKey.h"
#include "Attribute/EffectSettingCopyCommand.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "EffectTestKinds.h"
#include "SettingBlockFixture.h"
#include "SettingTestUtil.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/PresetInfo.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "plugin_base/StretchedInfo.h"

namespace {

using settingtest::FakeBlockDuration;
using settingtest::Json;
using settingtest::MemberNames;
using settingtest::Parse;
using settingtest::SerializationMessage;
using settingtest::ToText;

constexpr auto kRef = REFERENCE_SOURCE_BLOCK_TIME;
// Also the end of the valid key range for the settings made here, so an edit that pushes a point
// past 10000 loses it.
const TimeKey kDuration(10000.0);

// A number in [0, 5] starting at 1.
std::shared_ptr<CurveDynamicValueKey> MakeNumber(Effect* parent = nullptr, const std::string& id = "amount") {
  auto s = std::make_shared<CurveDynamicValueKey>(kRef, kDuration, ValueKey(1.0), ValueKey(0.0), ValueKey(5.0),
                                                  ValueKey(0.1), parent);
  s->SetBaseInfo(id, "", "");
  return s;
}

// Unlike the number, a point setting is given no bounds, so values such as (-3, 7) are stored as
// they are.
std::shared_ptr<CurveDynamicPointF> MakePoint(Effect* parent = nullptr, const std::string& id = "anchor") {
  auto s = std::make_shared<CurveDynamicPointF>(kRef, kDuration, PairF(0.5, 0.5), parent);
  s->SetBaseInfo(id, "", "");
  return s;
}

// Keys at the given times, each set to its value.
template <typename S, typename V>
void AddKeys(S& setting, const std::vector<std::pair<double, V>>& keys) {
  // The key has to exist before the value is set, because SetValue on a setting without points
  // writes the constant instead. Each new key first takes the value shown at that time and is then
  // moved to its own. A failed ASSERT here leaves only this helper, and the calling test runs on.
  for (const auto& [time, value] : keys) {
    ASSERT_TRUE(setting.SetKeyTime(TimeKey(time)));
    ASSERT_TRUE(setting.SetValue(TimeKey(time), value));
  }
}

// The same points made without moving one: no handle keeps a reference span from a move.
template <typename S, typename V>
void AddPoints(S& setting, const std::vector<std::pair<double, V>>& keys) {
  // Starting from an empty curve makes the first pass take the branch for a setting without
  // points.
  setting.RemoveAllKeyTime();
  for (const auto& [time, value] : keys) {
    if (setting.HasKeyTime()) {
      // Once the curve has a point, SetValue at a time without a key inserts one that already has
      // the right value, so nothing is moved.
      ASSERT_TRUE(setting.SetValue(TimeKey(time), value));
    } else {
      // With no points this writes the constant, and the key made next picks it up. As a side
      // effect the constant keeps the first point's value, which shows again if the points are
      // removed.
      setting.SetValue(TimeKey(0.0), value);
      ASSERT_TRUE(setting.SetKeyTime(TimeKey(time)));
    }
  }
}

// A number setting in an effect of a block whose file-time offset a test chooses.
struct BlockedNumber {
  // The pieces are built from the outside in: the attribute goes into the block, the effect gets
  // the attribute as its parent and the setting gets the effect. This chain is how the setting can
  // be related to the block's timing, and so to its file-time offset.
  explicit BlockedNumber(double fileOffset) {
    timing = std::make_shared<FakeBlockDuration>();
    timing->fileOffset = fileOffset;
    attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
    block = BlockAttribute::Create(nullptr, timing, {attribute});
    effect = effecttest::MakeKind("effect-uuid", effecttest::Bare())->Make(attribute.get());
    setting = MakeNumber(effect.get());
    effect->AddSetting(setting);
  }

  // The effect and the setting are handed raw parent pointers, so the struct keeps the owners
  // alive beside them. Members are destroyed in reverse order, which releases the setting before
  // its effect and the effect before its attribute.
  std::shared_ptr<FakeBlockDuration> timing;
  std::shared_ptr<MediaAttribute> attribute;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<CurveDynamicValueKey> setting;
};

AttributePreset* PresetOf(const std::string& json) {
  // The static list owns the presets until the program ends, so the raw pointers handed out stay
  // valid. Growing the list moves only the unique_ptrs, not the presets they point to.
  static std::vector<std::unique_ptr<AttributePreset>> presets;
  presets.push_back(std::make_unique<AttributePreset>());
  presets.back()->SetValue(*Parse(json));
  return presets.back().get();
}

TEST(CurveDynamicSettingTest, WithoutPointsBothKindsBehaveAsConstantSettings) {
  auto number = MakeNumber();
  auto point = MakePoint();
  // Both kinds are driven through the common base class, so the answers for an empty curve have to
  // be the same whatever the value type.
  for (EffectSettingBase* s : {static_cast<EffectSettingBase*>(number.get()), static_cast<EffectSettingBase*>(point.get())}) {
    SCOPED_TRACE(s->GetId());
    EXPECT_TRUE(s->IsCurve());
    EXPECT_TRUE(s->IsDynamic());
    EXPECT_TRUE(s->IsDefault());
    EXPECT_FALSE(s->HasKeyTime());
    EXPECT_TRUE(s->GetAllKeyTime().empty());
    EXPECT_EQ(s->GetInterpolationType(TimeKey(1000.0)), INTERPOLATION_LINEAR);
    EXPECT_EQ(s->GetCurveEndpointType(TimeKey(1000.0)), 0);
    // Edits that need an existing point report false here, which tells a caller that nothing
    // happened.
    EXPECT_FALSE(s->RemoveAllKeyTime());
    EXPECT_FALSE(s->RemoveKeyTime(TimeKey(0.0)));
    EXPECT_FALSE(s->SetCurveEndpointType(TimeKey(0.0), 1));
    EXPECT_FALSE(s->SetInterpolationType(TimeKey(0.0), INTERPOLATION_HOLD));
    EXPECT_FALSE(s->MoveKeyTime(TimeKey(0.0), TimeKey(10.0)));
    EXPECT_EQ(s->GetInterpolationTypeVec().size(), 32u);
  }
  EXPECT_EQ(number->GetValueType(), SETTING_VALUE_VALUEKEY);
  EXPECT_EQ(point->GetValueType(), SETTING_VALUE_PAIRF);

  // The last time lies beyond the 10000 ms duration; a constant has no range and still answers.
  for (double t : {0.0, 5000.0, 20000.0}) {
    EXPECT_EQ(number->GetValue(TimeKey(t)), ValueKey(1.0));
    EXPECT_EQ(point->GetValue(TimeKey(t)), PairF(0.5, 0.5));
  }
  // A time of -1 stands for no match. The constant itself is not searched, although it equals the
  // value asked for.
  EXPECT_EQ(number->FindKeyTimeByValue(ValueKey(1.0), ValueKey(0.5), 0), TimeKey(-1.0));
  EXPECT_FALSE(number->OffsetAllKeyValue(ValueKey(1.0)));

  // SetValue writes the constant (clamped) and reports true even when nothing changed.
  EXPECT_TRUE(number->SetValue(TimeKey(0.0), ValueKey(1.0)));
  EXPECT_TRUE(number->SetValue(TimeKey(0.0), ValueKey(9.0)));
  // The 9.0 written above was clamped to the upper bound of 5.0. It became the constant and not a
  // point, so it shows at 3000 as well.
  EXPECT_EQ(number->GetValue(TimeKey(3000.0)), ValueKey(5.0));
  EXPECT_FALSE(number->HasKeyTime());
  EXPECT_TRUE(point->SetValue(TimeKey(0.0), PairF(-3.0, 7.0)));
  EXPECT_EQ(point->GetValue(TimeKey(3000.0)), PairF(-3.0, 7.0));
}

TEST(CurveDynamicSettingTest, ValuesAtTimesFollowTheCurveClampedForNumbersOnly) {
  auto number = MakeNumber();
  AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}, {3000.0, ValueKey(4.0)}});
  auto point = MakePoint();
  AddKeys<CurveDynamicPointF, PairF>(*point, {{1000.0, PairF(0.0, 0.0)}, {3000.0, PairF(-10.0, 20.0)}});

  struct Case {
    double time;
    double number;
    PairF point;
  };
  const std::vector<Case> cases = {
      {0.0, 2.0, PairF(0.0, 0.0)},        // before the first point: its value
      {1000.0, 2.0, PairF(0.0, 0.0)},
      {2000.0, 3.0, PairF(-5.0, 10.0)},   // straight segments, linear timing
      {3000.0, 4.0, PairF(-10.0, 20.0)},
      {9000.0, 4.0, PairF(-10.0, 20.0)},  // after the last point: its value
      {-500.0, 2.0, PairF(0.0, 0.0)},     // clamped into the valid range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // The number goes from 2 to 4 over 2000 ms, so halfway it is 3. The comparison allows a small
    // error because values between points are computed from the curve.
    EXPECT_NEAR(number->GetValue(TimeKey(c.time)).Value(), c.number, 1e-6);
    const PairF p = point->GetValue(TimeKey(c.time));
    EXPECT_NEAR(p.x.Value(), c.point.x.Value(), 1e-6);
    EXPECT_NEAR(p.y.Value(), c.point.y.Value(), 1e-6);
  }

  // Hold keeps the first value up to the next point.
  ASSERT_TRUE(number->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_HOLD));
  // A linear segment would already have reached 3.9 here, so 2.0 can only come from the hold.
  EXPECT_NEAR(number->GetValue(TimeKey(2900.0)).Value(), 2.0, 1e-6);

  // A curve point beyond the bounds is reported clamped; SetValue stores clamped values.
  ValueKeyCurve outside(kDuration, ValueKey(0.0));
  // In a value curve the x of a point repeats its time and the y is the number, here 8.0 against
  // an upper bound of 5.0.
  outside.AddPoint(TimeKey(500.0), PairF(500.0, 8.0), 0);
  ASSERT_TRUE(number->RefreshCurve(&outside));
  EXPECT_EQ(number->GetValue(TimeKey(500.0)), ValueKey(5.0));
  ASSERT_TRUE(number->SetValue(TimeKey(500.0), ValueKey(-2.0)));
  // The stored point is read from a copy of the curve because GetValue clamps too and would hide
  // an unclamped -2.0. CloneCurve hands ownership to the caller, hence the unique_ptr.
  std::unique_ptr<AttributeCurve> stored(number->CloneCurve());
  EXPECT_EQ(stored->FindPoint(TimeKey(500.0))->GetPosY(), ValueKey(0.0));
}

TEST(CurveDynamicSettingTest, KeyOperationsGoToTheCurveAndLeaveTheConstantAlone) {
  auto number = MakeNumber();
  // No points exist yet, so this sets the constant, which should still be 3.0 after the key edits
  // below.
  number->SetValue(TimeKey(0.0), ValueKey(3.0));
  // The first key carries the constant value.
  ASSERT_TRUE(number->SetKeyTime(TimeKey(1000.0)));
  EXPECT_TRUE(number->IsKeyTime(TimeKey(1000.0)));
  // A curve with a single point gives that point's value at all times, before and after it.
  EXPECT_EQ(number->GetValue(TimeKey(6000.0)), ValueKey(3.0));
  ASSERT_TRUE(number->SetValue(TimeKey(5000.0), ValueKey(1.0)));
  // A key added between two keeps the curve's shape there.
  const ValueKey before = number->GetValue(TimeKey(2000.0));
  ASSERT_TRUE(number->SetKeyTime(TimeKey(2000.0)));
  // From 3.0 at 1000 to 1.0 at 5000 the curve is at 2.5 a quarter of the way along, and the
  // inserted key must take that value instead of the constant.
  EXPECT_NEAR(number->GetValue(TimeKey(2000.0)).Value(), before.Value(), 1e-6);
  EXPECT_EQ(settingtest::KeyTimes(*number), (std::vector<double>{1000.0, 2000.0, 5000.0}));

  // Interpolation kind and endpoint type of the point at exactly that time.
  EXPECT_TRUE(number->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_LINEAR));  // unchanged, still true
  EXPECT_TRUE(number->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_QUAD_IN));
  EXPECT_EQ(number->GetInterpolationType(TimeKey(1000.0)), INTERPOLATION_QUAD_IN);
  // No point sits at 1500, so the default kind is reported even though the segment around it now
  // uses QUAD_IN.
  EXPECT_EQ(number->GetInterpolationType(TimeKey(1500.0)), INTERPOLATION_LINEAR);
  EXPECT_TRUE(number->SetCurveEndpointType(TimeKey(2000.0), BezierPoint::CURVE_TYPE_AUTOMATIC));
  // Setting an endpoint type again reports false, whereas setting the same interpolation kind
  // again reports true.
  EXPECT_FALSE(number->SetCurveEndpointType(TimeKey(2000.0), BezierPoint::CURVE_TYPE_AUTOMATIC));
  EXPECT_EQ(number->GetCurveEndpointType(TimeKey(2000.0)), BezierPoint::CURVE_TYPE_AUTOMATIC);

  // Values: found by value within tolerance, skipping from the first; offset without clamping.
  EXPECT_EQ(number->FindKeyTimeByValue(ValueKey(3.05), ValueKey(0.1), 0), TimeKey(1000.0));
  EXPECT_EQ(number->FindKeyTimeByValue(ValueKey(1.0), ValueKey(0.1), 0), TimeKey(5000.0));
  // Only the key at 1000 lies near 3.0, and skipping one passes over it, so nothing is left to
  // find.
  EXPECT_EQ(number->FindKeyTimeByValue(ValueKey(3.0), ValueKey(0.1), 1), TimeKey(-1.0));
  ASSERT_TRUE(number->OffsetAllKeyValue(ValueKey(1.0)));
  std::unique_ptr<AttributeCurve> curve(number->CloneCurve());
  // The offset moves the stored point itself from 3.0 to 4.0; the copy is read to see the stored
  // number without the clamping in GetValue.
  EXPECT_EQ(curve->FindPoint(TimeKey(1000.0))->GetPosY(), ValueKey(4.0));

  // Moves and removals; removing the last point returns to the untouched constant.
  ASSERT_TRUE(number->MoveKeyTime(TimeKey(5000.0), TimeKey(7000.0)));
  EXPECT_EQ(settingtest::KeyTimes(*number), (std::vector<double>{1000.0, 2000.0, 7000.0}));
  // No key sits at 4000, so there is nothing to move, even though the curve has a value there.
  EXPECT_FALSE(number->MoveKeyTime(TimeKey(4000.0), TimeKey(6000.0)));
  EXPECT_FALSE(number->MoveKeyTime(TimeKey(-100.0), TimeKey(6000.0)));  // from outside the valid range
  EXPECT_TRUE(number->RemoveKeyTime(TimeKey(2000.0)));
  EXPECT_FALSE(number->RemoveKeyTime(TimeKey(2000.0)));
  EXPECT_TRUE(number->RemoveAllKeyTime());
  // The constant is back at the 3.0 set before the first key. The offset and the value edits went
  // to the points only, and since the default is 1.0 the setting is still not at its default.
  EXPECT_EQ(number->GetValue(TimeKey(1000.0)), ValueKey(3.0));
  EXPECT_FALSE(number->IsDefault());
}

TEST(CurveDynamicSettingTest, PointSettingFindsOffsetsAndKeepsItsTimeMapInStep) {
  auto point = MakePoint();
  AddKeys<CurveDynamicPointF, PairF>(*point, {{1000.0, PairF(1.0, 1.0)}, {2000.0, PairF(1.0, 1.0)}, {4000.0, PairF(3.0, 3.0)}});
  // Searched from the last point backward, x and y each within the tolerance.
  EXPECT_EQ(point->FindKeyTimeByValue(PairF(1.05, 0.95), PairF(0.1, 0.1), 0), TimeKey(2000.0));
  // The last argument counts points passed over, whether or not they match. Skipping one passes
  // over 4000, which did not match anyway, so 2000 is found again; skipping two also passes over
  // 2000 and reaches 1000.
  EXPECT_EQ(point->FindKeyTimeByValue(PairF(1.05, 0.95), PairF(0.1, 0.1), 1), TimeKey(2000.0));
  EXPECT_EQ(point->FindKeyTimeByValue(PairF(1.05, 0.95), PairF(0.1, 0.1), 2), TimeKey(1000.0));
  // The x fits the points at 1000 and 2000 and the y fits only the one at 4000. A match needs both
  // in the same point.
  EXPECT_EQ(point->FindKeyTimeByValue(PairF(1.0, 3.0), PairF(0.1, 0.1), 0), TimeKey(-1.0));
  ASSERT_TRUE(point->OffsetAllKeyValue(PairF(1.0, -1.0)));
  EXPECT_EQ(point->GetValue(TimeKey(4000.0)), PairF(4.0, 2.0));

  ASSERT_TRUE(point->MoveKeyTime(TimeKey(4000.0), TimeKey(3000.0)));
  std::unique_ptr<AttributeCurve> copy(point->CloneCurve());
  auto* positions = dynamic_cast<PositionCurve*>(copy.get());
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->GetPointTimes(), (std::vector<TimeKey>{1000.0, 2000.0, 3000.0}));
  // A position curve has a separate time map with its own keys. Moving a key has to retime both,
  // or the map would still list 4000 here.
  EXPECT_EQ(positions->GetTimeMap()->GetPointTimes(), (std::vector<TimeKey>{1000.0, 2000.0, 3000.0}));
}

// Points crowded into consecutive microsecond keys: a point moved onto one of them lands in the
// nearest free key on the side it came from, and the search ends.
// Clearing, cutting and stretching a point setting leave its position curve's time map with the
// keys it had; the positions are read from the position curve alone, and key edits afterwards
// come out as on a setting read from the same JSON (whose time map has no keys).
TEST(CurveDynamicSettingTest, KeyEditsAfterClearCutOrStretchDoNotDependOnTheTimeMap) {
  struct Case {
    const char* name;
    std::function<void(CurveDynamicPointF&)> change;
  };
  const Case cases[] = {
      {"clear", [](CurveDynamicPointF& s) { s.RemoveAllKeyTime(); }},
      {"cut",
       [](CurveDynamicPointF& s) {
         // Cutting to 1000..9000 moves the positions 1000 ms earlier, so the points from 1000,
         // 3000 and 6000 come to 0, 2000 and 5000 while the time map stays behind.
         CutInfo cut;
         cut.targetStart = 1000.0;
         cut.targetEnd = 9000.0;
         ASSERT_TRUE(s.BlockCut(cut));
       }},
      {"stretch",
       [](CurveDynamicPointF& s) {
         StretchedInfoVec stretch;
         // The first 2000 ms take 4000 ms, and what follows moves 2000 ms later: points at 1000,
         // 3000 and 6000 go to 2000, 5000 and 8000.
         stretch.infos = {{0.0, 2000.0, 4000.0, false}};
         stretch.validEnd = 12000.0;
         stretch.finalDuration = 12000.0;
         ASSERT_TRUE(s.BlockStretch(stretch));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto edited = MakePoint();
    AddPoints<CurveDynamicPointF, PairF>(*edited, {{1000.0, PairF(0.1, 0.1)}, {3000.0, PairF(0.3, 0.3)},
                                                   {6000.0, PairF(0.6, 0.6)}});
    c.change(*edited);
    std::unique_ptr<AttributeCurve> copy(edited->CloneCurve());
    // This confirms that the time map really is out of step with the positions. If it had followed
    // them, the comparison below would prove nothing about edits made over old map keys.
    EXPECT_EQ(static_cast<PositionCurve&>(*copy).GetTimeMap()->GetPointTimes(),
              (std::vector<TimeKey>{1000.0, 3000.0, 6000.0}));
    auto fresh = MakePoint();
    fresh->Unserialize(*Parse(Json(*edited)));
    // The edits deliberately use 1000, 3000 and 6000, times the old map still lists but the
    // position curve may not have. Return values are not checked, since what matters is that both
    // settings end up alike.
    for (CurveDynamicPointF* s : {edited.get(), fresh.get()}) {
      s->SetKeyTime(TimeKey(1000.0));
      s->SetKeyTime(TimeKey(3000.0));
      s->SetValue(TimeKey(3000.0), PairF(0.9, 0.2));
      s->MoveKeyTime(TimeKey(3000.0), TimeKey(6000.0));
      s->MoveKeyTime(TimeKey(1000.0), TimeKey(3000.0));
      s->SetKeyTime(TimeKey(4500.0));
      s->RemoveKeyTime(TimeKey(6000.0));
    }
    EXPECT_EQ(Json(*edited), Json(*fresh));
    for (double t : {0.0, 2000.0, 3000.0, 4000.0, 5000.0, 7000.0}) {
      EXPECT_EQ(edited->GetValue(TimeKey(t)), fresh->GetValue(TimeKey(t))) << t;
    }
  }
}

TEST(CurveDynamicSettingTest, MovingAPointOntoTakenKeysStepsToTheNearestFreeKey) {
  struct Case {
    const char* name;
    double from;
    double to;
    double landing;
  };
  // The points from 1000.000 to 1000.005 sit one microsecond apart. Coming from 500, a target of
  // 1000.003 is taken, and so are the keys down to 1000.000, so the point lands at 999.999. Coming
  // from 2000 the search goes up instead and ends at 1000.006. The time 500.0004 rounds to the
  // point's own key, so it stays.
  const std::vector<Case> cases = {
      {"forward onto the middle of the crowd", 500.0, 1000.003, 999.999},
      {"backward onto the middle of the crowd", 2000.0, 1000.002, 1000.006},
      {"forward onto the first of the crowd", 500.0, 1000.0, 999.999},
      {"within its own key", 500.0, 500.0004, 500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto number = MakeNumber();
    auto point = MakePoint();
    for (double t : {500.0, 1000.0, 1000.001, 1000.002, 1000.003, 1000.004, 1000.005, 2000.0}) {
      ASSERT_TRUE(number->SetKeyTime(TimeKey(t)));
      ASSERT_TRUE(point->SetKeyTime(TimeKey(t)));
    }
    for (EffectSettingBase* s : {static_cast<EffectSettingBase*>(number.get()), static_cast<EffectSettingBase*>(point.get())}) {
      ASSERT_TRUE(s->MoveKeyTime(TimeKey(c.from), TimeKey(c.to)));
      // Still eight points: a move onto a taken key must not overwrite the point already there.
      EXPECT_EQ(s->GetAllKeyTime().size(), 8u);
      EXPECT_TRUE(s->IsKeyTime(TimeKey(c.landing))) << s->GetId();
      // The old key has to be free after the move, except when the point landed on the key it
      // started from.
      EXPECT_TRUE(c.from == c.landing || !s->IsKeyTime(TimeKey(c.from))) << s->GetId();
    }
  }
}

TEST(CurveDynamicSettingTest, ResetEmptiesTheCurveAndRestoresTheDefault) {
  auto number = MakeNumber();
  // False means there was nothing to reset: the curve is empty and the constant is at its default.
  EXPECT_FALSE(number->Reset());
  number->SetKeyTime(TimeKey(1000.0));
  EXPECT_TRUE(number->Reset());  // the constant was already the default
  EXPECT_FALSE(number->HasKeyTime());
  number->SetValue(TimeKey(0.0), ValueKey(4.0));
  EXPECT_TRUE(number->Reset());
  EXPECT_EQ(number->GetValue(TimeKey(0.0)), ValueKey(1.0));
}

TEST(CurveDynamicSettingTest, JsonRoundTripIsExactWithMembersInOrder) {
  auto number = MakeNumber();
  // The constant, both points, an interpolation kind and an endpoint type all differ from a fresh
  // setting, so a member lost on the way shows up in the final text comparison.
  number->SetValue(TimeKey(0.0), ValueKey(2.5));
  AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}, {3000.0, ValueKey(4.0)}});
  number->SetInterpolationType(TimeKey(1000.0), INTERPOLATION_CUBIC_OUT);
  number->SetCurveEndpointType(TimeKey(3000.0), BezierPoint::CURVE_TYPE_AUTOMATIC);
  auto point = MakePoint();
  AddKeys<CurveDynamicPointF, PairF>(*point, {{250.0, PairF(0.25, 0.75)}, {4000.0, PairF(0.5, 0.125)}});

  // The copies start with a different id and no points, and must still give the same text as the
  // originals after reading.
  std::vector<std::pair<std::shared_ptr<EffectSettingBase>, std::shared_ptr<EffectSettingBase>>> pairs = {
      {number, MakeNumber(nullptr, "other")}, {point, MakePoint(nullptr, "other")}};
  for (auto& [original, copy] : pairs) {
    SCOPED_TRACE(original->GetId());
    rapidjson::Document doc;
    rapidjson::Value value = original->Serialize(doc);
    // Names are compared in order because JSON text is compared as a whole elsewhere, where a
    // changed order would count as a difference.
    EXPECT_EQ(MemberNames(value), (std::vector<std::string>{"EffectSetting", "curve"}));
    EXPECT_EQ(MemberNames(value["EffectSetting"]), (std::vector<std::string>{"EffectSettingBase", "constantValue"}));
    EXPECT_EQ(MemberNames(value["curve"]),
              (std::vector<std::string>{"duration", "defaultPosX", "defaultPosY", "pointMap"}));
    EXPECT_EQ(value["curve"]["pointMap"].Size(), 2u);

    copy->Unserialize(value);
    EXPECT_EQ(Json(*copy), ToText(value));
  }
  EXPECT_NEAR(pairs[0].second->GetAllKeyTime().back().Value(), 3000.0, 1e-9);
  EXPECT_EQ(std::dynamic_pointer_cast<CurveDynamicValueKey>(pairs[0].second)->GetInterpolationType(TimeKey(1000.0)),
            INTERPOLATION_CUBIC_OUT);
  // Without points the curve writes no "pointMap".
  rapidjson::Document doc;
  EXPECT_EQ(MemberNames(MakePoint()->Serialize(doc)["curve"]),
            (std::vector<std::string>{"duration", "defaultPosX", "defaultPosY"}));
}

TEST(CurveDynamicSettingTest, MalformedJsonLeavesTheSettingUnchanged) {
  auto number = MakeNumber();
  AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}});
  rapidjson::Document good;
  // Taken from a setting without points, so its curve has no "pointMap" and the helper below can
  // add one without making a duplicate member.
  const std::string goodText = ToText(MakeNumber(nullptr, "fresh")->Serialize(good));
  const std::string before = Json(*number);

  // The good object with one member replaced.
  auto with = [&goodText](const std::function<void(rapidjson::Document&)>& edit) {
    // The good text is parsed anew for each case, so one case's edit does not reach the next.
    auto doc = Parse(goodText);
    edit(*doc);
    return doc;
  };
  auto pointMap = [](rapidjson::Document& d, const char* element) {
    rapidjson::Value list(rapidjson::kArrayType);
    rapidjson::Document parsed;
    parsed.Parse(element);
    // The parsed element lives in a local document that ends with this lambda, so it is
    // deep-copied with the allocator of the document that will hold it.
    list.PushBack(rapidjson::Value(parsed, d.GetAllocator()), d.GetAllocator());
    d["curve"].AddMember("pointMap", list, d.GetAllocator());
  };
  struct Case {
    const char* name;
    std::unique_ptr<rapidjson::Document> json;
    std::string message;
  };
  // The cases are added one at a time because each holds a unique_ptr, and an initializer list
  // would need to copy it.
  std::vector<Case> cases;
  cases.push_back({"not an object", Parse("[1]"), "value is not object, id: amount"});
  cases.push_back({"no curve", with([](auto& d) { d.RemoveMember("curve"); }), "value lost key information"});
  cases.push_back(
      {"no constant part", with([](auto& d) { d.RemoveMember("EffectSetting"); }), "value lost key information"});
  cases.push_back({"constant of the wrong kind",
                   with([](auto& d) { d["EffectSetting"]["constantValue"].SetString("x"); }), "value is not a number"});
  cases.push_back({"curve not an object", with([](auto& d) { d["curve"].SetInt(3); }),
                   "AttributeCurve value is not object, atrribute curve"});
  cases.push_back({"curve without its default",
                   with([](auto& d) { d["curve"].RemoveMember("defaultPosY"); }), "value lost key information"});
  // Everything before the bad point would read: the base part must not be taken either.
  cases.push_back({"a point that does not read",
                   with([&](auto& d) { pointMap(d, R"({"PosX":1.0})"); }), "bezier point value lost key information"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SerializationMessage([&] { number->Unserialize(*c.json); }), c.message);
    // The same setting goes through the cases in turn. It has a point of its own, so a read that
    // cleared or half replaced the curve before failing would change this text.
    EXPECT_EQ(Json(*number), before);
  }
}

TEST(CurveDynamicSettingTest, PresetsCarryTheConstantOrThePointsOfARange) {
  auto number = MakeNumber();
  number->SetValue(TimeKey(0.0), ValueKey(2.0));
  AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(1.0)}, {3000.0, ValueKey(3.0)}});

  // Single value: only "constantValue", applied at start.
  rapidjson::Document doc;
  PresetInfo single;
  // The PresetInfo is left as constructed, which asks for a single value. The curve shows 1.0 at
  // its start, so the 2.0 here is the constant and not a value read from the curve.
  EXPECT_EQ(ToText(number->PresetSerialize(doc, single)), R"({"constantValue":2.0})");
  auto target = MakeNumber();
  ASSERT_TRUE(target->ApplyPreset(PresetOf(R"({"constantValue":2.0})"), TimeKey(0.0), TimeKey(0.0)));
  EXPECT_EQ(target->GetValue(TimeKey(500.0)), ValueKey(2.0));
  EXPECT_FALSE(target->HasKeyTime());

  // Keyed range: the points of [1000, 3000], spread over the target range.
  PresetInfo range;
  range.isFixedDuration = true;
  range.start = 1000.0;
  range.end = 3000.0;
  range.duration = 2000.0;
  const std::string numberJson = Json(*number);
  rapidjson::Value keyed = number->PresetSerialize(doc, range);
  EXPECT_EQ(MemberNames(keyed), (std::vector<std::string>{"fixed_duration", "Values"}));
  // Narrowing the curve to the range has to happen on a copy, since making a preset must not
  // change the setting.
  EXPECT_EQ(Json(*number), numberJson);  // the setting's own curve is untouched
  ASSERT_TRUE(target->ApplyPreset(PresetOf(ToText(keyed)), TimeKey(2000.0), TimeKey(6000.0)));
  // The 2000 ms of the preset are spread over the 4000 ms from 2000 to 6000, so both distances
  // double. The value halfway, between 1.0 and 3.0, is then 2.0 at 4000.
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{2000.0, 6000.0}));
  EXPECT_NEAR(target->GetValue(TimeKey(4000.0)).Value(), 2.0, 1e-6);

  // A preset of one point goes to the start of the range.
  auto one = MakeNumber();
  one->SetKeyTime(TimeKey(1500.0));
  rapidjson::Value onePoint = one->PresetSerialize(doc, range);
  // The only point is at 1500, inside the range but at neither end, and no extra points are added
  // at the edges.
  ASSERT_EQ(onePoint["Values"].Size(), 1u);
  auto spread = MakeNumber();
  ASSERT_TRUE(spread->ApplyPreset(PresetOf(ToText(onePoint)), TimeKey(4000.0), TimeKey(8000.0)));
  EXPECT_EQ(settingtest::KeyTimes(*spread), (std::vector<double>{4000.0}));

  // Failures: exact messages, and ApplyPreset refuses them with the setting unchanged.
  struct Failure {
    const char* json;
    std::string message;
  };
  const std::vector<Failure> failures = {
      {"[]", "value is not object, id: amount"},
      {R"({"fixed_duration":2000})", "Curve Setting PresetUnserialize failed"},
      {R"({"fixed_duration":2000,"Values":{}})", "AttributeCurve Preset Unserialize failed"},
      {R"({"other":1})", "value has none values"},
  };
  const std::string before = Json(*target);
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.json);
    // The direct call gives the message, while ApplyPreset below turns the same failure into
    // false. The target has points at this stage, so the unchanged text covers its curve as well.
    EXPECT_EQ(SerializationMessage([&] { target->PresetUnserialize(*Parse(f.json), 0.0, 1000.0); }), f.message);
    EXPECT_FALSE(target->ApplyPreset(PresetOf(f.json), TimeKey(0.0), TimeKey(1000.0)));
    EXPECT_EQ(Json(*target), before);
  }
  // Both forms present: the constant wins and "Values" is ignored (with points, it adds one).
  ASSERT_TRUE(target->ApplyPreset(PresetOf(R"({"constantValue":4.0,"Values":[]})"), TimeKey(0.0), TimeKey(0.0)));
  // With points present the constant form does not replace the curve: 4.0 becomes a new point at
  // the start time 0, beside the two from the earlier preset.
  EXPECT_EQ(settingtest::KeyTimes(*target), (std::vector<double>{0.0, 2000.0, 6000.0}));
  EXPECT_EQ(target->GetValue(TimeKey(0.0)), ValueKey(4.0));
}

TEST(CurveDynamicSettingTest, RefreshCurveTakesOnlyItsOwnKindOfCurve) {
  auto number = MakeNumber();
  auto point = MakePoint();
  const std::string numberJson = Json(*number);
  const std::string pointJson = Json(*point);
  PositionCurve positions(kDuration);
  positions.AddPoint(TimeKey(1000.0), PairF(0.1, 0.2), 0);
  ValueKeyCurve values(kDuration, ValueKey(0.0));
  values.AddPoint(TimeKey(1000.0), PairF(1000.0, 3.0), 0);

  // A null curve and a curve of the other kind are both refused, and the JSON taken before shows
  // that nothing was written.
  EXPECT_FALSE(number->RefreshCurve(nullptr));
  EXPECT_FALSE(number->RefreshCurve(&positions));
  EXPECT_FALSE(point->RefreshCurve(&values));
  EXPECT_EQ(Json(*number), numberJson);
  EXPECT_EQ(Json(*point), pointJson);

  ASSERT_TRUE(number->RefreshCurve(&values));
  ASSERT_TRUE(point->RefreshCurve(&positions));
  // The curve's single point at 1000 gives its value at the other times too, hence 3.0 already at
  // 0.
  EXPECT_EQ(number->GetValue(TimeKey(0.0)), ValueKey(3.0));
  EXPECT_EQ(point->GetValue(TimeKey(9000.0)), PairF(0.1, 0.2));
  // The setting holds copies: later edits of the source curve do not reach it.
  values.AddPoint(TimeKey(2000.0), PairF(2000.0, 4.0), 0);
  EXPECT_EQ(settingtest::KeyTimes(*number), (std::vector<double>{1000.0}));
}

TEST(CurveDynamicSettingTest, RefreshCurveCommandUndoesAndRedoesOneEdit) {
  settingtest::SettingBlock block;
  auto point = block.Add(MakePoint(block.Parent(), "anchor"), "anchor");
  AddKeys<CurveDynamicPointF, PairF>(*point, {{1000.0, PairF(0.2, 0.2)}});
  const std::string before = Json(*point);

  // Edit a copy of the curve, as a canvas control does, and write it back.
  std::unique_ptr<AttributeCurve> edited(point->CloneCurve());
  // Two changes are made to the copy, a new point and an endpoint type, and a single command has
  // to carry both.
  edited->AddPoint(TimeKey(3000.0), PairF(0.8, 0.6), 0);
  edited->SetCurveType(edited->FindPoint(TimeKey(1000.0)), BezierPoint::CURVE_TYPE_AUTOMATIC);
  EXPECT_EQ(Json(*point), before);  // the copy is the caller's own
  std::shared_ptr<AttributeCommand> command = point->RefreshCurveCmd(edited.get());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Reason(), "RefreshCurve");
  // RefreshCurveCmd has already applied the edit when it returns the command, so this is the
  // edited state that redo must give back.
  const std::string after = Json(*point);
  EXPECT_EQ(settingtest::KeyTimes(*point), (std::vector<double>{1000.0, 3000.0}));

  ASSERT_TRUE(command->Unexecute());
  EXPECT_EQ(Json(*point), before);
  // Execute puts the edit back after an undo. The endpoint type is checked separately, as it
  // cannot be seen in the key times.
  ASSERT_TRUE(command->Execute(false));
  EXPECT_EQ(Json(*point), after);
  EXPECT_EQ(point->GetCurveEndpointType(TimeKey(1000.0)), BezierPoint::CURVE_TYPE_AUTOMATIC);

  // A curve of the wrong kind changes nothing and makes no command.
  ValueKeyCurve values(kDuration, ValueKey(0.0));
  EXPECT_EQ(point->RefreshCurveCmd(&values), nullptr);
}

// Every undoable edit of either curve setting: undo gives back the exact JSON, redo the edited one.
TEST(CurveDynamicSettingTest, UndoAndRedoOfEveryCommandRestoreTheExactJson) {
  using Act = std::function<std::shared_ptr<AttributeCommand>(EffectSettingBase&)>;
  struct Case {
    const char* name;
    Act act;
  };
  // The actions rely on the points at 1000, 3000 and 5000 set up below. Moving 1000 onto the taken
  // 5000 exercises the step to the nearest free key, so undo has to restore the original time and
  // not just reverse the requested one.
  const std::vector<Case> cases = {
      {"SetKeyTime", [](EffectSettingBase& s) { return s.SetKeyTimeCmd(TimeKey(2000.0)); }},
      {"MoveKeyTime", [](EffectSettingBase& s) { return s.MoveKeyTimeCmd(TimeKey(3000.0), TimeKey(4000.0)); }},
      {"MoveKeyTimeOntoAKey",
       [](EffectSettingBase& s) { return s.MoveKeyTimeCmd(TimeKey(1000.0), TimeKey(5000.0)); }},
      {"RemoveKeyTime", [](EffectSettingBase& s) { return s.RemoveKeyTimeCmd(TimeKey(3000.0)); }},
      {"RemoveAllKeyTime", [](EffectSettingBase& s) { return s.RemoveAllKeyTimeCmd(); }},
      {"SetInterpolationType",
       [](EffectSettingBase& s) { return s.SetInterpolationTypeCmd(TimeKey(1000.0), INTERPOLATION_QUAD_IN); }},
      {"SetCurveEndpointType",
       [](EffectSettingBase& s) {
         return s.SetCurveEndpointTypeCmd(TimeKey(3000.0), BezierPoint::CURVE_TYPE_AUTOMATIC);
       }},
      {"SetValueOnAKey",
       [](EffectSettingBase& s) {
         // SetValueCmd belongs to the typed setting, not to the base. The pointer cast gives null
         // for a point setting, which then goes through the reference cast; that one throws if the
         // setting is of neither type.
         if (auto* number = dynamic_cast<EffectSetting<ValueKey>*>(&s)) {
           return number->SetValueCmd(3000.0, ValueKey(4.0));
         }
         return dynamic_cast<EffectSetting<PairF>&>(s).SetValueCmd(3000.0, PairF(0.3, 0.7));
       }},
      {"Reset", [](EffectSettingBase& s) { return s.ResetCmd(); }},
      {"ApplyKeyedPreset",
       [](EffectSettingBase& s) {
         // The points of a copy of the setting itself, laid over [2000, 4000].
         rapidjson::Document doc;
         // The range covers the three points over 4000 ms and is laid over 2000 ms, so they come
         // to 2000, 3000 and 4000 and the curve is sure to change.
         PresetInfo range;
         range.isFixedDuration = true;
         range.start = 1000.0;
         range.end = 5000.0;
         range.duration = 4000.0;
         return s.ApplyPresetCmd(PresetOf(ToText(s.PresetSerialize(doc, range))), TimeKey(2000.0), TimeKey(4000.0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new block and new settings are made for each case, so that one command's result is not the
    // starting point of the next.
    settingtest::SettingBlock block;
    auto number = block.Add(MakeNumber(block.Parent(), "amount"), "amount");
    auto point = block.Add(MakePoint(block.Parent(), "anchor"), "anchor");
    AddKeys<CurveDynamicValueKey, ValueKey>(*number,
                                            {{1000.0, ValueKey(1.0)}, {3000.0, ValueKey(3.0)}, {5000.0, ValueKey(2.0)}});
    AddKeys<CurveDynamicPointF, PairF>(*point,
                                       {{1000.0, PairF(0.1, 0.2)}, {3000.0, PairF(0.6, 0.4)}, {5000.0, PairF(0.9, 0.1)}});
    for (EffectSettingBase* s : std::vector<EffectSettingBase*>{number.get(), point.get()}) {
      SCOPED_TRACE(s->GetId());
      const std::string before = Json(*s);
      std::shared_ptr<AttributeCommand> command = c.act(*s);
      ASSERT_NE(command, nullptr);
      const std::string after = Json(*s);
      // An action that changed nothing would make the undo check pass without proving anything, so
      // the edit must show in the JSON.
      ASSERT_NE(after, before);
      ASSERT_TRUE(command->Unexecute());
      EXPECT_EQ(Json(*s), before);
      ASSERT_TRUE(command->Execute(false));
      EXPECT_EQ(Json(*s), after);
      // The second undo checks that redoing has left the command's saved state intact, so it can
      // be used back and forth.
      ASSERT_TRUE(command->Unexecute());
      EXPECT_EQ(Json(*s), before);
    }
  }
}

// A moved key leaves reference spans on the handles; they are part of the JSON, so a clone and
// an undo snapshot must carry them, and a later insertion must size the handles alike.
TEST(CurveDynamicSettingTest, ClonesAndUndoKeepTheHandlesReferenceSpans) {
  settingtest::SettingBlock block;
  auto number = block.Add(MakeNumber(block.Parent(), "amount"), "amount");
  AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}, {5000.0, ValueKey(4.0)}});
  ASSERT_TRUE(number->SetValue(TimeKey(5000.0), ValueKey(3.0)));  // a move: both handles get spans
  const std::string before = Json(*number);
  // Guards the rest of the test: if the JSON held no spans, the comparisons below would pass
  // without testing them.
  ASSERT_NE(before.find("\"ref\""), std::string::npos);

  auto clone = std::dynamic_pointer_cast<CurveDynamicValueKey>(number->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Json(*clone), before);
  // A new key between two others resizes their inner handles by the spans they keep.
  ASSERT_TRUE(clone->SetValue(TimeKey(2000.0), ValueKey(2.5)));
  ASSERT_TRUE(number->SetValue(TimeKey(2000.0), ValueKey(2.5)));
  EXPECT_EQ(Json(*clone), Json(*number));

  const std::string inserted = Json(*number);
  ASSERT_NE(inserted.find("\"ref\""), std::string::npos);
  // This key goes between 2000 and 5000 and resizes the handles on both sides, so undo has to
  // restore the neighbours too and not only take the new point away.
  std::shared_ptr<AttributeCommand> command = number->SetKeyTimeCmd(TimeKey(3000.0));
  ASSERT_NE(command, nullptr);
  const std::string after = Json(*number);
  ASSERT_TRUE(command->Unexecute());
  EXPECT_EQ(Json(*number), inserted);
  ASSERT_TRUE(command->Execute(false));
  EXPECT_EQ(Json(*number), after);
}

TEST(CurveDynamicSettingTest, CopiesTakeTheCurveOnlyFromCurveSettingsOfTheSameType) {
  auto source = MakeNumber();
  AddPoints<CurveDynamicValueKey, ValueKey>(*source, {{1000.0, ValueKey(2.0)}, {3000.0, ValueKey(4.0)}});

  auto target = MakeNumber(nullptr, "target");
  ASSERT_TRUE(target->Copy(source));
  EXPECT_EQ(Json(*target), Json(*source));
  // The target changes its point at 1000 to 0.5. Were the curve shared after the copy, the source
  // would no longer show 2.0 there.
  target->SetValue(TimeKey(1000.0), ValueKey(0.5));  // independent points
  EXPECT_EQ(source->GetValue(TimeKey(1000.0)), ValueKey(2.0));

  // A constant setting of the same value type gives its constant, and false.
  auto plain = std::make_shared<EffectSetting<ValueKey>>(kRef, kDuration, ValueKey(3.0), nullptr, nullptr, nullptr,
                                                         nullptr);
  plain->SetBaseInfo("plain", "", "");
  EXPECT_FALSE(target->Copy(plain));
  // The false result does not mean that nothing was taken: only the constant came over, and the
  // target's own points stay.
  EXPECT_TRUE(target->HasKeyTime());

  // A single value copied in: the curve empties and the constant is the source's value there.
  ASSERT_TRUE(target->ValueCopySingleValue(source, nullptr, TimeKey(2000.0)));
  EXPECT_FALSE(target->HasKeyTime());
  // At 2000 the source is halfway between 2.0 at 1000 and 4.0 at 3000, so the single value is 3.0.
  // With the curve empty it shows at 0 as well.
  EXPECT_NEAR(target->GetValue(TimeKey(0.0)).Value(), 3.0, 1e-6);
}

TEST(CurveDynamicSettingTest, BlockCutKeepsTheKeptSpanAndTheEdgeValue) {
  struct Case {
    const char* name;
    double start;
    double end;
    bool shiftOnly;
    std::vector<double> times;
    double valueAt0;
    // The constant left after the cut. It changes only when the span has points on one side alone,
    // since the value at that edge then fills the whole span.
    double constant;
  };
  // Points at 1000 (2) and 3000 (4), constant 1. The cut keeps the points outside the span, moved
  // with it.
  const std::vector<Case> cases = {
      {"a cut between the points splits the curve at both ends", 2000.0, 2500.0, false, {-1000.0, 0.0, 500.0, 1000.0},
       3.0, 1.0},
      {"a cut wholly after the last point keeps the last value", 4000.0, 6000.0, false, {-3000.0, -1000.0}, 4.0, 4.0},
      {"a cut wholly before the first point keeps the first value", 0.0, 500.0, false, {1000.0, 3000.0}, 2.0, 2.0},
      {"a shift only moves the points", 2000.0, 2500.0, true, {-1000.0, 1000.0}, 3.0, 1.0},
  };
  // In the first case 1000 and 3000 become -1000 and 1000, and the split adds points at 0 with 3.0
  // and at 500. In the second, both points end up before 0, and the last value, 4.0, becomes the
  // constant. A shift adds no points, yet the value at 0 is still 3.0 because the segment runs
  // through it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto number = MakeNumber();
    AddKeys<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}, {3000.0, ValueKey(4.0)}});
    CutInfo cut;
    cut.targetStart = c.start;
    cut.targetEnd = c.end;
    cut.shiftOnly = c.shiftOnly;
    ASSERT_TRUE(number->BlockCut(cut));
    EXPECT_EQ(settingtest::KeyTimes(*number), c.times);
    EXPECT_NEAR(number->GetValue(TimeKey(0.0)).Value(), c.valueAt0, 1e-6);
    // While points exist they hide the constant, so they are removed to read what the cut left in
    // it.
    number->RemoveAllKeyTime();
    EXPECT_NEAR(number->GetValue(TimeKey(0.0)).Value(), c.constant, 1e-6);
  }
}

TEST(CurveDynamicSettingTest, ValueCopyPlacesThePointsWhereTheTargetShowsTheSameFileTime) {
  BlockedNumber source(500.0);  // source time t shows file time t + 500
  AddPoints<CurveDynamicValueKey, ValueKey>(*source.setting, {{1000.0, ValueKey(2.0)}, {3000.0, ValueKey(4.0)}});
  BlockedNumber target(0.0);
  // The target's own point at 8000 is there to show that the copy replaces the curve and does not
  // merge into it.
  AddPoints<CurveDynamicValueKey, ValueKey>(*target.setting, {{8000.0, ValueKey(5.0)}});

  ASSERT_TRUE(target.setting->ValueCopy(source.setting, source.timing));
  // The source's point at 1000 shows file time 1500. The target has no offset and shows that file
  // time at 1500, so the points move 500 ms later.
  EXPECT_EQ(settingtest::KeyTimes(*target.setting), (std::vector<double>{1500.0, 3500.0}));
  EXPECT_NEAR(target.setting->GetValue(TimeKey(2500.0)).Value(), 3.0, 1e-6);
  // The shift is applied to the copied points only; the source keeps its times.
  EXPECT_EQ(settingtest::KeyTimes(*source.setting), (std::vector<double>{1000.0, 3000.0}));

  // Another value type is refused and changes nothing.
  auto other = MakePoint();
  other->SetKeyTime(TimeKey(100.0));
  EXPECT_FALSE(target.setting->ValueCopy(other, nullptr));
  EXPECT_EQ(settingtest::KeyTimes(*target.setting), (std::vector<double>{1500.0, 3500.0}));
}

TEST(CurveDynamicSettingTest, OffsetAndStretchRetimeThePoints) {
  auto number = MakeNumber();
  AddPoints<CurveDynamicValueKey, ValueKey>(*number, {{1000.0, ValueKey(2.0)}, {9000.0, ValueKey(4.0)}});
  // An offset of zero moves nothing and is reported as false.
  EXPECT_FALSE(number->OffsetAllKeyTime(ValueKey(0.0)));
  ASSERT_TRUE(number->OffsetAllKeyTime(ValueKey(500.0)));
  EXPECT_EQ(settingtest::KeyTimes(*number), (std::vector<double>{1500.0, 9500.0}));
  ASSERT_TRUE(number->OffsetAllKeyTime(ValueKey(1000.0)));  // 10500 leaves the valid range
  // The first point goes from 1500 to 2500. The second would be at 10500, past the 10000 ms
  // duration, and is dropped instead of being held at the end.
  EXPECT_EQ(settingtest::KeyTimes(*number), (std::vector<double>{2500.0}));

  // The first 4000 ms play twice as long; the rest follows unchanged.
  auto point = MakePoint();
  AddPoints<CurveDynamicPointF, PairF>(*point, {{1000.0, PairF(0.0, 0.0)}, {3000.0, PairF(1.0, 1.0)},
                                               {6000.0, PairF(2.0, 2.0)}});
  StretchedInfoVec stretch;
  // Points inside the first 4000 ms double their times, 1000 to 2000 and 3000 to 6000. The one at
  // 6000 lies after the stretched part and moves by the 4000 ms gained, to 10000.
  stretch.infos = {{0.0, 4000.0, 8000.0, false}};
  stretch.validEnd = 14000.0;
  stretch.finalDuration = 14000.0;
  ASSERT_TRUE(point->BlockStretch(stretch));
  EXPECT_EQ(settingtest::KeyTimes(*point), (std::vector<double>{2000.0, 6000.0, 10000.0}));
  EXPECT_EQ(point->GetValue(TimeKey(10000.0)), PairF(2.0, 2.0));
  // The setting takes over the new length, the old 10000 plus the 4000 gained. With the old
  // duration the valid range would end at the last point.
  EXPECT_EQ(point->GetDuration(), TimeKey(14000.0));
}

}  // namespace
