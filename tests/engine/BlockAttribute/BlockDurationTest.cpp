// The block duration's model: construction, segment table, JSON, copies and callbacks.
#include "Attribute/BlockAttribute/BlockDuration.h"

#include <gtest/gtest.h>

#include <functional>

#include "BlockTestUtil.h"
#include "Base/BVException.h"

using namespace blocktest;

namespace {

std::shared_ptr<BlockDuration> NewDuration(double defaultMs, bool withCurve) {
  return std::dynamic_pointer_cast<BlockDuration>(BlockDuration::Create(TimeKey(defaultMs), withCurve, nullptr));
}

}  // namespace

TEST(BlockDurationTest, NewDurationWithCurveSpansTheWholeSourceInOneSegment) {
  auto duration = NewDuration(10000.0, true);
  EXPECT_EQ(blocktest::Segments(*duration), (std::vector<SegmentRow>{{0, 10000, 0, 10000, false}}));
  const auto& segment = *duration->GetFileSegments().begin()->second;
  EXPECT_DOUBLE_EQ(segment.sourceFileDuration.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(segment.curveDuration.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(duration->GetFileDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(duration->GetSourceBlockDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(duration->GetFixedSourceTime().Value(), -1.0);
  EXPECT_TRUE(duration->HasCurveSpeed());
  EXPECT_FALSE(duration->IsSpeedChanged());
}

TEST(BlockDurationTest, DurationWithoutCurveHasNoFileTimeAndWritesNoCurve) {
  auto duration = NewDuration(5000.0, false);
  EXPECT_DOUBLE_EQ(duration->GetFileDuration().Value(), 0.0);
  EXPECT_DOUBLE_EQ(duration->GetValidFileStart().Value(), 0.0);
  EXPECT_DOUBLE_EQ(duration->GetValidFileDuration().Value(), 0.0);
  EXPECT_EQ(blocktest::Segments(*duration), (std::vector<SegmentRow>{{0, 5000, 0, 5000, false}}));
  EXPECT_EQ(DurationJson(*duration).find("curveSpeed"), std::string::npos);
  EXPECT_FALSE(duration->IsReversePlay());
  EXPECT_FALSE(duration->ResetCurveSpeed());
}

TEST(BlockDurationTest, FrozenFramesGetSegmentsOfTheirOwn) {
  auto inserted = NewDuration(10000.0, true);
  ASSERT_TRUE(inserted->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  EXPECT_EQ(blocktest::Segments(*inserted), (std::vector<SegmentRow>{
                                     {0, 2000, 0, 2000, false}, {2000, 1000, 2000, 1000, true}, {3000, 8000, 3000, 8000, false}}));
  EXPECT_DOUBLE_EQ(inserted->GetFileDuration().Value(), 11000.0);

  // A frame covering the source up to its end leaves no tail segment.
  auto covered = NewDuration(10000.0, true);
  ASSERT_TRUE(covered->AddFrozenFrame(TimeKey(9000.0), TimeKey(1000.0), true, nullptr));
  EXPECT_EQ(blocktest::Segments(*covered), (std::vector<SegmentRow>{{0, 9000, 0, 9000, false}, {9000, 1000, 9000, 1000, true}}));
  EXPECT_DOUBLE_EQ(covered->GetFileDuration().Value(), 10000.0);
}

TEST(BlockDurationTest, JsonWritesItsKeysInOrderAndReadsBackTheSameState) {
  TestBlock source(10000.0, true);
  ASSERT_TRUE(source.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(500.0), false, nullptr));
  ASSERT_TRUE(source.duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  ASSERT_TRUE(source.duration->SetReverse(true));
  rapidjson::Document doc;
  rapidjson::Value json = source.duration->ToJson(doc);
  std::vector<std::string> keys;
  for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
  EXPECT_EQ(keys, (std::vector<std::string>{"curveSpeed", "defaultDuration", "fileDuration", "validFileStart",
                                            "validFileDuration", "sourceBlockDuration", "validSourceBlockStart",
                                            "validSourceBlockDuration", "reversePlay", "frozenframes"}));

  TestBlock target(10000.0, true);
  target.duration->Unserialize(json);
  EXPECT_EQ(DurationJson(*target.duration), blocktest::ToText(json));
  EXPECT_EQ(blocktest::Segments(*target.duration), blocktest::Segments(*source.duration));
  EXPECT_TRUE(target.duration->IsReversePlay());
}

TEST(BlockDurationTest, UnserializeTellsTheOwnerThatTheDefaultTimeLineSpansTheLoadedTotals) {
  auto saved = NewDuration(10000.0, true);
  ASSERT_TRUE(saved->AddFrozenFrame(TimeKey(4000.0), TimeKey(2000.0), false, nullptr));
  rapidjson::Document doc;
  rapidjson::Value json = saved->ToJson(doc);

  TestBlock block(10000.0, true);
  block.video->Clear();
  block.duration->Unserialize(json);
  ASSERT_EQ(block.video->stretches.size(), 1u);
  const auto& [file, source] = block.video->stretches[0];
  ASSERT_EQ(file.infos.size(), 1u);
  ASSERT_EQ(source.infos.size(), 1u);
  EXPECT_DOUBLE_EQ(file.infos[0].oldStart.Value(), 0.0);
  EXPECT_DOUBLE_EQ(file.infos[0].oldEnd.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(file.infos[0].newLength.Value(), 12000.0);
  EXPECT_DOUBLE_EQ(source.infos[0].oldEnd.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(source.infos[0].newLength.Value(), 12000.0);
  EXPECT_DOUBLE_EQ(file.finalDuration.Value(), 12000.0);
}

// Saved task files come from disk: every broken one is refused whole, and the block keeps the
// state it had.
struct BadJsonCase {
  const char* name;
  std::function<void(rapidjson::Document&)> spoil;
  const char* message;
};

TEST(BlockDurationTest, UnserializeRefusesBrokenJsonAndLeavesTheBlockUnchanged) {
  auto remove = [](const char* key) { return [key](rapidjson::Document& d) { d.RemoveMember(key); }; };
  auto frozen = [](rapidjson::Document& d) -> rapidjson::Value& { return d["frozenframes"][0]; };
  auto points = [](rapidjson::Document& d) -> rapidjson::Value& { return d["curveSpeed"]["points"]; };
  const std::vector<BadJsonCase> cases = {
      {"not an object", [](rapidjson::Document& d) { d.SetArray(); }, "BlockDuration Unserialize: main is not object."},
      {"no curve", remove("curveSpeed"), "BlockDuration Unserialize: main lost curve infomation."},
      {"no reversePlay", remove("reversePlay"), "BlockDuration Unserialize: main lost key infomation."},
      {"text for a time", [](rapidjson::Document& d) { d["fileDuration"].SetString("x"); },
       "BlockDuration Unserialize: main has wrong key type."},
      {"no frozen frames", remove("frozenframes"), "BlockDuration Unserialize: frozenframes is not array."},
      {"frozen entry not an object", [&](rapidjson::Document& d) { frozen(d).SetInt(3); },
       "BlockDuration Unserialize: frozenObj is not object."},
      {"frozen entry without its coverage",
       [&](rapidjson::Document& d) { frozen(d).RemoveMember("mCoverageSourceFileDuration"); },
       "BlockDuration Unserialize: frozenObj lost key infomation."},
      {"zero-length frozen frame", [&](rapidjson::Document& d) { frozen(d)["mInsertedDuration"].SetDouble(0.0); },
       "BlockDuration Unserialize: wrong frozen frame duration."},
      {"frozen frame past the source", [&](rapidjson::Document& d) { frozen(d)["mCoverageSourceFileDuration"].SetDouble(9000.0); },
       "BlockDuration Unserialize: frozen frame outside the source."},
      {"overlapping frozen frames",
       [&](rapidjson::Document& d) {
         rapidjson::Value copy(frozen(d), d.GetAllocator());
         copy["mInsertdSourceFileTime"].SetDouble(2500.0);
         copy["mCoverageSourceFileTime"].SetDouble(2500.0);
         frozen(d)["mCoverageSourceFileDuration"].SetDouble(1000.0);
         d["frozenframes"].PushBack(copy, d.GetAllocator());
       },
       "BlockDuration Unserialize: frozen frames overlap."},
      {"curve of one point", [&](rapidjson::Document& d) { points(d).PopBack(); },
       "BlockCurveSpeed Unserialize: fewer than two points."},
      {"curve speed of 0", [&](rapidjson::Document& d) { points(d)[0]["speedR"].SetDouble(0.0); },
       "BlockCurveSpeed Unserialize: wrong point values."},
      {"base speed of 0", [](rapidjson::Document& d) { d["curveSpeed"]["baseSpeed"].SetDouble(0.0); },
       "BlockCurveSpeed Unserialize: wrong curve values."},
      {"played range past the end", [](rapidjson::Document& d) { d["validFileDuration"].SetDouble(20000.0); },
       "BlockDuration Unserialize: wrong valid range."},
  };

  auto saved = NewDuration(10000.0, true);
  ASSERT_TRUE(saved->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  rapidjson::Document base;
  rapidjson::Value savedJson = saved->ToJson(base);
  const std::string savedText = blocktest::ToText(savedJson);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBlock block(10000.0, true);
    ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(-3000.0)));
    const std::string before = DurationJson(*block.duration);
    block.video->Clear();
    auto doc = Parse(savedText);
    c.spoil(*doc);
    try {
      block.duration->Unserialize(*doc);
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Function(), "Unserialize");
    }
    EXPECT_EQ(DurationJson(*block.duration), before);
    EXPECT_TRUE(block.video->stretches.empty());
  }
}

TEST(BlockDurationTest, SetCallbacksKeepsTheFirstOnes) {
  auto duration = NewDuration(10000.0, true);
  int first = 0;
  int second = 0;
  duration->SetCallbacks([&](CutInfo, CutInfo) { ++first; }, [&](StretchedInfoVec, StretchedInfoVec) { ++first; },
                         [&](TimeKey, TimeKey) { ++first; });
  duration->SetCallbacks([&](CutInfo, CutInfo) { ++second; }, [&](StretchedInfoVec, StretchedInfoVec) { ++second; },
                         [&](TimeKey, TimeKey) { ++second; });
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(100.0)));
  ASSERT_TRUE(duration->AddFrozenFrame(TimeKey(1000.0), TimeKey(100.0), false, nullptr));
  duration->NotifyDuration();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 0);
}

TEST(BlockDurationTest, CopyBetweenDifferentResourcesIsRefusedWithAnError) {
  LogCapture log(LOG_ERR);
  auto target = NewDuration(10000.0, true);
  auto longer = NewDuration(12000.0, true);
  ASSERT_TRUE(longer->Trim(BlockSide::Start, TimeKey(3000.0)));
  auto still = NewDuration(10000.0, false);
  const std::string before = DurationJson(*target);
  target->Copy(longer);
  target->Copy(still);
  EXPECT_EQ(DurationJson(*target), before);
  EXPECT_EQ(LogCapture::lines(), (std::vector<std::string>(2, "BlockDuration's value copied failed: different resource type.")));
}

TEST(BlockDurationTest, CloneIsAnIndependentCopyWithItsNewOwner) {
  TestBlock block(10000.0, true);
  auto& duration = *block.duration;
  ASSERT_TRUE(duration.AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  ASSERT_TRUE(duration.Trim(BlockSide::End, TimeKey(-2000.0)));
  duration.SetFixedSourceTime(TimeKey(4000.0));

  auto clone = std::dynamic_pointer_cast<BlockDuration>(duration.Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetOwner(), nullptr);
  EXPECT_EQ(DurationJson(*clone), DurationJson(duration));
  EXPECT_DOUBLE_EQ(clone->GetFixedSourceTime().Value(), 4000.0);
  EXPECT_NE(clone->GetFrozenFrameMap().begin()->second, duration.GetFrozenFrameMap().begin()->second);
  ASSERT_TRUE(clone->ClearFrozenFrames());
  EXPECT_EQ(duration.GetFrozenFrames().size(), 1u);
}

TEST(BlockDurationTest, ValueCopyTakesOverThePlayedRangeAndFrozenFramesOfAnother) {
  auto other = NewDuration(10000.0, true);
  ASSERT_TRUE(other->Trim(BlockSide::Start, TimeKey(2000.0)));
  ASSERT_TRUE(other->Trim(BlockSide::End, TimeKey(-4000.0)));
  ASSERT_TRUE(other->AddFrozenFrame(TimeKey(1000.0), TimeKey(500.0), false, nullptr));
  ASSERT_DOUBLE_EQ(other->GetPlayDuration().Value(), 4500.0);

  TestBlock block(10000.0, true);
  block.video->Clear();
  block.duration->ValueCopy(std::static_pointer_cast<IBlockDuration>(other));
  EXPECT_NEAR(block.duration->GetPlayDuration().Value(), 4500.0, 1e-6);
  auto frames = block.duration->GetFrozenFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NEAR(frames[0].blockStart.Value(), 1000.0, 1e-6);
  EXPECT_NEAR(frames[0].blockDuration.Value(), 500.0, 1e-6);
  EXPECT_EQ(block.video->totals.size(), 1u);

  // The JSON form goes through a temporary block duration of the saved resource.
  TestBlock fromJson(10000.0, true);
  rapidjson::Document doc;
  rapidjson::Value json = other->ToJson(doc);
  fromJson.duration->ValueCopy(json);
  EXPECT_NEAR(fromJson.duration->GetPlayDuration().Value(), 4500.0, 1e-6);
}

TEST(BlockDurationTest, ValueCopyFromJsonNeedsAnObjectWithADefaultDuration) {
  TestBlock block(10000.0, true);
  auto message = [&](const std::string& text) {
    try {
      block.duration->ValueCopy(*Parse(text));
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Function(), "ValueCopy");
      return e.Message();
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message("[]"), "BlockDuration ValueCopy: main is not object.");
  EXPECT_EQ(message("{\"fileDuration\": 1.0}"), "BlockDuration ValueCopy: main has none defaultDuration.");
}

TEST(BlockDurationTest, WithoutCurveValueCopyTakesThePlayDuration) {
  TestBlock still(5000.0, false);
  auto other = NewDuration(5000.0, false);
  ASSERT_TRUE(other->SetPlayDuration(TimeKey(3000.0)));
  still.duration->ValueCopy(std::static_pointer_cast<IBlockDuration>(other));
  EXPECT_DOUBLE_EQ(still.duration->GetPlayDuration().Value(), 3000.0);
  EXPECT_DOUBLE_EQ(still.duration->GetSourceBlockDuration().Value(), 3000.0);
}

TEST(BlockDurationTest, CurveFrameDurationIsOneFrameOfTheRate) {
  auto duration = NewDuration(10000.0, true);
  duration->SetCurveFrameDuration(Rational(25, 1));
  EXPECT_DOUBLE_EQ(duration->GetCurveSpeed()->GetFrameDuration().Value(), 40.0);
  duration->SetCurveFrameDuration(Rational(0, 1));
  EXPECT_DOUBLE_EQ(duration->GetCurveSpeed()->GetFrameDuration().Value(), 40.0);
}
