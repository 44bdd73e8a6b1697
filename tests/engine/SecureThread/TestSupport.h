#pragma once
// Helpers shared by the thread tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

// Runs action on its own thread and tells whether it returned within the limit. A hung action
// is left behind (its thread detached) so that the test can fail instead of hanging; the
// caller must then leak whatever the action uses.
inline bool FinishesWithin(std::function<void()> action, std::chrono::milliseconds limit) {
  struct State {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state, action = std::move(action)] {
    action();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->condition.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mutex);
  return state->condition.wait_for(lock, limit, [&] { return state->done; });
}

// Polls condition until it holds or the limit passes.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
