#pragma once
// EncodeFilter: one stage of the frame chain in front of a video encoder. Its thread pops a
// frame from the input queue, transforms it (Process) and pushes the result into the next
// filter; an empty frame pointer is the end mark and travels down the chain whatever ended the
// loop (end of input, a refused push, an exception from Process, a stop). An exception's text is
// kept as the filter's failure, so that the end it causes is not taken for the input's end.
//
// Threads: Start/Stop/SetNext on the owner's thread; PushFrame on the upstream thread; Process
// on the filter's own thread. Start brings up the successor before this thread, so a chain
// comes up from its sink backwards; Stop closes the input queue (waking every waiter), stops
// the successor, then joins.

#include <memory>
#include <mutex>
#include <string>

#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class IEncoderConfig;
class MediaFrame;

class EncodeFilter : public SecureThread {
 public:
  EncodeFilter();
  ~EncodeFilter() override;

  // Asked while a chain is built; a filter that answers false is left out.
  virtual bool IsReady(std::shared_ptr<IEncoderConfig> config);
  // False while running or without a successor.
  virtual bool Start();
  virtual void Stop();
  // Blocks while the input queue is full and open; false when it is closed or finished.
  virtual bool PushFrame(std::shared_ptr<MediaFrame> frame);
  // An empty result is the end mark for the filters downstream.
  virtual std::shared_ptr<MediaFrame> Process(std::shared_ptr<MediaFrame> frame) = 0;

  void SetNext(EncodeFilter* next) { next_ = next; }
  EncodeFilter* Next() const { return next_; }
  // Why Process failed in this run, empty when it has not. Set before the end mark goes down, so
  // that a reader who has seen the end mark sees it.
  std::string Failure();

 protected:
  void Run() override;

  SecureQueue<MediaFrame> inputQueue_{2};
  EncodeFilter* next_ = nullptr;  // not owned
  std::string name_;              // thread name; "EncodeFilter" when empty

 private:
  // Guards failure_; taken alone.
  std::mutex failureMutex_;
  std::string failure_;
};
