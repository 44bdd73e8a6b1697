#pragma once
// The player's source of one block's decoded audio, as the audio render and the audio graph's
// player reader use it: the seek's target (serial, start, end), the decoding side that delivers
// its frames and the format the stream decodes to. A value: each thread works on its own copy,
// and copies share the decoding side.
//
// Threads: popFrame is called by whoever drives the audio graph; Attach and Detach block until
// the source has taken the serial (or its queue is disabled), so only the audio player's
// command thread calls them. The decoding side guards itself.

#include <cstdint>
#include <memory>

#include "Encoder/AudioParams.h"
#include "Player/AVPlayer.h"

class AudioDenoiseEffect;
class MediaFrame;

class AudioTargetSource {
 public:
  // The player's decoding side of one block's audio for one serial.
  class Target {
   public:
    virtual ~Target() = default;
    // The next decoded frame (an FFmpegAudioFrame) or an end marker; null when none comes.
    virtual std::shared_ptr<MediaFrame> PopFrame() = 0;
    // Lets go of the decoding side: no frame is popped afterwards.
    virtual void Detach() = 0;
    // Takes the serial as the one being played.
    virtual void Attach() {}
    // The block's denoise effect; null when the block has no audio attribute.
    virtual std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() = 0;
  };

  AudioTargetSource() = default;
  AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format, double startMs);
  // A decoding side of the caller's, for the given seek.
  AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format, const AVPlayer::Target& seek);

  // Takes the seek; with a source, reads the decoded format from the source's selected audio
  // stream and reads frames from its queue. Problems with the stream are logged only.
  void setTarget(const AVPlayer::Target& seek);

  const AVPlayer::Target& playTarget() const { return seek_; }
  bool hasSource() const { return target_ != nullptr; }
  uint64_t GetSerial() const { return seek_.serial; }
  double StartSeconds() const { return seek_.start.Value() / 1000.0; }
  double DurationSeconds() const { return (seek_.end.Value() - seek_.start.Value()) / 1000.0; }
  AVChannelLayout GetChannelLayout() const { return format_.channelLayout; }
  int GetSampleRate() const { return format_.sampleRate; }
  int GetSampleFormat() const { return format_.sampleFormat; }

  // Sample format, channel layout and sample rate of the decoded audio.
  AudioParams audioParams() const { return format_; }
  // Seconds.
  double startTime() const { return startMs_ / 1000.0; }
  // Null without a target.
  std::shared_ptr<MediaFrame> popFrame();
  // Detach: the consumer's wait for the serial, the queue ended up to it, the acknowledgement.
  void stop();
  void Detach() { stop(); }
  // The consumer's wait for the serial, then its acknowledgement.
  void Attach();
  std::shared_ptr<AudioDenoiseEffect> denoiseEffect() const;

 private:
  std::shared_ptr<Target> target_;
  AudioParams format_;
  double startMs_ = 0.0;
  AVPlayer::Target seek_;
};
