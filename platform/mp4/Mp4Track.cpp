/*
 * Answers sample queries from the compact run tables and from size and offset entries read in
 * place, without expanding a per-sample list. GetSample finds the chunk run and time run holding
 * an index by binary search, then adds up sizes and durations from the nearest stored mark.
 * GetSampleIndexForTimeMs goes the other way, from a time to an index through the same time marks
 * and runs. Every method is const and relies on tables that are already filled, ascending and
 * consistent with each other.
 */
#include "mp4/Mp4Track.h"

#include <algorithm>

uint64_t Mp4Track::DurationMs() const {
  if (timeScale_ == 0) return 0;
  // The product is taken in 128 bits because a 64-bit duration times 1000 can overflow.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(duration_) * 1000 / timeScale_);
}

namespace {

uint64_t BigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The last run starting at or before sample index; runs ascend by firstSample from 0.
template <typename Run>
const Run& RunHoldingSample(const std::vector<Run>& runs, uint32_t index) {
  // Finds the first run starting after index, so the one before it holds the sample. With runs
  // starting at 0, 10 and 25, index 10 gives the second. The step back is valid only because runs
  // is not empty and starts at 0.
  auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                [](uint32_t i, const Run& run) { return i < run.firstSample; });
  return *(after - 1);
}

}  // namespace

uint32_t Mp4Track::SampleSize(uint32_t index) const {
  const uint8_t* p = sizeTable_;
  switch (sizeBits_) {
    // Two sizes share a byte, the even sample in the high half.
    case 4: return index % 2 == 0 ? p[index / 2] >> 4 : p[index / 2] & 0x0F;
    case 8: return p[index];
    case 16: return static_cast<uint32_t>(BigEndian(p + 2 * static_cast<size_t>(index), 2));
    default: return static_cast<uint32_t>(BigEndian(p + 4 * static_cast<size_t>(index), 4));
  }
}

uint64_t Mp4Track::SumOfSizes(uint32_t from, uint32_t to) const {
  uint64_t sum = 0;
  const uint8_t* p = sizeTable_;
  // One switch per call, not per sample: a sample is placed by summing up to kOffsetMarkStep sizes.
  switch (sizeBits_) {
    case 4:
      for (uint32_t i = from; i < to; ++i) sum += i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
      break;
    case 8:
      for (uint32_t i = from; i < to; ++i) sum += p[i];
      break;
    case 16:
      for (uint32_t i = from; i < to; ++i) sum += BigEndian(p + 2 * static_cast<size_t>(i), 2);
      break;
    default:
      for (uint32_t i = from; i < to; ++i) sum += BigEndian(p + 4 * static_cast<size_t>(i), 4);
  }
  return sum;
}

uint64_t Mp4Track::ChunkOffset(uint32_t chunk) const {
  return BigEndian(chunkTable_ + static_cast<size_t>(chunk) * chunkOffsetBytes_, chunkOffsetBytes_);
}

int64_t Mp4Track::FirstDts(size_t run) const {
  // Every partial sum is at most the track's end, which the parser checked fits.
  const size_t mark = run / kTimeMarkStep;
  // Run 70 starts from mark 2, the decode time of run 64, and adds the lengths of six runs.
  int64_t dts = timeMarks_[mark];
  for (size_t r = mark * kTimeMarkStep; r < run; ++r)
    dts += static_cast<int64_t>(timeRuns_[r + 1].firstSample - timeRuns_[r].firstSample) * timeRuns_[r].delta;
  return dts;
}

bool Mp4Track::GetSample(uint32_t index, Mp4Sample& sample) const {
  if (index >= count_) return false;
  const ChunkRun& chunks = RunHoldingSample(chunkRuns_, index);
  // With firstSample 100 and 8 samples per chunk, index 117 falls in chunk 2 of the run, which
  // starts at sample 116.
  const uint32_t chunkInRun = (index - chunks.firstSample) / chunks.samplesPerChunk;
  const uint32_t chunkStart = chunks.firstSample + chunkInRun * chunks.samplesPerChunk;
  uint64_t offset = ChunkOffset(chunks.firstChunk + chunkInRun);
  if (sizeTable_ == nullptr) {
    sample.size = constantSize_;
    offset += static_cast<uint64_t>(index - chunkStart) * constantSize_;
  } else {
    uint32_t from = chunkStart;
    const uint32_t mark = index / kOffsetMarkStep;
    // A mark helps only inside this chunk, since an earlier chunk's bytes need not adjoin it. For
    // chunkStart 50 and index 70, mark 2 is sample 64, so 6 sizes are summed instead of 20.
    if (mark * kOffsetMarkStep > chunkStart) {
      from = mark * kOffsetMarkStep;
      offset = offsetMarks_[mark];
    }
    offset += SumOfSizes(from, index);
    sample.size = SampleSize(index);
  }
  sample.offset = offset;
  const TimeRun& run = RunHoldingSample(timeRuns_, index);
  // The run's position comes from its address, so run must stay a reference into timeRuns_, not a
  // copy.
  sample.dts = FirstDts(static_cast<size_t>(&run - timeRuns_.data())) +
               static_cast<int64_t>(index - run.firstSample) * run.delta;
  sample.duration = run.delta;
  const int32_t ctsOffset = ctsRuns_.empty() ? 0 : RunHoldingSample(ctsRuns_, index).offset;
  sample.cts = sample.dts + ctsOffset;
  sample.sync = IsSync(index);
  return true;
}

bool Mp4Track::IsSync(uint32_t index) const {
  if (index >= count_) return false;
  if (allSync_) return true;
  return std::binary_search(syncSamples_.begin(), syncSamples_.end(), index);
}

bool Mp4Track::GetSampleIndexForTimeMs(uint64_t timeMs, uint32_t& index) const {
  if (count_ == 0 || timeScale_ == 0) return false;
  // 128 bits: a time of any size must not wrap around onto an early sample.
  unsigned __int128 ticks = static_cast<unsigned __int128>(timeMs) * timeScale_ / 1000;
  // Checked before narrowing: below endDts_, ticks fits in int64_t.
  if (ticks >= static_cast<unsigned __int128>(endDts_)) return false;
  const auto t = static_cast<int64_t>(ticks);
  // The last sample whose decode time is at or before t: in the last run starting at or before it,
  // which lies between the last mark at or before t and the next mark.
  const auto mark =
      static_cast<size_t>(std::upper_bound(timeMarks_.begin(), timeMarks_.end(), t) - timeMarks_.begin()) - 1;
  size_t r = mark * kTimeMarkStep;
  int64_t firstDts = timeMarks_[mark];
  while (r + 1 < timeRuns_.size()) {
    const uint32_t length = timeRuns_[r + 1].firstSample - timeRuns_[r].firstSample;
    const int64_t next = firstDts + static_cast<int64_t>(length) * timeRuns_[r].delta;
    // A run starting exactly at t is entered, and zero-length runs before it are passed over.
    if (next > t) break;
    firstDts = next;
    ++r;
  }
  const TimeRun& run = timeRuns_[r];
  const uint32_t end = r + 1 < timeRuns_.size() ? timeRuns_[r + 1].firstSample : count_;
  uint64_t k = end - run.firstSample - 1;
  // With firstDts 900, delta 40 and t 1000, k is 2, the sample at 980. A zero delta must not reach
  // the division.
  if (run.delta != 0) k = std::min<uint64_t>(k, static_cast<uint64_t>(t - firstDts) / run.delta);
  index = run.firstSample + static_cast<uint32_t>(k);
  return true;
}

uint32_t Mp4Track::GetNearestSyncSampleIndex(uint32_t index, bool before) const {
  uint32_t count = SampleCount();
  if (count == 0) return 0;
  if (index >= count) index = count - 1;
  if (allSync_) return index;
  if (before) {
    auto after = std::upper_bound(syncSamples_.begin(), syncSamples_.end(), index);
    // For sync samples 0, 30 and 60, index 45 gives 30 here and 60 in the forward search below;
    // index 30 gives itself both ways.
    return after == syncSamples_.begin() ? 0 : *(after - 1);
  }
  auto at = std::lower_bound(syncSamples_.begin(), syncSamples_.end(), index);
  return at == syncSamples_.end() ? count : *at;
}
