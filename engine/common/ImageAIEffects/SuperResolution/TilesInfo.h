#pragma once
// TilesInfo: the summary of a tile layout that the super-resolution filter reads per frame.
// A plain copyable value.

#include "Base/PairF.h"

struct TilesInfo {
  PairF tileCount;    // tiles per row (x), rows (y)
  PairF tileExtent;   // tile width (x), height (y)
  PairF tileOverlap;  // pixels shared by horizontal (x) and vertical (y) neighbours
};
