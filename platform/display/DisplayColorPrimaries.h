#pragma once
// The main screen's colorant primaries and white point, as the screen's ICC profile states them.
// Colour managers publish that profile on the X root window (the "_ICC_PROFILE" property); where
// none is published, or there is no X display, nothing is filled.
// Threads: any; each call opens its own connection to the X server.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MacOS {
// Red, green, blue and white point, each as the XYZ components of its profile tag.
struct ColorPrimaries {
  struct Entry {
    bool valid = false;
    float X = 1.0f;
    float Y = 1.0f;
    float Z = 1.0f;
  };
  Entry entries[4];  // red, green, blue, white point
};

// A screen profile larger than this is refused unread: real display profiles are a few KiB.
constexpr size_t kMaxScreenProfileBytes = 4u << 20;

// Fills the entries from the profile's red, green and blue colorant tags and its media white
// point tag. An entry is valid only when its tag holds exactly 20 bytes starting with "XYZ ";
// otherwise it is marked not valid and keeps its numbers. Data that is no ICC profile fills
// nothing and answers false.
bool ReadColorPrimariesFromICC(const uint8_t* data, size_t size, ColorPrimaries& primaries);

// The default screen's root-window "_ICC_PROFILE"; empty without an X display, without the
// property, or when it is larger than kMaxScreenProfileBytes.
std::vector<uint8_t> ReadScreenICCProfile();

// The two above together: the main screen's primaries, or nothing filled.
void GetDisplayColorPrimaries(ColorPrimaries& primaries);
}  // namespace MacOS
