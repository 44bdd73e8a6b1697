/*
 * Sends pushes and pops straight to the output queue; Start and Stop only open and close it,
 * leaving the inherited input queue and thread unused.
 */
#include "Encoder/EncodeMediaFrameQueue.h"

#include "Decoder/MediaFrame.h"

EncodeMediaFrameQueue::~EncodeMediaFrameQueue() { outputQueue_.Enabled(false); }

bool EncodeMediaFrameQueue::Start() {
  outputQueue_.Enabled(true);
  return true;
}

void EncodeMediaFrameQueue::Stop() { outputQueue_.Enabled(false); }

bool EncodeMediaFrameQueue::PushFrame(std::shared_ptr<MediaFrame> frame) { return outputQueue_.Push(std::move(frame)); }

std::shared_ptr<MediaFrame> EncodeMediaFrameQueue::PopFrame() { return outputQueue_.Pop(); }
