#include "Attribute/EffectEnableRangeSetting.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "plugin_base/PresetInfo.h"
#include "plugin_base/StretchedInfo.h"

namespace {

using RangeKeyMap = TimeKeyMap<SettingKeyValue<RangeValue>>;

SettingKeyValue<RangeValue> RangeKey(uint32_t id, bool enabled) {
  return SettingKeyValue<RangeValue>(INTERPOLATION_HOLD, RangeValue(id, enabled));
}

int64_t SlotOf(const TimeKey& t) { return RangeKeyMap::IndexOf(t); }

// The time n keyframe slots (microseconds) after t's slot; negative n goes back.
TimeKey SlotsAfter(const TimeKey& t, int64_t n) { return TimeKey(static_cast<double>(SlotOf(t) + n) / 1000.0); }

// Start and end keys alternate from a start key to an end key, each end carrying the id of the
// start before it.
bool WellFormed(const RangeKeyMap& keys) {
  bool open = false;
  uint32_t id = 0;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const RangeValue& v = it.value().value;
    if (open == v.enabled) return false;
    if (open && v.id != id) return false;
    open = v.enabled;
    id = v.id;
  }
  return !open;
}

// An edit may not break keys that were well formed. Keys that were not (read from JSON) are
// left to RefreshRanges to report.
bool KeepsRangesWellFormed(const RangeKeyMap& before, const RangeKeyMap& after) {
  return WellFormed(after) || !WellFormed(before);
}

// Drops every key that does not belong to a complete start-end pair.
void DropBrokenRanges(RangeKeyMap& keys) {
  RangeKeyMap kept;
  const SettingKeyValue<RangeValue>* start = nullptr;
  TimeKey startTime;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const SettingKeyValue<RangeValue>& record = it.value();
    if (record.value.enabled) {
      start = &record;
      startTime = it.key();
    } else if (start && start->value.id == record.value.id) {
      kept.emplace(startTime, *start);
      kept.emplace(it.key(), record);
      start = nullptr;
    } else {
      start = nullptr;
    }
  }
  keys = std::move(kept);
}

constexpr const char* kChangeRangeReason = "EffectEnableRangeSetting Change Range";

// Whether delta is a move the limits allow; a delta of 0 is no move.
bool WithinLimits(const ValueKey& delta, const ValueKey& minDelta, const ValueKey& maxDelta) {
  return !(delta < minDelta || delta > maxDelta || delta == 0);
}

}  // namespace

void RangeValue::Unserialize(const rapidjson::Value& value) {
  if (value.IsObject()) {
    auto idMember = value.FindMember("id");
    auto enabledMember = value.FindMember("enabled");
    if (idMember != value.MemberEnd() && enabledMember != value.MemberEnd() && idMember->value.IsUint() &&
        enabledMember->value.IsBool()) {
      id = idMember->value.GetUint();
      enabled = enabledMember->value.GetBool();
      return;
    }
  }
  throw SerializationException("RangeValue::Unserialize failed.", "Unserialize", __FILE__, __LINE__);
}

rapidjson::Value RangeValue::ToJsonValue(rapidjson::Document& doc) const {
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("id", id, doc.GetAllocator());
  object.AddMember("enabled", enabled, doc.GetAllocator());
  return object;
}

bool FromJson(RangeValue& value, const rapidjson::Value& json) {
  value.Unserialize(json);
  return true;
}

EffectEnableRangeSetting::EffectEnableRangeSetting(TIME_REFERENCE timeReference, const TimeKey& duration,
                                                   Effect* parent)
    : SimpleDynamicSetting<RangeValue>(timeReference, duration, RangeValue(0, false), nullptr, nullptr, nullptr,
                                       parent) {}

EffectEnableRangeSetting::~EffectEnableRangeSetting() = default;

void EffectEnableRangeSetting::Unserialize(const rapidjson::Value& value) {
  SimpleDynamicSetting<RangeValue>::Unserialize(value);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    RefreshRanges();
  }
  DetachIfEmpty();
}

bool EffectEnableRangeSetting::Copy(std::shared_ptr<EffectSettingBase> source) {
  // The generic copy reads the source under the source's lock and writes under this one, one
  // after the other; the rebuild follows under this lock.
  const bool copied = SimpleDynamicSetting<RangeValue>::Copy(source);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    RefreshRanges();
  }
  DetachIfEmpty();
  return copied;
}

bool EffectEnableRangeSetting::ValueCopy(std::shared_ptr<EffectSettingBase> source,
                                         std::shared_ptr<IBlockDuration> sourceBlock) {
  const bool copied = SimpleDynamicSetting<RangeValue>::ValueCopy(source, sourceBlock);
  // Keys copied across a change of play direction arrive in reverse order: starts and ends
  // swap roles.
  const bool flip = copied && source && source->IsBlockReversed() != IsBlockReversed();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (flip) {
      for (auto it = keys.begin(); it != keys.end(); ++it) it.value().value.enabled = !it.value().value.enabled;
      if (!keys.empty()) keys.begin().value().value.enabled = true;
    }
    RepairRangeEnds(TimeKey(-1.0), TimeKey(-1.0));
    RefreshRanges();
  }
  DetachIfEmpty();
  return copied;
}

rapidjson::Value EffectEnableRangeSetting::PresetSerialize(rapidjson::Document& doc, PresetInfo& info) {
  rapidjson::Value preset(rapidjson::kObjectType);
  if (SingleValuePresetSerialize(doc, info, preset)) return preset;
  RangeKeyMap copied = CopyKeys();
  if (copied.empty()) return preset;
  // Whole ranges clipped to the preset's range stand in for the keys the generic form adds at
  // its ends.
  auto& allocator = doc.GetAllocator();
  rapidjson::Value values(rapidjson::kArrayType);
  for (auto start = copied.begin(); start != copied.end(); ++start) {
    auto end = start;
    ++end;
    if (end == copied.end()) break;
    if (!start.value().value.enabled || end.value().value.enabled) continue;
    if (end.key() < info.start || start.key() > info.end) continue;
    const TimeKey from = start.key() < info.start ? info.start : start.key();
    const TimeKey to = end.key() > info.end ? info.end : end.key();
    if (from == to) continue;  // meets the preset's range in one instant
    values.PushBack(KeyObject(from, start.value(), doc), allocator);
    values.PushBack(KeyObject(to, end.value(), doc), allocator);
  }
  preset.AddMember("values", values, allocator);
  return preset;
}

// Runs under ApplyPreset's lock; a removal of the effect waits for AfterLockedEdit.
void EffectEnableRangeSetting::PresetUnserialize(const rapidjson::Value& value, const TimeKey& start,
                                                 const TimeKey& end) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const RangeKeyMap before = keys;
  // The generic reader checks the whole preset before it removes a key, so a refused preset
  // leaves keys and table as they were.
  SimpleDynamicSetting<RangeValue>::PresetUnserialize(value, start, end);
  RepairRangeEnds(TimeKey(-1.0), TimeKey(-1.0));
  // A preset laid over part of a range takes one of its keys: that range goes whole.
  if (WellFormed(before) && !WellFormed(keys)) DropBrokenRanges(keys);
  if (WellFormed(keys)) GiveNewRangesOwnIds(before);
  RefreshRanges();
}

void EffectEnableRangeSetting::CutKeyTime(const TimeKey& start, const TimeKey& end) {
  const bool speedCurve = HasBlockCurveSpeed();
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Where the cut leaves the kept keys.
  const TimeKey lo = speedCurve ? start : TimeKey(0.0);
  const TimeKey hi = speedCurve ? end : TimeKey(end - start);
  SimpleDynamicSetting<RangeValue>::CutKeyTime(start, end);
  RepairRangeEnds(lo, hi);
  RefreshRanges();
}

void EffectEnableRangeSetting::ShiftKeyTime(const TimeKey& start, const TimeKey& end) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  SimpleDynamicSetting<RangeValue>::ShiftKeyTime(start, end);
  RefreshRanges();
}

void EffectEnableRangeSetting::Stretch(const StretchedInfoVec& infoVec) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (KeepsEveryLength(infoVec)) return;
  std::vector<StretchSegment> segments = SplitForStretch(infoVec, false);

  RangeKeyMap stretched;
  // Two ranges brought together at a joint: the later start goes one slot after the earlier
  // end instead of being lost.
  auto place = [&stretched](const TimeKey& t, const SettingKeyValue<RangeValue>& record) {
    if (stretched.find(t) == stretched.end()) {
      stretched.emplace(t, record);
    } else if (record.value.enabled) {
      stretched.emplace(SlotsAfter(t, 1), record);
    }
  };

  TimeKey pos(0.0);
  uint32_t pending = 0;  // a range that began inside a removed span; its end key is dropped
  for (StretchSegment& segment : segments) {
    if (pending != 0 && !segment.keys.empty() && segment.keys.begin().value().value.id == pending) {
      if (segment.keys.begin().value().value.enabled) LogPrint(LOG_ERR, __FILE__, __LINE__, "RangeCheckError.");
      segment.keys.erase(segment.keys.begin());
      pending = 0;
    }
    if (segment.oldStart == segment.oldEnd) {
      // A range around an inserted span simply becomes longer.
      if (!segment.keys.empty()) place(pos, segment.keys.begin().value());
    } else if (segment.newLength > 0) {
      const double ratio = segment.newLength.Value() / (segment.oldEnd - segment.oldStart).Value();
      for (auto it = segment.keys.begin(); it != segment.keys.end(); ++it) {
        place(TimeKey(pos.Value() + (it.key() - segment.oldStart).Value() * ratio), it.value());
      }
    } else if (!segment.keys.empty()) {
      // A removed span takes whole ranges with it. A range running into it now ends at the
      // joint; one running out of it is dropped with its end key.
      auto first = segment.keys.begin();
      const RangeValue firstValue = first.value().value;
      if (first.key() == segment.oldStart && !first.value().stretchHold) {
        bool endsInside = false;
        if (firstValue.enabled) {
          auto next = first;
          ++next;
          endsInside = next != segment.keys.end() && next.value().value.id == firstValue.id;
        }
        // A range that starts with the span and ends inside it shrinks to nothing.
        if (!endsInside) place(pos, first.value());
        segment.keys.erase(first);
      } else if (!firstValue.enabled) {
        place(pos, first.value());
        segment.keys.erase(first);
      }
      if (!segment.keys.empty() && segment.keys.rbegin().value().value.enabled) {
        pending = segment.keys.rbegin().value().value.id;
      }
    }
    pos = TimeKey(pos + segment.newLength);
  }

  // A stretch that shrinks a range into a single slot leaves half of it; well-formed ranges
  // stay well formed by losing such a range whole.
  if (WellFormed(keys) && !WellFormed(stretched)) DropBrokenRanges(stretched);
  keys = std::move(stretched);
  duration = pos;
  if (duration != infoVec.finalDuration) LogPrint(LOG_ERR, __FILE__, __LINE__, "Dynmiac Stretch Duartion Error.");
  RefreshRanges();
}

bool EffectEnableRangeSetting::IsEnabled(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime) {
  if (!HasKeyTime()) return true;
  return IsEnabledAt(FromFileTime(fileTime, std::move(blockDuration)));
}

bool EffectEnableRangeSetting::IsEnabledAt(const TimeKey& settingTime) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return true;
    auto next = keys.upper_bound(settingTime);
    if (next.isBegin()) return false;
    --next;
    if (next.value().value.enabled) return true;
    if (settingTime != next.key()) return false;
  }
  // On an end key: a sibling child whose range starts right here takes over. The siblings'
  // tables are read under their own locks, with this one released, so that two siblings asking
  // at once never wait on each other.
  auto effect = GetEffect();
  auto parent = effect ? effect->GetParentEffect() : nullptr;
  if (!parent) return true;
  for (const auto& child : parent->GetChildren()) {
    for (const auto& setting : child->GetSettingList()) {
      auto range = std::dynamic_pointer_cast<EffectEnableRangeSetting>(setting);
      if (range && range->HasRangeStartingAt(settingTime)) return false;
    }
  }
  return true;
}

SettingRange EffectEnableRangeSetting::GetSettingRange(std::shared_ptr<IBlockDuration> blockDuration,
                                                       const TimeKey& fileTime) {
  const TimeKey t = FromFileTime(fileTime, std::move(blockDuration));
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto next = keys.upper_bound(t);
  if (next.isBegin() || next.isEnd()) return SettingRange();
  auto before = next;
  --before;
  const RangeValue& startValue = before.value().value;
  const RangeValue& endValue = next.value().value;
  if (!startValue.enabled || endValue.enabled) return SettingRange();
  if (startValue.id != endValue.id) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting::GetSettingRange: id error.");
    return SettingRange();
  }
  return SettingRange{startValue.id, before.key(), next.key()};
}

EnableRange EffectEnableRangeSetting::GetEnableRange(std::shared_ptr<IBlockDuration> blockDuration,
                                                     const TimeKey& fileTime) {
  const SettingRange row = GetSettingRange(blockDuration, fileTime);
  return row.valid() ? ToFileRange(std::move(blockDuration), row) : EnableRange();
}

EnableRange EffectEnableRangeSetting::GetEnableRangeById(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id) {
  const SettingRange row = FindSettingRange(id);
  return row.valid() ? ToFileRange(std::move(blockDuration), row) : EnableRange();
}

std::vector<EnableRange> EffectEnableRangeSetting::GetEnableRanges(std::shared_ptr<IBlockDuration> blockDuration) {
  std::vector<SettingRange> rows;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    rows.reserve(ranges.size());
    for (const auto& entry : ranges) rows.push_back(entry.second);
  }
  std::vector<EnableRange> result;
  result.reserve(rows.size());
  for (const SettingRange& row : rows) result.push_back(ToFileRange(blockDuration, row));
  return result;
}

SettingRange EffectEnableRangeSetting::FindSettingRange(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto it = ranges.find(id);
  return it == ranges.end() ? SettingRange() : it->second;
}

bool EffectEnableRangeSetting::HasRangeStartingAt(const TimeKey& settingTime) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return std::any_of(ranges.begin(), ranges.end(),
                     [&settingTime](const auto& entry) { return entry.second.start == settingTime; });
}

EnableRange EffectEnableRangeSetting::ToFileRange(std::shared_ptr<IBlockDuration> blockDuration,
                                                  const SettingRange& row) {
  EnableRange range{row.id, ToFileTime(row.start, blockDuration), ToFileTime(row.end, blockDuration)};
  if (range.end < range.start) std::swap(range.start, range.end);
  return range;
}

bool EffectEnableRangeSetting::AppendLimit(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime,
                                           ValueKey& minLength, ValueKey& maxLength) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (fileTime < 0 || fileTime > GetBlockPlayDuration(blockDuration)) return false;
  const TimeKey s = FromFileTime(fileTime, blockDuration);
  if (s < validStart || s > validEnd) return false;
  // The slot of an existing key (a range's end key) would keep the new start key out: a
  // range may not begin there.
  if (keys.find(s) != keys.end()) return false;

  // The new range runs towards later setting times, up to 1 slot before the next range or to
  // the end of the valid range.
  TimeKey far = validEnd;
  auto next = keys.upper_bound(s);
  if (!next.isEnd()) {
    if (!next.isBegin()) {
      auto before = next;
      --before;
      if (before.value().value.enabled) return false;  // s lies inside a range
    }
    far = SlotsAfter(next.key(), -1);
  }
  if (SlotOf(far) - SlotOf(s) <= 0) return false;
  TimeKey near = SlotsAfter(s, 1);
  if (near > far) near = far;

  TimeKey a = ToFileTime(near, blockDuration);
  TimeKey b = ToFileTime(far, blockDuration);
  if (a > b) {
    std::swap(a, b);
    minLength = fileTime - b;
    maxLength = fileTime - a;
  } else {
    minLength = a - fileTime;
    maxLength = b - fileTime;
  }
  return true;
}

bool EffectEnableRangeSetting::Append(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime,
                                      const ValueKey& length) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ValueKey minLength;
  ValueKey maxLength;
  if (!AppendLimit(blockDuration, fileTime, minLength, maxLength)) return false;
  if (length < minLength || length > maxLength) return false;
  // The far end lies where AppendLimit measured it: towards later setting times, which on a
  // block that plays backwards are earlier file times.
  const bool reversed = IsBlockReversed(blockDuration);
  TimeKey s0 = FromFileTime(fileTime, blockDuration);
  TimeKey s1 = FromFileTime(TimeKey(reversed ? fileTime - length : fileTime + length), blockDuration);
  if (s1 < s0) std::swap(s0, s1);
  if (SlotOf(s1) - SlotOf(s0) < 1) return false;
  const uint32_t id = CreateNewID();
  if (id == 0) return false;

  RangeKeyMap edited = keys;
  edited.emplace(s0, RangeKey(id, true));
  edited.emplace(s1, RangeKey(id, false));
  if (edited.size() != keys.size() + 2 || !KeepsRangesWellFormed(keys, edited)) return false;
  keys = std::move(edited);
  RefreshRanges();
  return true;
}

void EffectEnableRangeSetting::ChangeLimit(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id,
                                           bool changeEnd, ValueKey& minDelta, ValueKey& maxDelta) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  minDelta = 0.0;
  maxDelta = 0.0;
  const SettingRange row = FindSettingRange(id);
  if (!row.valid()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "ValidChangedDuration::Found none range");
    return;
  }
  auto start = keys.find(row.start);
  if (start.isEnd() || !start.value().value.enabled) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "ValidChangedDuration::Fount none range");
    return;
  }
  auto end = start;
  ++end;
  if (end.isEnd()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting: Wrong Range, none end for last start");
    return;
  }

  // A moved end keeps 2 slots from the range's other key and from the neighbouring ranges.
  const bool reversed = IsBlockReversed(blockDuration);
  TimeKey low;
  TimeKey high;
  TimeKey from;
  if (changeEnd == reversed) {
    if (start.isBegin()) {
      low = validStart;
    } else {
      auto before = start;
      --before;
      low = SlotsAfter(before.key(), 2);
    }
    high = SlotsAfter(end.key(), -2);
    if (high > validEnd) high = validEnd;
    from = ToFileTime(start.key(), blockDuration);
  } else {
    auto after = end;
    ++after;
    high = after.isEnd() ? validEnd : SlotsAfter(after.key(), -2);
    low = SlotsAfter(start.key(), 2);
    if (low < validStart) low = validStart;
    from = ToFileTime(end.key(), blockDuration);
  }
  minDelta = ToFileTime(low, blockDuration) - from;
  maxDelta = ToFileTime(high, blockDuration) - from;
  if (reversed) std::swap(minDelta, maxDelta);
}

bool EffectEnableRangeSetting::Change(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id, bool changeEnd,
                                      const ValueKey& delta) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ValueKey minDelta;
  ValueKey maxDelta;
  ChangeLimit(blockDuration, id, changeEnd, minDelta, maxDelta);
  if (delta < minDelta || delta > maxDelta || delta == 0) return false;

  const SettingRange row = FindSettingRange(id);
  const bool moveStart = changeEnd == IsBlockReversed(blockDuration);
  const TimeKey old = moveStart ? row.start : row.end;
  const TimeKey moved = FromFileTime(TimeKey(ToFileTime(old, blockDuration) + delta), blockDuration);
  RangeKeyMap edited = keys;
  edited.erase(old);
  edited.emplace(moved, RangeKey(id, moveStart));
  if (edited.size() != keys.size() || !KeepsRangesWellFormed(keys, edited)) return false;
  keys = std::move(edited);
  // The effect's animation starts with its range.
  if (moveStart) ShiftOtherSettings(delta);
  RefreshRanges();
  return true;
}

void EffectEnableRangeSetting::MoveLimit(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id,
                                         ValueKey& minDelta, ValueKey& maxDelta) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  minDelta = 0.0;
  maxDelta = 0.0;
  const SettingRange row = FindSettingRange(id);
  auto start = row.valid() ? keys.find(row.start) : keys.end();
  auto end = start;
  if (!start.isEnd()) ++end;
  if (start.isEnd() || !start.value().value.enabled || end.isEnd()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "ValidChangedDuration::Fount none range");
    return;
  }

  // The range keeps 1 slot from its neighbours and stays inside the valid range.
  TimeKey low = validStart;
  if (!start.isBegin()) {
    auto before = start;
    --before;
    low = SlotsAfter(before.key(), 1);
  }
  auto after = end;
  ++after;
  const TimeKey high = after.isEnd() ? validEnd : SlotsAfter(after.key(), -1);

  TimeKey fileLow = ToFileTime(low, blockDuration);
  TimeKey fileHigh = ToFileTime(high, blockDuration);
  if (fileLow > fileHigh) std::swap(fileLow, fileHigh);
  TimeKey fileStart = ToFileTime(row.start, blockDuration);
  TimeKey fileEnd = ToFileTime(row.end, blockDuration);
  if (fileStart > fileEnd) std::swap(fileStart, fileEnd);
  minDelta = fileLow - fileStart;
  maxDelta = fileHigh - fileEnd;
}

bool EffectEnableRangeSetting::Move(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id,
                                    const ValueKey& delta) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ValueKey minDelta;
  ValueKey maxDelta;
  MoveLimit(blockDuration, id, minDelta, maxDelta);
  if (delta < minDelta || delta > maxDelta || delta == 0) return false;

  const SettingRange row = FindSettingRange(id);
  TimeKey fileStart = ToFileTime(row.start, blockDuration);
  TimeKey fileEnd = ToFileTime(row.end, blockDuration);
  if (fileStart > fileEnd) std::swap(fileStart, fileEnd);
  TimeKey start = FromFileTime(TimeKey(fileStart + delta), blockDuration);
  TimeKey end = FromFileTime(TimeKey(fileEnd + delta), blockDuration);
  if (start > end) std::swap(start, end);

  RangeKeyMap edited = keys;
  edited.erase(row.start);
  edited.erase(row.end);
  edited.emplace(start, RangeKey(id, true));
  edited.emplace(end, RangeKey(id, false));
  if (edited.size() != keys.size() || !KeepsRangesWellFormed(keys, edited)) return false;
  keys = std::move(edited);
  // Rebuilt with the new keys in place, so a move never detaches the effect.
  RefreshRanges();
  ShiftOtherSettings(delta);
  return true;
}

bool EffectEnableRangeSetting::Remove(uint32_t id) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const SettingRange row = FindSettingRange(id);
    if (!row.valid()) return false;
    auto start = keys.find(row.start);
    auto end = start;
    if (!start.isEnd()) ++end;
    if (start.isEnd() || end.isEnd()) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting::Remove: found none range");
      return false;
    }
    keys.erase(end);
    keys.erase(start);
    RefreshRanges();
  }
  DetachIfEmpty();
  return true;
}

bool EffectEnableRangeSetting::RemoveAll() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (keys.empty()) return false;
    keys.clear();
    RefreshRanges();
  }
  DetachIfEmpty();
  return true;
}

// The builders hold no lock of their own: Remove and RemoveAll may remove the effect from its
// parent, which never happens under the setting's lock.
std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::AppendCmd(std::shared_ptr<IBlockDuration> blockDuration,
                                                                      const TimeKey& fileTime,
                                                                      const ValueKey& length) {
  return RunCommand("Append", [&] { return Append(blockDuration, fileTime, length); });
}

std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::RemoveCmd(uint32_t id) {
  return RunCommand("Remove", [&] { return Remove(id); });
}

std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::RemoveAllCmd() {
  return RunCommand("RemoveAll", [&] { return RemoveAll(); });
}

std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::ChangeCmd(std::shared_ptr<IBlockDuration> blockDuration,
                                                                      uint32_t id, bool changeEnd,
                                                                      const ValueKey& delta) {
  return RunEffectEdit(
      "ChangeCmd",
      [&] {
        ValueKey minDelta;
        ValueKey maxDelta;
        ChangeLimit(blockDuration, id, changeEnd, minDelta, maxDelta);
        return WithinLimits(delta, minDelta, maxDelta);
      },
      [&] { return Change(blockDuration, id, changeEnd, delta); });
}

std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::MoveCmd(std::shared_ptr<IBlockDuration> blockDuration,
                                                                    uint32_t id, const ValueKey& delta) {
  return RunEffectEdit(
      "MoveCmd",
      [&] {
        ValueKey minDelta;
        ValueKey maxDelta;
        MoveLimit(blockDuration, id, minDelta, maxDelta);
        return WithinLimits(delta, minDelta, maxDelta);
      },
      [&] { return Move(blockDuration, id, delta); });
}

std::shared_ptr<AttributeCommand> EffectEnableRangeSetting::RunEffectEdit(const char* function,
                                                                          const std::function<bool()>& allowed,
                                                                          const std::function<bool()>& edit) {
  bool changed = false;
  std::exception_ptr failure;
  std::shared_ptr<Effect> effect;
  {
    // The snapshot and the edit see the same keys.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    effect = GetEffect();
    if (!effect) throw BVException("an enable range edit needs a setting that belongs to an effect", function,
                                   __FILE__, __LINE__);
    // A refused edit leaves the effect alone: opening and cancelling a continuous edit here
    // would also undo another edit of the effect still in progress.
    if (!allowed()) return nullptr;
    // The whole effect is recorded, since moving a range's start moves its other settings.
    effect->BeginContinuousSetting(kChangeRangeReason);
    try {
      changed = edit();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Cancelling restores the effect and sends its event: done without the setting's lock.
  auto command = effect->EndContinuousSetting(changed && !failure);
  if (failure) std::rethrow_exception(failure);
  return command;
}

void EffectEnableRangeSetting::AfterLockedEdit() { DetachIfEmpty(); }

void EffectEnableRangeSetting::RefreshRanges() {
  ranges.clear();
  detachPending = keys.empty();
  SettingRange open;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const RangeValue& v = it.value().value;
    if (open.id == 0) {
      if (!v.enabled) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting:: Wrong Range, wrong start value.");
        continue;
      }
      open.id = v.id;
      open.start = it.key();
    } else if (v.enabled || v.id != open.id) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting:: Wrong Range, wrong end value.");
      open.reset();
      // A start key out of place still opens the range it belongs to.
      if (v.enabled) {
        open.id = v.id;
        open.start = it.key();
      }
    } else {
      open.end = it.key();
      ranges.emplace(open.id, open);  // an id already listed keeps its first row
      open.reset();
    }
  }
  if (open.id != 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting: Wrong Range, none end for last start");
  }
}

uint32_t EffectEnableRangeSetting::CreateNewID() {
  if (ranges.size() >= kMaxRangeId) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "EffectEnableRangeSetting: Ranges out of max size.");
    return 0;
  }
  uint32_t id = ranges.empty() ? 0 : ranges.rbegin()->first;
  if (id >= kMaxRangeId) id = 0;
  do {
    ++id;
  } while (ranges.count(id) != 0);
  return id;
}

void EffectEnableRangeSetting::RepairRangeEnds(const TimeKey& lowBound, const TimeKey& highBound) {
  if (keys.empty()) return;
  const TimeKey lo = lowBound == -1 ? validStart : lowBound;
  const TimeKey hi = highBound == -1 ? validEnd : highBound;
  // A lone boundary key exactly at an edge goes.
  if (keys.size() % 2 == 1) {
    auto first = keys.begin();
    if (!first.value().value.enabled && first.key() == lo) {
      keys.erase(first);
    } else if (keys.rbegin().key() == hi) {
      keys.erase(keys.rbegin());
    }
  }
  if (keys.empty()) return;
  // A range cut open at the front starts at lo.
  auto first = keys.begin();
  if (!first.value().value.enabled) {
    if (first.key() <= lo) {
      keys.erase(first);
    } else {
      keys.emplace(lo, RangeKey(first.value().value.id, true));
    }
  }
  if (keys.empty()) return;
  // One cut open at the back ends at hi; with an even count its last start key is the second
  // key a cut added inside a range, which becomes the end.
  auto last = keys.rbegin();
  if (last.value().value.enabled) {
    if (keys.size() % 2 == 0) {
      last.value().value.enabled = false;
    } else if (last.key() >= hi) {
      keys.erase(last);
    } else {
      keys.emplace(hi, RangeKey(last.value().value.id, false));
    }
  }
}

void EffectEnableRangeSetting::GiveNewRangesOwnIds(const KeyMap& before) {
  auto kept = [&before](const TimeKey& t, const RangeValue& v) {
    auto it = before.find(t);
    return it != before.end() && it.value().value == v;
  };
  std::set<uint32_t> taken;  // ids of the ranges that were there before
  std::set<uint32_t> used;
  uint32_t largest = 0;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const RangeValue& v = it.value().value;
    if (kept(it.key(), v)) taken.insert(v.id);
    used.insert(v.id);
    largest = std::max(largest, v.id);
  }
  for (auto start = keys.begin(); start != keys.end(); ++start) {
    auto end = start;
    ++end;
    RangeValue& startValue = start.value().value;
    RangeValue& endValue = end.value().value;
    const bool isNew = !kept(start.key(), startValue) || !kept(end.key(), endValue);
    if (isNew && taken.count(startValue.id) != 0) {
      // As CreateNewID: on after the largest id, wrapping at the limit.
      do {
        largest = largest >= kMaxRangeId ? 1 : largest + 1;
      } while (used.count(largest) != 0);
      used.insert(largest);
      startValue.id = largest;
      endValue.id = largest;
    }
    taken.insert(startValue.id);
    start = end;
  }
}

void EffectEnableRangeSetting::ShiftOtherSettings(const ValueKey& delta) {
  auto effect = GetEffect();
  if (!effect) return;
  for (const auto& setting : effect->GetSettingList()) {
    if (setting && setting.get() != this) setting->OffsetAllKeyTime(delta);
  }
}

void EffectEnableRangeSetting::DetachIfEmpty() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const bool detach = detachPending && keys.empty();
    detachPending = false;
    if (!detach) return;
  }
  // The parent may hold the last reference to the effect, and the effect to this setting.
  auto self = weak_from_this().lock();
  auto effect = GetEffect();
  auto parent = effect ? effect->GetParentEffect() : nullptr;
  if (parent) parent->RemoveChild(effect);
}
