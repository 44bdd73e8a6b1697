#pragma once
// The demuxer of every file handle that FFmpeg opened: AVDemuxer's own reading through the
// handle's libavformat context, unchanged.

#include "Decoder/FFmpegDecoder/Demuxer/AVDemuxer.h"

class FFmpegDemuxer : public AVDemuxer {
 public:
  FFmpegDemuxer() = default;
  ~FFmpegDemuxer() override;
};
