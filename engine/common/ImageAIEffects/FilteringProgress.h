#pragma once
// FilteringProgress: splits the progress of one job into count equal parts, so that each part
// can report its own fraction through the job's progress function.

#include <memory>

class UniversalInfo;

class FilteringProgress {
 public:
  FilteringProgress(std::shared_ptr<UniversalInfo> info, int count);

  // A copy of the job's info whose progress function reports part index; empty without info.
  // The copy stays usable after this object is gone.
  std::shared_ptr<UniversalInfo> CreatePartInfo(int index) const;
  // Reports (index + progress) / count to the job's progress function, when it has one.
  void ReportPart(double progress, int index) const;

 private:
  std::shared_ptr<UniversalInfo> info_;
  int count_;
};
