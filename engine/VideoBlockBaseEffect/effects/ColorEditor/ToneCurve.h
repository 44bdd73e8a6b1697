#pragma once
// ToneCurve: the base of the colour editor's tone curves. A curve runs through its points
// (x rising, at least two, every coordinate within [minimum, maximum]; the diagonal by
// default), is flat beyond its end points and clamped to [minimum, maximum]; the subclasses
// give the shape between the points. Each change of the points rebuilds the 256-entry table
// the GPU reads: entry i = round(255 (y(i / 255) - minimum) / (maximum - minimum)).
// JSON: {"mMinValue": number, "mMaxValue": number, "ColorCurve": [[x, y], ...]}; the flag is
// not written.
// Threads: no lock; a curve held by a setting is read through the setting's copies.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const CurvePoint& o) const { return x == o.x && y == o.y; }
};

class ToneCurve : public CustomSettingData {
 public:
  ~ToneCurve() override = default;

  // Replaces the points and rebuilds the table; a list that breaks the rules above is refused
  // (false) and the curve left as it was.
  bool SetPoints(const std::vector<CurvePoint>& points);
  const std::vector<CurvePoint>& Points() const { return points_; }
  double MinValue() const { return minValue_; }
  double MaxValue() const { return maxValue_; }
  bool Flag() const { return flag_; }
  // y at x, flat beyond the ends, clamped to [minimum, maximum].
  double ValueAt(double x) const;
  const std::array<uint8_t, 256>& Table() const { return table_; }
  // The straight line from (minimum, minimum) to (maximum, maximum).
  bool IsDiagonal() const;

  // Throws SerializationException ("Invalid curve") for JSON that is not a whole curve, leaving
  // the curve as it was: a curve file must not load as something else unnoticed.
  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  // Same range and points (the flag is not compared).
  bool operator==(const ToneCurve& o) const {
    return minValue_ == o.minValue_ && maxValue_ == o.maxValue_ && points_ == o.points_;
  }
  // Curves have no order; the settings never bound them.
  bool operator<(const ToneCurve&) const { return false; }

 protected:
  ToneCurve(double minValue, double maxValue, bool flag);
  ToneCurve(const ToneCurve&) = default;
  ToneCurve& operator=(const ToneCurve&) = default;

  // Builds what the shape needs from points_ (at least two, x rising).
  virtual void Prepare() = 0;
  // y at x for x strictly between the first and last point, before clamping.
  virtual double Evaluate(double x) const = 0;
  // The diagonal; subclass constructors call it once their own state exists.
  void SetDefaultShape();
  // Whether the shape through two points is the straight line between them: the diagonal's
  // table is then the identity, with nothing to evaluate (an editor makes nine such curves).
  virtual bool TwoPointsAreStraight() const { return false; }

  std::vector<CurvePoint> points_;

 private:
  void BuildTable();

  double minValue_;
  double maxValue_;
  bool flag_;
  std::array<uint8_t, 256> table_{};
};

rapidjson::Value ToJson(const ToneCurve& value, rapidjson::Document& doc);
// The range and points when json is a whole valid curve (true); false, value unchanged,
// otherwise.
bool FromJson(ToneCurve& value, const rapidjson::Value& json);
