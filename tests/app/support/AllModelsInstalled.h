#pragma once
// Every model type answers as installed while one of these lives: for tests of the panels' and
// the task bridge's own behaviour, which need no model files. Main thread.

#include <cstdint>
#include <functional>

#include "model_mgr/AIModelManager.h"

class AllModelsInstalled {
 public:
  AllModelsInstalled() : previous_(ZTSetModelTypeInstalledOverride([](int64_t) { return true; })) {}
  ~AllModelsInstalled() { ZTSetModelTypeInstalledOverride(std::move(previous_)); }
  AllModelsInstalled(const AllModelsInstalled&) = delete;
  AllModelsInstalled& operator=(const AllModelsInstalled&) = delete;

 private:
  std::function<bool(int64_t)> previous_;
};
