#pragma once
// The audio graph's tempo node: changes the speed of interleaved float work samples with
// SoundTouch, the pitch kept, each onset placed once at its own time.
//
// SoundTouch's overlap-add copies every input sample into several overlapping blocks whose
// starts move by up to its seek window, so a click came out smeared over tens of milliseconds
// and its centre a few milliseconds either side of its place, click by click. Here the sound is
// cut at each onset (a sharp rise of short-window energy over the recent level): a few
// milliseconds around the onset are copied as they are, shifted so the onset lands at its source
// time over the speed, and SoundTouch stretches each stretch between two onsets on its own. The
// end of each stretch is spliced to exactly the length that reaches the next onset's copy, so
// every onset keeps its time and the whole keeps its length; early in each stretch after a copy
// another splice puts its sound back in time (SoundTouch's lead, and what the copy did not
// stretch). Sound without onsets goes through one SoundTouch stream, as before.
//
// The output is a function of the input samples alone, however they are divided into calls.
//
// Threads: the graph's thread only.

#include <cstdint>
#include <memory>
#include <vector>

class AudioFifo;
class SoundTouchSpeed;

class AudioNodeSpeed {
 public:
  AudioNodeSpeed();
  ~AudioNodeSpeed();
  AudioNodeSpeed(const AudioNodeSpeed&) = delete;
  AudioNodeSpeed& operator=(const AudioNodeSpeed&) = delete;

  // A new stretcher. True.
  bool init(int channels, int sampleRate);
  bool isInitialised() const { return out_ != nullptr; }
  // Starts over at that speed. Also measures how far SoundTouch's output runs ahead at it: the
  // first stretch is fed that much silence ahead of the input, so the output keeps the time of
  // its input (SoundTouchSpeed::MeasureLead); the stretches after a copy are spliced to it.
  void setSpeed(double speed);
  // count interleaved samples in; whatever is ready goes to the output FIFO. True.
  bool putSamples(const float* samples, int count);
  // End of stream: pushes out what the stretcher still holds.
  bool flush();
  int numSamples() const;
  // Up to count samples; the number read.
  int receiveSamples(float* samples, int count);

 private:
  // An onset found and not yet written: the source [from, to) is copied as it is, each sample
  // s to output s + shift; SoundTouch's stretch is fed up to rise.
  struct Onset {
    int64_t rise = 0;
    int64_t from = 0;
    int64_t to = 0;
    int64_t shift = 0;
  };

  void StartStretch(int64_t sourceFrom, int64_t outputFrom, int lead);
  // Looks for onsets, finishes stretches whose next onset can be copied, feeds and writes the
  // running stretch as far as no onset still to come can need it.
  void Advance(bool end);
  // An onset at t (its short window rising over the recent level), or false.
  bool DetectAt(int64_t t, Onset& onset) const;
  // Feeds the running stretch the source up to the onset and a mirrored continuation, splices
  // its end so the copy lands in place, writes both and starts the next stretch after it.
  void FinishStretch(const Onset& onset);
  void FeedStretch(int64_t to);
  // Feeds the running stretch pad_ frames of its source before end, mirrored back and forth.
  void Mirror(int64_t end);
  void Collect();
  // A stretch after a copy starts with its source, which joins the copy seamlessly, and so runs
  // ahead of its time by SoundTouch's lead and what the copy held after the onset: early on,
  // where it best matches itself that far back, it repeats about that much of itself (or cuts it
  // out, when the speed is raised).
  void Sync();
  void Write(const float* samples, int64_t count);
  void Compact();

  const float* Source(int64_t frame) const { return &source_[static_cast<size_t>((frame - sourceBase_) * channels_)]; }
  double FrameEnergy(int64_t frame) const;
  // Mean energy per frame of the source [from, to).
  double MeanEnergy(int64_t from, int64_t to) const;

  // Fixed by init and setSpeed.
  int channels_ = 0;
  int sampleRate_ = 0;
  double tempo_ = 1.0;
  double ratio_ = 1.0;  // output samples per input sample
  int lead_ = 0;        // SoundTouchSpeed::MeasureLead at tempo_
  int window_ = 0;      // the onset test's short window
  int history_ = 0;     // the recent level it rises over
  int before_ = 0;      // copied ahead of the rise
  int after_ = 0;       // copied after the onset's centre
  int fade_ = 0;        // crossfade from the stretch into a copy
  int splice_ = 0;      // crossfade of the splice inside a stretch
  int reach_ = 0;       // how far a stretch's output may sit from its nominal place
  int hold_ = 0;        // stretch output kept back for the splice
  int gap_ = 0;         // least source between two onsets
  int pad_ = 0;         // mirrored source fed after a stretch's end

  // The input kept: interleaved frames from sourceBase_, and prefix sums of their energy.
  std::vector<float> source_;
  std::vector<double> energy_;
  int64_t sourceBase_ = 0;
  int64_t sourceEnd_ = 0;
  int64_t detectFrom_ = 0;  // next frame an onset may start at

  // The running stretch: its first source frame goes to output outputFrom_; taken_ of its
  // output samples are written, pending_ holds those made after them.
  std::unique_ptr<SoundTouchSpeed> stretch_;
  int64_t stretchFrom_ = 0;
  int64_t outputFrom_ = 0;
  int64_t fed_ = 0;
  // How far the stretch's sound is held back against SoundTouch's lead, in input samples: the
  // silence fed ahead, or what the sync splice repeated. A stretch after a copy is not synced
  // until that splice is made; nothing of it is written before.
  double delay_ = 0.0;
  bool synced_ = true;
  int64_t taken_ = 0;
  std::vector<float> pending_;
  bool hasOnset_ = false;
  Onset onset_;

  std::unique_ptr<AudioFifo> out_;
};
