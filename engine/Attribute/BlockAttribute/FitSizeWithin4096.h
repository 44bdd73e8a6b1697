#pragma once
// The largest frame the engine processes is 4096 x 4096 pixels.

class PairF;

// A size with a component above 4096 is fitted into 4096 x 4096 keeping its aspect ratio;
// both components are then truncated to whole pixels (snapping within tolerance). Sizes
// within bounds stay exactly as they are.
void FitSizeWithin4096(PairF& size);
