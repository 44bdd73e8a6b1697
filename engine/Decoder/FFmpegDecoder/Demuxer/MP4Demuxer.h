#pragma once
// The demuxer of MP4FileHandle streams: walks the track's sample table by index and turns each
// sample into a packet, with the same times as the FFmpeg path (stream time base, counted from
// the stream's start: the composition time shifted so that sample 0 gets the pts recorded for
// the stream's first packet). Seeking lands on the sync sample at or before the time, so no
// key-frame wait is needed. Everything else (thread, queue, Start, Stop) is AVDemuxer's.
//
// Threads: as AVDemuxer; nextSample, ctsOffset and leadingSamples are written by setFileInfo
// and seek with the thread stopped or idle, and by demux on the thread.

#include <cstdint>

#include "Decoder/FFmpegDecoder/Demuxer/AVDemuxer.h"

class Mp4Track;

class MP4Demuxer : public AVDemuxer {
 public:
  MP4Demuxer() = default;
  ~MP4Demuxer() override;

  // AVDemuxer's set-up, then false for a still image, a handle without an MP4 track, or an
  // unreadable first sample.
  bool setFileInfo(std::shared_ptr<void> decodeSettings, std::shared_ptr<Resource> resource,
                   std::shared_ptr<FileHandle> fileHandle) override;

  uint32_t NextSample() const { return nextSample; }

 protected:
  bool seek(ValueKey& time) override;
  int demux(AVPacket* pkt) override;

 private:
  uint32_t nextSample = 0;     // the sample demux reads next
  int64_t ctsOffset = 0;       // added to every composition time
  int64_t leadingSamples = 0;  // taken off the index a time lookup gives
};
