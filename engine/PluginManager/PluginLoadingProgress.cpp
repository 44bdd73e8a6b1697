/*
 * Each accessor copies one field while it holds the object's own mutex, so a reader on another
 * thread gets a whole string, not one half written. The getters return copies because a reference
 * would be read after the lock is released. The lock covers one call, not a group: two getters
 * called in a row may see values from different updates.
 */
#include "PluginManager/PluginLoadingProgress.h"

#include <utility>

PluginLoadingProgress::PluginLoadingProgress(ProgressCallback callback, void* userData)
    : ProgressBase(std::move(callback), userData) {}

PluginLoadingProgress::~PluginLoadingProgress() = default;

void PluginLoadingProgress::SetLibraryPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  mLibraryPath = path;
}

std::string PluginLoadingProgress::GetLibraryPath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mLibraryPath;
}

void PluginLoadingProgress::SetNumber(int32_t number) {
  std::lock_guard<std::mutex> guard(mutex_);
  mNumber = number;
}

int32_t PluginLoadingProgress::GetNumber() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mNumber;
}

void PluginLoadingProgress::SetName(const std::string& name) {
  std::lock_guard<std::mutex> guard(mutex_);
  mName = name;
}

std::string PluginLoadingProgress::GetName() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mName;
}

void PluginLoadingProgress::SetDetail(const std::string& detail) {
  std::lock_guard<std::mutex> guard(mutex_);
  mDetail = detail;
}

std::string PluginLoadingProgress::GetDetail() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mDetail;
}
