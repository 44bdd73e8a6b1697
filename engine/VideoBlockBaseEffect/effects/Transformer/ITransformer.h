#pragma once
// ITransformer: what a block's transform offers beyond a video effect: its eleven settings and
// the numeric edits a properties panel makes in canvas pixels. The edits marked "fix" act only
// between BeginExtraSettingsFix and EndExtraSettingsFix, at the fix's time and canvas size.
// Rotations are degrees; canvasPx is a canvas size in pixels.

#include <memory>
#include <string>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "plugin_base/Rect2DInfo.h"

template <typename T>
class EffectSetting;
class AttributeCommand;

class ITransformer : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;
  ~ITransformer() override = default;

  virtual std::shared_ptr<EffectSetting<PairF>> GetAnchorPositionSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetRotationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<PairF>> GetCenterOffsetSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetCenterRotationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetWidthFactorSetting() = 0;
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetHeightFactorSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetHFlipSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetVFlipSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetSizeRelationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<bool>> GetRotateRelationSetting() = 0;
  virtual std::shared_ptr<EffectSetting<int>> GetResizeTypeSetting() = 0;

  // Opens a numeric edit (one undo command when ended with keep).
  virtual void BeginExtraSettingsFix(const PairF& canvasPx, const ValueKey& time, const std::string& name) = 0;
  // The edit's command with keep; without keep the effect is restored and the result is null.
  virtual std::shared_ptr<AttributeCommand> EndExtraSettingsFix(bool keep) = 0;
  virtual void SetCenterPixelPos(const PairF& px) = 0;  // fix
  virtual PairF GetCenterPixelPos(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual bool IsCenteredAt(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual void CenterOnCanvas() = 0;                    // fix
  virtual void SetAnchorPixelPos(const PairF& px) = 0;  // fix; the rectangle stays
  virtual PairF GetAnchorPixelPos(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual bool IsAnchorAtCenterAt(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual void MoveAnchorToCenter() = 0;                   // fix
  virtual void SetCenterRotation(const ValueKey& degrees) = 0;  // fix
  virtual ValueKey GetCenterRotationAt(const ValueKey& time) = 0;
  virtual void SetAnchorRotation(const ValueKey& degrees) = 0;  // fix
  virtual ValueKey GetAnchorRotationAt(const ValueKey& time) = 0;
  virtual void SetPixelWidth(const ValueKey& width) = 0;  // fix
  virtual ValueKey GetPixelWidthAt(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual void SetPixelHeight(const ValueKey& height) = 0;  // fix
  virtual ValueKey GetPixelHeightAt(const PairF& canvasPx, const ValueKey& time) = 0;
  virtual Rect2DInfo GetRectAt(const PairF& canvasPx, const ValueKey& time) = 0;
};
