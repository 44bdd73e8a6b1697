/*
 * Collects forward-decoded audio frames and hands each run on in reverse, with Process deciding
 * when a run is over and Emit emptying the buffer and moving the boundary.
 */
#include "Decoder/FFmpegDecoder/Audio/AudioReverseProcessor.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include "Decoder/MediaFrame.h"

AudioReverseProcessor::AudioReverseProcessor()
    : AVProcessor("AudioReverseProcessor"), buffer_(1000), boundaryPts_(AV_NOPTS_VALUE) {}

AudioReverseProcessor::~AudioReverseProcessor() { Shutdown(); }

void AudioReverseProcessor::Finish() { buffer_.Clear(); }

int AudioReverseProcessor::Process(std::shared_ptr<MediaFrame> frame,
                                   std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  const std::shared_ptr<MediaFrame> newest = buffer_.Back();
  if (!frame) {
    Emit(outFrames);
    return -3;
  }
  if (frame->GetFlag()) {
    Emit(outFrames);
    return -1;
  }
  if (newest && frame->GetPts() < newest->GetPts()) Emit(outFrames);
  buffer_.Push(std::move(frame));
  return -1;
}

void AudioReverseProcessor::Emit(std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  const std::shared_ptr<MediaFrame> oldest = buffer_.Front();
  if (!oldest) return;
  while (std::shared_ptr<MediaFrame> frame = buffer_.PopBack()) {
    // Example: the run 100, 120, 140 goes out as 140, 120, 100 and sets the boundary to 100. If
    // 60, 80, 100 follows, 100 is dropped and 80, 60 go out.
    if (boundaryPts_ == AV_NOPTS_VALUE || frame->GetPts() < boundaryPts_) outFrames.push_back(std::move(frame));
  }
  boundaryPts_ = oldest->GetPts();
}
