/*
 * Tests AudioRender without a real device: a fake target supplies decoded tone frames, and the
 * null output runs one buffer callback per Step. RenderRig ties these together and collects the
 * status reports, from which the tests read the clock. A typical run seeks, plays, then steps
 * until a finished report arrives. The cases cover the clock and its end, muting, a change of
 * device rate and stepping while paused.
 */
#include "Player/AudioPlayer/AudioRender.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Base/Rational.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "engine/Audio/AudioTestUtil.h"
#include "engine/Audio/NullAudioOutput.h"

namespace {

constexpr int kRate = 48000;

// Decoded mono float at 48 kHz, frames of 1000 samples of 0.5, then nothing (the reader then
// hands out silence).
class ToneTarget : public AudioTargetSource::Target {
 public:
  // pts from startMs: the reader drops what lies before the target's start.
  ToneTarget(int frames, double startMs) {
    for (int i = 0; i < frames; ++i) {
      AVFrame* frame = av_frame_alloc();
      frame->format = AV_SAMPLE_FMT_FLT;
      frame->sample_rate = kRate;
      frame->nb_samples = 1000;
      av_channel_layout_default(&frame->ch_layout, 1);
      // Allocates the sample data from the format, sample count and channel layout, so those must
      // be set first.
      av_frame_get_buffer(frame, 0);
      for (int s = 0; s < 1000; ++s) reinterpret_cast<float*>(frame->data[0])[s] = 0.5f;
      auto media = FFmpegAudioFrame::Create(frame);
      // Timestamps count samples at 48 kHz: with startMs 10000, frame 0 gets 480000 and frame 1
      // gets 481000, so the frames join without gaps.
      media->SetPts(Rational(1, kRate), static_cast<int64_t>(startMs * kRate / 1000) + i * 1000);
      frames_.push_back(media);
    }
  }
  std::shared_ptr<MediaFrame> PopFrame() override {
    // Once detached, the target yields nothing even if frames remain.
    if (detached_ || frames_.empty()) return nullptr;
    auto frame = frames_.front();
    frames_.pop_front();
    return frame;
  }
  void Detach() override { detached_ = true; }
  std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() override { return nullptr; }

 private:
  std::deque<std::shared_ptr<MediaFrame>> frames_;
  bool detached_ = false;
};

// Collects copies of the reported statuses under a lock, so a later change to the reported object
// cannot alter what a test reads.
struct Reports {
  std::mutex mutex;
  std::vector<AVPlayer::Status> list;
  void Add(const std::shared_ptr<AVPlayer::Status>& status) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(*status);
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex);
    return list.size();
  }
  bool Finished() {
    std::lock_guard<std::mutex> lock(mutex);
    // An empty list counts as not finished, which also keeps back() from being called on it.
    return !list.empty() && list.back().finished;
  }
};

// A render on the null output; the test steps the device one buffer per callback.
struct RenderRig {
  // Member order matters: render is declared last and so destroyed first, while the shared state
  // and the reports its callback writes to still exist.
  NullAudioOutput::Shared shared;
  NullAudioOutput* output = nullptr;  // owned by the render's writer
  Reports reports;
  std::unique_ptr<AudioRender> render;

  RenderRig() {
    shared.devices = {NullAudioOutput::Device("null", 2, true)};
    auto driver = std::make_unique<NullAudioOutput>(shared);
    output = driver.get();
    render = std::make_unique<AudioRender>(
        [] { return SyncType::Audio; }, [] { return TimeKey(0.0); },
        [this](std::shared_ptr<AVPlayer::Status> status) { reports.Add(status); }, std::move(driver));
  }

  // The default 20 frames hold 20 000 samples, about 417 ms of tone, so a longer target plays
  // silence for the rest of its range.
  void Seek(double startMs, double endMs, uint64_t serial, int toneFrames = 20) {
    AVPlayer::Target target;
    target.serial = serial;
    target.start = startMs;
    target.end = endMs;
    render->seek(AudioTargetSource(std::make_shared<ToneTarget>(toneFrames, startMs), AudioParams(AV_SAMPLE_FMT_FLT, 1, kRate),
                                   target));
  }

  // Steps until the end is reported; the number of callbacks it took (bounded).
  int StepToEnd(int limit = 1000) {
    // The loop also ends when the device refuses a step or the limit is reached, so callers check
    // Finished() afterwards. A refused step is not counted.
    int steps = 0;
    while (!reports.Finished() && steps < limit && output->Step()) ++steps;
    return steps;
  }
};

// Searches backwards past finished reports, since their time is 0 and not a clock position.
// Returns -1 if there was no progress report.
double LastProgressMs(const std::vector<AVPlayer::Status>& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (!it->finished) return it->time.Value();
  return -1.0;
}

}  // namespace

TEST(AudioRender, ClockRunsFromTheTargetStartAndEndsAtItsEnd) {
  RenderRig rig;
  rig.Seek(10000.0, 12000.0, 7);
  // Positions are counted in samples at the output rate: 10 000 ms * 48 = 480 000 for the start,
  // and 2000 ms * 48 = 96 000 for the length.
  EXPECT_EQ(rig.render->startSamples(), 480000u);
  EXPECT_EQ(rig.render->totalSamples(), 96000u);
  EXPECT_FALSE(rig.output->Step()) << "a seek leaves the stream stopped";

  rig.render->play();
  rig.StepToEnd();
  ASSERT_TRUE(rig.reports.Finished());
  const auto& list = rig.reports.list;
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list.front().time.Value(), 10000.0);
  for (const auto& status : list) EXPECT_EQ(status.serial, 7u);
  // The bound leaves out the last report, whose time of 0 would break the strictly rising order.
  for (size_t i = 1; i + 1 < list.size(); ++i) EXPECT_GT(list[i].time.Value(), list[i - 1].time.Value());
  // The buffer that crosses the end still plays; the next callback reports the end.
  const double bufferMs = 1024.0 * 1000.0 / kRate;
  EXPECT_LT(LastProgressMs(list), 12000.0);
  // A buffer lasts about 21.3 ms, so the last progress report must fall at about 11 957.3 ms or
  // later.
  EXPECT_GE(LastProgressMs(list), 12000.0 - 2 * bufferMs);
  EXPECT_EQ(list.back().time.Value(), 0.0) << "the end report carries time 0";

  // The mono tone (20 000 samples of 0.5) reaches both channels (at -3 dB); after the end only
  // silence.
  {
    std::lock_guard<std::mutex> lock(rig.shared.mutex);
    ASSERT_GE(rig.shared.samples.size(), 2000u);
    // With two interleaved channels, index 2000 is the left sample of frame 1000 and index 2001
    // its right one. The expected level is 0.5 * 0.707, about 0.354.
    EXPECT_NEAR(rig.shared.samples[2000], 0.5f * M_SQRT1_2, 0.01f);
    EXPECT_EQ(rig.shared.samples[2001], rig.shared.samples[2000]);
  }
  const size_t reported = rig.reports.Size();
  const size_t before = rig.shared.samples.size();
  ASSERT_TRUE(rig.output->Step());
  EXPECT_EQ(rig.reports.Size(), reported) << "nothing is reported after the end";
  for (size_t i = before; i < rig.shared.samples.size(); ++i) ASSERT_EQ(rig.shared.samples[i], 0.0f);
}

TEST(AudioRender, MuteSilencesTheOutputButTheClockRuns) {
  RenderRig rig;
  // Set before the seek, so the mute must also survive a new target.
  rig.render->setMute(true);
  rig.Seek(0.0, 500.0, 1);
  rig.render->play();
  const int steps = rig.StepToEnd();
  ASSERT_TRUE(rig.reports.Finished());
  // Integer division gives 24 000 / 1024 = 23 callbacks as the lower bound, so a muted render may
  // not rush through its target.
  EXPECT_GE(steps, 500 * kRate / 1000 / 1024);
  EXPECT_GT(LastProgressMs(rig.reports.list), 450.0);
  for (float sample : rig.shared.samples) ASSERT_EQ(sample, 0.0f);
}

TEST(AudioRender, DeviceChangeToAnotherRateKeepsTheEndTime) {
  RenderRig rig;
  rig.Seek(10000.0, 12000.0, 3);
  rig.render->play();
  // 40 buffers of 1024 samples are about 853 ms, which leaves the change of device well inside the
  // 2000 ms target.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(rig.output->Step());
  const double beforeMs = LastProgressMs(rig.reports.list);

  AudioLogCapture log(LOG_INFO);
  rig.shared.devices[0].preferredSampleRate = 44100;
  rig.render->defaultDeviceChange();
  EXPECT_EQ(rig.shared.openedRate, 44100u);
  EXPECT_EQ(rig.render->sampleRate(), 44100);
  EXPECT_EQ(log.Count("AudioRender::defaultDeviceChange() resample change."), 1);
  // The same times counted at the new rate: 10 000 ms * 44.1 = 441 000 and 2000 ms * 44.1 = 88
  // 200.
  EXPECT_EQ(rig.render->startSamples(), 441000u);
  EXPECT_EQ(rig.render->totalSamples(), 88200u);

  ASSERT_TRUE(rig.output->Step()) << "a playing render resumes on the new device";
  const double afterMs = LastProgressMs(rig.reports.list);
  // The 30 ms tolerance is a little over one buffer at either rate, yet a clock restarted at 10
  // 000 ms would miss by more than 800 ms.
  EXPECT_NEAR(afterMs, beforeMs + 1024.0 * 1000.0 / kRate, 30.0) << "the clock goes on where it was";

  rig.StepToEnd();
  ASSERT_TRUE(rig.reports.Finished());
  const double bufferMs = 1024.0 * 1000.0 / 44100;
  EXPECT_LT(LastProgressMs(rig.reports.list), 12000.0);
  EXPECT_GE(LastProgressMs(rig.reports.list), 12000.0 - 2 * bufferMs);
}

TEST(AudioRender, StepsConsumeSamplesUpToTheTimeWhilePaused) {
  RenderRig rig;
  AudioLogCapture log;
  // Playing before any seek has no target to work on; the log line is the visible result.
  rig.render->play();
  EXPECT_EQ(log.Count("AudioRender::play: seekInit false"), 1);

  rig.Seek(10000.0, 12000.0, 5);
  // At 48 kHz, 11 000 ms is sample 528 000, the nextSamples value looked for in the log below.
  rig.render->nextframe(TimeKey(11000.0));
  ASSERT_EQ(rig.reports.Size(), 1u);
  EXPECT_EQ(rig.reports.list.back().time.Value(), 11000.0);
  EXPECT_FALSE(rig.output->Step()) << "a step leaves the stream stopped";

  rig.render->nextframe(TimeKey(11000.0));
  EXPECT_EQ(rig.reports.Size(), 1u) << "a step to the current position changes nothing";
  // The graph's count runs ahead of the step by what it holds buffered.
  int warnings = 0;
  // rfind with position 0 tests for a prefix, so the sample count that follows may vary.
  for (const auto& line : log.Lines())
    warnings += line.rfind("AudioRender::nextframe nextSamples=528000,sampleCount=", 0) == 0 ? 1 : 0;
  EXPECT_EQ(warnings, 1) << ::testing::PrintToString(log.Lines());

  // A far step ends the target without pulling more than it holds.
  rig.render->nextframe(TimeKey(1e12));
  ASSERT_TRUE(rig.reports.Finished());

  rig.render->play();
  // The repeated call finds the stream already running, which accounts for the single log line
  // expected next.
  rig.render->play();
  EXPECT_EQ(log.Count("AudioRender::play: playing"), 1);
  const size_t reported = rig.reports.Size();
  ASSERT_TRUE(rig.output->Step());
  EXPECT_EQ(rig.reports.Size(), reported) << "play after the end outputs silence, no reports";
}
