#pragma once
// One stop of a colour gradient, and the gradient's text form, which the title values keep in
// their JSON: "[#AARRGGBB-position,...]", stops in list order (a gradient is never sorted).
// The text is the same whatever the process locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GradientPoint {
  uint32_t colour = 0xFF000000u;  // AARRGGBB
  float position = 0.0f;          // normally 0 to 1

  bool operator==(const GradientPoint& other) const { return colour == other.colour && position == other.position; }
};

// "" for no stops; otherwise each stop as "#AARRGGBB-%g", comma-separated, in brackets.
std::string GradientPointsToString(const std::vector<GradientPoint>& gradient);
// No stops unless the text opens with "[" and ends with "]". Reading ends at the first empty
// stop text ("[]", a trailing comma). A stop is "#" and up to four hexadecimal pairs (alpha,
// red, green, blue), then "-" and the position; the parts that cannot be read keep alpha FF,
// red, green and blue 0, position 0, and the stop is kept.
std::vector<GradientPoint> ParseGradientPoints(const std::string& text);
std::vector<GradientPoint> ParseGradientPoints(const char* text, size_t length);
// Opaque black at 0, then opaque white at 1.
void ResetToDefaultGradient(std::vector<GradientPoint>& gradient);
