#pragma once
// The failure of a non-waiting mutex guard (LockWithStatusLog, AutoLock): the mutex was
// already held when the guard tried to take it, or the guard released a mutex it did not hold.

#include <string>

#include "Base/BVException.h"

class LockException : public BVException {
 public:
  // locking: true when taking the mutex failed, false when releasing it failed.
  // The message is "<lockName> lock exception" or "<lockName> unlock exception".
  LockException(const std::string& lockName, bool locking, const std::string& function, const std::string& file,
                int line);
  LockException(const LockException&) = default;

  const std::string& LockName() const { return lockName_; }
  bool IsLocking() const { return locking_; }

 private:
  std::string lockName_;
  bool locking_;
};
