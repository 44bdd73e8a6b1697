#include "Audio/Denoiser/DenoiseAudioMaster.h"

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

int DenoiseAudioMaster::delaySamples() const {
  const DenoiseAudio* engine = nullptr;
  switch (denoiseType_) {
    case 0:
      engine = deepFilterNet_.get();
      break;
    case 1:
      engine = deepFilterNetLL_.get();
      break;
    case 2:
      engine = rnnoise_.get();
      break;
    default:
      break;
  }
  return engine ? engine->delaySamples() : 0;
}

void DenoiseAudioMaster::processFrame(float* frame) {
  DenoiseAudio* engine = nullptr;
  switch (denoiseType_) {
    case 0:
      engine = deepFilterNet_.get();
      break;
    case 1:
      engine = deepFilterNetLL_.get();
      break;
    case 2:
      if (rnnoise_) rnnoise_->processFrame(frame);
      return;
    default:
      LogPrint(LOG_WARN, __FILE__, __LINE__, "DenoiseAudioMaster::processFrame() denoiseType=%d", denoiseType_);
      return;
  }
  if (!engine) return;
  engine->setBeta(beta_);
  engine->setLimit(limit_);
  engine->processFrame(frame);
}
