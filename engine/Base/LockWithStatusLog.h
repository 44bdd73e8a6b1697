#pragma once
// A mutex guard that never waits: it takes the mutex only when it is free and otherwise throws
// LockException, so that contention on a mutex that should never be contended shows up at once.
// Every lock and unlock is reported to the log sink's lock-status channel (kind "StatusLock")
// while the mutex is held.
//
// Threads: a guard is used by the one thread that took its mutex.

#include <atomic>
#include <mutex>
#include <string>

class LockWithStatusLog {
 public:
  // mutex is not owned and must outlive the guard. With lockAtOnce, Lock's exception leaves the
  // constructor.
  LockWithStatusLog(const std::string& name, std::mutex* mutex, bool lockAtOnce);
  virtual ~LockWithStatusLog();

  LockWithStatusLog(const LockWithStatusLog&) = delete;
  LockWithStatusLog& operator=(const LockWithStatusLog&) = delete;

  // Takes the mutex if it is free; throws LockException ("Lock") otherwise.
  void Lock();
  // Takes the mutex if it is free; never throws.
  bool TryLock();
  // Releases the mutex; throws LockException ("Unlock") when this guard does not hold it.
  void Unlock();

  bool IsLocked() const { return locked_.load(); }

 private:
  std::string name_;
  std::mutex* mutex_;
  bool lockAtConstruction_;
  std::atomic<bool> locked_{false};
};
