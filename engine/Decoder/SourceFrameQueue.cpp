/*
 * Wraps each media frame in an indexed source frame for the base queue and unwraps it on the way
 * out. Both pops go through MediaFrameOf, so consumers test GetFlag on the result instead of
 * checking for null.
 */
#include "Decoder/SourceFrameQueue.h"

namespace {

std::shared_ptr<MediaFrame> MediaFrameOf(const std::shared_ptr<SourceFrameQueue::SourceFrame>& source) {
  if (!source || source->GetFlag() || !source->frame) return MediaFrame::CreateEnd();
  return source->frame;
}

}  // namespace

SourceFrameQueue::SourceFrame::SourceFrame() : Pipeline::Frame(false) {}

SourceFrameQueue::SourceFrame::SourceFrame(unsigned long long index, std::shared_ptr<MediaFrame> frame)
    : Pipeline::Frame(false), frame(std::move(frame)) {
  SetIndex(index);
}

SourceFrameQueue::SourceFrame::~SourceFrame() = default;

SourceFrameQueue::SourceFrameQueue(int maxSize) : Pipeline::FrameQueue(static_cast<unsigned long long>(maxSize)) {}

SourceFrameQueue::~SourceFrameQueue() = default;

bool SourceFrameQueue::Push(unsigned long long index, std::shared_ptr<MediaFrame> frame) {
  auto source = std::make_shared<SourceFrame>(index, std::move(frame));
  // Qualified because the Push and Pop declared in this class hide the base class's functions of
  // the same names.
  return Pipeline::FrameQueue::Push(index, source);
}

std::shared_ptr<MediaFrame> SourceFrameQueue::Pop(unsigned long long index) {
  return MediaFrameOf(Pipeline::FrameQueue::Pop<SourceFrame>(index));
}

std::shared_ptr<MediaFrame> SourceFrameQueue::Pop(unsigned long long* index) {
  if (index) *index = 0;
  std::shared_ptr<SourceFrame> source = Pipeline::FrameQueue::Pop<SourceFrame>();
  std::shared_ptr<MediaFrame> frame = MediaFrameOf(source);
  // Repeats the conditions of MediaFrameOf, so an index is reported only with a real source frame.
  // Push accepts index 0 as well, so 0 alone does not mean the end; the frame's flag does.
  if (index && source && !source->GetFlag() && source->frame) *index = source->GetIndex();
  return frame;
}
