#pragma once
// Notice of changes of the system's default audio output device, on the PulseAudio server the
// audio output plays through (PipeWire's PulseAudio service counts as one).
//
// The watch connects at construction (to the server libpulse finds by itself: PULSE_SERVER,
// then the user's runtime folder) and keeps the default sink's name; each server event that
// changes that name calls the callback once. Without a reachable server the watch stays idle
// and never calls it; it does not retry.
//
// Threads: the callback runs on the watch's own PulseAudio thread and must not destroy the
// watch. After the destructor returns no callback runs any more.

#include <functional>
#include <memory>
#include <string>

class DefaultOutputDeviceWatch {
 public:
  explicit DefaultOutputDeviceWatch(std::function<void()> onChange);
  ~DefaultOutputDeviceWatch();

  DefaultOutputDeviceWatch(const DefaultOutputDeviceWatch&) = delete;
  DefaultOutputDeviceWatch& operator=(const DefaultOutputDeviceWatch&) = delete;

  // True when connected to a server and subscribed to its events.
  bool IsWatching() const;
  // The default sink's name as last seen; empty when not watching.
  std::string DefaultSinkName() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
