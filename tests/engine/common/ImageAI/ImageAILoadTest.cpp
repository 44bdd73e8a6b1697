/*
 * Drives ImageAI through two fake back-ends, registered for ONNX Runtime and OpenVINO, and checks
 * loading, releasing, inference, the watchdog and the video cache without a real runtime. The
 * fixture keeps its own pointers to the fakes, so a test sets their behaviour and reads their
 * counters directly while its calls go through ai_. Outcomes are read from the fakes' fields, from
 * ImageAI's error text and current key, and from captured log messages. Both kinds of capture hook
 * a process-wide callback and clear it when they end, so two of one kind must not overlap.
 */
#include "common/ImageAI/ImageAI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/VideoAICache.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"

namespace {

using namespace imageai_test;

// Collects what reaches the process-wide processing log while it lives.
class ProcessingMessages {
 public:
  ProcessingMessages() {
    // The callback keeps a raw this, so the object must stay where it is while registered. The
    // mutex lets messages arrive on one thread while the test searches on another.
    ProcessingLog::Instance().SetMessageCallback([this](ProcessingLog::Message message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
    });
  }
  // Unhooks before mutex_ and messages_ are destroyed, as a destructor's body runs ahead of its
  // members' destruction.
  ~ProcessingMessages() { ProcessingLog::Instance().SetMessageCallback(nullptr); }
  // Matches the whole text, unlike LogLines::Contains, which accepts a fragment; an expected
  // message must be spelled out to its last character.
  bool Contains(const std::string& text, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& message : messages_) {
      if (message.level == level && message.text == text) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<ProcessingLog::Message> messages_;
};

class ImageAILoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ai_.AddInference(ONNXRuntime, onnx_);
    ai_.AddInference(OpenVINO, openVINO_);
  }

  std::shared_ptr<GatedInference> onnx_ = std::make_shared<GatedInference>();
  std::shared_ptr<GatedInference> openVINO_ = std::make_shared<GatedInference>();
  ImageAI ai_;
};

TEST_F(ImageAILoadTest, LoadedModelIsNotLoadedAgain) {
  EXPECT_FALSE(ai_.LoadModel(nullptr));
  ASSERT_TRUE(ai_.LoadModel(MakeSource("m_x2", ONNXRuntime, 2)));
  // The name comes from MemoryModelFile, which appends ".onnx" to the key.
  EXPECT_EQ(onnx_->loadedName, "m_x2.onnx");
  // Equal keys but for the scale ratio name the same model.
  EXPECT_TRUE(ai_.LoadModel(MakeSource("m_x2", ONNXRuntime, 4)));
  // The fake counts every attempt, even a failing one, so 1 proves the second call never reached
  // it.
  EXPECT_EQ(onnx_->loads, 1);
  // Starts as a platform that is not in use, so the check below passes only if the call writes it.
  ImageAIPlatform platform = CoreML;
  EXPECT_EQ(ai_.GetCurrentModelKey(&platform).Key(), "m_x2");
  EXPECT_EQ(platform, ONNXRuntime);

  // Another model releases every back-end first.
  const int releasesBefore = openVINO_->releases;
  ASSERT_TRUE(ai_.LoadModel(MakeSource("n_x2", OpenVINO)));
  EXPECT_EQ(openVINO_->loads, 1);
  EXPECT_EQ(openVINO_->releases, releasesBefore + 1);
  // The fake clears its name on release, so the previous model's back-end was released too.
  EXPECT_EQ(onnx_->loadedName, "");
}

TEST_F(ImageAILoadTest, FailedLoadLeavesNoModelAndKeepsTheBackEndsText) {
  ProcessingMessages messages;
  // Loaded first so that the failure has a model to drop: the key must become empty, not stay
  // "good".
  ASSERT_TRUE(ai_.LoadModel(MakeSource("good")));
  onnx_->failLoad = true;
  EXPECT_FALSE(ai_.LoadModel(MakeSource("bad")));
  EXPECT_EQ(ai_.GetCurrentModelKey(nullptr).Key(), "");
  EXPECT_EQ(ai_.GetLastError(), "broken model");
  EXPECT_TRUE(messages.Contains("Model loading failed: bad. Error: broken model", 3));
  // The processing log names the model that was attempted, although ImageAI itself now has no
  // current key.
  EXPECT_EQ(ProcessingLog::Instance().GetInfo().modelKey, "bad");

  onnx_->failLoad = false;
  EXPECT_TRUE(ai_.LoadModel(MakeSource("good")));
  EXPECT_EQ(ai_.GetLastError(), "");
  EXPECT_TRUE(messages.Contains("Model loading completed: good", 1));
  EXPECT_EQ(ProcessingLog::Instance().GetInfo().platformName, "ONNXRuntime");
}

TEST_F(ImageAILoadTest, KeyForAPlatformWithoutBackEndIsRefusedUntouched) {
  LogLines logs;
  // Leaves "broken model" as a marker: if the refused platform below touched the error text, the
  // last check would notice.
  onnx_->failLoad = true;
  EXPECT_FALSE(ai_.LoadModel(MakeSource("bad")));
  EXPECT_FALSE(ai_.LoadModel(MakeSource("m", OpenVINO_IR)));
  EXPECT_TRUE(logs.Contains("Invalid platform: OpenVINO_IR", LOG_ERR));
  EXPECT_EQ(ai_.GetLastError(), "broken model");
}

TEST_F(ImageAILoadTest, ReleaseReachesEveryBackEndEvenWithNothingLoaded) {
  LogLines logs;
  ai_.ReleaseModel();
  EXPECT_EQ(onnx_->releases, 1);
  EXPECT_EQ(openVINO_->releases, 1);
  EXPECT_TRUE(logs.Contains("[ImageAI]ReleaseModel ONNXRuntime Successfully", LOG_INFO));
  EXPECT_TRUE(logs.Contains("[ImageAI]ReleaseModel OpenVINO Successfully", LOG_INFO));
  ai_.LoadInferenceLibraries({});  // back-ends are there already: nothing happens
}

TEST_F(ImageAILoadTest, InferenceNeedsAModelAndRecordsBackEndFailures) {
  LogLines logs;
  float in[4] = {1, 2, 3, 4};
  float out[4] = {0, 0, 0, 0};
  auto tensor = [](const char* name, float* data) {
    IImageAIInference::Data t;
    t.name = name;
    t.dims = {1, 1, 2, 2};
    t.data = data;
    // Size is in bytes: the dims give 1 * 1 * 2 * 2 = 4 floats.
    t.size = 4 * sizeof(float);
    return t;
  };
  std::vector<IImageAIInference::Data> inputs{tensor("input", in)};
  std::vector<IImageAIInference::Data> outputs{tensor("output", out)};

  EXPECT_FALSE(ai_.DoInference(&inputs, &outputs));
  EXPECT_TRUE(logs.Contains("[ImageAI]DoInference Error: No model.", LOG_ERR));
  EXPECT_EQ(ai_.GetInputShape(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  // The call without a model was stopped in ImageAI, before any back-end saw it.
  EXPECT_EQ(onnx_->inferences, 0);

  ASSERT_TRUE(ai_.LoadModel(MakeSource("m")));
  ASSERT_TRUE(ai_.DoInference(&inputs, &outputs));
  // The fake doubles each value, so in[3] = 4 gives 8.
  EXPECT_EQ(out[3], 8.0f);
  int64_t d0 = 0;
  EXPECT_EQ(ai_.GetInputShape(0, &d0, nullptr, nullptr, nullptr, nullptr), 4u);
  EXPECT_EQ(d0, 1);

  // "fail" is the input name that the fake refuses with its own error text.
  inputs[0].name = "fail";
  EXPECT_FALSE(ai_.DoInference(&inputs, &outputs));
  EXPECT_EQ(ai_.GetLastError(), "inference refused");
  EXPECT_TRUE(logs.Contains("[ImageAI]inference error: inference refused, Platform: ONNXRuntime", LOG_ERR));
}

TEST_F(ImageAILoadTest, WatchdogFiresOnlyForItsOwnPlatformAndCategory) {
  ASSERT_TRUE(ai_.LoadModel(MakeSource("m")));  // category "test" on ONNX Runtime
  // Both watchdogs raise this one counter, so a final value of 1 also shows that the CoreML one
  // stayed silent.
  std::atomic<int> fired{0};
  auto other = std::make_shared<InferenceWatchdog>(InferenceWatchdog{CoreML, "test", [&] { ++fired; }, 5});
  ai_.SetInferenceWatchdog(other);

  float value = 1;
  IImageAIInference::Data tensor;
  tensor.data = &value;
  tensor.size = sizeof(float);
  tensor.dims = {1};
  std::vector<IImageAIInference::Data> inputs{tensor};
  std::vector<IImageAIInference::Data> outputs{tensor};
  // A slow inference: held at the gate well past the watchdog's interval.
  onnx_->gated = true;
  // DoInference blocks this thread at the gate, so the permit has to come from another. Waiting
  // for entry first makes the delay count from the held inference, not from the thread's start.
  std::thread release([&] {
    onnx_->WaitEntered(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    onnx_->Release();
  });
  ai_.SetInferenceWatchdog(std::make_shared<InferenceWatchdog>(InferenceWatchdog{ONNXRuntime, "test", [&] { ++fired; }, 5}));
  EXPECT_TRUE(ai_.DoInference(&inputs, &outputs));
  release.join();
  EXPECT_EQ(fired.load(), 1);
  // Taken by that inference: nothing is left pending.
  EXPECT_EQ(ai_.TakeInferenceWatchdog(ONNXRuntime, "test"), nullptr);

  ai_.SetInferenceWatchdog(other);
  // A take that does not match returns null and leaves the watchdog pending, which is why the
  // matching take on the next line still gets it.
  EXPECT_EQ(ai_.TakeInferenceWatchdog(ONNXRuntime, "test"), nullptr);
  EXPECT_EQ(ai_.TakeInferenceWatchdog(CoreML, "test"), other);
}

TEST_F(ImageAILoadTest, VideoAICacheIsMadeOnceUntilReset) {
  std::shared_ptr<VideoAICache> first = ai_.LockVideoAICache();
  ai_.UnlockVideoAICache();
  std::shared_ptr<VideoAICache> again = ai_.LockVideoAICache();
  ai_.UnlockVideoAICache();
  EXPECT_EQ(first, again);
  ai_.ResetVideoAICache();
  std::shared_ptr<VideoAICache> fresh = ai_.LockVideoAICache();
  ai_.UnlockVideoAICache();
  // first still owns the old cache, so the new one cannot reuse its address and the pointers can
  // be compared reliably.
  EXPECT_NE(fresh, first);
}

TEST_F(ImageAILoadTest, ImageInferenceReportsToTheProcessingLog) {
  ProcessingMessages messages;
  // Three floats per pixel: 2 * 2 * 3 = 12 in and 4 * 4 * 3 = 48 out.
  std::vector<float> in(12, 0.0f);
  std::vector<float> out(48, 0.0f);
  EXPECT_FALSE(ai_.DoInference(2, 2, in.data(), nullptr, 4, 4, out.data()));  // no model
  // Without a model the call ends before the start is reported.
  EXPECT_FALSE(messages.Contains("Start inference.", 0));
  ASSERT_TRUE(ai_.LoadModel(MakeSource("m")));
  EXPECT_FALSE(ai_.DoInference(2, 2, in.data(), nullptr, 4, 4, out.data()));  // the fake refuses this form
  EXPECT_TRUE(messages.Contains("Start inference.", 0));
  // This overload of the fake returns false without setting an error, so the expected text ends
  // right after "Error: ".
  EXPECT_TRUE(messages.Contains("Inference failed: m. Error: ", 3));
}

}  // namespace
