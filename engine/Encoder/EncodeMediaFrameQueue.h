#pragma once
// EncodeMediaFrameQueue: the sink at the end of every encode-filter chain. It runs no thread:
// frames pushed into it wait in its output queue until the encoder's thread pops them.
//
// Threads: PushFrame on the last filter's thread, PopFrame on the encoder's thread, Start/Stop
// on the owner's.

#include "Encoder/EncodeFilter.h"

class EncodeMediaFrameQueue : public EncodeFilter {
 public:
  EncodeMediaFrameQueue() = default;
  ~EncodeMediaFrameQueue() override;

  bool Start() override;
  void Stop() override;
  bool PushFrame(std::shared_ptr<MediaFrame> frame) override;
  std::shared_ptr<MediaFrame> Process(std::shared_ptr<MediaFrame> frame) override { return frame; }
  // Blocks; empty when the queue is closed, or its stream ended and it is drained.
  std::shared_ptr<MediaFrame> PopFrame();

 protected:
  void Run() override {}

 private:
  SecureQueue<MediaFrame> outputQueue_{2};
};
