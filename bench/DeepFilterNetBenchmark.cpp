// Real-time factor of the DeepFilterNet runtime: 60 s of 48 kHz stereo (one state per channel, as
// the denoise node runs it) through df_process_frame, with generated streaming nets of
// DeepFilterNet3's size (32 ERB bands, 96 deep-filter bins, 64 convolution channels, a GRU of 512).
// The player denoises live, so the target is a factor under 0.5 on 2 cores.

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Audio/Denoiser/DeepFilterNet/deep_filter.h"

namespace {

std::string MakeNets(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::string command = "/usr/bin/python3 '" ZENTIQ_DENOISER_NETS_SCRIPT "' '" + folder.string() +
                              R"(' '{"nets":"streaming","conv_ch":64,"archive":"dfn3_size.tar.gz"}')";
  if (std::system(command.c_str()) != 0) return {};
  return (folder / "dfn3_size.tar.gz").string();
}

void BM_DeepFilterNetStereo60s(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("zentiq-bench-dfn-" + std::to_string(::getpid()));
  const std::string archive = MakeNets(folder);
  if (archive.empty()) {
    state.SkipWithError("could not generate the nets");
    return;
  }
  constexpr size_t kSeconds = 60, kRate = 48000, kHop = 480;
  std::vector<float> samples(kSeconds * kRate);
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (size_t n = 0; n < samples.size(); ++n)
    samples[n] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(n) / kRate) + noise(random);
  for (auto _ : state) {
    DenoiserState* channels[2] = {df_create(archive.c_str(), 100.0f, nullptr), df_create(archive.c_str(), 100.0f, nullptr)};
    if (!channels[0] || !channels[1]) {
      state.SkipWithError("df_create failed");
      break;
    }
    std::vector<float> frame(kHop);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at + kHop <= samples.size(); at += kHop)
      for (DenoiserState* st : channels) {
        std::copy_n(samples.begin() + at, kHop, frame.begin());
        df_process_frame(st, frame.data(), frame.data());
      }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["real_time_factor"] = seconds / kSeconds;
    for (DenoiserState* st : channels) df_free(st);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_DeepFilterNetStereo60s)->Unit(benchmark::kSecond)->Iterations(1);
