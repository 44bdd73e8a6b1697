// What the module's small effects share: the picture handed on at their defaults, their
// settings and time frames, their plug-in registration, and the video settings' decode option.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockEffectTestSupport.h"
#include "Decoder/Resource.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "plugin_base/EffectSetting.h"
#include "support/PluginRegistrationHost.h"

namespace {

// One row per effect drives the shared tests below, so a new effect is covered by adding a row.
struct EffectKind {
  const char* name;
  std::function<std::shared_ptr<Resource>()> create;
  void (*registerPlugin)(const PluginPlatformServices*, PluginDestroyFunction);
  std::vector<const char*> settingIds;  // in order; the first is the enable switch
  bool followsSpeedCurve;               // settings count file time on a block with a speed curve
  // Rows that leave this out get true; Blender and MultiColor set it to false because they have no
  // such switch.
  bool enableSwitch = true;             // the first setting is the effect's enable switch
};

// The other effects of the module join this table as they are built.
const std::vector<EffectKind>& Kinds() {
  // Built once on first use and kept, so the returned reference stays valid for every test.
  static const std::vector<EffectKind> kinds = {
      {"DenoiseAI", &CreateDenoiseAIResource, &RegisterDenoiseAIPlugin,
       {"DenoiseAIEnabled", "DenoiseAIType", "DenoiseAITemplateRadius", "DenoiseAISearchRadius", "DenoiseAIStrength"},
       false},
      {"LensCorrection", &CreateLensCorrectionResource, &RegisterLensCorrectionPlugin,
       {"LensCorrectionEnabled", "LensCorrectionAdjustValue"}, false},
      {"Sharpen", &CreateSharpenResource, &RegisterSharpenPlugin, {"SharpenEnabled", "SharpenValue"}, true},
      {"Vignetter", &CreateVignetterResource, &RegisterVignetterPlugin,
       {"VignetterEnabled", "VignetterAmount", "VignetterSize", "VignetterRoundness", "VignetterFeather",
        "VignetterInnerlight"},
       true},
      {"VideoSettings", &CreateVideoSettingsResource, &RegisterVideoSettingsPlugin,
       {"VideoSettings_ForceDeinterlace"}, false},
      {"Blender", &CreateBlenderResource, &RegisterBlenderPlugin, {"BlenderMode", "BlenderOpacity"}, true, false},
      {"MultiColor", &CreateMultiColorResource, &RegisterMultiColorPlugin, {}, true, false},
  };
  return kinds;
}

// Gives null when the created resource is not an EffectResource, which the callers check before
// using the effect.
std::shared_ptr<Effect> NewEffect(const EffectKind& kind, std::shared_ptr<IBlockDuration> duration) {
  auto resource = std::dynamic_pointer_cast<EffectResource>(kind.create());
  return resource ? resource->CreateEffect(std::move(duration)) : nullptr;
}

// Differs from its base in this one answer, so any change in the settings' time frame is due to
// the speed curve.
class CurvedBlockDuration : public FixedBlockDuration {
 public:
  bool HasCurveSpeed() override { return true; }
};

using SmallEffectsTest = BlockEffectGLTest;

TEST_F(SmallEffectsTest, EveryEffectHandsThePictureOnAtItsDefaults) {
  for (bool hdr : {false, true}) {
    // Both ramps cover the full range: x / 15.0 reaches 1 in the last of 16 columns and y / 11.0
    // in the last of 12 rows. Alpha is 0.8, so the frame is not simply opaque.
    const Picture picture = MakePicture(16, 12, hdr, [](int x, int y) { return Rgba{x / 15.0, y / 11.0, 0.3, 0.8}; });
    for (const EffectKind& kind : Kinds()) {
      SCOPED_TRACE(std::string(kind.name) + (hdr ? " HDR" : " SDR"));
      auto effect = NewEffect(kind, std::make_shared<FixedBlockDuration>());
      ASSERT_NE(effect, nullptr);
      auto input = Upload(picture);
      // Compares pointers: at its defaults an effect returns the input frame itself, with no draw
      // and no copy. A clone has to do the same, and with no input there is nothing to hand on, so
      // the result is null.
      EXPECT_EQ(effect->Render(Info(picture), {input}), input);
      EXPECT_EQ(effect->Clone(nullptr)->Render(Info(picture), {input}), input);
      EXPECT_EQ(effect->Render(Info(picture), {}), nullptr);
    }
  }
}

TEST_F(SmallEffectsTest, SettingsKeepTheirIdsEnableSwitchAndTimeFrame) {
  for (const EffectKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    for (bool curve : {false, true}) {
      std::shared_ptr<IBlockDuration> duration =
          curve ? std::make_shared<CurvedBlockDuration>() : std::make_shared<FixedBlockDuration>();
      auto effect = NewEffect(kind, duration);
      ASSERT_NE(effect, nullptr);
      EXPECT_EQ(effect->GetResourceUuid(), kind.name);
      const auto settings = effect->GetSettings();
      // Stops here on a mismatch, because the loop uses one index for both lists.
      ASSERT_EQ(settings.size(), kind.settingIds.size());
      for (size_t i = 0; i < settings.size(); ++i) {
        EXPECT_EQ(settings[i]->GetId(), kind.settingIds[i]);
        // File time needs both a curve on the block and an effect that follows it. With a curve,
        // Sharpen counts file time while LensCorrection stays on source block time; without one,
        // both use source block time.
        const bool fileTime = curve && kind.followsSpeedCurve;
        EXPECT_EQ(settings[i]->GetTimeReference(), fileTime ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME)
            << settings[i]->GetId();
        // The length stays 2000 in either time frame; the curve changes the reference and not this
        // number.
        EXPECT_EQ(settings[i]->GetDuration(), 2000.0);
      }
      // The condition also guards the access: MultiColor has no settings, so settings[0] would
      // read past the end of an empty list.
      EXPECT_EQ(effect->GetEnableSetting(), kind.enableSwitch ? settings[0] : nullptr);
    }
  }
}

TEST_F(SmallEffectsTest, EachEffectRegistersAsAVideoEffectPlugin) {
  PluginRegistrationHost host;
  const PluginPlatformServices services = host.Services();
  for (const EffectKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    // The host is shared by all rows, so without this the count of one would fail from the second
    // row on.
    host.registrations.clear();
    kind.registerPlugin(&services, &DestroyEffectPlugin);
    ASSERT_EQ(host.registrations.size(), 1u);
    const PluginRegistration& r = host.registrations[0];
    ExpectVideoEffectRegistration(r, kind.name, &DestroyEffectPlugin);

    PluginObjectParams objectParams{kind.name, &services};
    // The object comes back as a bare void pointer and is cast to the plugin interface. It is
    // owned here until it is handed to the registration's destroy function.
    void* object = r.create(&objectParams);
    auto* plugin = static_cast<IEffectPlugin*>(object);
    ASSERT_NE(plugin, nullptr);
    // The argument has no influence for these effects: the resource still carries the effect's own
    // name as its id.
    auto resource = std::dynamic_pointer_cast<EffectResource>(plugin->CreateResource("any name"));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->UUIDRef(), kind.name);
    EXPECT_NE(resource->CreateEffect(std::make_shared<FixedBlockDuration>()), nullptr);
    // Freed through the function stored at registration, the way a host would do it, and 0 means
    // success. plugin points to the same object and is dead afterwards.
    EXPECT_EQ(r.destroy(object), 0);
  }
}

// The decode option is set and read through its interface, travels with a clone and never
// touches the picture.
TEST_F(SmallEffectsTest, VideoSettingsCarryTheForceDeinterlaceOption) {
  auto resource = std::make_shared<VideoSettingsResource>();
  std::shared_ptr<Effect> effect = resource->CreateEffect(std::make_shared<FixedBlockDuration>());
  // The option is reached through the interface alone, so the test does not depend on the concrete
  // effect class.
  auto settings = std::dynamic_pointer_cast<IVideoSettings>(effect);
  ASSERT_NE(settings, nullptr);
  auto force = settings->GetForceDeinterlaceSetting();
  ASSERT_NE(force, nullptr);
  EXPECT_FALSE(force->GetValue(TimeKey(0.0)));
  EXPECT_TRUE(force->IsAffectDataOrgnization());
  // Not dynamic, so it cannot vary over time; that is why reading it at time 0 is enough
  // throughout this test.
  EXPECT_FALSE(force->IsDynamic());
  EXPECT_EQ(force->GetName(), "VideoSettings_ForceDeinterlace");

  ASSERT_TRUE(force->SetValue(TimeKey(0.0), true));
  // Fetched anew instead of reusing force, which shows that the getter hands out the live setting
  // and not a fresh one at its default.
  EXPECT_TRUE(settings->GetForceDeinterlaceSetting()->GetValue(TimeKey(0.0)));
  // Cloned after the change, so a clone that merely started from the defaults would read false
  // here.
  auto copy = std::dynamic_pointer_cast<IVideoSettings>(effect->Clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->GetForceDeinterlaceSetting()->GetValue(TimeKey(0.0)));
  EXPECT_EQ(copy->GetResource(), resource);

  const Picture picture = MakePicture(8, 6, false, [](int x, int) { return Rgba{x / 7.0, 0.5, 0.5, 1.0}; });
  auto input = Upload(picture);
  // Drawn with the option switched on, unlike the shared test at defaults, and still the same
  // frame comes back.
  EXPECT_EQ(effect->Render(Info(picture), {input}), input);
}

}  // namespace
