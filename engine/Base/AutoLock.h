#pragma once
// A scoped mutex guard that never waits: the constructor takes the mutex only when it is free
// and otherwise throws LockException ("AutoLock"). Logs "auto lock %s" and "auto unlock %s" at
// debug level.
//
// Threads: a guard is used by the one thread that took its mutex.

#include <atomic>
#include <mutex>
#include <string>

class AutoLock {
 public:
  // mutex is not owned, must not be null and must outlive the guard.
  AutoLock(std::mutex* mutex, const std::string& name);
  ~AutoLock();

  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

  bool IsLocked() const { return locked_.load(); }

 private:
  std::mutex* mutex_;
  std::unique_lock<std::mutex> lock_;
  std::atomic<bool> locked_{false};
  std::string name_;
};
