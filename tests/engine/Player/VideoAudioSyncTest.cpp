// A simulated minute of 30 fps video against the audio clock of 48 kHz sound on the null output,
// both on one manual clock: the picture stays within the sync threshold of the sound, and within
// it plus one frame when the output runs 0.5 % fast or slow.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/Rational.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/AudioPlayer/AudioRender.h"
#include "Player/VideoPlayer/VideoPlayer.h"
#include "common/RenderTarget.h"
#include "engine/Audio/NullAudioOutput.h"
#include "support/ManualClock.h"
#include "support/MediaFixtures.h"

namespace {

// Plays a minute of video and generated sound against one manual clock and measures how far apart
// they are whenever a frame is presented. The audio side reports its time through a status
// callback; the video player reads that value as its clock, and the presentation callback stores
// it beside the frame's time. The test loop steps the audio output when a buffer is due and moves
// the clock on by one millisecond once a thread sleeps on it. Callbacks and loop share their
// records under one mutex. The recorded pairs are judged after the player has stopped.
constexpr int kVideoAudioSyncRate = 48000;
constexpr double kMinuteMs = 60000.0;

// Mono float sound at 48 kHz in frames of 1000 samples, as the decoder would hand it over.
class VideoAudioSyncToneTarget : public AudioTargetSource::Target {
 public:
  explicit VideoAudioSyncToneTarget(int frames) : left_(frames) {}
  std::shared_ptr<MediaFrame> PopFrame() override {
    // Null marks the end of the sound, and also everything after Detach, which is never undone.
    if (detached_ || next_ >= left_) return nullptr;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = kVideoAudioSyncRate;
    frame->nb_samples = 1000;
    av_channel_layout_default(&frame->ch_layout, 1);
    // The format, sample count and channel layout must be set before this call, since FFmpeg sizes
    // the buffer from them.
    av_frame_get_buffer(frame, 0);
    for (int s = 0; s < 1000; ++s) reinterpret_cast<float*>(frame->data[0])[s] = 0.25f;
    auto media = FFmpegAudioFrame::Create(frame);
    // Timestamps count samples, so frame n starts at n * 1000 / 48000 seconds: frame 48 starts at
    // exactly one second.
    media->SetPts(Rational(1, kVideoAudioSyncRate), static_cast<int64_t>(next_) * 1000);
    ++next_;
    return media;
  }
  void Detach() override { detached_ = true; }
  std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() override { return nullptr; }

 private:
  // The total number of frames to hand out; it is compared with next_ and never counted down.
  int left_;
  int next_ = 0;
  bool detached_ = false;
};

// Returns null when the fixture is absent or can't be opened, and the test then stops at its
// assertion on the source.
std::shared_ptr<SimpleSource> MinuteSource() {
  const std::string path = MediaFixture("minute-30fps.mp4");
  if (path.empty()) return nullptr;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path)) return nullptr;
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
  auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(kMinuteMs), true, {video}));
  auto source = std::make_shared<SimpleSource>(block);
  source->SetAttributes(block->GetVideoAttribute(), block->GetBlockAttribute()->GetBlockDuration());
  return source;
}

struct Presented {
  double frameMs;
  double audioMs;
};

}  // namespace

TEST(VideoAudioSync, AMinuteOfVideoFollowsTheAudioClock) {
  auto registry = std::make_unique<GlobalOpenGL>();
  registry->SetHousekeepingEnabled(false);
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  ColorParameter* previousOutput = GLPainter::SDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  auto source = MinuteSource();
  ASSERT_TRUE(source);

  struct Case {
    const char* name;
    double outputPace;  // the output's buffer period over the nominal one
    double toleranceMs;
  };
  const double frameMs = 1000.0 / 30.0;
  // A fast output has a shorter buffer period, hence the pace of 1 / 1.005. The uneven outputs are
  // allowed one more frame, 50 + 33.3 = 83.3 ms.
  const Case cases[] = {
      {"exact clocks", 1.0, 50.0},
      {"output 0.5 % fast", 1.0 / 1.005, 50.0 + frameMs},
      {"output 0.5 % slow", 1.0 / 0.995, 50.0 + frameMs},
  };
  uint64_t serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run gets a new serial, and the decoder's request and the player's target must carry the
    // same one.
    ++serial;
    auto clock = std::make_shared<ManualClock>();
    std::mutex mutex;  // guards the records below
    double audioMs = 0.0;
    bool videoFinished = false;
    std::vector<Presented> presented;

    NullAudioOutput::Shared shared;
    shared.devices = {NullAudioOutput::Device("null", 2, true)};
    auto driver = std::make_unique<NullAudioOutput>(shared);
    // Ownership moves into AudioRender below; this pointer is kept so that the loop can trigger
    // the output's callbacks by hand.
    NullAudioOutput* output = driver.get();
    AudioRender audio(
        [] { return SyncType::Audio; }, [] { return TimeKey(0.0); },
        [&](std::shared_ptr<AVPlayer::Status> status) {
          std::lock_guard<std::mutex> lock(mutex);
          // A finished status doesn't touch the time, so the last position played remains the
          // clock for the remaining frames.
          if (!status->finished) audioMs = status->time.Value();
        },
        std::move(driver));

    VideoPlayer::Environment environment;
    environment.registry = registry.get();
    environment.clock = clock;
    environment.onPresented = [&](const std::shared_ptr<RenderTarget>& frame) {
      std::lock_guard<std::mutex> lock(mutex);
      presented.push_back({frame->GetTime().Value(), audioMs});
    };
    auto video = std::make_unique<VideoPlayer>(
        [] { return SyncType::Audio; },
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return TimeKey(audioMs);
        },
        [&](std::shared_ptr<AVPlayer::Status> status) {
          std::lock_guard<std::mutex> lock(mutex);
          if (status->finished) videoFinished = true;
        },
        nullptr, nullptr, environment);

    SimpleDecoder decoder{0};
    SimpleDecoder::Target request;
    request.source = source;
    request.serial = serial;
    request.start = TimeKey(0.0);
    request.end = TimeKey(kMinuteMs);
    decoder.Seek(request);
    decoder.Resume();
    AVPlayer::Target target;
    target.source = source;
    target.frameRate = ValueKey(30.0);
    target.serial = serial;
    target.start = TimeKey(0.0);
    target.end = TimeKey(kMinuteMs);
    video->Seek(target, 0.0);
    video->FinishSeek();
    // 2900 frames of 1000 samples last 60.4 seconds, a little more than the video, so the sound
    // doesn't run out first.
    audio.seek(AudioTargetSource(std::make_shared<VideoAudioSyncToneTarget>(2900),
                                 AudioParams(AV_SAMPLE_FMT_FLT, 1, kVideoAudioSyncRate), target));
    // Both start from the shown first frame.
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!presented.empty()) break;
      }
      // Sleeps in real time for up to ten seconds in all, and outside the lock, because the
      // presentation callback needs the mutex to record the first frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    audio.play();
    video->Play();

    // One millisecond at a time: the output's callbacks when due, and the clock moves on only
    // once the render thread sleeps again (it fetches its next frame in real time).
    const double periodMs = 1024.0 * 1000.0 / kVideoAudioSyncRate * c.outputPace;
    // A buffer of 1024 samples lasts 21.33 ms at the nominal pace. Keeping the due time as a
    // fraction prevents rounding from adding up: callbacks come at t = 0, 22, 43 and 64.
    double nextCallbackMs = 0.0;
    const int64_t startMs = clock->NowMs();
    for (int64_t t = 0; t < static_cast<int64_t>(kMinuteMs) + 2000; ++t) {
      while (nextCallbackMs <= static_cast<double>(t)) {
        output->Step();
        nextCallbackMs += periodMs;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (videoFinished) break;
      }
      // The wait is in real time. If nothing sleeps on the clock within five seconds the loop
      // ends, and the check on the number of frames reports it.
      if (!clock->WaitForSleepers(1, std::chrono::seconds(5))) break;
      // The target is computed from the start and not from the current time, so the clock can't
      // drift away from t.
      clock->AdvanceToNs((startMs + t + 1) * 1000000);
    }
    // A paced sleep in progress ends only when the clock moves on.
    std::atomic<bool> stopped{false};
    std::thread mover([&] {
      while (!stopped) {
        if (clock->WaitForSleepers(1, std::chrono::milliseconds(5))) clock->AdvanceToNextDeadline();
      }
    });
    video->Stop();
    // Set only after Stop has returned, since Stop may need the clock to move until its very end.
    stopped = true;
    mover.join();
    decoder.Stop();

    std::lock_guard<std::mutex> lock(mutex);
    // A full minute has 60 * 30 = 1800 frames; up to 100 may be missing.
    ASSERT_GE(presented.size(), 1700u) << "the run stopped early";
    double worst = 0.0;
    for (const Presented& p : presented) {
      // Frames of the first second don't count towards the limit or the worst value.
      if (p.frameMs < 1000.0) continue;
      worst = std::max(worst, std::abs(p.frameMs - p.audioMs));
      EXPECT_LT(std::abs(p.frameMs - p.audioMs), c.toleranceMs) << "frame " << p.frameMs << " audio " << p.audioMs;
      // Leaves after the first frame out of tolerance, so that a lasting drift is reported once
      // and not for every later frame; the worst value then covers only the frames up to that one.
      if (std::abs(p.frameMs - p.audioMs) >= c.toleranceMs) break;
    }
    RecordProperty(std::string(c.name) + " worst ms", std::to_string(worst));
  }
  // The output description is process-wide, so the earlier one is put back for whatever runs next.
  GLPainter::SetSDROutputColorParameter(previousOutput);
}
