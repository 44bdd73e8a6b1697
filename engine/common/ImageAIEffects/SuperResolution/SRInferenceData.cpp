#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"

#include <omp.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <regex>

#include "Base/CConfigurations.h"
#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/SuperResolution/SRSplitTileImageAIInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"

namespace {

constexpr double kSeamGamma = 0.45454545454545453;  // 1 / 2.2
constexpr int32_t kContextBorder = 32;

SRFramePair EmptyFrames() { return {std::make_shared<CVFrame>(), std::make_shared<CVFrame>()}; }

IImageAIInference::Data Descriptor(std::vector<int64_t> dims, float* data, uint64_t count) {
  IImageAIInference::Data d;
  d.dataType = IImageAIInference::Float32;
  d.dims = std::move(dims);
  d.data = data;
  d.size = count * sizeof(float);
  return d;
}

// The height and width of a [1, 3, H, W] float tensor whose buffer holds all of it, or false.
bool ReadableColourTensor(const IImageAIInference::Data& d, int64_t& height, int64_t& width) {
  if (d.dims.size() != 4 || d.dims[1] != 3 || d.dataType != IImageAIInference::Float32 || !d.data) return false;
  height = d.dims[2];
  width = d.dims[3];
  if (height <= 0 || width <= 0 || height > 65536 || width > 65536) return false;
  return d.size >= static_cast<uint64_t>(3 * height * width) * sizeof(float);
}

// The top left of a width x height tensor at (x, y), image's size, into image as opaque RGBA:
// bottom-up when asked, as the texture upload takes it without a flipped copy.
void TensorToRGBA(const IImageAIInference::Data& d, int64_t width, int64_t height, int x, int y, cv::Mat& image,
                  bool bottomUp) {
  const float* first = static_cast<const float*>(d.data) + static_cast<int64_t>(y) * width + x;
  const auto step = static_cast<int64_t>(image.step[0]);
  chw2rgba_rows_region(static_cast<uint64_t>(image.cols), static_cast<uint64_t>(image.rows), first,
                       static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                       bottomUp ? image.ptr<uint8_t>(image.rows - 1) : image.ptr<uint8_t>(), bottomUp ? -step : step,
                       255.0);
}

// The blend of one row of cols pixels: tile colours 4 bytes apart, weights weightStep bytes
// apart, from and to pixelStep bytes apart (3, or 4 with the alpha byte made opaque).
void BlendRow(const uint8_t* from, const uint8_t* colour, const uint8_t* weight, int weightStep, uint8_t* to,
              int pixelStep, int cols) {
  for (int c = 0; c < cols; ++c, from += pixelStep, colour += 4, weight += weightStep, to += pixelStep) {
    if (pixelStep == 4) to[3] = 255;
    const uint8_t a = *weight;
    if (a == 255) {
      to[0] = colour[0];
      to[1] = colour[1];
      to[2] = colour[2];
      continue;
    }
    // Moved from the canvas towards the tile by the weight: the result stays between the two
    // values, so tiles that agree blend to exactly their value. (from * (1 - w) + tile * w
    // lands a hair under it in single precision and the truncation took a level off at every
    // seam, two where four tiles meet.)
    const float w = a / 255.0f;
    for (int k = 0; k < 3; ++k) {
      const float blended = static_cast<float>(from[k]) + static_cast<float>(colour[k] - from[k]) * w;
      to[k] = static_cast<uint8_t>(blended);
    }
  }
}

// Blends the tile's colours (RGBA, its alpha unused) weighted by mask into the bottom-up RGBA
// canvas at placement's top-down position; tile and mask start at placement's top left.
void BlendIntoBottomUp(cv::Mat& canvas, const cv::Mat& tile, const cv::Mat& mask, const cv::Rect& placement) {
#pragma omp parallel for schedule(static) num_threads(omp_get_max_threads())
  for (int r = 0; r < placement.height; ++r) {
    uint8_t* row = canvas.ptr<uint8_t>(canvas.rows - 1 - (placement.y + r)) + 4 * placement.x;
    BlendRow(row, tile.ptr<uint8_t>(r), mask.ptr<uint8_t>(r), 1, row, 4, placement.width);
  }
}

// Fills the weight mask of one tile: full weight, ramped over the top rows and left columns
// shared with the tiles already on the canvas; at a corner the smaller weight holds.
void FillSeamMask(const SRSplitTileImageAIInferenceData& tile, cv::Mat& mask) {
  mask.setTo(255);
  if (tile.column == 0 && tile.row == 0) return;
  if (tile.hasTop) {
    for (int32_t i = 0; i < tile.topOverlap; ++i) mask.row(i).setTo(SeamRampWeight(i, tile.topOverlap));
  }
  if (tile.hasLeft) {
    for (int32_t j = 0; j < tile.leftOverlap; ++j) {
      cv::Mat column = mask.col(j);
      cv::min(column, cv::Scalar(SeamRampWeight(j, tile.leftOverlap)), column);
    }
  }
}

struct MergeRefusal {
  std::string why;
};

void Refuse(const char* format, size_t index) {
  char text[160];
  std::snprintf(text, sizeof(text), format, index);
  throw MergeRefusal{text};
}

}  // namespace

void GetNeighbourOverlaps(int32_t column, int32_t row, const std::vector<std::vector<SRTileRect>>& grid,
                          bool& hasTop, bool& hasRight, bool& hasBottom, bool& hasLeft, int32_t& top, int32_t& right,
                          int32_t& bottom, int32_t& left) {
  const auto c = static_cast<size_t>(column);
  const auto r = static_cast<size_t>(row);
  const SRTileRect& t = grid.at(r).at(c);
  hasTop = row > 0;
  hasRight = c + 1 < grid[r].size();
  hasBottom = r + 1 < grid.size();
  hasLeft = column > 0;
  top = hasTop ? grid.at(r - 1).at(c)[1] + grid[r - 1][c][3] - t[1] : 0;
  right = hasRight ? t[0] + t[2] - grid[r][c + 1][0] : 0;
  bottom = hasBottom ? t[1] + t[3] - grid.at(r + 1).at(c)[1] : 0;
  left = hasLeft ? grid[r][c - 1][0] + grid[r][c - 1][2] - t[0] : 0;
}

bool CreateSRInferenceData(SuperResolutionVEAI* worker, const cv::Mat& image, int32_t scale, int32_t width,
                           int32_t height, std::vector<std::shared_ptr<VideoAICache>>& caches,
                           std::vector<IImageAIInference::Data>& inputs,
                           std::vector<IImageAIInference::Data>& outputs) {
  // The tensors are sized from width and height but filled from the image: they must agree.
  if (image.depth() != CV_8U || image.cols != width || image.rows != height || width <= 0 || height <= 0 ||
      scale <= 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "[SuperResolutionVEAI]CreateSRInferenceData: a %dx%d image (type %d) does not fit a %dx%d input.",
             image.cols, image.rows, image.type(), width, height);
    return false;
  }
  const cv::Mat pixels = image.isContinuous() ? image : image.clone();
  const int64_t channels = pixels.channels();
  const int64_t inCount = channels * width * height;
  const int64_t outCount = channels * width * scale * height * scale;

  std::shared_ptr<VideoAICache> cache = worker ? worker->ReusableCache() : std::make_shared<VideoAICache>();
  caches.push_back(cache);
  cache->inputTensor.resize(static_cast<size_t>(inCount));
  // The tensor goes to an inference run next: converted on workers that sleep when done.
  hwc2chw_rows(static_cast<uint64_t>(channels), static_cast<uint64_t>(channels), static_cast<uint64_t>(pixels.cols),
               static_cast<uint64_t>(pixels.rows), pixels.ptr<uint8_t>(), static_cast<int64_t>(pixels.step[0]),
               cache->inputTensor.data(), 1.0 / 255.0);
  inputs.push_back(Descriptor({1, channels, height, width}, cache->inputTensor.data(), static_cast<uint64_t>(inCount)));
  cache->outputTensor.resize(static_cast<size_t>(outCount));
  outputs.push_back(Descriptor({1, channels, static_cast<int64_t>(height) * scale, static_cast<int64_t>(width) * scale},
                               cache->outputTensor.data(), static_cast<uint64_t>(outCount)));
  return true;
}

void CreateSRDeviceInferenceData(SuperResolutionVEAI*, const cv::Mat&, int32_t, int32_t, int32_t,
                                 std::vector<std::shared_ptr<VideoAICache>>&, std::vector<IImageAIInference::Data>&,
                                 std::vector<IImageAIInference::Data>&) {}

SRFramePair cvtSRSplitTileData2CVFrames(std::shared_ptr<ImageAIInferenceDataVec> units) {
  SRFramePair result = EmptyFrames();
  if (!units || units->items.empty()) return result;
  try {
    const auto list = std::dynamic_pointer_cast<SRSplitTileImageAIInferenceDataVec>(units);
    if (!list) Refuse("the list of %zu units is not a tile list", units->items.size());
    const int32_t s = list->modelScale;
    const auto outWidth = static_cast<int32_t>(list->scaledSize.x.Value());
    const auto outHeight = static_cast<int32_t>(list->scaledSize.y.Value());
    if (s <= 0 || outWidth <= 0 || outHeight <= 0) Refuse("the size or scale of the list of %zu tiles is invalid",
                                                          units->items.size());
    const auto* first = dynamic_cast<const SRSplitTileImageAIInferenceData*>(units->items.front().get());
    const bool alpha = first && !first->secondOutputs.empty();

    // Both canvases are held as the texture takes them: opaque RGBA, bottom-up.
    cv::Mat canvas(outHeight, outWidth, CV_8UC4);
    cv::Mat alphaCanvas;
    if (alpha) alphaCanvas.create(outHeight, outWidth, CV_8UC4);
    cv::Mat colourTile;
    cv::Mat alphaTile;
    cv::Mat mask;
    int64_t tileHeight = 0;
    int64_t tileWidth = 0;
    const int32_t border = list->padded ? kContextBorder * s : 0;

    for (size_t index = 0; index < units->items.size(); ++index) {
      const auto* tile = dynamic_cast<const SRSplitTileImageAIInferenceData*>(units->items[index].get());
      if (!tile || tile->outputs.empty()) Refuse("tile %zu has no output", index);
      int64_t h = 0;
      int64_t w = 0;
      if (!ReadableColourTensor(tile->outputs.front(), h, w)) Refuse("tile %zu has no readable 3-channel output", index);
      if (index == 0) {
        tileHeight = h;
        tileWidth = w;
      } else if (h != tileHeight || w != tileWidth) {
        Refuse("tile %zu is not the size of the first tile", index);
      }
      int64_t alphaHeight = 0;
      int64_t alphaWidth = 0;
      if (alpha && (tile->secondOutputs.empty() ||
                    !ReadableColourTensor(tile->secondOutputs.front(), alphaHeight, alphaWidth) ||
                    alphaHeight != h || alphaWidth != w)) {
        Refuse("tile %zu has no alpha output of the tile's size", index);
      }

      if (mask.empty()) {
        if (w <= 2 * border || h <= 2 * border) Refuse("tile %zu is no larger than its context border", index);
        mask.create(static_cast<int>(h - 2 * border), static_cast<int>(w - 2 * border), CV_8UC1);
      }

      const cv::Rect usable(border, border, tile->rectWidth * s, tile->rectHeight * s);
      if (usable.width <= 0 || usable.height <= 0 || usable.x + usable.width > w || usable.y + usable.height > h) {
        Refuse("the rectangle of tile %zu is not inside its output", index);
      }
      if ((tile->hasTop && tile->topOverlap >= mask.rows) || (tile->hasLeft && tile->leftOverlap >= mask.cols)) {
        Refuse("an overlap of tile %zu reaches across its weight mask", index);
      }
      const cv::Rect placement = cv::Rect(tile->rectX * s, tile->rectY * s, usable.width, usable.height) &
                                 cv::Rect(0, 0, outWidth, outHeight);
      if (placement.x != tile->rectX * s || placement.y != tile->rectY * s || placement.empty() ||
          placement.width > mask.cols || placement.height > mask.rows) {
        Refuse("tile %zu is not placed inside the picture", index);
      }
      FillSeamMask(*tile, mask);

      // Only the part of the output that lands on the canvas is converted, straight from the
      // tensor past its context border.
      const cv::Rect visible(0, 0, placement.width, placement.height);
      auto blend = [&](const IImageAIInference::Data& output, cv::Mat& scratch, cv::Mat& target) {
        if (scratch.empty()) scratch.create(mask.rows, mask.cols, CV_8UC4);
        cv::Mat part = scratch(visible);
        TensorToRGBA(output, w, h, usable.x, usable.y, part, false);
        BlendIntoBottomUp(target, part, mask(visible), placement);
      };
      blend(tile->outputs.front(), colourTile, canvas);
      if (alpha) blend(tile->secondOutputs.front(), alphaTile, alphaCanvas);
    }
    result.first->SetMatBottomUp(std::make_shared<cv::Mat>(canvas));
    if (alpha) result.second->SetMatBottomUp(std::make_shared<cv::Mat>(alphaCanvas));
  } catch (const MergeRefusal& refusal) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]Tile merge refused: %s.", refusal.why.c_str());
    return EmptyFrames();
  } catch (const cv::Exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]Tile merge failed: %s.", e.what());
    return EmptyFrames();
  }
  return result;
}

SRFramePair cvtSRAIInferenceData2CVFramePtr(std::shared_ptr<ImageAIInferenceDataVec> units) {
  SRFramePair result = EmptyFrames();
  if (!units || units->items.empty() || !units->items.front()) return result;
  const ImageAIInferenceData& unit = *units->items.front();
  auto convert = [](const std::vector<IImageAIInference::Data>& planes, CVFrame& frame) {
    if (planes.empty()) return;
    const IImageAIInference::Data& d = planes.front();
    if (d.dims.size() != 4) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]Post inference failed. because input dims is not equal 3");
      return;
    }
    if (d.dims[1] != 3) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "[SuperResolutionVEAI]Post inference failed. because input channel is not equal 3");
      return;
    }
    int64_t height = 0;
    int64_t width = 0;
    if (!ReadableColourTensor(d, height, width)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "[SuperResolutionVEAI]Post inference failed. because the output buffer does not hold %" PRId64
               "x%" PRId64 " pixels",
               d.dims[3], d.dims[2]);
      return;
    }
    try {
      auto image = std::make_shared<cv::Mat>(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
      TensorToRGBA(d, width, height, 0, 0, *image, true);
      frame.SetMatBottomUp(image);
    } catch (const cv::Exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]cvtSRAIInferenceData2CVFramePtr cv exception, %s.",
               e.what());
    }
  };
  convert(unit.outputs, *result.first);
  convert(unit.secondOutputs, *result.second);
  return result;
}

SRFramePair cvtSRDeviceData2CVFrames(std::shared_ptr<ImageAIInferenceDataVec>) { return EmptyFrames(); }

void alphaBlendC3C4(const cv::Mat& source, cv::Mat& destination, const cv::Mat& tile, const SRTileRect& placement,
                    const SRTileRect& tileRect) {
  const int rows = std::min(tile.rows, tileRect[3]);
  const int cols = std::min(tile.cols, tileRect[2]);
#pragma omp parallel for schedule(static) num_threads(omp_get_max_threads())
  for (int r = 0; r < rows; ++r) {
    const uint8_t* weighted = tile.ptr<uint8_t>(tileRect[1] + r) + 4 * tileRect[0];
    BlendRow(source.ptr<uint8_t>(placement[1] + r) + 3 * placement[0], weighted, weighted + 3, 4,
             destination.ptr<uint8_t>(placement[1] + r) + 3 * placement[0], 3, cols);
  }
}

uint8_t SeamRampWeight(int32_t index, int32_t overlap) {
  const float step = 255.0f / static_cast<float>(overlap);
  const float ramp = static_cast<float>(index) * step;
  return static_cast<uint8_t>(std::lround(255.0 * std::pow(ramp / 255.0, kSeamGamma)));
}

bool IsRtx50Device(const std::string& deviceName) {
  static const std::regex kRtx50("GeForce RTX 50[\\d]{2}", std::regex::ECMAScript);
  return std::regex_search(deviceName, kRtx50);
}

bool DecideDeviceTensorMode(ImageAIPlatform platform, CConfigurations& configuration) {
  bool mode = platform == TensorRT || platform == TensorRT_V10 || platform == TensorRT_V10_Compatible;
  bool rtx50 = false;
  if (configuration.HasKey("AI_DEVICE_NAME")) rtx50 = IsRtx50Device(configuration.GetString("AI_DEVICE_NAME", ""));
  if (configuration.HasKey("ENABLED_CUDA_MEMORY_POOL")) {
    mode = mode && configuration.GetBool("ENABLED_CUDA_MEMORY_POOL", !rtx50);
  }
  return mode;
}
