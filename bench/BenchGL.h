#pragma once
// The GL benchmarks' context: one registry with one device bound on the benchmark thread for the
// whole run, on the surfaceless EGL platform.

#include <benchmark/benchmark.h>

#include <memory>

#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"

class BenchGL {
 public:
  // setup runs once the device is bound: the process-wide painter and canvas settings a
  // benchmark needs.
  explicit BenchGL(const char* name, void (*setup)() = nullptr) {
    registry_.SetHousekeepingEnabled(false);
    if (!registry_.Init(nullptr)) return;
    device_ = registry_.CreateDevice(name, true);
    if (!device_ || !device_->IsReady()) return;
    environment_ = std::make_unique<GLEnvironment>(device_);
    if (setup) setup();
  }
  ~BenchGL() {
    environment_.reset();
    if (device_) registry_.RecycleDevice(device_);
  }
  BenchGL(const BenchGL&) = delete;
  BenchGL& operator=(const BenchGL&) = delete;

  // The bound device; null, with the benchmark marked skipped, when no GL context could be made.
  GLDevice* DeviceOrSkip(benchmark::State& state) const {
    if (!environment_) state.SkipWithError("no GL context on the surfaceless EGL platform");
    return environment_ ? device_ : nullptr;
  }

 private:
  GlobalOpenGL registry_;
  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
};
