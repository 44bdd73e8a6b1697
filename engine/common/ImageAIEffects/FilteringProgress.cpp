/*
 * Maps a part's fraction onto the whole job through one shared helper, whether reported directly
 * or through a part's copied info.
 */
#include "common/ImageAIEffects/FilteringProgress.h"

#include "Attribute/UniversalInfo.h"

namespace {

void Report(const std::shared_ptr<UniversalInfo>& info, int count, double progress, int index) {
  // With count 4, part 2 at 0.5 reports (2 + 0.5) / 4 = 0.625.
  if (info && info->progress) info->progress((index + progress) / count);
}

}  // namespace

FilteringProgress::FilteringProgress(std::shared_ptr<UniversalInfo> info, int count)
    : info_(std::move(info)), count_(count) {}

std::shared_ptr<UniversalInfo> FilteringProgress::CreatePartInfo(int index) const {
  if (!info_) return nullptr;
  // Copying first leaves the job's own progress function in place, which the part's function
  // calls.
  auto part = std::make_shared<UniversalInfo>(*info_);
  // Capture the job's info rather than this object, which may end before the part does.
  part->progress = [job = info_, count = count_, index](double progress) { Report(job, count, progress, index); };
  return part;
}

void FilteringProgress::ReportPart(double progress, int index) const { Report(info_, count_, progress, index); }
