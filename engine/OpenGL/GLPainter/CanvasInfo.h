#pragma once
// The canvas a block is placed on: its size in pixels, its pixel scale and an aspect-ratio
// override (-1 when none). Plain value type.

#include "Base/PairF.h"
#include "Base/ValueKey.h"

struct CanvasInfo {
  CanvasInfo(int width, int height, const ValueKey& scale) : width(width), height(height), scale(scale) {}
  CanvasInfo(const PairF& size, const ValueKey& scale)
      : width(static_cast<int>(size.x.Value())), height(static_cast<int>(size.y.Value())), scale(scale) {}

  PairF Size() const { return PairF(width, height); }
  bool IsValid() const { return width > 0 && height > 0; }

  int width;
  int height;
  ValueKey scale;
  ValueKey aspectOverride{-1.0};
};
