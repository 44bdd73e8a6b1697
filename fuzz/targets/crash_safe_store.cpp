// The crash-safe store's load: the slot files "a" and "b" (and a stray "tmp") of one name. With
// "mend" on the first line, every slot that starts with the magic gets its header rebuilt over
// its real payload (the fuzzed generation kept), so payloads and generations are what varies.
// Then a save over whatever the slots hold, which must read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Base/CrashSafeFile.h"
#include "FuzzTarget.h"

ZENTIQ_FUZZ_TARGET(crash_safe_store) {
  fuzz::ClearScratch();
  const std::string name = fuzz::Scratch() + "/store";
  std::string options;
  for (auto& [file, body] : fuzz::SplitFiles(data, size)) {
    if (file.empty()) {
      options = body.substr(0, body.find('\n'));
      continue;
    }
    if (file != "a" && file != "b" && file != "tmp") continue;
    if (options == "mend" && body.size() >= CrashSafeFile::kHeaderSize &&
        fuzz::GetU32(reinterpret_cast<const uint8_t*>(body.data())) == CrashSafeFile::kMagic) {
      CrashSafeFile::SlotHeader header;
      const uint64_t generation = fuzz::GetU64(reinterpret_cast<const uint8_t*>(body.data()) + 8);
      CrashSafeFile::MakeHeader(header, generation, body.size() - CrashSafeFile::kHeaderSize,
                                body.data() + CrashSafeFile::kHeaderSize);
      std::memcpy(body.data(), &header, sizeof header);
    }
    fuzz::WriteFile(name + ".d/" + file, body);
  }
  size_t length = 0;
  try {
    std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(name, &length);
    if (payload && length > 0) {
      volatile uint8_t last = payload[length - 1];
      (void)last;
    }
    CrashSafeFile::SlotInfo info;
    CrashSafeFile::ReadSlot(name + ".d/a", info);
  } catch (...) {
  }
  // A save may fail (a folder in a slot's place); one that did not is what the next load returns.
  static const char kSaved[] = "saved";
  try {
    CrashSafeFile().Save(name, kSaved, sizeof kSaved - 1);
  } catch (...) {
    return 0;
  }
  size_t back = 0;
  std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(name, &back);
  if (!payload || back != sizeof kSaved - 1 || std::memcmp(payload.get(), kSaved, back) != 0) {
    std::fprintf(stderr, "crash_safe_store: a save did not read back\n");
    std::abort();
  }
  return 0;
}

ZENTIQ_FUZZ_SEEDS(crash_safe_store) {
  const std::string name = fuzz::ProcessFolder() + "/seed-store";
  CrashSafeFile store;
  store.Save(name, "first generation", 16);
  store.Save(name, "{\"second\":2}", 12);
  const std::string a = fuzz::ReadFile(name + ".d/a"), b = fuzz::ReadFile(name + ".d/b");
  fuzz::WriteFile(folder + "/two-slots", fuzz::JoinFiles({{"", "mend"}, {"a", a}, {"b", b}}));
  fuzz::WriteFile(folder + "/one-slot-raw", fuzz::JoinFiles({{"", "raw"}, {"b", b}}));
}
