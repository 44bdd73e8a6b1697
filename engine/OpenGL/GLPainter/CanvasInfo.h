#pragma once
// The canvas a block is placed on: its size in pixels, the view scale (canvas pixels per pixel of
// the view that shows it; renderers pass 1) and an aspect-ratio override (-1 when none). Block
// positions and sizes are fractions of this canvas, so the matrices only need its proportions.
// Threads: plain value type.

#include "Base/PairF.h"
#include "Base/ValueKey.h"

struct CanvasInfo {
  CanvasInfo() = default;
  CanvasInfo(int width, int height, const ValueKey& scale) : width(width), height(height), scale(scale) {}
  // The size's integer parts, snapped to the next integer within the key tolerance.
  CanvasInfo(const PairF& size, const ValueKey& scale)
      : width(size.x.ToInt()), height(size.y.ToInt()), scale(scale) {}
  CanvasInfo(const CanvasInfo&) = default;
  CanvasInfo& operator=(const CanvasInfo&) = default;

  // At least one pixel each way and a positive scale.
  bool Valid() const { return width >= 1 && height >= 1 && scale > 0.0; }
  // The override when it is positive, else width / height.
  ValueKey AspectRatio() const {
    if (aspectRatio > 0.0) return aspectRatio;
    return ValueKey(static_cast<double>(width) / static_cast<double>(height));
  }
  // A value of 0 or less means no override.
  void SetAspectRatio(const ValueKey& ratio) { aspectRatio = ratio; }
  PairF Size() const { return PairF(width, height); }
  // A length in view pixels as a fraction of the canvas height, so on-screen handles keep their
  // size on screen whatever the resolution and zoom.
  ValueKey LengthNormalized(const ValueKey& length) const {
    return length / static_cast<double>(height) * scale;
  }

  int width = 1920;
  int height = 1080;
  ValueKey scale{1.0};
  ValueKey aspectRatio{-1.0};
};
