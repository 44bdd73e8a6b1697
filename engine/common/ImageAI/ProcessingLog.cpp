#include "common/ImageAI/ProcessingLog.h"

#include <utility>

ProcessingLog& ProcessingLog::Instance() {
  static ProcessingLog instance;
  return instance;
}

void ProcessingLog::SendMessage(const std::string& text, int level) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (messageCallback_) messageCallback_(Message{level, text});
}

void ProcessingLog::SetMessageCallback(std::function<void(Message)> callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  messageCallback_ = std::move(callback);
}
