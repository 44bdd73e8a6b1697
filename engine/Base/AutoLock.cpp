/*
 * Holds a mutex for the length of a scope but does not wait for it: if try_lock() fails, the
 * constructor throws LockException and the destructor does not run.
 */
#include "Base/AutoLock.h"

#include "Base/LockException.h"
#include "Base/LogSink.h"

AutoLock::AutoLock(std::mutex* mutex, const std::string& name)
    : mutex_(mutex), lock_(*mutex, std::defer_lock), name_(name) {
  if (!lock_.try_lock()) throw LockException(name_, true, "AutoLock", __FILE__, __LINE__);
  locked_.store(true);
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "auto lock %s", name_.c_str());
}

AutoLock::~AutoLock() {
  if (!locked_.load()) return;
  lock_.unlock();
  locked_.store(false);
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "auto unlock %s", name_.c_str());
}
