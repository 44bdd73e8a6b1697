#pragma once
// Pipeline::Task: a unit of work of a Pipeline::Processor. The pipeline reads only its index,
// the frame index at which the task's frames begin: every frame the task consumes or produces
// is filed under it. Everything else belongs to the processor subclass that runs it.

#include <cstdint>

#include "SecureThread/SecureQueue.h"

namespace Pipeline {

class Task {
 public:
  explicit Task(uint64_t index) : index_(index) {}
  virtual ~Task() = default;

  uint64_t GetIndex() const { return index_; }

 private:
  uint64_t index_;
};

// Unbounded.
using TaskQueue = SecureQueue<Task>;

}  // namespace Pipeline
