#pragma once
// One picture handed from the engine to the user interface (a resource's thumbnail, a
// rendered frame, an icon). The engine fills it once with RGB or RGBA pixels; the host takes
// the pixels when ready, waits for readiness, or leaves a callback.
//
// Threads: any thread may fill or query. mutex guards data, info, name (in SetNamed), image,
// ready and callbacks. Callbacks run on the thread that made the image ready, after mutex is
// released, so a callback may call back into the image. GetInfo and GetName read without the
// lock and are meant for images that are ready and no longer change.
// Ownership: pixels from SetData belong to the image and are freed with free(); pixels from
// SetImage belong to the OpenCV image, which the image keeps alive.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cv {
class Mat;
}
class Resource;

struct HostImageInfo {
  int32_t format = 2;  // texture format code: 0 RGB8, 2 RGBA8, 6 RGBA16F
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;    // width × channels
  int32_t rotation = 0;  // degrees; 90 and 270 swap width and height on the host
};

class HostImage;
using HostImageReadyCallback = void (*)(std::shared_ptr<HostImage> image, void* userData);

class HostImage : public std::enable_shared_from_this<HostImage> {
 public:
  // A new image, not ready. The owner (may be null) fills it and must outlive it.
  static std::shared_ptr<HostImage> Create(Resource* owner, const std::string& name);
  ~HostImage();

  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  bool IsReady();
  bool HasData();
  void WaitReady();
  // When ready: fills *info and returns the pixels (null for an empty or named picture),
  // valid until the content is replaced. Otherwise registers the callback (once per
  // function and user data; none when null) and returns null.
  void* Request(HostImageInfo* info, HostImageReadyCallback callback, void* userData);
  HostImageInfo* GetInfo();
  std::string& GetName(HostImageInfo* info);

  // 3 or 4 channels; anything else makes the empty ready picture.
  void SetImage(const std::shared_ptr<cv::Mat>& image);
  // Takes over a malloc'ed buffer.
  void SetData(void* pixels, const HostImageInfo& info);
  void SetNamed(const std::string& name, const HostImageInfo& info);
  // The empty ready picture. Without release a buffer from SetData is left to its keeper.
  void Reset(bool release);

  void CreateThumbnail();
  void CancelCreateThumbnail();
  // Debugging aid: writes the picture as an image file; an empty path is filled with a
  // numbered file name in the temporary folder.
  void DumpImage(std::string& path);

 private:
  HostImage(Resource* owner, const std::string& name);

  // Stores the content through store (called with mutex held, after the old pixels are
  // released), marks the image ready and calls the waiting callbacks.
  template <typename Store>
  void MakeReady(Store store);
  void ReleasePixelsLocked();

  Resource* const owner;  // not owned; fixed at creation
  void* data = nullptr;
  HostImageInfo info;
  std::string name;
  std::shared_ptr<cv::Mat> image;  // keeps data alive when the pixels came from SetImage

  std::mutex mutex;
  std::condition_variable readyCondition;
  bool ready = false;
  std::vector<std::pair<HostImageReadyCallback, void*>> callbacks;  // in registration order
};
