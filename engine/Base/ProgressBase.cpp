#include "Base/ProgressBase.h"

#include <utility>

ProgressBase::ProgressBase(ProgressCallback callback, void* userData)
    : callback_(std::move(callback)), userData_(userData) {}

ProgressBase::ProgressBase(const ProgressBase& other) : callback_(other.callback_), userData_(other.userData_) {
  std::lock_guard<std::mutex> guard(other.lock_);
  state_ = other.state_;
  current_ = other.current_;
  total_ = other.total_;
  message_ = other.message_;
}

ProgressBase::~ProgressBase() = default;

int ProgressBase::GetProgress() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_;
}

void ProgressBase::GetCounts(int& current, int& total) const {
  std::lock_guard<std::mutex> guard(lock_);
  current = current_;
  total = total_;
}

void ProgressBase::SetProgress(int state) {
  std::lock_guard<std::mutex> guard(lock_);
  state_ = state;
  message_.clear();
}

void ProgressBase::SetCounts(int current, int total) {
  std::lock_guard<std::mutex> guard(lock_);
  current_ = current;
  total_ = total;
  message_.clear();
}

void ProgressBase::SetMessage(const std::string& message) {
  std::lock_guard<std::mutex> guard(lock_);
  message_ = message;
}

bool ProgressBase::HasMessage() const {
  // Locked although receivers only ask inside the callback: it costs nothing and keeps a
  // reader on another thread free of a data race.
  std::lock_guard<std::mutex> guard(lock_);
  return !message_.empty();
}

const std::string& ProgressBase::GetMessage() const {
  // Taking the lock orders this read after the last writer; the text itself is read unlocked.
  { std::lock_guard<std::mutex> guard(lock_); }
  return message_;
}

bool ProgressBase::Notify() const {
  if (!callback_) return true;
  return callback_(this, userData_);
}
