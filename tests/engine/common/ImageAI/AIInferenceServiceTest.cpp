#include "common/ImageAI/AIInferenceService.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "Decoder/VideoFrame.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"

namespace {

using namespace imageai_test;
using namespace std::chrono_literals;

// Everything the sender announced, in order, with the name of the thread it came on.
class Announcements {
 public:
  void Add(const std::shared_ptr<RenderTarget>& target) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
    threadNames_.push_back(name);
    condition_.notify_all();
  }
  bool WaitFor(const std::shared_ptr<RenderTarget>& target) {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, 5s, [&] { return CountLocked(target) > 0; });
  }
  int Count(const std::shared_ptr<RenderTarget>& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(target);
  }
  std::vector<std::string> ThreadNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threadNames_;
  }

 private:
  int CountLocked(const std::shared_ptr<RenderTarget>& target) {
    return static_cast<int>(std::count(targets_.begin(), targets_.end(), target));
  }
  std::mutex mutex_;
  std::condition_variable condition_;
  std::vector<std::shared_ptr<RenderTarget>> targets_;
  std::vector<std::string> threadNames_;
};

// One unit per input name; its input tensor is named after it, so the fake back-end records
// which target it inferred. A unit name "fail" makes that inference fail.
struct UnitShape {
  std::string name;
  std::string alphaName;  // empty: no alpha pass
};

class AIInferenceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    onnx_->gated = true;
    ai_.AddInference(ONNXRuntime, onnx_);
    service_ = std::make_unique<AIInferenceService>(ai_);
    service_->GetSignalSender()->AddListener(this, [this](std::shared_ptr<RenderTarget> target) {
      announced_.Add(target);
    });
  }
  void TearDown() override {
    onnx_->Open();
    service_.reset();
  }

  std::shared_ptr<RenderTarget> Target(uint64_t tag, std::vector<UnitShape> units,
                                       std::shared_ptr<ModelSource> source = MakeSource("m")) {
    std::vector<std::shared_ptr<VideoAICache>> caches;
    auto data = std::make_shared<ImageAIInferenceDataVec>();
    for (const UnitShape& entry : units) {
      auto cache = std::make_shared<VideoAICache>();
      cache->inputTensor = {1, 2, 3, 4};
      cache->outputTensor.assign(4, 0.0f);
      auto unit = std::make_shared<ImageAIInferenceData>();
      unit->inputs.push_back(Tensor(entry.name, cache->inputTensor));
      unit->outputs.push_back(Tensor("output", cache->outputTensor));
      if (!entry.alphaName.empty()) {
        unit->secondInputs.push_back(Tensor(entry.alphaName, cache->inputTensor));
        unit->secondOutputs.push_back(Tensor("output", cache->outputTensor));
      }
      caches.push_back(cache);
      data->items.push_back(unit);
    }
    RenderTarget::PostParams params;
    params.size = PairF(64.0, 32.0);
    auto target = std::make_shared<RenderTarget>();
    target->SetChannel(tag);
    target->SetAIFrame(std::make_shared<VideoFrame>(), std::move(source), params, nullptr, caches, data);
    cachesOf_[target.get()] = caches;
    return target;
  }
  std::shared_ptr<RenderTarget> Target(uint64_t tag, const std::string& name) { return Target(tag, {{name, ""}}); }

  static IImageAIInference::Data Tensor(const std::string& name, std::vector<float>& buffer) {
    IImageAIInference::Data tensor;
    tensor.name = name;
    tensor.dims = {1, 1, 2, 2};
    tensor.data = buffer.data();
    tensor.size = buffer.size() * sizeof(float);
    return tensor;
  }

  int Code(const std::shared_ptr<RenderTarget>& target, std::string* message = nullptr) {
    target->WaitInferFinished();
    return target->GetInferState(message);
  }

  std::shared_ptr<GatedInference> onnx_ = std::make_shared<GatedInference>();
  ImageAI ai_;
  std::unique_ptr<AIInferenceService> service_;
  Announcements announced_;
  std::map<RenderTarget*, std::vector<std::shared_ptr<VideoAICache>>> cachesOf_;
};

TEST_F(AIInferenceServiceTest, ProducerWaitsWhileFiveTargetsAreQueued) {
  EXPECT_EQ(service_->GetName(), "AIInferenceService");
  service_->PushTarget(nullptr);
  auto busy = Target(1, "busy");
  service_->PushTarget(busy);
  onnx_->WaitEntered(1);  // held in the back-end, no longer queued

  std::vector<std::shared_ptr<RenderTarget>> queued;
  for (int i = 0; i < 5; ++i) {
    queued.push_back(Target(1, "q"));
    service_->PushTarget(queued.back());
  }
  std::atomic<bool> sixthQueued{false};
  auto sixth = Target(1, "sixth");
  std::thread producer([&] {
    service_->PushTarget(sixth);
    sixthQueued = true;
  });
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(sixthQueued.load());

  onnx_->Release();  // the worker finishes "busy" and takes the next: room for one
  producer.join();
  EXPECT_TRUE(sixthQueued.load());
  onnx_->Open();
  for (const auto& target : queued) EXPECT_EQ(Code(target), 0);
  EXPECT_EQ(Code(sixth), 0);
  EXPECT_EQ(cachesOf_[sixth.get()][0]->outputTensor[3], 8.0f);
  EXPECT_EQ(onnx_->Count(onnx_->loads), 1);  // the model stays loaded across targets
}

TEST_F(AIInferenceServiceTest, NewerLatestOnlyTargetReplacesItsQueuedPredecessor) {
  service_->AddLatestOnlyTag(0);
  EXPECT_TRUE(service_->IsLatestOnlyTag(0));
  EXPECT_FALSE(service_->IsLatestOnlyTag(5));
  auto busy = Target(5, "busy");
  service_->PushTarget(busy);
  onnx_->WaitEntered(1);

  auto older = Target(0, "older");
  auto other = Target(5, "other");
  auto newer = Target(0, "newer");
  service_->PushTarget(older);
  service_->PushTarget(other);
  service_->PushTarget(newer);
  EXPECT_EQ(Code(older), 1);  // at once, while the back-end is still held
  EXPECT_TRUE(announced_.WaitFor(older));

  onnx_->Open();
  EXPECT_EQ(Code(newer), 0);
  EXPECT_EQ(Code(other), 0);
  // The other tag kept its place ahead of the newer target.
  EXPECT_EQ(onnx_->InputNames(), (std::vector<std::string>{"busy", "other", "newer"}));
}

TEST_F(AIInferenceServiceTest, LatestOnlyTargetIsAbandonedBetweenUnitsOnceANewerOneWaits) {
  service_->AddLatestOnlyTag(0);
  auto current = Target(0, {{"first", ""}, {"second", ""}});
  service_->PushTarget(current);
  onnx_->WaitEntered(1);
  auto newer = Target(0, "newer");
  service_->PushTarget(newer);
  onnx_->Open();

  EXPECT_EQ(Code(current), 1);
  EXPECT_TRUE(announced_.WaitFor(current));
  EXPECT_EQ(Code(newer), 0);
  EXPECT_EQ(onnx_->InputNames(), (std::vector<std::string>{"first", "newer"}));
}

// A stopped export cancels the frame it waits for and the frames queued behind it: the service
// drops the frame's remaining tiles after the one under way, and infers nothing of the others.
TEST_F(AIInferenceServiceTest, TargetsCancelledByTheirWaiterAreDroppedBetweenUnits) {
  auto inFlight = Target(1, {{"tile1", ""}, {"tile2", ""}, {"tile3", ""}});
  auto queued = Target(1, {{"next1", ""}, {"next2", ""}});
  auto after = Target(1, "after");
  service_->PushTarget(inFlight);
  service_->PushTarget(queued);
  onnx_->WaitEntered(1);
  inFlight->SetInferFinished(1, "");
  queued->SetInferFinished(1, "");
  service_->PushTarget(after);
  onnx_->Open();

  EXPECT_EQ(Code(after), 0);
  EXPECT_EQ(Code(inFlight), 1) << "the waiter's cancellation stands";
  EXPECT_EQ(Code(queued), 1);
  EXPECT_EQ(onnx_->InputNames(), (std::vector<std::string>{"tile1", "after"}));
}

// As the player sets the service up: preview requests replace each other, while every export
// request is inferred, whether it waits behind preview requests or is being inferred when one
// arrives.
TEST_F(AIInferenceServiceTest, PreviewRequestsReplaceEachOtherButNeverAnExportRequest) {
  constexpr uint64_t kExport = AIInferenceService::kExportChannel;
  constexpr uint64_t kPreview = AIInferenceService::kPreviewChannel;
  service_->AddLatestOnlyTag(kPreview);
  auto busy = Target(kExport, {{"busy1", ""}, {"busy2", ""}});
  service_->PushTarget(busy);
  onnx_->WaitEntered(1);

  auto export1 = Target(kExport, "export1");
  auto olderPreview = Target(kPreview, "olderPreview");
  auto export2 = Target(kExport, "export2");
  auto newerPreview = Target(kPreview, "newerPreview");
  for (const auto& target : {export1, olderPreview, export2, newerPreview}) service_->PushTarget(target);
  EXPECT_EQ(Code(olderPreview), 1);

  onnx_->Open();
  for (const auto& target : {busy, export1, export2, newerPreview}) EXPECT_EQ(Code(target), 0);
  EXPECT_EQ(onnx_->InputNames(),
            (std::vector<std::string>{"busy1", "busy2", "export1", "export2", "newerPreview"}));
}

TEST_F(AIInferenceServiceTest, ResultCodesTellWhatHappened) {
  onnx_->Open();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<RenderTarget>()> make;
    std::function<void()> before;
    int code;
    std::string message;
    std::vector<std::string> inferred;  // input names, in order
  };
  const std::vector<Case> cases = {
      {"all units inferred, alpha pass when present", [&] { return Target(1, {{"a", "alpha"}, {"b", ""}}); }, [] {},
       0, "", {"a", "alpha", "b"}},
      {"model fails to load", [&] { return Target(1, {{"x", ""}}, MakeSource("other")); }, [&] { onnx_->failLoad = true; }, 2, "broken model", {}},
      {"second unit fails", [&] { return Target(1, {{"a", ""}, {"fail", ""}, {"c", ""}}); },
       [&] { onnx_->failLoad = false; }, 3, "inference refused", {"a", "fail"}},
      {"alpha pass fails", [&] { return Target(1, {{"a", "fail"}}); }, [] {}, 3, "inference refused", {"a", "fail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    std::vector<std::string> before = onnx_->InputNames();
    auto target = c.make();
    service_->PushTarget(target);
    std::string message;
    EXPECT_EQ(Code(target, &message), c.code);
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(announced_.WaitFor(target));
    std::vector<std::string> after = onnx_->InputNames();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before.size()), after.end()), c.inferred);
  }
  // Outputs of units inferred before a failure stay written.
  auto partial = Target(1, {{"a", ""}, {"fail", ""}});
  service_->PushTarget(partial);
  EXPECT_EQ(Code(partial), 3);
  EXPECT_EQ(cachesOf_[partial.get()][0]->outputTensor[0], 2.0f);
}

TEST_F(AIInferenceServiceTest, TargetsWithoutARequestReleaseTheModelUnannounced) {
  onnx_->Open();
  LogLines logs;
  auto loaded = Target(1, "a");
  service_->PushTarget(loaded);
  ASSERT_EQ(Code(loaded), 0);
  const int releases = onnx_->Count(onnx_->releases);

  auto plain = std::make_shared<RenderTarget>();  // awaits no inference
  auto noModel = Target(1, {{"b", ""}}, nullptr);
  service_->PushTarget(plain);
  service_->PushTarget(noModel);
  EXPECT_EQ(Code(noModel), 1);
  EXPECT_EQ(plain->GetInferState(nullptr), 0);  // untouched
  EXPECT_EQ(onnx_->Count(onnx_->releases), releases + 2);
  EXPECT_EQ(ai_.GetCurrentModelKey(nullptr).Key(), "");
  EXPECT_TRUE(logs.Contains("Invalid frame for ai infer service", LOG_ERR));

  // A later announced target proves the sender had its turn at the two before it.
  auto last = Target(1, "c");
  service_->PushTarget(last);
  EXPECT_TRUE(announced_.WaitFor(last));
  EXPECT_EQ(announced_.Count(plain), 0);
  EXPECT_EQ(announced_.Count(noModel), 0);
}

TEST_F(AIInferenceServiceTest, ListenersRunOnTheSenderThreadOncePerOwner) {
  onnx_->Open();
  std::atomic<int> second{0};
  SignalSender* sender = service_->GetSignalSender();
  sender->AddListener(this, [&](std::shared_ptr<RenderTarget>) { ++second; });  // key taken: ignored
  auto first = Target(1, "a");
  service_->PushTarget(first);
  ASSERT_TRUE(announced_.WaitFor(first));
  EXPECT_EQ(second.load(), 0);
  EXPECT_EQ(announced_.ThreadNames().at(0), "InferenceSignal");  // the kernel keeps 15 bytes

  sender->RemoveListener(this);
  int other = 0;
  std::mutex otherMutex;
  std::condition_variable otherCondition;
  sender->AddListener(&other, [&](std::shared_ptr<RenderTarget>) {
    std::lock_guard<std::mutex> lock(otherMutex);
    ++other;
    otherCondition.notify_all();
  });
  auto next = Target(1, "b");
  service_->PushTarget(next);
  std::unique_lock<std::mutex> lock(otherMutex);
  ASSERT_TRUE(otherCondition.wait_for(lock, 5s, [&] { return other == 1; }));
  EXPECT_EQ(announced_.Count(next), 0);
}

TEST_F(AIInferenceServiceTest, CancelPendingFailsQueuedTargetsAndRefusesNewOnes) {
  auto busy = Target(1, "busy");
  service_->PushTarget(busy);
  onnx_->WaitEntered(1);
  auto queuedA = Target(1, "a");
  auto queuedB = Target(2, "b");
  service_->PushTarget(queuedA);
  service_->PushTarget(queuedB);

  // Cancelling ends what the worker holds (see the next test) and answers every queued target.
  service_->CancelPending();
  EXPECT_EQ(Code(queuedA), 1);
  EXPECT_EQ(Code(queuedB), 1);
  EXPECT_EQ(Code(busy), 1);
  EXPECT_TRUE(onnx_->InputNames().empty());

  auto late = Target(1, "late");
  service_->PushTarget(late);
  EXPECT_EQ(late->GetInferState(nullptr), 1);

  EXPECT_NE(service_->GetSignalSender(), nullptr);
  service_->Stop();
  EXPECT_EQ(service_->GetSignalSender(), nullptr);
}

// A quit during an export: the running inference is ended, the rest of its frame dropped, and
// CancelPending returns without waiting for the model (a frame on the processor takes minutes).
TEST_F(AIInferenceServiceTest, CancelPendingEndsTheRunningInferenceAndDropsTheRestOfItsFrame) {
  auto frame = Target(AIInferenceService::kExportChannel, {{"tile1", ""}, {"tile2", ""}, {"tile3", ""}});
  service_->PushTarget(frame);
  onnx_->WaitEntered(1);
  service_->CancelPending();  // the gate stays shut: only the abort lets it return
  EXPECT_EQ(Code(frame), 1) << "ended by the quit, not failed by the model";
  EXPECT_EQ(onnx_->Count(onnx_->aborted), 1);
  EXPECT_EQ(onnx_->Count(onnx_->inferences), 0) << "no tile was inferred after the abort";
  EXPECT_EQ(onnx_->Count(onnx_->entered), 1);
}

TEST_F(AIInferenceServiceTest, DestroyingTheServiceAnswersEveryQueuedTarget) {
  auto busy = Target(1, "busy");
  service_->PushTarget(busy);
  onnx_->WaitEntered(1);
  auto queued = Target(1, "a");
  service_->PushTarget(queued);

  std::thread destroyer([&] { service_.reset(); });
  // A renderer waiting on a queued target is answered even before the worker ends.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (queued->GetInferState(nullptr) == -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(queued->GetInferState(nullptr), 1);
  onnx_->Release();
  destroyer.join();
  EXPECT_EQ(Code(busy), 0);
}

}  // namespace
