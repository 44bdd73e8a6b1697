#pragma once
// The audio graph's tempo node: changes the speed of interleaved float work samples with
// SoundTouch, the pitch kept.
//
// Threads: the graph's thread only.

#include <memory>

class SoundTouchSpeed;

class AudioNodeSpeed {
 public:
  AudioNodeSpeed();
  ~AudioNodeSpeed();
  AudioNodeSpeed(const AudioNodeSpeed&) = delete;
  AudioNodeSpeed& operator=(const AudioNodeSpeed&) = delete;

  // A new stretcher. True.
  bool init(int channels, int sampleRate);
  bool isInitialised() const { return stretcher_ != nullptr; }
  // Also measures how far the stretcher's output runs ahead at that speed: the first samples put
  // in after it are preceded by that much silence, so the output keeps the time of its input
  // (SoundTouchSpeed::MeasureLead).
  void setSpeed(double speed);
  // count interleaved samples in; whatever the stretcher has ready goes to its FIFO. True.
  bool putSamples(const float* samples, int count);
  // End of stream: pushes out what the stretcher still holds.
  bool flush();
  int numSamples() const;
  // Up to count samples; the number read.
  int receiveSamples(float* samples, int count);

 private:
  std::unique_ptr<SoundTouchSpeed> stretcher_;
  int channels_ = 0;
  int sampleRate_ = 0;
  int leadSamples_ = 0;  // silence still to go in before the next input
};
