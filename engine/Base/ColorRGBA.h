#pragma once
// A colour of four floats, each nominally 0 to 1, as documents store them.
struct ColorRGBA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};
