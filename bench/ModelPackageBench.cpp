// Unpacking a 64 MiB model package into memory, beside `xz -dc` of the very same xz stream with
// the same thread count: the pipeline's reading, deciphering and hand-over should cost little
// beyond the decoder itself (target: within 1.3x).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"

namespace {

// Shared by the packing, the in-memory unpacking and xz's -T option; the two timings compare only
// while both sides get the same count.
constexpr int kThreads = 2;

// The constructor packs a generated model into model.brp, then deciphers that package into
// model.xz, so both benchmarks decode identical compressed bytes. The process id in the folder
// name keeps concurrent runs apart.
struct Fixture {
  std::filesystem::path folder;
  std::string package, xzStream;
  PackageWrapKeys keys;

  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("zentiq-bench-package-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Model-like bytes: half noise (weights), half runs (zeros and repeats).
    std::vector<char> data(64u << 20);
    std::mt19937 random(7);
    // Blocks of 4096 bytes alternate: bytes 0 to 4095 are a run of 0, 4096 to 8191 are noise, and
    // from byte 65536 the runs hold 1. The fixed seed repeats the same data every run.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>(i / 65536);
    std::ofstream(folder / "model.onnx", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    for (int i = 0; i < 16; ++i) {
      keys.key[i] = static_cast<unsigned char>(i);
      keys.iv[i] = static_cast<unsigned char>(100 + i);
    }
    auto task = std::make_shared<LzmaTask>(std::vector<std::string>{(folder / "model.onnx").string()},
                                           folder.string(), "model");
    task->SetBaseFolder(folder.string());
    task->SetDataKeyAndIv("0123456789abcdef", "fedcba9876543210");
    LzmaThread thread;
    thread.SetWrapKeys(keys);
    int maxThreads = kThreads;
    thread.Start(task, &maxThreads);
    // The package is read back below, so the packing has to finish first; maxThreads, passed by
    // address, is also still in scope here.
    thread.Join();
    package = (folder / "model.brp").string();
    // The same stream in the clear, for xz.
    std::ifstream in(package, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> clear(bytes.size() - kPackageHeaderBytes);
    // The key and IV must equal those given to SetDataKeyAndIv above, or model.xz would not be a
    // valid stream. The package header is skipped because it is not part of that stream.
    PackageCipher(reinterpret_cast<const unsigned char*>("0123456789abcdef"),
                  reinterpret_cast<const unsigned char*>("fedcba9876543210"), false)
        .Update(bytes.data() + kPackageHeaderBytes, clear.size(), clear.data());
    xzStream = (folder / "model.xz").string();
    std::ofstream(xzStream, std::ios::binary).write(reinterpret_cast<char*>(clear.data()),
                                                    static_cast<std::streamsize>(clear.size()));
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ec);
  }
};

Fixture& Shared() {
  // Built on the first call, which both benchmarks make before their timed loop, so generating and
  // packing stay out of the figures.
  static Fixture fixture;
  return fixture;
}

void BM_UnpackPackageToMemory(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    auto task = std::make_shared<LzmaTask>(f.package, "", LzmaTask::DECOMPRESS);
    std::atomic<uint64_t> counter{0};
    std::shared_ptr<LzmaData> data;
    LzmaThread thread;
    thread.SetWrapKeys(f.keys);
    int maxThreads = kThreads;
    thread.StartToMemory(task, &counter, data, &maxThreads);
    thread.Join();
    if (!thread.Error().empty() || !data) state.SkipWithError(thread.Error().c_str());
    benchmark::DoNotOptimize(data);
  }
  // Counts the 64 MiB of unpacked data, not the package's size, as the xz benchmark does, so the
  // two rates compare directly.
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}
BENCHMARK(BM_UnpackPackageToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XzDecompressSameStream(benchmark::State& state) {
  Fixture& f = Shared();
  std::string command = "xz -dc -T" + std::to_string(kThreads) + " '" + f.xzStream + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("xz failed");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}
// Real time is needed because the decoding runs in a child process, whose CPU time the benchmark's
// own thread does not show. The figure includes starting the shell and xz.
BENCHMARK(BM_XzDecompressSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
