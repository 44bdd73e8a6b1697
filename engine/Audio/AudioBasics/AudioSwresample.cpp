/*
 * Wraps one libswresample context and returns its output as frames stamped with the output format.
 * swrInit must succeed before either conversion call; until then, and after a failed swrInit, both
 * log and return null. The context keeps samples between calls, so input has to arrive in stream
 * order and the end of a stream needs a draining call.
 */
#include "Audio/AudioBasics/AudioSwresample.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "Base/LogSink.h"

void SwrContextDeleter::operator()(SwrContext* context) const {
  // swr_free wants the pointer's address and nulls it; here that is only the local parameter.
  if (context) swr_free(&context);
}

AudioSwresample::AudioSwresample() = default;

AudioSwresample::~AudioSwresample() = default;

bool AudioSwresample::swrInit(const AudioParams& input, const AudioParams& output) {
  // Stored before anything can fail, so the accessors report the requested formats even when no
  // context results.
  input_ = input;
  output_ = output;
  SwrContext* context = nullptr;
  // FFmpeg 5.1 takes the layouts as non-const but only reads them.
  int result = swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(&output.channelLayout), static_cast<AVSampleFormat>(output.sampleFormat),
                                   output.sampleRate, const_cast<AVChannelLayout*>(&input.channelLayout),
                                   static_cast<AVSampleFormat>(input.sampleFormat), input.sampleRate, 0, nullptr);
  if (result < 0 || !context) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrInit() swr_alloc_set_opts2 fail: %d", result);
    if (context) swr_free(&context);
    context_.reset();
    return false;
  }
  // Ownership is taken before swr_init, so the reset on failure frees the new context.
  context_.reset(context);
  result = swr_init(context);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrInit() swr_init fail: %d", result);
    context_.reset();
    return false;
  }
  return true;
}

TrackedFrame AudioSwresample::NewOutputFrame(const char* tag, int samples) const {
  TrackedFrame frame(AllocTrackedAVFrame(tag));
  if (!frame) return nullptr;
  frame->format = output_.sampleFormat;
  frame->sample_rate = output_.sampleRate;
  frame->nb_samples = samples;
  // A channel layout may own allocated memory, so it is copied through FFmpeg and not by plain
  // assignment.
  if (av_channel_layout_copy(&frame->ch_layout, &output_.channelLayout) < 0) return nullptr;
  return frame;
}

TrackedFrame AudioSwresample::swrConvert(const uint8_t* const* planes, const int* count) {
  if (!context_) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvert() swr_convert fail");
    return nullptr;
  }
  // A null count or null planes both become 0, which means draining.
  const int inCount = (count && planes) ? *count : 0;
  // An upper bound that includes samples still held in the context. Going from 44100 to 48000 Hz,
  // 441 samples become 480 over time, but the bound may be larger.
  const int out = swr_get_out_samples(context_.get(), inCount);
  if (out < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvert() swr_get_out_samples fail: %d", out);
    return nullptr;
  }
  TrackedFrame frame = NewOutputFrame("AudioSwresample::swrConvert", out);
  if (!frame) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvert() av_frame_get_buffer fail");
    return nullptr;
  }
  // av_frame_get_buffer rejects a frame of 0 samples, so the empty frame has to leave before it.
  if (out == 0) return frame;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvert() av_frame_get_buffer fail");
    return nullptr;
  }
  const int n = swr_convert(context_.get(), frame->extended_data, out,
                            inCount > 0 ? const_cast<const uint8_t**>(planes) : nullptr, inCount);
  if (n < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvert() swr_convert fail");
    return nullptr;
  }
  // Cut from the bound to the samples really written; the buffers may be longer than this count.
  frame->nb_samples = n;
  return frame;
}

TrackedFrame AudioSwresample::swrConvertFrame(const AVFrame* input) {
  // With 0 samples and no buffers, swr_convert_frame sizes and allocates the output itself. It
  // also compares both frames with the context and fails if the input's format, rate or layout
  // differs from the one given to swrInit.
  TrackedFrame frame = NewOutputFrame("AudioSwresample::swrConvertFrame", 0);
  if (!frame || !context_ || swr_convert_frame(context_.get(), frame.get(), input) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioSwresample::swrConvertFrame() swr_convert fail");
    return nullptr;
  }
  return frame;
}
