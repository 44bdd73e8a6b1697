#pragma once
// Plug-in folders for the loader tests: a built-in and a user folder in a temporary folder, a
// loader whose items read only the base members, and a log capture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "PluginManager/PluginItem.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginItemRoot.h"
#include "support/TempFolder.h"

// Remembers what the loader told it once it was attached.
class RecordingItem : public PluginItem {
 public:
  void OnLoaded(const std::string& folder) override {
    loadedFolder = folder;
    entityFolderWhenLoaded = PluginItemLoader::GetEntityFolder(this);
  }
  std::string loadedFolder;
  std::string entityFolderWhenLoaded;
};

class TestItemLoader : public PluginItemLoader {
 public:
  using PluginItemLoader::PluginItemLoader;
  std::unique_ptr<PluginItem> NewItem() override { return std::make_unique<RecordingItem>(); }
};

class PluginFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Logs().clear();
    SetLogCallback(&CaptureLog);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  void TearDown() override {
    SetLogCallback(nullptr);
    ReleaseLog();
  }

  std::string Builtin() const { return folder_ / "builtin"; }
  std::string User() const { return folder_ / "user"; }
  // Writes folder/relative (relative to the temporary folder's root).
  std::string Write(const std::string& folder, const std::string& relative, const std::string& text) {
    return folder_.Write(folder.substr(folder_.Path().size() + 1) + "/" + relative, text);
  }
  std::string Entity(const std::string& folder, const std::string& name, const std::string& uuid,
                     const std::string& extra = "") {
    return Write(folder, "entity/" + name + ".json",
                 "{\"uuid\": \"" + uuid + "\", \"name\": \"" + name + "\", \"title\": \"" + name + "\"" + extra + "}");
  }
  std::unique_ptr<PluginItemRoot> LoadRoot(const std::string& language = "en") {
    TestItemLoader loader(language, Builtin(), User());
    return loader.LoadRoot();
  }

  static std::vector<std::string>& Logs() {
    static std::vector<std::string> logs;
    return logs;
  }
  static std::vector<std::string> Titles(const std::vector<PluginItem*>& items) {
    std::vector<std::string> titles;
    for (const PluginItem* item : items) titles.push_back(item->mTitle);
    return titles;
  }

  TempFolder folder_;

 private:
  static void CaptureLog(void*, int level, const char* text, const char* file, int, void*) {
    Logs().push_back(std::to_string(level) + " " + file + " " + text);
  }
};
