#pragma once
// A plug-in manager for tests, and a fixture that gives each test a fresh one, which takes over
// the services record as it is made (the last test's manager has gone by then). Each is built in
// the same static storage, so that a test can destroy it at a moment of its choosing.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "PluginManager/Plugin.h"
#include "PluginManager/PluginManager.h"

struct LogLine {
  int level;
  std::string text;
};

class TestPluginManager : public PluginManager {
 public:
  TestPluginManager() : PluginManager(Version(1, 0)) {}

  void InitStaticPlugin() override {}
  void OnPluginRegistered(const std::string& type, const std::string& name, std::shared_ptr<Plugin>) override {
    registered.push_back(type + "/" + name);
    if (failRegistration) throw PluginManagerException("refused by the host", "OnPluginRegistered", __FILE__, __LINE__);
  }

  std::vector<std::string> registered;
  bool failRegistration = false;
};

class PluginManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Logs().clear();
    SetLogCallback(&CaptureLog);
    InitLog(LOG_DEBUG, 4096, nullptr);
    manager_ = new (storage_) TestPluginManager();
    PluginManager::GetPlatformServices(manager_);
  }
  void TearDown() override {
    DestroyManager();
    SetLogCallback(nullptr);
    ReleaseLog();
  }

  TestPluginManager& Manager() { return *manager_; }
  // A non-owning handle for Plugin::Create.
  std::shared_ptr<PluginManager> Shared() { return std::shared_ptr<PluginManager>(manager_, [](PluginManager*) {}); }
  void DestroyManager() {
    if (manager_ == nullptr) return;
    manager_->~TestPluginManager();
    manager_ = nullptr;
  }

  static std::vector<LogLine>& Logs() {
    static std::vector<LogLine> logs;
    return logs;
  }
  static std::vector<std::string> LogsAt(int level) {
    std::vector<std::string> texts;
    for (const LogLine& line : Logs())
      if (line.level == level) texts.push_back(line.text);
    return texts;
  }

 private:
  static void CaptureLog(void*, int level, const char* text, const char*, int, void*) {
    Logs().push_back({level, text});
  }

  alignas(TestPluginManager) static inline unsigned char storage_[sizeof(TestPluginManager)];
  TestPluginManager* manager_ = nullptr;
};
