#include "SecureThread/SecureQueue0.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

TEST_F(SecureQueue0Test, EndMarkerWaitsForRoomOnAFullQueue) {
  PacketQueue queue(1);
  ASSERT_TRUE(queue.Push(NewPacket(), true));
  std::atomic<bool> ended{false};
  std::thread producer([&] { ended = queue.Push(nullptr, true); });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(ended.load());
  AVPacket* packet = queue.Pop();
  producer.join();
  EXPECT_TRUE(ended.load());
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

}  // namespace
