// Replays fuzz inputs through a target without libFuzzer: the regression run of the test build.
//
//   zentiq_fuzz_replay [--seeds] [--max-rss-mb N] <target> <file or folder>...
//
// Every regular file named, and every regular file directly inside a folder named, is handed to
// the target once (sub-folders are not entered). --seeds first writes the target's seed inputs
// into a private folder and replays them too. --max-rss-mb fails the run (exit 1) as soon as the
// process's peak resident memory goes above N MiB, and so does any single allocation above N MiB
// (as libFuzzer's malloc limit does; an allocation is refused even where it would never be
// touched): inputs that make a reader allocate far more than they hold are findings too. Both
// messages name the input. Prints "<target>: replayed N inputs" and exits 0; a fault in the
// target ends the process as it would end the application.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"

// Under AddressSanitizer or ThreadSanitizer its allocator stands in for the C library's (a malloc
// of ours would run before the runtime is set up): the single-allocation bound is checked by its
// allocation hook instead, and the peak-memory bound is not checked, the sanitizer's shadow
// memory (and quarantine) being resident as well.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZENTIQ_REPLAY_SANITIZED 1
// The sanitizer runtime's (GCC ships no header of its allocator interface).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#else
// Every allocation of the process passes here, the engine's libraries' too: the executable's
// definitions come before the C library's, whose own entry points do the work.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
#endif

namespace {

namespace fs = std::filesystem;

std::atomic<size_t> allocationLimit{0};  // bytes; 0 while seeds are written and before replay
std::atomic<const char*> currentInput{""};

// Runs inside malloc, on whichever thread allocated: no allocation, no locks.
[[noreturn]] void AllocationTooLarge(size_t size) {
  char text[1024];
  const int n = std::snprintf(text, sizeof text, "%s: an allocation of %zu MiB, above the bound of %zu MiB\n",
                              currentInput.load(), size >> 20, allocationLimit.load() >> 20);
  if (n > 0) (void)!::write(STDOUT_FILENO, text, std::min(sizeof text - 1, static_cast<size_t>(n)));
  ::_exit(1);
}

void CheckAllocation(size_t size) {
  const size_t limit = allocationLimit.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) AllocationTooLarge(size);
}

void Collect(const fs::path& path, std::vector<fs::path>& files) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    std::vector<fs::path> inside;
    for (const auto& entry : fs::directory_iterator(path, error)) {
      if (entry.is_regular_file(error)) inside.push_back(entry.path());
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  } else if (fs::is_regular_file(path, error)) {
    files.push_back(path);
  } else {
    std::fprintf(stderr, "no such corpus file or folder: %s\n", path.c_str());
    std::exit(2);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: zentiq_fuzz_replay [--seeds] [--max-rss-mb N] <target> <file or folder>...\n");
  return 2;
}

long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

#if defined(ZENTIQ_REPLAY_SANITIZED)
namespace {
void OnAllocation(const volatile void*, size_t size) { CheckAllocation(size); }
void OnFree(const volatile void*) {}
}  // namespace
#else
extern "C" void* malloc(size_t size) noexcept {
  CheckAllocation(size);
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept {
  // An overflowing product is the C library's to refuse.
  if (size != 0 && count <= SIZE_MAX / size) CheckAllocation(count * size);
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size) noexcept {
  CheckAllocation(size);
  return __libc_realloc(pointer, size);
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool seeds = false;
  long maxRssMb = 0;
  bool checkPeak = true;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--seeds") {
      seeds = true;
      args.erase(args.begin());
    } else if (args[0] == "--max-rss-mb" && args.size() > 1) {
      maxRssMb = std::atol(args[1].c_str());
      args.erase(args.begin(), args.begin() + 2);
    } else {
      return Usage();
    }
  }
  if (args.empty()) return Usage();
  const fuzz::Target* target = fuzz::FindTarget(args[0]);
  if (!target || !target->entry) {
    std::fprintf(stderr, "unknown fuzz target: %s\n", args[0].c_str());
    return 2;
  }
#if defined(ZENTIQ_REPLAY_SANITIZED)
  __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);
  if (maxRssMb > 0) {
    std::printf("%s: peak memory not bounded under a sanitizer (its shadow memory is resident too); single "
                "allocations still are\n",
                target->name.c_str());
    checkPeak = false;
  }
#endif
  fuzz::InitOnce();
  std::vector<fs::path> files;
  if (seeds && target->seeds) {
    const std::string folder = fuzz::ProcessFolder() + "/seeds";
    fs::create_directories(folder);
    target->seeds(folder);
    Collect(folder, files);
  }
  for (size_t i = 1; i < args.size(); ++i) Collect(args[i], files);
  size_t count = 0;
  for (const fs::path& file : files) {
    const std::string bytes = fuzz::ReadFile(file.string());
    // libFuzzer never hands a target a null pointer; keep that true for empty files.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    copy.reserve(1);
    const std::string name = target->name + ": " + file.string();
    currentInput = name.c_str();
    allocationLimit = static_cast<size_t>(std::max(maxRssMb, 0L)) << 20;
    target->entry(copy.data(), copy.size());
    allocationLimit = 0;
    currentInput = "";
    ++count;
    // The peak only grows: the first input that takes it past the bound is the one to blame.
    if (checkPeak && maxRssMb > 0 && PeakRssMb() > maxRssMb) {
      std::printf("%s: peak memory %ld MiB, above the bound of %ld MiB\n", name.c_str(), PeakRssMb(), maxRssMb);
      return 1;
    }
  }
  std::printf("%s: replayed %zu inputs\n", target->name.c_str(), count);
  return 0;
}
