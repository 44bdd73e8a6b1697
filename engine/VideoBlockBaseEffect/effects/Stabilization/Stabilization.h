#pragma once
// Applies stored stabilisation data: per frame, the 3x3 motion matrix recorded at or before the
// frame's time warps the picture, and a trim ratio t zooms it by 1 + 2t about the centre so the
// uncovered border is cut away. What the warp still uncovers is transparent black. The data comes
// from the saved JSON, a copy, or the setters; nothing here analyses video.
//
// Series keys are frame times in microseconds (TimeKey::ToMicroseconds of the frame's own time).
// A frame before the first key takes the first matrix, one at or after the last key the last.
// The trim ratio comes from TrimRatioType: 0 MaxTrimRatio, 1 the trim-ratio series, else TrimRatio.
//
// Threads: Render on the render thread with the info's device current; the rest on the model
// thread. seriesMutex_ lets the model thread replace the series while a render reads them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Stabilization/IStabilization.h"

class StabilizationResource;

class Stabilization : public IStabilization {
 public:
  Stabilization(const BlockEffectTimes& times, std::shared_ptr<StabilizationResource> resource,
                MediaAttribute* owner = nullptr);
  ~Stabilization() override;

  // Reads every setting; the series maps follow the series settings only when the data is
  // marked analysed (otherwise they keep what they held).
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // After the settings' own cut: a remaining file-time range that leaves the trim-ratio data
  // clears all analysis data.
  void BlockCut(const CutInfo& fileCut, const CutInfo& blockCut) override;
  // The stabilised picture; the input frame itself when off or on a GL failure or a singular
  // matrix; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  // Base copy, then the analysis data of another Stabilization (or none when it is not
  // analysed). False when source is no Stabilization.
  bool Copy(std::shared_ptr<Effect> source) override;

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<int>> GetStabilizerModeSetting() override;
  std::shared_ptr<EffectSetting<int>> GetTrimRatioTypeSetting() override;
  std::shared_ptr<EffectSetting<float>> GetTrimRatioSetting() override;
  std::shared_ptr<EffectSetting<int>> GetGaussianRadiusSetting() override;
  std::shared_ptr<EffectSetting<float>> GetGaussianStandardDeviationSetting() override;
  std::shared_ptr<EffectSetting<bool>> GetIsAutoGaussianStandardDeviationSetting() override;
  float GetMaxTrimRatio() override;
  std::map<int64_t, StabMotions::Matrix> GetStabMotions() override;
  std::map<int64_t, float> GetStabTrimRatios() override;
  void SetMaxTrimRatio(float value) override;
  void SetStabMotions(const std::map<int64_t, StabMotions::Matrix>& motions) override;
  void SetStabTrimRatios(const std::map<int64_t, float>& ratios) override;
  bool IsAnalyzedCompleted() override;
  void SetAnalyzedCompleted(bool value) override;

  const BlockEffectTimes& Times() const { return times_; }

  // The two entries of a series used for time key t: (0, fallback) twice for an empty series;
  // before the first key the first two; at or after the last key the last one twice; at an
  // inner key that one twice; else the entries around t.
  template <typename V>
  static std::pair<std::pair<int64_t, V>, std::pair<int64_t, V>> FindPair(const std::map<int64_t, V>& series,
                                                                          int64_t t, const V& fallback);

 private:
  BlockEffectTimes times_;
  uint8_t enabledIndex_ = 0;
  uint8_t modeIndex_ = 0;
  uint8_t trimTypeIndex_ = 0;
  uint8_t trimRatioIndex_ = 0;
  uint8_t radiusIndex_ = 0;
  uint8_t deviationIndex_ = 0;
  uint8_t autoDeviationIndex_ = 0;
  uint8_t analyzedIndex_ = 0;
  uint8_t maxTrimIndex_ = 0;
  uint8_t motionsIndex_ = 0;
  uint8_t trimRatiosIndex_ = 0;

  // Guards the two series. Taken without any other lock held; no GL call or log inside.
  std::mutex seriesMutex_;
  std::map<int64_t, StabMotions::Matrix> stabMotions_;
  std::map<int64_t, float> stabTrimRatios_;
};

template <typename V>
std::pair<std::pair<int64_t, V>, std::pair<int64_t, V>> Stabilization::FindPair(const std::map<int64_t, V>& series,
                                                                                 int64_t t, const V& fallback) {
  using Entry = std::pair<int64_t, V>;
  if (series.empty()) return {Entry(0, fallback), Entry(0, fallback)};
  const Entry first(*series.begin());
  if (series.size() == 1) return {first, first};
  const Entry last(*series.rbegin());
  if (t <= first.first) return {first, Entry(*std::next(series.begin()))};
  if (t >= last.first) return {last, last};
  auto above = series.upper_bound(t);
  auto atOrBelow = std::prev(above);
  if (atOrBelow->first == t) return {Entry(*atOrBelow), Entry(*atOrBelow)};
  return {Entry(*atOrBelow), Entry(*above)};
}
