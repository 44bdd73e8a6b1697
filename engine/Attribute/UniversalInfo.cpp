#include "Attribute/UniversalInfo.h"

UniversalInfo::UniversalInfo(GLDevice* device, const PairF& canvasSize) : device(device) {
  if (canvasSize.x > 0 && canvasSize.y > 0) {
    canvasWidth = static_cast<int32_t>(canvasSize.x.Value());
    canvasHeight = static_cast<int32_t>(canvasSize.y.Value());
  }
}

UniversalInfo::~UniversalInfo() = default;

PairF UniversalInfo::CanvasSize() const {
  return PairF(static_cast<double>(canvasWidth), static_cast<double>(canvasHeight));
}
