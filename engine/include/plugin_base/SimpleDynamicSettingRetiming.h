#pragma once
// How the keys of a SimpleDynamicSetting<T> follow the edits of their block: a cut keeps the
// keys of the kept range, a shift moves them all, a stretch re-times them span by span, an
// offset moves them in source-file time, and a value copy takes over the keys of a setting of
// another block. Included at the end of SimpleDynamicSetting.h; not for direct use.
//
// Insertion always goes through TimeKeyMap::emplace: when two keys land in one slot, the
// first one inserted stays.

#include <optional>
#include <utility>
#include <vector>

#include "Base/Easing.h"
#include "Base/LogSink.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "plugin_base/StretchedInfo.h"

namespace setting_retiming {

// The play duration the keys of a setting may use. A setting outside any block (a detached
// snapshot) has no block conversions, so its own times are file times and its own duration
// bounds them.
inline TimeKey PlayDuration(EffectSettingBase& setting, std::shared_ptr<IBlockDuration> blockDuration) {
  if (!blockDuration && !setting.ParentBlockAttr()) return setting.GetDuration();
  return setting.GetBlockPlayDuration(std::move(blockDuration));
}

}  // namespace setting_retiming

template <typename T>
bool SimpleDynamicSetting<T>::ValueCopy(std::shared_ptr<EffectSettingBase> source,
                                        std::shared_ptr<IBlockDuration> sourceBlock) {
  if (!Base::ValueCopy(source, sourceBlock)) return false;
  auto typed = std::dynamic_pointer_cast<SimpleDynamicSetting<T>>(source);
  if (!typed) return false;

  // Everything is read from the source before this setting's lock is taken, so the two
  // settings' locks are never held together.
  KeyMap copied = typed->CopyKeys();
  const TimeKey thisDuration = setting_retiming::PlayDuration(*this, nullptr);
  const TimeKey sourceDuration = setting_retiming::PlayDuration(*typed, sourceBlock);

  if (!copied.empty()) {
    TimeKey first = typed->ToFileTime(copied.begin().key(), sourceBlock);
    TimeKey last = typed->ToFileTime(copied.rbegin().key(), sourceBlock);
    if (last < first) std::swap(first, last);  // a reversed source block
    // Keys at the edges of what can be copied carry the source's records there.
    if (first < 0) {
      const TimeKey t0 = typed->FromFileTime(TimeKey(0.0), sourceBlock);
      copied.emplace(t0, typed->GetKeyValue(t0));
    }
    if (last > thisDuration || last > sourceDuration) {
      const TimeKey limit = thisDuration < sourceDuration ? thisDuration : sourceDuration;
      const TimeKey t1 = typed->FromFileTime(limit, sourceBlock);
      copied.emplace(t1, typed->GetKeyValue(t1));
    }
  }

  // Ease-in becomes ease-out when exactly one of the two blocks plays backwards.
  const bool mirror = typed->IsBlockReversed(sourceBlock) != this->IsBlockReversed();
  KeyMap moved;
  for (auto it = copied.begin(); it != copied.end(); ++it) {
    const TimeKey f = typed->ToFileTime(it.key(), sourceBlock);
    if (f < 0 || f > thisDuration || f > sourceDuration) continue;
    SettingKeyValue<T> record = it.value();
    if (mirror && IsEasingInterpolation(record.intp)) {
      record.intp = static_cast<SettingInterpolationType>(MirrorEaseType(record.intp));
    }
    moved.emplace(this->FromFileTime(f), record);
  }

  std::lock_guard<std::recursive_mutex> lock(mutex);
  keys = std::move(moved);
  return true;
}

template <typename T>
bool SimpleDynamicSetting<T>::OffsetAllKeyTime(const ValueKey& offset) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (offset == 0) return false;
  KeyMap moved;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const TimeKey t = this->FromFileTime(TimeKey(this->ToFileTime(it.key()) + offset));
    if (this->validStart <= t && t <= this->validEnd) moved.emplace(t, it.value());
  }
  keys = std::move(moved);
  return true;
}

template <typename T>
void SimpleDynamicSetting<T>::CutKeyTime(const TimeKey& start, const TimeKey& end) {
  const bool speedCurve = this->HasBlockCurveSpeed();
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (keys.empty()) return;
  const TimeKey first = keys.begin().key();
  const TimeKey last = keys.rbegin().key();
  // With every key outside the kept range, the value in force there survives as the constant.
  if (end < first) constantValue = this->GetValue(end);
  if (last < start) constantValue = this->GetValue(start);

  // Both records are read before either key goes in: a key added at start must not change
  // what an interpolating setting reads at end.
  std::optional<SettingKeyValue<T>> atStart;
  std::optional<SettingKeyValue<T>> atEnd;
  if (first < start && start < last) atStart = GetKeyValue(start);
  if (first < end && end < last) atEnd = GetKeyValue(end);
  if (atStart) keys.emplace(start, *atStart);
  if (atEnd) keys.emplace(end, *atEnd);

  if (speedCurve) {
    // A speed curve maps block time itself, so the kept keys keep their times.
    while (!keys.empty() && keys.begin().key() < start) keys.erase(keys.begin());
    while (!keys.empty() && keys.rbegin().key() > end) keys.erase(keys.rbegin());
    return;
  }
  KeyMap kept;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (start <= it.key() && it.key() <= end) kept.emplace(TimeKey(it.key() - start), it.value());
  }
  keys = std::move(kept);
}

template <typename T>
void SimpleDynamicSetting<T>::ShiftKeyTime(const TimeKey& start, const TimeKey&) {
  if (this->HasBlockCurveSpeed()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (keys.empty()) return;
  KeyMap shifted;
  for (auto it = keys.begin(); it != keys.end(); ++it) shifted.emplace(TimeKey(it.key() - start), it.value());
  keys = std::move(shifted);
}

template <typename T>
bool SimpleDynamicSetting<T>::KeepsEveryLength(const StretchedInfoVec& infoVec) {
  for (const StretchedInfo& info : infoVec.infos) {
    if (TimeKey(info.oldEnd - info.oldStart) != info.newLength) return false;
  }
  return true;
}

template <typename T>
std::vector<typename SimpleDynamicSetting<T>::StretchSegment> SimpleDynamicSetting<T>::SplitForStretch(
    const StretchedInfoVec& infoVec, bool keepHold) {
  std::vector<StretchSegment> segments;
  TimeKey pos(0.0);
  for (const StretchedInfo& info : infoVec.infos) {
    if (pos != info.oldStart) segments.push_back({false, pos, info.oldStart, TimeKey(info.oldStart - pos), {}});
    segments.push_back({keepHold && info.hold, info.oldStart, info.oldEnd, info.newLength, {}});
    pos = info.oldEnd;
  }
  if (pos < this->duration) segments.push_back({false, pos, this->duration, TimeKey(this->duration - pos), {}});
  if (segments.empty()) return segments;

  // One forward pass: a key on the border of two spans belongs to the later one, except on an
  // inserted span (which starts there) and at the end of a removed span for the held keys a
  // previous stretch added there.
  size_t cursor = 0;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const TimeKey k = it.key();
    while (cursor < segments.size() && k >= segments[cursor].oldEnd) {
      const StretchSegment& segment = segments[cursor];
      if (k == segment.oldStart) break;
      if (k == segment.oldEnd && segment.newLength == 0 && it.value().stretchHold) break;
      ++cursor;
    }
    if (cursor == segments.size()) cursor = segments.size() - 1;
    segments[cursor].keys.emplace(k, it.value());
  }
  return segments;
}

template <typename T>
void SimpleDynamicSetting<T>::Stretch(const StretchedInfoVec& infoVec) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (KeepsEveryLength(infoVec)) return;
  std::vector<StretchSegment> segments = SplitForStretch(infoVec, true);

  KeyMap stretched;
  TimeKey pos(0.0);
  for (StretchSegment& segment : segments) {
    if (segment.oldStart == segment.oldEnd) {
      if (!segment.keys.empty()) stretched.emplace(pos, segment.keys.begin().value());
      if (segment.hold && segment.newLength > 0 && !keys.empty()) {
        // The value in force where the span is inserted holds across it. keys still holds the
        // keys from before the stretch here.
        SettingKeyValue<T> held = GetKeyValue(segment.oldStart);
        held.intp = GetDefaultInterpolationType();
        held.stretchHold = true;
        if (keys.begin().key() <= pos && pos < keys.rbegin().key()) {
          if (keys.find(pos) == keys.end()) stretched.emplace(pos, held);
          stretched.emplace(TimeKey(pos + segment.newLength), held);
        }
      }
    } else if (segment.newLength > 0) {
      const double ratio = segment.newLength.Value() / (segment.oldEnd - segment.oldStart).Value();
      for (auto it = segment.keys.begin(); it != segment.keys.end(); ++it) {
        stretched.emplace(TimeKey(pos.Value() + (it.key() - segment.oldStart).Value() * ratio), it.value());
      }
    } else if (!segment.keys.empty()) {
      // A removed span keeps only a key sitting exactly where it starts.
      auto it = segment.keys.begin();
      if (it.key() == segment.oldStart && !it.value().stretchHold) stretched.emplace(pos, it.value());
    }
    pos = TimeKey(pos + segment.newLength);
  }

  keys = std::move(stretched);
  this->duration = pos;
  if (this->duration != infoVec.finalDuration) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Dynmiac Stretch Duartion Error.");
  }
}
