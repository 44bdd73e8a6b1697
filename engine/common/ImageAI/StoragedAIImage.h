#pragma once
// StoragedAIImage: the process-wide cache of frames the AI effects have processed, keyed by
// resource, model (cache name), a hash of the settings (frame key) and time.
//
// Only the lookup is declared so far and the cache itself is not built: GetFrame throws
// BVException, so a caller never mistakes a missing cache for a miss.

#include <memory>
#include <string>

#include "Base/ValueKey.h"

class Resource;
class VideoFrame;

// The 32 upper-case hexadecimal characters of the text's MD5; empty for an empty text, so an
// empty request is never cached.
std::string MD5HexOfString(const std::string& text);

class StoragedAIImage {
 public:
  static StoragedAIImage& Instance();

  StoragedAIImage(const StoragedAIImage&) = delete;
  StoragedAIImage& operator=(const StoragedAIImage&) = delete;

  // The cached processed frame, or null. Not available yet: throws BVException.
  std::shared_ptr<VideoFrame> GetFrame(std::shared_ptr<Resource> resource, const std::string& cacheName,
                                       const std::string& frameKey, const ValueKey& time);

 private:
  StoragedAIImage() = default;
};
