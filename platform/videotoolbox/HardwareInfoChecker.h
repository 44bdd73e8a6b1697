#pragma once
// HardwareInfoChecker: can this machine encode a codec at a frame size on dedicated hardware?
// Asked by opening libavcodec's VAAPI encoder of the codec on the default render node; decoding
// is never tried. Nothing is cached: every call probes the machine as it is.
//
// Threads: no shared state; any thread.

#include <cstdint>

class HardwareInfoChecker {
 public:
  // codecType is a four-character code, first character in the most significant byte: 'avc1'
  // (H.264), 'hvc1' (HEVC), 'av01' (AV1); any other ('aprn', ProRes RAW) has no hardware encoder
  // here. The size is truncated toward zero. False on every failure, with nothing logged.
  static bool isHardwareDecoderSupported(uint32_t codecType, double width, double height);
};
