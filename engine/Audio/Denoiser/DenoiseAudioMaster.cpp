/*
 * Holds one engine of each kind and sends each frame to the one denoiseType_ selects. init()
 * builds them all up front, so changing the type later just changes which pointer activeEngine()
 * returns. limit_ and beta_ live here and are handed to a DeepFilterNet engine when it processes a
 * frame.
 */
#include "Audio/Denoiser/DenoiseAudioMaster.h"

#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/DeepFilterNetDenoiseAudio.h"
#include "Audio/Denoiser/RNNoiseDenoiseAudio.h"
#include "Base/LogSink.h"

DenoiseAudioMaster::DenoiseAudioMaster() = default;

DenoiseAudioMaster::~DenoiseAudioMaster() = default;

bool DenoiseAudioMaster::init() {
  rnnoise_ = std::make_unique<RNNoiseDenoiseAudio>();
  if (!rnnoise_->init()) LogPrint(LOG_WARN, __FILE__, __LINE__, "DenoiseAudioMaster::init()  rnnoise fail");
  deepFilterNetLL_ = std::make_unique<DeepFilterNetLLDenoiseAudio>();
  if (!deepFilterNetLL_->init())
    LogPrint(LOG_WARN, __FILE__, __LINE__, "DenoiseAudioMaster::init()  deepFilterNetLL fail");
  deepFilterNet_ = std::make_unique<DeepFilterNetDenoiseAudio>();
  if (!deepFilterNet_->init())
    LogPrint(LOG_WARN, __FILE__, __LINE__, "DenoiseAudioMaster::init()  deepFilterNet fail");
  return true;
}

DenoiseAudio* DenoiseAudioMaster::activeEngine() const {
  switch (denoiseType_) {
    case AudioDenoiseEffect::kDeepFilterNet:
      return deepFilterNet_.get();
    case AudioDenoiseEffect::kDeepFilterNetLowLatency:
      return deepFilterNetLL_.get();
    case AudioDenoiseEffect::kRNNoise:
      return rnnoise_.get();
    default:
      return nullptr;
  }
}

int DenoiseAudioMaster::delaySamples() const {
  const DenoiseAudio* engine = activeEngine();
  return engine ? engine->delaySamples() : 0;
}

void DenoiseAudioMaster::processFrame(float* frame) {
  if (denoiseType_ < AudioDenoiseEffect::kDeepFilterNet || denoiseType_ > AudioDenoiseEffect::kRNNoise) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "DenoiseAudioMaster::processFrame() denoiseType=%d", denoiseType_);
    return;
  }
  DenoiseAudio* engine = activeEngine();
  // A valid type still has no engine until init() has run; the frame then passes unchanged and
  // nothing is logged.
  if (!engine) return;
  if (denoiseType_ == AudioDenoiseEffect::kRNNoise) {
    // RNNoise takes no limit or beta.
    engine->processFrame(frame);
    return;
  }
  // Pushed before every frame, so an engine selected later also gets the current values. Repeats
  // are cheap because the setters drop an unchanged value; the first frame moves the limit from
  // the engine's 100 to 20 by default.
  engine->setBeta(beta_);
  engine->setLimit(limit_);
  engine->processFrame(frame);
}
