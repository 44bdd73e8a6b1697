#pragma once
// Super-resolution's way in and out of the inference service: the tensors of one pass made
// from an 8-bit image, and the converters that turn filled output tensors back into pictures,
// merging tiles with feathered seams.
//
// Threads: preparation runs on the filter's thread, the converters on the thread that renders
// the target (after inference finished); nothing is shared between calls. The blend and the
// layout conversions borrow the OpenMP runtime's threads for the length of a call.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ImageAIPlatform.h"

namespace cv {
class Mat;
}
class CConfigurations;
class CVFrame;
class ImageAIInferenceDataVec;
class SuperResolutionVEAI;
struct VideoAICache;

using SRTileRect = std::array<int32_t, 4>;  // x, y, w, h
using SRFramePair = std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>>;  // colour, alpha

// Neighbours and overlaps (frame pixels) of the tile at column, row of a grid of rows of tiles.
void GetNeighbourOverlaps(int32_t column, int32_t row, const std::vector<std::vector<SRTileRect>>& grid,
                          bool& hasTop, bool& hasRight, bool& hasBottom, bool& hasLeft, int32_t& top, int32_t& right,
                          int32_t& bottom, int32_t& left);

// Appends one cache to caches, and one float [1, C, height, width] input (the image scaled to
// [0, 1]) and one [1, C, height * scale, width * scale] output descriptor pointing into it. The
// image must be 8-bit with width x height pixels; anything else is logged and builds nothing
// (false). The cache comes from worker's pool of reused buffers, or is new without a worker.
bool CreateSRInferenceData(SuperResolutionVEAI* worker, const cv::Mat& image, int32_t scale, int32_t width,
                           int32_t height, std::vector<std::shared_ptr<VideoAICache>>& caches,
                           std::vector<IImageAIInference::Data>& inputs, std::vector<IImageAIInference::Data>& outputs);
// The device-tensor counterpart: adds nothing (no device-tensor back-end exists here).
void CreateSRDeviceInferenceData(SuperResolutionVEAI* worker, const cv::Mat& image, int32_t scale, int32_t width,
                                 int32_t height, std::vector<std::shared_ptr<VideoAICache>>& caches,
                                 std::vector<IImageAIInference::Data>& inputs,
                                 std::vector<IImageAIInference::Data>& outputs);

// The converters' pictures are made only to be uploaded, so they are held as the texture takes
// them: 8-bit RGBA with alpha 255, rows bottom-up (CVFrame::IsBottomUp). Three bytes a pixel
// would be padded to four by the driver, and top-down rows flipped in a copy, on every frame.
// The alpha frame's picture carries the alpha plane in each colour channel.
//
// Tile merge of an SRSplitTileImageAIInferenceDataVec: every tile laid over the canvas with a
// weight ramping up over its top and left overlaps. A list whose tiles disagree with the first
// (size, channels, buffers) or with the canvas, or whose overlap reaches the mask, is refused
// with a warning: both frames come back without a picture.
SRFramePair cvtSRSplitTileData2CVFrames(std::shared_ptr<ImageAIInferenceDataVec> units);
// Whole-frame result: the first unit's colour output (and alpha output when there is one); a
// plane whose descriptor is not [1, 3, H, W] with its buffer has no picture.
SRFramePair cvtSRAIInferenceData2CVFramePtr(std::shared_ptr<ImageAIInferenceDataVec> units);
// Device-tensor counterpart: two frames without pictures.
SRFramePair cvtSRDeviceData2CVFrames(std::shared_ptr<ImageAIInferenceDataVec> units);

// Blends an 8-bit 4-channel tile (colour and weight) into destination at placement, reading the
// old pixels from source (the same 8-bit 3-channel image for every caller). A weight of 255
// copies. The caller keeps placement (and tileRect within tile) inside the images. The tile
// merge blends into its RGBA canvas by the same rule.
void alphaBlendC3C4(const cv::Mat& source, cv::Mat& destination, const cv::Mat& tile, const SRTileRect& placement,
                    const SRTileRect& tileRect);

// The weight of row or column index of an overlap ramp: 255 * (index / overlap) ^ (1 / 2.2).
uint8_t SeamRampWeight(int32_t index, int32_t overlap);

bool IsRtx50Device(const std::string& deviceName);
// Whether the whole-frame path keeps tensors on the device: TensorRT platforms only, and only
// when the configuration's "ENABLED_CUDA_MEMORY_POOL" (default: off for RTX 50 devices) allows.
bool DecideDeviceTensorMode(ImageAIPlatform platform, CConfigurations& configuration);
