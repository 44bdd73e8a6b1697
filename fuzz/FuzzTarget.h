#pragma once
// The shared frame of the fuzz targets. A target file defines its entry with ZENTIQ_FUZZ_TARGET
// and, optionally, a seed writer with ZENTIQ_FUZZ_SEEDS; both register themselves by name.
//
// The same target sources build two ways: with clang and libFuzzer (one executable per target;
// FuzzSupport.cpp then supplies LLVMFuzzerTestOneInput, which calls the one target linked in),
// and into the replay executable of the normal test build (ReplayMain.cpp), which runs a named
// target over corpus files. Helpers of a target live in a namespace named after it, so that the
// replay executable can compile several target files as one unit.
//
// Inputs that hold several files use a simple text form: a line "==> NAME" starts the file NAME;
// bytes before the first such line belong to the file "" (see SplitFiles).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);
// Writes seed inputs into folder (which exists).
using SeedWriter = void (*)(const std::string& folder);

struct Target {
  std::string name;
  Entry entry = nullptr;
  SeedWriter seeds = nullptr;
};

bool RegisterEntry(const char* name, Entry entry);
bool RegisterSeeds(const char* name, SeedWriter seeds);
const std::vector<Target>& Targets();
const Target* FindTarget(const std::string& name);

// Called once before the first input of any target: silences the engine's and FFmpeg's logs.
void InitOnce();

// A private folder of this process (made on first use, removed at exit). Scratch() is emptied
// by ClearScratch(), which targets call at the start of every input.
const std::string& ProcessFolder();
const std::string& Scratch();
void ClearScratch();

void WriteFile(const std::string& path, const void* data, size_t size);
void WriteFile(const std::string& path, std::string_view text);
std::string ReadFile(const std::string& path);

// The files of a multi-file input, in input order ("==> NAME" lines; see the file comment).
std::vector<std::pair<std::string, std::string>> SplitFiles(const uint8_t* data, size_t size);
// The inverse of SplitFiles, for seed writers.
std::string JoinFiles(const std::vector<std::pair<std::string, std::string>>& files);

// Runs a shell command (seed writers call the ffmpeg tool); true on exit status 0.
bool Run(const std::string& command);
// The ffmpeg tool with quiet, non-interactive options, followed by arguments.
bool Ffmpeg(const std::string& arguments);

// Little-endian stores, for harnesses that mend checksums.
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace fuzz

// ZENTIQ_FUZZ_TARGET(name) { ... use data and size ...; return 0; }
#define ZENTIQ_FUZZ_TARGET(name)                                                                    \
  static int ZentiqFuzzEntry_##name(const uint8_t* data, size_t size);                              \
  [[maybe_unused]] static const bool ZentiqFuzzRegistered_##name =                                  \
      ::fuzz::RegisterEntry(#name, &ZentiqFuzzEntry_##name);                                        \
  static int ZentiqFuzzEntry_##name([[maybe_unused]] const uint8_t* data, [[maybe_unused]] size_t size)

// ZENTIQ_FUZZ_SEEDS(name) { ... write seed files into folder ... }
#define ZENTIQ_FUZZ_SEEDS(name)                                                                     \
  static void ZentiqFuzzSeeds_##name(const std::string& folder);                                    \
  [[maybe_unused]] static const bool ZentiqFuzzSeedsRegistered_##name =                             \
      ::fuzz::RegisterSeeds(#name, &ZentiqFuzzSeeds_##name);                                        \
  static void ZentiqFuzzSeeds_##name([[maybe_unused]] const std::string& folder)
