/*
 * Checks a candidate point list, stores it, samples the curve into 256 bytes and converts curves
 * to and from JSON. SetPoints and SetDefaultShape keep one order, points_ first, then Prepare,
 * then BuildTable, because the table samples ValueAt, which calls the subclass's Evaluate, and
 * that may need what Prepare built. FromJson ends in SetPoints, so a loaded curve meets the same
 * checks as an edited one.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ToneCurve.h"

#include <algorithm>
#include <cmath>

#include "Base/BVException.h"

namespace {

bool ValidPoints(const std::vector<CurvePoint>& points, double minValue, double maxValue) {
  if (points.size() < 2) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    const CurvePoint& p = points[i];
    // Tested first because a NaN would slip through the range comparisons on the next line, which
    // are all false for it.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (p.x < minValue || p.x > maxValue || p.y < minValue || p.y > maxValue) return false;
    // Equal x values are refused as well, so the segment between two neighbouring points has a
    // width above zero.
    if (i > 0 && !(p.x > points[i - 1].x)) return false;
  }
  return true;
}

}  // namespace

ToneCurve::ToneCurve(double minValue, double maxValue, bool flag)
    : minValue_(minValue), maxValue_(maxValue), flag_(flag) {}

// Prepare is pure virtual here, so this cannot run from ToneCurve's own constructor and has to
// wait for the subclass's.
void ToneCurve::SetDefaultShape() {
  points_ = {{minValue_, minValue_}, {maxValue_, maxValue_}};
  Prepare();
  BuildTable();
}

bool ToneCurve::SetPoints(const std::vector<CurvePoint>& points) {
  if (!ValidPoints(points, minValue_, maxValue_)) return false;
  points_ = points;
  Prepare();
  BuildTable();
  return true;
}

double ToneCurve::ValueAt(double x) const {
  double y;
  // The two end tests leave Evaluate with x strictly inside the points, as its contract asks.
  if (x <= points_.front().x) {
    y = points_.front().y;
  } else if (x >= points_.back().x) {
    y = points_.back().y;
  } else {
    y = Evaluate(x);
  }
  return std::clamp(y, minValue_, maxValue_);
}

bool ToneCurve::IsDiagonal() const {
  return points_.size() == 2 && points_[0] == CurvePoint{minValue_, minValue_} &&
         points_[1] == CurvePoint{maxValue_, maxValue_};
}

void ToneCurve::BuildTable() {
  if (IsDiagonal() && TwoPointsAreStraight()) {
    for (int i = 0; i < 256; ++i) table_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return;
  }
  const double span = maxValue_ - minValue_;
  for (int i = 0; i < 256; ++i) {
    // With a range of 0 to 1, entry 128 samples x = 0.50196; if y there is 0.25, 255 * 0.25 =
    // 63.75 is stored as 64.
    const double y = ValueAt(minValue_ + span * i / 255.0);
    const double entry = std::round(255.0 * (y - minValue_) / span);
    table_[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(entry, 0.0, 255.0));
  }
}

void ToneCurve::Unserialize(const rapidjson::Value& value) {
  if (!FromJson(*this, value)) {
    throw SerializationException("Invalid curve", "Unserialize", __FILE__, __LINE__);
  }
}

rapidjson::Value ToneCurve::ToJsonValue(rapidjson::Document& doc) const { return ToJson(*this, doc); }

rapidjson::Value ToJson(const ToneCurve& value, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("mMinValue", value.MinValue(), allocator);
  object.AddMember("mMaxValue", value.MaxValue(), allocator);
  rapidjson::Value points(rapidjson::kArrayType);
  for (const CurvePoint& p : value.Points()) {
    rapidjson::Value pair(rapidjson::kArrayType);
    pair.PushBack(p.x, allocator);
    pair.PushBack(p.y, allocator);
    points.PushBack(pair, allocator);
  }
  object.AddMember("ColorCurve", points, allocator);
  return object;
}

bool FromJson(ToneCurve& value, const rapidjson::Value& json) {
  if (!json.IsObject()) return false;
  auto minIt = json.FindMember("mMinValue");
  auto maxIt = json.FindMember("mMaxValue");
  auto pointsIt = json.FindMember("ColorCurve");
  if (minIt == json.MemberEnd() || maxIt == json.MemberEnd() || pointsIt == json.MemberEnd()) return false;
  if (!minIt->value.IsNumber() || !maxIt->value.IsNumber() || !pointsIt->value.IsArray()) return false;
  // The range is the curve's own (fixed at construction); a document of another range is not it.
  if (minIt->value.GetDouble() != value.MinValue() || maxIt->value.GetDouble() != value.MaxValue()) return false;
  // Gathered in a local list, so a bad pair halfway through returns with the curve untouched.
  std::vector<CurvePoint> points;
  for (const rapidjson::Value& pair : pointsIt->value.GetArray()) {
    if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsNumber() || !pair[1].IsNumber()) return false;
    points.push_back({pair[0].GetDouble(), pair[1].GetDouble()});
  }
  return value.SetPoints(points);
}
