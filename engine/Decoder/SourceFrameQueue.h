#pragma once
// SourceFrameQueue: the pipeline frame queue that carries decoded media frames by frame index.
// Its pops never return null: a marker, a disabled queue or an empty source frame all come
// back as a new end-marker media frame.
//
// Threads: as Pipeline::FrameQueue (any number of producers and consumers).

#include <memory>

#include "Decoder/MediaFrame.h"
#include "SecureThread/PipelineFrameQueue.h"

class SourceFrameQueue : public Pipeline::FrameQueue {
 public:
  class SourceFrame : public Pipeline::Frame {
   public:
    SourceFrame();
    SourceFrame(unsigned long long index, std::shared_ptr<MediaFrame> frame);
    ~SourceFrame() override;

    std::shared_ptr<MediaFrame> frame;
  };

  explicit SourceFrameQueue(int maxSize);
  ~SourceFrameQueue();

  bool Push(unsigned long long index, std::shared_ptr<MediaFrame> frame);
  // The next media frame at or after index, or an end marker once index is done.
  std::shared_ptr<MediaFrame> Pop(unsigned long long index);
  // Blocking pop of the front frame; *index (when given) becomes its frame index, or 0 for an
  // end marker. Only a stored end (a null media frame pushed here) is seen: an end marker pushed
  // with PushEnd moves the done index, which only the indexed pop answers, so a consumer that
  // waits for the end of a decoder's request pops by the request's key.
  std::shared_ptr<MediaFrame> Pop(unsigned long long* index);
};
