// Replays fuzz inputs through a target without libFuzzer: the regression run of the test build.
//
//   zentiq_fuzz_replay [--seeds] [--max-rss-mb N] <target> <file or folder>...
//
// Every regular file named, and every regular file directly inside a folder named, is handed to
// the target once (sub-folders are not entered). --seeds first writes the target's seed inputs
// into a private folder and replays them too. --max-rss-mb fails the run (exit 1) when the
// process's peak resident memory went above N MiB: inputs that make a reader allocate far more
// than they hold are findings too. Prints "<target>: replayed N inputs" and exits 0;
// a fault in the target ends the process as it would end the application.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool seeds = false;
  long maxRssMb = 0;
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
    target->entry(copy.data(), copy.size());
    ++count;
  }
  std::printf("%s: replayed %zu inputs\n", target->name.c_str(), count);
  if (maxRssMb > 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakMb = usage.ru_maxrss / 1024;
    if (peakMb > maxRssMb) {
      std::printf("%s: peak memory %ld MiB, above the bound of %ld MiB\n", target->name.c_str(), peakMb, maxRssMb);
      return 1;
    }
  }
  return 0;
}
