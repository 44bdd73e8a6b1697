#pragma once
// Reading channel count and sample rate from the ADTS header of an AAC stream's first packet,
// for streams whose codec parameters lack them.
//
// Threads: stateless; any thread, one demuxer per call.

#include <cstdint>

struct AVFormatContext;

// The fields of the first six bytes of an ADTS frame that the readers need.
struct AdtsHeader {
  uint16_t syncword = 0;            // 0xFFF in a valid header
  uint8_t protectionAbsent = 0;     // 1: no CRC follows the header
  uint8_t objectType = 0;           // MPEG-4 audio object type (profile + 1; 2 is AAC LC)
  uint8_t samplingFrequencyIndex = 0;
  uint8_t channelConfiguration = 0;  // 0: channels given in the program configuration
  uint16_t frameLength = 0;          // bytes, header included
};

class AdtsParser {
 public:
  // True when data starts an ADTS header (data holds at least six bytes); header is then
  // filled, else left as it was.
  bool ParseAdtsHeader(const uint8_t* data, AdtsHeader& header) const;

  // The rate of a sampling-frequency index; 0 for 12 and above.
  int AdtsSampleRate(uint8_t index) const;

  // Reads packets on from the demuxer's current position until one of streamIndex (an AAC
  // stream) starts with an ADTS header, then writes both outputs and returns true. False
  // when the demuxer runs out first; the outputs are then untouched. Packets read are
  // consumed: callers seek afterwards.
  bool ProbeAdtsAudioParams(AVFormatContext* context, int streamIndex, int& channels, int& sampleRate) const;
};
