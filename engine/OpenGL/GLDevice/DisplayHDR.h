#pragma once
// What the displays of this machine offer for extended-range (HDR) output. The desktop views on
// this platform draw into off-screen textures that the UI composes in SDR, so no display
// reports extended range: the answers are the SDR ones.
// Threads: any.

#include <utility>

// Whether any display can show values above SDR white; logs "Display support hdr mode:%d".
bool IsDisplayHDRSupported();
// (largest potential extended-range headroom of the displays, reference 1.0); the headroom is
// 1.0 where no display offers more.
std::pair<float, float> DisplayLuminanceRange();
