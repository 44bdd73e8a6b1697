#pragma once
// AudioFifo: a first-in, first-out store of audio samples in one format, over FFmpeg's audio
// FIFO. It grows on demand when more is written than it holds.
//
// Planar formats keep one plane per channel: the plane operations take an array of one pointer
// per channel. An object made from a packed format takes a single interleaved buffer through
// the *Packed operations (for packed samples an array holding that one buffer works as well).
//
// The *Packed operations on a FIFO that keeps more than one plane refuse with AVERROR(EINVAL)
// (FFmpeg would read plane pointers past the single buffer).
//
// A FIFO whose creation failed is logged once and then holds nothing: size is 0 and every
// read, write and peek returns AVERROR(EINVAL) without calling FFmpeg.
//
// Threads: no lock. Each FIFO belongs to one owner, which serialises its use.

#include <cstdint>
#include <memory>

#include "Encoder/AudioParams.h"

struct AVAudioFifo;

struct AVAudioFifoDeleter {
  void operator()(AVAudioFifo* fifo) const;
};

class AudioFifo {
 public:
  // The record's sample format and channel count, one second (its sample rate) of room.
  explicit AudioFifo(const AudioParams& params);
  // Packed samples given directly. A planar or 64-bit format (number above 4) is logged as not
  // supported and the FIFO is made all the same.
  AudioFifo(int32_t sampleFormat, int channels, int capacity);
  ~AudioFifo();
  AudioFifo(const AudioFifo&) = delete;
  AudioFifo& operator=(const AudioFifo&) = delete;

  bool isValid() const { return fifo_ != nullptr; }
  // Samples per channel held.
  int size() const;

  // Each returns the samples per channel moved (or copied), or a negative FFmpeg error.
  int write(void* const* planes, int count);
  // Up to count samples from the front.
  int read(void* const* planes, int count);
  int peek(void* const* planes, int count) const;
  int peekAt(void* const* planes, int count, int offset) const;

  int writePacked(const void* buffer, int count);
  int readPacked(void* buffer, int count);
  int peekPacked(void* buffer, int count) const;
  int peekAtPacked(void* buffer, int count, int offset) const;

  // Discards the oldest count samples; 0 or a negative error.
  int drain(int count);
  void reset();

 private:
  void Create(int32_t sampleFormat, int channels, int capacity);

  std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter> fifo_;
  int planeCount_ = 0;  // buffers per read or write: channels for planar formats, else 1
};
