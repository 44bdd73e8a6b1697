/*
 * Compares, orders and describes model keys, and reads an input size from the end of a key text.
 * The constructor stores its arguments unchecked; ModelSource later refuses unusable combinations
 * and calls HasResolutionSuffix to learn whether a size must be present. ParseResolution cuts the
 * text and leaves the range check of both numbers to ParseDecimal.
 */
#include "common/ImageAI/ModelKey.h"

#include <limits>
#include <tuple>
#include <utility>

ModelKey::ModelKey(std::string catgory, std::string key, int32_t inWidth, int32_t inHeight, int32_t scaleRatio,
                   ::ModelParams params, int32_t gpuIndex, ImageAIMemory memory, ImageAIPlatform platform)
    : catgory_(std::move(catgory)),
      key_(std::move(key)),
      modelInWidth_(inWidth),
      modelInHeight_(inHeight),
      modelScaleRatio_(scaleRatio),
      modelParams_(std::move(params)),
      gpuIndex_(gpuIndex),
      memoryInfo_(memory),
      platform_(platform) {}

bool ModelKey::operator==(const ModelKey& other) const {
  return platform_ == other.platform_ && gpuIndex_ == other.gpuIndex_ && catgory_ == other.catgory_ &&
         key_ == other.key_ && modelInWidth_ == other.modelInWidth_ && modelInHeight_ == other.modelInHeight_;
}

bool ModelKey::operator<(const ModelKey& other) const {
  return std::tie(platform_, gpuIndex_, catgory_, key_) <
         std::tie(other.platform_, other.gpuIndex_, other.catgory_, other.key_);
}

std::string ModelKey::Describe() const {
  std::string text = "Platform: " + ImageAIPlatformName(platform_) + "; Category: " + catgory_ +
                     "; Device: " + std::to_string(gpuIndex_) + "; Key: " + key_;
  // A size of 0 or -1 stands for none, so the part is left out instead of printing such numbers.
  if (modelInWidth_ > 0 && modelInHeight_ > 0)
    text += "; ModelInSize:" + std::to_string(modelInWidth_) + " x " + std::to_string(modelInHeight_);
  return text;
}

namespace {

bool ParseDecimal(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
    // Tested after each digit, so number stays far below the int64_t limit however long the text
    // is; "2147483648" is refused here.
    if (number > std::numeric_limits<int32_t>::max()) return false;
  }
  value = static_cast<int32_t>(number);
  return true;
}

}  // namespace

bool ParseResolution(const std::string& text, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  // For "photo_x4_512x384" this leaves "512x384" and the answer is 512 and 384; "photo_x4" leaves
  // "x4", whose empty left half ParseDecimal refuses. Without "_" the whole text is examined.
  std::string last = text.substr(text.rfind('_') == std::string::npos ? 0 : text.rfind('_') + 1);
  std::size_t x = last.find('x');
  if (x == std::string::npos || last.find('x', x + 1) != std::string::npos) return false;
  int32_t w = 0;
  int32_t h = 0;
  if (!ParseDecimal(last.substr(0, x), w) || !ParseDecimal(last.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

bool HasResolutionSuffix(const std::string& text) {
  int32_t width = 0;
  int32_t height = 0;
  return ParseResolution(text, width, height);
}
