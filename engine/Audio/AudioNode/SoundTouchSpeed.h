#pragma once
// A SoundTouch processor for the export's tempo change (pitch kept), with a FIFO of its
// processed output in packed float. SoundTouch's header stays in this header's few users.
//
// Threads: the graph's thread only.

#include <SoundTouch.h>

#include <memory>

class AudioFifo;

class SoundTouchSpeed : public soundtouch::SoundTouch {
 public:
  SoundTouchSpeed(int channels, int sampleRate);
  ~SoundTouchSpeed() override;

  // Processes with flush-to-zero and denormals-are-zero on, as the library was built to run
  // (near-silent input whose products go subnormal made it four times slower without them), and
  // gives the thread its own modes back afterwards. flush() comes through here too.
  void putSamples(const soundtouch::SAMPLETYPE* samples, unsigned int count) override;
  // Moves everything the processor has ready into the FIFO.
  void collect();
  AudioFifo& fifo() { return *fifo_; }

  // How far ahead of its place the output of this processor's settings comes at tempo, in input
  // samples: it is taken from the input a little after where its time lies (around half the seek
  // window), so a slowed sound came before its pictures (25 to 30 ms at half speed, 60 ms at a
  // quarter). Measured on seeded noise, whose best joins spread over the whole seek window, so no
  // kind of sound is favoured; a sound of its own may still fall a few milliseconds either side.
  static int MeasureLead(int channels, int sampleRate, double tempo);

 private:
  int channels_;
  std::unique_ptr<AudioFifo> fifo_;
};
