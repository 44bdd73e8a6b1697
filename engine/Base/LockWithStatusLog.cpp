/*
 * Takes a borrowed mutex with try_lock and records success in locked_, which Unlock and the
 * destructor consult before they release anything. Lock and TryLock differ only in how they report
 * a busy mutex: by exception or by false.
 */
#include "Base/LockWithStatusLog.h"

#include "Base/LockException.h"
#include "Base/LogSink.h"

namespace {
constexpr const char* kStatusKind = "StatusLock";
}

LockWithStatusLog::LockWithStatusLog(const std::string& name, std::mutex* mutex, bool lockAtOnce)
    : name_(name), mutex_(mutex), lockAtConstruction_(lockAtOnce) {
  if (lockAtConstruction_) Lock();
}

LockWithStatusLog::~LockWithStatusLog() {
  // After an explicit Unlock the flag is false, so the mutex is not released twice.
  if (locked_.load()) Unlock();
}

void LockWithStatusLog::Lock() {
  if (!mutex_->try_lock()) throw LockException(name_, true, "Lock", __FILE__, __LINE__);
  locked_.store(true);
  LogLockStatus(name_.c_str(), kStatusKind, 1, __FILE__, __LINE__);
}

bool LockWithStatusLog::TryLock() {
  if (!mutex_->try_lock()) return false;
  locked_.store(true);
  LogLockStatus(name_.c_str(), kStatusKind, 1, __FILE__, __LINE__);
  return true;
}

void LockWithStatusLog::Unlock() {
  if (!locked_.load()) throw LockException(name_, false, "Unlock", __FILE__, __LINE__);
  // Reported before the release, so the report still describes a held mutex.
  LogLockStatus(name_.c_str(), kStatusKind, 0, __FILE__, __LINE__);
  mutex_->unlock();
  locked_.store(false);
}
