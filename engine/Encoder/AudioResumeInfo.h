#pragma once
// AudioResumeInfo: what an audio encoder tells the output file writer and the audio exporter
// about the frames it takes and where each source stream starts.

#include <cstdint>
#include <map>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AudioResumeInfo {
  AVChannelLayout channelLayout{};  // copied member by member; owns no custom map
  int sampleFormat = -1;            // AVSampleFormat
  int sampleRate = 0;               // Hz
  int frameSize = 1024;             // samples per frame
  bool copyMode = false;            // set only by the stream-copy encoder
  // Source stream index -> timestamp (1/sampleRate) at which encoding of that stream starts.
  std::map<int, int64_t> startPts;
};
