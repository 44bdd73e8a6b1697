/*
 * Builds, stores and generates packed 32-bit colours. The constructors put the four components
 * into one number, Serialize and Unserialize carry that number to and from JSON under the mutex,
 * and Random computes on local values alone before handing three bytes and full opacity to the
 * component constructor.
 */
#include "ResourceTree/CellColor.h"

#include <cstdlib>

#include "Base/BVException.h"

// Reads through other's GetValue, so other's lock covers the read; the new colour starts with a
// mutex of its own, since a std::mutex cannot be copied.
CellColor::CellColor(const CellColor& other) : SerializationBase(other), value_(other.GetValue()) {}

CellColor::CellColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    : value_((uint32_t{red} << 24) | (uint32_t{green} << 16) | (uint32_t{blue} << 8) | uint32_t{alpha}) {}

CellColor::~CellColor() = default;

uint32_t CellColor::GetValue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

rapidjson::Value CellColor::Serialize(rapidjson::Document&) { return rapidjson::Value(GetValue()); }

void CellColor::Unserialize(const rapidjson::Value& value) {
  if (!value.IsUint()) throw CellException("Deserialization color error", "Unserialize", __FILE__, __LINE__);
  std::lock_guard<std::mutex> lock(mutex_);
  value_ = value.GetUint();
}

CellColor CellColor::Random(bool bright) {
  const int hue = std::rand() % 360;
  const int saturation = std::rand() % 50 + 50;
  const int brightness = bright ? 99 : 33;
  // HSV to RGB in single precision, the hue's sector picking which component rises or falls.
  const float v = static_cast<float>(brightness) * 2.55f;
  // m is the lowest component and a the hue's share of the span above it. Bright, saturation 50,
  // hue 90: v = 252.45, m = 126.2, a = 63.1, so case 1 gives the bytes 189, 252, 126.
  const float m = v * static_cast<float>(100 - saturation) / 100.0f;
  const float a = (v - m) * static_cast<float>(hue % 60) / 60.0f;
  float r = 0, g = 0, b = 0;
  switch (hue / 60) {
    case 0: r = v, g = m + a, b = m; break;
    case 1: r = v - a, g = v, b = m; break;
    case 2: r = m, g = v, b = m + a; break;
    case 3: r = m, g = v - a, b = v; break;
    case 4: r = m + a, g = m, b = v; break;
    default: r = v, g = m, b = v - a; break;
  }
  auto byte = [](float component) { return static_cast<uint8_t>(static_cast<int>(component) & 0xFF); };
  return CellColor(byte(r), byte(g), byte(b), 255);
}
