#pragma once
// Hardware decoding kinds a decode task can ask for. A file handle remembers the kinds that
// failed on its file so later tasks fall back to software decoding.

#include <cstdint>

enum DECODER_HARDWARE : int32_t {
  // 0 to 2 are hardware choices that the FFmpeg video decoder serves.
  DECODER_HARDWARE_VIDEOTOOLBOX = 3,
  DECODER_HARDWARE_NONE = 4,  // software decoding; never recorded as failed
};
