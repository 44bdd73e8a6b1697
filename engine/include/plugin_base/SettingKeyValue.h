#pragma once
// One keyframe of a setting: how the value travels on to the next keyframe, and the value.

#include <cstdint>

#include "plugin_base/SettingInterpolationType.h"

// True for linear and the thirty easing kinds, the kinds that must be mirrored when time
// runs the other way.
inline bool IsEasingInterpolation(int kind) { return kind >= INTERPOLATION_LINEAR && kind <= INTERPOLATION_BOUNCE_IN_OUT; }

template <typename T>
struct SettingKeyValue {
  SettingKeyValue(SettingInterpolationType kind, const T& v) : intp(kind), value(v) {}
  SettingKeyValue(const SettingKeyValue&) = default;
  SettingKeyValue& operator=(const SettingKeyValue&) = default;

  // Kinds read from JSON are kept as they come, whether or not the enumeration lists them.
  SettingInterpolationType intp;
  T value;
  // Set only on the two keys a block stretch adds around an inserted held span; never saved.
  bool stretchHold = false;
};
