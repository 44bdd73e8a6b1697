#pragma once
// One keyframe of a setting: how the value travels on to the next keyframe, and the value.

#include <cstdint>

// Interpolation kinds; the numbers are saved in projects as "intp".
// TODO(reconcile): moves to plugin_base/SettingInterpolationType.h once that lands.
enum SettingInterpolationType : int32_t {
  INTERPOLATION_HOLD = 0,
  INTERPOLATION_LINEAR = 240,
  INTERPOLATION_SINE_IN = 241,
  INTERPOLATION_SINE_OUT = 242,
  INTERPOLATION_SINE_IN_OUT = 243,
  INTERPOLATION_QUAD_IN = 244,
  INTERPOLATION_QUAD_OUT = 245,
  INTERPOLATION_QUAD_IN_OUT = 246,
  INTERPOLATION_CUBIC_IN = 247,
  INTERPOLATION_CUBIC_OUT = 248,
  INTERPOLATION_CUBIC_IN_OUT = 249,
  INTERPOLATION_QUART_IN = 250,
  INTERPOLATION_QUART_OUT = 251,
  INTERPOLATION_QUART_IN_OUT = 252,
  INTERPOLATION_QUINT_IN = 253,
  INTERPOLATION_QUINT_OUT = 254,
  INTERPOLATION_QUINT_IN_OUT = 255,
  INTERPOLATION_EXPO_IN = 256,
  INTERPOLATION_EXPO_OUT = 257,
  INTERPOLATION_EXPO_IN_OUT = 258,
  INTERPOLATION_CIRC_IN = 259,
  INTERPOLATION_CIRC_OUT = 260,
  INTERPOLATION_CIRC_IN_OUT = 261,
  INTERPOLATION_BACK_IN = 262,
  INTERPOLATION_BACK_OUT = 263,
  INTERPOLATION_BACK_IN_OUT = 264,
  INTERPOLATION_ELASTIC_IN = 265,
  INTERPOLATION_ELASTIC_OUT = 266,
  INTERPOLATION_ELASTIC_IN_OUT = 267,
  INTERPOLATION_BOUNCE_IN = 268,
  INTERPOLATION_BOUNCE_OUT = 269,
  INTERPOLATION_BOUNCE_IN_OUT = 270,
};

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
