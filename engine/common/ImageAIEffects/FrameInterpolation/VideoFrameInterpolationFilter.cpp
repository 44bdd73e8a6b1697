// The per-frame work of VideoFrameInterpolation: the pair test, the fitting of the frames to the
// model's input size on the GPU, the tensors of the inference job and the result converter.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameSimilarity.h"
#include "common/RenderTarget.h"

namespace {

constexpr int kFormatRGBA8 = 2;

// Draws into a new temporary frame of the device; null when no frame can be bound.
template <typename Draw>
std::shared_ptr<VideoFrame> DrawPass(GLDevice* device, const PairF& size, Draw draw) {
  if (size.x.ToInt() < 1 || size.y.ToInt() < 1) return nullptr;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return nullptr;
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(size, kFormatRGBA8);
  if (!target || !fbo->Bind(target)) return nullptr;
  draw(painter);
  fbo->Unbind(true);
  if (!target->FenceTexture()) return nullptr;
  return target;
}

// A picture of width x height that the read-back can pad to the model's size by mirroring it at
// its right and bottom edges.
bool CanMirrorPad(int width, int height, int modelWidth, int modelHeight) {
  return width > 0 && height > 0 && width <= modelWidth && height <= modelHeight && modelWidth <= 2 * width &&
         modelHeight <= 2 * height;
}

bool HasPicture(const std::shared_ptr<VideoFrame>& frame) {
  if (!frame) return false;
  if (frame->HasTexture()) return true;
  auto host = std::dynamic_pointer_cast<CVFrame>(frame);
  return host && host->HasMat();
}

// The frame itself when it is on the GPU, else an uploaded copy.
std::shared_ptr<VideoFrame> OnDevice(GLDevice* device, const std::shared_ptr<VideoFrame>& frame) {
  if (frame->HasTexture()) return frame;
  return frame->ToTextureFrame(device, true);
}

// Host copy of a drawn frame in the given OpenCV colour conversion; null when it cannot be read.
std::shared_ptr<CVFrame> ToHostImage(GLDevice* device, const std::shared_ptr<VideoFrame>& frame, int conversion) {
  std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device, frame, false);
  if (!host || !host->HasMat()) return nullptr;
  auto converted = std::make_shared<cv::Mat>();
  cv::cvtColor(*host->GetMat(), *converted, conversion);
  return CVFrame::Create(converted);
}

// The SSIM probe's size for frames like frame.
PairF TransitionProbeSize(const VideoFrame& frame) {
  return PairF(std::min(256, static_cast<int>(frame.Size().x.Value() * 0.5)),
               std::min(256, static_cast<int>(frame.Size().y.Value() * 0.5)));
}

// Stretched grey copies of both frames at size, measured by measure.
template <typename Measure>
std::optional<float> MeasurePair(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                 const std::shared_ptr<VideoFrame>& frame1, const PairF& size, Measure measure) {
  if (!device || !frame0 || !frame1 || !frame0->HasTexture() || !frame1->HasTexture()) return std::nullopt;
  auto copy0 = DrawPass(device, size, [&](GLPainter* p) { p->DrawTexture(frame0->Texture(), true); });
  if (!copy0) return std::nullopt;
  auto copy1 = DrawPass(device, size, [&](GLPainter* p) { p->DrawTexture(frame1->Texture(), true); });
  if (!copy1) return std::nullopt;
  auto grey0 = ToHostImage(device, copy0, cv::COLOR_RGBA2GRAY);
  auto grey1 = ToHostImage(device, copy1, cv::COLOR_RGBA2GRAY);
  if (!grey0 || !grey1) return std::nullopt;
  return measure(grey0, grey1);
}

// The pair's SSIM with both probes shrunk to 32 pixels across. Water, smoke or leaves change every
// detail from frame to frame and lose their features' partners, as a cut does, while the scene's
// large shapes stay. Measured: cuts between unrelated camera clips 0.04-0.21, a jump cut within
// one room 0.42, bubbles under water two frames apart 0.44-0.83.
constexpr float kCoarseCutSSIM = 0.4f;
std::optional<float> CoarseSSIM(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                 const std::shared_ptr<VideoFrame>& frame1) {
  if (!frame0) return std::nullopt;
  return MeasurePair(device, frame0, frame1, TransitionProbeSize(*frame0), [](const auto& a, const auto& b) {
    const cv::Mat& first = *a->GetMat();
    constexpr int kCoarseWidth = 32;
    const int width = std::min(kCoarseWidth, first.cols);
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(first.rows) * width / first.cols)));
    auto shrink = [&](const cv::Mat& image) {
      auto small = std::make_shared<cv::Mat>();
      cv::resize(image, *small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
      return CVFrame::Create(small);
    };
    return GetSSIM(nullptr, shrink(first), shrink(*b->GetMat()));
  });
}

// A jump cut within one scene (the camera moved on, the same buildings in view) keeps the large
// shapes and enough features to pass the tests above, and a short jump keeps the pair's likeness
// above their threshold; the motion cannot explain it any better than bubbles under water, whose
// every pair changes as much. What tells it apart is time: the pair is far less alike than the
// pairs on either side of it, which follow one camera's motion. Each side's unlikeness (1 - SSIM)
// counts at least kNeighbourFloor, so that noise between nearly still frames does not make every
// change a jump; a side that only repeats a frame says nothing of the motion and is left out. With
// no side left the pair is decided by the tests above alone. Measured on real footage: jumps of
// 0.2 s, 0.5 s and 1.5 s over towers at night 5.3-14.8 times as unlike as their sides, one of 2.3 s
// on a robot arm 4.2, of 2.2 s on a box moved by hand 2.8, a skip of 0.12 s (fast motion more than
// a jump) 2.1; on every pair of the quality bench's clips at most 1.6, bubbles under water 0.4-0.84
// against sides as unlike.
constexpr float kNeighbourRatio = 2.5f;
constexpr float kNeighbourFloor = 0.05f;
constexpr float kRepeatSSIM = 0.998f;

struct JumpEvidence {
  bool failed = false;  // a probe could not be drawn
  bool jump = false;
  float pair = 0, before = -1, after = -1;  // unlikeness (1 - SSIM); -1 for a side left out
};

JumpEvidence UnlikeItsNeighbours(GLDevice* device, const RenderTarget::LookAround& around, float pairSSIM) {
  JumpEvidence evidence;
  evidence.pair = 1.0f - pairSSIM;
  float strongest = -1;
  const std::pair<const std::shared_ptr<VideoFrame>*, const std::shared_ptr<VideoFrame>*> sides[2] = {
      {&around.before, &around.first}, {&around.second, &around.after}};
  float* kept[2] = {&evidence.before, &evidence.after};
  for (int i = 0; i < 2; ++i) {
    const std::shared_ptr<VideoFrame>& a = *sides[i].first;
    const std::shared_ptr<VideoFrame>& b = *sides[i].second;
    if (!HasPicture(a) || !HasPicture(b)) continue;
    std::optional<float> ssim = VideoFrameInterpolation::GetTextureSSIM(device, OnDevice(device, a), OnDevice(device, b));
    if (!ssim) {
      evidence.failed = true;
      return evidence;
    }
    if (*ssim >= kRepeatSSIM) continue;
    *kept[i] = 1.0f - *ssim;
    strongest = std::max(strongest, std::max(*kept[i], kNeighbourFloor));
  }
  evidence.jump = strongest > 0 && evidence.pair > kNeighbourRatio * strongest;
  return evidence;
}

// The units of one frame; a visible size above zero is the part of the model's picture that is
// the frame (its top left), cut out while the result is converted rather than by a GL pass.
struct InterpolationDataVec : ImageAIInferenceDataVec {
  using ImageAIInferenceDataVec::ImageAIInferenceDataVec;
  int visibleWidth = 0;
  int visibleHeight = 0;
};

// Reads one {1, 3, H, W} float output into an 8-bit RGBA picture (alpha 255) of frame, held
// bottom-up: its top left visibleWidth x visibleHeight when that lies inside it, else all of it.
// The picture is made only to be uploaded: four bytes a pixel in GL's row order are what the
// texture takes as they are (three would be padded by the driver, top-down rows flipped in a
// copy, on every frame).
void ConvertOutput(const IImageAIInference::Data& output, CVFrame& frame, int visibleWidth, int visibleHeight) {
  if (output.dims.size() != 4 || output.dims[1] != 3) return;
  const int64_t height = output.dims[2];
  const int64_t width = output.dims[3];
  // The model decides these figures: never read past what the descriptor says it holds.
  if (height <= 0 || width <= 0 || !output.data ||
      static_cast<uint64_t>(3 * height * width) * sizeof(float) != output.size) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "[VideoFrameInterpolation]output %s of %lld x %lld does not match its %llu bytes.", output.name.c_str(),
             static_cast<long long>(width), static_cast<long long>(height),
             static_cast<unsigned long long>(output.size));
    return;
  }
  const bool cut = visibleWidth > 0 && visibleHeight > 0 && visibleWidth <= width && visibleHeight <= height;
  const int outWidth = cut ? visibleWidth : static_cast<int>(width);
  const int outHeight = cut ? visibleHeight : static_cast<int>(height);
  std::shared_ptr<cv::Mat> image;
  try {
    image = std::make_shared<cv::Mat>(outHeight, outWidth, CV_8UC4);
  } catch (const cv::Exception& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[VideoFrameInterpolation]cvtSRAIInferenceData2CVFramePtr cv exception, %s.",
             e.what());
    return;
  }
  chw2rgba_rows_region(static_cast<uint64_t>(outWidth), static_cast<uint64_t>(outHeight),
                       static_cast<const float*>(output.data), static_cast<uint64_t>(width),
                       static_cast<uint64_t>(height), image->ptr(outHeight - 1),
                       -static_cast<int64_t>(image->step[0]), 255.0);
  frame.SetMatBottomUp(image);
}

// Used when the result stays with the inference back-end: nothing to read on the host.
std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> PassThroughConverter(
    std::shared_ptr<ImageAIInferenceDataVec>) {
  return {std::make_shared<CVFrame>(), std::make_shared<CVFrame>()};
}

IImageAIInference::Data Descriptor(const char* name, std::vector<int64_t> dims, float* data, uint64_t count) {
  IImageAIInference::Data tensor;
  tensor.name = name;
  tensor.dataType = IImageAIInference::Float32;
  tensor.dims = std::move(dims);
  tensor.data = data;
  tensor.size = count * sizeof(float);
  tensor.flag = true;
  return tensor;
}

}  // namespace

InterpolationGeometry VideoFrameInterpolation::PlanGeometry(const PairF& frameSize, int modelWidth, int modelHeight,
                                                            bool downscale) {
  InterpolationGeometry plan;
  plan.scale = downscale;
  const ValueKey modelW(modelWidth);
  const ValueKey modelH(modelHeight);
  if (frameSize.x == modelW && frameSize.y == modelH) return plan;
  const int width = frameSize.x.ToInt();
  const int height = frameSize.y.ToInt();
  auto fit = [&](int w, int h) {
    if (h > modelHeight || w > modelWidth) {
      plan.scale = true;
      plan.pad = false;
    } else if (!plan.scale) {
      // The frame sits at the canvas's far end in the crop program's rows; the same rows are cut
      // back out of the model's result.
      plan.pad = true;
      const int in[4] = {0, h - modelHeight, modelWidth, modelHeight};
      const int out[4] = {0, modelHeight - h, w, h};
      std::memcpy(plan.inputRect, in, sizeof(in));
      std::memcpy(plan.resultRect, out, sizeof(out));
    }
  };
  if (frameSize.x < frameSize.y) {
    plan.rotate = true;
    if (frameSize.x == modelH && frameSize.y == modelW) return plan;
    fit(height, width);
  } else {
    fit(width, height);
  }
  return plan;
}

void VideoFrameInterpolation::CreateInterpolationData(const CVFrame& image0, const CVFrame& image1, int modelWidth,
                                                      int modelHeight, float t,
                                                      std::vector<std::shared_ptr<VideoAICache>>& caches,
                                                      std::vector<IImageAIInference::Data>& inputs,
                                                      std::vector<IImageAIInference::Data>& outputs) {
  for (const CVFrame* image : {&image0, &image1}) {
    const auto mat = const_cast<CVFrame*>(image)->GetMat();
    if (!mat || mat->type() != CV_8UC3 || mat->cols != modelWidth || mat->rows != modelHeight ||
        !mat->isContinuous()) {
      throw BVException("an interpolation input is not an 8-bit RGB image of the model's size",
                        "CreateInterpolationData", __FILE__, __LINE__);
    }
  }
  const uint64_t count = static_cast<uint64_t>(modelWidth) * static_cast<uint64_t>(modelHeight) * 3;
  auto cache0 = std::make_shared<VideoAICache>();
  auto cache1 = std::make_shared<VideoAICache>();
  auto cache2 = std::make_shared<VideoAICache>();
  cache0->inputTensor.resize(count);
  cache1->inputTensor.resize(count);
  cache2->inputTensor.assign(1, t);
  caches.push_back(cache0);
  caches.push_back(cache1);
  caches.push_back(cache2);
  hwc2chw_new(3, modelWidth, modelHeight, const_cast<CVFrame&>(image0).GetMat()->data, cache0->inputTensor.data(),
              1.0 / 255.0);
  hwc2chw_new(3, modelWidth, modelHeight, const_cast<CVFrame&>(image1).GetMat()->data, cache1->inputTensor.data(),
              1.0 / 255.0);
  AppendPassTensors(modelWidth, modelHeight, *cache0, *cache1, *cache2, inputs, outputs);
}

void VideoFrameInterpolation::AppendPassTensors(int modelWidth, int modelHeight, VideoAICache& frame0,
                                                VideoAICache& frame1, VideoAICache& step,
                                                std::vector<IImageAIInference::Data>& inputs,
                                                std::vector<IImageAIInference::Data>& outputs) {
  const uint64_t count = static_cast<uint64_t>(modelWidth) * static_cast<uint64_t>(modelHeight) * 3;
  const std::vector<int64_t> dims{1, 3, modelHeight, modelWidth};
  frame0.outputTensor.resize(count);
  inputs.push_back(Descriptor("BrevantoInputImg0", dims, frame0.inputTensor.data(), count));
  inputs.push_back(Descriptor("BrevantoInputImg1", dims, frame1.inputTensor.data(), count));
  inputs.push_back(Descriptor("BrevantoInputTimestep", {1}, step.inputTensor.data(), 1));
  outputs.push_back(Descriptor("BrevantoOutput", dims, frame0.outputTensor.data(), count));
}

namespace {

// One frame's tensors (two planar float inputs and the output) are 300 MB at 3840x2176, and the
// pool held two frames of them: the next frame's were made while the model ran on this one, on
// top of the model's own intermediates at their largest. Above this budget an export frame waits
// for the previous inference (whose threads have the cores meanwhile) and its buffers go with
// its request, so that the model's peak meets only its own frame's tensors.
constexpr uint64_t kOverlappedTensorBytes = 192ULL << 20;

}  // namespace

bool VideoFrameInterpolation::OneFrameOfTensorsAtATime(int modelWidth, int modelHeight) {
  if (modelWidth <= 0 || modelHeight <= 0) return false;
  // Two inputs and the output, three planes of floats each.
  const uint64_t planeBytes = static_cast<uint64_t>(modelWidth) * static_cast<uint64_t>(modelHeight) * sizeof(float);
  return 3 * 3 * planeBytes > kOverlappedTensorBytes;
}

std::shared_ptr<VideoAICache> VideoFrameInterpolation::ReusableCache() {
  // A few frames in flight, with their alpha passes.
  constexpr size_t kPooled = 16;
  for (const auto& cache : cachePool_) {
    // Only the pool holds it, and nothing can take it from the pool but this effect under its
    // lock: the last request has let go, so its reads of the buffers are over.
    if (cache.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      return cache;
    }
  }
  auto cache = std::make_shared<VideoAICache>();
  if (cachePool_.size() < kPooled) cachePool_.push_back(cache);
  return cache;
}

bool VideoFrameInterpolation::ReadToTensor(GLDevice* device, const std::shared_ptr<VideoFrame>& frame, int modelWidth,
                                           int modelHeight, VideoAICache& cache) {
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  Texture2D* texture = frame && frame->HasTexture() ? frame->Texture() : nullptr;
  int width = 0;
  int height = 0;
  if (texture) texture->GetSize(width, height);
  if (!fbo || !texture || texture->PixelFormat() != kFormatRGBA8 ||
      !CanMirrorPad(width, height, modelWidth, modelHeight)) {
    return false;
  }
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  readBack_.resize(w * h * 4);
  fbo->Download(frame, readBack_.data(), 0, 1);
  cache.inputTensor.resize(static_cast<uint64_t>(modelWidth) * static_cast<uint64_t>(modelHeight) * 3);
  // GL's rows run bottom-up: the tensor's first row is the last one read. The frame sits in the
  // tensor's first rows and columns; the rest mirrors it, as the crop program drew the padding
  // from the texture's mirrored repeat.
  hwc2chw_rows_mirror_padded(3, 4, w, h, readBack_.data() + (h - 1) * w * 4, -static_cast<int64_t>(w * 4),
                             cache.inputTensor.data(), static_cast<uint64_t>(modelWidth),
                             static_cast<uint64_t>(modelHeight), 1.0 / 255.0);
  return true;
}

std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> VideoFrameInterpolation::cvtSRAIInferenceData2CVFramePtr(
    std::shared_ptr<ImageAIInferenceDataVec> units) {
  auto colour = std::make_shared<CVFrame>();
  auto alpha = std::make_shared<CVFrame>();
  if (units && !units->items.empty() && units->items.front()) {
    const ImageAIInferenceData& unit = *units->items.front();
    int visibleWidth = 0;
    int visibleHeight = 0;
    if (auto frame = std::dynamic_pointer_cast<InterpolationDataVec>(units)) {
      visibleWidth = frame->visibleWidth;
      visibleHeight = frame->visibleHeight;
    }
    if (!unit.outputs.empty()) ConvertOutput(unit.outputs.front(), *colour, visibleWidth, visibleHeight);
    if (!unit.secondOutputs.empty()) ConvertOutput(unit.secondOutputs.front(), *alpha, visibleWidth, visibleHeight);
  }
  return {colour, alpha};
}

std::optional<float> VideoFrameInterpolation::GetTextureSSIM(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                                             const std::shared_ptr<VideoFrame>& frame1) {
  if (!frame0) return std::nullopt;
  return MeasurePair(device, frame0, frame1, TransitionProbeSize(*frame0),
                     [](const auto& a, const auto& b) { return GetSSIM(nullptr, a, b); });
}

std::optional<float> VideoFrameInterpolation::GetTextureORB(GLDevice* device, const std::shared_ptr<VideoFrame>& frame0,
                                                            const std::shared_ptr<VideoFrame>& frame1) {
  if (!frame0) return std::nullopt;
  const PairF size(std::clamp(static_cast<int>(frame0->Size().x.Value() * 0.5), 128, 256),
                   std::clamp(static_cast<int>(frame0->Size().y.Value() * 0.5), 128, 256));
  return MeasurePair(device, frame0, frame1, size, [](const auto& a, const auto& b) { return GetORB(nullptr, a, b); });
}

bool VideoFrameInterpolation::Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
                                     std::shared_ptr<RenderTarget> target) {
  std::lock_guard<std::recursive_mutex> lock(processingLock_);
  if (!HasModels()) return false;
  const auto start = std::chrono::steady_clock::now();
  if (frames.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoFrameInterpolation input size error.");
    return false;
  }
  auto source = std::dynamic_pointer_cast<RenderTarget>(frames.front());
  if (!source) return false;
  if (!target) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoFrameInterpolation output tarframe is nullptr");
    return false;
  }
  const bool isExport = info && info->isExport;
  deviceOutput_ = deviceOutput_ && isExport;
  if (VideoAIEffect::IsRenderringInterrupted()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "filter was canceled by user.");
    return false;
  }

  std::shared_ptr<VideoFrame> frame1;
  ValueKey position(0.0);
  std::shared_ptr<VideoFrame> frame0 = source->GetFrame(frame1, position);
  const float t = static_cast<float>(position.Value());
  // Checked before the disabled answer: a target cannot be given an empty frame.
  if (!HasPicture(frame0)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation vFrame0 is empty.");
    return false;
  }
  if (!enabled_ || !HasPicture(frame1) || static_cast<double>(t) <= 0.00001) {
    target->SetFrame(frame0, nullptr, ValueKey(0.0));
    return true;
  }
  if (static_cast<double>(t) >= 0.99999) {
    target->SetFrame(frame1, nullptr, ValueKey(0.0));
    return true;
  }

  GLDevice* device = info ? info->device : nullptr;
  if (!device || !device->Painter() || !device->Painter()->FBO()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation has no GL device to draw on.");
    return false;
  }
  std::shared_ptr<VideoFrame> texture0 = OnDevice(device, frame0);
  std::shared_ptr<VideoFrame> texture1 = OnDevice(device, frame1);
  if (!texture0 || !texture1 || !texture0->HasTexture() || !texture1->HasTexture()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation cannot put the frames on the GL device.");
    return false;
  }

  if (skipTransitions_) {
    // A probe that cannot be drawn says nothing about the pair: treating it as a cut would stop
    // interpolation silently, so the frame fails instead.
    std::optional<float> ssim = GetTextureSSIM(device, texture0, texture1);
    if (!ssim) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation cannot draw the SSIM probe of the frame pair.");
      return false;
    }
    bool cut = false;
    if (*ssim < ssimThreshold_) {
      std::optional<float> orb = GetTextureORB(device, texture0, texture1);
      if (!orb) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation cannot draw the ORB probe of the frame pair.");
        return false;
      }
      if (*orb < 0.1f) {
        std::optional<float> coarse = CoarseSSIM(device, texture0, texture1);
        if (!coarse) {
          LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation cannot draw the SSIM probe of the frame pair.");
          return false;
        }
        cut = *coarse < kCoarseCutSSIM;
      }
    }
    // The neighbours are weighed as decoded, so the pair is too: the effects ahead may have changed
    // the pictures the probe above saw.
    const RenderTarget::LookAround& around = source->GetLookAround();
    if (!cut && HasPicture(around.first) && HasPicture(around.second) &&
        (HasPicture(around.before) || HasPicture(around.after))) {
      std::optional<float> pairSSIM = ssim;
      if (around.first != frame0 || around.second != frame1) {
        pairSSIM = GetTextureSSIM(device, OnDevice(device, around.first), OnDevice(device, around.second));
      }
      const JumpEvidence jump = pairSSIM ? UnlikeItsNeighbours(device, around, *pairSSIM) : JumpEvidence{true};
      if (jump.failed) {
        LogPrint(LOG_ERR, __FILE__, __LINE__,
                 "VideoFrameInterpolation cannot draw the SSIM probe of the frames around the pair.");
        return false;
      }
      if (jump.jump) {
        LogPrint(LOG_INFO, __FILE__, __LINE__,
                 "VideoFrameInterpolation: a jump at %.3f ms, unlikeness %.3f against %.3f before and %.3f after",
                 frame0->GetTime().Value(), static_cast<double>(jump.pair), static_cast<double>(jump.before),
                 static_cast<double>(jump.after));
      }
      cut = jump.jump;
    }
    if (cut) {
      target->SetFrame(t <= 0.5f ? frame0 : frame1, nullptr, ValueKey(0.0));
      return true;
    }
  }

  const PairF size = frame0->Size();
  if (!(size == frame1->Size())) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation two input size not equal.");
    return false;
  }
  outputSize_ = size;
  const int modelWidth = modelSource_->Key().ModelInWidth();
  const int modelHeight = modelSource_->Key().ModelInHeight();
  const InterpolationGeometry plan = PlanGeometry(size, modelWidth, modelHeight, downscale_);
  const PairF modelSize(modelWidth, modelHeight);

  // Turns, pads or stretches one drawn frame to the model's size; null when a draw fails. The
  // padding is left to the read-back when it can mirror the frame as the crop program would.
  auto fitToModel = [&](std::shared_ptr<VideoFrame> frame) -> std::shared_ptr<VideoFrame> {
    if (plan.rotate) {
      frame = DrawPass(device, PairF(size.y, size.x),
                       [&](GLPainter* p) { p->RenderTransform(frame->Texture(), false, false, 90); });
      if (!frame) return nullptr;
    }
    if (plan.pad) {
      int width = 0;
      int height = 0;
      frame->Texture()->GetSize(width, height);
      const int* r = plan.inputRect;
      const bool readPads = frame->Texture()->PixelFormat() == kFormatRGBA8 && r[0] == 0 &&
                            r[1] == height - modelHeight && r[2] == modelWidth && r[3] == modelHeight &&
                            CanMirrorPad(width, height, modelWidth, modelHeight);
      if (readPads) return frame;
      frame = DrawPass(device, modelSize,
                       [&](GLPainter* p) { p->RenderCropper(frame->Texture(), r[0], r[1], r[2], r[3], false); });
    } else if (plan.scale && !frame->Size().EqualsAsIntegers(modelSize)) {
      // Stretching a frame to its own size would only copy it.
      frame = DrawPass(device, modelSize, [&](GLPainter* p) { p->DrawTexture(frame->Texture(), true); });
    }
    return frame;
  };
  // One frame (or its alpha plane) drawn, fitted and read into cache's input tensor.
  auto prepare = [&](const std::shared_ptr<VideoFrame>& texture, bool alphaPlane, VideoAICache& cache) -> bool {
    // An RGBA picture of the frame's size needs no copy of its own first: the fitting pass, or
    // the read-back when nothing is to be fitted, reads it as it would read the copy.
    int textureWidth = 0;
    int textureHeight = 0;
    texture->Texture()->GetSize(textureWidth, textureHeight);
    std::shared_ptr<VideoFrame> drawn;
    if (!alphaPlane && texture->Texture()->PixelFormat() == kFormatRGBA8 &&
        PairF(textureWidth, textureHeight).EqualsAsIntegers(size)) {
      drawn = texture;
    } else {
      drawn = DrawPass(device, size, [&](GLPainter* p) {
        if (alphaPlane) {
          p->SplitToAlpha(texture->Texture(), false);
        } else {
          p->DrawTexture(texture->Texture(), false);
        }
      });
    }
    if (!drawn) return false;
    drawn = fitToModel(drawn);
    if (!drawn) return false;
    if (ReadToTensor(device, drawn, modelWidth, modelHeight, cache)) return true;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameInterpolation cannot read the fitted frame back.");
    return false;
  };
  std::vector<std::shared_ptr<VideoAICache>> caches;
  const bool oneAtATime = isExport && OneFrameOfTensorsAtATime(modelWidth, modelHeight);
  if (oneAtATime) {
    if (std::shared_ptr<RenderTarget> previous = previousTarget_.lock()) previous->WaitInferFinished();
  }
  auto cacheFor = [&]() { return oneAtATime ? std::make_shared<VideoAICache>() : ReusableCache(); };
  // The three inputs and the output of one pass over both frames, as CreateInterpolationData
  // lays them out, in reused buffers (or, one frame at a time, in buffers of their own).
  auto pass = [&](bool alphaPlane, std::vector<IImageAIInference::Data>& inputs,
                  std::vector<IImageAIInference::Data>& outputs) -> bool {
    std::shared_ptr<VideoAICache> cache0 = cacheFor();
    if (!prepare(texture0, alphaPlane, *cache0)) return false;
    caches.push_back(cache0);
    std::shared_ptr<VideoAICache> cache1 = cacheFor();
    if (!prepare(texture1, alphaPlane, *cache1)) return false;
    caches.push_back(cache1);
    auto cache2 = std::make_shared<VideoAICache>();
    cache2->inputTensor.assign(1, t);
    caches.push_back(cache2);
    AppendPassTensors(modelWidth, modelHeight, *cache0, *cache1, *cache2, inputs, outputs);
    return true;
  };

  auto unit = std::make_shared<ImageAIInferenceData>();
  if (!pass(false, unit->inputs, unit->outputs)) return false;
  if (info && info->videoStream && info->videoStream->IsAlphaValid()) {
    if (!pass(true, unit->secondInputs, unit->secondOutputs)) return false;
  }
  // At 4K the read-back is 33 MB, kept for nothing while the model runs at its peak; mapped anew
  // once a frame it costs a few ms against seconds of inference.
  if (oneAtATime) std::vector<uint8_t>().swap(readBack_);

  RenderTarget::PostParams params;
  params.size = size;
  params.rotation = plan.rotate ? -90 : 0;
  auto data = std::make_shared<InterpolationDataVec>(std::vector{unit});
  if (plan.pad) {
    // The frame is the tensor's top left (the crop program's far rows): the host converter cuts
    // it out; a result kept by the back-end is cut by the GL pass.
    if (deviceOutput_) {
      for (int i = 0; i < 4; ++i) params.crop[static_cast<size_t>(i)] = plan.resultRect[i];
    } else {
      data->visibleWidth = plan.resultRect[2];
      data->visibleHeight = plan.resultRect[3];
    }
  }
  target->SetAIFrame(frame0, modelSource_, params,
                     deviceOutput_ ? &PassThroughConverter : &VideoFrameInterpolation::cvtSRAIInferenceData2CVFramePtr,
                     caches, data);
  InferenceService().PushTarget(target);
  previousTarget_ = target;

  if (!isExport) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[VideoFrameInterpolation]filter() Preview Timestep: %.2f, Duration: %lldms",
             static_cast<double>(t), static_cast<long long>(elapsed));
  }
  return true;
}
