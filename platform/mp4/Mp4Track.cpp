#include "mp4/Mp4Track.h"

#include <algorithm>

uint64_t Mp4Track::DurationMs() const {
  if (timeScale_ == 0) return 0;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(duration_) * 1000 / timeScale_);
}

bool Mp4Track::GetSample(uint32_t index, Mp4Sample& sample) const {
  if (index >= sizes_.size()) return false;
  sample.offset = offsets_[index];
  sample.size = sizes_[index];
  sample.dts = dts_[index];
  sample.cts = sample.dts + (ctsOffsets_.empty() ? 0 : ctsOffsets_[index]);
  int64_t next = index + 1 < dts_.size() ? dts_[index + 1] : endDts_;
  sample.duration = static_cast<uint32_t>(next - sample.dts);
  sample.sync = IsSync(index);
  return true;
}

bool Mp4Track::IsSync(uint32_t index) const {
  if (index >= sizes_.size()) return false;
  if (allSync_) return true;
  return std::binary_search(syncSamples_.begin(), syncSamples_.end(), index);
}

bool Mp4Track::GetSampleIndexForTimeMs(uint64_t timeMs, uint32_t& index) const {
  if (dts_.empty() || timeScale_ == 0) return false;
  // 128 bits: a time of any size must not wrap around onto an early sample.
  unsigned __int128 ticks = static_cast<unsigned __int128>(timeMs) * timeScale_ / 1000;
  if (ticks >= static_cast<unsigned __int128>(endDts_)) return false;
  auto after = std::upper_bound(dts_.begin(), dts_.end(), static_cast<int64_t>(ticks));
  index = static_cast<uint32_t>(after - dts_.begin() - 1);
  return true;
}

uint32_t Mp4Track::GetNearestSyncSampleIndex(uint32_t index, bool before) const {
  uint32_t count = SampleCount();
  if (count == 0) return 0;
  if (index >= count) index = count - 1;
  if (allSync_) return index;
  if (before) {
    auto after = std::upper_bound(syncSamples_.begin(), syncSamples_.end(), index);
    return after == syncSamples_.begin() ? 0 : *(after - 1);
  }
  auto at = std::lower_bound(syncSamples_.begin(), syncSamples_.end(), index);
  return at == syncSamples_.end() ? count : *at;
}
