#pragma once
// StoragedAIImage: the process-wide cache of frames the AI effects have produced, so that the
// same frame asked for again with the same settings is not inferred twice.
//
// In memory it holds the results of one resource at one time (and, once the preview asks for
// it, the state before the latest save, so toggling a setting back needs no inference). Still
// images fall back to a disk store of frame files under the configured storage root: one file
// per result, a short text header ("cols_rows_type_") followed by the raw matrix.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/ValueKey.h"

namespace cv {
class Mat;
}
class Effect;
class Resource;
class VideoFrame;

// The 32 upper-case hexadecimal characters of the text's MD5; empty for an empty text, so an
// empty request is never cached.
std::string MD5HexOfString(const std::string& text);

class StoragedAIImage {
 public:
  struct AIFrameCache {
    std::string frameKey;
    std::shared_ptr<VideoFrame> frame;
  };

  struct BlockCache {
    std::shared_ptr<Resource> resource;  // compared by identity
    ValueKey time;
    std::map<std::string, std::vector<AIFrameCache>> frames;  // by cache name, oldest first

    void Reset();
  };

  // Frames heavier than this (pixels, doubled for 16-bit components) are not cached.
  static constexpr int64_t kMaximumWeight = 256000000;

  static StoragedAIImage& Instance();

  StoragedAIImage(const StoragedAIImage&) = delete;
  StoragedAIImage& operator=(const StoragedAIImage&) = delete;
  ~StoragedAIImage();

  // Memory cache.
  std::shared_ptr<VideoFrame> GetFrame(std::shared_ptr<Resource> resource, const std::string& cacheName,
                                       const std::string& frameKey, const ValueKey& time);
  void SaveFrame(std::shared_ptr<Resource> resource, const std::string& cacheName, const std::string& frameKey,
                 std::shared_ptr<VideoFrame> frame, const ValueKey& time);
  void AppendFrame(std::shared_ptr<Resource> resource, const std::string& cacheName, const std::string& frameKey,
                   std::shared_ptr<VideoFrame> frame, int maximumCount);
  void RemoveCache(std::shared_ptr<Resource> resource, const std::string& cacheName);
  void Clear();
  void KeepPreviousCache();
  // The preview player marks the cache in use when it is made: from then on the state before
  // each save is kept (KeepPreviousCache), so a setting toggled back needs no new inference.
  void SetInUse();
  bool IsInUse();
  static std::string MakeFrameKey(std::shared_ptr<Resource> resource, std::shared_ptr<Effect> effect);

  // Disk store. Resource results live in root/UUID (long-term) and root/UUID/"ShortTerm".
  static std::string StorageFolder();
  bool HasStoredFrame(std::shared_ptr<Resource> resource, const std::string& key);
  std::shared_ptr<VideoFrame> LoadStoredFrame(std::shared_ptr<Resource> resource, const std::string& key);
  void StoreFrame(std::shared_ptr<Resource> resource, const std::string& key, std::shared_ptr<VideoFrame> frame,
                  bool longTerm);
  void RemoveStoredFrame(std::shared_ptr<Resource> resource, const std::string& key);
  void RemoveStoredFrames(std::shared_ptr<Resource> resource, bool shortTermOnly);
  // Removes the folders of every resource not in the list (or only their short-term folders).
  void ClearRom(const std::vector<std::shared_ptr<Resource>>& keep, bool shortTermOnly);
  bool HasFile(const std::string& key);
  std::shared_ptr<VideoFrame> LoadFile(const std::string& key);
  void SaveFile(const std::string& key, std::shared_ptr<VideoFrame> frame);
  void RemoveFile(const std::string& key);

  // One frame file: null when missing, malformed or of another size than its header says.
  static std::shared_ptr<cv::Mat> ReadFrameFile(const std::string& path);
  // Writes folder/key through folder/key"_temp" and a rename; the path, or empty when nothing
  // was written (bad arguments, too little free space, a side over 99999 pixels).
  static std::string WriteFrameFile(const std::string& folder, const std::string& key, std::shared_ptr<cv::Mat> mat);

  // The names the store accepts: a canonical UUID (8-4-4-4-12 hex) and a frame key (32
  // upper-case hex). Anything else never becomes part of a path.
  static bool IsStorableUUID(const std::string& text);
  static bool IsFrameKey(const std::string& text);

 private:
  StoragedAIImage() = default;

  static bool LookUp(const BlockCache& cache, const std::shared_ptr<Resource>& resource, const std::string& cacheName,
                     const std::string& frameKey, const ValueKey& time, std::shared_ptr<VideoFrame>& frame);
  // root/UUID, or empty when the root is unset or the resource's UUID is not canonical.
  static std::string ResourceFolder(const std::shared_ptr<Resource>& resource);
  bool ExistsIn(const std::string& folder, const std::string& key);
  std::shared_ptr<VideoFrame> LoadFrom(const std::string& folder, const std::string& key);
  void StoreIn(const std::string& folder, const std::string& key, const std::shared_ptr<VideoFrame>& frame);
  void RemoveIn(const std::string& folder, const std::string& key);
  void RemoveFolder(const std::string& folder);

  std::recursive_mutex mutex_;
  BlockCache current_;
  bool keepPrevious_ = false;
  BlockCache previous_;
};
