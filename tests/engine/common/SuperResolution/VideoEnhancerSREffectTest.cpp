/*
 * Exercises the super-resolution video effect and its worker: saved JSON, size computation, model
 * hand-over, locking and tile choice. Choices from SetSRParams or Unserialize and a size given to
 * Init or CurrentOperations settle the output size and the model key; SetModels then takes that
 * key back with a model source and passes the source to the worker. The effects are new for each
 * test, but the GL registry, model catalogue and configuration store belong to the whole process,
 * so SetUp puts the last two back into a known state before a test body runs.
 */
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <rapidjson/document.h>

#include "Base/ValueJson.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/SuperResolution/SuperResolutionVEAI.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "engine/common/SuperResolution/SRTestSupport.h"

namespace {

class VideoEnhancerSREffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, which is why the tests use
    // effect_ without a null check.
    ASSERT_NE(srtest::SharedDevice(), nullptr);
    // The store outlives a test, so a MAXIMUM_TILE_SIZE left by an earlier one would otherwise
    // still be in force.
    srtest::Configuration().ints.clear();
    // Installed for every test because one of them swaps in a catalogue that has no
    // super-resolution styles.
    srtest::InstallCatalogue();
    resource_ = std::make_shared<VideoEnhancerSREffectResource>();
    effect_ = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource_->CreateEffect(nullptr));
    ASSERT_NE(effect_, nullptr);
  }

  // Takes a pointer to the member function so that one helper serves Serialize,
  // InferenceSettingsJson and SerializeValue. The text is made while doc is alive, since a
  // rapidjson value can refer to memory owned by its document's allocator.
  std::string Json(rapidjson::Value (VideoEnhancerSREffect::*form)(rapidjson::Document&)) {
    rapidjson::Document doc;
    rapidjson::Value value = (effect_.get()->*form)(doc);
    return CompactJsonText(value);
  }

  // Declared ahead of effect_, so the reverse order of destruction lets go of the effect before
  // the resource that made it.
  std::shared_ptr<VideoEnhancerSREffectResource> resource_;
  std::shared_ptr<VideoEnhancerSREffect> effect_;
};

TEST_F(VideoEnhancerSREffectTest, SavedFormsOfANewEffect) {
  EXPECT_EQ(Json(&VideoEnhancerSREffect::Serialize),
            "{\"Enabled\":true,\"SourceSizeX\":0,\"SourceSizeY\":0,\"InputSizeX\":0,\"InputSizeY\":0,"
            "\"OutputSizeX\":0,\"OutputSizeY\":0,\"Style\":\"VIDEO-MoDetail\",\"TurboMode\":false,"
            "\"StepMode\":false,\"Strength\":1.0,\"RstColor\":0.0,\"ModelScale\":1}");
  effect_->SetEnabled(false, TimeKey(0.0));
  // With the effect disabled both of these forms shrink to the flag alone, while Serialize above
  // writes every setting.
  EXPECT_EQ(Json(&VideoEnhancerSREffect::InferenceSettingsJson), "{\"Enabled\":false}");
  EXPECT_EQ(Json(&VideoEnhancerSREffect::SerializeValue), "{\"Enabled\":false}");
  EXPECT_EQ(effect_->GetModelKey(), "video_super_resolution");
  EXPECT_EQ(effect_->CategoryName(), "video_super_resolution");
}

TEST_F(VideoEnhancerSREffectTest, SizeChoiceSurvivesAJsonRoundTrip) {
  struct Case {
    const char* name;
    const char* json;
    const char* choiceKeys;  // what Serialize writes back after the common keys
  };
  // The cases fix the precedence: a complete custom size beats Resolution, and Resolution beats
  // ModelScale. Only the winner is written back. An odd custom side goes up to the next even
  // number, so 1001x600 is saved as 1002x600.
  const Case cases[] = {
      {"custom size", "{\"CustomSizeX\":1001,\"CustomSizeY\":600,\"Resolution\":3}",
       "\"CustomSizeX\":1002,\"CustomSizeY\":600}"},
      {"preset", "{\"Resolution\":3,\"ModelScale\":2}", "\"Resolution\":3}"},
      {"custom needs both sides", "{\"CustomSizeX\":1000,\"Resolution\":4}", "\"Resolution\":4}"},
      {"factor", "{\"ModelScale\":4}", "\"ModelScale\":4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect_ = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource_->CreateEffect(nullptr));
    rapidjson::Document input;
    input.Parse(c.json);
    effect_->Unserialize(input);
    const std::string text = Json(&VideoEnhancerSREffect::Serialize);
    // The marker is 15 characters long, so the substring starts just after its comma, at the first
    // key of the size choice.
    EXPECT_EQ(text.substr(text.find("\"RstColor\":0.0,") + 15), c.choiceKeys);

    rapidjson::Document saved;
    saved.Parse(text.c_str());
    auto copy = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource_->CreateEffect(nullptr));
    copy->Unserialize(saved);
    rapidjson::Document again;
    // Saving the reloaded copy must give the same text, so the rounding has to be stable: 1002
    // stays 1002 on the second pass.
    EXPECT_EQ(CompactJsonText(copy->Serialize(again)), text);
  }

  // Loaded sizes make an initialised effect; strength and colour only reach the cache form.
  rapidjson::Document loaded;
  loaded.Parse(
      "{\"Enabled\":true,\"SourceSizeX\":64,\"SourceSizeY\":48,\"InputSizeX\":64,\"InputSizeY\":48,"
      "\"OutputSizeX\":128,\"OutputSizeY\":96,\"Style\":\"TEST-nearest\",\"Strength\":0.5,\"RstColor\":0.25,"
      "\"ModelScale\":2}");
  effect_->Unserialize(loaded);
  EXPECT_TRUE(effect_->IsInited());
  // The closing brace is left off so that each form can add its own ending. ModelScale was loaded
  // but appears in neither form; the sizes are there instead.
  const std::string inference =
      "{\"Enabled\":true,\"SourceSizeX\":64,\"SourceSizeY\":48,\"InputSizeX\":64,\"InputSizeY\":48,"
      "\"OutputSizeX\":128,\"OutputSizeY\":96,\"Style\":\"TEST-nearest\",\"TurboMode\":false,\"StepMode\":false";
  EXPECT_EQ(Json(&VideoEnhancerSREffect::InferenceSettingsJson), inference + "}");
  EXPECT_EQ(Json(&VideoEnhancerSREffect::SerializeValue), inference + ",\"Strength\":0.5,\"RstColor\":0.25}");

  // Sizes no Init could produce are not trusted.
  rapidjson::Document huge;
  huge.Parse("{\"InputSizeX\":64,\"InputSizeY\":48,\"OutputSizeX\":1000000,\"OutputSizeY\":96}");
  effect_->Unserialize(huge);
  EXPECT_FALSE(effect_->IsInited());
  // The refused load also removes the 128x96 accepted just before, so no stale size is reported.
  EXPECT_EQ(effect_->GetResultSize(), PairF());
}

TEST_F(VideoEnhancerSREffectTest, InitComputesTheModelInputAndOutputSizes) {
  struct Case {
    const char* name;
    const char* style;
    bool turbo;
    PairF source;
    PairF input;
    PairF output;
  };
  // All four cases pass scale 1 and expect twice the source. Turbo changes only the model input:
  // 1920x1080 goes in at 0.8 of its size, 1536x864, yet the output is 3840x2160 and not twice the
  // smaller input. At 800x600 turbo changes nothing.
  const Case cases[] = {
      {"turbo shrinks a large input", "VIDEO-MoDetail", true, {1920, 1080}, {1536, 864}, {3840, 2160}},
      {"turbo leaves a small input", "VIDEO-MoDetail", true, {800, 600}, {800, 600}, {1600, 1200}},
      {"x4 only style is replaced by the default", "TEST-x4only", false, {640, 360}, {640, 360}, {1280, 720}},
      {"tiny model style", "TEST-nearest", false, {64, 48}, {64, 48}, {128, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effect_->SetSRParams(c.style, SRSScale(1, ""), c.turbo, false);
    PairF size = c.source;
    EXPECT_TRUE(effect_->Init(size));
    EXPECT_TRUE(effect_->IsInited());
    EXPECT_EQ(effect_->GetInputSize(), c.input);
    EXPECT_EQ(effect_->GetResultSize(), c.output);
    EXPECT_EQ(effect_->GetSourceSize(), c.source);
  }
  std::string style;
  SRSScale scale;
  bool turbo = true;
  bool step = true;
  effect_->GetSRParams(style, scale, turbo, step);
  EXPECT_EQ(style, "TEST-nearest");

  effect_->SetEnabled(false, TimeKey(0.0));
  // A disabled effect reports its source size, 64x48, in place of the 128x96 computed by the last
  // case.
  EXPECT_EQ(effect_->GetResultSize(), PairF(64, 48));
  effect_->SetEnabled(true, TimeKey(0.0));

  PairF none;
  // An empty size is no error for Init, which returns true, but the effect ends up uninitialised
  // even though it had sizes before. Reset then returns false, and returns true only after the
  // 64x48 Init below.
  EXPECT_TRUE(effect_->Init(none));
  EXPECT_FALSE(effect_->IsInited());
  EXPECT_FALSE(effect_->Reset(nullptr));
  PairF size(64, 48);
  effect_->Init(size);
  EXPECT_TRUE(effect_->Reset(nullptr));
  EXPECT_FALSE(effect_->IsInited());
}

// The task list asks these on every paint while an export's frame holds the processing lock for
// its whole inference: they must answer at once.
TEST_F(VideoEnhancerSREffectTest, SizeGettersDoNotWaitForAFrameInProgress) {
  effect_->SetSRParams("TEST-nearest", SRSScale(2, ""), false, false);
  PairF size(64, 48);
  ASSERT_TRUE(effect_->Init(size));
  std::promise<void> held;
  std::promise<void> release;
  // This thread plays the frame in progress. It signals held once it owns the lock and keeps the
  // lock until release is set, so the getters are certain to be asked while the lock is taken.
  std::thread frame([&] {
    effect_->Lock();
    held.set_value();
    release.get_future().wait();
    effect_->Unlock();
  });
  held.get_future().wait();
  // The async policy matters: a deferred task would not start until get(), after the lock is
  // released, and wait_for would never report it ready.
  auto answers = std::async(std::launch::async, [&] {
    return effect_->IsEnabled(TimeKey(0.0)) && effect_->IsInited() && effect_->GetResultSize() == PairF(128, 96) &&
           effect_->GetSourceSize() == PairF(64, 48) && effect_->GetInputSize() == PairF(64, 48);
  });
  const bool answered = answers.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The lock is released and the thread joined before the assertion. Returning early with a
  // joinable thread would end the process, and the future from async would block in its destructor
  // on a getter still waiting for the lock.
  release.set_value();
  frame.join();
  ASSERT_TRUE(answered) << "a size getter waited for the processing lock";
  EXPECT_TRUE(answers.get());
}

// The window reads the user's choices (a block shown, a task added) while the player's thread
// sizes the effect again, rewriting its scale: the race detector's tree reports a read without
// the lock the writes take.
TEST_F(VideoEnhancerSREffectTest, TheChoicesAreReadWhileAPlayerThreadSizesTheEffect) {
  effect_->SetSRParams("TEST-nearest", SRSScale(2, ""), false, false);
  std::atomic<bool> done{false};
  std::atomic<int> sized{0};
  // Init runs over and over with the same size, so the values read stay the same while the writes
  // behind them go on.
  std::thread player([&] {
    while (!done) {
      PairF size(64, 48);
      EXPECT_TRUE(effect_->Init(size));
      ++sized;
    }
  });
  std::string style;
  SRSScale scale;
  // Both start as true, so the false values checked at the end prove that GetSRParams wrote them.
  bool turbo = true, step = true;
  // Runs for at least 100 reads and until three Init calls have finished, so a player thread that
  // starts late still overlaps with the reads.
  for (int reads = 0; reads < 100 || sized < 3; ++reads) {
    effect_->GetSRParams(style, scale, turbo, step);
    EXPECT_EQ(style, "TEST-nearest");
  }
  done = true;
  player.join();
  EXPECT_FALSE(turbo);
  EXPECT_FALSE(step);
}

TEST_F(VideoEnhancerSREffectTest, ModelRequestAndHandOver) {
  effect_->SetSRParams("TEST-nearest", SRSScale(2, ""), false, false);
  // No Init comes first: CurrentOperations is given the size and sizes the effect itself, as the
  // 128x96 result below shows.
  std::vector<VideoAIEffect::Operation> ops = effect_->CurrentOperations(-1, nullptr, PairF(64, 48));
  ASSERT_EQ(ops.size(), 1u);
  ASSERT_NE(ops[0].key, nullptr);
  EXPECT_EQ(ops[0].name, "video_super_resolution");
  EXPECT_EQ(ops[0].key->Key(), "TEST-nearest_x2");
  EXPECT_EQ(ops[0].key->ModelInWidth(), 64);
  EXPECT_EQ(ops[0].key->ModelInHeight(), 48);
  // The request names a model without supplying it; the caller fills in the source before
  // SetModels.
  EXPECT_EQ(ops[0].source, nullptr);
  EXPECT_EQ(effect_->GetResultSize(), PairF(128, 96));

  imageai_test::LogLines logs;
  // Capture starts before the refused calls, whose messages are looked up afterwards.
  auto source = std::make_shared<ModelSource>(*ops[0].key, std::make_shared<OnnxModelFile>("TEST-nearest_x2"));
  auto other = std::make_shared<ModelKey>("video_super_resolution", "TEST-nearest_x4", 64, 48, 4, ModelParams{}, -1,
                                          ImageAIMemory{}, ONNXRuntime);
  // In order: no operation, one too many, a key without a source, and a key for x4 where x2 was
  // requested.
  const std::vector<std::vector<VideoAIEffect::Operation>> refused = {
      {},
      {ops[0], ops[0]},
      {{"video_super_resolution", ops[0].key, nullptr}},
      {{"video_super_resolution", other, source}},
  };
  for (const auto& list : refused) EXPECT_FALSE(effect_->SetModels(list));
  EXPECT_TRUE(logs.Contains("Invalid models for VideoEnhancerSREffect", LOG_ERR));
  EXPECT_FALSE(effect_->HasModels());

  ASSERT_TRUE(effect_->SetModels({{"video_super_resolution", ops[0].key, source}}));
  EXPECT_TRUE(effect_->HasModels());
  EXPECT_EQ(effect_->GetWorker()->GetModel(), source);

  // A clone shares the model and sizes.
  auto clone = std::dynamic_pointer_cast<VideoEnhancerSREffect>(effect_->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->HasModels());
  EXPECT_EQ(clone->GetWorker()->GetOutputSize(), PairF(128, 96));

  // ClearModels takes the model from the effect and its worker but keeps the sizes, so IsInited
  // still holds.
  effect_->ClearModels();
  EXPECT_FALSE(effect_->HasModels());
  EXPECT_EQ(effect_->GetWorker()->GetModel(), nullptr);
  EXPECT_TRUE(effect_->IsInited());

  // Reset drops the sizes as well, and the same key and source that were accepted above are now
  // refused.
  effect_->Reset(nullptr);
  EXPECT_FALSE(effect_->SetModels({{"video_super_resolution", ops[0].key, source}}));
  EXPECT_TRUE(logs.Contains("UI Error: Pipeline SetModels while it's not inited.", LOG_ERR));
}

TEST_F(VideoEnhancerSREffectTest, WithoutASuperResolutionCatalogueTheEffectIsUnavailableInsteadOfThrowing) {
  // Only another category is registered: a machine whose super-resolution models are missing.
  auto hdr = std::make_shared<imageai_test::FakeModelInfo>(
      std::vector<std::string>{"style"}, std::map<std::string, std::vector<std::string>>{{"style", {"itm"}}},
      std::vector<std::string>{"itm"});
  ImageAI::Instance().InitModelInfo(
      {{"InverseToneMapping", {{ONNXRuntime, ImageAIModelInfo{"InverseToneMapping", ONNXRuntime, hdr}}}}});
  imageai_test::LogLines logs;
  EXPECT_NO_THROW(effect_->SetSRParams("VIDEO-MoDetail", SRSScale(2, ""), false, false));
  EXPECT_FALSE(effect_->IsModelAvailable("VIDEO-MoDetail", "x2"));
  PairF size(64, 48);
  EXPECT_FALSE(effect_->Init(size));
  EXPECT_TRUE(logs.Contains("VideoEnhancerSREffect Error: no super-resolution models are installed", LOG_ERR));
  std::vector<VideoAIEffect::Operation> ops;
  // Without a catalogue there is still one operation with a non-null key object. Its empty key
  // text is what tells a caller that no model can be requested.
  ASSERT_NO_THROW(ops = effect_->CurrentOperations(-1, nullptr, PairF(64, 48)));
  ASSERT_EQ(ops.size(), 1u);
  ASSERT_NE(ops[0].key, nullptr);
  EXPECT_TRUE(ops[0].key->Key().empty());
  EXPECT_TRUE(GetSupportedScales(ONNXRuntime, "").empty());
}

TEST_F(VideoEnhancerSREffectTest, WorkerPicksTheTileCalculationByScalePlatformAndStepMode) {
  auto resource = std::make_shared<SuperResolutionAIVEResource>();
  struct Case {
    const char* name;
    int scale;
    PairF frame;
    ImageAIPlatform platform;
    bool step;
    int maximumTile;
    bool tiled;  // memory-table form with a tile layout
  };
  // The cases sit on the limits: 2049 is one above the 2048 side that Core ML still takes as a
  // whole frame, and a step-mode limit has to be greater than 64, so 128 splits a 512x256 frame
  // while 64 leaves it whole.
  const Case cases[] = {
      {"x2 above 2048 takes the table even on Core ML", 2, {2049, 1000}, CoreML, false, 0, true},
      {"Core ML at 2048 fits the whole frame", 2, {2048, 2048}, CoreML, false, 0, false},
      {"step mode limit applies above 64", 2, {512, 256}, CoreML, true, 128, true},
      {"a limit of 64 does not apply", 2, {512, 256}, CoreML, true, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every case, 0 included, so the limit of one case does not carry over, and set
    // before the worker is created because the worker fetches the store at construction.
    srtest::Configuration().ints["MAXIMUM_TILE_SIZE"] = c.maximumTile;
    auto worker = std::dynamic_pointer_cast<SuperResolutionVEAI>(resource->CreateEffect(nullptr));
    worker->SetStepMode(c.step);
    ModelParams params;
    params.options = {{"style", "TEST-nearest"}, {"scale", "x" + std::to_string(c.scale)}};
    ImageAIMemory memory{16ULL << 30, 4ULL << 30, 0, 0, 0, 0};
    int width = -1;
    int height = -1;
    worker->CalculateTileSize(params, c.frame, {}, &c.platform, -1, &memory, false, &width, &height);
    EXPECT_GT(width, 0);
    // More than one tile along either axis counts as tiled.
    EXPECT_EQ(worker->GetTilesInfo().tileCount.x > 1.0 || worker->GetTilesInfo().tileCount.y > 1.0, c.tiled);
    if (c.tiled) {
      EXPECT_LE(width, 2048);
    }

    // Without a style nothing is written.
    int untouched = -7;
    params.options.erase("style");
    // The same variable is passed for width and height, so one check covers both outputs.
    worker->CalculateTileSize(params, c.frame, {}, &c.platform, -1, &memory, false, &untouched, &untouched);
    EXPECT_EQ(untouched, -7);
  }

  auto worker = std::dynamic_pointer_cast<SuperResolutionVEAI>(resource->CreateEffect(nullptr));
  // Turned on so that the false read from the clone means something: Clone carries over the output
  // size but not step mode. Copy returns false for an effect of another type.
  worker->SetStepMode(true);
  worker->SetOutputSize(PairF(128, 96));
  auto clone = std::dynamic_pointer_cast<SuperResolutionVEAI>(worker->Clone(nullptr));
  EXPECT_EQ(clone->GetOutputSize(), PairF(128, 96));
  EXPECT_FALSE(clone->GetStepMode());
  EXPECT_FALSE(worker->Copy(effect_));
}

}  // namespace
