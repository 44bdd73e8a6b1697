#pragma once
// Transformer: the effect that places a block's picture on the canvas. It moves, scales, turns
// and mirrors the picture, every value keyed over the block's time, and draws each frame as the
// whole canvas with the placed picture on a cleared background.
//
// Geometry is normalised: a point is 0..1 across the canvas, a size a fraction of the canvas
// width and height (negative: mirrored), angles are stored in degrees. The anchor is the point
// the block turns about by "TransformRotation"; the centre is the anchor plus
// "TransformCenterOffset" turned by that rotation, with x stretched by the canvas aspect so the
// turn is circular on screen; the picture turns about its centre by "TransformCenterRotation".
// At factor 1 the source picture is fitted into the canvas with its own aspect ratio.
//
// Editing: the numeric edits of ITransformer (a panel) and the drag edits below (the on-screen
// control, between BeginPlayerFix and EndPlayerFix) write the settings at one setting time;
// either is bracketed by the effect's continuous setting, so each edit is one undo command.
// A resize or rotation records its start on its first call and measures every later pointer
// against it until EndPlayerFix.
//
// Threads: Render runs on a render thread with the device's context current; the edits on the
// preview's event thread. The settings guard themselves; snappedLinesMutex_ guards only
// snappedLines_ (the control reads it while drawing). The edit records are not guarded.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLController/RefLine.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Transformer/ITransformer.h"

class EffectSettingBase;
class TransformerResource;
class VideoStream;

// How a resize refers: about the centre, or keeping the anchor's place in the block.
enum ResizeRefType : int { ResizeRefCenter = 0, ResizeRefAnchor = 1 };

class Transformer : public ITransformer {
 public:
  // Modifier bits the drag edits read.
  static constexpr int kModifierFirst = 1;   // Control: move rect only, resize by anchor, rotate both
  static constexpr int kModifierSecond = 2;  // Alt: move all position keys, resize by centre

  using PointMapper = std::function<PairF(const PairF&)>;

  struct UIExtraFixInfo {
    PairF canvasSize;
    ValueKey time;
    PairF source;
    PairF pixelSize;
    PairF anchor;
    PairF center;
    ValueKey anchorRotation;  // radians
    ValueKey centerRotation;  // radians
    std::string name;
  };
  struct PlayerFixStartedInfo {
    std::vector<RefLine> horizontal;  // matched against y
    std::vector<RefLine> vertical;    // matched against x
  };
  // Points in square space (x times the canvas aspect).
  struct ScaleStartedInfo {
    PairF anchor;
    PairF center;
    ValueKey anchorRotation;  // radians
    ValueKey centerRotation;  // radians
    PairF reference;
    PairF handle;
    bool corner = false;
    int mode = 0;  // 0 refer centre, 1 refer anchor, 2 opposite handle fixed
    PairF factors;
  };
  struct AnchorRotateStartedInfo {
    PairF anchor;
    ValueKey startAngle;     // degrees in [0, 360)
    ValueKey startRotation;  // degrees in [0, 360)
  };
  struct CenterRotateStartedInfo {
    PairF start;  // x: start pointer angle, y: start centre rotation, degrees in [0, 360)
  };

  // fileDuration 0: the settings count source-block time over blockDuration; otherwise file
  // time over fileDuration. Without a resource and owner (the controller's short-lived instance)
  // the effect only names and makes its control.
  Transformer(const TimeKey& fileDuration, const TimeKey& blockDuration, std::shared_ptr<TransformerResource> resource,
              MediaAttribute* owner);
  Transformer(const BlockEffectTimes& times, std::shared_ptr<TransformerResource> resource, MediaAttribute* owner);
  ~Transformer() override;

  BlockEffectTimes Times() const { return {fileDuration_, blockDuration_}; }

  std::string GetGLCtrlName() override;
  GLCtrlBase* CreateGLCtrl(std::string name) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // The whole canvas (the info's canvas size) with the placed picture on a cleared background;
  // null without input; the input unchanged when the output cannot be bound.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  // Settings.
  std::shared_ptr<EffectSetting<PairF>> GetAnchorPositionSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetRotationSetting() override;
  std::shared_ptr<EffectSetting<PairF>> GetCenterOffsetSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetCenterRotationSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetWidthFactorSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetHeightFactorSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetHFlipSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetVFlipSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetSizeRelationSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetRotateRelationSetting() override;
  std::shared_ptr<EffectSetting<int>> GetResizeTypeSetting() override;
  // The setting whose time reference the controls read the player time in (the anchor's).
  std::shared_ptr<EffectSettingBase> GetPrimarySetting();

  // Numeric edits (see ITransformer).
  void BeginExtraSettingsFix(const PairF& canvasPx, const ValueKey& time, const std::string& name) override;
  std::shared_ptr<AttributeCommand> EndExtraSettingsFix(bool keep) override;
  void SetCenterPixelPos(const PairF& px) override;
  PairF GetCenterPixelPos(const PairF& canvasPx, const ValueKey& time) override;
  bool IsCenteredAt(const PairF& canvasPx, const ValueKey& time) override;
  void CenterOnCanvas() override;
  void SetAnchorPixelPos(const PairF& px) override;
  PairF GetAnchorPixelPos(const PairF& canvasPx, const ValueKey& time) override;
  bool IsAnchorAtCenterAt(const PairF& canvasPx, const ValueKey& time) override;
  void MoveAnchorToCenter() override;
  void SetCenterRotation(const ValueKey& degrees) override;
  ValueKey GetCenterRotationAt(const ValueKey& time) override;
  void SetAnchorRotation(const ValueKey& degrees) override;
  ValueKey GetAnchorRotationAt(const ValueKey& time) override;
  void SetPixelWidth(const ValueKey& width) override;
  ValueKey GetPixelWidthAt(const PairF& canvasPx, const ValueKey& time) override;
  void SetPixelHeight(const ValueKey& height) override;
  ValueKey GetPixelHeightAt(const PairF& canvasPx, const ValueKey& time) override;
  Rect2DInfo GetRectAt(const PairF& canvasPx, const ValueKey& time) override;

  // Geometry at a setting time. aspect is the canvas width / height.
  PairF GetPositionAt(const ValueKey& time, const ValueKey& aspect, const PairF* anchorOverride = nullptr);
  PairF GetSizeAt(const ValueKey& time, const ValueKey& aspect, bool withFlips);
  PairF GetCanvasPositionAt(const ValueKey& time, const CanvasInfo& canvas, const PairF* anchorOverride = nullptr);
  PairF GetCanvasSizeAt(const ValueKey& time, const CanvasInfo& canvas, bool withFlips);
  // "TransformCenterRotation" at the time, degrees.
  ValueKey GetSettingValueAt(const ValueKey& time);
  PairF GetAnchorAt(const ValueKey& time);
  // Width / height of the source picture; fallback without a size override or video stream.
  ValueKey GetSourceAspectRatio(const ValueKey& fallback);
  // The source picture fitted into canvasPx.
  PairF GetSourceSize(const PairF& canvasPx);
  // The block's matrices on a view of viewPx pixels whose positions are normalised to canvasPx.
  GLMatrix GetMatrices(const ValueKey& time, const PairF& viewPx, const PairF& canvasPx);
  // The product of those matrices (the inverse direction when asked); identity when invalid.
  glm::mat4 GetMatrices(const ValueKey& time, const PairF& viewPx, const PairF& canvasPx, bool inverse);

  // Handles: kinds of RectPoint; kind 12 at (0, 0) for none.
  RectPoint HandlePoint(const ValueKey& time, const CanvasInfo& canvas, int kind);
  RectPoint GetOppositeHandlePoint(const ValueKey& time, const CanvasInfo& canvas, int kind);
  std::vector<RectPoint> GetHandlePoints(const ValueKey& time, const CanvasInfo& canvas);      // 4, 5, 6, 7
  std::vector<RectPoint> GetSideHandlePoints(const ValueKey& time, const CanvasInfo& canvas);  // 0, 1, 2, 3
  std::vector<RectPoint> GetVisibleHandlePoints(const ValueKey& time, const CanvasInfo& canvas);
  // The first handle under the point; kModifierFirst makes the anchor the first candidate.
  RectPoint HitTestHandle(const ValueKey& time, const CanvasInfo& canvas, const PairF& point, int modifiers);
  // Strictly inside the turned rectangle.
  bool IsInsideRect(const ValueKey& time, const CanvasInfo& canvas, const PairF& point);
  // The time of the anchor key whose position lies within five view pixels of the point; -1.
  ValueKey FindAnchorKeyNear(const CanvasInfo& canvas, const PairF& point, int modifiers);

  // Drag edits (the on-screen control).
  void BeginPlayerFix(const std::vector<RefLine>& horizontal, const std::vector<RefLine>& vertical);
  void EndPlayerFix();
  void MoveRect(const ValueKey& time, const CanvasInfo& canvas, PairF newCentre, int modifiers);
  void MoveAnchorOnly(const ValueKey& time, const CanvasInfo& canvas, PairF newAnchor);
  void Resize(const ValueKey& time, const CanvasInfo& canvas, const PairF& canvasPx, int kind, const PairF& pointer,
              bool corner, int modifiers);
  void RotateAboutAnchor(const ValueKey& time, const CanvasInfo& canvas, const PairF& pointer, const PairF& press,
                         int modifiers);
  void RotateAboutCentre(const ValueKey& time, const CanvasInfo& canvas, const PairF& pointer, const PairF& press);
  // pictureSize: one picture pixel per canvas pixel ("Reset to original"); else the picture
  // fitted to the canvas ("Reset to background").
  void ResetTransform(const ValueKey& time, const CanvasInfo& canvas, bool pictureSize);
  std::vector<RefLine> GetSnappedLines();

  // Options and hooks.
  void SetSourceSizeOverride(std::shared_ptr<PairF> size) { sourceSizeOverride_ = std::move(size); }
  // Only while no media attribute owns the effect.
  void SetDetachedSourceSize(int width, int height);
  void SetPointMappers(PointMapper mapperA, PointMapper mapperB);
  PairF MapPointA(const PairF& point);
  PairF MapPointB(const PairF& point);
  void SetHandleOptions(const RectHandleOptions& options) { handleOptions_ = options; }
  RectHandleOptions GetHandleOptions() const { return handleOptions_; }
  void SetCenterSnapping(bool value) { centerSnapping_ = value; }
  bool IsCenterSnapping() const { return centerSnapping_; }
  void SetLayerOrderMenu(bool value) { layerOrderMenu_ = value; }
  bool HasLayerOrderMenu() const { return layerOrderMenu_; }

 private:
  RectPoint CalcHandlePoint(const PairF& anchor, const PairF& centre, const PairF& size, const ValueKey& rotation,
                            const CanvasInfo& canvas, int kind);
  static int OppositeKind(int kind);
  // The source size before fitting; canvasPx without a source.
  PairF RawSourceSize(const PairF& canvasPx);
  std::shared_ptr<VideoStream> GetVideoStream();
  // Snapping: corrections in canvas units; hits are appended to snappedLines_.
  ValueKey SnapToLines(const ValueKey& lengthPx, const ValueKey& scale, const std::vector<RefLine>& lines,
                       const ValueKey& value, bool* snapped);
  ValueKey SnapValues(const ValueKey& lengthPx, const ValueKey& scale, const std::vector<RefLine>& lines,
                      std::vector<ValueKey> values);
  std::shared_ptr<PairF> SnapResizePoint(const CanvasInfo& canvas, const PairF& reference, const PairF& point);
  void AddSnappedLine(const RefLine& line);
  void ClearSnappedLines();
  // Shared by SetPixelWidth and SetPixelHeight after the factors are written.
  void KeepAnchorPlace(const ValueKey& kx, const ValueKey& ky);

  RectHandleOptions handleOptions_;
  bool centerSnapping_ = true;
  bool layerOrderMenu_ = false;
  uint8_t anchorIndex_ = 0;
  uint8_t rotationIndex_ = 0;
  uint8_t offsetIndex_ = 0;
  uint8_t centerRotationIndex_ = 0;
  uint8_t widthIndex_ = 0;
  uint8_t heightIndex_ = 0;
  uint8_t hFlipIndex_ = 0;
  uint8_t vFlipIndex_ = 0;
  uint8_t sizeRelationIndex_ = 0;
  uint8_t rotateRelationIndex_ = 0;
  uint8_t resizeTypeIndex_ = 0;
  TimeKey fileDuration_;
  TimeKey blockDuration_;

  // Edit records, event thread only.
  std::shared_ptr<PlayerFixStartedInfo> playerFixInfo_;
  std::shared_ptr<ScaleStartedInfo> scaleInfo_;
  std::shared_ptr<AnchorRotateStartedInfo> anchorRotateInfo_;
  std::shared_ptr<CenterRotateStartedInfo> centerRotateInfo_;
  std::shared_ptr<UIExtraFixInfo> extraFixInfo_;

  // Guards snappedLines_ only; nothing else is taken while it is held.
  std::mutex snappedLinesMutex_;
  std::vector<RefLine> snappedLines_;

  std::shared_ptr<PairF> sourceSizeOverride_;
  PointMapper pointMapperA_;
  PointMapper pointMapperB_;
  std::shared_ptr<int> detachedSourceWidth_;
  std::shared_ptr<int> detachedSourceHeight_;
};
