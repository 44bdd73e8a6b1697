// BlockDuration: conversions between the block's time lines and the queries built on them.
#include <algorithm>

#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "plugin_base/EffectSettingBase.h"

namespace {

// Both bounds are inclusive, so a time equal to low or high passes through unchanged.
TimeKey MappingClamp(const TimeKey& t, const TimeKey& low, const TimeKey& high) {
  if (t < low) return low;
  if (t > high) return high;
  return t;
}

}  // namespace

// Finds the piece at a time of the whole source block, trimmed parts included. The last segment
// starting at or before t wins: with pieces at 0 and 1000, time 1000 belongs to the second, and
// the block's end belongs to the last piece. A time outside the block gives null, so callers
// either clamp first or test the result; a gap in the table throws.
std::shared_ptr<FileSegment> BlockDuration::GetSegFromSourceBlockTime(const TimeKey& t) {
  if (t < 0.0 || t > sourceBlockDuration) return nullptr;
  auto it = blockSegments.upper_bound(t);
  if (it == blockSegments.begin()) ZENTIQ_BLOCK_FAIL("GetSegFromSourceBlockTime: Found none valid segment.");
  --it;
  const auto& segment = it->second;
  if (!(segment->blockStart <= t && t <= segment->BlockEnd())) ZENTIQ_BLOCK_FAIL("GetSegFromSourceBlockTime: Error segment.");
  return segment;
}

// Same search on file time, except that a time out of range throws instead of giving null.
std::shared_ptr<FileSegment> BlockDuration::getSegFromFileTime(const TimeKey& t) {
  if (t < 0.0 || t > fileDuration) ZENTIQ_BLOCK_FAIL("getSegFromFileTime: Wrong searching time.");
  auto it = fileSegments.upper_bound(t);
  if (it == fileSegments.begin()) ZENTIQ_BLOCK_FAIL("getSegFromFileTime: Found none valid segment.");
  --it;
  const auto& segment = it->second;
  if (!(segment->fileStart <= t && t <= segment->FileEnd())) ZENTIQ_BLOCK_FAIL("getSegFromFileTime: Error segment.");
  return segment;
}

// With a played range of 200 to 1000, block time 100 becomes 300 forwards and 900 in reverse.
// Nothing is clamped here; the mappings that need a bounded time do that themselves.
TimeKey BlockDuration::BlockToSourceBlock(const TimeKey& t) const {
  return reversePlay ? TimeKey(validSourceBlockEnd() - t) : TimeKey(t + validSourceBlockStart);
}

// Inverse of BlockToSourceBlock. The reversed formula is identical because mirroring twice gives
// the time back.
TimeKey BlockDuration::SourceBlockToBlock(const TimeKey& t) const {
  return reversePlay ? TimeKey(validSourceBlockEnd() - t) : TimeKey(t - validSourceBlockStart);
}

// Mirrors within the played duration without adding the trim offset, so the result still counts
// from the start of the played range.
TimeKey BlockDuration::ToSourceOrder(const TimeKey& t) {
  return reversePlay ? TimeKey(validSourceBlockDuration - t) : t;
}

TimeKey BlockDuration::SourceBlockTimeToBlockTime(const TimeKey& t) { return SourceBlockToBlock(t); }

// File time includes the holds but not the speed change, so a block offset goes through the curve
// to become a source length, which is then laid out from the piece's fileStart.
TimeKey BlockDuration::SourceBlockToFile(const TimeKey& time) {
  if (!curveSpeed) return time;
  TimeKey t = MappingClamp(time, TimeKey(0.0), sourceBlockDuration);
  auto s = GetSegFromSourceBlockTime(t);
  if (s->frozenFrame) {
    TimeKey hold = s->frozenFrame->mInsertedDuration;
    // A hold runs one to one in file time. With blockStart 1000, fileStart 2000 and a hold of 500,
    // time 1200 gives 2200, while 1700 gives 2500 plus the source length the curve passes in its
    // first 200.
    if (t - s->blockStart <= hold) return TimeKey(s->fileStart + (t - s->blockStart));
    return TimeKey(s->fileStart + hold + Source(TimeKey(s->curveStart + t - s->blockStart - hold)) - s->sourceFileStart);
  }
  return TimeKey(s->fileStart + Source(TimeKey(s->curveStart + t - s->blockStart)) - s->sourceFileStart);
}

TimeKey BlockDuration::FileToSourceBlock(const TimeKey& time) {
  if (!curveSpeed) return time;
  TimeKey f = MappingClamp(time, TimeKey(0.0), fileDuration);
  auto s = getSegFromFileTime(f);
  return FileToSourceBlockIn(*s, f);
}

// Clamps to the played range rather than the whole block, so a trimmed time takes the curve time
// of the nearer edge. With heldFrame set, the entire frozen piece, covered span included, answers
// with the held frame's curve time.
TimeKey BlockDuration::SourceBlockToCurve(const TimeKey& time, bool heldFrame) {
  if (!curveSpeed) return time;
  TimeKey t = MappingClamp(time, validSourceBlockStart, validSourceBlockEnd());
  auto s = GetSegFromSourceBlockTime(t);
  if (!s) ZENTIQ_BLOCK_FAIL("SourceBlockToCurve: Found none segment.");
  if (s->frozenFrame && heldFrame) return s->frozenFrame->mInsertedCurveTime;
  // Without heldFrame the hold is taken out of the offset: for a hold of 500, offset 300 becomes 0
  // and offset 700 becomes 200.
  TimeKey offset = t - s->blockStart;
  // A time in the hold maps to the start of the covered span.
  if (s->frozenFrame) offset = offset - ValueKey::MinOf(offset, s->frozenFrame->mInsertedDuration);
  return TimeKey(s->curveStart + offset);
}

TimeKey BlockDuration::SourceBlockToSourceFile(const TimeKey& t, bool heldFrame) {
  if (!curveSpeed) return TimeKey(0.0);
  return Source(SourceBlockToCurve(t, heldFrame));
}

TimeKey BlockDuration::SourceFile2SourceBlock(const TimeKey& time) {
  if (!curveSpeed) return time;
  TimeKey x = MappingClamp(time, TimeKey(0.0), defaultDuration);
  std::shared_ptr<FileSegment> found;
  // Half-open spans give a border to the later piece and keep a piece without source length from
  // matching. The end of the last piece is therefore tested separately after the loop.
  for (const auto& [start, segment] : fileSegments) {
    if (segment->sourceFileStart <= x && x < segment->SourceFileEnd()) {
      found = segment;
      break;
    }
  }
  if (!found && !fileSegments.empty() && fileSegments.rbegin()->second->SourceFileEnd() == x) {
    found = fileSegments.rbegin()->second;
  }
  if (!found) ZENTIQ_BLOCK_FAIL("SourceFile2SourceBlock: Found none segment.");
  TimeKey r = found->blockStart + Curve(x) - found->curveStart;
  // The first source time of a frozen piece stays at the start of its hold, and later ones move
  // behind it. With blockStart 1000 and a hold of 500, curve offset 0 gives 1000 and curve offset
  // 200 gives 1700.
  if (found->frozenFrame && r != found->blockStart) r += found->frozenFrame->mInsertedDuration;
  return r;
}

TimeKey BlockDuration::BlockToFile(const TimeKey& t) { return SourceBlockToFile(BlockToSourceBlock(t)); }

TimeKey BlockDuration::FileToBlock(const TimeKey& f) { return SourceBlockToBlock(FileToSourceBlock(f)); }

TimeKey BlockDuration::BlockToSourceFile(const TimeKey& t, bool heldFrame) {
  return SourceBlockToSourceFile(BlockToSourceBlock(t), heldFrame);
}

TimeKey BlockDuration::SourceFileToBlock(const TimeKey& x) { return SourceBlockToBlock(SourceFile2SourceBlock(x)); }

// A nonzero reference means t is source block time, zero means file time. FromBlockTime reads the
// value the same way, so the two undo each other's choice of time line.
TimeKey BlockDuration::ToBlockTime(const TimeKey& t, int timeReference) {
  return timeReference != 0 ? SourceBlockToBlock(t) : FileToBlock(t);
}

TimeKey BlockDuration::FromBlockTime(const TimeKey& t, int timeReference) {
  return timeReference != 0 ? BlockToSourceBlock(t) : BlockToFile(t);
}

TimeKey BlockDuration::SettingTimeToBlockTime(const TimeKey& t, std::shared_ptr<EffectSettingBase> setting) {
  if (!setting) return t;
  return ToBlockTime(t, static_cast<int>(setting->GetTimeReference()));
}

TimeKey BlockDuration::BlockTimeToSettingTime(const TimeKey& t, std::shared_ptr<EffectSettingBase> setting) {
  if (!setting) return t;
  return FromBlockTime(t, static_cast<int>(setting->GetTimeReference()));
}

SBlockMarkTime BlockDuration::ConvertBlockTimeToMarkTime(const TimeKey& t) {
  SBlockMarkTime mark;
  if (!curveSpeed) {
    mark.time = t;
    return mark;
  }
  TimeKey s = BlockToSourceBlock(t);
  auto segment = GetSegFromSourceBlockTime(s);
  if (!segment) ZENTIQ_BLOCK_FAIL("ConvertBlockTimeToMarkTime: Found none segment for the block time.");
  if (segment->frozenFrame) {
    // A mark on a frozen piece stores the held frame and the distance from the piece's start,
    // since a source time alone could not tell the moments of a hold apart.
    mark.time = segment->frozenFrame->mInsertdSourceFileTime;
    mark.frozen = true;
    mark.offset = s - segment->blockStart;
  } else {
    mark.time = SourceBlockToSourceFile(s, false);
  }
  return mark;
}

TimeKey BlockDuration::ConvertMarkTimeToBlockTime(const SBlockMarkTime& mark) {
  if (!curveSpeed) return mark.time;
  if (mark.frozen) {
    auto frame = FindFrozenFrame(mark.FrozenID());
    if (!frame) return TimeKey(-1.0 - validSourceBlockStart);
    TimeKey q = frame->mSegmentBlockStart + mark.offset;
    // The frame may have become shorter since the mark was made, so an offset beyond its present
    // end finds no place.
    if (q < frame->mSegmentBlockStart || q > frame->BlockEnd()) return TimeKey(-1.0 - validSourceBlockStart);
    return TimeKey(q - validSourceBlockStart);
  }
  // A plain mark whose source time is now covered by a frozen frame has no playing position left
  // and yields -1. A frame that covers nothing matches no mark here.
  for (const auto& [id, frame] : frozenFrames) {
    if (frame->mCoverageSourceFileTime <= mark.time && mark.time < frame->CoveredEnd()) return TimeKey(-1.0);
  }
  return SourceFileToBlock(mark.time);
}

FileFragment BlockDuration::GetFileRange(const TimeKey& start, const TimeKey& length) {
  FileFragment range;
  if (!curveSpeed) return range;
  // A length of 0 or less selects the whole played duration.
  TimeKey duration = length <= 0.0 ? validSourceBlockDuration : length;
  TimeKey a = BlockToSourceBlock(start);
  TimeKey b = BlockToSourceBlock(TimeKey(start + duration));
  range.start = SourceBlockToFile(a);
  range.duration = SourceBlockToFile(b) - range.start;
  range.total = fileDuration;
  return range;
}

// Works in source order whatever the play direction, so start is the earlier source time for a
// reversed block too.
FileFragment BlockDuration::GetValidSourceFileRange() {
  FileFragment range;
  if (!curveSpeed) return range;
  range.start = SourceBlockToSourceFile(validSourceBlockStart, false);
  range.duration = SourceBlockToSourceFile(validSourceBlockEnd(), false) - range.start;
  range.total = defaultDuration;
  return range;
}

ValueKey BlockDuration::GetAverageSpeed() {
  if (!curveSpeed) return ValueKey(1.0);
  // Only the holds inside the played range take block time away from playing source.
  TimeKey held(0.0);
  for (const auto& [id, frame] : frozenFrames) {
    // Clips the frame to the played range: a frozen piece from 800 to 1300 in a range starting at
    // 1000 counts 300.
    TimeKey from = ValueKey::MaxOf(frame->mSegmentBlockStart, validSourceBlockStart);
    TimeKey to = ValueKey::MinOf(frame->BlockEnd(), validSourceBlockEnd());
    if (to > from) held += to - from;
  }
  TimeKey playing = validSourceBlockDuration - held;
  // A range made up of frozen pieces alone leaves nothing to divide by, so the speed is reported
  // as 0.
  if (!(playing > 0.0)) return ValueKey(0.0);
  return GetValidSourceFileRange().duration / playing;
}

bool BlockDuration::IsInFrozenFrame(const TimeKey& t) {
  auto segment = GetSegFromSourceBlockTime(BlockToSourceBlock(t));
  return segment && segment->frozenFrame;
}

// Leaves remaining untouched whenever the result is false.
bool BlockDuration::IsFrozenFrameAt(const TimeKey& t, bool wantRemaining, TimeKey& remaining) {
  if (!curveSpeed) return false;
  TimeKey s = BlockToSourceBlock(t);
  if (s < validSourceBlockStart || s > validSourceBlockEnd()) return false;
  auto segment = GetSegFromSourceBlockTime(s);
  if (!segment || segment->frozenFrame) return false;
  TimeKey x = Source(TimeKey(segment->curveStart + s - segment->blockStart));
  if (frozenFrames.find(x) == frozenFrames.end()) return false;
  if (wantRemaining) remaining = segment->BlockEnd() - s;
  return true;
}

std::vector<std::pair<TimeKey, TimeKey>> BlockDuration::GetSourceFileRanges(const TimeKey& blockStart,
                                                                            const TimeKey& blockEnd) {
  std::vector<std::pair<TimeKey, TimeKey>> ranges;
  if (!curveSpeed) {
    ranges.emplace_back(TimeKey(0.0), TimeKey(0.0));
    return ranges;
  }
  if (fixedSourceTime >= 0.0) {
    ranges.emplace_back(fixedSourceTime, fixedSourceTime);
    return ranges;
  }
  TimeKey s = BlockToSourceBlock(blockStart);
  TimeKey e = BlockToSourceBlock(blockEnd);
  // A reversed block maps the earlier block time to the later source time; the walk below needs
  // them ascending.
  if (s > e) std::swap(s, e);
  // Start of the range still open. Plain pieces extend it silently; it is closed by a frozen piece
  // or by the piece containing e. Source 0 to 2000 with a frame held at 1000 that covers 200 gives
  // 0 to 1000 and 1200 to 2000.
  TimeKey out(0.0);
  for (const auto& [key, segment] : blockSegments) {
    const FileSegment& S = *segment;
    bool isLast = S.BlockEnd() == sourceBlockDuration;
    // A piece ending exactly at s is passed over because that border belongs to the next one; the
    // last piece has no successor and stays.
    if (S.BlockEnd() < s || (S.BlockEnd() == s && !isLast)) continue;
    if (S.blockStart > e) break;
    auto contains = [&](const TimeKey& x) {
      return (S.blockStart <= x && x < S.BlockEnd()) || (x == S.BlockEnd() && x == sourceBlockDuration);
    };
    if (contains(s)) {
      out = S.frozenFrame ? S.frozenFrame->mInsertdSourceFileTime : Source(TimeKey(S.curveStart + s - S.blockStart));
    }
    if (S.frozenFrame) {
      // A frame covering 5 ms or less does not break the range it sits in.
      if (S.frozenFrame->mCoverageSourceFileDuration > 5.0 || contains(e)) {
        ranges.emplace_back(out, S.frozenFrame->mInsertdSourceFileTime);
        out = S.frozenFrame->CoveredEnd();
      }
    } else if (contains(e)) {
      ranges.emplace_back(out, Source(TimeKey(S.curveStart + e - S.blockStart)));
    }
  }
  // Reverse playback needs the ranges last to first, each running from its high to its low end,
  // cut into chunks. With a frame duration of 40 the chunk is 4000, and 0 to 9000 becomes 9000 to
  // 5000, 5000 to 1000 and 1000 to 0.
  if (reversePlay) {
    TimeKey frame = curveSpeed->GetFrameDuration();
    TimeKey chunk = frame != 100.0 ? TimeKey(frame * 100.0) : TimeKey(5000.0);
    std::vector<std::pair<TimeKey, TimeKey>> reversed;
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
      TimeKey hi = it->second;
      TimeKey lo = it->first;
      while (hi - lo > chunk) {
        reversed.emplace_back(hi, TimeKey(hi - chunk));
        hi -= chunk;
      }
      // Keeps the remainder, zero-length ranges included, and drops a range whose end lies before
      // its start.
      if (hi >= lo) reversed.emplace_back(hi, lo);
    }
    ranges = std::move(reversed);
  }
  return ranges;
}
