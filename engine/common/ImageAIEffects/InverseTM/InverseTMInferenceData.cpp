#include "common/ImageAIEffects/InverseTM/InverseTMInferenceData.h"

#include <algorithm>
#include <opencv2/core.hpp>

#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/VideoAICache.h"

namespace {

IImageAIInference::Data Descriptor(const std::vector<int64_t>& dims, float* data, int64_t count) {
  IImageAIInference::Data d;
  d.dataType = IImageAIInference::Float32;
  d.dims = dims;
  d.data = data;
  d.size = static_cast<uint64_t>(count) * sizeof(float);
  return d;
}

// Channels x height x width of a [batch, channels, height, width] shape, the batch left out.
int64_t PlaneElements(const std::vector<int64_t>& shape) { return shape[1] * shape[2] * shape[3]; }

// The output image of one unit, or none. The tensor is read only when its buffer holds exactly
// the elements its dims name: a model answering another shape must not make us read past it.
std::shared_ptr<cv::Mat> UnitImage(const ImageAIInferenceData& unit) {
  if (unit.outputs.empty() || unit.outputs.front().dims.size() != 4) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]Post inference failed. output is not 4-dimensional");
    return nullptr;
  }
  const IImageAIInference::Data& d = unit.outputs.front();
  if (d.dims[1] != 3) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "[SuperResolutionVEAI]Post inference failed. because input channel is not equal 3");
    return nullptr;
  }
  const int64_t height = d.dims[2];
  const int64_t width = d.dims[3];
  int64_t elements = 1;
  bool sane = d.data != nullptr && d.dims[0] > 0 && height > 0 && width > 0 && height <= 65536 && width <= 65536;
  if (sane) {
    for (int64_t dim : d.dims) elements *= dim;
    sane = static_cast<uint64_t>(elements) * sizeof(float) == d.size;
  }
  if (!sane) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "[SuperResolutionVEAI]Post inference failed. output %lldx%lld does not match its %llu-byte buffer",
             static_cast<long long>(width), static_cast<long long>(height), static_cast<unsigned long long>(d.size));
    return nullptr;
  }
  try {
    auto image = std::make_shared<cv::Mat>(static_cast<int>(height), static_cast<int>(width), CV_32FC3);
    chw2hwc_new_float(3, static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                      static_cast<const float*>(d.data), image->ptr<float>(), 1.0);
    return image;
  } catch (const cv::Exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[SuperResolutionVEAI]cvtSRAIInferenceData2CVFramePtr cv exception, %s.",
             e.what());
    return nullptr;
  }
}

// Named apart from the super-resolution and frame-interpolation converters.
InverseTMFramePair cvtInverseTMInferenceData2CVFramePtr(std::shared_ptr<ImageAIInferenceDataVec> units) {
  if (!units || units->items.empty() || !units->items.front() || units->items.front()->outputs.empty()) {
    return {nullptr, nullptr};
  }
  if (units->items.size() == 1) {
    auto frame = std::make_shared<CVFrame>();
    frame->SetMat(UnitImage(*units->items.front()));
    return {frame, nullptr};
  }

  std::vector<std::shared_ptr<InverseTMInferenceData>> tiles;
  int32_t width = 0;
  int32_t height = 0;
  for (const auto& item : units->items) {
    auto tile = std::dynamic_pointer_cast<InverseTMInferenceData>(item);
    if (!tile) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "[InverseTM]a tile list holds a unit without a tile rectangle");
      return {nullptr, nullptr};
    }
    width = std::max(width, tile->x + tile->width);
    height = std::max(height, tile->y + tile->height);
    tiles.push_back(std::move(tile));
  }
  if (width <= 0 || height <= 0) return {nullptr, nullptr};
  auto canvas = std::make_shared<cv::Mat>(height, width, CV_32FC3, cv::Scalar::all(0.0));
  const cv::Rect canvasRect(0, 0, width, height);
  for (const auto& tile : tiles) {
    std::shared_ptr<cv::Mat> image = UnitImage(*tile);
    if (!image) continue;
    // A tile whose picture is smaller than its rectangle (or lies partly outside) copies what
    // both share.
    const cv::Rect place = cv::Rect(tile->x, tile->y, std::min(tile->width, image->cols),
                                    std::min(tile->height, image->rows)) & canvasRect;
    if (place.empty()) continue;
    (*image)(cv::Rect(place.x - tile->x, place.y - tile->y, place.width, place.height)).copyTo((*canvas)(place));
  }
  return {CVFrame::Create(canvas), nullptr};
}

}  // namespace

std::shared_ptr<VideoAICache> CreateInferenceData(InverseTM* /*effect*/, std::shared_ptr<CVFrame> frame,
                                                  const std::vector<int64_t>& inputShape,
                                                  const std::vector<int64_t>& outputShape,
                                                  std::shared_ptr<ImageAIInferenceData> unit) {
  std::shared_ptr<cv::Mat> image = frame && frame->HasMat() ? frame->GetMat() : nullptr;
  if (!image || !unit || inputShape.size() != 4 || outputShape.size() != 4 ||
      (image->type() != CV_8UC3 && image->type() != CV_32FC3) ||
      !image->isContinuous() || image->rows != inputShape[2] || image->cols != inputShape[3] ||
      inputShape[1] != 3 || outputShape[1] <= 0 || outputShape[2] <= 0 || outputShape[3] <= 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "CreateInferenceData: Invalid inputs.");
    return nullptr;
  }
  const int64_t inCount = PlaneElements(inputShape);
  const int64_t outCount = PlaneElements(outputShape);
  auto cache = std::make_shared<VideoAICache>();
  cache->inputTensor.resize(static_cast<size_t>(inCount));
  if (image->type() == CV_32FC3) {
    const size_t pixels = static_cast<size_t>(inputShape[2] * inputShape[3]);
    const float* src = image->ptr<float>();
    for (size_t p = 0; p < pixels; ++p)
      for (size_t c = 0; c < 3; ++c) cache->inputTensor[c * pixels + p] = src[3 * p + c];
  } else {
    hwc2chw_new(3, static_cast<uint64_t>(inputShape[3]), static_cast<uint64_t>(inputShape[2]), image->ptr<uint8_t>(),
                cache->inputTensor.data(), 1.0 / 255.0);
  }
  cache->outputTensor.resize(static_cast<size_t>(outCount));
  unit->inputs = {Descriptor(inputShape, cache->inputTensor.data(), inCount)};
  unit->outputs = {Descriptor(outputShape, cache->outputTensor.data(), outCount)};
  return cache;
}

InverseTMConverter InverseTMResultConverter() { return &cvtInverseTMInferenceData2CVFramePtr; }
