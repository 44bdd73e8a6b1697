/*
 * Keeps listener registrations in the order they were added and runs through them on the sending
 * thread. Adding, removing and sending take the same lock before touching the list, so it cannot
 * change while Send iterates over it.
 */
#include "Base/EventManager.h"

#include <algorithm>

#include "Base/BVException.h"

namespace {
template <typename Match>
void EraseMatching(std::vector<EventManager::EventFuncInfo>& listeners, Match match) {
  // remove_if only moves the kept entries to the front, in order; erase then drops the leftover
  // tail.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), match), listeners.end());
}
}  // namespace

void EventManager::Add(EventFunction function, void* userData, const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  if (name.empty()) throw BVException("the event name cannot be empty", "Add", __FILE__, __LINE__);
  if (function == nullptr) throw BVException("the event function cannot be NULL", "Add", __FILE__, __LINE__);
  listeners_.emplace_back(function, userData, name);
}

void EventManager::Remove(EventFunction function, void* userData) {
  std::lock_guard<std::mutex> guard(lock_);
  if (function == nullptr) throw BVException("the event function cannot be NULL", "Remove", __FILE__, __LINE__);
  EraseMatching(listeners_, [&](const EventFuncInfo& info) {
    return info.function == function && info.userData == userData;
  });
}

void EventManager::Remove(EventFunction function) {
  std::lock_guard<std::mutex> guard(lock_);
  if (function == nullptr) throw BVException("the event function cannot be NULL", "Remove", __FILE__, __LINE__);
  EraseMatching(listeners_, [&](const EventFuncInfo& info) { return info.function == function; });
}

// Null is refused here although Add accepts it, so a registration with null user data can be
// removed only through a form that takes the function.
void EventManager::Remove(void* userData) {
  std::lock_guard<std::mutex> guard(lock_);
  if (userData == nullptr) throw BVException("the event userdata cannot be NULL", "Remove", __FILE__, __LINE__);
  EraseMatching(listeners_, [&](const EventFuncInfo& info) { return info.userData == userData; });
}

void EventManager::Send(std::shared_ptr<EventParams> params) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const EventFuncInfo& info : listeners_) {
    EventFunction function = info.function;
    void* userData = info.userData;
    // Each listener receives its own shared_ptr, so it may keep the parameters alive after Send
    // returns.
    function(userData, params);
  }
}
