// The preview player through IPlayer over the 2 s, 25 fps clip with sound, on a manual clock with
// the null audio output stepped along: load, play, pause, seek, steps both ways, trim, crop
// editing, AI model operations, reset and destruction while playing.

#include "Player/Player.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/AudioPlayer/AudioPlayer.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/RenderTarget.h"
#include "engine/Audio/NullAudioOutput.h"
#include "engine/OpenGL/CropTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "support/ManualClock.h"
#include "support/MediaFixtures.h"

namespace {

const TimeKey kZero(0.0);

struct Shown {
  uint64_t serial;
  double timeMs;
};

// What the AI test effects and their clones saw, shared by an effect and its clones.
struct ModelRecord {
  std::mutex mutex;
  int operationsAsked = 0;
  int setModels = 0;
  int clears = 0;
  std::vector<const ModelKey*> runModels;  // the model each inference ran with
};

// An AI effect that hands the picture through. The operation's key object stands for its loaded
// model (a real model source needs a model file). Like the real AI effects, its clone shares the
// loaded model object instead of loading it again.
class ModelRecordingEffect : public VideoAIEffect {
 public:
  ModelRecordingEffect(std::shared_ptr<ModelRecord> record, bool enabled)
      : VideoAIEffect(nullptr, static_cast<MediaAttribute*>(nullptr)), record_(std::move(record)), enabled_(enabled) {}
  const std::string& CategoryName() override {
    static const std::string name = "test_record";
    return name;
  }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    ++record_->operationsAsked;
    return {Operation{CategoryName(), std::make_shared<ModelKey>(), nullptr}};
  }
  bool SetModels(std::vector<Operation> models) override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    ++record_->setModels;
    model_ = models.empty() ? nullptr : models[0].key;
    return true;
  }
  void ClearModels() override {
    std::lock_guard<std::mutex> lock(record_->mutex);
    ++record_->clears;
    model_.reset();
  }
  bool HasModels() override { return model_ != nullptr; }
  bool IsEnabled(const TimeKey&) override { return enabled_; }
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("strength", 1, doc.GetAllocator());
    return value;
  }
  void Unserialize(const rapidjson::Value&) override {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override {
    auto clone = std::make_shared<ModelRecordingEffect>(record_, enabled_);
    // A render thread clones while the player's thread may be clearing the models.
    std::lock_guard<std::mutex> lock(record_->mutex);
    clone->model_ = model_;
    return clone;
  }
  std::shared_ptr<VideoFrame> RunInference(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) override {
    {
      std::lock_guard<std::mutex> lock(record_->mutex);
      record_->runModels.push_back(model_.get());
    }
    if (!model_) return nullptr;
    return PassThroughFrame(info->device, frames, true, nullptr);
  }

 private:
  std::shared_ptr<ModelRecord> record_;
  bool enabled_;
  std::shared_ptr<ModelKey> model_;
};

struct BlockParts {
  std::shared_ptr<Block> block;
  std::shared_ptr<SimpleCropper> cropper;
};

// The clip with sound; a crop effect (switched on) and the given AI effects on the video side.
BlockParts MakeBlock(EffectList aiEffects = {}) {
  BlockParts parts;
  const std::string path = MediaFixture("h264.mp4");
  if (path.empty()) return parts;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path)) return parts;
  parts.cropper = std::make_shared<SimpleCropper>(nullptr, nullptr);
  parts.cropper->SetEnabled(true, kZero);
  EffectMap videoEffects;
  videoEffects[kAttributeEffectBase] = {parts.cropper};
  videoEffects[kAttributeEffectAdded] = std::move(aiEffects);
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), std::move(videoEffects));
  auto audio = std::make_shared<AudioAttribute>(resource, resource->GetAudioStream(), EffectMap{});
  parts.block =
      std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(2000.0), true, {video, audio}));
  return parts;
}

bool SameRect(const Rect2DInfo& a, const Rect2DInfo& b) { return a.anchor == b.anchor && a.size == b.size; }

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<GlobalOpenGL>();
    registry->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    previousOutput = GLPainter::SDROutputColorParameter();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    shared.devices = {NullAudioOutput::Device("null", 2, true)};
    auto driver = std::make_unique<NullAudioOutput>(shared);
    output = driver.get();
    Player::Environment environment;
    environment.video.registry = registry.get();
    environment.video.clock = clock;
    environment.video.onPresented = [this](const std::shared_ptr<RenderTarget>& frame) {
      std::lock_guard<std::mutex> lock(mutex);
      shown.push_back({frame->GetIndex(), frame->GetTime().Value()});
    };
    environment.audioOutput = std::move(driver);
    player.reset(static_cast<Player*>(
        Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment))));
    player->SetPlayCallbacks(
        [this](PlayerTimeInfo info) {
          std::lock_guard<std::mutex> lock(mutex);
          reportedMs = info.time.Value();
        },
        [this](int mode) {
          std::lock_guard<std::mutex> lock(mutex);
          modes.push_back(mode);
        });
  }

  void TearDown() override {
    WithClockMoving([&] { player.reset(); });
    StoragedAIImage::Instance().Clear();
    GLPainter::SetSDROutputColorParameter(previousOutput);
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

  // Moves the clock to each wake-up of a sleeping thread, and the null output one buffer per
  // 1024 samples of simulated time, until condition holds.
  bool RunUntil(const std::function<bool()>& condition) {
    const int64_t startMs = clock->NowMs();
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (condition()) return true;
      }
      if (clock->WaitForSleepers(1, std::chrono::milliseconds(2))) clock->AdvanceToNextDeadline();
      const double elapsedMs = static_cast<double>(clock->NowMs() - startMs);
      while (buffersStepped * 1024.0 * 1000.0 / 48000.0 <= elapsedMs + outputLeadMs) {
        output->Step();
        ++buffersStepped;
      }
    }
    return false;
  }

  // The newest presented frame (the lock is held by RunUntil's condition).
  const Shown* LastLocked() const { return shown.empty() ? nullptr : &shown.back(); }

  bool ShowsLocked(uint64_t serial, double timeMs) const {
    const Shown* last = LastLocked();
    return last && last->serial == serial && std::abs(last->timeMs - timeMs) < 1.0;
  }

  std::vector<Shown> Shows() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown;
  }

  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  ColorParameter* previousOutput = nullptr;
  std::unique_ptr<GlobalOpenGL> registry;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  NullAudioOutput::Shared shared;
  NullAudioOutput* output = nullptr;
  int64_t buffersStepped = 0;
  double outputLeadMs = 0.0;
  std::unique_ptr<Player> player;

  std::mutex mutex;  // guards what the callbacks record
  std::vector<Shown> shown;
  double reportedMs = -1.0;
  std::vector<int> modes;
};

}  // namespace

// The environment set-up lets preview requests replace each other and leaves export requests
// alone.
TEST(PlayerEnvironmentTest, OnlyThePreviewChannelIsLatestOnly) {
  ASSERT_TRUE(Player::InitEnv(nullptr));
  AIInferenceService& service = AIInferenceService::Instance();
  EXPECT_TRUE(service.IsLatestOnlyTag(AIInferenceService::kPreviewChannel));
  EXPECT_FALSE(service.IsLatestOnlyTag(AIInferenceService::kExportChannel));
}

// A player marks the AI result cache in use; releasing the environment at shutdown deletes the
// devices the players gave back. Both are for good in a process: the check runs in one of its
// own, which tells by its exit code what it found.
TEST(PlayerEnvironmentTest, APlayerUsesTheResultCacheAndTheReleaseDeletesTheDevicesItGaveBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!Player::InitEnv(nullptr)) std::exit(2);
        if (StoragedAIImage::Instance().IsInUse()) std::exit(3);
        NullAudioOutput::Shared shared;
        shared.devices = {NullAudioOutput::Device("null", 2, true)};
        Player::Environment environment;
        environment.audioOutput = std::make_unique<NullAudioOutput>(shared);
        std::unique_ptr<IPlayer> player(
            Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment)));
        if (!StoragedAIImage::Instance().IsInUse()) std::exit(4);
        player.reset();
        GlobalOpenGL* registry = GlobalOpenGL::Instance();
        if (registry->PooledDeviceCount() == 0) std::exit(5);
        Player::ReleaseEnv();
        std::exit(registry->PooledDeviceCount() == 0 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PlayerTest, LoadPlayPauseAndSeekShowTheRequestedFrames) {
  BlockParts parts = MakeBlock();
  ASSERT_TRUE(parts.block);
  EXPECT_TRUE(player->SetResource(parts.block, 0.0, 0.0, -1.0).empty());
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(1, 0.0); })) << "the loaded block's first frame";
  EXPECT_NEAR(player->GetStatus().duration.Value(), 2000.0, 50.0);

  player->Play();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->timeMs >= 240.0; })) << "playing moves on";
  std::vector<Shown> played = Shows();
  for (size_t i = 1; i < played.size(); ++i) EXPECT_GT(played[i].timeMs, played[i - 1].timeMs);

  player->Pause();
  ASSERT_TRUE(RunUntil([&] { return !modes.empty() && modes.back() == 1; }));
  for (int i = 0; i < 20; ++i) {  // whatever was under way when the pause came
    if (clock->WaitForSleepers(1, std::chrono::milliseconds(10))) clock->AdvanceToNextDeadline();
  }
  const size_t pausedCount = Shows().size();
  const double pausedAt = player->GetStatus().time.Value();
  Settle();
  clock->AdvanceMs(1000);
  for (int i = 0; i < 25; ++i) output->Step();
  Settle();
  EXPECT_EQ(Shows().size(), pausedCount) << "no frame while paused";
  EXPECT_NEAR(player->GetStatus().time.Value(), pausedAt, 1.0) << "the clock stands while paused";

  // A seek while paused, then one while playing: nothing of an older serial after the new
  // serial's first frame, which is the seek time's.
  player->Seek(1000.0);
  player->FinishSeek();
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(2, 1000.0); }));
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->timeMs >= 1120.0; }));
  player->Seek(200.0);
  player->FinishSeek();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->serial == 3 && LastLocked()->timeMs >= 300.0; }));
  std::vector<Shown> all = Shows();
  size_t first = 0;
  while (first < all.size() && all[first].serial != 3) ++first;
  ASSERT_LT(first, all.size());
  EXPECT_NEAR(all[first].timeMs, 200.0, 1.0);
  for (size_t i = first; i < all.size(); ++i) EXPECT_EQ(all[i].serial, 3u) << "at " << all[i].timeMs;
}

TEST_F(PlayerTest, StepsGoBothWaysAndTrimHoldsThePosition) {
  BlockParts parts = MakeBlock();
  ASSERT_TRUE(parts.block);
  player->SetResource(parts.block, 400.0, 0.0, -1.0);
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(1, 400.0); }));

  player->NextFrame();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->timeMs > 400.0; }));
  EXPECT_NEAR(Shows().back().timeMs, 440.0, 1.0);
  player->NextFrame();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->timeMs > 440.0; }));
  EXPECT_NEAR(Shows().back().timeMs, 480.0, 1.0);
  // Backward steps are seeks: a new serial at the frame before.
  player->PrevFrame();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->serial == 2; }));
  EXPECT_NEAR(Shows().back().timeMs, 440.0, 1.0);
  ASSERT_TRUE(RunUntil([&] { return reportedMs >= 0.0 && std::abs(reportedMs - 440.0) < 1.0; }));

  // A range that leaves the shown time out moves to its start; the same range again is no seek.
  player->SetTrimRange(800.0, 1200.0);
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(3, 800.0); }));
  EXPECT_EQ(player->GetState().TrimStart(), ValueKey(800.0));
  EXPECT_EQ(player->GetState().TrimEnd(), ValueKey(1200.0));
  player->SetTrimRange(800.0, 1200.0);
  EXPECT_EQ(player->GetState().Serial(), 3u);
  // Seeks and steps stay inside it.
  player->Seek(1900.0);
  player->FinishSeek();
  ASSERT_TRUE(RunUntil([&] { return LastLocked()->serial == 4; }));
  EXPECT_LE(Shows().back().timeMs, 1200.0);
  player->SetTrimRange(0.0, -1.0);
  EXPECT_NEAR(player->GetState().TrimEnd().Value(), 2000.0, 50.0) << "end -1: to the end of the longer stream";
}

TEST_F(PlayerTest, CropEditingHoldsPlaybackAndEndsWithTheKeptOrRestoredRectangle) {
  BlockParts parts = MakeBlock();
  ASSERT_TRUE(parts.block);
  SimpleCropper& cropper = *parts.cropper;
  EXPECT_FALSE(player->StartCrop()) << "nothing loaded";
  player->EndCrop(true);  // no edit: nothing happens
  EXPECT_EQ(player->PendingCropRect(), nullptr);

  player->SetResource(parts.block, 0.0, 0.0, -1.0);
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(1, 0.0); }));
  const Rect2DInfo original = CropRect(cropper);

  ASSERT_TRUE(player->StartCrop());
  EXPECT_TRUE(cropper.IsCropEditing());
  player->Play();
  EXPECT_EQ(player->GetState().RequestedMode(), 1) << "play is refused while cropping";

  // The second start keeps what the first remembered.
  cropper.GetRectSetting()->SetValue(kZero, Rect2DInfo(PairF(0.5, 0.5), PairF(0.5, 0.5), 0.0));
  ASSERT_TRUE(player->StartCrop());
  player->RestoreCrop();
  EXPECT_TRUE(SameRect(CropRect(cropper), original));
  EXPECT_TRUE(cropper.IsCropEditing());

  cropper.GetRectSetting()->SetValue(kZero, Rect2DInfo(PairF(0.4, 0.6), PairF(0.3, 0.2), 0.0));
  player->EndCrop(false);
  EXPECT_TRUE(SameRect(CropRect(cropper), original)) << "cancel restores the rectangle";
  EXPECT_FALSE(cropper.IsCropEditing());
  EXPECT_EQ(player->PendingCropRect(), nullptr);

  struct Case {
    const char* name;
    Rect2DInfo edited;
    bool keeps;  // false: the setting goes back to its default
  };
  const Case cases[] = {
      {"a real rectangle is kept", Rect2DInfo(PairF(0.4, 0.6), PairF(0.3, 0.2), 0.0), true},
      {"zero width resets", Rect2DInfo(PairF(0.4, 0.6), PairF(0.0, 0.2), 0.0), false},
      {"negative height resets", Rect2DInfo(PairF(0.4, 0.6), PairF(0.3, -0.1), 0.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(player->StartCrop());
    cropper.GetRectSetting()->SetValue(kZero, c.edited);
    player->EndCrop(true);
    EXPECT_FALSE(cropper.IsCropEditing());
    const Rect2DInfo now = CropRect(cropper);
    if (c.keeps) {
      EXPECT_TRUE(SameRect(now, c.edited));
    } else {
      EXPECT_TRUE(cropper.GetRectSetting()->IsDefault());
    }
    // The video player is handed what the setting holds now, never an empty rectangle.
    ASSERT_NE(player->PendingCropRect(), nullptr);
    EXPECT_TRUE(SameRect(*player->PendingCropRect(), now));
    player->SetResource(parts.block, 0.0, 0.0, -1.0);
    EXPECT_EQ(player->PendingCropRect(), nullptr) << "handed over with the next load";
  }

  player->Play();
  EXPECT_EQ(player->GetState().RequestedMode(), 0) << "play again once the edit is over";
}

TEST_F(PlayerTest, LoadingPreparesTheAIEffectsAndRenderClonesShareTheirModels) {
  auto record = std::make_shared<ModelRecord>();
  auto enabled = std::make_shared<ModelRecordingEffect>(record, true);
  auto disabled = std::make_shared<ModelRecordingEffect>(record, false);
  BlockParts parts = MakeBlock({enabled, disabled});
  ASSERT_TRUE(parts.block);

  PlayerModelOperations operations = player->SetResource(parts.block, 0.0, 0.0, -1.0);
  ASSERT_EQ(operations.size(), 1u) << "only the AI effect enabled at 0";
  ASSERT_EQ(operations.count(enabled), 1u);
  EXPECT_EQ(player->GetOutputSize(), PairF(0.0, 0.0)) << "no super-resolution effect";

  std::shared_ptr<ModelKey> model = operations[enabled].at(0).key;
  ASSERT_NE(model, nullptr);
  player->SetModel(operations);
  auto runs = [&] {
    std::lock_guard<std::mutex> lock(record->mutex);
    return record->runModels.size();
  };
  // The answer is for the renderer's state once it has drawn the shown frame.
  auto idle = [&] {
    for (int i = 0; i < 400 && player->GetVideoPlayer().IsBusy(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(1, 0.0); }));
  idle();
  EXPECT_TRUE(player->InferCurrFrame()) << "models are ready";
  ASSERT_TRUE(RunUntil([&] { return runs() >= 1; })) << "the shown frame is drawn with the model";
  player->NextFrame();
  ASSERT_TRUE(RunUntil([&] { return ShowsLocked(1, 40.0); }));
  idle();
  EXPECT_TRUE(player->InferCurrFrame());
  ASSERT_TRUE(RunUntil([&] { return runs() >= 2; }));
  {
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->setModels, 1) << "the render clones never load the models again";
    for (const ModelKey* used : record->runModels) EXPECT_EQ(used, model.get());
  }

  // The same block again keeps the models; another block (or none) drops them.
  player->SetResource(parts.block, 0.0, 0.0, -1.0);
  EXPECT_EQ(record->clears, 0);
  EXPECT_TRUE(enabled->HasModels());
  EXPECT_TRUE(player->SetResource(nullptr, 0.0, 0.0, -1.0).empty());
  EXPECT_GE(record->clears, 1);
  EXPECT_FALSE(enabled->HasModels());
}

TEST_F(PlayerTest, ResetAndDestructionWhilePlayingStopTheWorkers) {
  BlockParts parts = MakeBlock();
  ASSERT_TRUE(parts.block);
  player->SetResource(parts.block, 0.0, 0.0, -1.0);
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return !shown.empty() && shown.back().timeMs >= 200.0; }));
  WithClockMoving([&] { player->Reset(true); });
  EXPECT_EQ(player->GetState().Target(), nullptr);
  EXPECT_EQ(player->GetStatus().duration, ValueKey(0.0));

  // Loading again after a reset plays again; then the player goes while playing.
  player->SetResource(parts.block, 1000.0, 0.0, -1.0);
  ASSERT_TRUE(RunUntil([&] { return !shown.empty() && std::abs(shown.back().timeMs - 1000.0) < 1.0; }));
  player->Play();
  ASSERT_TRUE(RunUntil([&] { return shown.back().timeMs >= 1100.0; }));
  const auto start = std::chrono::steady_clock::now();
  WithClockMoving([&] { player.reset(); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
