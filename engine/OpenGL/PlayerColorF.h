#pragma once
// PlayerColorF: the engine's colour value of four floats in 0..1. A negative alpha (or a NaN
// one) marks a colour that is not set; callers write (-1, -1, -1, -1) for that.
// Threads: plain value type.

#include <string>

class PlayerColorF {
 public:
  PlayerColorF() = default;
  PlayerColorF(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

  bool IsValid() const { return a >= 0.0f; }
  // Every channel clamped to [0, 1]; a channel within 1e-9 of a bound takes the bound.
  PlayerColorF Clamp() const;

  bool operator==(const PlayerColorF& other) const = default;

  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// "#rrggbb" (either case) with the given alpha clamped to [0, 1]; any other text gives
// opaque black.
PlayerColorF ColorFromHexString(const std::string& text, float alpha);
