#pragma once
// AudioReverseProcessor: the reverse-playback stage of the audio chain. Frames arrive in
// forward-decoded runs, each earlier than the last; a run is handed on newest first when the
// next run starts (a lower pts), at a marker or at the end of input. Frames at or after the
// boundary (the oldest frame of the run emitted last) were emitted already and are dropped.
// Only the order of frames changes; the samples inside a frame keep their order.
//
// Threads: as AVProcessor.

#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder/FFmpegDecoder/AVProcessor.h"
#include "Decoder/FFmpegDecoder/ReverseFrameBuffer.h"

class AudioReverseProcessor : public AVProcessor {
 public:
  AudioReverseProcessor();
  ~AudioReverseProcessor() override;

  int Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) override;
  void Reset() override {}
  void Finish() override;

 private:
  void Emit(std::vector<std::shared_ptr<MediaFrame>>& outFrames);

  ReverseFrameBuffer buffer_;
  // Stage thread only.
  int64_t boundaryPts_;  // AV_NOPTS_VALUE until a run was emitted
};
