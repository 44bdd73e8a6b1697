#pragma once
// Turns one source of audio into samples of the caller's format, in requests of any size:
// read -> resample to the work format (packed float at the output's rate and channel count)
// -> denoise -> tempo (export only, when a speed other than 1 is set) -> convert to the output
// format. Pull-driven: a request runs only as many source frames as it needs.
//
// Once any step fails the graph answers every request with silence. At the end of an export's
// stream the nodes are flushed first (converter delay, a partial denoise frame padded with
// silence, the stretcher's tail), so the stream's last samples come out before the silence.
//
// Threads: no lock; calls on one graph must not overlap. The denoise node's engine-creation
// worker is the only other thread touching its parts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Encoder/AudioParams.h"

class AudioDenoiseEffect;
class AudioNodeDenoise;
class AudioNodeOutput;
class AudioNodeReadFrame;
class AudioNodeResample;
class AudioNodeSpeed;
class AudioTargetSource;

class AudioNodeGraph {
 public:
  AudioNodeGraph();
  ~AudioNodeGraph();
  AudioNodeGraph(const AudioNodeGraph&) = delete;
  AudioNodeGraph& operator=(const AudioNodeGraph&) = delete;

  // Player form: frames from the player's source; denoise engines made in the background.
  // A failure leaves the graph failed (silence).
  void init(const AudioTargetSource& source, const AudioParams& output);
  // Export form: reads the file's stream from seekSeconds; waits for the denoise engines when
  // the effect is on. False (and failed) when a step fails.
  bool init(const std::string& path, int streamIndex, double seekSeconds,
            std::shared_ptr<AudioDenoiseEffect> denoiseEffect, const AudioParams& output);

  // Fills exactly count samples per channel of planes (output format); returns count.
  int receiveSamples(uint8_t* const* planes, int count);
  // Samples that have left the denoise node (output rate); in the failed state each request
  // adds its count.
  int64_t producedSamples() const { return producedSamples_; }
  // New work and output formats; buffered samples are dropped, the reader keeps its place.
  // Not while a speed is set.
  void changeOutAudioParams(const AudioParams& output);
  // Export form only: speed 1 (within 1e-5 relative) takes the tempo node out of the chain.
  void setSpeed(float speed);
  void stop();

  bool isFailed() const { return failed_; }
  // The failed state came from the source's clean end: the silence after it pads the last
  // frame and is no error of the source.
  bool isSourceEnded() const { return sourceEnded_; }
  bool isSpeedEnabled() const { return enableSpeed; }

 private:
  static AudioParams WorkFormat(const AudioParams& output);
  // Runs what is left inside the nodes through to the output FIFO at the end of the source.
  bool Flush();
  // Denoise -> tempo -> output for the n work samples in workBuffer_.
  bool PassOn(int n);
  void FillSilence(uint8_t* const* planes, int count) const;

  AudioParams sourceFormat_;
  AudioParams workFormat_;
  AudioParams outputFormat_;
  int64_t sourceSamples_ = 0;
  int64_t producedSamples_ = 0;
  std::unique_ptr<AudioNodeReadFrame> readNode_;
  std::unique_ptr<AudioNodeDenoise> denoiseNode_;
  std::unique_ptr<AudioNodeResample> resampleNode_;
  std::unique_ptr<AudioNodeSpeed> speedNode_;
  std::unique_ptr<AudioNodeOutput> outputNode_;
  bool failed_ = false;
  bool sourceEnded_ = false;
  bool enableSpeed = false;
  bool flushed_ = false;
  // Interleaved work samples between the nodes, reused by every pass.
  std::vector<float> workBuffer_;
};
