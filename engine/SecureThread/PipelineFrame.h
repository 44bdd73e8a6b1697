#pragma once
// Pipeline::Frame: the base of everything that travels through a Pipeline::FrameQueue. The
// queue stamps the frame index on it; a frame whose flag is set is a marker: it carries nothing
// and says that nothing more is to come up to its index.
//
// Threads: index and flag are written before the frame is handed over (the queue's mutex
// orders the hand-over); afterwards the frame is read by its consumer.

#include <cstdint>

namespace Pipeline {

class Frame {
 public:
  explicit Frame(bool flag = false);
  virtual ~Frame();

  virtual bool GetFlag() const;
  virtual void SetFlag(bool flag);

  uint64_t GetIndex() const { return index_; }
  void SetIndex(uint64_t index) { index_ = index; }

 private:
  uint64_t index_ = 0;
  bool flag_;
};

}  // namespace Pipeline
