#pragma once
// The inference units of a tiled super-resolution frame: one record per tile, in raster order,
// and the list that carries what the merge needs to put the upscaled tiles back together.

#include <cstdint>

#include "Base/PairF.h"
#include "common/ImageAI/ImageAIInferenceData.h"

// inputs/outputs hold the colour pass, secondInputs/secondOutputs the alpha pass (empty
// without alpha).
class SRSplitTileImageAIInferenceData : public ImageAIInferenceData {
 public:
  uint64_t column = 0;
  uint64_t row = 0;
  // The tile in frame pixels before upscaling, without the padded mode's context border.
  int32_t rectX = 0;
  int32_t rectY = 0;
  int32_t rectWidth = 0;
  int32_t rectHeight = 0;
  bool hasTop = false;
  bool hasRight = false;
  bool hasBottom = false;
  bool hasLeft = false;
  // Pixels shared with each neighbour, in output pixels (already times the model scale).
  int32_t topOverlap = 0;
  int32_t rightOverlap = 0;
  int32_t bottomOverlap = 0;
  int32_t leftOverlap = 0;
};

class SRSplitTileImageAIInferenceDataVec : public ImageAIInferenceDataVec {
 public:
  PairF inputSize;  // the frame that was tiled
  int32_t modelScale = 0;
  PairF scaledSize;  // inputSize * modelScale: the merged output
  // Every tile image carries a 32-pixel context border on each side, dropped by the merge.
  bool padded = false;
};
