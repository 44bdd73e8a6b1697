#pragma once
// Transformer: the transform effect (position, size, rotation of a block on the canvas). Only
// what the on-screen controller needs today is here: the effect names and creates its control
// ("GLTransformer"); its geometry throws BVException until the effect is built.

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "Base/ValueKey.h"

class EffectSettingBase;
class RectPoint;
struct CanvasInfo;

class Transformer : public VideoEffect {
 public:
  Transformer(int width, int height, std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~Transformer() override;

  std::string GetGLCtrlName() override;
  GLCtrlBase* CreateGLCtrl(std::string name) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;

  // Geometry: not available yet (throws BVException).
  std::shared_ptr<EffectSettingBase> GetPrimarySetting();
  PairF GetPositionAt(const ValueKey& time, const ValueKey& ratio);
  PairF GetSizeAt(const ValueKey& time, const ValueKey& ratio, const ValueKey& scale);
  ValueKey GetSettingValueAt(const ValueKey& time);
  glm::mat4 GetMatrices(const ValueKey& time, const PairF& scaleFactor, const PairF& canvasSize, bool inverse);
  // Snapping targets of the guide lines: the setting whose time the handles follow, the four
  // corners (kinds 4 to 7) and the position on the canvas.
  std::shared_ptr<EffectSettingBase> GetAnchorPositionSetting();
  std::vector<RectPoint> GetHandlePoints(const ValueKey& time, const CanvasInfo& canvas);
  PairF GetCanvasPositionAt(const ValueKey& time, const CanvasInfo& canvas);

 private:
  int width_;
  int height_;
};
