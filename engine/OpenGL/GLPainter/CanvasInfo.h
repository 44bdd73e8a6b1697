#pragma once
// The canvas a texture is drawn onto: its size in pixels and its pixel ratio.

#include "Base/PairF.h"
#include "Base/ValueKey.h"

struct CanvasInfo {
  CanvasInfo(const PairF& size, const ValueKey& ratio) : width(size.x), height(size.y), ratio(ratio) {}

  ValueKey width;
  ValueKey height;
  ValueKey ratio;
};
