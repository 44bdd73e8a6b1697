/*
 * Turns one video frame into an inference request: the picture is brought to the host, written
 * into input tensors whole or tile by tile, and queued on the inference service together with the
 * converter that later builds the result. CalculateTileSize decides between the two paths by
 * leaving tileRects and tilesInfo behind, which Filter reads. SetModel and a valid outputSize have
 * to come first, or Filter refuses. The tensors live in pooled caches that ReusableCache hands out
 * again once an earlier request has let go of them.
 */
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/SRSplitTileImageAIInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/TileRects.h"
#include "common/RenderTarget.h"

namespace {

constexpr int32_t kBorder = 32;  // context border of the smart split, each side
constexpr uint64_t kTensorRTFreeDeviceBytes = 6000000000ULL;
constexpr uint64_t kCpuFreeHostBytes = 17897000000ULL;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// If used exceeds total, the unsigned difference would wrap to a huge amount of free memory, so it
// counts as none.
uint64_t FreeBytes(uint64_t total, uint64_t used) { return total > used ? total - used : 0; }

// Draws into a pooled temporary frame of the device; null when the frame buffer refuses it.
template <typename Draw>
std::shared_ptr<VideoFrame> DrawInto(GLDevice* device, FrameBufferObject* fbo, const PairF& size, Draw draw) {
  std::shared_ptr<VideoFrame> frame = device->GetTempFrame(size, 0);
  // draw runs only with the frame bound, and the frame is returned only once its texture has been
  // fenced; callers treat null as the end of the whole request.
  if (!frame || !fbo->Bind(frame)) return nullptr;
  draw();
  fbo->Unbind(true);
  if (!frame->FenceTexture()) return nullptr;
  return frame;
}

std::shared_ptr<cv::Mat> HostMat(GLDevice* device, const std::shared_ptr<VideoFrame>& frame) {
  std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device, frame, false);
  return host ? host->GetMat() : nullptr;
}

}  // namespace

SuperResolutionVEAI::SuperResolutionVEAI(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : ISuperResolutionAIVE(std::move(resource), parentAttribute), configuration(GetConfiguration()) {}

SuperResolutionVEAI::~SuperResolutionVEAI() = default;

std::shared_ptr<Effect> SuperResolutionVEAI::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<SuperResolutionVEAI>(GetResource(), parent);
  clone->Copy(SharedFromThis());
  return clone;
}

// cachePool_ is not copied: ReusableCache reuses a cache only while one pool is its sole holder,
// so a cache shared by two pools would never be free again. The model source is shared, not
// duplicated.
bool SuperResolutionVEAI::Copy(std::shared_ptr<Effect> source) {
  auto other = std::dynamic_pointer_cast<SuperResolutionVEAI>(source);
  if (!other) return false;
  if (other.get() == this) return true;
  modelSource = other->modelSource;
  outputSize = other->outputSize;
  deviceTensorMode = other->deviceTensorMode;
  tileRects = other->tileRects;
  tilesInfo = other->tilesInfo;
  smallDeviceMemory = other->smallDeviceMemory;
  return Effect::Copy(source);
}

const std::string& SuperResolutionVEAI::CategoryName() {
  static const std::string name = "video_super_resolution";
  return name;
}

// Step mode caps tiles at 768 when there is no configuration; otherwise 0 is returned, which
// CalculateTileSize takes as no demand for the table form.
int32_t SuperResolutionVEAI::GetConfiguredMaxTileSize() {
  const bool step = GetStepMode();
  if (!configuration) return step ? 768 : 0;
  int32_t value = 0;
  GetMaximumTileSize(step, *configuration, value);
  return value;
}

// Chooses between the table form, which may cut the frame into several tiles, and the direct form,
// which yields one size and an empty layout. On success the layout is stored for Filter; width and
// height may be null. Without a style option nothing changes.
void SuperResolutionVEAI::CalculateTileSize(const ModelParams& params, const PairF& frameSize,
                                            const std::vector<std::pair<int, int>>& sizes,
                                            const ImageAIPlatform* platform, int device, const ImageAIMemory* memory,
                                            bool, int* width, int* height) {
  if (params.options.find("style") == params.options.end()) return;
  const int32_t scale = params.Scale();
  const ImageAIPlatform platformCode = platform ? *platform : ONNXRuntime;

  TileSizeRequest request;
  request.style = params.Param("style");
  request.scale = scale;
  request.width = frameSize.x.ToInt();
  request.height = frameSize.y.ToInt();
  request.resolutions.assign(sizes.begin(), sizes.end());
  request.platform = platformCode;
  request.platformName = ImageAIPlatformName(platformCode);
  ImageAI& ai = ImageAI::Instance();
  request.device = device == IImageAI::kPreferredDevice ? ai.GetPriorityDevice() : device;
  // Figures with a host total of 0 count as not filled in, and ImageAI's priority figures are used
  // instead.
  const ImageAIMemory figures = memory && memory->hostTotal != 0 ? *memory : ai.GetPriorityMemory();
  request.memory = TileMemoryFigures{figures.hostTotal,    figures.hostUsed,      figures.dedicatedTotal,
                                     figures.sharedTotal,  figures.dedicatedUsed, figures.sharedUsed};
  request.maximumTileSize = GetConfiguredMaxTileSize();

  bool tableForm = request.maximumTileSize > 64;
  if (!tableForm) {
    // Each limit times its scale is 4096: at scale 2 a 2560 pixel wide frame exceeds 2048 and
    // takes the table form. Other scales give 0, which switches this test off.
    const int32_t large = scale == 1 ? 4096 : scale == 2 ? 2048 : scale == 4 ? 1024 : 0;
    tableForm = large > 0 && (request.width > large || request.height > large);
  }
  if (!tableForm) {
    switch (platformCode) {
      case TensorRT:
      case TensorRT_V10:
      case TensorRT_V10_Compatible:
        tableForm = FreeBytes(figures.dedicatedTotal, figures.dedicatedUsed) < kTensorRTFreeDeviceBytes;
        break;
      case ONNXRuntime:
      case OpenVINO:
        // The direct form needs a device number of 0 or less and enough free host memory; a higher
        // device number takes the table form whatever the memory.
        tableForm = !(request.device <= 0 && FreeBytes(figures.hostTotal, figures.hostUsed) >= kCpuFreeHostBytes);
        break;
      case CoreML:
        tableForm = false;
        break;
      default:
        tableForm = true;
        break;
    }
  }

  TileSizeChoice choice;
  if (tableForm) {
    if (!CalculateSplitTileSize(request, choice)) {
      // On failure the earlier layout and the caller's width and height stay as they were; just
      // the memory flag is updated.
      smallDeviceMemory = choice.smallDeviceMemory;
      return;
    }
  } else {
    CalculateBestTileSize(request, choice);
    // A tile count of 0x0 sends Filter down the single-tile path, so rectangles of an earlier
    // layout must not linger.
    choice.tileRects.clear();
    choice.tilesInfo.tileCount = PairF(0.0, 0.0);
  }
  tileRects = choice.tileRects;
  tilesInfo = choice.tilesInfo;
  smallDeviceMemory = choice.smallDeviceMemory;
  if (width) *width = choice.width;
  if (height) *height = choice.height;
}

std::vector<VideoAIEffect::Operation> SuperResolutionVEAI::CurrentOperations(int, const ImageAIMemory*,
                                                                              const PairF&) {
  return {};
}

// Operation lists are refused; the model arrives through SetModel, and HasModels answers false
// even while modelSource is set.
bool SuperResolutionVEAI::SetModels(std::vector<Operation>) { return false; }

void SuperResolutionVEAI::ClearModels() {
  modelSource.reset();
  cachePool_.clear();
}

// Hands out a cache nobody else holds. The returned pointer raises its count, so a second call
// before the release gets another one. Beyond 16 a new cache is not pooled and is freed with its
// request: nine tiles with alpha need 18, so two are temporary.
std::shared_ptr<VideoAICache> SuperResolutionVEAI::ReusableCache() {
  // The tiles of a frame or two in flight, each with its alpha pass.
  constexpr size_t kPooled = 16;
  for (const auto& cache : cachePool_) {
    // Only the pool holds it and only this worker takes from the pool: the last request has let
    // go, so the inference and the merge are done with its buffers.
    if (cache.use_count() == 1) {
      // use_count does not synchronise by itself; the fence makes the writes of the thread that
      // let go last visible before the buffers are filled again.
      std::atomic_thread_fence(std::memory_order_acquire);
      return cache;
    }
  }
  auto cache = std::make_shared<VideoAICache>();
  if (cachePool_.size() < kPooled) cachePool_.push_back(cache);
  return cache;
}

bool SuperResolutionVEAI::HasModels() { return false; }

void SuperResolutionVEAI::SetModel(std::shared_ptr<ModelSource> source) {
  // Another model may want other tensor sizes: buffers of the old one are not kept about.
  if (source != modelSource) cachePool_.clear();
  modelSource = std::move(source);
  deviceTensorMode = modelSource && configuration && DecideDeviceTensorMode(modelSource->Key().Platform(), *configuration);
}

// workerMutex_ is not recursive, so neither step mode accessor may be called with it held.
void SuperResolutionVEAI::SetStepMode(bool value) {
  std::lock_guard<std::mutex> lock(workerMutex_);
  stepMode = value;
}

bool SuperResolutionVEAI::GetStepMode() {
  std::lock_guard<std::mutex> lock(workerMutex_);
  return stepMode;
}

bool SuperResolutionVEAI::Filter(std::shared_ptr<UniversalInfo> info, std::vector<std::shared_ptr<MediaFrame>> frames,
                                 std::shared_ptr<RenderTarget> target) {
  const int64_t start = NowMs();
  const bool exporting = info && info->isExport;
  // This changes the member: one preview frame turns device tensors off until SetModel or Copy
  // sets the mode again.
  deviceTensorMode = deviceTensorMode && exporting;
  if (frames.empty()) return false;
  auto input = std::dynamic_pointer_cast<RenderTarget>(frames.front());
  if (!input) return false;
  if (!target) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "output tarframe is nullptr");
    return false;
  }
  // A null info gives a null device and is turned away here, which is why FilterSingleTile and
  // FilterTiles use info unchecked.
  GLDevice* device = info ? info->device : nullptr;
  if (!device || !device->Painter() || !device->Painter()->FBO()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]filter() without a GL device.");
    return false;
  }
  if (!modelSource) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]filter() without a model.");
    return false;
  }
  // The render target refuses (and stops the process on) a size that is no positive whole size.
  if (!(outputSize > PairF()) || !outputSize.IsIntegral()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]filter() with an invalid output size.");
    return false;
  }
  if (deviceTensorMode) {
    // No back-end keeps tensors on a device here: such a request would carry no tensors.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]device tensors are not available yet.");
    return false;
  }
  if (VideoAIEffect::IsRenderringInterrupted()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "filter was canceled by user.");
    return false;
  }
  std::shared_ptr<VideoFrame> picture = VideoEffect::PassThroughSingleFrame(device, input, false);
  // A target may hold its picture on the host; the GPU path needs it as a texture.
  if (picture && !picture->HasTexture()) picture = VideoEffect::PassThroughSingleFrame(device, picture, false);
  if (!picture || !picture->HasTexture()) return false;

  // Counts of 0x0 (direct form) and 1x1 share the whole-frame path. True means that the request is
  // queued, not that the result exists yet.
  bool queued = tilesInfo.tileCount.x <= 1.0 && tilesInfo.tileCount.y <= 1.0
                    ? FilterSingleTile(info, device, picture, target)
                    : FilterTiles(info, device, picture, target);
  if (queued && !exporting) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[SuperResolutionVEAI]filter() Preview Duration: %lldms",
             static_cast<long long>(NowMs() - start));
  }
  return queued;
}

// Draws the whole frame to the model's input size on the GPU, downloads it and queues it as a
// single unit, with the alpha plane as a second pass. The request is pushed at the very end, so a
// failed step leaves nothing queued.
bool SuperResolutionVEAI::FilterSingleTile(const std::shared_ptr<UniversalInfo>& info, GLDevice* device,
                                           const std::shared_ptr<VideoFrame>& picture,
                                           const std::shared_ptr<RenderTarget>& target) {
  const ModelKey key = modelSource->Key();
  const int32_t modelWidth = key.ModelInWidth();
  const int32_t modelHeight = key.ModelInHeight();
  if (modelWidth <= 0 || modelHeight <= 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]the model has no input size: %s",
             key.Describe().c_str());
    return false;
  }
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  const PairF modelSize(modelWidth, modelHeight);
  const PairF turnedSize(outputSize.y, outputSize.x);
  // A portrait output through a landscape model: infer the frame turned on its side.
  const bool turn = outputSize.x < outputSize.y && modelWidth > modelHeight;

  std::shared_ptr<VideoFrame> colour;
  if (turn) {
    // For a 1080x1920 output and a 960x540 model input, the picture is first turned into 1920x1080
    // and then scaled to 960x540, so the proportions survive; the -90 in params turns the result
    // back.
    auto turned = DrawInto(device, fbo, turnedSize,
                           [&] { painter->RenderTransform(picture->Texture(), false, false, 90); });
    if (!turned) return false;
    colour = DrawInto(device, fbo, modelSize, [&] { painter->DrawTexture(turned->Texture(), true); });
  } else {
    colour = DrawInto(device, fbo, modelSize, [&] { painter->DrawTexture(picture->Texture(), true); });
  }
  if (!colour) return false;

  std::shared_ptr<VideoFrame> alpha;
  // Alpha follows the same turn and scaling as the colour, otherwise the two results would not
  // line up.
  if (info->videoStream && info->videoStream->IsAlphaValid()) {
    if (turn) {
      auto plane = DrawInto(device, fbo, outputSize, [&] { painter->SplitToAlpha(picture->Texture(), true); });
      if (!plane) return false;
      auto turned =
          DrawInto(device, fbo, turnedSize, [&] { painter->RenderTransform(plane->Texture(), false, false, 90); });
      if (!turned) return false;
      alpha = DrawInto(device, fbo, modelSize, [&] { painter->DrawTexture(turned->Texture(), true); });
    } else {
      alpha = DrawInto(device, fbo, modelSize, [&] { painter->SplitToAlpha(picture->Texture(), true); });
    }
    if (!alpha) return false;
  }

  std::vector<std::shared_ptr<VideoAICache>> caches;
  auto unit = std::make_shared<ImageAIInferenceData>();
  std::shared_ptr<cv::Mat> colourMat = HostMat(device, colour);
  if (!colourMat) return false;
  // Copying the matrix header shares the pixels; cvtColor then gives colourPicture a new buffer
  // and leaves the downloaded one as it was. The fourth channel has to go because the converter
  // named below takes planes of three channels.
  cv::Mat colourPicture = *colourMat;
  if (colourPicture.channels() == 4) cv::cvtColor(colourPicture, colourPicture, cv::COLOR_RGBA2RGB);
  if (!CreateSRInferenceData(this, colourPicture, key.ModelScaleRatio(), modelWidth, modelHeight, caches,
                             unit->inputs, unit->outputs)) {
    return false;
  }
  if (alpha) {
    std::shared_ptr<cv::Mat> alphaMat = HostMat(device, alpha);
    if (!alphaMat) return false;
    cv::Mat alphaPicture = *alphaMat;
    if (alphaPicture.channels() == 4) cv::cvtColor(alphaPicture, alphaPicture, cv::COLOR_RGBA2RGB);
    // The alpha buffers join the same caches list, so the request keeps both passes' memory alive
    // while the descriptors point into it.
    if (!CreateSRInferenceData(this, alphaPicture, key.ModelScaleRatio(), modelWidth, modelHeight, caches,
                               unit->secondInputs, unit->secondOutputs)) {
      return false;
    }
  }

  RenderTarget::PostParams params;
  params.size = outputSize;
  params.rotation = turn ? -90 : 0;
  target->SetAIFrame(picture, modelSource, params, &cvtSRAIInferenceData2CVFramePtr, caches,
                     std::make_shared<ImageAIInferenceDataVec>(std::vector{unit}));
  // The service gets the target last, when the frame, model and tensors are all attached.
  AIInferenceService::Instance().PushTarget(target);
  return true;
}

// Cuts the downloaded frame into overlapping tiles on the host and queues one unit per tile, in
// raster order. With the smart split each tile carries a border of surrounding pixels, so the
// model sees context at the seams and the merge can drop the edge.
bool SuperResolutionVEAI::FilterTiles(const std::shared_ptr<UniversalInfo>& info, GLDevice* device,
                                      const std::shared_ptr<VideoFrame>& picture,
                                      const std::shared_ptr<RenderTarget>& target) {
  const ModelKey key = modelSource->Key();
  const bool exporting = info->isExport;
  auto list = std::make_shared<SRSplitTileImageAIInferenceDataVec>();
  std::shared_ptr<cv::Mat> hostMat = HostMat(device, picture);
  if (!hostMat || hostMat->empty()) return false;
  const cv::Mat& host = *hostMat;

  cv::Mat colour;
  cv::Mat alpha;
  const bool hasAlpha = info->videoStream && info->videoStream->IsAlphaValid();
  const int channels = host.channels();
  if (channels == 4) {
    cv::cvtColor(host, colour, cv::COLOR_RGBA2RGB);
    if (hasAlpha) {
      cv::Mat plane;
      cv::extractChannel(host, plane, 3);
      cv::merge(std::vector<cv::Mat>{plane, plane, plane}, alpha);
    }
  } else if (channels == 3) {
    colour = host;
  } else if (channels == 1) {
    cv::cvtColor(host, colour, cv::COLOR_GRAY2RGB);
  } else {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]a %d-channel picture cannot be tiled.", channels);
    return false;
  }
  // The stream claims alpha but the picture has no such channel: an opaque plane keeps the alpha
  // pass in place.
  if (hasAlpha && alpha.empty()) alpha = cv::Mat(colour.rows, colour.cols, CV_8UC3, cv::Scalar(255, 255, 255));

  const int32_t W = colour.cols;
  const int32_t H = colour.rows;
  const int32_t s = key.ModelScaleRatio();
  list->inputSize = PairF(W, H);
  list->modelScale = s;
  list->scaledSize = PairF(static_cast<double>(W) * s, static_cast<double>(H) * s);

  std::vector<TileRect> rects = tileRects;
  TilesInfo layout;
  if (rects.empty()) return false;
  ::GetTilesInfo(rects, layout);
  // The stored tile size includes the border here: an extent of 512 leaves 448 pixels of frame per
  // tile.
  const int32_t tw = layout.tileExtent.x.ToInt() - 2 * kBorder;
  const int32_t th = layout.tileExtent.y.ToInt() - 2 * kBorder;
  // A tile too small for the context border is cut without it (the plain split); skipping the
  // frame would report success without a picture of the requested size.
  bool smartSplit = !(tw <= kBorder || th <= kBorder || host.cols <= 2 * kBorder || host.rows <= 2 * kBorder);
  if (smartSplit) {
    const int32_t smaller = std::min(tw, th);
    const int32_t larger = std::max(tw, th);
    // For 448 pixel tiles the overlap may run from 27 to 97 (27 plus the larger of 70 and 44); for
    // 256 pixel tiles from 25 to 95.
    const int32_t minOverlap = smaller > 320 ? 27 : static_cast<int32_t>(smaller * 0.1);
    const int32_t maxOverlap = minOverlap + std::max(70, static_cast<int32_t>(larger * 0.1));
    auto layouts = generate_tile_rects_for_resolutions(W, H, alignStepByScale(s), {TileResolution(tw, th)},
                                                       minOverlap, maxOverlap);
    if (layouts.empty()) {
      smartSplit = false;
    } else {
      rects = layouts.front().rects;
      ::GetTilesInfo(rects, layout);
    }
  }
  list->padded = smartSplit;

  const int32_t columns = layout.tileCount.x.ToInt();
  const int32_t rows = layout.tileCount.y.ToInt();
  // The grid is filled by r * columns + c, so the count has to match exactly; otherwise tiles
  // would be read past the end or dropped.
  if (columns <= 0 || rows <= 0 || static_cast<size_t>(columns) * static_cast<size_t>(rows) != rects.size()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]a %dx%d layout of %zu tiles is inconsistent.",
             columns, rows, rects.size());
    return false;
  }
  std::vector<std::vector<SRTileRect>> grid(static_cast<size_t>(rows), std::vector<SRTileRect>(static_cast<size_t>(columns)));
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      SRTileRect rect = rects[static_cast<size_t>(r * columns + c)];
      // The last column and row are set flush with the frame edge: at W 1920 a 448 wide tile
      // starts at 1472. That can change its overlap, so GetNeighbourOverlaps is given these final
      // positions. A tile larger than the frame starts at 0.
      if (columns > 1 && c == columns - 1) rect[0] = std::max(0, W - rect[2]);
      if (rows > 1 && r == rows - 1) rect[1] = std::max(0, H - rect[3]);
      grid[static_cast<size_t>(r)][static_cast<size_t>(c)] = rect;
    }
  }

  std::vector<std::shared_ptr<VideoAICache>> caches;
  const int32_t modelWidth = key.ModelInWidth();
  const int32_t modelHeight = key.ModelInHeight();
  int tileNumber = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      ++tileNumber;
      const int64_t tileStart = NowMs();
      // Plain names, not a structured binding: the cut lambda below captures them, which clang
      // before 16 refuses for bindings.
      const SRTileRect& rect = grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const int32_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
      auto entry = std::make_shared<SRSplitTileImageAIInferenceData>();
      GetNeighbourOverlaps(c, r, grid, entry->hasTop, entry->hasRight, entry->hasBottom, entry->hasLeft,
                           entry->topOverlap, entry->rightOverlap, entry->bottomOverlap, entry->leftOverlap);
      if (x < 0 || y < 0 || x >= W || y >= H || w <= 0 || h <= 0) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "[SuperResolutionVEAI]tile %d %d %d %d lies outside the %dx%d frame.",
                 x, y, w, h, W, H);
        return false;
      }
      const int32_t visibleWidth = std::min(w, W - x);
      const int32_t visibleHeight = std::min(h, H - y);
      // A tile reaching past the frame is filled up by reflection on the right and below: 400
      // visible columns of a 448 wide tile get 48 mirrored ones. With the smart split 32 mirrored
      // pixels go round it, which makes 512.
      auto cut = [&](const cv::Mat& source) {
        // copyMakeBorder on a submatrix takes pixels from beyond it; the clone cuts that tie, so
        // the border is a pure reflection of the tile.
        cv::Mat tile = source(cv::Rect(x, y, visibleWidth, visibleHeight)).clone();
        if (visibleWidth < w || visibleHeight < h) {
          cv::copyMakeBorder(tile, tile, 0, h - visibleHeight, 0, w - visibleWidth, cv::BORDER_REFLECT);
        }
        if (!smartSplit) return tile;
        cv::Mat canvas;
        cv::copyMakeBorder(tile, canvas, kBorder, kBorder, kBorder, kBorder, cv::BORDER_REFLECT);
        return canvas;
      };
      cv::Mat colourCanvas = cut(colour);
      cv::Mat alphaCanvas = alpha.empty() ? cv::Mat() : cut(alpha);
      if (smartSplit) {
        // Real neighbouring pixels replace the reflected border wherever the frame has them.
        const bool top = entry->hasTop && y - kBorder >= 0;
        // If bottom or right is set, the tile ends inside the frame on that side, so visibleHeight
        // equals h or visibleWidth equals w and the strip starts right after the tile.
        const bool bottom = entry->hasBottom && y + h + kBorder < H;
        const bool left = entry->hasLeft && x - kBorder >= 0;
        const bool right = entry->hasRight && x + w + kBorder < W;
        auto strips = [&](const cv::Mat& source, cv::Mat& canvas) {
          const int32_t cw = canvas.cols;
          const int32_t ch = canvas.rows;
          auto copy = [&](const cv::Rect& from, const cv::Rect& to) { source(from).copyTo(canvas(to)); };
          if (top) copy({x, y - kBorder, visibleWidth, kBorder}, {kBorder, 0, visibleWidth, kBorder});
          if (bottom) copy({x, y + visibleHeight, visibleWidth, kBorder}, {kBorder, ch - kBorder, visibleWidth, kBorder});
          if (left) copy({x - kBorder, y, kBorder, visibleHeight}, {0, kBorder, kBorder, visibleHeight});
          if (right) copy({x + visibleWidth, y, kBorder, visibleHeight}, {cw - kBorder, kBorder, kBorder, visibleHeight});
          // Corners need both sides. For a 448 pixel tile at 400, 400 the upper left corner comes
          // from 368, 368 and goes to 0, 0; the lower right one comes from 848, 848 and goes to
          // 480, 480.
          if (top && left) copy({x - kBorder, y - kBorder, kBorder, kBorder}, {0, 0, kBorder, kBorder});
          if (top && right) copy({x + visibleWidth, y - kBorder, kBorder, kBorder}, {cw - kBorder, 0, kBorder, kBorder});
          if (bottom && left) {
            copy({x - kBorder, y + visibleHeight, kBorder, kBorder}, {0, ch - kBorder, kBorder, kBorder});
          }
          if (bottom && right) {
            copy({x + visibleWidth, y + visibleHeight, kBorder, kBorder},
                 {cw - kBorder, ch - kBorder, kBorder, kBorder});
          }
        };
        // If a strip cannot be copied, the reflected border stays there and the tile is still
        // used.
        try {
          strips(colour, colourCanvas);
          if (!alpha.empty()) strips(alpha, alphaCanvas);
        } catch (const cv::Exception& e) {
          LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", e.what());
        }
      }
      entry->column = static_cast<uint64_t>(c);
      entry->row = static_cast<uint64_t>(r);
      entry->rectX = x;
      entry->rectY = y;
      entry->rectWidth = w;
      entry->rectHeight = h;
      // The merge works in output pixels: an overlap of 27 at scale 2 becomes 54.
      entry->topOverlap *= s;
      entry->rightOverlap *= s;
      entry->bottomOverlap *= s;
      entry->leftOverlap *= s;
      // The canvas has to measure exactly the model's input size, or nothing is built and the
      // whole frame is given up; tiles prepared so far go away with list and caches.
      if (!CreateSRInferenceData(this, colourCanvas, s, modelWidth, modelHeight, caches, entry->inputs,
                                 entry->outputs)) {
        return false;
      }
      if (!alphaCanvas.empty() && !CreateSRInferenceData(this, alphaCanvas, s, modelWidth, modelHeight, caches,
                                                         entry->secondInputs, entry->secondOutputs)) {
        return false;
      }
      list->items.push_back(entry);
      if (!exporting) {
        LogPrint(LOG_INFO, __FILE__, __LINE__,
                 "[SuperResolutionVEAI]Pre inference tile (%d/%d): %d %d %d %d, duration: %ldms", tileNumber,
                 static_cast<int>(rects.size()), x, y, w, h, static_cast<long>(NowMs() - tileStart));
      }
    }
  }

  RenderTarget::PostParams params;
  params.size = outputSize;
  // This converter expects the tile list built here, as the whole-frame converter expects plain
  // units; the two must not be swapped.
  target->SetAIFrame(picture, modelSource, params, &cvtSRSplitTileData2CVFrames, caches, list);
  AIInferenceService::Instance().PushTarget(target);
  return true;
}

SuperResolutionAIVEResource::SuperResolutionAIVEResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("SuperResolutionAIVE");
  SetTitle("SuperResolutionAIVE");
}

SuperResolutionAIVEResource::~SuperResolutionAIVEResource() = default;

std::shared_ptr<Effect> SuperResolutionAIVEResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  // shared_from_this needs the resource to be owned by a shared_ptr already. The effect starts
  // without a parent.
  auto self = std::static_pointer_cast<EffectResource>(shared_from_this());
  return std::make_shared<SuperResolutionVEAI>(self, static_cast<MediaAttribute*>(nullptr));
}

void* CreateSuperResolutionAIVEPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<SuperResolutionAIVEResource>(params);
}

// CreateSuperResolutionAIVEPlugin builds the resource, and the resource in turn creates the
// effects; the name is the same string as the resource's UUID.
void registerSuperResolutionAIVE(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "SuperResolutionAIVE", &CreateSuperResolutionAIVEPlugin, destroy);
}
