#pragma once
// EncodeFilterPipeline: builds, links, starts, feeds and stops a chain of encode filters that
// ends in its sink. The concrete pipeline owns the working filters; the list only borrows them.
//
// Threads: Init/Stop on the encoder's owner thread, PushFrame on the frame sender's, PopFrame on
// the encoder's thread.

#include <memory>
#include <string>
#include <vector>

#include "Encoder/EncodeMediaFrameQueue.h"

class AVEncoder;
class IEncoderConfig;

class EncodeFilterPipeline {
 public:
  EncodeFilterPipeline() = default;
  EncodeFilterPipeline(const EncodeFilterPipeline&) = delete;
  EncodeFilterPipeline& operator=(const EncodeFilterPipeline&) = delete;

  // Appends the chain's working filters in order; false when no chain can be built.
  virtual bool Build(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder, std::vector<EncodeFilter*>& filters) = 0;

  // Builds, links and starts the chain. False while a filter of the previous chain still runs,
  // or when Build fails (the pipeline then holds no filters and refuses every frame).
  bool Init(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder);
  bool PushFrame(std::shared_ptr<MediaFrame> frame);
  // The stop travels down the chain to the sink.
  void Stop();
  std::shared_ptr<MediaFrame> PopFrame() { return sink_.PopFrame(); }
  // The first filter's failure in this run (EncodeFilter::Failure); empty when none failed.
  std::string Failure();

 protected:
  ~EncodeFilterPipeline() = default;

  std::vector<EncodeFilter*> filters_;  // not owned; the sink last
  EncodeMediaFrameQueue sink_;
};
