#pragma once
// EventManager: components announce events to registered listeners. Every listener receives
// every event its manager sends and tells events apart by the parameter object's dynamic type;
// the registration name plays no part in sending.
//
// Threads: any thread may add, remove or send. Each operation holds the manager's one
// non-recursive mutex for its whole run, listeners included: a listener must return quickly
// and must not add, remove or send on the manager that calls it.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Base of every event parameter object. The sender must not change an object after sending it.
class EventParams {
 public:
  virtual ~EventParams() = default;
};

using EventFunction = void (*)(void* userData, std::shared_ptr<EventParams> params);

class EventManager {
 public:
  struct EventFuncInfo {
    EventFuncInfo(EventFunction function, void* userData, const std::string& name)
        : function(function), userData(userData), name(name) {}

    EventFunction function;  // never null
    void* userData;          // handed back unchanged; may be null
    std::string name;        // never empty
  };

  EventManager() = default;
  virtual ~EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Appends a registration; duplicates are allowed and called once each. Throws BVException
  // on an empty name or a null function.
  void Add(EventFunction function, void* userData, const std::string& name);
  // Each form removes every matching registration and keeps the others in order; no match is
  // not an error. A null function (forms that take one) or null user data (the user-data form)
  // throws BVException.
  void Remove(EventFunction function, void* userData);
  void Remove(EventFunction function);
  void Remove(void* userData);
  // Calls every listener in registration order, on this thread, with the same parameter object.
  // A listener's exception leaves Send and skips the listeners after it.
  void Send(std::shared_ptr<EventParams> params);

 private:
  // Guards listeners_; held while listeners run.
  std::mutex lock_;
  std::vector<EventFuncInfo> listeners_;
};

// The manager type components create for the managers they own.
class EventManagerSender : public EventManager {};

template <typename T, typename... Args>
std::shared_ptr<T> CreateEventManager(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}
