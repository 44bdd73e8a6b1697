// LeakSanitizer's tracer, which stops the threads and scans them at exit, must survive a thread
// whose dynamic TLS block lies at the 16th byte of a page. This runtime takes such a block for
// one of glibc 2.19's own and reads its size and start from the 16 bytes before it, which are the
// allocator's header: a range at a small address that is not mapped, and the tracer dies on it
// (signal 11 in ScanRangeForPointers, "LeakSanitizer has encountered a fatal error"). The tests'
// options turn that guess off (intercept_tls_get_addr=0); the blocks are still scanned, as the
// dynamic linker's allocations.
//
// The probe opens a module with thread-local storage and, in one thread after another, lines the
// allocator up so that the thread's block lands on a page's 16th byte; that thread stays alive to
// the exit, when LeakSanitizer checks. It says how many threads it took and fails when none did.
//
//   zentiq_tls_probe MODULE

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHeaderGuess = 16;

// Guards gDone and gPlaced.
std::mutex gMutex;
std::condition_variable gChanged;
bool gDone = false;
bool gPlaced = false;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zentiq_tls_probe MODULE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "tls-probe: %s\n", dlerror());
    return 1;
  }
  auto touch = reinterpret_cast<void* (*)()>(dlsym(module, "ZentiqTlsProbeTouch"));
  if (touch == nullptr) {
    std::fprintf(stderr, "tls-probe: no ZentiqTlsProbeTouch in %s\n", argv[1]);
    return 1;
  }
  for (int attempt = 1; attempt <= 64; ++attempt) {
    gDone = false;
    std::thread thread([&] {
      // Blocks of the TLS block's size come one after another from this thread's cache: take them
      // until the next one starts at a page's 16th byte, then let the linker take that one.
      std::vector<void*> taken;
      void* previous = std::malloc(24);
      taken.push_back(previous);
      for (int i = 0; i < 4096; ++i) {
        void* next = std::malloc(24);
        taken.push_back(next);
        const std::uintptr_t stride = reinterpret_cast<std::uintptr_t>(next) - reinterpret_cast<std::uintptr_t>(previous);
        previous = next;
        if (stride < 256 && (reinterpret_cast<std::uintptr_t>(next) + stride) % kPage == kHeaderGuess) break;
      }
      const auto block = reinterpret_cast<std::uintptr_t>(touch());
      for (void* p : taken) std::free(p);
      std::unique_lock<std::mutex> lock(gMutex);
      gPlaced = block % kPage == kHeaderGuess;
      gDone = true;
      gChanged.notify_all();
      // Alive, with its block, until the process ends; waiting on nothing the exit destroys.
      if (!gPlaced) return;
      lock.unlock();
      for (;;) ::pause();
    });
    {
      std::unique_lock<std::mutex> lock(gMutex);
      gChanged.wait(lock, [] { return gDone; });
    }
    if (gPlaced) {
      thread.detach();
      std::printf("tls-probe: a thread's TLS block at a page's 16th byte, in thread %d\n", attempt);
      return 0;
    }
    thread.join();
  }
  std::printf("tls-probe: no thread's TLS block came to a page's 16th byte in 64 threads\n");
  return 1;
}
