#pragma once
// A readers-writer lock that prefers writers: once a writer has announced itself, new readers
// wait until every announced writer has had the lock.
//
// Threads: any. Unlock calls must pair with the lock calls of the same thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class ReadWriteLock {
 public:
  explicit ReadWriteLock(const std::string& name);

  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  void LockRead();
  void UnlockRead();
  void LockWrite();
  void UnlockWrite();

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  bool writing_ = false;
  // Guards writing_, readers_ and writers_. Wake-ups are sent after it is released.
  std::mutex mutex_;
  uint32_t readers_ = 0;
  uint32_t writers_ = 0;  // waiting or holding
  std::condition_variable readerCondition_;
  std::condition_variable writerCondition_;
};
