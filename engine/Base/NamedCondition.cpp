/*
 * Blocks callers on a private mutex that is released during the wait; notifying touches only the
 * condition variable.
 */
#include "Base/NamedCondition.h"

#include <chrono>

NamedCondition::NamedCondition(const std::string& name) : name_(name) {}

void NamedCondition::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock);
}

bool NamedCondition::WaitFor(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A spurious wake-up also counts as no_timeout, so true does not prove a notification.
  return condition_.wait_for(lock, std::chrono::milliseconds(milliseconds)) == std::cv_status::no_timeout;
}

void NamedCondition::NotifyOne() { condition_.notify_one(); }

void NamedCondition::NotifyAll() { condition_.notify_all(); }
