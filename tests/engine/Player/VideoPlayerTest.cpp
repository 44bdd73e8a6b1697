// The frame renderer over a real decode of the 25 fps clip, paced on a manual clock: frames in
// order at their times at speeds 1 and 2, seeks while playing, pause and play, steps, stop.

#include "Player/VideoPlayer/VideoPlayer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/UniversalInfo.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/VideoPlayer/VideoPlayerState.h"
#include "PlayerFixtures.h"
#include "common/RenderTarget.h"
#include "plugin_base/Rect2DInfo.h"
#include "support/ManualClock.h"

namespace {

struct VideoPlayerShown {
  uint64_t serial;
  double timeMs;
  int64_t clockMs;  // manual clock when presented
  bool first;
  bool interim;
};

// An AI effect whose "inference" hands the picture through, so the AI path runs without a model.
class PassAIEffect : public VideoAIEffect {
 public:
  PassAIEffect() : VideoAIEffect(nullptr, static_cast<MediaAttribute*>(nullptr)) {}
  const std::string& CategoryName() override {
    static const std::string name = "test_pass";
    return name;
  }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override { return {}; }
  bool SetModels(std::vector<Operation>) override { return true; }
  void ClearModels() override {}
  bool HasModels() override { return true; }
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("strength", 1, doc.GetAllocator());
    return value;
  }
  void Unserialize(const rapidjson::Value&) override {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return std::make_shared<PassAIEffect>(); }
  std::shared_ptr<VideoFrame> RunInference(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) override {
    ++runs;
    return PassThroughFrame(info->device, frames, true, nullptr);
  }
  static inline std::atomic<int> runs{0};
};

// Plays the role of the Player: drives the decoder and the video player with one serial per
// seek, and moves the manual clock to the render thread's wake-ups.
class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<GlobalOpenGL>();
    registry->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    previousOutput = GLPainter::SDROutputColorParameter();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    source = VideoSource();
    ASSERT_TRUE(source);
    VideoPlayer::Environment environment;
    environment.registry = registry.get();
    environment.clock = clock;
    environment.onPresented = [this](const std::shared_ptr<RenderTarget>& frame) {
      std::lock_guard<std::mutex> lock(mutex);
      shown.push_back({frame->GetIndex(), frame->GetTime().Value(), clock->NowMs(), frame->IsFirst(), frame->IsInterim()});
      lastPresented = frame;
    };
    player = std::make_unique<VideoPlayer>(
        [] { return SyncType::Video; },
        [this] {
          std::lock_guard<std::mutex> lock(mutex);
          return TimeKey(lastStatusMs);
        },
        [this](std::shared_ptr<AVPlayer::Status> status) {
          std::lock_guard<std::mutex> lock(mutex);
          statuses.push_back(*status);
          lastStatusMs = status->time.Value();
        },
        [this](PreviewInfereceTarget target) {
          std::lock_guard<std::mutex> lock(mutex);
          needInfer.push_back({target, clock->NowMs()});
        },
        [this](PreviewInerenceResult result) {
          std::lock_guard<std::mutex> lock(mutex);
          inferResults.push_back(result);
        },
        environment);
  }

  void TearDown() override {
    WithClockMoving([&] { player.reset(); });
    StoragedAIImage::Instance().Clear();
    decoder.Stop();
    GLPainter::SetSDROutputColorParameter(previousOutput);
  }

  void Seek(uint64_t serial, double startMs, double endMs) {
    SimpleDecoder::Target request;
    request.source = source;
    request.serial = serial;
    request.start = TimeKey(startMs);
    request.end = TimeKey(endMs);
    decoder.Seek(request);
    decoder.Resume();
    AVPlayer::Target target;
    target.source = source;
    target.frameRate = ValueKey(25.0);
    target.serial = serial;
    target.start = TimeKey(startMs);
    target.end = TimeKey(endMs);
    player->Seek(target, 0.0);
    player->FinishSeek();
  }

  // Runs action while another thread moves the clock on, so that a paced sleep in progress ends.
  void WithClockMoving(const std::function<void()>& action) {
    std::atomic<bool> done{false};
    std::thread mover([&] {
      while (!done) {
        if (clock->WaitForSleepers(1, std::chrono::milliseconds(5))) clock->AdvanceToNextDeadline();
      }
    });
    action();
    done = true;
    mover.join();
  }

  // Moves the clock to each wake-up of a sleeping thread until condition holds.
  bool RunUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 4000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (condition()) return true;
      }
      if (clock->WaitForSleepers(1, std::chrono::milliseconds(5))) clock->AdvanceToNextDeadline();
    }
    return false;
  }

  std::vector<VideoPlayerShown> Shows() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown;
  }

  size_t ShownCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown.size();
  }

  // The clip's source with one AI effect on its added list, and no AI picture cached; false
  // without a video attribute.
  bool WithOneAIEffect() {
    auto video = std::dynamic_pointer_cast<VideoAttribute>(source->GetMediaAttribute());
    if (!video) return false;
    EffectMap effects{{kAttributeEffectAdded, {std::make_shared<PassAIEffect>()}}};
    auto withAI = std::make_shared<VideoAttribute>(video->GetResource(), video->GetStream(), std::move(effects));
    source->SetAttributes(withAI, source->GetBlockDuration());
    StoragedAIImage::Instance().Clear();
    return true;
  }

  // Real time for the render thread to settle with nothing to wake it on the clock.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  ColorParameter* previousOutput = nullptr;
  std::unique_ptr<GlobalOpenGL> registry;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<SimpleSource> source;
  SimpleDecoder decoder{0};
  std::unique_ptr<VideoPlayer> player;

  std::mutex mutex;  // guards what the callbacks record
  std::vector<VideoPlayerShown> shown;
  std::weak_ptr<RenderTarget> lastPresented;
  std::vector<AVPlayer::Status> statuses;
  double lastStatusMs = 0;
  std::vector<std::pair<PreviewInfereceTarget, int64_t>> needInfer;  // with the clock's ms
  std::vector<PreviewInerenceResult> inferResults;
};

}  // namespace

TEST_F(VideoPlayerTest, FramesArePresentedInOrderAtTheirTimesAtSpeedsOneAndTwo) {
  for (double speed : {1.0, 2.0}) {
    SCOPED_TRACE(speed);
    const uint64_t serial = speed == 1.0 ? 1 : 2;
    {
      std::lock_guard<std::mutex> lock(mutex);
      shown.clear();
      statuses.clear();
      lastStatusMs = 0;
    }
    player->Pause();
    player->SetSpeed(speed);
    Seek(serial, 0, 800);
    ASSERT_TRUE(RunUntil([&] { return !shown.empty() && !shown.back().interim; }));
    const int64_t playMs = clock->NowMs();
    player->Play();
    ASSERT_TRUE(RunUntil([&] { return !statuses.empty() && statuses.back().finished; }));
    std::vector<VideoPlayerShown> frames;
    // A jump back may first show the merger's interim picture of the old position.
    for (const VideoPlayerShown& s : Shows())
      if (!s.interim) frames.push_back(s);
    // 0, 40, ..., 760 and the end at 800: every output time once, in order.
    ASSERT_EQ(frames.size(), 21u);
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].serial, serial);
      EXPECT_NEAR(frames[i].timeMs, 40.0 * static_cast<double>(i), 0.01);
      EXPECT_EQ(frames[i].first, i == 0);
      // Each frame is shown when the playback clock reaches its time over the speed.
      if (i > 0) {
        EXPECT_NEAR(static_cast<double>(frames[i].clockMs - playMs), frames[i].timeMs / speed, 1.0);
      }
    }
    EXPECT_NEAR(player->GetState()->LastFrameTime().Value(), 800.0, 0.01);
  }
}

TEST_F(VideoPlayerTest, ASeekWhilePlayingShowsNoOldFrameAfterTheNewFirst) {
  Seek(1, 0, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= 5; }));
  Seek(2, 1000, 2000);
  player->Play();
  ASSERT_TRUE(RunUntil([&] {
    size_t count = 0;
    for (const VideoPlayerShown& s : shown) count += s.serial == 2 ? 1 : 0;
    return count >= 5;
  }));
  std::vector<VideoPlayerShown> frames = Shows();
  size_t firstNew = 0;
  while (frames[firstNew].serial != 2) ++firstNew;
  double previous = 960.0;
  for (size_t i = firstNew; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].serial, 2u) << i;
    if (frames[i].interim) continue;  // the merger's stand-in while the seek decodes
    EXPECT_NEAR(frames[i].timeMs, previous + 40.0, 0.01) << i;
    previous = frames[i].timeMs;
  }
}

TEST_F(VideoPlayerTest, PauseStopsTheClockAndPlayGoesOnFromTheShownFrame) {
  Seek(1, 0, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= 6; }));
  player->Pause();
  // The render thread may be sleeping towards one more frame: let it show that one.
  Settle();
  clock->AdvanceToNextDeadline();
  Settle();
  const size_t pausedAt = ShownCount();
  const double pausedTime = Shows().back().timeMs;
  const int64_t elapsed = player->GetState()->ClockElapsed();
  EXPECT_TRUE(player->GetState()->IsPaused());
  clock->AdvanceMs(1000);
  Settle();
  EXPECT_EQ(ShownCount(), pausedAt);
  EXPECT_EQ(player->GetState()->ClockElapsed(), elapsed);

  player->Play();
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= pausedAt + 3; }));
  std::vector<VideoPlayerShown> frames = Shows();
  for (size_t i = pausedAt; i < pausedAt + 3; ++i)
    EXPECT_NEAR(frames[i].timeMs, pausedTime + 40.0 * static_cast<double>(i - pausedAt + 1), 0.01) << i;
}

TEST_F(VideoPlayerTest, StepsShowOneFrameEachWhilePaused) {
  Seek(1, 400, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  Settle();
  ASSERT_EQ(ShownCount(), 1u);
  EXPECT_NEAR(Shows().back().timeMs, 400.0, 0.01);
  TimeKey time(400.0);
  player->Step(time, 2);
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= 3; }));
  Settle();
  std::vector<VideoPlayerShown> frames = Shows();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NEAR(frames[1].timeMs, 440.0, 0.01);
  EXPECT_NEAR(frames[2].timeMs, 480.0, 0.01);
  // Stepped frames are not paced: the clock did not have to move.
  EXPECT_EQ(frames[2].clockMs, frames[0].clockMs);
  // A backward step is a seek to the earlier frame in the player; the renderer counts none.
  player->Step(time, -1);
  Settle();
  EXPECT_EQ(ShownCount(), 3u);
  Seek(2, 440, 2000);
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= 4; }));
  EXPECT_NEAR(Shows().back().timeMs, 440.0, 0.01);
}

TEST_F(VideoPlayerTest, StopWhileWaitingForFramesReturnsAndResets) {
  Seek(1, 0, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return shown.size() >= 3; }));
  WithClockMoving([&] { player->Stop(); });
  EXPECT_TRUE(Eventually([&] { return player->IsFinished(); }));
  EXPECT_EQ(player->GetState()->GetSerial(), 0u);
  EXPECT_TRUE(player->GetState()->IsPaused());
  // A seek without source after the stop does nothing; with one it starts again.
  AVPlayer::Target empty;
  player->Seek(empty, 0.0);
  EXPECT_TRUE(player->IsFinished());
  const size_t before = ShownCount();
  Seek(3, 800, 2000);
  ASSERT_TRUE(RunUntil([&] { return shown.size() > before; }));
  EXPECT_NEAR(Shows().back().timeMs, 800.0, 0.01);
}

TEST_F(VideoPlayerTest, PendingCropGoesToTheFirstFrameOfItsSerial) {
  auto rect = std::make_shared<Rect2DInfo>();
  player->SetPendingCrop(5, rect);
  EXPECT_EQ(player->TakePendingCrop(4), nullptr);
  EXPECT_EQ(player->TakePendingCrop(5), rect);
  EXPECT_EQ(player->TakePendingCrop(5), nullptr);
  player->SetPendingCrop(5, rect);
  EXPECT_EQ(player->TakePendingCrop(6), nullptr);
  EXPECT_EQ(player->TakePendingCrop(5), nullptr);
}

TEST_F(VideoPlayerTest, AMissingAIPictureIsAnnouncedAndInferenceRedrawsTheFrame) {
  ASSERT_TRUE(WithOneAIEffect());
  PassAIEffect::runs = 0;

  Seek(1, 400, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  const int64_t shownMs = Shows().front().clockMs;
  // No picture in the cache: the player hears of it once the frame has stood for 300 ms.
  ASSERT_TRUE(RunUntil([&] { return !needInfer.empty(); }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(needInfer[0].first.serial, 1u);
    EXPECT_NEAR(needInfer[0].first.time.Value(), 400.0, 0.01);
    EXPECT_GE(needInfer[0].second - shownMs, 300);
    EXPECT_TRUE(inferResults.empty());
  }
  EXPECT_EQ(PassAIEffect::runs.load(), 0) << "nothing runs before it is asked for";

  // The idle paused renderer will run the request: the answer says so.
  EXPECT_TRUE(player->RequestInference());
  ASSERT_TRUE(RunUntil([&] { return inferResults.size() >= 2; }))
      << "results " << inferResults.size() << ", runs " << PassAIEffect::runs.load() << ", notices " << needInfer.size();
  std::lock_guard<std::mutex> lock(mutex);
  for (const PreviewInerenceResult& result : inferResults) {
    EXPECT_EQ(result.serial, 1u);
    EXPECT_NEAR(result.time.Value(), 400.0, 0.01);
    EXPECT_EQ(result.code, 0) << result.text;
  }
  EXPECT_EQ(PassAIEffect::runs.load(), 1);
  EXPECT_EQ(needInfer.size(), 1u);
}

// A player gone while its notice of a missing AI picture is still pending leaves no frame of its
// own alive: the notice's timer thread is not waited for, and a frame it kept would give its
// textures back, after the player, to a GL registry that may be gone by then.
TEST_F(VideoPlayerTest, ANoticeStillPendingKeepsNoFrameOnceThePlayerIsGone) {
  ASSERT_TRUE(WithOneAIEffect());

  Seek(1, 400, 2000);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  Settle();  // the iteration that showed the frame arms the notice; the clock stays short of it
  std::weak_ptr<RenderTarget> frame;
  {
    std::lock_guard<std::mutex> lock(mutex);
    frame = lastPresented;
    EXPECT_TRUE(needInfer.empty());
  }
  ASSERT_FALSE(frame.expired());
  player.reset();
  decoder.Stop();
  EXPECT_TRUE(frame.expired()) << "the pending notice still holds the shown frame";
  clock->AdvanceMs(1000);  // the notice's timer ends, and says nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(needInfer.empty());
}
