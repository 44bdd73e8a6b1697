/*
 * Turns OpenVINO device and precision codes into the strings the runtime expects, recognises IR
 * files by name and computes the detection model's anchor count. The functions are pure and share
 * no state, so calls may come in any order.
 */
#include "common/ImageAI/ai_interface/OpenVINORules.h"

#include <cctype>

std::string DeviceNameForIndex(int32_t deviceIndex) {
  if (deviceIndex >= 0) return "GPU";
  if (deviceIndex == -1) return "CPU";
  if (deviceIndex == -2 || deviceIndex == -3) return "MULTI";
  return "";
}

std::string MultiDevicePriorities(int32_t deviceIndex) {
  if (deviceIndex == -2) return "NPU";
  if (deviceIndex == -3) return "NPU,GPU,CPU";
  return "";
}

std::string PrecisionToElementType(int32_t precisionCode) {
  static const char* const kTypes[] = {"boolean", "f8e4m3", "f16", "f32", "f64", "bf16", "f32", "i4", "i8",
                                       "i16",     "i32",    "i64", "u4",  "u8",  "u16",  "u32", "u64"};
  // A negative code becomes a huge unsigned value, so one comparison sends both ends of the range
  // to "f32".
  uint32_t code = static_cast<uint32_t>(precisionCode);
  return code < sizeof(kTypes) / sizeof(kTypes[0]) ? kTypes[code] : "f32";
}

bool IsIrModelFile(const std::string& name) {
  // Without this test size() - 4 would wrap for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".xml";
}

namespace {

// Five halvings of a side, in single precision, truncated toward zero at each step; answers
// the third, fourth and fifth.
void DetectionSides(uint32_t side, int32_t out[3]) {
  float a = static_cast<float>(static_cast<int32_t>(static_cast<float>(side) * 0.5f - 0.5f));
  float steps[5];
  steps[0] = a;
  for (int i = 1; i < 5; ++i) steps[i] = static_cast<float>(static_cast<int32_t>(steps[i - 1] * 0.5f));
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(steps[i + 2]);
}

}  // namespace

// Each of the three grids has (w + 1) * (h + 1) cells. For 640 x 640 a side gives 79, 39 and 19,
// so the sum is 6400 + 1600 + 400 = 8400.
int32_t DetectionOutputSize(uint32_t width, uint32_t height) {
  int32_t w[3];
  int32_t h[3];
  DetectionSides(width, w);
  DetectionSides(height, h);
  int32_t anchors = 0;
  for (int i = 0; i < 3; ++i) anchors += (w[i] + 1) * (h[i] + 1);
  return anchors;
}
