/*
 * Binds one seek to the source that decodes its sound. setTarget wraps the source and serial in a
 * SimpleSourceTarget and reads the stream's layout, sample format and rate into format_. The other
 * methods forward to that target, and without one they do nothing or return null.
 */
#include "Player/AudioPlayer/AudioTargetSource.h"

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/MediaAttribute.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Base/LogSink.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/SourceFrameQueue.h"

namespace {

constexpr const char* kAudioTargetSourceLogFile = "Player/AudioPlayer/AudioTargetSource";

// The decoding side over a SimpleSource, for one serial.
class SimpleSourceTarget : public AudioTargetSource::Target {
 public:
  SimpleSourceTarget(std::shared_ptr<SimpleSource> source, uint64_t serial)
      : source_(std::move(source)), serial_(serial) {}

  std::shared_ptr<MediaFrame> PopFrame() override {
    auto queue = source_->GetFrameQueue();
    // A source without a queue looks the same to the caller as one with no frame: both give null.
    return queue ? queue->Pop(static_cast<unsigned long long>(serial_)) : nullptr;
  }
  void Detach() override {
    // May block until the source has taken this serial, so the audio player makes this call on its
    // command thread.
    source_->WaitRequest(serial_);
    // Wakes whoever waits on the queue for this serial.
    if (auto queue = source_->GetFrameQueue()) queue->PushEnd(serial_);
    source_->Acknowledge(serial_);
  }
  // The same handshake as Detach but without the end mark, so this serial's frames can still be
  // popped.
  void Attach() override {
    source_->WaitRequest(serial_);
    source_->Acknowledge(serial_);
  }
  std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() override {
    auto block = source_->GetBlock();
    // The block and its audio attribute may each be absent; null then means there is no denoise
    // effect to apply.
    if (!block) return nullptr;
    auto audio = block->GetAudioAttribute();
    if (!audio) return nullptr;
    return audio->GetEffect<AudioDenoiseEffect>(0);
  }

 private:
  std::shared_ptr<SimpleSource> source_;
  uint64_t serial_;
};

}  // namespace

AudioTargetSource::AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format, double startMs)
    : target_(std::move(target)), format_(format), startMs_(startMs) {
  // The rest of seek_ keeps its defaults; an end of -1 leaves the playing length unbounded.
  seek_.start = startMs;
}

AudioTargetSource::AudioTargetSource(std::shared_ptr<Target> target, const AudioParams& format,
                                     const AVPlayer::Target& seek)
    : target_(std::move(target)), format_(format), startMs_(seek.start.Value()), seek_(seek) {}

void AudioTargetSource::setTarget(const AVPlayer::Target& seek) {
  seek_ = seek;
  startMs_ = seek.start.Value();
  if (!seek.source) {
    // Drops the previous target, so a reused object cannot go on popping the old source's frames.
    // format_ keeps its values.
    target_.reset();
    return;
  }
  target_ = std::make_shared<SimpleSourceTarget>(seek.source, seek.serial);

  auto attribute = seek.source->GetMediaAttribute();
  // Null when there is no attribute, no stream, or a stream of another kind. The target above is
  // already set by then, so frames can be popped even though format_ was not updated.
  auto stream = attribute ? std::dynamic_pointer_cast<AudioStream>(attribute->GetStream()) : nullptr;
  if (!stream) {
    LogPrint(LOG_WARN, kAudioTargetSourceLogFile, __LINE__, "AudioTargetSource::setTarget() audioStream null");
    return;
  }
  const AVChannelLayout layout = stream->ChannelLayoutInfo();
  // The mask shares a union with the custom channel map pointer, so it is read only for native
  // order. Stereo in native order has mask 3 and keeps its layout; six channels of unspecified
  // order get the library's default layout for six.
  const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  const bool custom = layout.order == AV_CHANNEL_ORDER_CUSTOM;
  if (custom) LogPrint(LOG_WARN, kAudioTargetSourceLogFile, __LINE__, "AudioTargetSource::setTarget() AV_CHANNEL_ORDER_CUSTOM");
  if (mask == 0 || custom) {
    if (stream->Channels() == 0) LogPrint(LOG_WARN, kAudioTargetSourceLogFile, __LINE__, "AudioTargetSource::setTarget() getChannels 0.");
    // The default layout owns no memory, so the plain copies of this value stay safe.
    av_channel_layout_default(&format_.channelLayout, stream->Channels());
  } else if (av_channel_layout_from_mask(&format_.channelLayout, mask) < 0) {
    LogPrint(LOG_WARN, kAudioTargetSourceLogFile, __LINE__, "AudioTargetSource::setTarget() av_channel_layout_from_mask fail");
  }
  format_.sampleFormat = stream->Format();
  format_.sampleRate = stream->SampleRate();
}

std::shared_ptr<MediaFrame> AudioTargetSource::popFrame() { return target_ ? target_->PopFrame() : nullptr; }

void AudioTargetSource::stop() {
  if (target_) target_->Detach();
}

void AudioTargetSource::Attach() {
  if (target_) target_->Attach();
}

std::shared_ptr<AudioDenoiseEffect> AudioTargetSource::denoiseEffect() const {
  return target_ ? target_->GetDenoiseEffect() : nullptr;
}
