/*
 * Runs one stage of a frame chain on its own thread. Push fills the input queue; Run pops from it,
 * calls Process and delivers the results to the sink, which may lead into the next stage's queue.
 * The sink and the file handle are shared by owner and thread under sinkMutex_, while aborted_
 * tells a cut run from one that drained to its end.
 */
#include "Decoder/FFmpegDecoder/AVProcessor.h"

#include "Decoder/FileHandle.h"

AVProcessor::AVProcessor(const char* threadName, uint64_t inputCapacity)
    : threadName_(threadName), input_(inputCapacity) {
  inputSink_.SetProcessor(this);
}

AVProcessor::~AVProcessor() { Shutdown(); }

void AVProcessor::Shutdown() {
  // Set before the input closes, so that a Pop returning because of the closing leads to the break
  // in Run and its null is not processed as the end of input.
  aborted_ = true;
  input_.Enabled(false);
  Exit(true);
}

bool AVProcessor::Start(std::shared_ptr<FileHandle> fileHandle, int64_t startPts, int64_t endPts, int64_t durationPts,
                        FrameSink* sink) {
  // The previous thread must be gone first: it reads the fields written below, and clearing sink_
  // is its last step, which would wipe out the new sink.
  Join();
  aborted_ = false;
  endPushed_ = false;
  input_.Enabled(true);
  Reset();
  startPts_ = startPts;
  endPts_ = endPts;
  durationPts_ = durationPts;
  {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink_ = sink;
    fileHandle_ = std::move(fileHandle);
  }
  SecureThread::Start(threadName_);
  return true;
}

int AVProcessor::Push(std::shared_ptr<MediaFrame> frame) {
  if (endPushed_) return -3;
  const bool end = frame == nullptr;
  if (!input_.Push(std::move(frame))) return -5;
  if (!end) return 0;
  endPushed_ = true;
  Join();
  // Run clears sink_ as it ends, so after a completed run this finds null and Push returns -3.
  FrameSink* sink = Sink();
  return sink ? sink->Deliver(nullptr) : -3;
}

void AVProcessor::Stop(bool abort) {
  if (!abort) {
    Push(nullptr);
  } else {
    aborted_ = true;
    input_.Enabled(false);
    // Finish stays on the thread, which calls it as it ends: here it ran beside Process.
    if (FrameSink* sink = Sink()) {
      if (AVProcessor* next = sink->NextProcessor()) next->Stop(true);
    }
    SecureThread::Stop(false);
  }
  std::lock_guard<std::mutex> lock(sinkMutex_);
  fileHandle_.reset();
}

void AVProcessor::JoinChain() {
  if (FrameSink* sink = Sink()) {
    if (AVProcessor* next = sink->NextProcessor()) {
      // The next stage is aborted before this thread is joined, since this thread may be waiting
      // inside Deliver for room in that stage's input.
      next->Stop(true);
      next->JoinChain();
    }
  }
  Join();
}

int AVProcessor::Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) {
  outFrames.push_back(std::move(frame));
  return 0;
}

FrameSink* AVProcessor::Sink() {
  std::lock_guard<std::mutex> lock(sinkMutex_);
  return sink_;
}

std::shared_ptr<FileHandle> AVProcessor::GetFileHandle() {
  std::lock_guard<std::mutex> lock(sinkMutex_);
  return fileHandle_;
}

void AVProcessor::Run() {
  int last = 0;
  // The end of input is processed exactly once, also when it arrives after the last frame was
  // taken: a stage that holds frames back gets its chance to pass them on.
  bool endProcessed = false;
  while (!IsStopRequested() && !IsTerminal(last)) {
    std::vector<std::shared_ptr<MediaFrame>> outFrames;
    if (input_.IsPopFinished()) {
      if (endProcessed || aborted_) break;
      last = Process(nullptr, outFrames);
      endProcessed = true;
    } else {
      std::shared_ptr<MediaFrame> frame = input_.Pop();
      if (aborted_) break;
      const bool end = frame == nullptr;
      last = Process(std::move(frame), outFrames);
      if (end) {
        endProcessed = true;
      } else if (input_.IsPopFinished() && !aborted_) {
        Process(nullptr, outFrames);
        endProcessed = true;
      }
    }
    FrameSink* sink = Sink();
    for (std::shared_ptr<MediaFrame>& out : outFrames) {
      // Deliver's result replaces that of Process: frames returned along with -3 are still
      // delivered, and endProcessed then ends the loop.
      last = sink ? sink->Deliver(std::move(out)) : -5;
      if (IsTerminal(last)) break;
    }
    if (endProcessed) break;
  }
  input_.Enabled(false);
  Finish();
  FrameSink* sink = Sink();
  if (sink && !sink->HasQueue() && sink->NextProcessor() && !aborted_) sink->Deliver(nullptr);
  std::lock_guard<std::mutex> lock(sinkMutex_);
  sink_ = nullptr;
}
