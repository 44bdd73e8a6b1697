// A module the project builds, which the probe opens with dlopen: its initializer starts a thread
// whose start function writes a value the initializer writes again, ordered by nothing but a
// relaxed flag. Its code is ours, however the runtime names the shared library it sits in.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

int value = 0;
std::atomic<bool> written{false};

void* ProbeModuleThreadStart(void*) {
  value = 1;
  written.store(true, std::memory_order_relaxed);
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool ProbeModuleInitializer() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &ProbeModuleThreadStart, nullptr) != 0) return false;
  for (int i = 0; i < 20000 && !written.load(std::memory_order_relaxed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  value = 2;
  pthread_join(thread, nullptr);
  return value == 2;  // read, lest the compiler drop the writes of a value nothing reads
}
