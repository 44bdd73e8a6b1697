// AttributeCurve's block edits and preset form: the curve follows cuts, stretches, frozen frames
// and copies between blocks of the setting that holds it.

#include <rapidjson/document.h>

#include <utility>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Base/BVException.h"
#include "Base/Easing.h"
#include "Base/LogSink.h"
#include "plugin_base/EffectSettingBase.h"
#include "plugin_base/StretchedInfo.h"

namespace {

bool HasSpeedCurve(const std::shared_ptr<EffectSettingBase>& setting) {
  return setting && setting->HasBlockCurveSpeed();
}

// One span of a stretch with the points that fall into it.
struct StretchSegment {
  ValueKey start;
  ValueKey end;
  ValueKey length;
  bool frozen = false;
  AttributeCurve::PointMap points;
  AttributeCurve::PointPtr hold;  // the held point of a frozen frame, taken before re-timing
};

}  // namespace

bool AttributeCurve::OffsetTimes(std::shared_ptr<EffectSettingBase> setting, const ValueKey& delta) {
  if (pointMap.empty() || delta == 0 || !setting) return false;
  PointMap moved;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    const TimeKey fileTime = setting->ToFileTime(it.key()) + delta;
    const TimeKey time = setting->FromFileTime(fileTime);
    if (time < setting->ValidStart() || time > setting->ValidEnd()) continue;
    it.value()->SetTime(time);
    moved.emplace(it.value()->Time(), it.value());
  }
  pointMap = std::move(moved);
  RebuildCurves();
  return true;
}

void AttributeCurve::Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting) {
  auto splitAt = [this](const TimeKey& time, bool keepAfter) {
    if (pointMap.empty() || !(time > pointMap.begin().key() && time < pointMap.rbegin().key())) return false;
    auto segment = curveMap.upper_bound(time);
    if (segment == curveMap.begin()) return false;
    --segment;
    PointPtr point = segment.value()->SplitAt(time, keepAfter);
    if (!point) return false;
    pointMap.emplace(point->Time(), point);
    return true;
  };
  // The end is split on the segments rebuilt after the start's split: when both fall into one
  // segment, the kept piece then gets the handles of exactly [start, end].
  if (splitAt(start, true)) RebuildCurves();
  splitAt(end, false);

  if (!HasSpeedCurve(setting)) {
    Rebase(start, end, setting);
  } else if (!pointMap.empty()) {
    while (!pointMap.empty() && pointMap.begin().key() < start) pointMap.erase(pointMap.begin());
    while (!pointMap.empty() && pointMap.rbegin().key() > end) pointMap.erase(pointMap.rbegin());
    RebuildCurves();
  }
}

void AttributeCurve::Rebase(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting) {
  if (HasSpeedCurve(setting)) return;
  PointMap retimed;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    it.value()->SetTime(it.key() - start);
    retimed.emplace(it.value()->Time(), it.value());
  }
  pointMap = std::move(retimed);
  duration = end - start;
  RebuildCurves();
}

void AttributeCurve::ForceSetDuration(const TimeKey& targetDuration, std::shared_ptr<EffectSettingBase> parentSetting,
                                      std::shared_ptr<EffectSettingBase> sourceSetting,
                                      std::shared_ptr<IBlockDuration> sourceBlockDuration) {
  if (!parentSetting || !sourceSetting || !parentSetting->ParentBlockAttr()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "ForceSetDuration: the curve's setting belongs to no block");
    return;
  }
  const TimeKey parentPlay = parentSetting->GetBlockPlayDuration();
  const TimeKey sourcePlay = sourceSetting->GetBlockPlayDuration(sourceBlockDuration);
  PointMap work = std::move(pointMap);
  pointMap.clear();

  if (!work.empty()) {
    TimeKey a = sourceSetting->ToFileTime(work.begin().key(), sourceBlockDuration);
    TimeKey b = sourceSetting->ToFileTime(work.rbegin().key(), sourceBlockDuration);
    if (a > b) std::swap(a, b);
    if (a < 0 || b > parentPlay || b > sourcePlay) {
      // The content reaches outside the played part of a block: take the source curve cut to
      // the part both blocks play.
      TimeKey s0 = sourceSetting->FromFileTime(0.0, sourceBlockDuration);
      TimeKey s1 = sourceSetting->FromFileTime(parentPlay < sourcePlay ? parentPlay : sourcePlay, sourceBlockDuration);
      if (s0 > s1) std::swap(s0, s1);
      std::unique_ptr<AttributeCurve> clone(sourceSetting->CloneCurve());
      if (clone) {
        clone->Cut(s0, s1, sourceSetting);
        // Without a speed curve the cut re-times its points by -s0; they are read below as
        // source setting times, so they go back to those.
        const bool retimed = !HasSpeedCurve(sourceSetting);
        work.clear();
        for (auto it = clone->pointMap.begin(); it != clone->pointMap.end(); ++it) {
          if (retimed) it.value()->SetTime(it.key() + s0);
          work.emplace(it.value()->Time(), it.value());
        }
      }
    }
  }

  const bool mirrored = parentSetting->IsBlockReversed() != sourceSetting->IsBlockReversed(sourceBlockDuration);
  for (auto it = work.begin(); it != work.end(); ++it) {
    const PointPtr& point = it.value();
    const TimeKey fileTime = sourceSetting->ToFileTime(point->Time(), sourceBlockDuration);
    if (fileTime < 0 || fileTime > parentPlay || fileTime > sourcePlay) continue;
    const TimeKey time = parentSetting->FromFileTime(fileTime);
    if (mirrored) {
      const PairF prev = point->GetPrevControl()->GetPos();
      point->GetPrevControl()->SetPos(point->GetNextControl()->GetPos());
      point->GetNextControl()->SetPos(prev);
      const int type = point->GetIntpType();
      if (type >= INTERPOLATION_LINEAR && type <= INTERPOLATION_BOUNCE_IN_OUT) point->SetIntpType(MirrorEaseType(type));
    }
    point->SetTime(time);
    pointMap.emplace(point->Time(), point);
  }
  RebuildCurves();
  duration = targetDuration;
}

void AttributeCurve::Stretch(const StretchedInfoVec& infoVec) {
  bool changes = false;
  for (const StretchedInfo& info : infoVec.infos) {
    if (info.oldEnd - info.oldStart != info.newLength) changes = true;
  }
  if (!changes) return;

  std::vector<StretchSegment> segments;
  ValueKey cursor = 0.0;
  for (const StretchedInfo& info : infoVec.infos) {
    if (cursor != info.oldStart) segments.push_back({cursor, info.oldStart, info.oldStart - cursor, false, {}, {}});
    segments.push_back({info.oldStart, info.oldEnd, info.newLength, info.hold, {}, {}});
    cursor = info.oldEnd;
  }
  if (cursor < duration) segments.push_back({cursor, duration, duration - cursor, false, {}, {}});

  // One forward pass: a point at a span's start stays in it, and a marked point at the end of a
  // span cut away stays there (to be dropped with it).
  size_t current = 0;
  for (auto it = pointMap.begin(); it != pointMap.end(); ++it) {
    const TimeKey key = it.key();
    while (current < segments.size() && key >= segments[current].end) {
      const StretchSegment& segment = segments[current];
      if (key == segment.start) break;
      if (key == segment.end && segment.length == 0 && it.value()->IsStretchBoundary()) break;
      ++current;
    }
    if (current >= segments.size()) current = segments.size() - 1;
    segments[current].points.emplace(key, it.value());
  }

  // The held values are taken from the curve as it was, before any point is re-timed: once an
  // earlier span has changed length, the segments would be read at mixed times.
  for (StretchSegment& segment : segments) {
    if (!segment.frozen || segment.start != segment.end || !(segment.length > 0) || pointMap.empty()) continue;
    const ValueKey instant = segment.start;
    if (!(pointMap.begin().key() <= instant && instant < pointMap.rbegin().key())) continue;
    auto found = curveMap.upper_bound(instant);
    if (found == curveMap.begin()) continue;
    --found;
    const std::shared_ptr<BezierCurve>& curve = found.value();
    PointPtr hold = curve->InsertPointAt(instant);
    if (!hold && curve->GetFirst()->Time() == instant) hold = curve->GetFirst()->Clone();
    if (!hold && curve->GetLast()->Time() == instant) hold = curve->GetLast()->Clone();
    segment.hold = hold;
  }

  PointMap laidOut;
  ValueKey out = 0.0;
  for (StretchSegment& segment : segments) {
    if (segment.start == segment.end) {
      if (!segment.points.empty()) {
        const PointPtr& first = segment.points.begin().value();
        first->SetTime(out);
        laidOut.emplace(first->Time(), first);
      }
      if (const PointPtr& hold = segment.hold) {
        hold->SetTime(out);
        hold->MarkStretchBoundary();
        PointPtr holdEnd = hold->Clone();
        holdEnd->SetTime(out + segment.length);
        holdEnd->MarkStretchBoundary();
        hold->GetNextControl()->SetPos(hold->GetPos());
        holdEnd->GetPrevControl()->SetPos(holdEnd->GetPos());
        // A point that already lies at `out` keeps its place; the hold then starts from it.
        laidOut.emplace(hold->Time(), hold);
        laidOut.emplace(holdEnd->Time(), holdEnd);
      }
    } else if (segment.length > 0) {
      for (auto it = segment.points.begin(); it != segment.points.end(); ++it) {
        it.value()->SetTime(out + (it.key() - segment.start) * segment.length / (segment.end - segment.start));
        laidOut.emplace(it.value()->Time(), it.value());
      }
    } else if (!segment.points.empty()) {
      auto first = segment.points.begin();
      if (first.key() == segment.start && !first.value()->IsStretchBoundary()) {
        first.value()->SetTime(out);
        laidOut.emplace(first.value()->Time(), first.value());
      }
    }
    out += segment.length;
  }

  pointMap = std::move(laidOut);
  duration = out;
  if (duration != infoVec.finalDuration) LogPrint(LOG_ERR, __FILE__, __LINE__, "Stretch Check Error.");
  RebuildCurves();
}

rapidjson::Value AttributeCurve::PresetSerialize(rapidjson::Document& doc, const TimeKey& start, const TimeKey& end,
                                                 std::shared_ptr<EffectSettingBase> setting) {
  const bool speedCurve = HasSpeedCurve(setting);
  std::unique_ptr<AttributeCurve> copy = Clone();
  copy->Cut(start, end, std::move(setting));
  // Without a speed curve the cut keeps the points outside the range (at times below 0 and past
  // the new duration); the preset holds the range only, or applying it would squeeze the whole
  // curve into the target range.
  const TimeKey first = speedCurve ? start : TimeKey(0.0);
  const TimeKey last = speedCurve ? end : TimeKey(end - start);
  rapidjson::Value points(rapidjson::kArrayType);
  for (auto it = copy->pointMap.begin(); it != copy->pointMap.end(); ++it) {
    if (it.key() < first || it.key() > last) continue;
    points.PushBack(it.value()->Serialize(doc), doc.GetAllocator());
  }
  return points;
}

void AttributeCurve::PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) {
  if (!value.IsArray()) {
    throw SerializationException("AttributeCurve Preset Unserialize failed", "PresetUnserialize", __FILE__, __LINE__);
  }
  PointMap preset;
  for (const rapidjson::Value& element : value.GetArray()) {
    auto point = std::make_shared<BezierPoint>(PairF(0.0, 0.0), -1.0);
    point->Unserialize(element);
    preset.emplace(point->Time(), point);
  }
  for (auto it = pointMap.begin(); it != pointMap.end();) {
    auto current = it;
    ++it;
    if (current.key() >= start && current.key() <= end) pointMap.erase(current);
  }
  if (!preset.empty()) {
    const TimeKey presetFirst = preset.begin().key();
    const ValueKey presetSpan = preset.rbegin().key() - presetFirst;
    for (auto it = preset.begin(); it != preset.end(); ++it) {
      // A single point has no span to spread: it goes to the start.
      const TimeKey time = presetSpan == 0 ? start : TimeKey(start + (it.key() - presetFirst) / presetSpan * (end - start));
      // Every point takes its new time, so its key, its segments and lookups agree.
      it.value()->SetTime(time);
      pointMap.emplace(time, it.value());
    }
  }
  RebuildCurves();
}
