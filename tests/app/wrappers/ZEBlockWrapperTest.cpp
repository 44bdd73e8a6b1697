/*
 * Checks the wrapper that the interface uses to read and change a block's effects:
 * super-resolution, interpolation, streams, crop, audio denoise, colour and HDR. Most tests build
 * a NewBlock, push values through the wrapper's update methods, then read them back from the
 * wrapper or the effect itself. The change tests compare the current values with the defaults, and
 * checkResourceEffectIfIsChanged carries the result to the node as its modified mark. The last
 * tests cover wrappers with no effects or no block, and the thumbnail.
 */
#include "others/ZEBlockWrapper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Decoder/HostImage.h"
#include "OpenGL/GLController/ISimpleCropper.h"
#include "Player/Player.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

using namespace wrappertest;

namespace {

const Clip kSmall25{320, 240, "25", true};
const Clip kSmall2997{320, 240, "30000/1001", false};
const Clip kSmall50{320, 240, "50", false};
// This and the next clip sit on either side of the width limit for the default scale: 3840 still
// gets x2, 3841 gets x1. At 25 fps, 0.12 seconds is three frames, which keeps the large encodes
// short.
const Clip kWide3840{3840, 2160, "25", false, "0.12"};
const Clip kWide3841{3841, 2160, "25", false, "0.12"};

// A block as the preview first meets it, with its node.
struct NewBlock {
  // The order matters: the defaults are worked out from the node's size and rate, and they are in
  // the block before the wrapper is built over it. The node shares the block's resource, so both
  // describe the same file.
  explicit NewBlock(const Clip& clip) {
    block = ClipBlock(clip);
    node = VideoNode(block ? block->GetResource() : nullptr);
    ZTApplyNewBlockDefaults(block, node->resolution(), node->framerate(), false);
    wrapper = std::make_unique<ZEBlockWrapper>(block);
    wrapper->setNode(node);
  }
  // Members are destroyed in reverse order, so the wrapper goes before the node and the block it
  // works on.
  std::shared_ptr<Block> block;
  std::shared_ptr<ZTResourceVideoNode> node;
  std::unique_ptr<ZEBlockWrapper> wrapper;
};

// A block over a clip whose attribute carries no effects at all.
std::shared_ptr<Block> BareBlock(const Clip& clip) {
  auto resource = ClipResource(clip);
  // The attribute is built by hand with an empty effect map, because a Block made from the
  // resource alone, as in ClipBlock, gets the default effects.
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
  return std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(1000.0), true, {video}));
}

class ZEBlockWrapperTest : public ::testing::Test {
 protected:
  // The size queries need the GL registry's texture limit.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Player::InitEnv(nullptr));
    InstallCatalogue();
  }
};

}  // namespace

// A plain TEST under its own suite name: the ladder is arithmetic only and needs neither the
// player environment nor the catalogue.
TEST(ZEBlockWrapperLadder, DefaultTargetIsTwiceTheRateRaisedToTheLadder) {
  // The rate is doubled, then raised to the next rung: 23.976 gives 47.952 and so 50, 12 gives 24
  // and so 25, while 45 gives 90, a rung already. 100 is not a rung, so 50 goes to 120.
  const std::pair<double, double> cases[] = {{23.976, 50}, {25, 50}, {29.97, 60}, {30, 60}, {45, 90},
                                             {50, 120},    {12, 25}, {22.5, 50},  {60, 120}, {15, 30}};
  for (auto [rate, target] : cases) EXPECT_EQ(ZTDefaultInterpolationTarget(rate), target) << rate;
}

// An untouched new block is never modified, whatever its rate or size: the target it was given and
// the one the change test expects come from the same ladder (50 fps gives 120 on both sides).
TEST_F(ZEBlockWrapperTest, NewBlocksAreUnmodifiedAndTheirDefaultsFollowSizeAndRate) {
  struct Case {
    Clip clip;
    int factor;
    double target;
  };
  const Case cases[] = {{kSmall25, 2, 50}, {kSmall2997, 2, 60}, {kSmall50, 2, 120}, {kWide3840, 2, 50}, {kWide3841, 1, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip.width) + " " + c.clip.rate);
    NewBlock b(c.clip);
    ASSERT_TRUE(b.block);
    EXPECT_EQ(b.wrapper->currentSuperResolutionScale(), c.factor);
    EXPECT_EQ(b.wrapper->currentSuperResolutionStyle(), 3);
    // Despite its name this is the ladder's target and not the plain double: the 50 fps clip
    // expects 120, not 100.
    EXPECT_EQ(b.wrapper->doubleFrameRate(), c.target);
    EXPECT_DOUBLE_EQ(b.wrapper->currentInterpolationTargetFPS(), c.target);
    EXPECT_FALSE(b.wrapper->currentInterpolationSkipTransition());
    EXPECT_FLOAT_EQ(b.wrapper->currentInterpolationSkipSceneThreshold(), 0.6f);
    // The mark on the node is read only after this call, which compares the block with its
    // defaults and updates the node.
    b.wrapper->checkResourceEffectIfIsChanged();
    EXPECT_FALSE(b.node->isModified());
    EXPECT_FALSE(b.wrapper->superResolutionValueChanged());
    EXPECT_FALSE(b.wrapper->interpolationValueChanged());
  }
}

TEST_F(ZEBlockWrapperTest, SuperResolutionChangeDependsOnTheSourceWidth) {
  struct Case {
    Clip clip;
    int scale;  // wrapper scale code pushed to the effect
    bool changed;
  };
  // The same code can be a change for one clip and the default for another: 2 is untouched at
  // widths 320 and 3840 but a change at 3841, where 1 is the default.
  const Case cases[] = {{kSmall25, 2, false},   {kSmall25, 1, true},    {kWide3841, 2, true}, {kWide3841, 1, false},
                        {kSmall25, 4, true},    {kSmall25, 104, true},  {kWide3840, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip.width) + " scale " + std::to_string(c.scale));
    NewBlock b(c.clip);
    b.wrapper->updateSuperResolutionScale(c.scale);
    EXPECT_EQ(b.wrapper->superResolutionValueChanged(), c.changed);
    b.wrapper->checkResourceEffectIfIsChanged();
    EXPECT_EQ(b.node->isModified(), c.changed);
  }
  NewBlock b(kSmall25);
  b.wrapper->updateSuperResolutionTurbo(true);
  EXPECT_TRUE(b.wrapper->superResolutionValueChanged());
  // Turbo goes back off first, so that the style alone accounts for the next change.
  b.wrapper->updateSuperResolutionTurbo(false);
  b.wrapper->updateSuperResolutionStyle(1);
  EXPECT_TRUE(b.wrapper->superResolutionValueChanged());
}

TEST_F(ZEBlockWrapperTest, SuperResolutionFieldsPushAndPull) {
  NewBlock b(kSmall25);
  auto sr = b.block->GetEffect<IVideoEnhancerSREffect>();
  std::string style;
  SRSScale scale;
  bool turbo = false, step = false;

  // Codes above 100 name preset sizes, small ones are factors and 0 means a custom size.
  b.wrapper->updateSuperResolutionScale(104);
  b.wrapper->updateSuperResolutionStyle(2);  // the high-quality style drops the preset for factor 2
  EXPECT_EQ(b.wrapper->currentSuperResolutionScale(), 2);
  // Reads the effect directly, to show that the new scale reached the block and not just the
  // wrapper's own field.
  sr->GetSRParams(style, scale, turbo, step);
  EXPECT_TRUE(scale.IsScaleFactor());
  EXPECT_EQ(scale.ScaleFactor(), 2);

  // A code that matches no preset reaches the engine as factor 1.
  b.wrapper->updateSuperResolutionScale(150);
  EXPECT_TRUE(b.wrapper->scaleForCpp().IsScaleFactor());
  EXPECT_EQ(b.wrapper->scaleForCpp().ScaleFactor(), 1);

  b.wrapper->updateSuperResolutionScale(0);  // custom size taken from the node the first time
  EXPECT_EQ(b.wrapper->currentSuperResolutionCustomResolution(), QSizeF(320, 240));
  EXPECT_TRUE(b.wrapper->scaleForCpp().IsCustomSize());
  EXPECT_EQ(b.wrapper->scaleForCpp().Style(), "");

  // The field ends at the size the engine will produce: the input fitted into the box, even sides.
  b.wrapper->updateSuperResolutionCustomResolution(QSizeF(1001, 1001));
  // The 4:3 input fits the box as 1001 by 750.75, and even sides make that 1002 by 750. A side can
  // therefore end one pixel beyond the requested box.
  EXPECT_EQ(b.wrapper->currentSuperResolutionCustomResolution(), QSizeF(1002, 750));
  EXPECT_EQ(b.wrapper->outputSize(), QSizeF(1002, 750));
  b.wrapper->updateEnhancerEnabled(false);
  EXPECT_FALSE(b.wrapper->enhancerEnabled());
  // With the enhancer on, this box would give 1000 by 750.
  b.wrapper->updateSuperResolutionCustomResolution(QSizeF(1000, 1000));
  EXPECT_EQ(b.wrapper->currentSuperResolutionCustomResolution(), QSizeF(320, 240)) << "disabled: the cropped size";

  // A rebound block re-reads the fields from its effect.
  auto other = ClipBlock(kSmall25);
  // Set on the effect behind the wrapper's back: the 1080p preset must come back as code 102 and
  // the smooth style as 1, the reverse of the mapping used when pushing.
  other->GetEffect<IVideoEnhancerSREffect>()->SetSRParams("VIDEO-smooth", SRSScale(SRS_RES_1080P, ""), true, false);
  b.wrapper->replaceBlockPointer(other);
  EXPECT_EQ(b.wrapper->currentSuperResolutionScale(), 102);
  EXPECT_EQ(b.wrapper->currentSuperResolutionStyle(), 1);
  EXPECT_TRUE(b.wrapper->currentSuperResolutionTurbo());
  // This test never calls checkResourceEffectIfIsChanged itself, so the mark has to come from the
  // calls above.
  EXPECT_TRUE(b.node->isModified());

  // One call sets two values: the first argument is read back as the blend opacity, the second as
  // the restored colour.
  b.wrapper->updateBlendOpacity(0.4, 0.25);
  EXPECT_DOUBLE_EQ(b.wrapper->blendOpacity(), 0.4);
  EXPECT_DOUBLE_EQ(b.wrapper->restoreColor(), 0.25);
}

TEST_F(ZEBlockWrapperTest, InterpolationSettingsAndTheirChangeTest) {
  NewBlock b(kSmall25);
  b.wrapper->updateInterpolationTargetFPS(60);
  EXPECT_TRUE(b.wrapper->interpolationValueChanged());
  // 50 is the ladder's target for 25 fps, so setting it by hand counts as unchanged again.
  b.wrapper->updateInterpolationTargetFPS(50);
  EXPECT_FALSE(b.wrapper->interpolationValueChanged());
  b.block->GetEffect<IVideoFrameInterpolation>()->SetTargetFps(Rational(-1, 0));  // never set
  EXPECT_TRUE(b.wrapper->interpolationValueChanged());

  b.wrapper->updateInterpolationTargetFPS(59.94);
  // The effect takes its target as a Rational, so the comparison allows for a tiny conversion
  // error.
  EXPECT_NEAR(b.wrapper->currentInterpolationTargetFPS(), 59.94, 1e-9);
  b.wrapper->updateInterpolationEnable(true);
  // Skipping transitions has no setter call here: it follows the enable switch both ways.
  EXPECT_TRUE(b.wrapper->currentInterpolationSkipTransition());
  b.wrapper->updateInterpolationEnable(false);
  EXPECT_FALSE(b.wrapper->currentInterpolationSkipTransition());
  b.wrapper->updateInterpolationSlowMotionEnable(true);
  EXPECT_DOUBLE_EQ(b.wrapper->currentInterpolationTargetFPS(), 25.0) << "slow motion keeps the source rate";
  // The source rate of 25 differs from the default target of 50, so slow motion counts as a
  // change.
  EXPECT_TRUE(b.wrapper->interpolationValueChanged());
  b.wrapper->updateInterpolationSlowMotionValue(4);
  EXPECT_EQ(b.wrapper->currentInterpolationSlowMotionValue(), 4);
  b.wrapper->updateInterpolationUseFP16(true);
  EXPECT_TRUE(b.wrapper->currentInterpolationUseFP16());
}

TEST_F(ZEBlockWrapperTest, StreamListsSelectionAndTracks) {
  NewBlock b(kSmall25);
  // The label counts streams from 1, while the selection calls below count from 0.
  EXPECT_EQ(b.wrapper->videoStreamInfos(), QStringList{QString::fromUtf8("1 :  320 \u00d7  240, 00:01")});
  ASSERT_EQ(b.wrapper->audioStreamInfos().size(), 1);
  // The bit rate and language come from the ffmpeg command in ClipPath, so changing that command
  // changes this text.
  EXPECT_EQ(b.wrapper->audioStreamInfos()[0], "1 : 128 kbps, 00:01, eng");
  EXPECT_EQ(b.wrapper->currentVideoStream(), 0);
  EXPECT_EQ(b.wrapper->currentAudioStream(), 0);

  b.wrapper->selectEmptyAudioStream();
  EXPECT_EQ(b.wrapper->currentAudioStream(), kZTNotFound);
  b.wrapper->selectBestAudioStream();
  EXPECT_EQ(b.wrapper->currentAudioStream(), 0);
  b.wrapper->selectAudioStreamAtIndex(5);  // beyond the list: nothing
  EXPECT_EQ(b.wrapper->currentAudioStream(), 0);

  EXPECT_TRUE(b.wrapper->isUsedDefaultIndexes());
  // Naming the track that is already selected still ends the default state: what counts is that a
  // set was given, not which tracks it holds.
  b.wrapper->setUsedIndexes({0});
  EXPECT_FALSE(b.wrapper->isUsedDefaultIndexes());
  EXPECT_EQ(b.wrapper->getUsedIndexes(), (std::set<int>{0}));
  EXPECT_EQ(b.wrapper->currentAudioStream(), 0);
  // An empty set is a choice of no tracks and not a return to the default, so it reads back as an
  // empty set and no audio stream is selected.
  b.wrapper->setUsedIndexes({});
  EXPECT_EQ(b.wrapper->getUsedIndexes(), std::set<int>{});
  EXPECT_EQ(b.wrapper->currentAudioStream(), kZTNotFound);
}

TEST_F(ZEBlockWrapperTest, CropRotationFlipsRatioAndDeinterlace) {
  NewBlock b(kSmall25);
  // Angles are brought into one turn: -90 becomes 270, and 450 becomes 90.
  b.wrapper->updateCropRotate(-90);
  EXPECT_EQ(b.wrapper->currentCropRotate(), 270);
  b.wrapper->updateCropRotate(450);
  EXPECT_EQ(b.wrapper->currentCropRotate(), 90);
  EXPECT_TRUE(b.wrapper->cropRotateFlipValueChanged());
  EXPECT_TRUE(b.wrapper->cropEditValueChanged());
  // Rotation counts as a crop edit but leaves the ratio's own change test alone.
  EXPECT_FALSE(b.wrapper->cropRationValueChanged());

  b.wrapper->updateCropVerticalFlip(true);
  b.wrapper->updateCropHorizontalFlip(true);
  EXPECT_TRUE(b.wrapper->currentCropHorizontalFlipped());
  EXPECT_TRUE(b.wrapper->currentCropVerticalFlipped());
  // Clears the rotation and both flips in one call, which leaves no crop edit behind.
  b.wrapper->resetCropRotateFlip();
  EXPECT_FALSE(b.wrapper->cropRotateFlipValueChanged());
  EXPECT_FALSE(b.wrapper->isCropEdited());

  b.wrapper->updateCropRatio(2);  // 16:9 out of 4:3 crops the picture
  EXPECT_EQ(b.wrapper->currentCropRatio(), 2);
  EXPECT_TRUE(b.wrapper->cropRationValueChanged());
  b.wrapper->updateCropEditEnabled(true);
  EXPECT_TRUE(b.wrapper->currentEditEnabled());
  // The full width of 320 is kept and the height becomes 320 * 9 / 16 = 180.
  EXPECT_EQ(b.wrapper->croppedSize(), QSizeF(320, 180));
  b.wrapper->updateCropRatio(0);  // free keeps the rectangle
  EXPECT_TRUE(b.wrapper->isCropEdited());
  // The ratio code is 0 again, but the rectangle is still cropped, so the test cannot go by the
  // code alone.
  EXPECT_TRUE(b.wrapper->cropRationValueChanged());
  b.wrapper->resetCropRatioValue();
  EXPECT_FALSE(b.wrapper->cropRationValueChanged());
  EXPECT_EQ(b.wrapper->croppedSize(), QSizeF(320, 240));

  b.wrapper->updateForceDeinterlance(true);
  EXPECT_TRUE(b.wrapper->currentForceDeinterlance());
  b.wrapper->updateCropRotate(180);
  // Besides the rotation, this also turns the edit switch off.
  b.wrapper->resetCropEdit();
  EXPECT_EQ(b.wrapper->currentCropRotate(), 0);
  EXPECT_FALSE(b.wrapper->currentEditEnabled());
  EXPECT_EQ(ZEBlockWrapper::ratioFromName("16 : 9"), 0);
  EXPECT_EQ(ZEBlockWrapper::displayOfCropRatio(2), "16 : 9");
  // A code outside the list is shown with the text of code 0.
  EXPECT_EQ(ZEBlockWrapper::displayOfCropRatio(9), ZEBlockWrapper::displayOfCropRatio(0));
}

TEST_F(ZEBlockWrapperTest, DenoiseColourAndHdrValuesRoundTrip) {
  NewBlock b(kSmall25);
  b.wrapper->updateAudioDenoiseThreshold(35.5);
  EXPECT_EQ(b.wrapper->currentAudioDenoiseThreshold(), 35.5);
  b.wrapper->updateAudioDenoisePostFilter(0.03);
  // The value passes through a float, so the exact comparison needs 0.03f widened to double. The
  // threshold of 35.5 above has an exact float form and needs no cast.
  EXPECT_EQ(b.wrapper->currentAudioDenoisePostFilter(), static_cast<double>(0.03f));
  EXPECT_TRUE(b.wrapper->audioDenoiseValueChanged());
  // 20, 0.02 and the default type are the values that count as unchanged, so all three must be
  // back before the test below can be false.
  b.wrapper->updateAudioDenoiseThreshold(20);
  b.wrapper->updateAudioDenoisePostFilter(0.02);
  const int defaultType = AudioDenoiseEffect::DefaultType();
  b.wrapper->updateAudioDenoiseType(defaultType);
  EXPECT_FALSE(b.wrapper->audioDenoiseValueChanged());
  b.wrapper->updateAudioDenoiseType(1);  // never the default
  EXPECT_EQ(b.wrapper->currentAudioDenoiseType(), 1);
  EXPECT_TRUE(b.wrapper->audioDenoiseValueChanged());
  b.wrapper->updateAudioDenoiseType(defaultType);
  // Switching denoise on is a change by itself, unlike the colour switch further down.
  b.wrapper->updateAudioDenoiseEnable(true);
  EXPECT_TRUE(b.wrapper->currentAudioDenoiseEnabled());
  EXPECT_TRUE(b.wrapper->audioDenoiseValueChanged());
  b.wrapper->updateAudioDenoiseEnable(false);

  using C = ZEBlockWrapper;
  b.wrapper->setColorValue(C::kTemperature, 12.345);
  EXPECT_FLOAT_EQ(b.wrapper->colorValue(C::kTemperature), 12.345f);
  EXPECT_FALSE(b.wrapper->colorIsDefaultValue(C::kTemperature));
  EXPECT_TRUE(b.wrapper->colorEditChanged());
  b.wrapper->resetColor(C::kTemperature);
  EXPECT_TRUE(b.wrapper->colorIsDefaultValue(C::kTemperature));
  // Contrast has its default at 0, so writing 0 counts the same as a reset.
  b.wrapper->setColorValue(C::kContrast, 0);
  EXPECT_TRUE(b.wrapper->colorIsDefaultValue(C::kContrast));
  EXPECT_FALSE(b.wrapper->colorEditChanged());
  b.wrapper->setColorValue(C::kBlacks, -3);
  EXPECT_TRUE(b.wrapper->colorEditChanged());
  b.wrapper->checkResourceEffectIfIsChanged();
  EXPECT_TRUE(b.node->isModified());
  // Puts the last colour back to its default; otherwise the HDR check at the end would find the
  // block modified for another reason.
  b.wrapper->resetColor(C::kBlacks);
  EXPECT_EQ(b.wrapper->colorMinValue(C::kExposure), -100);
  EXPECT_EQ(b.wrapper->colorMaxValue(C::kExposure), 100);
  b.wrapper->setColorEditEnabled(true);  // the switch alone is no change
  EXPECT_TRUE(b.wrapper->colorEditEnabled());
  EXPECT_FALSE(b.wrapper->colorEditChanged());

  EXPECT_FALSE(b.wrapper->HDRModelEnabled());
  b.wrapper->enableHDRModel(true);
  EXPECT_TRUE(b.wrapper->HDRModelEnabled());
  b.wrapper->updateHDRStrengthValue(0.3);
  EXPECT_DOUBLE_EQ(b.wrapper->hdrStrengthValue(), 0.3);
  EXPECT_EQ(b.wrapper->hdrStrengthDefault(), static_cast<double>(0.75f));
  b.wrapper->updateCurrentModel("itm-graded");
  EXPECT_EQ(b.wrapper->currentModel(), QString("itm-graded"));
  // The mark is still set from the blacks step, so this call must also take it away.
  b.wrapper->checkResourceEffectIfIsChanged();
  EXPECT_FALSE(b.node->isModified()) << "HDR takes no part in the modified mark";
}

TEST_F(ZEBlockWrapperTest, FallbacksWithoutEffectsOrBlock) {
  // Two ways to have nothing to read: a block whose attribute holds no effects, and no block at
  // all. Both must give the same fallback values and not fail.
  ZEBlockWrapper bare(BareBlock(kSmall25));
  ZEBlockWrapper unbound(nullptr);
  auto node = VideoNode(ClipResource(kSmall25));
  // Set beforehand so that the check at the end has a mark to clear.
  node->setModified(true);
  unbound.setNode(node);
  for (ZEBlockWrapper* w : {&bare, &unbound}) {
    SCOPED_TRACE(w == &bare ? "bare" : "unbound");
    // Without an effect the enhancer counts as on, whereas denoise and HDR count as off.
    EXPECT_TRUE(w->enhancerEnabled());
    EXPECT_EQ(w->blendOpacityMinValue(), 0);
    EXPECT_EQ(w->blendOpacityMaxValue(), 1);
    EXPECT_EQ(w->blendOpacity(), 0);
    EXPECT_EQ(w->currentInterpolationSlowMotionValue(), 2);
    EXPECT_EQ(w->currentInterpolationSkipSceneThreshold(), 0);
    EXPECT_FALSE(w->currentAudioDenoiseEnabled());
    EXPECT_EQ(w->currentAudioDenoiseType(), 1);
    EXPECT_EQ(w->currentAudioDenoiseThreshold(), 0);
    EXPECT_EQ(w->currentAudioDenoisePostFilter(), 0);
    for (int i = 0; i < ZEBlockWrapper::kColorAdjustmentCount; ++i) {
      auto which = static_cast<ZEBlockWrapper::ColorAdjustment>(i);
      EXPECT_EQ(w->colorValue(which), 0);
      EXPECT_EQ(w->colorMinValue(which), -100);
      EXPECT_EQ(w->colorMaxValue(which), 100);
      EXPECT_TRUE(w->colorIsDefaultValue(which));
    }
    EXPECT_FALSE(w->colorEditChanged());
    EXPECT_FALSE(w->HDRModelEnabled());
    EXPECT_EQ(w->hdrStrengthValue(), 0.75);
    EXPECT_EQ(w->hdrStrengthMin(), 0);
    EXPECT_EQ(w->hdrStrengthMax(), 1);
    EXPECT_EQ(w->hdrStrengthDefault(), 0.75);
    // No model is told apart from a model name by an empty optional, not by an empty string.
    EXPECT_EQ(w->currentModel(), std::nullopt);
    EXPECT_EQ(w->currentCropRatio(), 0);
    EXPECT_FALSE(w->isCropEdited());
    // No set at all, unlike the empty set that stands for no tracks, so the default indexes are in
    // use.
    EXPECT_EQ(w->getUsedIndexes(), std::nullopt);
    EXPECT_TRUE(w->isUsedDefaultIndexes());
    w->updateCropRotate(90);  // nothing to change, nothing thrown
    w->updateInterpolationEnable(true);
  }
  // There is no effect to ask, so the rate comes from the node given to setNode.
  EXPECT_EQ(unbound.currentInterpolationTargetFPS(), node->framerate()) << "the node's rate";
  unbound.checkResourceEffectIfIsChanged();
  EXPECT_FALSE(node->isModified());
  EXPECT_EQ(unbound.currentVideoStream(), kZTNotFound);
  EXPECT_TRUE(unbound.videoStreamInfos().isEmpty());
}

// The thumbnail comes turned like the crop; a block of no file has none.
TEST_F(ZEBlockWrapperTest, EditedThumbnailFollowsTheCropRotation) {
  NewBlock b(Clip{64, 48, "25", false, "0.2"});
  // The thumbnail is made in the background; without the wait, the plain picture could still be
  // null.
  b.block->GetResource()->GetThumbnail()->WaitReady();
  const QImage plain = b.wrapper->editedThumbnail();
  ASSERT_FALSE(plain.isNull());
  // Compares the 4:3 shape by cross-multiplying in whole numbers, since the thumbnail need not
  // have the clip's own size.
  EXPECT_EQ(plain.width() * 48, plain.height() * 64) << plain.width() << "x" << plain.height();
  b.wrapper->updateCropEditEnabled(true);
  b.wrapper->updateCropRotate(90);
  const QImage turned = b.wrapper->editedThumbnail();
  ASSERT_FALSE(turned.isNull());
  // A quarter turn swaps width and height exactly, with no rescaling.
  EXPECT_EQ(turned.size(), plain.size().transposed());
  EXPECT_TRUE(ZEBlockWrapper(nullptr).editedThumbnail().isNull());
}
