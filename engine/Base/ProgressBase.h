#pragma once
// The progress report a long loading job hands to whoever started it. The job owns the report,
// updates state, counts and message on its own thread and calls Notify, which runs the
// starter's callback on that same thread. Each job derives its own report type; receivers tell
// them apart with dynamic_cast.
//
// States used by every job: 1 started, 2 a step completed (counts meaningful), 3 finished,
// 4 failed. Setting the state or the counts clears the message, so a job sets the message last.
//
// Threads: state and counts may be read from any thread through the locked getters. The message
// reference from GetMessage is read without the lock: receivers read it only inside the
// callback, while the job waits for it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class ProgressBase;

// Receives (the report, the user data given with the callback); its result goes back to the job.
using ProgressCallback = std::function<bool(const ProgressBase*, void*)>;

class ProgressBase {
 public:
  ProgressBase(ProgressCallback callback, void* userData);
  // A fresh lock; everything else is copied, so both reports call the same receiver.
  ProgressBase(const ProgressBase& other);
  ProgressBase& operator=(const ProgressBase&) = delete;
  virtual ~ProgressBase();

  int GetProgress() const;
  void GetCounts(int& current, int& total) const;
  // Clears the message.
  void SetProgress(int state);
  // Clears the message.
  void SetCounts(int current, int total);
  void SetMessage(const std::string& message);
  bool HasMessage() const;
  const std::string& GetMessage() const;

  // Runs the callback with (this, user data) and returns its answer; true without a callback.
  // Takes no lock, so the callback may use every getter.
  bool Notify() const;

 private:
  // Guards state_, current_, total_ and message_; never held while the callback runs.
  mutable std::mutex lock_;
  int32_t state_ = 0;
  int32_t current_ = 0;
  int32_t total_ = 0;
  std::string message_;

  // Fixed after construction.
  ProgressCallback callback_;
  void* userData_ = nullptr;
};
