#pragma once
// CocoaHostImage: an engine HostImage (a thumbnail, a snapshot) as a QImage for the windows.
// ZTPicInfoManager: the process-wide picture information service; it knows nothing yet.
//
// Reading never blocks: an image the engine has not rendered yet is empty, and the caller's
// handler receives it on the main thread once the engine marks it ready. A converted image is
// kept and not converted again.
//
// Threads: main thread, except that Create may be called anywhere (a handler still runs on the
// main thread). Ownership: shared; a pending ready report holds only a weak reference, so an
// object dropped before the engine finishes is simply not reported.

#include <QImage>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class HostImage;
struct HostImageInfo;

class CocoaHostImage : public std::enable_shared_from_this<CocoaHostImage> {
 public:
  using ReadyHandler = std::function<void(const QImage&)>;

  // Converts at once when the engine image is ready; maxHeight as ImageFromPixels.
  static std::shared_ptr<CocoaHostImage> Create(std::shared_ptr<HostImage> image, int maxHeight = 0);
  ~CocoaHostImage();
  CocoaHostImage(const CocoaHostImage&) = delete;
  CocoaHostImage& operator=(const CocoaHostImage&) = delete;

  // Converts when the engine image is ready and nothing was converted yet; a null image while
  // it is not (or when its format has no image).
  QImage getImage();
  // As getImage; when the image is not ready yet, handler runs on the main thread with the
  // converted image once the engine has made it ready. A later call replaces the handler.
  QImage getImage(ReadyHandler handler);
  bool isReady() const;

  // The pixels of a ready engine image as a QImage (a deep copy): format 0 RGB, 2 RGBA
  // premultiplied; width and height exchanged for a rotation of 90 or 270. Null for other
  // formats, no pixels, or a size below 1. With maxHeight above 0, a taller picture comes scaled
  // to that height in its own shape, made without a copy at its full size.
  static QImage ImageFromPixels(const void* pixels, const HostImageInfo& info, int maxHeight = 0);

 private:
  CocoaHostImage(std::shared_ptr<HostImage> image, int maxHeight);
  void makeCocoaImageReady();
  static void OnEngineImageReady(std::shared_ptr<HostImage> image, void* userData);

  const std::shared_ptr<HostImage> hostImage_;
  const int maxHeight_;
  QImage cocoaImage_;
  bool converted_ = false;
  ReadyHandler handler_;
  uint64_t waitId_ = 0;  // registry key of a pending ready report, 0 when none
};

class ZTPicInfoManager {
 public:
  static ZTPicInfoManager* sharedPicInfoManager();
  // Picture information is not read yet: always an empty answer.
  QVariant exifInfoOfPicture(const QVariant& picture) const;

 private:
  ZTPicInfoManager() = default;
};
