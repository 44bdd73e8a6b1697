#pragma once
// HwEncoderCapProbe: which hardware encoders this machine really has, found by opening each
// device's encoder on a small frame. NVENC, AMF and QSV are asked through libavcodec by name;
// VideoToolbox through the platform layer, which stands in for it with VAAPI.
//
// Threads: no shared state of its own; any thread. A probe takes a second or so when drivers are
// present, so callers run it once at start and keep the map.

#include <functional>

#include "Encoder/HwEncoderCap.h"

class HwEncoderCapProbe {
 public:
  // Whether the device's encoder of the codec opens and takes a frame; false for a pair that has
  // no hardware encoder at all. Failures are ordinary answers and log nothing.
  using Opener = std::function<bool(HW_ENCODE_DEVICE device, VIDEO_CODEC codec)>;

  // One entry for each device 1 to 4, its H.264, H.265, AV1 and ProRes flags set where the
  // encoder opens; the fifth flag stays false. opens defaults to EncoderOpens.
  static HwEncoderCapMap Probe(const Opener& opens = {});

  static bool EncoderOpens(HW_ENCODE_DEVICE device, VIDEO_CODEC codec);
};
