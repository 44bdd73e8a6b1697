/*
 * Follows the default sink of a PulseAudio server from a threaded main loop. The constructor
 * connects, blocks until the context is ready, has failed or has timed out, then subscribes to
 * server events and asks for the current sink. Each server event leads to a new server info
 * request, and the answer is compared with the stored name to decide whether to call back. The
 * loop lock guards the handshake, while a separate mutex guards the stored name.
 */
#include "coreaudio/DefaultOutputDeviceWatch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/rtclock.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>
#include <pulse/thread-mainloop.h>

#include <mutex>

namespace {

// A server that accepts the connection answers within milliseconds; this bounds a server
// that hangs during the handshake.
constexpr pa_usec_t kConnectTimeoutUs = 3 * PA_USEC_PER_SEC;

}  // namespace

// Its address is the userData of the PulseAudio callbacks, so it must not move and must outlive
// the loop thread.
struct DefaultOutputDeviceWatch::State {
  std::function<void()> onChange;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // Written only in the constructor, so IsWatching reads it without a lock.
  bool watching = false;
  bool timedOut = false;  // loop thread writes, constructor reads, both under the loop lock

  // Guards lastSink and haveLast; taken on the loop thread, never while calling onChange.
  mutable std::mutex mutex;
  std::string lastSink;
  bool haveLast = false;

  static void OnContextState(pa_context* context, void* userData) {
    auto* state = static_cast<State*>(userData);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        // Only wakes the constructor, which reads the state again itself; steps in between, such
        // as authorizing, need no wake-up.
        pa_threaded_mainloop_signal(state->loop, 0);
        break;
      default:
        break;
    }
  }

  static void OnConnectTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userData) {
    auto* state = static_cast<State*>(userData);
    state->timedOut = true;
    // The event is freed here once it has fired; timedOut tells the constructor not to free it a
    // second time.
    api->time_free(event);
    pa_threaded_mainloop_signal(state->loop, 0);
  }

  static void OnServerInfo(pa_context*, const pa_server_info* info, void* userData) {
    auto* state = static_cast<State*>(userData);
    // Null means the request failed; the last known name then stays.
    if (info == nullptr) return;
    const std::string sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    bool changed = false;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // The first answer only tells where we start from.
      changed = state->haveLast && sink != state->lastSink;
      state->lastSink = sink;
      state->haveLast = true;
    }
    // Called after the mutex is released, so the callback may call DefaultSinkName without
    // deadlocking.
    if (changed && state->onChange) state->onChange();
  }

  static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* userData) {
    // The mask strips the bits that tell new, change and remove apart, leaving the kind of object
    // concerned.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
    // The event does not carry the sink's name, so it has to be asked for. Dropping the operation
    // reference does not cancel the request.
    pa_operation* operation = pa_context_get_server_info(context, &State::OnServerInfo, userData);
    if (operation != nullptr) pa_operation_unref(operation);
  }
};

DefaultOutputDeviceWatch::DefaultOutputDeviceWatch(std::function<void()> onChange) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.onChange = std::move(onChange);
  s.loop = pa_threaded_mainloop_new();
  // Each early return leaves a partly built state, which the destructor handles by testing both
  // pointers for null.
  if (s.loop == nullptr) return;
  s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "Zentiq device watch");
  if (s.context == nullptr) return;
  // Set before connecting so that no state change is missed. The loop thread is not running yet,
  // so no lock is needed up to the start.
  pa_context_set_state_callback(s.context, &State::OnContextState, &s);
  if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
  if (pa_threaded_mainloop_start(s.loop) < 0) return;

  pa_threaded_mainloop_lock(s.loop);
  pa_time_event* timeout = pa_context_rttime_new(s.context, pa_rtclock_now() + kConnectTimeoutUs,
                                                 &State::OnConnectTimeout, &s);
  pa_context_state_t contextState = pa_context_get_state(s.context);
  while (PA_CONTEXT_IS_GOOD(contextState) && contextState != PA_CONTEXT_READY && !s.timedOut) {
    // Waiting releases the loop lock, which lets the callbacks run, and takes it again before
    // returning. The state is read anew after each wake-up, since a signal does not say what
    // happened.
    pa_threaded_mainloop_wait(s.loop);
    contextState = pa_context_get_state(s.context);
  }
  if (!s.timedOut && timeout != nullptr) pa_threaded_mainloop_get_api(s.loop)->time_free(timeout);
  if (contextState == PA_CONTEXT_READY) {
    pa_context_set_subscribe_callback(s.context, &State::OnEvent, &s);
    pa_operation* subscribe = pa_context_subscribe(s.context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
    if (subscribe != nullptr) pa_operation_unref(subscribe);
    // Asked after subscribing: a change between the two requests then raises an event instead of
    // going unnoticed. The answer sets the starting name.
    pa_operation* info = pa_context_get_server_info(s.context, &State::OnServerInfo, &s);
    if (info != nullptr) pa_operation_unref(info);
    s.watching = subscribe != nullptr;
  }
  pa_threaded_mainloop_unlock(s.loop);
}

DefaultOutputDeviceWatch::~DefaultOutputDeviceWatch() {
  State& s = *state_;
  // Stopping joins the loop thread, so it must happen without the loop lock held. After it the
  // context can be taken down from this thread without locking; the loop is freed last because the
  // context works through its API.
  if (s.loop != nullptr) pa_threaded_mainloop_stop(s.loop);
  if (s.context != nullptr) {
    pa_context_disconnect(s.context);
    pa_context_unref(s.context);
  }
  if (s.loop != nullptr) pa_threaded_mainloop_free(s.loop);
}

bool DefaultOutputDeviceWatch::IsWatching() const { return state_->watching; }

std::string DefaultOutputDeviceWatch::DefaultSinkName() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lastSink;
}
