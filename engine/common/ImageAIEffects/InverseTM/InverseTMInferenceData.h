#pragma once
// The inverse tone-mapping effect's way in and out of the inference service: one unit per tile
// (with the tile's place in the frame), its float tensors made from an RGB image, and the
// converter that turns the filled output tensors back into one float picture.
//
// Threads: preparation runs on the filter's thread, the converter on the thread that renders
// the target once inference has finished; nothing is shared between calls.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/ImageAI/ImageAIInferenceData.h"

class CVFrame;
class InverseTM;
struct VideoAICache;

// One tile: its rectangle in the pixels of the whole frame.
class InverseTMInferenceData : public ImageAIInferenceData {
 public:
  InverseTMInferenceData(int32_t x, int32_t y, int32_t width, int32_t height)
      : x(x), y(y), width(width), height(height) {}

  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Replaces unit's inputs and outputs with one float [1, 3, H, W] tensor each (shapes
// [batch, channels, height, width]), the input filled from frame's pixels: an 8-bit image scaled
// to [0, 1], a float image's values as they are (colours of our own, beyond 0..1 too). Returns the
// cache that holds both buffers. frame must hold a continuous 3-channel image, 8-bit or float, of
// the input shape's size; anything else is logged ("CreateInferenceData: Invalid inputs.") and
// builds nothing (null). effect is not used.
std::shared_ptr<VideoAICache> CreateInferenceData(InverseTM* effect, std::shared_ptr<CVFrame> frame,
                                                  const std::vector<int64_t>& inputShape,
                                                  const std::vector<int64_t>& outputShape,
                                                  std::shared_ptr<ImageAIInferenceData> unit);

using InverseTMFramePair = std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>>;
using InverseTMConverter = InverseTMFramePair (*)(std::shared_ptr<ImageAIInferenceDataVec>);

// The result converter the effect hands to its render targets: a float 3-channel picture of the
// one unit, or of all tiles laid on a canvas at their rectangles (later tiles win where they
// overlap); the second frame is always null. An output whose shape is not [1, 3, H, W] or whose
// buffer does not hold exactly that many floats gives no picture (logged).
InverseTMConverter InverseTMResultConverter();
