/*
 * Keeps the table of fuzz targets and gives them files to work on. Registrations run during static
 * initialisation and fill one shared vector, from which a driver later picks a target by name or
 * position. Scratch space hangs off one folder per process, made on first use and removed by an
 * exit handler, so seed files and multi-file inputs written there go with it. The libFuzzer entry
 * points at the end rely on exactly one registered target.
 */
#include "FuzzTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "Base/LogSink.h"

namespace fuzz {
namespace {

// A function-local static, so it is constructed on first use even when another source file's
// static initialiser registers before this file's would have run.
std::vector<Target>& Registry() {
  static std::vector<Target> targets;
  return targets;
}

Target* FindSlot(const std::string& name) {
  for (Target& t : Registry()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Finds or appends, so a target's entry and seeds may register in either order and meet in one
// record. The reference lasts only until the next append, so callers assign through it at once.
Target& Slot(const char* name) {
  if (Target* t = FindSlot(name)) return *t;
  Registry().push_back(Target{name, nullptr, nullptr});
  return Registry().back();
}

constexpr std::string_view kFileMark = "==> ";

}  // namespace

bool RegisterEntry(const char* name, Entry entry) {
  Slot(name).entry = entry;
  return true;
}

bool RegisterSeeds(const char* name, SeedWriter seeds) {
  Slot(name).seeds = seeds;
  return true;
}

const std::vector<Target>& Targets() { return Registry(); }

const Target* FindTarget(const std::string& name) { return FindSlot(name); }

void InitOnce() {
  static const bool done = [] {
    // The engine's sink stays silent without InitLog; FFmpeg logs on its own.
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)done;
}

const std::string& ProcessFolder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* const folder = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    auto* pattern = new std::string(std::string(base) + "/zentiq-fuzz-XXXXXX");
    // mkdtemp overwrites the XXXXXX in place, which is why the pattern is a writable string and
    // then serves as the folder's path.
    if (!::mkdtemp(pattern->data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ProcessFolder(), ignored);
    });
    return pattern;
  }();
  return *folder;
}

const std::string& Scratch() {
  static const std::string* const folder = [] {
    auto* path = new std::string(ProcessFolder() + "/scratch");
    std::filesystem::create_directories(*path);
    return path;
  }();
  return *folder;
}

// Deletes the contents but keeps the folder itself, because Scratch() creates it only once per
// process.
void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFile(const std::string& path, std::string_view text) { WriteFile(path, text.data(), text.size()); }

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::pair<std::string, std::string>> SplitFiles(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<size_t> marks;
  for (size_t p = text.find(kFileMark); p != std::string_view::npos; p = text.find(kFileMark, p + 1)) {
    // A mark counts only at the start of a line; elsewhere it is ordinary body text.
    if (p == 0 || text[p - 1] == '\n') marks.push_back(p);
  }
  std::vector<std::pair<std::string, std::string>> files;
  if (marks.empty()) {
    files.emplace_back(std::string(), std::string(text));
    return files;
  }
  // For "ab\n==> x\ncd" the mark is at 3, so the unnamed file gets the 2 bytes "ab", and "x" gets
  // "cd".
  if (marks[0] != 0) files.emplace_back(std::string(), std::string(text.substr(0, marks[0] - 1)));
  for (size_t i = 0; i < marks.size(); ++i) {
    const size_t nameStart = marks[i] + kFileMark.size();
    size_t nameEnd = text.find('\n', nameStart);
    if (nameEnd == std::string_view::npos) nameEnd = text.size();
    const size_t bodyStart = std::min(text.size(), nameEnd + 1);
    // The line break before the next mark belongs to the mark.
    const size_t bodyEnd = i + 1 < marks.size() ? marks[i + 1] - 1 : text.size();
    // In "==> a\n==> b" the first body would start at 6 and end at 5; the comparison makes it
    // empty instead of letting the unsigned length wrap.
    files.emplace_back(std::string(text.substr(nameStart, nameEnd - nameStart)),
                       bodyEnd > bodyStart ? std::string(text.substr(bodyStart, bodyEnd - bodyStart)) : std::string());
  }
  return files;
}

// The line break added between files is the one SplitFiles takes off again. A body containing a
// line that starts with the mark would come back as two files.
std::string JoinFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  for (const auto& [name, body] : files) {
    if (!out.empty()) out += '\n';
    out += kFileMark;
    out += name;
    out += '\n';
    out += body;
  }
  return out;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The arguments pass through a shell, so callers quote paths themselves.
bool Ffmpeg(const std::string& arguments) {
  return Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments);
}

}  // namespace fuzz

#ifdef ZENTIQ_FUZZ_LIBFUZZER
// One target is linked into each libFuzzer executable. ZENTIQ_FUZZ_SEEDS=<folder> makes it
// write its seed inputs there and exit instead of fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitOnce();
  if (fuzz::Targets().size() != 1) {
    std::fprintf(stderr, "fuzz: expected one target, found %zu\n", fuzz::Targets().size());
    std::abort();
  }
  if (const char* folder = std::getenv("ZENTIQ_FUZZ_SEEDS")) {
    std::filesystem::create_directories(folder);
    // A target without a seed writer still exits with 0, leaving the folder empty.
    if (fuzz::Targets()[0].seeds) fuzz::Targets()[0].seeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::Targets()[0].entry(data, size);
}
#endif
