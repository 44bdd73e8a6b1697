#include "SecureThread/SecureQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::FinishesWithin;
using IntQueue = SecureQueue<int>;

std::shared_ptr<int> Item(int value) { return std::make_shared<int>(value); }

TEST(SecureQueueTest, FullQueueHoldsBackTheProducerUntilAPop) {
  IntQueue queue(2);
  EXPECT_TRUE(queue.Push(Item(1)));
  EXPECT_TRUE(queue.Push(Item(2)));
  EXPECT_TRUE(queue.Full());
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    pushed = queue.Push(Item(3));
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(pushed.load());
  EXPECT_EQ(*queue.Pop(), 1);
  producer.join();
  EXPECT_TRUE(pushed.load());
  EXPECT_EQ(queue.Size(), 2u);
}

TEST(SecureQueueTest, EndMarkerNeverWaitsAndTheRestIsStillDrained) {
  IntQueue queue(2);
  queue.Push(Item(1));
  queue.Push(Item(2));
  EXPECT_TRUE(queue.Push(nullptr));  // full, yet accepted at once
  EXPECT_TRUE(queue.IsPushFinished());
  EXPECT_FALSE(queue.IsPopFinished());
  EXPECT_FALSE(queue.Push(Item(3)));
  EXPECT_EQ(*queue.Pop(), 1);
  EXPECT_EQ(*queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), nullptr);
  EXPECT_TRUE(queue.IsPopFinished());
}

TEST(SecureQueueTest, DisablingReleasesABlockedProducerAndConsumerAndEnablingReopens) {
  IntQueue queue(0);  // every push of an item waits, every pop waits for one
  std::atomic<int> pushResult{-1};
  std::atomic<int> popResult{-1};
  std::thread producer([&] { pushResult = queue.Push(Item(1)) ? 1 : 0; });
  std::thread consumer([&] { popResult = queue.Pop() ? 1 : 0; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(pushResult.load(), -1);
  EXPECT_EQ(popResult.load(), -1);
  queue.Enabled(false);
  producer.join();
  consumer.join();
  EXPECT_EQ(pushResult.load(), 0);
  EXPECT_EQ(popResult.load(), 0);
  EXPECT_TRUE(queue.IsPushFinished());
  EXPECT_EQ(queue.Get(), nullptr);

  queue.Enabled(true);
  queue.SetCapacity(4);
  EXPECT_FALSE(queue.IsPushFinished());
  EXPECT_TRUE(queue.Push(Item(5)));
  EXPECT_EQ(*queue.Pop(), 5);
}

TEST(SecureQueueTest, DisablingDropsTheItemsAndClearKeepsTheState) {
  IntQueue queue;
  auto item = Item(1);
  std::weak_ptr<int> watch = item;
  queue.Push(std::move(item));
  queue.Push(nullptr);
  queue.Clear();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(queue.IsPushFinished());
  EXPECT_TRUE(queue.IsPopFinished());

  queue.Enabled(true);
  item = Item(2);
  watch = item;
  queue.Push(std::move(item));
  queue.Enabled(false);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(queue.Empty());
}

TEST(SecureQueueTest, GetPeeksAtTheFrontItem) {
  IntQueue queue;
  queue.Push(Item(7));
  queue.Push(Item(8));
  auto first = queue.Get();
  EXPECT_EQ(queue.Get(), first);
  EXPECT_EQ(queue.Pop(), first);
  EXPECT_EQ(*queue.Get(), 8);
}

TEST(SecureQueueTest, LargerCapacityWakesABlockedProducer) {
  IntQueue queue(1);
  queue.Push(Item(1));
  std::thread producer([&] { queue.Push(Item(2)); });
  std::this_thread::sleep_for(20ms);
  queue.SetCapacity(2);
  producer.join();
  EXPECT_EQ(queue.Size(), 2u);
}

// A worker whose input is a queue it is registered with; HasWork looks into the queue under the
// worker's mutex and CanContinue pops from it there.
class QueueReader : public SecureThread {
 public:
  explicit QueueReader(IntQueue& queue) : queue_(queue) { queue_.RegisterExtraCV(this); }
  ~QueueReader() override {
    Exit(true);
    queue_.RegisterExtraCV(nullptr);
  }
  using SecureThread::WaitLocked;
  std::atomic<int> taken{0};
  // Called once, on the worker, the first time HasWork finds the queue empty (before it answers).
  std::function<void()> onFirstEmptyCheck;

 protected:
  void Run() override {
    while (!IsStopRequested() && WaitForWork()) ++taken;
  }
  bool HasWork() override {
    bool empty = queue_.Empty();
    if (empty && onFirstEmptyCheck) {
      auto hook = std::move(onFirstEmptyCheck);
      onFirstEmptyCheck = nullptr;
      hook();
    }
    return !empty;
  }
  bool CanContinue() override { return queue_.Pop() != nullptr; }

 private:
  IntQueue& queue_;
};

TEST(SecureQueueTest, PushBetweenTheWorkersTestAndItsWaitIsNotLost) {
  IntQueue queue;
  auto reader = std::make_unique<QueueReader>(queue);

  std::mutex mutex;
  std::condition_variable condition;
  bool checked = false;
  bool pushed = false;
  // The worker has found the queue empty and lingers before it waits: a push now must still
  // reach it. (Had the push's wake-up bypassed the worker's mutex, it would land in this gap.)
  reader->onFirstEmptyCheck = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    checked = true;
    condition.notify_all();
    condition.wait_for(lock, 300ms, [&] { return pushed; });
  };
  ASSERT_TRUE(reader->Start("QueueReader"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return checked; });
  }
  queue.Push(Item(1));
  {
    std::lock_guard<std::mutex> lock(mutex);
    pushed = true;
    condition.notify_all();
  }
  bool taken = Eventually([&] { return reader->taken.load() == 1; }, 3000ms);
  if (!taken) {
    reader.release();  // its thread sleeps for ever; leak it rather than hang
    FAIL() << "the worker missed the push";
  }
  reader->WaitUntilIdle();
  EXPECT_TRUE(queue.Empty());
}

TEST(SecureQueueTest, OwnerHoldingTheWorkersMutexMayChangeTheQueue) {
  IntQueue queue;
  QueueReader reader(queue);
  ASSERT_TRUE(reader.Start("QueueReader"));
  EXPECT_TRUE(FinishesWithin([&] {
    reader.WaitUntilIdle();
    reader.Lock();
    queue.Enabled(true);
    queue.Push(Item(1));
    reader.UnlockAndNotify();
    reader.WaitUntilIdle();
  }, 3000ms));
  EXPECT_EQ(reader.taken.load(), 1);
  // The same while waiting on the worker's condition variable with its mutex.
  EXPECT_TRUE(FinishesWithin([&] {
    reader.Lock();
    queue.Push(Item(2));
    reader.WaitLocked([&] { return reader.taken.load() == 2; });
    queue.Push(Item(3));
    reader.UnlockAndNotify();
    reader.WaitUntilIdle();
  }, 3000ms));
  EXPECT_EQ(reader.taken.load(), 3);
  // Many pushes from another thread all reach the worker.
  for (int i = 0; i < 1000; ++i) queue.Push(Item(i));
  ASSERT_TRUE(Eventually([&] { return reader.taken.load() == 1003; }));
  reader.WaitUntilIdle();
  EXPECT_FALSE(reader.IsBusy());
}

}  // namespace
