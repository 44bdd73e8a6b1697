#include "SecureThread/PipelineProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SecureThread/SecureQueue.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Pipeline::Frame;
using Pipeline::Task;
using testsupport::Eventually;
using testsupport::FinishesWithin;

struct NumberFrame : Frame {
  NumberFrame() = default;
  explicit NumberFrame(int v) : value(v) {}
  int value = 0;
};
using Sink = SecureQueue<NumberFrame>;

// Pushes frames 0..count-1 into a processor, then the in-band end at index count.
class Producer : public SecureThread {
 public:
  explicit Producer(std::shared_ptr<Pipeline::Processor> target) : target_(std::move(target)) {}
  ~Producer() override { Exit(true); }
  void Configure(int count) { count_ = count; }  // before Start

 protected:
  void Run() override {
    for (int i = 0; i < count_; ++i) {
      if (IsStopRequested()) return;
      if (!target_->PushFrame(i, std::make_shared<NumberFrame>(i))) return;
    }
    target_->PushFrame(count_, nullptr);
  }

 private:
  std::shared_ptr<Pipeline::Processor> target_;
  int count_ = 0;
};

// Stages whose owner can close and reopen their task queues.
class Stage : public Pipeline::Processor {
 public:
  using Processor::Processor;
  void SetTasksEnabled(bool enable) { tasks_->Enabled(enable); }
};

// One frame per index in, its double out.
class Doubler : public Stage {
 public:
  Doubler() : Stage("Doubler", 2) {}
  ~Doubler() override { Shutdown(); }

 protected:
  std::shared_ptr<Frame> Process(std::shared_ptr<Task>, std::shared_ptr<Frame> frame) override {
    if (frame->GetFlag()) return nullptr;
    return std::make_shared<NumberFrame>(std::dynamic_pointer_cast<NumberFrame>(frame)->value * 2);
  }
};

// The last stage: hands each frame to the sink; an index that ends without a frame is the end
// of input, passed on as a null push.
class Collector : public Stage {
 public:
  explicit Collector(Sink& sink) : Stage("Collector", 2), sink_(sink) {}
  ~Collector() override { Shutdown(); }

 protected:
  std::shared_ptr<Frame> Process(std::shared_ptr<Task>, std::shared_ptr<Frame> frame) override {
    if (frame->GetFlag()) {
      sink_.Push(nullptr);
    } else {
      sink_.Push(std::dynamic_pointer_cast<NumberFrame>(frame));
    }
    return nullptr;  // one frame per task
  }

 private:
  Sink& sink_;
};

// producer -> doubler -> collector -> sink, every link bounded.
struct ThreeStagePipeline {
  Sink sink{2};
  std::shared_ptr<Collector> collector = std::make_shared<Collector>(sink);
  std::shared_ptr<Doubler> doubler = std::make_shared<Doubler>();
  Producer producer{doubler};

  ThreeStagePipeline() { doubler->SetOutput(collector); }
  ~ThreeStagePipeline() { End(); }

  void Run(int count) {
    for (int i = 0; i <= count; ++i) {
      auto task = std::make_shared<Task>(i);
      collector->Push(task);
      doubler->Push(task);
    }
    producer.Configure(count);
    producer.Start("Producer");
  }
  // Disable the queues between the threads, then stop the threads with wait.
  void End() {
    sink.Enabled(false);
    for (Stage* stage : {static_cast<Stage*>(collector.get()), static_cast<Stage*>(doubler.get())}) {
      stage->GetInput()->SetEnabled(false);
      stage->SetTasksEnabled(false);
    }
    producer.Stop(true);
    doubler->Stop(true);
    collector->Stop(true);
  }
  void Reopen() {
    sink.Enabled(true);
    for (Stage* stage : {static_cast<Stage*>(collector.get()), static_cast<Stage*>(doubler.get())}) {
      stage->GetInput()->SetEnabled(true);
      stage->SetTasksEnabled(true);
    }
  }
  bool AllStopped() { return !producer.IsRunning() && !doubler->IsRunning() && !collector->IsRunning(); }
};

// Reads the sink up to its end. A watchdog disables the sink should the pipeline stall, so a
// failing test ends instead of hanging.
std::vector<int> Drain(Sink& sink, std::chrono::milliseconds limit = 10s) {
  std::mutex mutex;
  std::condition_variable condition;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!condition.wait_for(lock, limit, [&] { return done; })) sink.Enabled(false);
  });
  std::vector<int> values;
  while (auto frame = sink.Pop()) values.push_back(frame->value);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  condition.notify_all();
  watchdog.join();
  return values;
}

std::vector<int> Doubles(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(2 * i);
  return values;
}

TEST(PipelineTest, FramesTravelThroughBoundedStagesToTheInBandEnd) {
  ThreeStagePipeline pipeline;
  pipeline.Run(200);
  EXPECT_EQ(Drain(pipeline.sink), Doubles(200));
  EXPECT_TRUE(pipeline.sink.IsPopFinished());
  // The end travelled through every stage's input.
  EXPECT_TRUE(pipeline.doubler->GetInput()->IsDone(200));
  EXPECT_TRUE(Eventually([&] { return pipeline.collector->GetInput()->IsDone(200); }));
}

TEST(PipelineTest, DisablingMidFlightFreesEveryBlockedThreadAndThePipelineRunsAgain) {
  auto* pipeline = new ThreeStagePipeline();
  pipeline->Run(1000);
  // Nobody reads the sink: every stage ends up blocked on a full queue.
  ASSERT_TRUE(Eventually([&] {
    return pipeline->sink.Full() && pipeline->collector->GetInput()->Full() && pipeline->doubler->GetInput()->Full();
  }));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(pipeline->producer.IsRunning());
  EXPECT_TRUE(pipeline->doubler->IsBusy());
  EXPECT_TRUE(pipeline->collector->IsBusy());

  if (!FinishesWithin([pipeline] { pipeline->End(); }, 10s)) {
    FAIL() << "a blocked stage was not woken";  // the pipeline is leaked: a thread still uses it
  }
  EXPECT_TRUE(pipeline->AllStopped());

  pipeline->Reopen();
  pipeline->Run(50);
  EXPECT_EQ(Drain(pipeline->sink), Doubles(50));
  delete pipeline;
}

// Remembers the frames of each task; ends a task at its marker.
class Recorder : public Pipeline::Processor {
 public:
  Recorder() : Processor("Recorder", 4) {}
  ~Recorder() override { Shutdown(); }
  std::vector<int> Seen() {
    Lock();
    auto copy = seen_;
    UnlockAndNotify();
    return copy;
  }

 protected:
  std::shared_ptr<Frame> Process(std::shared_ptr<Task>, std::shared_ptr<Frame> frame) override {
    if (frame->GetFlag()) return nullptr;
    Lock();
    seen_.push_back(std::dynamic_pointer_cast<NumberFrame>(frame)->value);
    UnlockAndNotify();
    return std::make_shared<NumberFrame>(0);  // Output fails: no next stage
  }

 private:
  std::vector<int> seen_;
};

TEST(PipelineTest, StopProcessingEndsAWaitingTaskAndTheProcessorStartsAfresh) {
  Recorder recorder;
  recorder.Push(std::make_shared<Task>(3));  // waits for a frame of index 3
  ASSERT_TRUE(Eventually([&] { return recorder.IsRunning(); }));
  EXPECT_TRUE(FinishesWithin([&] { recorder.StopProcessing(); }, 5s));
  EXPECT_FALSE(recorder.IsRunning());
  EXPECT_TRUE(recorder.GetInput()->IsEnabled());

  // The end mark the stopped task left behind does not refuse the next run's frames.
  EXPECT_TRUE(recorder.PushFrame(3, std::make_shared<NumberFrame>(33)));
  recorder.Push(std::make_shared<Task>(3));
  ASSERT_TRUE(Eventually([&] { return recorder.Seen() == std::vector<int>{33}; }));
  // Its result had nowhere to go, so the task ended and marked its index done.
  ASSERT_TRUE(Eventually([&] { return recorder.GetInput()->IsDone(3); }));
  recorder.WaitUntilIdle();
  recorder.Reset();
  EXPECT_FALSE(recorder.IsBusy());
}

}  // namespace
