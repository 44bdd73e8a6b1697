#pragma once
// The hardware encoders one device offers, and the map the export configuration keeps of them.

#include <map>

#include "Encoder/EncoderEnums.h"

struct HwEncoderCap {
  bool h264 = false;
  bool h265 = false;
  bool av1 = false;
  bool prores = false;
  bool extra = false;  // carried along, never consulted when an encoder is chosen
};

using HwEncoderCapMap = std::map<HW_ENCODE_DEVICE, HwEncoderCap>;
