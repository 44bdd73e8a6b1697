#pragma once
// CurveDynamicSetting<T>: a time-varying setting whose keys are the end points of a Bezier
// attribute curve the setting owns. Every key operation is handed to the curve and the value at
// a time is read from it. While the curve has no points the setting is a constant setting: its
// value is the constant value, and SetValue writes that.
//
// A concrete class fixes the kind of curve (built in its constructor, never replaced: only its
// content changes) and how a value maps to and from a curve position (ToCurvePosition,
// FromCurvePosition). Point times are setting times; they are not scaled by the duration.
//
// JSON: {"EffectSetting": <the constant setting's object>, "curve": <the curve's object>}.
// Unserialize checks everything before it changes anything.
//
// Threads: reads and edits take the setting's recursive lock, and the curve is only touched
// under it (the curve's own mutex guards its segments during evaluation). An operation that
// reads another setting's curve (Copy, ValueCopy) takes a copy under that setting's lock first,
// so two settings' locks are never held together.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Base/BVException.h"
#include "plugin_base/DynamicSetting.h"

template <typename T>
class CurveDynamicSetting : public DynamicSetting<T> {
 protected:
  using Base = EffectSetting<T>;
  using Base::mutex;
  using Base::constantValue;

 public:
  // The curve stays empty: the concrete class's constructor makes it.
  CurveDynamicSetting(TIME_REFERENCE timeReference, const TimeKey& duration, const T& value,
                      std::shared_ptr<const T> minValue, std::shared_ptr<const T> maxValue,
                      std::shared_ptr<const T> precision, Effect* parent)
      : DynamicSetting<T>(timeReference, duration, value, std::move(minValue), std::move(maxValue),
                          std::move(precision), parent) {}
  ~CurveDynamicSetting() override = default;

  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto& allocator = doc.GetAllocator();
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("EffectSetting", Base::Serialize(doc), allocator);
    object.AddMember("curve", curve->Serialize(doc), allocator);
    return object;
  }

  // The curve's points are added to those it holds. Both parts are read on trial first (the
  // curve into a scratch copy), so on any error the setting is left as it was.
  void Unserialize(const rapidjson::Value& value) override {
    const std::string id = this->GetId();
    if (!value.IsObject()) Fail("value is not object, id: " + id, "Unserialize");
    auto setting = value.FindMember("EffectSetting");
    auto curveValue = value.FindMember("curve");
    if (setting == value.MemberEnd() || curveValue == value.MemberEnd()) {
      Fail("value lost key information", "Unserialize");
    }
    auto read = this->ReadSetting(setting->value);
    CopyCurve()->Unserialize(curveValue->value);

    // The trial succeeded, so reading the same object into the curve itself does too.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    this->ApplySetting(read.first, read.second);
    curve->Unserialize(curveValue->value);
  }

  bool HasKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->HasPoints();
  }

  bool IsKeyTime(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->FindPoint(time) != nullptr;
  }

  std::vector<TimeKey> GetAllKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->GetPointTimes();
  }

  bool IsCurve() override { return true; }

  AttributeCurve* CloneCurve() override { return CopyCurve().release(); }

  int GetCurveEndpointType(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(time);
    return point ? point->GetCurveType() : 0;
  }

  // The kind of the point at exactly that time; linear where there is none.
  SettingInterpolationType GetInterpolationType(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(time);
    return point ? static_cast<SettingInterpolationType>(point->GetIntpType()) : INTERPOLATION_LINEAR;
  }

  // The constant back to the default and no points; true when either changed.
  bool Reset() override {
    const bool changed = Base::Reset();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!curve->HasPoints() && !changed) return false;
    curve->Clear();
    return true;
  }

  // The constant setting's copy; then, from a curve-driven setting of the same value type, its
  // curve too (which alone gives true).
  bool Copy(std::shared_ptr<EffectSettingBase> source) override {
    if (!Base::Copy(source)) return false;
    auto typed = std::dynamic_pointer_cast<CurveDynamicSetting<T>>(source);
    if (!typed) return false;
    if (typed.get() == this) return true;
    std::unique_ptr<AttributeCurve> copied = typed->CopyCurve();
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->CopyFrom(*copied);
  }

  // Takes over the source's curve, its points moved from the source's block into this one
  // through source-file time (AttributeCurve::ForceSetDuration).
  bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceBlock) override {
    if (!Base::ValueCopy(source, sourceBlock)) return false;
    auto typed = std::dynamic_pointer_cast<CurveDynamicSetting<T>>(source);
    if (!typed) return false;
    if (typed.get() == this) return true;
    // Re-timed on a copy: the re-timing asks both settings' blocks and may read the source's curve
    // again, which must not happen while this setting's lock is held.
    std::unique_ptr<AttributeCurve> copied = typed->CopyCurve();
    copied->ForceSetDuration(this->GetDuration(), this->shared_from_this(), typed, std::move(sourceBlock));
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->CopyFrom(*copied);
  }

  // A point at time (clamped into the valid range) on the curve's present shape, or, on an empty
  // curve, the first point carrying the constant value. False outside [0, curve duration].
  bool SetKeyTime(const TimeKey& time) override {
    const TimeKey t = this->GetValidTime(time);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (curve->HasPoints()) return curve->AddPointAtTime(t) != nullptr;
    return curve->AddPoint(t, ToCurvePosition(t, constantValue), 0) != nullptr;
  }

  // Moves the point at from to to. A to whose key is taken lands in the nearest free key on the
  // side the point came from. False when no point sits at from or from is outside the valid
  // range (nothing changes then).
  bool MoveKeyTime(const TimeKey& from, const TimeKey& to) override {
    if (!this->IsValidTime(from)) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(from);
    if (!point) return false;
    if (!curve->StartMovePoint(point, false)) return false;
    curve->MoveToTime(to, 0);
    return curve->EndMovePoint(true);
  }

  bool RemoveKeyTime(const TimeKey& time) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(time);
    if (!point) return false;
    return curve->RemovePoint(point);
  }

  bool RemoveAllKeyTime() override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!curve->HasPoints()) return false;
    curve->Clear();
    return true;
  }

  // False when no point sits there or it has that type already.
  bool SetCurveEndpointType(const TimeKey& time, int type) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(time);
    if (!point) return false;
    return curve->SetCurveType(point, type);
  }

  // True whenever a point sits there, also when it had that kind already.
  bool SetInterpolationType(const TimeKey& time, SettingInterpolationType kind) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto point = curve->FindPoint(time);
    if (!point) return false;
    return curve->SetIntpType(point, kind);
  }

  // Every point moved by offset in source-file time; points leaving the valid range are dropped.
  bool OffsetAllKeyTime(const ValueKey& offset) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->OffsetTimes(this->shared_from_this(), offset);
  }

  // The single-value form, or "fixed_duration" with "Values": the points of the preset range,
  // cut out of a copy of the curve.
  rapidjson::Value PresetSerialize(rapidjson::Document& doc, PresetInfo& info) override {
    rapidjson::Value preset(rapidjson::kObjectType);
    if (this->SingleValuePresetSerialize(doc, info, preset)) return preset;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    rapidjson::Value values = curve->PresetSerialize(doc, info.start, info.end, this->shared_from_this());
    preset.AddMember("Values", values, doc.GetAllocator());
    return preset;
  }

  // The single value at start, or the preset's points spread over [start, start + length]
  // (length = end - start when end lies after start, else the preset's own), replacing the points
  // there. Throws SerializationException; a preset whose points do not read changes nothing.
  void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!value.IsObject()) Fail("value is not object, id: " + this->GetId(), "PresetUnserialize");
    TimeKey from = start;
    TimeKey length(0.0);
    if (this->SingleValuePresetUnserialize(value, from, length)) return;
    auto values = value.FindMember("Values");
    if (values == value.MemberEnd()) Fail("Curve Setting PresetUnserialize failed", "PresetUnserialize");
    if (end > from) length = TimeKey(end - from);
    curve->PresetUnserialize(values->value, from, TimeKey(from + length));
  }

  // First step of a block cut: with every point outside [start, end], the constant takes the
  // curve's value at the nearer edge; then the curve keeps the span's shape and is re-timed.
  void CutKeyTime(const TimeKey& start, const TimeKey& end) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    KeepEdgeValue(start, end);
    curve->Cut(start, end, this->shared_from_this());
  }

  // The re-timing of a cut without the splits; nothing when a speed curve maps the block.
  void ShiftKeyTime(const TimeKey& start, const TimeKey& end) override {
    if (this->HasBlockCurveSpeed()) return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    KeepEdgeValue(start, end);
    curve->Rebase(start, end, this->shared_from_this());
  }

  void Stretch(const StretchedInfoVec& infoVec) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    curve->Stretch(infoVec);
  }

  // The time of a point whose value lies within tolerance of value, after skipping skip points
  // (the curve decides the direction and which coordinates count); -1 when none.
  TimeKey FindKeyTimeByValue(const T& value, const T& tolerance, int skip) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const PairF target = ToCurvePosition(TimeKey(0.0), value);
    const ValueKey within = ToCurvePosition(TimeKey(0.0), tolerance).y;
    auto point = curve->FindPointNear(target, within, skip);
    return point ? point->Time() : TimeKey(-1.0);
  }

  // Without points: the constant value (true, also when unchanged). With points: a point at the
  // time (clamped into the valid range) with the value, or the point there moved to it.
  bool SetValue(const TimeKey& time, const T& value) override {
    const T v = this->GetValidValue(value);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!curve->HasPoints()) {
      constantValue = v;
      return true;
    }
    const TimeKey t = this->GetValidTime(time);
    return curve->AddPoint(t, ToCurvePosition(t, v), 0) != nullptr;
  }

  // Every point moved by the position of (0, delta); no clamping. False without points.
  bool OffsetAllKeyValue(const T& delta) override {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!curve->HasPoints()) return false;
    return curve->OffsetValues(ToCurvePosition(TimeKey(0.0), delta));
  }

  virtual PairF ToCurvePosition(const TimeKey& time, const T& value) = 0;
  virtual void FromCurvePosition(const PairF& position, T& out) = 0;
  // Runs after RefreshCurve has replaced the curve's content (value-key settings).
  virtual void OnCurveRefreshed() {}

 protected:
  [[noreturn]] static void Fail(const std::string& message, const char* function) {
    throw SerializationException(message, function, __FILE__, __LINE__);
  }

  // The value at time: from the curve when it has points, else the constant. The time is
  // clamped into the valid range; the caller applies bounds.
  T ReadValue(const TimeKey& time) {
    const TimeKey t = this->GetValidTime(time);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!curve->HasPoints()) return constantValue;
    T value = constantValue;
    FromCurvePosition(curve->Evaluate(t, false), value);
    return value;
  }

  // A copy of the curve taken under the lock, owned by the caller.
  std::unique_ptr<AttributeCurve> CopyCurve() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return curve->Clone();
  }

  // Call under the lock.
  void KeepEdgeValue(const TimeKey& start, const TimeKey& end) {
    if (!curve->HasPoints()) return;
    if (start > curve->GetLastTime()) FromCurvePosition(curve->Evaluate(start, false), constantValue);
    if (end < curve->GetFirstTime()) FromCurvePosition(curve->Evaluate(end, false), constantValue);
  }

  // Made by the concrete class's constructor; guarded by mutex.
  std::shared_ptr<AttributeCurve> curve;
};

// Compiled once each, beside their concrete classes (engine/Attribute/CurveDynamic*.cpp).
extern template class CurveDynamicSetting<ValueKey>;
extern template class CurveDynamicSetting<PairF>;
