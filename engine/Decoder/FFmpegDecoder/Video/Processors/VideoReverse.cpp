#include "Decoder/FFmpegDecoder/Video/Processors/VideoReverse.h"

#include "Decoder/VideoFrame.h"

namespace {

constexpr const char* kLastValidFrame = "LastValidFrame";

void SetLastValid(const std::shared_ptr<MediaFrame>& frame, bool value) {
  if (auto video = std::dynamic_pointer_cast<VideoFrame>(frame)) video->SetFlag(kLastValidFrame, value);
}

}  // namespace

VideoReverse::VideoReverse() : AVProcessor("VideoReverse", 100), cache_(10000) {}

VideoReverse::~VideoReverse() { Shutdown(); }

void VideoReverse::Reset() { batchStart_ = true; }

void VideoReverse::Finish() {
  cache_.Clear();
  batchStart_ = true;
}

int VideoReverse::Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  SetLastValid(frame, false);
  const std::shared_ptr<MediaFrame> oldest = cache_.Front();
  const std::shared_ptr<MediaFrame> newest = cache_.Back();
  const bool marker = frame && frame->GetFlag();

  // Within a chunk pts rise; a lower one starts the next (earlier) chunk.
  if (frame && !marker && (!newest || frame->GetPts() >= newest->GetPts()) &&
      (batchStart_ || frame->GetPts() < boundaryPts_)) {
    cache_.Push(frame);
    if (batchStart_ && emitWhileCollecting_) {
      outFrames.push_back(std::move(frame));
      return 0;
    }
    return -1;
  }

  const int result = !frame ? -3 : (cache_.IsEmpty() ? -1 : 0);
  while (std::shared_ptr<MediaFrame> cached = cache_.PopBack()) outFrames.push_back(std::move(cached));

  // The frame that ended the batch starts the next one when it lies before the batch just
  // emitted. Compared with that batch, not with the boundary of the batch before: that one may
  // be stale (0 on the first batch, or another request's) and would lose the frame.
  const int64_t limit = oldest ? oldest->GetPts() : boundaryPts_;
  if (frame && !marker && frame->GetPts() < limit) cache_.Push(frame);
  // The newest frame is the first one the consumer sees of this batch.
  if (marker) SetLastValid(newest, true);
  if (oldest) boundaryPts_ = oldest->GetPts();
  batchStart_ = false;
  return result;
}
