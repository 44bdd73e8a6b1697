// The configuration store: loading a plain or crash-safe file (bit 0 of the first byte), then
// the getters, setters and the save that the application makes at start-up.
#include <memory>

#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "FuzzTarget.h"

// Each run goes file, load, getters, setters, save, then a second load. Nothing compares the
// values read; a run passes when no call crashes or throws.
ZENTIQ_FUZZ_TARGET(config_store) {
  // The first byte is the selector, so an empty input has none, and size - 1 below would wrap
  // around. One byte alone gives an empty payload.
  if (size < 1) return 0;
  fuzz::ClearScratch();
  const std::string path = fuzz::Scratch() + "/config.json";
  if (data[0] & 1) {
    CrashSafeFile().Save(path, data + 1, size - 1);
  } else {
    fuzz::WriteFile(path, data + 1, size - 1);
  }
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(path);
  std::vector<std::string> list;
  // The getters run before any setter, so they see only what the file held. The keys include
  // nested paths, an empty name and a trailing slash.
  for (const char* key : {"CurVersionNum", "a", "a/b", "a/b/c", "list", "", "/", "a/"}) {
    store->HasKey(key);
    store->GetInt(key, 1);
    store->GetDouble(key, 0.5);
    store->GetBool(key, true);
    store->GetString(key, "x");
    store->GetStringList(key, list);
  }
  // The loaded file may already hold a plain value at "a" or "a/b", where this key needs objects.
  store->SetInt("a/b/c", 3);
  store->SetString("CurVersionNum", "1.0");
  store->SetStringList("list", {"p", "q"});
  store->Remove("MODEL_PATH");
  store->Save();
  // What was saved must load again.
  std::unique_ptr<CJsonConfigurations> again(CJsonConfigurations::Create());
  // A new instance is used so that nothing held in memory by the first can stand in for the file.
  again->Load(path);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(config_store) {
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  const std::string path = fuzz::ProcessFolder() + "/seed-config.json";
  store->Load(path);
  store->SetString("CurVersionNum", "1.0");
  store->SetInt("window/width", 1280);
  store->SetDouble("player/volume", 0.75);
  store->SetBool("export/hardware", true);
  store->SetStringList("recent", {"/videos/a.mp4", "/videos/b.mov"});
  store->Save();
  const std::string text = fuzz::ReadFile(path);
  // The leading byte must match the target's test of bit 0: 0 takes the plain branch, 1 the
  // crash-safe one.
  fuzz::WriteFile(folder + "/plain", std::string(1, '\0') + text);
  fuzz::WriteFile(folder + "/crash-safe", std::string(1, '\1') + text);
}
