#pragma once
// ZEBlockWrapper: the application's handle on one engine Block, one media file as the preview and
// the tasks see it. Every enhancement setting of the file is read and written through it, on the
// block's own effects (the first effect of a type on the video attribute, else on the audio
// attribute); the wrapper never adds or removes an effect. Settings are constant over the block:
// read and written at time 0. Without a block or the effect an operation needs, setters do
// nothing and getters answer their fallback.
//
// Threads: main thread; the engine's effects and attributes guard their own state.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

#include "common/ImageAIEffects/SuperResolution/SRSScale.h"

class Block;
class IBlockAttribute;
class IVideoFrameInterpolation;
class ZTResourceVideoNode;

// Position answered when nothing is found.
inline constexpr int kZTNotFound = -1;

// The engine's default interpolation target for a source rate: twice the rate raised to the
// first of 25, 30, 50, 60 and 90 not below it, else 120.
double ZTDefaultInterpolationTarget(double frameRate);
// The settings a file's block gets when the preview first meets it: factor 2 detail (factor 1
// above 3840 pixels a side), interpolation off at the default target, transitions not skipped,
// threshold 0.6, half precision as configured.
void ZTApplyNewBlockDefaults(const std::shared_ptr<Block>& block, QSizeF resolution, double frameRate,
                             bool fasterInterpolation);

class ZEBlockWrapper {
 public:
  explicit ZEBlockWrapper(std::shared_ptr<Block> block);
  ZEBlockWrapper(const ZEBlockWrapper&) = delete;
  ZEBlockWrapper& operator=(const ZEBlockWrapper&) = delete;

  // Binding.
  void replaceBlockPointer(std::shared_ptr<Block> block);
  std::shared_ptr<Block> c_block() const { return block_; }
  std::shared_ptr<IBlockAttribute> blockAttribute() const;
  std::shared_ptr<IVideoFrameInterpolation> interpolationAttribute() const;
  QString description() const;
  std::shared_ptr<ZTResourceVideoNode> node() const { return node_; }
  void setNode(std::shared_ptr<ZTResourceVideoNode> node) { node_ = std::move(node); }

  // Sizes, thumbnail and the AI result cache.
  QSizeF croppedSize() const;
  // The size the crop frame selects, also while it is being dragged.
  QSizeF cropFrameSize() const;
  QSizeF outputSize() const;
  QImage editedThumbnail() const;
  bool hasCache(uint64_t milliseconds) const;

  // Streams and audio tracks; positions are places in the attribute's stream list.
  void getStreamInfos();
  QStringList videoStreamInfos();
  QStringList audioStreamInfos();
  int currentVideoStream() const;
  int currentAudioStream() const;
  void selectVideoStreamAtIndex(int index);
  void selectAudioStreamAtIndex(int index);
  void selectBestAudioStream();
  void resetAudioStreamSelection() { selectBestAudioStream(); }
  void selectEmptyAudioStream();
  // Empty optional without a multitrack effect.
  std::optional<std::set<int>> getUsedIndexes() const;
  void setUsedIndexes(const std::set<int>& positions);
  bool isUsedDefaultIndexes() const;

  // Change tests.
  void checkResourceEffectIfIsChanged();
  bool superResolutionValueChanged() const;
  bool interpolationValueChanged() const;
  bool cropEditValueChanged() const;
  bool colorEditChanged() const;
  bool audioDenoiseValueChanged() const;
  bool cropRotateFlipValueChanged() const;
  bool cropRationValueChanged() const;
  // The interpolation target a new block of this file gets; 0 without a video stream.
  double doubleFrameRate() const;

  // Super-resolution: style codes 1 smooth, 2 "rozavADERU", 3 (and others) detail; scale codes
  // 0 custom size, 1-100 factor, 101-104 predefined resolution.
  void updateSuperResolutionStyle(int code);
  int currentSuperResolutionStyle() const { return srStyle_; }
  QString srStyleName() const;
  static QString srStyleName(int code);
  static int styleFromName(const QString& name);
  void updateSuperResolutionScale(int code);
  int currentSuperResolutionScale() const { return srScale_; }
  SRSScale scaleForCpp();
  void updateSuperResolutionCustomResolution(QSizeF size);
  QSizeF currentSuperResolutionCustomResolution() const { return srCustomSize_; }
  void updateSuperResolutionTurbo(bool turbo);
  bool currentSuperResolutionTurbo() const { return srTurbo_; }
  void updateSuperResolutionStep(bool step);
  bool currentSuperResolutionStep() const { return srStep_; }
  void superResolutionPrivateInit();
  void refreshPrivateParams(bool useCroppedSize);
  double blendOpacityMinValue() const;
  double blendOpacityMaxValue() const;
  double blendOpacity() const;
  double restoreColor() const { return srRestoreColor_; }
  void updateBlendOpacity(double opacity, double restoreColor);
  void updateEnhancerEnabled(bool enabled);
  bool enhancerEnabled() const;

  // Frame interpolation.
  void updateInterpolationEnable(bool enabled);
  bool currentInterpolationEnabled() const;
  void updateInterpolationSkipTransition(bool skip);
  bool currentInterpolationSkipTransition() const;
  void updateInterpolationTargetFPS(double fps);
  double currentInterpolationTargetFPS() const;
  void updateInterpolationSlowMotionEnable(bool enabled);
  bool currentInterpolationSlowMotionEnabled() const;
  void updateInterpolationSlowMotionValue(int factor);
  int currentInterpolationSlowMotionValue() const;
  void updateInterpolationSkipSceneThreshold(float threshold);
  float currentInterpolationSkipSceneThreshold() const;
  void updateInterpolationUseFP16(bool use);
  bool currentInterpolationUseFP16() const;

  // Crop, rotation, flips, ratio and deinterlacing.
  void updateCropEditEnabled(bool enabled);
  bool currentEditEnabled() const;
  void updateCropRotate(int degrees);
  int currentCropRotate() const;
  void updateCropHorizontalFlip(bool flipped);
  bool currentCropHorizontalFlipped() const;
  void updateCropVerticalFlip(bool flipped);
  bool currentCropVerticalFlipped() const;
  void updateCropRatio(int code);
  int currentCropRatio() const;
  static int ratioFromName(const QString&) { return 0; }
  void resetCropRotateFlip();
  void resetCropRatioValue();
  void resetCropInfo() { resetCropRatioValue(); }
  void resetCropEdit();
  bool isCropEdited() const;
  void updateForceDeinterlance(bool force);
  bool currentForceDeinterlance() const;
  // Display name of a ratio code: "Free" for 0 and unknown codes.
  static QString displayOfCropRatio(int code);

  // Audio denoise.
  void updateAudioDenoiseEnable(bool enabled);
  bool currentAudioDenoiseEnabled() const;
  void updateAudioDenoiseType(int type);
  int currentAudioDenoiseType() const;
  void updateAudioDenoiseThreshold(double value);
  double currentAudioDenoiseThreshold() const;
  void updateAudioDenoisePostFilter(double value);
  double currentAudioDenoisePostFilter() const;

  // Colour edit: nine adjustments, indexed by ColorAdjustment, and the basic switch.
  enum ColorAdjustment { kTemperature, kTint, kExposure, kContrast, kSaturation, kHighlights, kShadows, kWhites, kBlacks };
  static constexpr int kColorAdjustmentCount = 9;
  double colorValue(ColorAdjustment which) const;
  void setColorValue(ColorAdjustment which, double value);
  double colorMinValue(ColorAdjustment which) const;
  double colorMaxValue(ColorAdjustment which) const;
  void resetColor(ColorAdjustment which);
  bool colorIsDefaultValue(ColorAdjustment which) const;
  bool colorEditEnabled() const;
  void setColorEditEnabled(bool enabled);

  // HDR.
  // The file's video is HDR already (PQ or HLG): the SDR-to-HDR conversion is not for it.
  bool sourceIsHDR() const;
  bool HDRModelEnabled() const;
  void enableHDRModel(bool enabled);
  double hdrStrengthValue() const;
  void updateHDRStrengthValue(double value);
  double hdrStrengthMin() const;
  double hdrStrengthMax() const;
  double hdrStrengthDefault() const;
  // Empty optional when there is no style to read.
  std::optional<QString> currentModel() const;
  void updateCurrentModel(const QString& name);

 private:
  template <typename T>
  std::shared_ptr<T> effect() const;
  void readSuperResolutionParams(bool useCroppedSize);
  // One of the block's picture sizes; (0, 0) without a video stream or when the block fails.
  QSizeF pictureSize(PairF (Block::*size)() const) const;

  std::shared_ptr<Block> block_;
  std::shared_ptr<ZTResourceVideoNode> node_;
  int srScale_ = 2;
  int srStyle_ = 3;
  QSizeF srCustomSize_{0, 0};
  bool srTurbo_ = false;
  bool srStep_ = false;
  double srRestoreColor_ = 0.0;
  std::optional<QStringList> videoStreams_;
  std::optional<QStringList> audioStreams_;
};
