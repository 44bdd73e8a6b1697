#pragma once
// The player's reader: frames come from the player's decoding through an AudioTargetSource
// and are aligned to the source's start time. Once the source ends (no frame, or an end
// marker) or the reader is stopped, every read hands out 1024 samples of silence.

#include "Audio/AudioNode/AudioNodeReadFrame.h"
#include "Base/Rational.h"
#include "Player/AudioPlayer/AudioTargetSource.h"

class AudioNodeReadFrameRender : public AudioNodeReadFrame {
 public:
  AudioNodeReadFrameRender();
  ~AudioNodeReadFrameRender() override;

  void init(const AudioTargetSource& source);

  TrackedFrame readFrame() override;
  int64_t timeBase() const override { return timeBase_.ToAVRational(); }
  // Lets go of the source; silence from then on.
  void stop() override;
  void abort() override { stop(); }

 private:
  bool running_ = false;
  Rational timeBase_;
  AudioTargetSource source_;
  TrackedFrame current_;
};
