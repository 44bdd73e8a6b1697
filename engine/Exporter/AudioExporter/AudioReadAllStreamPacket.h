#pragma once
// AudioReadAllStreamPacket: the compressed packets of every audio stream of a file for a stream
// copy, interleaved by timestamp, cut at the end of the range and rebased to its start: pts and
// dts leave counted in samples from the cut start (time base 1/sample rate of their stream).
// Times in are seconds on the source timeline.
//
// Threads: no lock; everything runs on the audio exporter's packet worker.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Exporter/AudioExporter/AudioReadPacket.h"

class AudioReadSingleStreamPacket {
 public:
  ~AudioReadSingleStreamPacket();

  bool open(const std::string& path, int index, double cutStart, double cutEnd, double streamStart,
            double readStart);
  // Reads the next packet ahead into pending unless one is there or the stream has ended.
  void fillPacket();

  bool ended = false;
  int sampleRate = 0;
  int64_t endPts = 0;   // stream time base
  int64_t lastPts = 0;  // pts of the last packet accepted into pending
  AVRational timeBase{0, 1};
  TrackedPacket pending;
  std::unique_ptr<AudioReadPacket> reader;
};

class AudioReadAllStreamPacket {
 public:
  bool open(const std::string& path, double cutStart, double cutEnd, double streamStart, double readStart);
  // Null when every stream has ended (see failed() for a read failure).
  TrackedPacket readPacket();
  // The position of the stream that lags most, within the range (seconds).
  double getCurrentTime() const;
  // A stream stopped on read errors rather than at its end.
  bool failed() const;

  std::vector<std::unique_ptr<AudioReadSingleStreamPacket>> readers;
  double cutStart = 0;
  double cutEnd = 0;
  double streamStart = 0;
  double readStart = 0;
  int curSampleRate = 0;  // of the stream of the last packet handed out
};
