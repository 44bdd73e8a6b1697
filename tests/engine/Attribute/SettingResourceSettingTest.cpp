// Constant resource-reference settings: changes judged by the reference's own equality, bounds
// ordered by path, and incomplete JSON read as the default reference.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SettingTestUtil.h"
#include "SettingValueSamples.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/SettingResource.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::SampleResource;
using settingtest::ToText;

std::shared_ptr<EffectSetting<SettingResource>> SettingResourceSettingMake(const SettingResource& value,
                                                     std::shared_ptr<const SettingResource> minValue = nullptr) {
  auto setting = std::make_shared<EffectSetting<SettingResource>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10.0), value,
                                                                  minValue, nullptr, nullptr, nullptr);
  setting->SetBaseInfo("BackgroundColorImage", "Image", "");
  return setting;
}

TEST(SettingResourceSettingTest, ChangesAreJudgedWithoutTheSupportedList) {
  auto setting = SettingResourceSettingMake(SettingResource());
  EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_RESOURCE);
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_TRUE(setting->GetInterpolationTypeVec().empty());
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(SettingResource(), SettingResource(), 0).Value(), -1.0);

  SettingResource other;
  other.supported = {ResourceType::AUDIO};
  EXPECT_FALSE(setting->SetValue(TimeKey(0.0), other));
  EXPECT_EQ(setting->GetValue(TimeKey(0.0)).supported, SettingResource().supported);

  // Another object behind the same path is another reference.
  other = SettingResource();
  other.userData = std::make_shared<int>(7);
  EXPECT_TRUE(setting->SetValue(TimeKey(0.0), other));
  EXPECT_EQ(setting->GetValue(TimeKey(3.0)).userData, other.userData);
  EXPECT_FALSE(setting->IsDefault());
  EXPECT_TRUE(setting->Reset());
  EXPECT_FALSE(setting->Reset());

  auto target = SettingResourceSettingMake(SettingResource());
  EXPECT_TRUE(target->ValueCopySingleValue(SettingResourceSettingMake(SampleResource("a.png", false, 2)), nullptr, TimeKey(5.0)));
  EXPECT_EQ(target->GetValue(TimeKey(0.0)).path, "a.png");
}

TEST(SettingResourceSettingTest, BoundsOrderReferencesByPath) {
  auto setting = SettingResourceSettingMake(SettingResource(), std::make_shared<const SettingResource>(SampleResource("b", true, 0)));
  EXPECT_FALSE(setting->IsValidValue(SampleResource("a", false, 3)));
  const SettingResource clamped = setting->GetValidValue(SampleResource("a", false, 3));
  EXPECT_EQ(clamped.path, "b");
  EXPECT_TRUE(clamped.decode);
  EXPECT_TRUE(setting->IsValidValue(SampleResource("c", false, 3)));
  EXPECT_EQ(setting->GetValidValue(SampleResource("c", false, 3)).path, "c");
}

TEST(SettingResourceSettingTest, AnIncompleteReferenceReadsAsTheDefaultReference) {
  auto setting = SettingResourceSettingMake(SampleResource("kept.png", false, 2));
  auto doc = Parse(Json(*setting));
  EXPECT_EQ(ToText((*doc)["constantValue"]),
            R"({"decode":false,"uuid":"","path":"kept.png","type":2,"supported":[0,2]})");
  for (const char* json : {R"({"decode":true,"uuid":"","path":"x.png"})", R"("x.png")"}) {
    SCOPED_TRACE(json);
    (*doc)["constantValue"].CopyFrom(*Parse(json), doc->GetAllocator());
    setting->SetValue(TimeKey(0.0), SampleResource("kept.png", false, 2));
    setting->Unserialize(*doc);
    EXPECT_TRUE(setting->GetValue(TimeKey(0.0)) == SettingResource());
    setting->SetValue(TimeKey(0.0), SampleResource("kept.png", false, 2));
    setting->PresetUnserialize(*Parse(std::string(R"({"constantValue":)") + json + "}"), TimeKey(0.0), TimeKey(0.0));
    EXPECT_TRUE(setting->GetValue(TimeKey(0.0)) == SettingResource());
  }
}

}  // namespace
