#pragma once
// SimpleCropper: the application's crop effect. It mirrors the picture (in the source's own
// orientation), turns it by a multiple of 90 degrees and cuts a rectangle out of the turned
// picture, optionally held to a width-to-height ratio. Six constant settings, in this order:
// "SimpleCrop_Enable", "SimpleCrop_Rect" (centre and size in unit coordinates of the turned
// picture), "SimpleCrop_Ratio" (SimpleCropRatio), "SimpleCrop_HFlip", "SimpleCrop_VFlip",
// "SimpleCrop_Rotation" (0, 90, 180 or 270).
//
// The crop is on when the switch is on and the rectangle, a flip or the turn is not at its
// default. A rectangle without area, with a non-finite component or larger than the picture
// stands for the whole picture. Without a video stream behind the effect every ratio is free.
// While crop editing is on (the player sets it while the crop control is current) the effect
// renders and reports the whole mirrored and turned picture, over which the control draws.
//
// The render-cache key is SerializeValue: {"rect", "bHFlip", "bVFlip", "rotation"}, the
// defaults while the switch is off, so a disabled crop has one key whatever it holds.
//
// Threads: Render and GetCroppedSize run on render threads, the setters on the editing
// thread; the settings guard themselves and cropEditing_ is atomic.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Base/PairF.h"
#include "OpenGL/GLController/ISimpleCropper.h"

enum SimpleCropRatio : int {
  SIMPLE_CROP_FREE = 0,
  SIMPLE_CROP_SOURCE = 1,
  SIMPLE_CROP_16_9 = 2,
  SIMPLE_CROP_16_10 = 3,
  SIMPLE_CROP_4_3 = 4,
  SIMPLE_CROP_1_1 = 5,
  SIMPLE_CROP_3_4 = 6,
  SIMPLE_CROP_10_16 = 7,
  SIMPLE_CROP_9_16 = 8,
};

// Width / height of a ratio code; sourceAspect serves SIMPLE_CROP_SOURCE. 0: free (also for
// codes not listed).
double SimpleCropRatioValue(int ratio, double sourceAspect);

class SimpleCropper : public ISimpleCropper {
 public:
  SimpleCropper(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~SimpleCropper() override;

  // The ratio code of the same ratio turned by a quarter turn (16:9 <-> 9:16); 0 for free and
  // unknown codes.
  static int TransposeRatio(int ratio);
  // A turn as the effect stores it: modulo 360, then down to a multiple of 90.
  static int NormalizeRotation(int degrees);
  // The rectangle of the whole turned picture: centre (0.5, 0.5), size 1 x 1.
  static const Rect2DInfo& WholePicture();

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // The flag of another SimpleCropper, then Effect::Copy; false (nothing changed) for another
  // kind.
  bool Copy(std::shared_ptr<Effect> source) override;
  // Effect::ValueCopy; a source on a picture of another display size (or either without one)
  // frees the ratio, keeping the rectangle. The flag follows another SimpleCropper.
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;
  // Effect::Unserialize, then a saved turn that is no multiple of 90 is brought to one.
  void Unserialize(const rapidjson::Value& value) override;
  // Mirror and turn, then crop, in two passes into the device's temporary frames. The input
  // unchanged when the crop is off or a target cannot be bound; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  rapidjson::Value SerializeValue(rapidjson::Document& doc) override;
  std::string GetGLCtrlName() override;
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override;
  std::shared_ptr<EffectSetting<int>> GetRatioSetting() override;
  std::shared_ptr<EffectSetting<Rect2DInfo>> GetRectSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetHFlipSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetVFlipSetting() override;
  std::shared_ptr<EffectSetting<int>> GetRotationSetting() override;
  void SetRatio(int ratio) override;
  int GetRatio() override;
  void SetRotation(int degrees) override;
  int GetRotation() override;
  void SetFlip(bool horizontal, bool vertical) override;
  void GetFlip(bool& horizontal, bool& vertical) override;

  // The size of the picture the effect outputs for a source of sourceSize (unturned): even
  // sides of at least 2, the height from the rectangle and, under a fixed ratio, the width
  // from the height. Virtual so block tests can stand in a fixed answer.
  virtual PairF GetCroppedSize(const PairF& sourceSize);
  // The size the frame selects, by the same rule, also while it is being edited (when the
  // effect still outputs the whole picture).
  PairF GetFrameSize(const PairF& sourceSize);
  // The display size of the owning attribute's video stream; (0, 0) without one.
  PairF GetSourceDisplaySize();
  // The ratio's width / height for the turned source; 0 when free or without a stream.
  double GetRatioValue();
  void SetCropEditing(bool editing) { cropEditing_.store(editing); }
  bool IsCropEditing() const { return cropEditing_.load(); }

 private:
  // The rectangle, flips and turn all at their defaults.
  bool IsAtDefaults();

  uint8_t enableIndex_ = 0;
  uint8_t rectIndex_ = 0;
  uint8_t ratioIndex_ = 0;
  uint8_t hFlipIndex_ = 0;
  uint8_t vFlipIndex_ = 0;
  uint8_t rotationIndex_ = 0;
  std::atomic<bool> cropEditing_{false};
};
