#include "Decoder/FrontEnd/SimpleSource.h"

#include "Decoder/SourceFrameQueue.h"

SimpleSource::SimpleSource(std::shared_ptr<Block> block)
    : block_(std::move(block)), frameQueue_(std::make_shared<SourceFrameQueue>(2)) {}

SimpleSource::~SimpleSource() = default;

void SimpleSource::SetAttributes(std::shared_ptr<MediaAttribute> mediaAttribute,
                                 std::shared_ptr<IBlockDuration> blockDuration) {
  mediaAttribute_ = std::move(mediaAttribute);
  blockDuration_ = std::move(blockDuration);
}

void SimpleSource::Disable() {
  frameQueue_->SetEnabled(false);
  Notify();
}

void SimpleSource::Reset() {
  frameQueue_->Reset();
  std::lock_guard<std::mutex> lock(mutex_);
  requestedSerial_ = 0;
  acknowledgedSerial_ = 0;
  condition_.notify_all();
}

void SimpleSource::RaiseRequest(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (requestedSerial_ < n) requestedSerial_ = n;
  condition_.notify_all();
}

void SimpleSource::EndRequest(uint64_t n) {
  frameQueue_->PushEnd(n);
  RaiseRequest(n);
}

void SimpleSource::RaiseBelowLocked(uint64_t n) {
  if (n > 1 && requestedSerial_ < n - 1) {
    requestedSerial_ = n - 1;
    condition_.notify_all();
  }
}

bool SimpleSource::WaitRequest(uint64_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  RaiseBelowLocked(n);
  condition_.wait(lock, [&] { return requestedSerial_ >= n || !frameQueue_->IsEnabled(); });
  if (!frameQueue_->IsEnabled()) return false;
  return !frameQueue_->IsDone(n);
}

void SimpleSource::Acknowledge(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  acknowledgedSerial_ = n;
  condition_.notify_all();
}

void SimpleSource::WaitAcknowledged(uint64_t n, const std::atomic<bool>* abort) {
  std::unique_lock<std::mutex> lock(mutex_);
  RaiseBelowLocked(n);
  condition_.wait(lock, [&] {
    return acknowledgedSerial_ >= n || !frameQueue_->IsEnabled() || (abort && abort->load());
  });
}

void SimpleSource::Notify() {
  // Passing through the mutex: a waiter between its test and its wait cannot miss the wake-up.
  { std::lock_guard<std::mutex> lock(mutex_); }
  condition_.notify_all();
}

uint64_t SimpleSource::RequestedSerial() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestedSerial_;
}

uint64_t SimpleSource::AcknowledgedSerial() {
  std::lock_guard<std::mutex> lock(mutex_);
  return acknowledgedSerial_;
}
