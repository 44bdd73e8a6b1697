#include "SecureThread/SecureQueue0.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/FFmpegDecoder/PacketTracker.h"

namespace {

using namespace std::chrono_literals;
using PacketQueue = SecureQueue0<AVPacket, &FreeAVPacket>;

class SecureQueue0Test : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = TrackedPacketCount(); }
  int64_t Live() const { return TrackedPacketCount() - baseline_; }
  static AVPacket* NewPacket() { return AllocTrackedAVPacket("SecureQueue0Test"); }
  int64_t baseline_ = 0;
};

// A pop that never woke the waiting end marker would leave the producer waiting: the watchdog
// then disables the queue, so the test fails instead of hanging.
TEST_F(SecureQueue0Test, EndMarkerWaitsForRoomOnAFullQueue) {
  PacketQueue queue(1);
  ASSERT_TRUE(queue.Push(NewPacket(), true));
  auto ended = std::async(std::launch::async, [&] { return queue.Push(nullptr, true); });
  EXPECT_EQ(ended.wait_for(30ms), std::future_status::timeout) << "the end marker went into a full queue";
  AVPacket* packet = queue.Pop();
  if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the pop did not wake the waiting end marker";
    queue.Enabled(false);
  }
  EXPECT_TRUE(ended.get());
  EXPECT_TRUE(queue.IsPushFinished());
  EXPECT_EQ(queue.Pop(), nullptr);
  EXPECT_TRUE(queue.IsNaturalFinished());
  FreeAVPacket(&packet);
  EXPECT_EQ(packet, nullptr);
  EXPECT_EQ(Live(), 0);
}

TEST_F(SecureQueue0Test, PushAfterTheEndIsRefusedAndReleasedOnlyWhenAsked) {
  PacketQueue queue(4);
  queue.Push(nullptr, true);
  AVPacket* kept = NewPacket();
  EXPECT_FALSE(queue.Push(kept, false));
  EXPECT_EQ(Live(), 1);  // still the caller's
  EXPECT_FALSE(queue.Push(kept, true));
  EXPECT_EQ(Live(), 0);
}

TEST_F(SecureQueue0Test, DisablingReleasesQueuedPacketsAndWakesWaiters) {
  PacketQueue queue(0);
  std::atomic<int> pushResult{-1};
  std::thread producer([&] { pushResult = queue.Push(NewPacket(), true) ? 1 : 0; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(pushResult.load(), -1);
  queue.Enabled(false);
  producer.join();
  EXPECT_EQ(pushResult.load(), 0);
  EXPECT_EQ(Live(), 0);

  PacketQueue second(3);
  second.Push(NewPacket(), true);
  second.Push(NewPacket(), true);
  std::atomic<bool> popped{false};
  std::thread consumer([&] {
    AVPacket* a = second.Pop();
    AVPacket* b = second.Pop();
    FreeAVPacket(&a);
    FreeAVPacket(&b);
    popped = second.Pop() == nullptr;  // blocks until disabled
  });
  std::this_thread::sleep_for(30ms);
  second.Enabled(false);
  consumer.join();
  EXPECT_TRUE(popped.load());
  EXPECT_FALSE(second.Enabled());
  EXPECT_FALSE(second.IsNaturalFinished());
  EXPECT_EQ(Live(), 0);
}

TEST_F(SecureQueue0Test, StoreCarriesPacketsAcrossADisable) {
  PacketQueue queue(4);
  AVPacket* first = NewPacket();
  queue.Push(first, true);
  queue.Push(NewPacket(), true);
  PacketQueue::Store store;
  queue.Enabled(false, &store);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(Live(), 2);  // moved, not released

  queue.Enabled(true, &store);
  store = PacketQueue::Store();  // the caller empties its copy
  EXPECT_FALSE(queue.IsPushFinished());
  EXPECT_EQ(queue.Get(), first);
  EXPECT_EQ(queue.Get(), first);
  AVPacket* popped = queue.Pop();
  EXPECT_EQ(popped, first);
  FreeAVPacket(&popped);
  EXPECT_EQ(Live(), 1);
}

TEST_F(SecureQueue0Test, ClearAndDestructionReleaseEverything) {
  {
    PacketQueue queue(4);
    queue.Push(NewPacket(), true);
    queue.Push(NewPacket(), true);
    EXPECT_EQ(Live(), 2);
    queue.Clear();
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(queue.Enabled());
    queue.Push(NewPacket(), true);
    queue.Push(NewPacket(), true);
  }
  EXPECT_EQ(Live(), 0);
}

TEST_F(SecureQueue0Test, EnablingWithAStoreReleasesPacketsItWouldReplace) {
  PacketQueue queue(4);
  queue.Push(NewPacket(), true);
  PacketQueue::Store store;
  store.push(NewPacket());
  queue.Enabled(true, &store);
  store = PacketQueue::Store();
  EXPECT_EQ(Live(), 1);
  queue.Clear();
  EXPECT_EQ(Live(), 0);
}

// A producer and a consumer on queues that wake in batches, each side often waiting for the
// other: every packet arrives once and in order, the last ones (fewer than a batch) with the end
// of input. A lost wake-up would leave both waiting; the watchdog then disables the queue.
TEST_F(SecureQueue0Test, BatchedHandOverDeliversEveryPacketInOrderThenTheEnd) {
  struct Case {
    int capacity;
    int batch;
    int packets;
  };
  for (const Case& c : {Case{30, 15, 1000}, Case{30, 8, 37}, Case{4, 4, 301}, Case{5, 2, 301}, Case{3, 8, 50}}) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", batch " + std::to_string(c.batch));
    PacketQueue queue(c.capacity, c.batch);
    std::thread producer([&] {
      for (int i = 0; i < c.packets; ++i) {
        AVPacket* packet = NewPacket();
        packet->pts = i;
        queue.Push(packet, true);
      }
      queue.Push(nullptr, true);
    });
    auto consumer = std::async(std::launch::async, [&] {
      std::vector<int64_t> order;
      while (AVPacket* packet = queue.Pop()) {
        order.push_back(packet->pts);
        FreeAVPacket(&packet);
      }
      return order;
    });
    if (consumer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the hand-over stalled";
      queue.Enabled(false);
    }
    producer.join();
    std::vector<int64_t> order = consumer.get();
    ASSERT_EQ(order.size(), static_cast<size_t>(c.packets));
    for (int i = 0; i < c.packets; ++i) ASSERT_EQ(order[i], i);
    EXPECT_TRUE(queue.IsNaturalFinished());
  }
  EXPECT_EQ(Live(), 0);
}

// A consumer waiting on a batched queue gets each of the first packets of a run at once: after a
// seek the decoder needs a few packets before its first frame and must not wait for a batch.
TEST_F(SecureQueue0Test, TheFirstPacketsOfARunWakeAWaitingConsumerAtOnce) {
  PacketQueue queue(30, 15);
  for (int run = 0; run < 2; ++run) {
    for (int packet = 0; packet < 3; ++packet) {
      SCOPED_TRACE("run " + std::to_string(run) + ", packet " + std::to_string(packet));
      auto popped = std::async(std::launch::async, [&] { return queue.Pop(); });
      std::this_thread::sleep_for(30ms);  // the consumer is waiting on the empty queue
      queue.Push(NewPacket(), true);
      if (popped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the packet did not wake the consumer";
        queue.Enabled(false);
      }
      AVPacket* got = popped.get();
      EXPECT_NE(got, nullptr);
      FreeAVPacket(&got);
    }
    // A new run, as the demuxer's Stop and Start make it.
    queue.Enabled(false);
    queue.Enabled(true);
  }
  EXPECT_EQ(Live(), 0);
}

}  // namespace
