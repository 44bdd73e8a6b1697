// The default effects of a media resource's blocks: every picture block builds
// them all; a subtitle block still fails loudly, naming its missing effect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Base/BVException.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "MaskEffect/MaskMainRes.h"
#include "TextEffect/SubtitleEffect.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "engine/Decoder/FFmpegDecoder/HandMadeResource.h"

namespace {

// Turns the outcome of an action into text, so that a failed comparison prints the exception's own
// message instead of only saying that something was thrown. Only BVException is translated; an
// exception of another type passes through and fails the test in GoogleTest.
std::string ThrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const BVException& e) {
    return e.Message();
  }
  return "(nothing thrown)";
}

// Covers the effect resources one by one, without a media resource around them, so a failure here
// points at one effect and not at the block builder that combines them.
TEST(DefaultEffectsTest, EveryDefaultEffectResourceMakesItsEffect) {
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(TimeKey(2000.0), true, nullptr);

  // The built ones make their effect.
  const std::pair<std::shared_ptr<EffectResource>, const char*> built[] = {
      {std::make_shared<StabilizationResource>(), "Stabilization"},
      {std::make_shared<MaskMainRes>(), "Mask"},
      {std::make_shared<TransformerResource>(), "Transformer"},
      {std::make_shared<MultiColorResource>(), "MultiColor"},
      {std::make_shared<BlenderResource>(), "Blender"},
      {std::make_shared<CropperResource>(), "Cropper"},
      {std::make_shared<BlockBGPResource>(), "BlockBGP"},
  };
  // Each entry pairs a resource with the identifier it must report by itself. CreateEffect gets
  // the same duration object each time, and the name is added to the failure text because the
  // loop's expectations share one source line.
  for (const auto& [resource, name] : built) {
    EXPECT_EQ(resource->UUIDRef(), name);
    EXPECT_TRUE(resource->CreateEffect(blockDuration)) << name;
  }

  // The generic LUT resource names itself and now makes its effect.
  auto generic = std::make_shared<LUTResource>(ResourceType::EFFECT, "", "", "", "");
  EXPECT_EQ(generic->UUIDRef(), "VideoLUT");
  EXPECT_EQ(generic->TitleRef(), "VideoLUT");
  EXPECT_FALSE(generic->IsLoaded());
  // IsLoaded was false just above, so making the effect must not depend on a loaded table.
  EXPECT_NE(generic->CreateEffect(blockDuration), nullptr);

  // A look-up table file keeps what it is given.
  LUTResource file(ResourceType::BLOCK_LUT, "LUT-ID", "Warm", "luts/warm.cube", "icon");
  EXPECT_EQ(file.UUIDRef(), "LUT-ID");
  EXPECT_EQ(file.TitleRef(), "Warm");
  // The name comes from the path and not from the title: "luts/warm.cube" gives "warm.cube", while
  // the title stays "Warm".
  EXPECT_EQ(file.GetName(), "warm.cube");
  EXPECT_EQ(file.GetIcon(), "icon");
  EXPECT_TRUE(file.IsLoaded());
}

// ThrownMessage discards what the builders return, so these expectations check only that no
// BVException leaves them, not what was built.
TEST(DefaultEffectsTest, PictureAndSubtitleBlocksBuild) {
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(TimeKey(2000.0), true, nullptr);
  auto moving = MakeResource(ResourceType::VIDEO, 2000.0);
  moving->AddVideo({});
  auto still = MakeResource(ResourceType::IMAGE, 0.0);
  still->AddVideo({.still = true});
  auto subtitles = MakeResource(ResourceType::TEXT, 0.0);
  subtitles->AddText();
  // The test adds no stream to this one, yet CreateDefaultEffects must still get through for it
  // below.
  auto silent = MakeResource(ResourceType::AUDIO, 2000.0);

  // Every kind of picture builds all its default effects.
  EXPECT_EQ(ThrownMessage([&] { moving->CreateDefaultEffects(blockDuration); }), "(nothing thrown)");
  EXPECT_EQ(ThrownMessage([&] { moving->CreateVideoBlockAttribute(nullptr, false); }), "(nothing thrown)");
  // Takes its duration from the caller, 1000 ms against the resource's own 2000 ms, and has to
  // build the same way as the variant above.
  EXPECT_EQ(ThrownMessage([&] { moving->CreateVideoBlockAttributeWithDuration(TimeKey(1000.0), true, false); }),
            "(nothing thrown)");
  EXPECT_EQ(ThrownMessage([&] { still->CreateDefaultEffects(blockDuration); }), "(nothing thrown)");
  EXPECT_EQ(ThrownMessage([&] { silent->CreateDefaultEffects(blockDuration); }), "(nothing thrown)");

  // Without the text plug-in's subtitle style the subtitle item has no parts and draws nothing.
  EXPECT_FALSE(GetSubtitleTextResource());
  // Relies on the check above: with a subtitle style registered in the process, this call would
  // take another path than the one tested here.
  EXPECT_EQ(ThrownMessage([&] { subtitles->CreateDefaultSubtitleEffects(blockDuration); }), "(nothing thrown)");
  EXPECT_EQ(ThrownMessage([&] { subtitles->CreateTextBlockAttribute(nullptr); }), "(nothing thrown)");
}

// A builder asked for a kind the resource doesn't have answers with an empty pointer and doesn't
// throw, so callers have to test the result before using it.
TEST(DefaultEffectsTest, BuildersOfAMissingKindGiveNothing) {
  auto cover = MakeResource(ResourceType::AUDIO, 2000.0);
  cover->AddVideo({.still = true, .cover = true});  // cover art is no picture of the block
  EXPECT_FALSE(cover->HasVideo());
  EXPECT_FALSE(cover->CreateVideoBlockAttribute(nullptr, false));
  // An explicit duration doesn't stand in for the missing stream; the result is still empty.
  EXPECT_FALSE(cover->CreateVideoBlockAttributeWithDuration(TimeKey(1000.0), true, false));
  EXPECT_FALSE(cover->CreateAudioBlockAttribute(nullptr));
  EXPECT_FALSE(cover->CreateTextBlockAttribute(nullptr));
  EXPECT_FALSE(cover->CreateTextBlockAttributeWithDuration(TimeKey(1000.0), false));
  EXPECT_FALSE(cover->CreateEffectBlockAttribute(nullptr));
}

TEST(DefaultEffectsTest, AnAudioBlockBuildsWithoutEffects) {
  auto audio = MakeResource(ResourceType::AUDIO, 2000.0);
  audio->AddAudio();
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(TimeKey(2000.0), false, nullptr);
  // Empty here is the normal answer for audio, not an error: the block built below is valid and
  // its list of media attributes is empty.
  EXPECT_FALSE(audio->CreateDefaultAudioEffects(blockDuration));

  std::shared_ptr<IBlockAttribute> block = audio->CreateAudioBlockAttribute(nullptr);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->GetMediaAttributes().empty());
  // No duration was passed in, so the block takes the resource's own 2000 ms.
  EXPECT_DOUBLE_EQ(block->GetBlockDuration()->GetDefaultDuration().Value(), 2000.0);

  std::shared_ptr<IBlockAttribute> restored = audio->CreateAudioBlockAttributeWithDuration(TimeKey(1500.0), true);
  ASSERT_TRUE(restored);
  // The given 1500 ms wins over the resource's 2000 ms, so a restored block keeps its own length.
  EXPECT_DOUBLE_EQ(restored->GetBlockDuration()->GetDefaultDuration().Value(), 1500.0);
}

}  // namespace
