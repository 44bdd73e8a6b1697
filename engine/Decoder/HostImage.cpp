/*
 * Holds one picture's pixels and hands them to whoever asks, at once or later. The setters go
 * through MakeReady, which replaces the content under the mutex, wakes the threads blocked in
 * WaitReady and then runs the callbacks that Request left. Readiness never goes back to false, so
 * a later setter replaces the content of an image that stays ready. Thumbnail work is passed on to
 * the owner.
 */
#include "Decoder/HostImage.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Decoder/Resource.h"

namespace {
constexpr HostImageInfo kEmptyInfo{2, 0, 0, 0, 0};
std::atomic<unsigned> hostImageDumpCounter{0};
}  // namespace

std::shared_ptr<HostImage> HostImage::Create(Resource* owner, const std::string& name) {
  return std::shared_ptr<HostImage>(new HostImage(owner, name));
}

HostImage::HostImage(Resource* owner, const std::string& name) : owner(owner), name(name) {}

HostImage::~HostImage() {
  std::lock_guard<std::mutex> lock(mutex);
  ReleasePixelsLocked();
}

void HostImage::ReleasePixelsLocked() {
  // Pixels of a held image are released by its cv::Mat, so only a pointer that is not that image's
  // own data goes to free().
  if (data != nullptr && (!image || image->data != data)) std::free(data);
  image.reset();
  data = nullptr;
}

template <typename Store>
void HostImage::MakeReady(Store store) {
  std::vector<std::pair<HostImageReadyCallback, void*>> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ReleasePixelsLocked();
    store();
    ready = true;
    // Taking the list out under the lock makes each registration fire once and lets a callback
    // call Request without disturbing the loop below.
    waiting.swap(callbacks);
    readyCondition.notify_all();
  }
  if (waiting.empty()) return;
  std::shared_ptr<HostImage> self = weak_from_this().lock();
  for (const auto& [callback, userData] : waiting) {
    if (callback != nullptr) callback(self, userData);
  }
}

bool HostImage::IsReady() {
  std::lock_guard<std::mutex> lock(mutex);
  return ready;
}

bool HostImage::HasData() {
  std::lock_guard<std::mutex> lock(mutex);
  return data != nullptr;
}

void HostImage::WaitReady() {
  std::unique_lock<std::mutex> lock(mutex);
  readyCondition.wait(lock, [this] { return ready; });
}

void* HostImage::Request(HostImageInfo* target, HostImageReadyCallback callback, void* userData) {
  // Readiness and registration share one lock, so a caller either sees the finished picture or is
  // in the list before MakeReady takes it.
  std::lock_guard<std::mutex> lock(mutex);
  if (ready) {
    if (target != nullptr) *target = info;
    return data;
  }
  if (callback == nullptr) return nullptr;
  for (const auto& entry : callbacks) {
    if (entry.first == callback && entry.second == userData) return nullptr;
  }
  callbacks.emplace_back(callback, userData);
  return nullptr;
}

HostImageInfo* HostImage::GetInfo() {
  { std::lock_guard<std::mutex> lock(mutex); }
  return &info;
}

std::string& HostImage::GetName(HostImageInfo* target) {
  if (target != nullptr) *target = info;
  return name;
}

void HostImage::SetImage(const std::shared_ptr<cv::Mat>& source) {
  if (!source || source->empty() || (source->channels() != 3 && source->channels() != 4)) {
    Reset(true);
    return;
  }
  const int channels = source->channels();
  int format = channels == 3 ? 0 : 2;
  if (source->depth() == CV_16F) format = 6;
  // An 8-bit RGB picture of 640 x 360 gets the info {0, 640, 360, 1920, 0}.
  MakeReady([&] {
    image = source;
    data = source->data;
    info = HostImageInfo{format, source->cols, source->rows, source->cols * channels, 0};
  });
}

void HostImage::SetData(void* pixels, const HostImageInfo& description) {
  MakeReady([&] {
    data = pixels;
    info = description;
  });
}

void HostImage::SetNamed(const std::string& newName, const HostImageInfo& description) {
  MakeReady([&] {
    name = newName;
    info = description;
  });
}

void HostImage::Reset(bool release) {
  // With data and image cleared here, the release inside MakeReady finds nothing to free. The
  // lock's scope must end before SetData, which locks the same non-recursive mutex.
  if (!release) {
    std::lock_guard<std::mutex> lock(mutex);
    data = nullptr;  // a buffer from SetData stays with whoever keeps it
    image.reset();
  }
  SetData(nullptr, kEmptyInfo);
}

void HostImage::CreateThumbnail() {
  if (owner == nullptr) return;
  std::shared_ptr<HostImage> self = shared_from_this();
  owner->CreateThumbnail(self);
}

void HostImage::CancelCreateThumbnail() {
  if (owner == nullptr) return;
  std::shared_ptr<HostImage> self = shared_from_this();
  owner->CancelCreateThumbnail(self);
}

void HostImage::DumpImage(std::string& path) {
  // Held until the file is written, because view borrows the pixels instead of copying them.
  std::lock_guard<std::mutex> lock(mutex);
  cv::Mat view;
  if (data != nullptr) {
    view = cv::Mat(info.height, info.width, info.format == 0 ? CV_8UC3 : CV_8UC4, data);
  } else if (image) {
    view = *image;
  } else {
    return;
  }
  if (path.empty()) {
    const auto folder = std::filesystem::temp_directory_path();
    path = (folder / ("zentiq-hostimage-" + std::to_string(hostImageDumpCounter++) + ".png")).string();
  }
  cv::Mat bgr;
  // OpenCV writes image files from BGR order, while the pixels are held as RGB or RGBA.
  cv::cvtColor(view, bgr, view.channels() == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA);
  cv::imwrite(path, bgr);
}
