#pragma once
// PluginLoadingProgress: the report the plug-in manager hands to its progress callback while it
// loads libraries. Progress values: 1 loading starts, 2 one library of a folder scan was tried
// (counts: its number in the scan and -1 as total; message: empty, or the failure), 3 loading is
// finished. Receivers get it as a ProgressBase and cast it to read the library path.
//
// Threads: written by the loading thread; every getter and setter below takes the report's lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "Base/ProgressBase.h"

class PluginLoadingProgress : public ProgressBase {
 public:
  PluginLoadingProgress(ProgressCallback callback, void* userData);
  ~PluginLoadingProgress() override;

  void SetLibraryPath(const std::string& path);
  std::string GetLibraryPath() const;

  // Free for receivers and subclasses; the manager leaves them as they are.
  void SetNumber(int32_t number);
  int32_t GetNumber() const;
  void SetName(const std::string& name);
  std::string GetName() const;
  void SetDetail(const std::string& detail);
  std::string GetDetail() const;

 private:
  // Guards the fields below; never held while the callback runs.
  mutable std::mutex mutex_;
  std::string mLibraryPath;
  int32_t mNumber = 0;
  std::string mName;
  std::string mDetail;
};
