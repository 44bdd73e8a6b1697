/*
 * Checks the noise reduction effect and the resource that creates it: settings and defaults, which
 * engines count as installed, and how values are read, written, cloned and copied. Each test
 * builds a new effect through the resource, as the helper does, and reads its settings at time
 * zero. The default engine depends on files below a resource folder named by an environment
 * variable, so one test points that variable at a temporary folder. Log captures cover just the
 * calls under test, since the exact lines and their order are compared.
 */
#include "Audio/Denoiser/AudioDenoiseEffect.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffectRes.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "AudioTestUtil.h"
#include "Base/ValueJson.h"
#include "Decoder/HostImage.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "support/TempFolder.h"

namespace {

// Settings are read and written at a time; these tests use the start throughout.
const TimeKey kZero(0.0);

std::shared_ptr<AudioDenoiseEffect> NewDenoise() {
  auto resource = std::make_shared<AudioDenoiseEffectResource>();
  auto effect = std::dynamic_pointer_cast<AudioDenoiseEffect>(
      resource->CreateEffect(BlockDuration::Create(TimeKey(3000.0), true, nullptr)));
  // Records a failure without leaving the function, since gtest's ASSERT macros cannot be used in
  // one that returns a value. The caller then gets null.
  if (!effect) ADD_FAILURE() << "no AudioDenoiseEffect";
  return effect;
}

// The whole state as compact text, so two effects can be compared with a single string check.
std::string JsonOf(Effect& effect) {
  rapidjson::Document doc;
  rapidjson::Value value = effect.Serialize(doc);
  return CompactJsonText(value);
}

rapidjson::Document Parse(const char* text) {
  rapidjson::Document doc;
  doc.Parse(text);
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

TEST(AudioDenoiseEffect, ResourceCreatesTheEffectWithItsFourSettingsInOrder) {
  AudioLogCapture log;
  auto effect = NewDenoise();
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->GetName(), "audio.denoise");
  EXPECT_EQ(effect->GetDuration(), TimeKey(3000.0));
  struct Expected {
    const char* id;
    const char* name;
  };
  const Expected expected[] = {{"audio.denoise.enable", "Enable"},
                               {"audio.denoise.type", "type"},
                               {"audio.denoise.limit", "Noise-Attenuation Limit"},
                               {"audio.denoise.beta", "Post-Filter Beta"}};
  auto settings = effect->GetSettings();
  // Has to stop the test on a mismatch, because the loop below indexes four entries.
  ASSERT_EQ(settings.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(settings[i]->GetId(), expected[i].id);
    EXPECT_EQ(settings[i]->GetName(), expected[i].name);
  }
  EXPECT_EQ(effect->GetEnableSetting(), settings[0]);
  // The qualified name calls the base class version directly, which has to find the switch by its
  // mark among the settings.
  EXPECT_EQ(effect->Effect::GetEnableSetting(), settings[0]);  // marked as the enable switch
  EXPECT_FALSE(effect->IsEnabled(kZero));
  EXPECT_EQ(JsonOf(*effect),
            "{\"enable\":false,\"limit\":20.0,\"filterBeta\":" + CompactJsonText(rapidjson::Value(double(0.02f))) +
                ",\"denoiseType\":2}");  // no DeepFilterNet archive in the test resources
  // The beta is stored as a float. Widened to double it is no longer exactly 0.02, so the expected
  // text above is built from the float and not written out as a literal.
  EXPECT_NE(double(0.02f), 0.02);
  EXPECT_TRUE(log.Lines().empty());
}

// A new effect starts with DeepFilterNet only where its model archive is installed, and an effect
// denoises only when it is on with an engine that runs: RNNoise is built in.
TEST(AudioDenoiseEffect, TheDefaultEngineAndDenoisingFollowTheInstalledArchives) {
  TempFolder resources;
  const char* old = std::getenv("ZENTIQ_RESOURCES_DIR");
  // Copied before the variable is changed, because the pointer from getenv may no longer be valid
  // after setenv.
  const std::string saved = old ? old : "";
  ::setenv("ZENTIQ_RESOURCES_DIR", resources.Path().c_str(), 1);
  struct Case {
    int type;
    bool enable;
    bool denoising;
  };
  // An effect denoises only if it is switched on and its engine is installed, so each case sets
  // both on a new effect.
  auto check = [](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.type) + (c.enable ? " on" : " off"));
      auto effect = NewDenoise();
      effect->GetEnableSetting()->SetValue(kZero, c.enable);
      effect->GetTypeSetting()->SetValue(kZero, c.type);
      EXPECT_EQ(effect->IsDenoising(), c.denoising);
    }
  };

  EXPECT_FALSE(AudioDenoiseEffect::IsTypeInstalled(0));
  EXPECT_FALSE(AudioDenoiseEffect::IsTypeInstalled(1));
  EXPECT_TRUE(AudioDenoiseEffect::IsTypeInstalled(2));
  EXPECT_FALSE(AudioDenoiseEffect::IsTypeInstalled(3));
  // Without any archive in the folder a new effect starts with type 2, the one that needs no file.
  EXPECT_EQ(NewDenoise()->GetTypeSetting()->GetValue(kZero), 2);
  check({{0, true, false}, {1, true, false}, {2, true, true}, {2, false, false}});

  std::filesystem::create_directories(resources.Path() + "/model/deep_filter_net3");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the next check. A few bytes of text are enough for the type to count as installed.
  std::ofstream(resources.Path() + "/model/deep_filter_net3/DeepFilterNet3_onnx.tar.gz") << "archive";
  EXPECT_TRUE(AudioDenoiseEffect::IsTypeInstalled(0));
  EXPECT_FALSE(AudioDenoiseEffect::IsTypeInstalled(1));
  // The default changes within the same process, so it must be looked up again for each new effect
  // and not remembered from the first one.
  EXPECT_EQ(NewDenoise()->GetTypeSetting()->GetValue(kZero), 0);
  check({{0, true, true}, {0, false, false}, {1, true, false}});

  // A variable that was not set before is removed again, since setting it to an empty text would
  // be a different state for later tests.
  if (old) {
    ::setenv("ZENTIQ_RESOURCES_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("ZENTIQ_RESOURCES_DIR");
  }
}

TEST(AudioDenoiseEffect, ResourceOperationsOtherThanCreateOnlyLog) {
  struct Case {
    std::shared_ptr<EffectResource> resource;
    const char* prefix;
  };
  const Case cases[] = {{std::make_shared<AudioDenoiseEffectResource>(), "audio:AudioDenoiseEffectResource "},
                        {std::make_shared<AudioMultitrackPropertyEffectRes>(), "AudioMultitrackPropertyEffectRes::"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    // A new capture for each case keeps the lines of one resource out of the other's list.
    AudioLogCapture log;
    EXPECT_EQ(c.resource->TypeRef(), ResourceType::EFFECT);
    EXPECT_FALSE(c.resource->IsLoaded());
    EXPECT_FALSE(c.resource->Init("/any"));
    EXPECT_EQ(c.resource->CreateEffectBlockAttribute(nullptr), nullptr);
    auto image = HostImage::Create(nullptr, "thumbnail");
    EXPECT_EQ(c.resource->CreateThumbnail(image), image);
    c.resource->CancelCreateThumbnail(image);
    const std::string p = c.prefix;
    // Checked before an effect is created. The type and loaded queries above must not log
    // anything, so exactly these four lines remain, in call order.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{p + "Init", p + "CreateEffectBlockAttribute",
                                                     p + "CreateThumbnail", p + "CancelCreateThumbnail"}));
    auto effect = c.resource->CreateEffect(BlockDuration::Create(TimeKey(1000.0), true, nullptr));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetResource(), c.resource);
    EXPECT_EQ(effect->GetName(), c.resource->UUIDRef());
  }
}

// Each key is judged by itself: a bad or absent one logs its line and leaves the default, while
// the others are still taken. The lines come in the order enable, limit, filterBeta, denoiseType,
// whatever the order in the text.
TEST(AudioDenoiseEffect, UnserializeTakesEachWellFormedKeyAndLogsEveryOther) {
  const std::string enableFail = "AudioDenoiseEffect::Unserialize enable fail";
  const std::string limitFail = "AudioDenoiseEffect::Unserialize limit fail";
  const std::string betaFail = "AudioDenoiseEffect::Unserialize filterBeta fail";
  const std::string typeFail = "AudioDenoiseEffect::Unserialize denoiseType fail";
  struct Case {
    const char* json;
    bool enable;
    float limit;
    float beta;
    int type;
    std::vector<std::string> warnings;
  };
  // The default engine depends on the installed archives, so the expected value is asked for and
  // not fixed.
  const int d = AudioDenoiseEffect::DefaultType();
  // Types must match exactly: 20 is refused as a limit because it is an integer, 12.0 is taken,
  // and 1.0 is no valid type number. 1e39 is beyond the largest float, about 3.4e38, but -3.0e38
  // still fits. Unknown keys are ignored, and an array gives all four warnings.
  const Case cases[] = {
      {"{\"enable\":true,\"limit\":35.5,\"filterBeta\":0.03,\"denoiseType\":0}", true, 35.5f, 0.03f, 0, {}},
      {"{\"limit\":20}", false, 20.0f, 0.02f, d, {enableFail, limitFail, betaFail, typeFail}},
      {"{\"limit\":12.0}", false, 12.0f, 0.02f, d, {enableFail, betaFail, typeFail}},
      {"{\"enable\":1,\"limit\":1e39,\"filterBeta\":\"x\",\"denoiseType\":1.0}", false, 20.0f, 0.02f, d,
       {enableFail, limitFail, betaFail, typeFail}},
      {"{\"enable\":true,\"limit\":-3.0e38,\"filterBeta\":0.0,\"denoiseType\":1,\"settings\":{},\"children\":[]}",
       true, -3.0e38f, 0.0f, 1, {}},
      {"[1,2]", false, 20.0f, 0.02f, d, {enableFail, limitFail, betaFail, typeFail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto effect = NewDenoise();
    // Started after the effect is created, so only lines from reading the text are compared.
    AudioLogCapture log;
    effect->Unserialize(Parse(c.json));
    EXPECT_EQ(log.Lines(), c.warnings);
    EXPECT_EQ(effect->GetEnableSetting()->GetValue(kZero), c.enable);
    EXPECT_EQ(effect->GetLimitSetting()->GetValue(kZero), c.limit);
    EXPECT_EQ(effect->GetBetaSetting()->GetValue(kZero), c.beta);
    EXPECT_EQ(effect->GetTypeSetting()->GetValue(kZero), c.type);
  }
}

TEST(AudioDenoiseEffect, CloneAndCopyTakeTheValuesOfTheSameKindOnly) {
  auto effect = NewDenoise();
  effect->Unserialize(Parse("{\"enable\":true,\"limit\":6.0,\"filterBeta\":0.04,\"denoiseType\":1}"));
  auto clone = std::dynamic_pointer_cast<AudioDenoiseEffect>(effect->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(JsonOf(*clone), JsonOf(*effect));
  EXPECT_EQ(clone->GetDuration(), effect->GetDuration());
  // The members follow the clone's own settings list, not the original's.
  EXPECT_EQ(clone->GetSettings()[2], clone->GetLimitSetting());
  EXPECT_NE(clone->GetLimitSetting(), effect->GetLimitSetting());
  // Changing the clone must leave the original at 6, which shows that the settings are not shared.
  clone->GetLimitSetting()->SetValue(kZero, 50.0f);
  EXPECT_EQ(effect->GetLimitSetting()->GetValue(kZero), 6.0f);

  // Copy fills an existing effect in place, in contrast to Clone, and must lead to the same
  // values.
  auto fresh = NewDenoise();
  EXPECT_TRUE(fresh->Copy(effect));
  EXPECT_EQ(JsonOf(*fresh), JsonOf(*effect));

  auto multitrack = std::make_shared<AudioMultitrackPropertyEffectRes>()->CreateEffect(nullptr);
  // Settings need a positive span: no block, no denoise effect.
  EXPECT_THROW(std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(nullptr), BVException);
  // Taken before the refused copy, to show that a source of another kind changes none of the
  // values.
  const std::string before = JsonOf(*fresh);
  EXPECT_FALSE(fresh->Copy(multitrack));
  EXPECT_EQ(JsonOf(*fresh), before);
}

}  // namespace
