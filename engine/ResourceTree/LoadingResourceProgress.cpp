/*
 * Copies the fields of the progress reports in and out under the mutex that guards each, so the
 * job's thread can write while another thread reads.
 */
#include "ResourceTree/LoadingResourceProgress.h"

void LoadingResourceProgress::SetText(const std::string& text) {
  std::lock_guard<std::mutex> guard(textMutex_);
  text_ = text;
}

std::string LoadingResourceProgress::GetText() const {
  std::lock_guard<std::mutex> guard(textMutex_);
  // The returned copy is made before the guard is released.
  return text_;
}

void LoadingResourceProgress::SetStage(int32_t stage) {
  std::lock_guard<std::mutex> guard(stageMutex_);
  stage_ = stage;
}

int32_t LoadingResourceProgress::GetStage() const {
  std::lock_guard<std::mutex> guard(stageMutex_);
  return stage_;
}

void LoadingResourceProgress::SetLimitCounts(int added, int leftOut) {
  std::lock_guard<std::mutex> guard(stageMutex_);
  // Both counts change under one lock, so GetLimitCounts cannot return a mixed pair. The stage is
  // set by a separate call: a reader may see one new and the other old.
  added_ = added;
  leftOut_ = leftOut;
}

void LoadingResourceProgress::GetLimitCounts(int& added, int& leftOut) const {
  std::lock_guard<std::mutex> guard(stageMutex_);
  added = added_;
  leftOut = leftOut_;
}

void MissResourceProgress::SetPaths(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> guard(pathsMutex_);
  paths_ = paths;
}

std::vector<std::string> MissResourceProgress::GetPaths() const {
  std::lock_guard<std::mutex> guard(pathsMutex_);
  return paths_;
}
