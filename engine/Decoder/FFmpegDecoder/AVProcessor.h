#pragma once
// AVProcessor: one link of a frame-processing chain. A named thread takes frames from a small
// input queue, turns each into zero or more output frames (Process) and hands them to its sink:
// the next link's input or the request's output queue. A null frame is the end of input: it
// travels down the chain, each link finishing (and draining) before it passes it on.
//
// Result codes of Process, Push and FrameSink::Deliver: 0 success, -1 more input needed (no
// error), -3 end of stream, -4 and -5 failure. -3, -4 and -5 are terminal: they end the thread.
//
// Threads: Start, Stop and JoinChain are called by the owner; Push by the upstream link (or the
// owner for the first link); Process, Reset and Finish run on the processor's thread (Reset
// also in Start, while the thread is not running).
// Shutdown: Stop(true) on the first link aborts the chain; JoinChain then joins every link.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Decoder/FFmpegDecoder/FrameSink.h"
#include "Decoder/MediaFrame.h"
#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class FileHandle;

class AVProcessor : public SecureThread {
 public:
  // threadName: kept as given (a static text).
  explicit AVProcessor(const char* threadName, uint64_t inputCapacity = 2);
  ~AVProcessor() override;

  static bool IsTerminal(int result) { return result == -3 || result == -4 || result == -5; }

  // Waits for the previous run to end, opens the input, calls Reset, stores the request's
  // values and the sink (not owned: it must outlive the run) and starts the thread.
  bool Start(std::shared_ptr<FileHandle> fileHandle, int64_t startPts, int64_t endPts, int64_t durationPts,
             FrameSink* sink);
  // Queues the frame (waiting for room). -3 when the end of input was pushed already (the frame
  // is dropped), -5 when the input is closed. The end of input (null) waits for the thread to
  // finish and is then delivered to the sink when one is still set.
  int Push(std::shared_ptr<MediaFrame> frame);
  // Without abort: ends the input and waits until the thread has drained it. With abort: drops
  // the queued frames, aborts the next link and asks the thread to stop (and Finish) without
  // waiting. Either way the file handle is let go.
  void Stop(bool abort);
  // Aborts and joins the following links, then waits for this thread to end.
  void JoinChain();
  // What the upstream link delivers into: this processor's input.
  FrameSink* InputSink() { return &inputSink_; }
  const char* ThreadName() const { return threadName_; }

  // The base passes the frame on unchanged.
  virtual int Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames);
  virtual void Reset() {}
  virtual void Finish() {}

 protected:
  void Run() override;
  // Ends the thread for good without processing anything more. Subclasses call it first in
  // their destructor, before the state their Process uses goes away.
  void Shutdown();
  FrameSink* Sink();
  std::shared_ptr<FileHandle> GetFileHandle();

  // Fixed after construction.
  const char* const threadName_;
  FrameSink inputSink_;

  // Written by Start before the thread runs; the thread reads them.
  int64_t startPts_ = 0;
  int64_t endPts_ = 0;
  int64_t durationPts_ = 0;

  SecureQueue<MediaFrame> input_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> endPushed_{false};  // the end of input was queued

 private:
  // Guards sink_ and fileHandle_.
  std::mutex sinkMutex_;
  FrameSink* sink_ = nullptr;  // not owned
  std::shared_ptr<FileHandle> fileHandle_;
};
