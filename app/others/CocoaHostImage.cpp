#include "others/CocoaHostImage.h"

#include <map>

#include "Decoder/HostImage.h"
#include "Utilities/ZTMainQueue.h"

namespace {

// The engine keeps a ready callback's user data as a plain pointer: it carries a key into this
// registry instead of the object, so a report for an object already gone finds nothing.
std::mutex g_waitingMutex;
std::map<uint64_t, std::weak_ptr<CocoaHostImage>> g_waiting;
uint64_t g_nextWaitId = 1;

}  // namespace

std::shared_ptr<CocoaHostImage> CocoaHostImage::Create(std::shared_ptr<HostImage> image, int maxHeight) {
  std::shared_ptr<CocoaHostImage> made(new CocoaHostImage(std::move(image), maxHeight));
  if (made->isReady()) made->makeCocoaImageReady();
  return made;
}

CocoaHostImage::CocoaHostImage(std::shared_ptr<HostImage> image, int maxHeight)
    : hostImage_(std::move(image)), maxHeight_(maxHeight) {}

CocoaHostImage::~CocoaHostImage() {
  if (waitId_ == 0) return;
  std::lock_guard<std::mutex> guard(g_waitingMutex);
  g_waiting.erase(waitId_);
}

bool CocoaHostImage::isReady() const { return hostImage_ && hostImage_->IsReady(); }

QImage CocoaHostImage::getImage() {
  if (!converted_ && isReady()) makeCocoaImageReady();
  return cocoaImage_;
}

QImage CocoaHostImage::getImage(ReadyHandler handler) {
  if (!converted_ && isReady()) makeCocoaImageReady();
  if (converted_ || !hostImage_) return cocoaImage_;
  handler_ = std::move(handler);
  if (waitId_ == 0) {
    {
      std::lock_guard<std::mutex> guard(g_waitingMutex);
      waitId_ = g_nextWaitId++;
      g_waiting[waitId_] = weak_from_this();
    }
    HostImageInfo info;
    // Ready between the test above and here: the pixels come back now and the callback is not kept.
    if (hostImage_->Request(&info, &CocoaHostImage::OnEngineImageReady, reinterpret_cast<void*>(waitId_)) ||
        hostImage_->IsReady()) {
      OnEngineImageReady(hostImage_, reinterpret_cast<void*>(waitId_));
    }
  }
  return cocoaImage_;
}

void CocoaHostImage::OnEngineImageReady(std::shared_ptr<HostImage>, void* userData) {
  const auto id = reinterpret_cast<uint64_t>(userData);
  std::weak_ptr<CocoaHostImage> weak;
  {
    std::lock_guard<std::mutex> guard(g_waitingMutex);
    auto found = g_waiting.find(id);
    if (found == g_waiting.end()) return;
    weak = found->second;
    g_waiting.erase(found);
  }
  // Runs on the engine's rendering thread: the conversion and the handler belong to the main one.
  ZTDispatchMainAsync([weak, id] {
    std::shared_ptr<CocoaHostImage> self = weak.lock();
    if (!self || self->waitId_ != id) return;
    self->waitId_ = 0;
    if (!self->converted_) self->makeCocoaImageReady();
    ReadyHandler handler = std::move(self->handler_);
    self->handler_ = nullptr;
    if (handler) handler(self->cocoaImage_);
  });
}

void CocoaHostImage::makeCocoaImageReady() {
  if (!isReady()) return;
  HostImageInfo info;
  info.format = 2;
  const void* pixels = hostImage_->Request(&info, nullptr, nullptr);
  if (info.format != 0 && info.format != 2) {
    converted_ = true;
    return;
  }
  QImage image = ImageFromPixels(pixels, info, maxHeight_);
  if (!image.isNull()) cocoaImage_ = image;
  converted_ = true;
}

QImage CocoaHostImage::ImageFromPixels(const void* pixels, const HostImageInfo& info, int maxHeight) {
  if (!pixels || (info.format != 0 && info.format != 2)) return {};
  const int channels = info.format == 0 ? 3 : 4;
  const bool quarterTurn = info.rotation == 90 || info.rotation == 270;
  const int width = quarterTurn ? info.height : info.width;
  const int height = quarterTurn ? info.width : info.height;
  if (width < 1 || height < 1) return {};
  // The engine's stride is its width times the channels; a turned picture's rows are as wide as
  // the turned width.
  const qsizetype rowBytes = quarterTurn ? static_cast<qsizetype>(width) * channels : info.stride;
  if (rowBytes < static_cast<qsizetype>(width) * channels) return {};
  const QImage::Format format = channels == 3 ? QImage::Format_RGB888 : QImage::Format_RGBA8888_Premultiplied;
  const QImage view(static_cast<const uchar*>(pixels), width, height, rowBytes, format);
  if (maxHeight <= 0 || height <= maxHeight) return view.copy();
  // A smooth scale of a whole 4K frame takes some 30 ms of the main thread; sampled down to four
  // times the height first, a few.
  const QImage sampled = height > 4 * maxHeight ? view.scaledToHeight(4 * maxHeight, Qt::FastTransformation) : view;
  return sampled.scaledToHeight(maxHeight, Qt::SmoothTransformation);
}

ZTPicInfoManager* ZTPicInfoManager::sharedPicInfoManager() {
  static ZTPicInfoManager* manager = new ZTPicInfoManager();
  return manager;
}

QVariant ZTPicInfoManager::exifInfoOfPicture(const QVariant&) const { return {}; }
