#pragma once
// Transformer: the transform effect (position, size, rotation of a block on the canvas). Only
// what the on-screen controller needs today is here: the effect names and creates its control
// ("GLTransformer"); its geometry throws BVException until the effect is built.

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "Base/ValueKey.h"

class EffectSettingBase;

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

 private:
  int width_;
  int height_;
};
