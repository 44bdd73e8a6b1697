/*
 * Readers share the lock while writers_ is 0. A writer adds itself to writers_ before it waits,
 * which holds back new readers until the last announced writer unlocks.
 */
#include "Base/ReadWriteLock.h"

ReadWriteLock::ReadWriteLock(const std::string& name) : name_(name) {}

void ReadWriteLock::LockRead() {
  std::unique_lock<std::mutex> lock(mutex_);
  readerCondition_.wait(lock, [this] { return writers_ == 0; });
  ++readers_;
}

void ReadWriteLock::UnlockRead() {
  bool wakeWriter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --readers_;
    wakeWriter = readers_ == 0 && writers_ > 0;
  }
  if (wakeWriter) writerCondition_.notify_one();
}

void ReadWriteLock::LockWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++writers_;
  writerCondition_.wait(lock, [this] { return readers_ == 0 && !writing_; });
  writing_ = true;
}

void ReadWriteLock::UnlockWrite() {
  bool noWriterLeft;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    --writers_;
    noWriterLeft = writers_ == 0;
  }
  // Readers woken while a writer is still queued would only go back to waiting, so the next writer
  // is woken instead.
  if (noWriterLeft) {
    readerCondition_.notify_all();
  } else {
    writerCondition_.notify_one();
  }
}
