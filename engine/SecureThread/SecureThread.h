#pragma once
// SecureThread: the base of every long-running engine worker. One object owns at most one
// system thread at a time, started on demand under a name and ended on request. Owner (the
// thread that starts, stops and feeds the worker) and worker share one mutex and one
// condition variable; four flags make up the state: running, stop requested, waiting (inside
// WaitForWork, and before the first start) and exit requested (never cleared; Start refuses
// after it).
//
// Worker protocol:
// - Run loops while !IsStopRequested() && WaitForWork(), handling one unit of work per pass.
// - HasWork says whether input is waiting; CanContinue moves the next unit into a member that
//   Run handles and says whether there was one. Both run with the mutex held.
// - A producer pushes into the worker's input, then calls Lock() and UnlockAndNotify(), or
//   uses a queue that has the worker registered (SecureQueue::RegisterExtraCV), which wakes it
//   through WakeWaiters: either way the wake-up cannot fall between the worker's HasWork test
//   and its wait.
// - An owner that changes what the worker works on calls WaitUntilIdle, Lock, changes the
//   state, UnlockAndNotify, then Start with the worker's name (a no-op while it runs).
// - Every subclass destructor ends and joins the thread (Exit(true) or Stop(true)) before this
//   destructor runs: destroying a joinable thread ends the process.
//
// Lock order: this mutex first, then the mutex of a queue that the worker reads.
// Threads: Stop/Exit with wait and Join must not be called from the worker itself. Callbacks
// of Start, Stop and Exit and the overrides of HasWork and CanContinue run with the mutex held
// and must not call the locking operations of this object.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SecureThread {
 public:
  SecureThread();
  // Neither stops nor joins the thread: the subclass must have done so.
  virtual ~SecureThread();

  SecureThread(const SecureThread&) = delete;
  SecureThread& operator=(const SecureThread&) = delete;

  // Starts a thread under name unless one is running. A non-empty callback runs first, under
  // the mutex, followed by a wake-up, whether or not a thread is started. Returns true when a
  // new thread was started; false while running, and after Exit (logged as a warning).
  // Should the system refuse the thread, std::system_error leaves and the object stays not
  // running, so later Stop, Exit and Join return at once.
  bool Start(const char* name, std::function<void()> callback = nullptr);
  // Asks the worker to stop. With wait: waits for its end, joins it, then calls the callback
  // (under the mutex). Without wait the callback is never called.
  void Stop(bool wait, std::function<void()> callback = nullptr);
  // As Stop, but Start refuses for ever after it.
  void Exit(bool wait, std::function<void()> callback = nullptr);
  // Waits until the worker is not running and joins its thread.
  void Join();
  // As Join, but for at most timeout: false when the worker still runs then, its thread not
  // joined (the object must then outlive it).
  bool JoinFor(std::chrono::milliseconds timeout);
  // For an object its owner keeps for good once JoinFor gave up on it: the thread, when it ends,
  // ends on its own, joined by nobody.
  void Detach();

  // Worker side: waits for work or for the end. False when the worker should end; otherwise
  // the answer of CanContinue.
  bool WaitForWork();
  // Owner side: waits until the worker has nothing to do or is ending; at once when not running.
  void WaitUntilIdle();

  // Joins an ended thread first.
  bool IsRunning();
  bool IsBusy();
  bool IsFinished();
  bool IsStopRequested();
  bool IsExitRequested();

  // The full name given to the last Start that started a thread (the kernel keeps 15 bytes).
  std::string GetName();

  void Lock();
  void UnlockAndNotify();
  // Wakes all waiters without taking the mutex; a waiter between its test and its wait can
  // miss it. Use WakeWaiters from threads that do not hold the mutex.
  void NotifyAll();
  // Wakes all waiters so that none can miss it: a caller that does not hold the mutex passes
  // through it first. Must not be called while holding the mutex of a queue the worker reads.
  void WakeWaiters();
  // Exit requested, not running or stop requested. The caller holds the mutex.
  bool ShouldWake();

 protected:
  virtual void Run() = 0;
  // Input is waiting. Called with the mutex held.
  virtual bool HasWork();
  // Takes the next unit of work; false when there was none. Called with the mutex held.
  virtual bool CanContinue();

  // For a subclass's own waits: between Lock() and UnlockAndNotify(), waits on the condition
  // variable until predicate (evaluated with the mutex held) is true.
  void WaitLocked(const std::function<bool()>& predicate);

 private:
  class HeldLock;
  void ThreadMain();
  void RequestEnd(bool exit, bool wait, const std::function<void()>& callback);

  std::string name_;
  std::thread thread_;
  // Guards the four flags and whatever state a subclass shares between owner and worker.
  // Taken only through HeldLock, Lock and WaitLocked, which keep holder_ up to date.
  std::mutex mutex_;
  std::condition_variable condition_;  // both directions; every flag change wakes all
  bool running_ = false;
  bool stopRequested_ = false;
  bool waiting_ = true;
  bool exitRequested_ = false;
  // The thread that holds mutex_ (or waits on condition_ with it), so that WakeWaiters knows
  // whether it may take the mutex. Only compared with the reading thread's own id.
  std::atomic<std::thread::id> holder_{};
};
