#pragma once
// AudioDenoiseEffect: the four denoise choices of a block's audio: on or off, the engine
// (0 DeepFilterNet, 1 DeepFilterNet low-latency, 2 RNNoise), the noise-attenuation limit in dB
// and the post-filter beta (the last two matter only to the DeepFilterNet engines). The
// denoise node reads all four at time 0 for every block of samples; only time 0 is saved.
//
// The settings list holds them in the order enable, type, limit, beta; Copy relies on it.
//
// JSON: {"enable": bool, "limit": double, "filterBeta": double, "denoiseType": int}.
//
// Threads: values are read and written through the settings' own locks (any thread). The
// setting pointers change only in the constructor, Copy and the setters, on the editing thread.

#include <memory>

#include "Audio/AudioBasics/AudioEffect.h"
#include "Base/TimeKey.h"

template <typename T>
class SimpleDynamicSetting;
template <typename T>
class LinearDynamicSetting;

class AudioDenoiseEffect : public AudioEffect {
 public:
  AudioDenoiseEffect(const TimeKey& duration, std::shared_ptr<EffectResource> resource,
                     MediaAttribute* parentAttribute);
  ~AudioDenoiseEffect() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Each key on its own: a missing or malformed one is logged as a warning and its setting
  // kept. "limit" and "filterBeta" must be written as floating-point numbers.
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // False (nothing changed) when other is no AudioDenoiseEffect, or when the copied settings
  // are not of the expected classes.
  bool Copy(std::shared_ptr<Effect> other) override;

  // The enable switch (the held SimpleDynamicSetting<bool>).
  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override;
  std::shared_ptr<LinearDynamicSetting<float>> GetLimitSetting() const { return limit_; }
  std::shared_ptr<LinearDynamicSetting<float>> GetBetaSetting() const { return beta_; }
  std::shared_ptr<SimpleDynamicSetting<int>> GetTypeSetting() const { return type_; }
  void SetEnableSetting(std::shared_ptr<SimpleDynamicSetting<bool>> setting) { enable_ = std::move(setting); }
  void SetLimitSetting(std::shared_ptr<LinearDynamicSetting<float>> setting) { limit_ = std::move(setting); }
  void SetBetaSetting(std::shared_ptr<LinearDynamicSetting<float>> setting) { beta_ = std::move(setting); }
  void SetTypeSetting(std::shared_ptr<SimpleDynamicSetting<int>> setting) { type_ = std::move(setting); }

  TimeKey GetDuration() const { return duration_; }

  // Type numbers: 0 DeepFilterNet, 1 its low-latency model, 2 RNNoise.
  static constexpr int kDeepFilterNet = 0;
  static constexpr int kDeepFilterNetLowLatency = 1;
  static constexpr int kRNNoise = 2;
  // Whether the engine of a type can run: RNNoise is built in, the DeepFilterNet types need their
  // model archive in the resources (BundlePath).
  static bool IsTypeInstalled(int type);
  // The type a new effect starts with: DeepFilterNet when its archive is there, else RNNoise.
  static int DefaultType();
  // On at time 0 with an engine that can run: only then is the audio really denoised.
  bool IsDenoising();

 private:
  TimeKey duration_;
  std::shared_ptr<SimpleDynamicSetting<bool>> enable_;
  std::shared_ptr<LinearDynamicSetting<float>> limit_;
  std::shared_ptr<LinearDynamicSetting<float>> beta_;
  std::shared_ptr<SimpleDynamicSetting<int>> type_;
};
