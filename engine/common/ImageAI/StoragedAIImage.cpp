#include "common/ImageAI/StoragedAIImage.h"

#include "Base/BVException.h"
#include "Base/MD5.h"

std::string MD5HexOfString(const std::string& text) {
  if (text.empty()) return std::string();
  char hex[33] = {};
  MD5Hex(text.data(), text.size(), hex);
  return std::string(hex, 32);
}

StoragedAIImage& StoragedAIImage::Instance() {
  static StoragedAIImage instance;
  return instance;
}

std::shared_ptr<VideoFrame> StoragedAIImage::GetFrame(std::shared_ptr<Resource>, const std::string&,
                                                      const std::string&, const ValueKey&) {
  throw BVException("the AI result cache is not available yet", "GetFrame", __FILE__, __LINE__);
}
