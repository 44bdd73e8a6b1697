#pragma once
// The DeepFilterNet engines: type 0 (DeepFilterNet3) and type 1 (its low-latency model), each
// a streaming runtime built from a model archive in the application's resources. Without the
// archive (or when it cannot be loaded) init fails and frames pass unchanged.

#include <string>

#include "Audio/Denoiser/DenoiseAudio.h"

struct DenoiserState;

class DeepFilterNetDenoiseAudio : public DenoiseAudio {
 public:
  // The DeepFilterNet3 archive under BundlePath().
  DeepFilterNetDenoiseAudio();
  ~DeepFilterNetDenoiseAudio() override;
  DeepFilterNetDenoiseAudio(const DeepFilterNetDenoiseAudio&) = delete;
  DeepFilterNetDenoiseAudio& operator=(const DeepFilterNetDenoiseAudio&) = delete;

  // A fresh runtime from the archive with the current limit; false (logged) when the archive is
  // missing or the runtime cannot be made.
  bool init() override;
  // Through the runtime, in place; nothing without one.
  void processFrame(float* frame) override;
  // The setters pass a value on to the runtime only when it really changed (relative
  // tolerance 1e-5).
  float getLimit() override;
  void setLimit(float value) override;
  float getBeta() override;
  void setBeta(float value) override;

  const std::string& modelPath() const { return modelPath_; }
  // The model archive of the full or the low-latency model.
  static std::string ArchivePath(bool lowLatency);

 protected:
  std::string modelPath_;

 private:
  void Release();

  DenoiserState* state_ = nullptr;  // owned; df_free
};

class DeepFilterNetLLDenoiseAudio : public DeepFilterNetDenoiseAudio {
 public:
  // The low-latency archive under BundlePath().
  DeepFilterNetLLDenoiseAudio();
  ~DeepFilterNetLLDenoiseAudio() override;
};
