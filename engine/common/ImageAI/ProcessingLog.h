#pragma once
// ProcessingLog: the process-wide channel through which the engine tells the application's log
// window about running neural processing. So far only its messages are carried: the window
// registers a callback and every SendMessage reaches it.
//
// Threads: any thread. mutex_ guards the callback; a message is forwarded with it held, so a
// callback must only hand the message on (to the main queue) and never wait for another
// thread that sends messages.

#include <functional>
#include <mutex>
#include <string>

class ProcessingLog {
 public:
  struct Message {
    int level = 0;  // 0 and 1 progress, 3 errors
    std::string text;
  };

  // The one object, made on first use.
  static ProcessingLog& Instance();

  ProcessingLog(const ProcessingLog&) = delete;
  ProcessingLog& operator=(const ProcessingLog&) = delete;

  // Calls the message callback, when one is set, with {level, text}.
  void SendMessage(const std::string& text, int level);
  // Replaces the message callback; an empty function removes it.
  void SetMessageCallback(std::function<void(Message)> callback);

 private:
  ProcessingLog() = default;

  // Recursive: a callback may replace itself or send another message.
  std::recursive_mutex mutex_;
  std::function<void(Message)> messageCallback_;
};
