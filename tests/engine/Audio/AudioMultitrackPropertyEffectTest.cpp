/*
 * Exercises AudioMultitrackPropertyEffect through its resource factory: the state of a new effect,
 * its JSON form, its tolerance of bad JSON, and cloning. Two pieces of state are followed
 * throughout, the default-stream flag and the ordered list of stream indexes. Setting a list, even
 * an empty one, clears the flag, while reading JSON handles flag and list separately and logs a
 * line for what it can't use.
 */
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffectRes.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "AudioTestUtil.h"
#include "Base/ValueJson.h"

namespace {

const char kUseDefaultFail[] = "AudioMultitrackPropertyEffect::Unserialize useDefault fail";
const char kIndexesFail[] = "AudioMultitrackPropertyEffect::Unserialize useIndexs fail";

std::shared_ptr<AudioMultitrackPropertyEffect> NewMultitrack() {
  return std::dynamic_pointer_cast<AudioMultitrackPropertyEffect>(
      std::make_shared<AudioMultitrackPropertyEffectRes>()->CreateEffect(nullptr));
}

std::string AudioMultitrackPropertyEffectJsonOf(Effect& effect) {
  rapidjson::Document doc;
  rapidjson::Value value = effect.Serialize(doc);
  return CompactJsonText(value);
}

// ASSERT_FALSE needs a void function and leaves just this helper: on bad JSON the effect is
// untouched and the calling test goes on.
void Unserialize(Effect& effect, const char* text) {
  rapidjson::Document doc;
  doc.Parse(text);
  ASSERT_FALSE(doc.HasParseError()) << text;
  effect.Unserialize(doc);
}

TEST(AudioMultitrackPropertyEffect, NewEffectUsesTheDefaultStreamAndAnEmptyListTurnsItOff) {
  auto effect = NewMultitrack();
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->GetName(), "audio.MultitrackProperty");
  EXPECT_TRUE(effect->GetSettings().empty());
  EXPECT_TRUE(effect->IsUseDefault());
  EXPECT_EQ(AudioMultitrackPropertyEffectJsonOf(*effect), "{\"useDefault\":true,\"useIndexs\":[]}");
  effect->SetUsedIndexes({});
  EXPECT_FALSE(effect->IsUseDefault());
  effect->SetUsedIndexes({2, 0});
  EXPECT_EQ(AudioMultitrackPropertyEffectJsonOf(*effect), "{\"useDefault\":false,\"useIndexs\":[2,0]}");
}

TEST(AudioMultitrackPropertyEffect, UnserializeAppendsIntegersAndLogsWhatItSkips) {
  struct Case {
    const char* name;
    std::vector<const char*> jsons;  // given one after another to one new effect
    bool useDefault;
    std::vector<int32_t> indexes;
    std::vector<std::string> warnings;
  };
  // Reading appends to the list instead of replacing it, so the "twice" case ends with 1, 3, 1, 3.
  // A missing key leaves its own part as it was and costs one warning: after [4], a text with just
  // the flag sets the flag and keeps 4. A bare 7 has neither key, so both warnings come, flag
  // first.
  const Case cases[] = {
      {"mixed list", {"{\"useDefault\":false,\"useIndexs\":[1,\"a\",3]}"}, false, {1, 3}, {kIndexesFail}},
      {"twice",
       {"{\"useDefault\":false,\"useIndexs\":[1,\"a\",3]}", "{\"useDefault\":false,\"useIndexs\":[1,\"a\",3]}"},
       false,
       {1, 3, 1, 3},
       {kIndexesFail, kIndexesFail}},
      {"indexes missing", {"{\"useDefault\":false,\"useIndexs\":[4]}", "{\"useDefault\":true}"}, true, {4},
       {kIndexesFail}},
      {"flag missing", {"{\"useDefault\":false,\"useIndexs\":[]}", "{\"useIndexs\":[5]}"}, false, {5},
       {kUseDefaultFail}},
      {"not an object", {"7"}, true, {}, {kUseDefaultFail, kIndexesFail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto effect = NewMultitrack();
    // A new capture for each case keeps earlier warnings out of the exact, ordered comparison
    // below.
    AudioLogCapture log;
    for (const char* json : c.jsons) Unserialize(*effect, json);
    EXPECT_EQ(effect->IsUseDefault(), c.useDefault);
    EXPECT_EQ(effect->GetUsedIndexes(), c.indexes);
    EXPECT_EQ(log.Lines(), c.warnings);
  }
}

TEST(AudioMultitrackPropertyEffect, CloneCopiesListAndFlagAndCopyRefusesOtherKinds) {
  auto effect = NewMultitrack();
  effect->SetUsedIndexes({3, 1});
  auto clone = std::dynamic_pointer_cast<AudioMultitrackPropertyEffect>(effect->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_FALSE(clone->IsUseDefault());
  EXPECT_EQ(clone->GetUsedIndexes(), (std::vector<int32_t>{3, 1}));

  // An effect of another kind: Copy must return false and leave the list 3, 1 as it was.
  auto denoise = std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(
      BlockDuration::Create(TimeKey(1000.0), true, nullptr));
  EXPECT_FALSE(clone->Copy(denoise));
  EXPECT_EQ(clone->GetUsedIndexes(), (std::vector<int32_t>{3, 1}));
}

}  // namespace
