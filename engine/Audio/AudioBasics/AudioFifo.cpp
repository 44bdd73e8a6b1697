/*
 * Puts an owning, null-checked layer over FFmpeg's audio FIFO. Both constructors go through
 * Create, which settles the format once and records how many buffers a transfer takes. The packed
 * calls wrap their single buffer in a one-entry plane array and hand it to the plane calls, which
 * check that the FIFO exists.
 */
#include "Audio/AudioBasics/AudioFifo.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

#include "Base/LogSink.h"

void AVAudioFifoDeleter::operator()(AVAudioFifo* fifo) const {
  if (fifo) av_audio_fifo_free(fifo);
}

AudioFifo::AudioFifo(const AudioParams& params) {
  // The sample rate serves as the capacity: at 48000 Hz there is room for 48000 samples per
  // channel at first.
  Create(params.sampleFormat, params.Channels(), params.sampleRate);
}

AudioFifo::AudioFifo(int32_t sampleFormat, int channels, int capacity) {
  if (sampleFormat > AV_SAMPLE_FMT_DBL)
    LogPrint(LOG_FATAL, __FILE__, __LINE__, "AudioFifo::AudioFifo:error: format nonsupport %d", sampleFormat);
  Create(sampleFormat, channels, capacity);
}

AudioFifo::~AudioFifo() = default;

void AudioFifo::Create(int32_t sampleFormat, int channels, int capacity) {
  // FFmpeg checks the channel count and capacity itself, but asserts on a format out of range.
  AVAudioFifo* fifo = nullptr;
  // The cast to AVSampleFormat is only made for a number inside the enum's range; anything else
  // leaves fifo null and takes the logged path.
  if (sampleFormat > AV_SAMPLE_FMT_NONE && sampleFormat < AV_SAMPLE_FMT_NB)
    fifo = av_audio_fifo_alloc(static_cast<AVSampleFormat>(sampleFormat), channels, capacity);
  if (!fifo)
    LogPrint(LOG_FATAL, __FILE__, __LINE__, "AudioFifo::AudioFifo:error:%d-%d-%d", sampleFormat, channels, capacity);
  fifo_.reset(fifo);
  // Stereo gives 2 when planar and 1 when packed; planar mono also gives 1, so the packed calls
  // accept it. After a failed creation the count stays 0 and they refuse.
  if (fifo) planeCount_ = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sampleFormat)) ? channels : 1;
}

int AudioFifo::size() const { return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0; }

int AudioFifo::write(void* const* planes, int count) {
  if (!fifo_) return AVERROR(EINVAL);
  return av_audio_fifo_write(fifo_.get(), const_cast<void**>(planes), count);
}

int AudioFifo::read(void* const* planes, int count) {
  if (!fifo_) return AVERROR(EINVAL);
  return av_audio_fifo_read(fifo_.get(), const_cast<void**>(planes), count);
}

int AudioFifo::peek(void* const* planes, int count) const {
  if (!fifo_) return AVERROR(EINVAL);
  return av_audio_fifo_peek(fifo_.get(), const_cast<void**>(planes), count);
}

int AudioFifo::peekAt(void* const* planes, int count, int offset) const {
  if (!fifo_) return AVERROR(EINVAL);
  return av_audio_fifo_peek_at(fifo_.get(), const_cast<void**>(planes), count, offset);
}

int AudioFifo::writePacked(const void* buffer, int count) {
  // The const is dropped only to fit the shared plane signature; writing reads from the buffer and
  // does not alter it.
  void* planes[1] = {const_cast<void*>(buffer)};
  if (planeCount_ != 1) return AVERROR(EINVAL);
  return write(planes, count);
}

int AudioFifo::readPacked(void* buffer, int count) {
  void* planes[1] = {buffer};
  if (planeCount_ != 1) return AVERROR(EINVAL);
  return read(planes, count);
}

int AudioFifo::peekPacked(void* buffer, int count) const {
  void* planes[1] = {buffer};
  if (planeCount_ != 1) return AVERROR(EINVAL);
  return peek(planes, count);
}

int AudioFifo::peekAtPacked(void* buffer, int count, int offset) const {
  void* planes[1] = {buffer};
  if (planeCount_ != 1) return AVERROR(EINVAL);
  return peekAt(planes, count, offset);
}

int AudioFifo::drain(int count) {
  if (!fifo_) return AVERROR(EINVAL);
  return av_audio_fifo_drain(fifo_.get(), count);
}

void AudioFifo::reset() {
  // Drops the samples held but keeps the FIFO, so it can be written again at once.
  if (fifo_) av_audio_fifo_reset(fifo_.get());
}
