// A minute of 48 kHz stereo through the audio graph's denoise stage, per engine: the real-time
// factor (processing time over audio time) beside the player's need of well under 1. The input
// is a tone with white noise, made here; the engines run as the player runs them. DeepFilterNet
// runs generated networks of DeepFilterNet3's size from a resource folder made for the run.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <random>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Audio/Denoiser/AudioNodeDenoise.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kChunk = 1024;  // samples per channel per call, as an output device asks

std::shared_ptr<AudioDenoiseEffect> Effect(int type) {
  auto effect = std::dynamic_pointer_cast<AudioDenoiseEffect>(
      std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(
          BlockDuration::Create(TimeKey(kSeconds * 1000.0), true, nullptr)));
  effect->GetEnableSetting()->SetValue(TimeKey(0.0), true);
  effect->GetTypeSetting()->SetValue(TimeKey(0.0), type);
  return effect;
}

// Points the application's resources at a folder holding DeepFilterNet archives of generated
// networks; false when they cannot be made.
bool InstallGeneratedNetworks() {
  static const bool made = [] {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("zentiq-bench-denoise-" + std::to_string(::getpid()));
    const fs::path folder = root / "model" / "deep_filter_net3";
    fs::create_directories(folder);
    const std::string command = "/usr/bin/python3 '" ZENTIQ_DENOISER_NETS_SCRIPT "' '" + folder.string() +
                                R"(' '{"nets":"streaming","conv_ch":64,"archive":"DeepFilterNet3_onnx.tar.gz"}')";
    if (std::system(command.c_str()) != 0) return false;
    setenv("ZENTIQ_RESOURCES_DIR", root.string().c_str(), 1);
    return true;
  }();
  return made;
}

void BM_DenoiseMinuteOfStereo(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  if (type == 0 && !InstallGeneratedNetworks()) {
    state.SkipWithError("could not generate the DeepFilterNet networks");
    return;
  }
  std::vector<float> left(kRate * kSeconds), right(kRate * kSeconds);
  std::mt19937 generator(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (size_t i = 0; i < left.size(); ++i) {
    const float tone = 0.2f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / kRate);
    left[i] = tone + noise(generator);
    right[i] = tone + noise(generator);
  }
  std::vector<float> outLeft(kChunk * 4), outRight(kChunk * 4);
  double seconds = 0;
  for (auto _ : state) {
    AudioNodeDenoise node;
    if (!node.init(AudioParams(AV_SAMPLE_FMT_FLTP, 2, kRate), true, true)) {
      state.SkipWithError("the denoise node could not be set up");
      return;
    }
    node.setEffect(Effect(type));
    const auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset + kChunk <= left.size(); offset += kChunk) {
      const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(left.data() + offset),
                                  reinterpret_cast<const uint8_t*>(right.data() + offset)};
      node.putSamples(planes, kChunk);
      uint8_t* out[2] = {reinterpret_cast<uint8_t*>(outLeft.data()), reinterpret_cast<uint8_t*>(outRight.data())};
      while (node.numSamples() > 0) node.receiveSamples(out, static_cast<int>(outLeft.size()));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["real_time_factor"] = seconds / (static_cast<double>(kSeconds) * state.iterations());
}
// 2: the RNNoise stand-in; 0: DeepFilterNet.
BENCHMARK(BM_DenoiseMinuteOfStereo)->Arg(2)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
