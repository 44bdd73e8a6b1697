#pragma once
// KeytimeReaderMgr: the process-wide key-frame index. Requests (a resource and the container
// index of a video stream) queue in order; the manager thread hands each to one of eight
// readers, so at most eight streams are indexed at once. While readers work, a 1 ms timer
// pauses and resumes them in turns, so a scan takes about half the time of one core; the timer
// stops when no reader works and nothing is queued.
//
// Threads: AddTask from any thread (the stream probe); ReturnReader from reader threads;
// TakeIdleReader and the hand-out on the manager thread; OnThrottleTick on the timer's thread;
// Release and StopAll from the thread that shuts the engine down.
// Lock order: mutex_, then a reader's own mutex (the throttle); never the reverse. The timer is
// waited for only without mutex_ held, because its callback takes it.
// Shutdown (Release or the destructor): refuse tasks, interrupt the timer, stop and join every
// reader, stop and join the manager thread, wait for the timer, delete the readers.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "SecureThread/SecureThread.h"

class CTimer;
class KeytimeReader;
class Resource;

class KeytimeReaderMgr : public SecureThread {
 public:
  struct ReadKeytimeTask {
    std::shared_ptr<Resource> resource;
    int streamIndex = -1;
  };

  static constexpr int kReaderCount = 8;

  // The process-wide manager, made on first use. Tests may make managers of their own.
  static KeytimeReaderMgr& Instance();

  KeytimeReaderMgr();
  ~KeytimeReaderMgr() override;

  // Ignored once stopping.
  void AddTask(std::shared_ptr<Resource> resource, int streamIndex);
  void ReturnReader(KeytimeReader* reader);
  // Waits for an idle reader; null once stopping.
  KeytimeReader* TakeIdleReader();
  void StopAll();
  // Ends the manager for good: no task is taken afterwards and no thread remains.
  void Release();
  void OnThrottleTick();

  // Whether the throttle timer runs (diagnostics and tests).
  bool IsThrottling();
  // Readers running a request and tasks waiting (diagnostics and tests).
  int BusyCount();

 protected:
  void Run() override;

 private:
  bool IdleLocked() const;
  void StopTimer(std::shared_ptr<CTimer> timer);

  // Guards every field below (not the readers' own fields).
  std::mutex mutex_;
  std::condition_variable condition_;
  bool stopping_ = false;
  std::shared_ptr<CTimer> throttleTimer_;
  bool pausePhase_ = false;
  std::deque<std::shared_ptr<ReadKeytimeTask>> tasks_;  // first in, first out
  std::vector<KeytimeReader*> readers_;                 // owned
  std::vector<KeytimeReader*> idleReaders_;             // a stack: the last returned goes first
};
