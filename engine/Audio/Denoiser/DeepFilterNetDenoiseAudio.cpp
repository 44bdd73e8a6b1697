/*
 * Wraps one DeepFilterNet runtime behind the DenoiseAudio calls. init() builds state_ from the
 * archive at modelPath_, which the constructors choose, and processFrame() runs frames through it.
 * The setters store their value even without a runtime, so a limit set before init() reaches
 * df_create().
 */
#include "Audio/Denoiser/DeepFilterNetDenoiseAudio.h"

#include <algorithm>
#include <cmath>

#include "Audio/Denoiser/DeepFilterNet/deep_filter.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "fs/FileSystem.h"

namespace {

const char kModelFolder[] = "/model/deep_filter_net3/";

// The tolerance scales with the smaller magnitude: 20 and 20.0001 count as equal (0.0001 * 100000
// = 10, at most 20), 20 and 20.001 do not (100). Against zero just an exact match passes, so a
// change from 0 to any other value gets through.
bool NearlyEqual(float a, float b) {
  return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

}  // namespace

std::string DeepFilterNetDenoiseAudio::ArchivePath(bool lowLatency) {
  return BundlePath() + kModelFolder + (lowLatency ? "DeepFilterNet3_ll_onnx.tar.gz" : "DeepFilterNet3_onnx.tar.gz");
}

DeepFilterNetDenoiseAudio::DeepFilterNetDenoiseAudio() : modelPath_(ArchivePath(false)) {}

DeepFilterNetDenoiseAudio::~DeepFilterNetDenoiseAudio() { Release(); }

void DeepFilterNetDenoiseAudio::Release() {
  if (state_) df_free(state_);
  state_ = nullptr;
}

bool DeepFilterNetDenoiseAudio::init() {
  // Dropping the old runtime first keeps a repeated init() from leaking it, and leaves state_ null
  // on either failure below.
  Release();
  if (!FileOperations::Exists(modelPath_)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "DeepFilterNetDenoiseAudio::init model fail %s", modelPath_.c_str());
    return false;
  }
  state_ = df_create(modelPath_.c_str(), limit, nullptr);
  if (!state_) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "DeepFilterNetDenoiseAudio::init df_create fail %s", modelPath_.c_str());
    return false;
  }
  return true;
}

void DeepFilterNetDenoiseAudio::processFrame(float* frame) {
  if (state_) df_process_frame(state_, frame, frame);
}

float DeepFilterNetDenoiseAudio::getLimit() { return limit; }

void DeepFilterNetDenoiseAudio::setLimit(float value) {
  if (NearlyEqual(value, limit)) return;
  limit = value;
  if (state_) df_set_atten_lim(state_, value);
}

float DeepFilterNetDenoiseAudio::getBeta() { return beta; }

void DeepFilterNetDenoiseAudio::setBeta(float value) {
  if (NearlyEqual(value, beta)) return;
  beta = value;
  if (state_) df_set_post_filter_beta(state_, value);
}

DeepFilterNetLLDenoiseAudio::DeepFilterNetLLDenoiseAudio() {
  modelPath_ = ArchivePath(true);
}

DeepFilterNetLLDenoiseAudio::~DeepFilterNetLLDenoiseAudio() = default;
