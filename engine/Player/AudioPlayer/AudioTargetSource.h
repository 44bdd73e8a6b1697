#pragma once
// The player's source of one block's decoded audio, as the audio graph's player reader uses it:
// the block's target (the player's decoding side for that block and its audio stream), the
// format the stream decodes to and the time playback starts at. A value: each thread works on
// its own copy, and copies share the target.
//
// Threads: popFrame is called by whoever drives the audio graph; the target guards itself.

#include <memory>

#include "Encoder/AudioParams.h"

class AudioDenoiseEffect;
class MediaFrame;

class AudioTargetSource {
 public:
  // The player's decoding side of one block's audio.
  class Target {
   public:
    virtual ~Target() = default;
    // The next decoded frame (an FFmpegAudioFrame) or an end marker; null when none comes.
    virtual std::shared_ptr<MediaFrame> PopFrame() = 0;
    // Lets go of the decoding side: no frame is popped afterwards.
    virtual void Detach() = 0;
    // The block's denoise effect; null when the block has no audio attribute.
    virtual std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() = 0;
  };

  AudioTargetSource() = default;
  AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format, double startMs);

  // Sample format, channel layout and sample rate of the decoded audio.
  AudioParams audioParams() const { return format_; }
  // Seconds.
  double startTime() const { return startMs_ / 1000.0; }
  // Null without a target.
  std::shared_ptr<MediaFrame> popFrame();
  void stop();
  std::shared_ptr<AudioDenoiseEffect> denoiseEffect() const;

 private:
  std::shared_ptr<Target> target_;
  AudioParams format_;
  double startMs_ = 0.0;
};
