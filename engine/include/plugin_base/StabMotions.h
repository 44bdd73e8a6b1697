#pragma once
// The per-frame data of video stabilisation: a 3x3 motion matrix per frame (StabMotions) and a
// trim ratio per frame (StabTrimRatios), each keyed by a signed 64-bit frame key. JSON:
// {"StabMotions": {"<key>": [nine numbers], ...}} and {"StabTrimRatios": {"<key>": ratio, ...}},
// keys in decimal, ascending.
//
// Reading adds to and overwrites the entries of the map read into; it never clears it. A member
// name that is not a decimal 64-bit integer (leading blanks and a sign allowed, anything after
// the number ignored), or a value of the wrong kind, ends the read: the entries read before it
// stay. Values compare exactly, entry by entry; the order is lexicographic over the entries.

#include <array>
#include <cstdint>
#include <map>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"

class StabMotions : public CustomSettingData {
 public:
  using Matrix = std::array<float, 9>;  // row order

  StabMotions() = default;
  explicit StabMotions(std::map<int64_t, Matrix> values) : motions(std::move(values)) {}
  StabMotions(const StabMotions&) = default;
  StabMotions& operator=(const StabMotions&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const StabMotions& o) const { return motions == o.motions; }
  bool operator<(const StabMotions& o) const { return motions < o.motions; }
  bool operator>(const StabMotions& o) const { return o.motions < motions; }

  std::map<int64_t, Matrix> motions;
};

class StabTrimRatios : public CustomSettingData {
 public:
  StabTrimRatios() = default;
  explicit StabTrimRatios(std::map<int64_t, float> values) : ratios(std::move(values)) {}
  StabTrimRatios(const StabTrimRatios&) = default;
  StabTrimRatios& operator=(const StabTrimRatios&) = default;

  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  bool operator==(const StabTrimRatios& o) const { return ratios == o.ratios; }
  bool operator<(const StabTrimRatios& o) const { return ratios < o.ratios; }
  bool operator>(const StabTrimRatios& o) const { return o.ratios < ratios; }

  std::map<int64_t, float> ratios;
};

rapidjson::Value ToJson(const StabMotions& value, rapidjson::Document& doc);
rapidjson::Value ToJson(const StabTrimRatios& value, rapidjson::Document& doc);
// False when the member is absent (nothing changes) or the read ended early (the entries read
// before the fault stay); true when every entry was read. Ratios that are not numbers are
// skipped without ending the read.
bool FromJson(StabMotions& value, const rapidjson::Value& json);
bool FromJson(StabTrimRatios& value, const rapidjson::Value& json);
