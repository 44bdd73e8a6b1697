#pragma once
// What the displays of this machine offer for extended-range (HDR) output. The desktop views on
// this platform draw into off-screen textures that the UI composes in SDR, and neither Qt nor X11
// reports extended-range headroom, so the query finds no screen with it: edr 1.0625, ref and pot
// -1, and HDR preview is never offered.
// Threads: any; the query runs once per process and later callers wait for its result.

#include <utility>

// Largest extended-range component values over the screens; -1 where no screen reports one.
struct DisplayEDRInfo {
  double edr = -1;  // current headroom, raised to at least 1.0625
  double ref = -1;  // reference headroom
  double pot = -1;  // potential headroom
};

// The process-wide record, filled on the first call; logs "Query Info: edr:%g, ref:%g, pot:%g".
const DisplayEDRInfo& QueryDisplayEDR();
// Whether any display can show values above SDR white (pot above 1); logs
// "Display support hdr mode:%d" on every call.
bool IsDisplayHDRSupported();
// Writes pot and 1.0.
void GetDisplayEDRRange(float* potential, float* reference);
// (largest potential extended-range headroom of the displays, reference 1.0); the headroom is
// 1.0 where no display offers more.
std::pair<float, float> DisplayLuminanceRange();
