#pragma once
// Two distinct values of every setting value type, and a JSON value of the wrong kind for it
// with the message its setting reader gives.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/Segments.h"
#include "plugin_base/SettingResource.h"

namespace settingtest {

template <typename T>
struct Samples;

#define SETTING_SAMPLES(Type, a, b, wrongJson, wrongMessage)          \
  template <>                                                          \
  struct Samples<Type> {                                               \
    static Type A() { return a; }                                      \
    static Type B() { return b; }                                      \
    static constexpr const char* kWrongJson = wrongJson;               \
    static constexpr const char* kWrongMessage = wrongMessage;         \
  };

SETTING_SAMPLES(bool, false, true, "1", "value is not a boolean")
SETTING_SAMPLES(char, 'a', static_cast<char>(-7), "\"a\"", "value is not an integer")
SETTING_SAMPLES(int, 7, -2147483647 - 1, "2.5", "value is not a 32-bit integer")
SETTING_SAMPLES(long long, 1LL << 40, -5LL, "1.5", "value is not a 64-bit integer")
SETTING_SAMPLES(unsigned char, 3, 250, "-1", "value is not an unsigned integer")
SETTING_SAMPLES(unsigned int, 4000000000u, 1u, "-1", "value is not an unsigned integer")
SETTING_SAMPLES(unsigned long long, 1ULL << 63, 2ULL, "-1", "value is not an unsigned 64-bit integer")
SETTING_SAMPLES(float, 0.1f, -2.5f, "\"x\"", "value is not a number")
SETTING_SAMPLES(double, 0.1, 1e300, "\"x\"", "value is not a number")
SETTING_SAMPLES(std::string, std::string("left"), std::string("ri\0ght", 6), "5", "value is not a string")
SETTING_SAMPLES(ValueKey, ValueKey(1.25), ValueKey(-7.5), "true", "value is not a number")
// A point that is not a complete object reads as (0, 0); it has no wrong kind.
SETTING_SAMPLES(PairF, PairF(ValueKey(1.0), ValueKey(2.0)), PairF(ValueKey(-3.5), ValueKey(0.25)), nullptr, nullptr)
SETTING_SAMPLES(ColorValue, ColorValue(1, 2, 3, 4, true), ColorValue(250, 128, 0, 255, false), "{\"r\":1}",
                "value is not in the form of its value type")
// Positions, sizes and rectangles that do not read whole read as the type's default; they
// have no wrong kind.
SETTING_SAMPLES(PixPos, PixPos(0.1f, 0.2f), PixPos(0.9f, 0.75f), nullptr, nullptr)
SETTING_SAMPLES(PixSize, PixSize(0.3f, 0.4f, true), PixSize(1.0f, 2.0f, false), nullptr, nullptr)
SETTING_SAMPLES(PixRect, PixRect(0.1f, 0.2f, 0.3f, 0.4f), PixRect(0.0f, 0.0f, 1.0f, 1.0f), nullptr, nullptr)
SETTING_SAMPLES(Range, Range(1.0, 2.0), Range(-3.0, 4.5), "{\"start\":1}", "value is not in the form of its value type")
SETTING_SAMPLES(HHMMSS, HHMMSS(1, 2, 3), HHMMSS(0, 0, 7), "{\"hh\":1,\"mm\":2,\"ss\":3.5}",
                "value is not in the form of its value type")
SETTING_SAMPLES(Scale, Scale(1.0f, 1.0f), Scale(2.0f, 0.5f), "5", "value is not in the form of its value type")
SETTING_SAMPLES(Angle, Angle(45.0f), Angle(-30.0f), "{}", "value is not in the form of its value type")
SETTING_SAMPLES(Offset, Offset(1.0f, 45.0f), Offset(2.0f, -90.0f), "5", "value is not in the form of its value type")
SETTING_SAMPLES(IntArray, IntArray(std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3})),
                IntArray(std::make_shared<std::vector<int32_t>>()), "{}", "value is not in the form of its value type")
SETTING_SAMPLES(FloatArray, FloatArray(std::make_shared<std::vector<float>>(std::vector<float>{0.5f})),
                FloatArray(std::make_shared<std::vector<float>>(std::vector<float>{1.5f, -2.25f})), "[\"a\"]",
                "value is not in the form of its value type")

#undef SETTING_SAMPLES

inline ColorValuePair SamplePair(bool gradual, double rotate, ColorValue start, ColorValue end) {
  ColorValuePair pair;
  pair.changingGradual = gradual;
  pair.rotate = ValueKey(rotate);
  pair.start = start;
  pair.end = end;
  return pair;
}

template <>
struct Samples<ColorValuePair> {
  static ColorValuePair A() { return ColorValuePair(); }
  static ColorValuePair B() { return SamplePair(true, 90.0, ColorValue(10, 20, 30, 40), ColorValue(200, 100, 50, 255)); }
  static constexpr const char* kWrongJson = "[]";
  static constexpr const char* kWrongMessage = "value is not an object";
};

inline Segments SampleSegments(int32_t select, std::vector<std::string> titles) {
  auto items = std::make_shared<std::vector<SegmentItem>>();
  for (const std::string& title : titles) {
    items->push_back(SegmentItem{"", title, static_cast<int32_t>(items->size()), true, true});
  }
  return Segments(select, items);
}

template <>
struct Samples<Segments> {
  static Segments A() { return SampleSegments(0, {"Left", "Right"}); }
  static Segments B() { return SampleSegments(2, {"Top", "Middle", "Bottom"}); }
  static constexpr const char* kWrongJson = "5";
  static constexpr const char* kWrongMessage = "value is not in the form of its value type";
};

// Resources by path only: the test host resolves no uuid.
inline SettingResource SampleResource(const std::string& path, bool decode, int32_t type) {
  SettingResource resource;
  resource.path = path;
  resource.decode = decode;
  resource.type = type;
  return resource;
}

template <>
struct Samples<SettingResource> {
  static SettingResource A() { return SampleResource("back.png", true, 1); }
  static SettingResource B() { return SampleResource("sound/rain.wav", false, 2); }
  // An incomplete reference reads as the default reference: no wrong kind.
  static constexpr const char* kWrongJson = nullptr;
  static constexpr const char* kWrongMessage = nullptr;
};

}  // namespace settingtest
