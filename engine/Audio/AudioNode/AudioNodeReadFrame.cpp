/*
 * Shifts a run of decoded frames by a signed number of samples so that it begins at the wanted
 * time. SetPendingFromStart works the number out from the first frame's timestamp, and the readers
 * then call Align in a loop with the frame they hold, each call moving the number towards zero. It
 * counts samples per channel at format_'s rate, so format_ has to be filled in first.
 */
#include "Audio/AudioNode/AudioNodeReadFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/LogSink.h"

namespace {

constexpr int64_t kSilenceChunk = 1024;

// Goes through unsigned so that the shift brings in no sign bits: 1/48000 arrives as 48000 in the
// high half and 1 in the low half.
AVRational Unpack(int64_t packed) {
  return AVRational{static_cast<int>(static_cast<uint32_t>(packed & 0xFFFFFFFF)),
                    static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32))};
}

}  // namespace

AudioNodeReadFrame::AudioNodeReadFrame() : startPts_(AV_NOPTS_VALUE) {}

AudioNodeReadFrame::~AudioNodeReadFrame() = default;

// With a rate of 48000, a first pts of 1000 in 1/1000 and a start of 0.5 s, 48000 - 24000 leaves
// 24000 samples of silence; a start of 1.5 s gives -24000, to be dropped.
void AudioNodeReadFrame::SetPendingFromStart(int64_t firstPts, int64_t timeBasePacked, double startSeconds) {
  const int rate = format_.sampleRate;
  if (rate <= 0) {
    pendingSamples_ = 0;
    return;
  }
  const int64_t firstSample = av_rescale_q(firstPts, Unpack(timeBasePacked), AVRational{1, rate});
  pendingSamples_ = firstSample - static_cast<int64_t>(std::trunc(startSeconds * rate));
}

TrackedFrame AudioNodeReadFrame::creatSilenceFrame(int samples) const {
  TrackedFrame frame(AllocTrackedAVFrame("AudioNodeReadFrameRender::creatSilenceFrame()"));
  bool made = false;
  if (frame) {
    frame->format = format_.sampleFormat;
    frame->sample_rate = format_.sampleRate;
    frame->nb_samples = samples;
    // av_frame_get_buffer sizes the planes from the format, count and layout set before it, and
    // does not clear them, hence the explicit silence.
    made = av_channel_layout_copy(&frame->ch_layout, &format_.channelLayout) >= 0 &&
           av_frame_get_buffer(frame.get(), 0) >= 0 &&
           av_samples_set_silence(frame->extended_data, 0, samples, format_.Channels(),
                                  static_cast<AVSampleFormat>(format_.sampleFormat)) >= 0;
  }
  if (!made) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameRender::creatSilenceFrame() av_frame_get_buffer faile.");
    return nullptr;
  }
  return frame;
}

// 2500 pending gives silence of 1024, 1024 and 452 while current waits, then current itself. -1500
// with frames of 1024 drops the first whole, leaving -476, and cuts the second to its last 548.
AudioNodeReadFrame::AlignResult AudioNodeReadFrame::Align(TrackedFrame& current, TrackedFrame& out) {
  if (pendingSamples_ == 0) {
    out = std::move(current);
    return AlignResult::Frame;
  }
  if (pendingSamples_ > 0) {
    const int64_t n = std::min(pendingSamples_, kSilenceChunk);
    pendingSamples_ -= n;
    out = creatSilenceFrame(static_cast<int>(n));
    return AlignResult::Frame;
  }
  const int64_t skip = -pendingSamples_;
  // A frame exactly as long as the drop also goes whole, so a trimmed frame never has zero
  // samples.
  if (skip >= current->nb_samples) {
    pendingSamples_ += current->nb_samples;
    current.reset();
    return AlignResult::NeedNext;
  }
  pendingSamples_ = 0;
  const int remaining = current->nb_samples - static_cast<int>(skip);
  TrackedFrame trimmed(AllocTrackedAVFrame("AudioNodeReadFrameRender::readFrame()"));
  // A trimmed frame that cannot be made is handed out as none, like a failed silence frame.
  if (!trimmed) {
    current.reset();
    return AlignResult::Frame;
  }
  trimmed->format = current->format;
  trimmed->sample_rate = current->sample_rate;
  trimmed->nb_samples = remaining;
  if (av_channel_layout_copy(&trimmed->ch_layout, &current->ch_layout) < 0 ||
      av_frame_get_buffer(trimmed.get(), 0) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameRender::readFrame() av_frame_get_buffer faile.");
    current.reset();
    return AlignResult::Frame;
  }
  const auto format = static_cast<AVSampleFormat>(current->format);
  const int bytesPerSample = av_get_bytes_per_sample(format);
  const int channels = current->ch_layout.nb_channels;
  if (av_sample_fmt_is_planar(format)) {
    for (int plane = 0; plane < channels; ++plane)
      std::memcpy(trimmed->extended_data[plane], current->extended_data[plane] + skip * bytesPerSample,
                  static_cast<size_t>(remaining) * bytesPerSample);
  } else {
    // Interleaved samples sit in one plane, so the skip steps over all channels at once: 8 bytes
    // per sample for stereo float.
    const size_t stride = static_cast<size_t>(bytesPerSample) * channels;
    std::memcpy(trimmed->extended_data[0], current->extended_data[0] + skip * stride, remaining * stride);
  }
  current.reset();
  out = std::move(trimmed);
  return AlignResult::Frame;
}
