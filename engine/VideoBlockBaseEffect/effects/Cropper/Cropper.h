#pragma once
// Cropper: the colour editor's crop effect. Four insets (fractions of the displayed source cut
// off each side), a ratio preset the frame keeps while it is edited, a rotation and a
// processing mode, all keyframed settings. The inset setters work in source pixels and go
// through a simulated handle drag of CropperRect, so a locked ratio moves the other insets too.
//
// Render draws the part of the frame under the crop into a crop-size frame; RenderStage draws
// a cropped frame back onto the source canvas by the processing mode.
//
// Threads: the editing operations run on the caller's thread (the UI or the on-screen
// control); each setting takes its own lock, and no lock spans several settings, so a reader
// may see some insets changed and others not yet. Render and RenderStage run one after the
// other on the thread of the GL device they are given; rect and stage belong to them.
// cropEditing alone is shared between the control and the render thread, under editLock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropRatio.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperRect.h"

class Angle;
class CropperResource;
class MediaFrame;
class UniversalInfo;
class VideoFrame;
template <typename T>
class EffectSetting;

// How RenderStage draws a cropped frame back; other values pass the frame through.
enum CropProcessingMode : int32_t {
  CROP_PROCESSING_PLACE = 0,     // at the crop's place and size on the source canvas
  CROP_PROCESSING_CROPPED = 1,   // over the whole crop-size output
  CROP_PROCESSING_CENTERED = 2,  // centred, scaled by the frame size over the source size
};

class ICropper : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;
  ~ICropper() override = default;

  virtual std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetLeftSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetRightSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetTopSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetBottomSetting() = 0;
  virtual std::shared_ptr<EffectSetting<CropRatio>> GetRatioSetting() = 0;
  virtual std::shared_ptr<EffectSetting<int>> GetModeSetting() = 0;
  virtual std::shared_ptr<EffectSetting<Angle>> GetRotateSetting() = 0;

  virtual void AddCropKeys(const TimeKey& time) = 0;
  virtual bool RemoveCropKeys(const TimeKey& time) = 0;
  virtual bool IsDefaultCrop() = 0;
  virtual bool ResetCrop() = 0;

  // Insets in source pixels; SetRight takes the width cut off the right, SetTop the height cut
  // off the top. False when nothing changed or the source size is unknown.
  virtual bool SetLeft(const TimeKey& time, const ValueKey& pixels) = 0;
  virtual bool SetRight(const TimeKey& time, const ValueKey& pixels) = 0;
  virtual bool SetTop(const TimeKey& time, const ValueKey& pixels) = 0;
  virtual bool SetBottom(const TimeKey& time, const ValueKey& pixels) = 0;
  virtual bool SetRatio(const TimeKey& time, CropRatio ratio) = 0;
  // 0 when the source size is unknown.
  virtual ValueKey GetLeft(const TimeKey& time) = 0;
  virtual ValueKey GetRight(const TimeKey& time) = 0;
  virtual ValueKey GetTop(const TimeKey& time) = 0;
  virtual ValueKey GetBottom(const TimeKey& time) = 0;

  virtual std::shared_ptr<VideoFrame> RenderStage(std::shared_ptr<UniversalInfo> info,
                                                  std::shared_ptr<MediaFrame> frame) = 0;
};

class Cropper : public ICropper {
 public:
  // What Render hands to RenderStage.
  struct FilterStage {
    bool active = true;
    ValueKey time{0.0};
    PairF inputSize;
    PairF centre{0.5, 0.5};  // normalised, y up
    PairF size{1.0, 1.0};    // normalised
    ValueKey rotation{0.0};  // radians
    int32_t mode = CROP_PROCESSING_PLACE;
    PairF outputSize;
    std::shared_ptr<VideoFrame> preparedFrame;  // source-size frame drawn under the crop
  };

  // Settings key to file time over fileDuration, or to source-block time over blockDuration
  // when fileDuration is 0.
  Cropper(const TimeKey& fileDuration, const TimeKey& blockDuration, std::shared_ptr<CropperResource> resource,
          MediaAttribute* parent = nullptr);
  ~Cropper() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  std::string GetGLCtrlName() override;
  // A new GLCropCtrl, owned by the caller.
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetLeftSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetRightSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetTopSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetBottomSetting() override;
  std::shared_ptr<EffectSetting<CropRatio>> GetRatioSetting() override;
  std::shared_ptr<EffectSetting<int>> GetModeSetting() override;
  std::shared_ptr<EffectSetting<Angle>> GetRotateSetting() override;

  // A key holding the value in force at time on the four insets and the ratio.
  void AddCropKeys(const TimeKey& time) override;
  // False, nothing removed, unless the left inset has a key at time.
  bool RemoveCropKeys(const TimeKey& time) override;
  // The insets and the ratio have no keys and hold their defaults.
  bool IsDefaultCrop() override;
  bool ResetCrop() override;

  bool SetLeft(const TimeKey& time, const ValueKey& pixels) override;
  bool SetRight(const TimeKey& time, const ValueKey& pixels) override;
  bool SetTop(const TimeKey& time, const ValueKey& pixels) override;
  bool SetBottom(const TimeKey& time, const ValueKey& pixels) override;
  // Sets the ratio and refits the frame to it; false when it already had that ratio.
  bool SetRatio(const TimeKey& time, CropRatio ratio) override;
  ValueKey GetLeft(const TimeKey& time) override;
  ValueKey GetRight(const TimeKey& time) override;
  ValueKey GetTop(const TimeKey& time) override;
  ValueKey GetBottom(const TimeKey& time) override;

  std::shared_ptr<VideoFrame> RenderStage(std::shared_ptr<UniversalInfo> info,
                                          std::shared_ptr<MediaFrame> frame) override;
  // Builds the stage of a render at time for an input of inputSize pixels; its active flag.
  bool PrepareStage(const ValueKey& time, const PairF& inputSize);
  std::shared_ptr<FilterStage> GetStage() const { return stage; }

  void SetCropEditing(bool editing);
  bool IsCropEditing();

  // The displayed size of the played video stream (width and height swapped for a quarter
  // turn); false, logged, without an owning attribute or a video stream.
  bool Source(PairF& size);
  bool SourceSize(PairF& size);
  // Width over height of SourceSize; 0 when unknown.
  ValueKey SourceAspect();
  std::shared_ptr<CropRatioSetting> GetCropRatioSetting();
  // The ratio in force at time as width over height; 0 for a free ratio.
  ValueKey GetAspectAt(const TimeKey& time);
  // Into the insets' limits [0, 1].
  ValueKey ClampEdge(const ValueKey& value);
  // Whether the rectangle (pixels) lies within sourceSize.
  static bool IsInsideSource(PairF centre, PairF size, const PairF& sourceSize);

  TimeKey GetFileDuration() const { return fileDuration; }
  TimeKey GetBlockDuration() const { return blockDuration; }

 private:
  enum class Edge { kLeft, kRight, kTop, kBottom };
  bool SetEdge(Edge edge, const TimeKey& time, const ValueKey& pixels);
  ValueKey GetEdgePixels(Edge edge, const TimeKey& time);
  std::shared_ptr<EffectSetting<ValueKey>> EdgeSetting(Edge edge);
  // A crop frame from the settings at time on a canvas of canvasSize.
  void LoadRect(CropperRect& target, const TimeKey& time, const PairF& canvasSize);
  void SetEdges(const TimeKey& time, const CropperRect::Edges& edges);

  uint8_t enableIndex = 0;
  uint8_t leftIndex = 0;
  uint8_t rightIndex = 0;
  uint8_t topIndex = 0;
  uint8_t bottomIndex = 0;
  uint8_t ratioIndex = 0;
  uint8_t rotateIndex = 0;
  uint8_t modeIndex = 0;
  const TimeKey fileDuration;
  const TimeKey blockDuration;
  // Render thread only.
  CropperRect rect;
  // Guards cropEditing.
  std::mutex editLock;
  bool cropEditing = false;
  // Render thread only: from Render to RenderStage.
  std::shared_ptr<FilterStage> stage;
};
