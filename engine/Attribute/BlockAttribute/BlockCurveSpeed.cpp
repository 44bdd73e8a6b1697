/*
 * Keeps a block's speed curve as points ordered by source-file time and derives from them the
 * segments that do the time conversions. After a change to the points, RefreshPoints has to run
 * before RefreshSegments, because each segment copies the curve times of its two points when it is
 * built. Copy and Clone duplicate points and segments without recomputing them, while Unserialize
 * checks a saved curve and then recomputes both. FindNeighbours is the one search behind the
 * previous and next point lookups.
 */
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"

#include <rapidjson/document.h>

#include <cmath>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"

namespace {

// Unserialize requires all of these in each point entry; "stuck" has to be a boolean, the others
// numbers.
const char* const kPointKeys[] = {"sourceFileTime", "weight", "stuck", "speedL", "speedR", "curveTime"};

bool IsFiniteNumber(const rapidjson::Value& value) { return value.IsNumber() && std::isfinite(value.GetDouble()); }

[[noreturn]] void ThrowUnserialize(const char* text, const char* file, int line) {
  throw SerializationException(text, "Unserialize", file, line);
}

}  // namespace

BlockCurveSpeed::BlockCurveSpeed(const TimeKey& curveDuration, BlockDuration* ownerDuration)
    : duration(curveDuration), owner(ownerDuration) {
  // Written as a negation so that NaN, for which each comparison is false, is refused as well.
  if (!(duration > 0.0) || !duration.IsFinite()) ZENTIQ_BLOCK_FAIL("BlockCurveSpeed: duration must be positive");
  points.emplace(TimeKey(0.0), std::make_shared<BlockCurveSpeedPoint>(TimeKey(0.0)));
  points.emplace(duration, std::make_shared<BlockCurveSpeedPoint>(duration));
  RefreshPoints();
  RefreshSegments();
}

BlockCurveSpeed::~BlockCurveSpeed() = default;

FileFragment BlockCurveSpeed::ValidRange() const {
  if (owner) return owner->GetValidSourceFileRange();
  FileFragment range;
  range.duration = duration;
  range.total = duration;
  return range;
}

bool BlockCurveSpeed::OwnerPlaysReversed() const { return owner && owner->IsReversePlay(); }

// The map holds shared pointers, so copying the map alone would let a change to a point in one
// curve show up in the other.
BlockCurveSpeed::PointMap BlockCurveSpeed::DeepCopy(const PointMap& map) {
  PointMap copy;
  for (auto it = map.begin(); !it.isEnd(); ++it) {
    copy.emplace(it.key(), std::make_shared<BlockCurveSpeedPoint>(*it.value()));
  }
  return copy;
}

// Runs from the first point to the last, since each curve time builds on the one before. The first
// point's curve time is set equal to its source-file time, which ties the two axes together there.
void BlockCurveSpeed::RefreshPoints() {
  if (points.size() < 2) ZENTIQ_BLOCK_FAIL("RefreshPoints:: wrong points's size");
  auto it = points.begin();
  PointPtr previous = it.value();
  previous->curveTime = previous->sourceFileTime;
  for (++it; !it.isEnd(); ++it) {
    PointPtr point = it.value();
    // The source distance is divided by the mean of the two speeds facing each other. From a point
    // at 1000 with curve time 1000 and speedR 1 to one at 4000 with speedL 2, the mean is 1.5, so
    // 3000 / 1.5 = 2000 and the curve time becomes 3000.
    point->curveTime =
        previous->curveTime + (point->sourceFileTime - previous->sourceFileTime) / ((previous->speedR + point->speedL) / 2.0);
    previous = point;
  }
}

// Builds into local maps and moves them in at the end, so if Init throws, the old segments remain
// whole. Both maps share the same segment objects, keyed by their start on either axis.
void BlockCurveSpeed::RefreshSegments() {
  if (points.size() < 2) ZENTIQ_BLOCK_FAIL("RefreshPoints:: wrong points's size");
  SegmentMap bySource;
  SegmentMap byCurve;
  PointPtr previous;
  for (auto it = points.begin(); !it.isEnd(); ++it) {
    if (previous) {
      auto segment = std::make_shared<BlockCurveSegment>();
      // Init overwrites its argument with the segment's own step, so it gets a copy; otherwise
      // framedur would change with each segment.
      TimeKey frameDuration = framedur;
      segment->Init(previous, it.value(), frameDuration);
      bySource.emplace(segment->sourceStart, segment);
      byCurve.emplace(segment->curveStart, segment);
    }
    previous = it.value();
  }
  segmentsBySource = std::move(bySource);
  segmentsByCurve = std::move(byCurve);
}

// An empty pointer, another implementation or this curve itself is ignored. The owner is not taken
// over, and an open fixing is logged but does not stop the copy.
void BlockCurveSpeed::Copy(std::shared_ptr<IBlockCurveSpeed> other) {
  auto source = std::dynamic_pointer_cast<BlockCurveSpeed>(other);
  if (!source || source.get() == this) return;
  if (IsFixing()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "BlockCurveSpeed::Copy while last fixing is not finished, last fixing reason: %s, current fixing reason: %s",
             fixReason.c_str(), "Copy");
  }
  framedur = source->framedur;
  duration = source->duration;
  // The curve times come along with the points, so no refresh follows. If source is in the middle
  // of a fixing, its moved points are copied together with the segments from before the drag.
  points = DeepCopy(source->points);
  // The segment copies share the source's end points and ramps; a segment reads its end points
  // only while it is built, so they stay valid.
  SegmentMap bySource;
  SegmentMap byCurve;
  for (auto it = source->segmentsBySource.begin(); !it.isEnd(); ++it) {
    auto copy = std::make_shared<BlockCurveSegment>(*it.value());
    bySource.emplace(copy->sourceStart, copy);
    byCurve.emplace(copy->curveStart, copy);
  }
  segmentsBySource = std::move(bySource);
  segmentsByCurve = std::move(byCurve);
  baseSpeed = source->baseSpeed;
}

// The constructor's default points and segments only serve until Copy replaces them. The clone
// keeps the same owner, and this curve must itself be held by a shared_ptr for shared_from_this to
// work.
std::shared_ptr<BlockCurveSpeed> BlockCurveSpeed::Clone() {
  auto clone = std::make_shared<BlockCurveSpeed>(duration, owner);
  clone->Copy(shared_from_this());
  return clone;
}

// Unchanged means exactly two untouched points on the ends of the valid range and a base speed of
// 1. With a range starting at 500, a first point at 0 counts as a change even if all speeds are 1.
bool BlockCurveSpeed::IsSpeedChanged() {
  if (points.size() != 2 || baseSpeed != 1.0) return true;
  FileFragment range = ValidRange();
  auto isPlain = [](const BlockCurveSpeedPoint& point, const TimeKey& at) {
    return point.speedL == 1.0 && point.speedR == 1.0 && point.weight == BlockCurveSpeedPoint::kDefaultWeight &&
           !point.stuck && point.sourceFileTime == at;
  };
  return !(isPlain(*points.begin().value(), range.start) && isPlain(*points.rbegin().value(), range.end()));
}

rapidjson::Value BlockCurveSpeed::Serialize(rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("framedur", framedur.Value(), allocator);
  object.AddMember("duration", duration.Value(), allocator);
  object.AddMember("baseSpeed", baseSpeed.Value(), allocator);
  rapidjson::Value list(rapidjson::kArrayType);
  for (auto it = points.begin(); !it.isEnd(); ++it) {
    const BlockCurveSpeedPoint& point = *it.value();
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("sourceFileTime", point.sourceFileTime.Value(), allocator);
    entry.AddMember("weight", point.weight.Value(), allocator);
    entry.AddMember("stuck", point.stuck, allocator);
    entry.AddMember("speedL", point.speedL.Value(), allocator);
    entry.AddMember("speedR", point.speedR.Value(), allocator);
    entry.AddMember("curveTime", point.curveTime.Value(), allocator);
    list.PushBack(entry, allocator);
  }
  object.AddMember("points", list, allocator);
  return object;
}

// Ends in one of four ways: a missing or mistyped member changes nothing, an incomplete point
// entry takes over only the three plain values, unusable values throw before any change, and a
// sound curve replaces the points and is refreshed.
void BlockCurveSpeed::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  auto frameIt = value.FindMember("framedur");
  auto durationIt = value.FindMember("duration");
  auto speedIt = value.FindMember("baseSpeed");
  auto pointsIt = value.FindMember("points");
  if (frameIt == value.MemberEnd() || durationIt == value.MemberEnd() || speedIt == value.MemberEnd() ||
      pointsIt == value.MemberEnd()) {
    return;
  }
  // A value of the wrong type counts as a missing one (RapidJSON asserts on a mistyped read).
  if (!frameIt->value.IsNumber() || !durationIt->value.IsNumber() || !speedIt->value.IsNumber() ||
      !pointsIt->value.IsArray()) {
    return;
  }
  // A saved curve comes from disk: values that would stop the conversions are refused whole.
  if (!IsFiniteNumber(frameIt->value) || !(frameIt->value.GetDouble() > 0.0) || !IsFiniteNumber(durationIt->value) ||
      !(durationIt->value.GetDouble() > 0.0) || !IsFiniteNumber(speedIt->value) || !(speedIt->value.GetDouble() > 0.0)) {
    ThrowUnserialize("BlockCurveSpeed Unserialize: wrong curve values.", __FILE__, __LINE__);
  }
  TimeKey newFrameDuration = frameIt->value.GetDouble();
  TimeKey newDuration = durationIt->value.GetDouble();
  ValueKey newBaseSpeed = speedIt->value.GetDouble();

  PointMap read;
  for (const auto& entry : pointsIt->value.GetArray()) {
    // An entry that is not an object starts as incomplete, so the loop stops before FindMember is
    // called on it.
    bool complete = entry.IsObject();
    for (const char* key : kPointKeys) {
      if (!complete) break;
      auto member = entry.FindMember(key);
      complete = member != entry.MemberEnd() &&
                 (std::string(key) == "stuck" ? member->value.IsBool() : member->value.IsNumber());
    }
    if (!complete) {
      // The points stay as they were; the curve's own values are taken over.
      framedur = newFrameDuration;
      duration = newDuration;
      baseSpeed = newBaseSpeed;
      return;
    }
    auto point = std::make_shared<BlockCurveSpeedPoint>(TimeKey(entry["sourceFileTime"].GetDouble()));
    point->weight = entry["weight"].GetDouble();
    point->stuck = entry["stuck"].GetBool();
    point->speedL = entry["speedL"].GetDouble();
    point->speedR = entry["speedR"].GetDouble();
    // RefreshPoints computes this value anew below, so a saved curve time that disagrees with the
    // speeds has no lasting effect.
    point->curveTime = entry["curveTime"].GetDouble();
    read.emplace(point->sourceFileTime, point);
  }
  // Points with the same source-file time share one key, so this counts distinct times, not array
  // entries.
  if (read.size() < 2) ThrowUnserialize("BlockCurveSpeed Unserialize: fewer than two points.", __FILE__, __LINE__);
  for (auto it = read.begin(); !it.isEnd(); ++it) {
    const BlockCurveSpeedPoint& point = *it.value();
    // The speeds need the finite test because infinity would pass "> 0"; for the weight, the range
    // 0 to 1 already excludes infinity and NaN.
    bool sound = point.sourceFileTime.IsFinite() && point.sourceFileTime >= 0.0 && point.speedL.IsFinite() &&
                 point.speedL > 0.0 && point.speedR.IsFinite() && point.speedR > 0.0 && point.weight >= 0.0 &&
                 point.weight <= 1.0;
    if (!sound) ThrowUnserialize("BlockCurveSpeed Unserialize: wrong point values.", __FILE__, __LINE__);
  }
  framedur = newFrameDuration;
  duration = newDuration;
  baseSpeed = newBaseSpeed;
  points = std::move(read);
  RefreshPoints();
  RefreshSegments();
}

// A point exactly at time is never its own neighbour. With points at 0, 1000 and 2000, time 1000
// gives 0 and 2000 with exact set, 1500 gives 1000 and 2000 with exact empty, and 2500 gives 2000
// and an empty second.
std::pair<BlockCurveSpeed::PointPtr, BlockCurveSpeed::PointPtr> BlockCurveSpeed::FindNeighbours(
    const TimeKey& time, const PointMap& map, PointPtr* exact) const {
  PointPtr before;
  PointPtr after;
  auto found = map.find(time);
  if (!found.isEnd()) {
    if (exact) *exact = found.value();
    if (!found.isBegin()) {
      auto previous = found;
      --previous;
      before = previous.value();
    }
    auto next = found;
    ++next;
    if (!next.isEnd()) after = next.value();
  } else {
    if (exact) *exact = nullptr;
    auto next = map.upper_bound(time);
    if (!next.isEnd()) after = next.value();
    // Stepping back is allowed only when next is not the first element; it also works from the
    // end, which is how a time after all points finds the last one.
    if (!next.isBegin()) {
      auto previous = next;
      --previous;
      before = previous.value();
    }
  }
  return {before, after};
}

BlockCurveSpeed::PointPtr BlockCurveSpeed::LastPointBefore(const TimeKey& time) const {
  return FindNeighbours(time, points, nullptr).first;
}

BlockCurveSpeed::PointPtr BlockCurveSpeed::FirstPointAfter(const TimeKey& time) const {
  return FindNeighbours(time, points, nullptr).second;
}

// The point is looked up by its time, not by identity, so a copy will do. Unlike LastPointBefore,
// a time that has no point in the map gives an empty result.
BlockCurveSpeed::PointPtr BlockCurveSpeed::PreviousPoint(const PointPtr& point) const {
  if (points.empty() || !point || points.find(point->sourceFileTime).isEnd()) return nullptr;
  return LastPointBefore(point->sourceFileTime);
}

BlockCurveSpeed::PointPtr BlockCurveSpeed::NextPoint(const PointPtr& point) const {
  if (points.empty() || !point || points.find(point->sourceFileTime).isEnd()) return nullptr;
  return FirstPointAfter(point->sourceFileTime);
}
