#pragma once
// VideoReverse: the reverse-playback stage of the video chain. The decoder feeds it reverse
// chunks decoded forwards (each chunk earlier than the last, each optionally closed by an end
// marker); it collects a chunk and hands it on newest first. Frames at or after the boundary
// (the oldest frame of the batch emitted last) were emitted already and are dropped.
//
// Threads: SetEmitWhileCollecting by the owner before Start; Process, Reset and Finish on the
// stage's thread (see AVProcessor).

#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder/FFmpegDecoder/AVProcessor.h"
#include "Decoder/FFmpegDecoder/ReverseFrameBuffer.h"

class VideoReverse : public AVProcessor {
 public:
  VideoReverse();
  ~VideoReverse() override;

  // With it the first batch of a request is also passed on at once, in forward order, so the
  // consumer has a picture before the whole chunk is decoded.
  void SetEmitWhileCollecting(bool emit) { emitWhileCollecting_ = emit; }

  int Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) override;
  void Reset() override;
  void Finish() override;

 private:
  bool emitWhileCollecting_ = false;
  // Stage thread only (Reset runs before the thread starts).
  bool batchStart_ = false;
  int64_t boundaryPts_ = 0;  // deliberately kept across requests
  ReverseFrameBuffer cache_;
};
