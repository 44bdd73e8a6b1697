#pragma once
// Pipeline::Processor: a worker thread that runs queued tasks. Each task consumes the frames of
// its index from the processor's input frame queue, turns each into a result (Process, the
// subclass's step) and passes the results to the next processor's input. When a task ends, its
// index is marked done in the own input and passed on as an end to the next processor.
//
// Ending a pipeline: the owner disables the queues between its threads (which drops their items
// and wakes every blocked producer and consumer), stops the threads with wait, then enables the
// queues again before reuse. StopProcessing does this for the processor's own input.
//
// Threads: Push, PushFrame, StopProcessing, Reset and Shutdown are called by owners and by the
// previous stage; Process, ExecuteTask and Output run on the worker. SetOutput is called before
// the pipeline runs. A subclass destructor must end and join the thread (Shutdown) before this
// destructor runs. Lock order: the thread's mutex, then the task queue's.

#include <cstdint>
#include <memory>

#include "SecureThread/PipelineFrame.h"
#include "SecureThread/PipelineFrameQueue.h"
#include "SecureThread/PipelineTask.h"
#include "SecureThread/SecureThread.h"

namespace Pipeline {

class Processor : public SecureThread {
 public:
  // name: the thread name Push starts the thread under; not owned, must outlive the processor.
  Processor(const char* name, uint32_t inputCapacity);
  ~Processor() override;

  void SetOutput(std::shared_ptr<Processor> output);

  // Queues the task (null is ignored) and starts the thread if it is not running.
  virtual void Push(std::shared_ptr<Task> task);
  // Stamps a non-null frame with index and pushes it into the input; null or a marker completes
  // index. False when the input refuses the frame.
  virtual bool PushFrame(unsigned long long index, std::shared_ptr<Frame> frame);
  // Disables the input, stops and joins the thread, then enables the input again.
  virtual void StopProcessing();
  // Waits until the worker is idle, then forgets the current task.
  void Reset();
  // Exit without wait, then StopProcessing: the processor cannot be started again.
  void Shutdown();

  std::shared_ptr<FrameQueue> GetInput() const { return input_; }

 protected:
  void Run() override;
  // The task queue is not empty.
  bool HasWork() override;
  // NextTask.
  bool CanContinue() override;
  // With the thread's mutex held: the current task becomes the previous one and the front of
  // the task queue the current one. False when there is none.
  bool NextTask();

  // One input frame (or a marker) in, one result out; null ends the task.
  virtual std::shared_ptr<Frame> Process(std::shared_ptr<Task> task, std::shared_ptr<Frame> frame) = 0;
  virtual void ExecuteTask(std::shared_ptr<Task> task);
  // Pushes frame (null: the end of the current task's index) into the next processor's input
  // under the current task's index. False without a next processor or when it refuses.
  virtual bool Output(std::shared_ptr<Frame> frame);

  const char* name_;
  std::shared_ptr<FrameQueue> input_;
  std::shared_ptr<TaskQueue> tasks_;
  // Worker only (Reset clears currentTask_ while the worker is idle).
  std::shared_ptr<Task> currentTask_;
  std::shared_ptr<Task> previousTask_;
  std::shared_ptr<Processor> output_;  // set before the pipeline runs; null for the last stage
};

}  // namespace Pipeline

// An assertion for pipeline code: when ok is false the process stops with the failed assertion
// "0 && error" (what and detail are written to standard error first). Active in every build.
void CheckFatal(const char* what, bool ok, const char* detail);
