#pragma once
// Progress reports of the resource library's background jobs.
//
// LoadingResourceProgress: a load's report. State (SetProgress) is the phase: 1 starting,
// 2 reading, 3 finished, 4 aborted by an exception. Counts are (entries reported so far, entries
// of the load's list). The text is the path the last report is about and the stage what happened
// to it:
//   0 started, list not known yet      1 list known (phase 1) / file added (phase 2)
//   3 a library folder was created     4 not opened, or not a video (message: the error, if any)
//   5 too large or no video stream     6 already in its destination folder
//   7 a directory with no listed file  9 a recorded file no longer exists
//   10 the library already holds 1000 resources: sent once, at the end of the load, about the
//      first file left out, with the counts of the files this load added and left out
// (2 and 8 are never set; the application understands 8 as a path longer than it accepts.)
//
// MissResourceProgress: the missing-media removal's report (state 1 started, 3 finished) with the
// paths it was asked to check.
//
// Threads: written by the job's thread; the callback runs on it. Text, stage and paths have
// locks of their own and are read by copy.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Base/ProgressBase.h"

class LoadingResourceProgress : public ProgressBase {
 public:
  LoadingResourceProgress(ProgressCallback callback, void* userData) : ProgressBase(std::move(callback), userData) {}

  void SetText(const std::string& text);
  std::string GetText() const;
  void SetStage(int32_t stage);
  int32_t GetStage() const;
  // With stage 10: the files this load added, and those the full library left out.
  void SetLimitCounts(int added, int leftOut);
  void GetLimitCounts(int& added, int& leftOut) const;

 private:
  mutable std::mutex textMutex_;
  std::string text_;
  // Guards stage_ and the limit counts.
  mutable std::mutex stageMutex_;
  int32_t stage_ = 0;
  int added_ = 0;
  int leftOut_ = 0;
};

class MissResourceProgress : public ProgressBase {
 public:
  MissResourceProgress(ProgressCallback callback, void* userData) : ProgressBase(std::move(callback), userData) {}

  void SetPaths(const std::vector<std::string>& paths);
  std::vector<std::string> GetPaths() const;

 private:
  mutable std::mutex pathsMutex_;
  std::vector<std::string> paths_;
};
