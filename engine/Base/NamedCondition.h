#pragma once
// A condition variable with its own mutex and a name. Wait and WaitFor return after one wake-up
// of any kind: they test no condition, so callers re-check their own state.

#include <condition_variable>
#include <mutex>
#include <string>

class NamedCondition {
 public:
  explicit NamedCondition(const std::string& name);

  NamedCondition(const NamedCondition&) = delete;
  NamedCondition& operator=(const NamedCondition&) = delete;

  void Wait();
  // False when the time ran out before a wake-up.
  bool WaitFor(int milliseconds);
  // Take no lock: a notification sent while nobody waits is lost.
  void NotifyOne();
  void NotifyAll();

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable condition_;
};
