/*
 * Clamps colour channels to the unit range and parses "#rrggbb" text into a colour.
 */
#include "OpenGL/PlayerColorF.h"

namespace {

// The tolerance of the engine's tolerant comparisons.
constexpr double kTolerance = 1e-9;

float ClampChannel(float value) {
  // Both tests are negated so that a NaN fails the first one and becomes 0.
  const double v = value;
  if (!(v > 0.0 && v - 0.0 > kTolerance)) return 0.0f;
  if (!(v < 1.0 && 1.0 - v > kTolerance)) return 1.0f;
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The not-set mark is lost here: an alpha of -1 becomes 0, which IsValid accepts.
PlayerColorF PlayerColorF::Clamp() const {
  return PlayerColorF(ClampChannel(r), ClampChannel(g), ClampChannel(b), ClampChannel(a));
}

PlayerColorF ColorFromHexString(const std::string& text, float alpha) {
  const PlayerColorF black(0.0f, 0.0f, 0.0f, 1.0f);
  if (text.size() != 7 || text[0] != '#') return black;
  float channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexValue(text[1 + 2 * i]);
    const int low = HexValue(text[2 + 2 * i]);
    if (high < 0 || low < 0) return black;
    // Two digits make one byte: "80" gives (16 * 8 + 0) / 255, about 0.502.
    channels[i] = static_cast<float>((16.0 * high + low) / 255.0);
  }
  if (alpha > 1.0f) alpha = 1.0f;
  if (alpha < 0.0f) alpha = 0.0f;
  return PlayerColorF(channels[0], channels[1], channels[2], alpha);
}
