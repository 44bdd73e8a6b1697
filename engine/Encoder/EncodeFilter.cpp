/*
 * Moves frames from the input queue through Process into the successor, on the filter's own
 * thread. The owner's calls meet that thread in the input queue and in the failure text, which has
 * its own lock.
 */
#include "Encoder/EncodeFilter.h"

#include <exception>

#include "Base/LogSink.h"
#include "Decoder/MediaFrame.h"

EncodeFilter::EncodeFilter() = default;

EncodeFilter::~EncodeFilter() {
  inputQueue_.Enabled(false);
  Exit(true);
}

bool EncodeFilter::IsReady(std::shared_ptr<IEncoderConfig> config) {
  (void)config;
  return true;
}

bool EncodeFilter::Start() {
  if (IsRunning()) return false;
  if (next_ == nullptr) return false;
  inputQueue_.Enabled(true);
  {
    std::lock_guard<std::mutex> lock(failureMutex_);
    failure_.clear();
  }
  next_->Start();
  return SecureThread::Start(name_.empty() ? "EncodeFilter" : name_.c_str());
}

void EncodeFilter::Stop() {
  SecureThread::Stop(false);
  inputQueue_.Enabled(false);
  // Stop the successor before joining: this thread may be blocked pushing into the successor's
  // full queue.
  if (next_ != nullptr) next_->Stop();
  Join();
}

std::string EncodeFilter::Failure() {
  std::lock_guard<std::mutex> lock(failureMutex_);
  return failure_;
}

bool EncodeFilter::PushFrame(std::shared_ptr<MediaFrame> frame) { return inputQueue_.Push(std::move(frame)); }

void EncodeFilter::Run() {
  while (!IsStopRequested() && !IsExitRequested()) {
    std::shared_ptr<MediaFrame> frame = inputQueue_.Pop();
    // Either the end mark or a closed queue, so Process never gets an empty pointer from this
    // loop.
    if (!frame) break;
    try {
      frame = Process(frame);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "EncodeFilter Error: %s", e.what());
      std::lock_guard<std::mutex> lock(failureMutex_);
      failure_ = e.what();
      break;
    }
    if (next_ == nullptr || !next_->PushFrame(frame)) break;
  }
  // Closed before the end mark goes down, so that the upstream thread cannot stay blocked on a
  // filter that no longer pops.
  inputQueue_.Enabled(false);
  // The end mark goes down whatever ended the loop, so the encoder never waits for ever.
  if (next_ != nullptr) next_->PushFrame(nullptr);
}
