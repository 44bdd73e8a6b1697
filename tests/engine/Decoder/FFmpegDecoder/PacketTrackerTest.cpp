#include "Decoder/FFmpegDecoder/PacketTracker.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <thread>
#include <vector>

namespace {

TEST(PacketTrackerTest, NullAddressesAndNullPacketsAreIgnored) {
  int64_t before = TrackedPacketCount();
  FreeAVPacket(nullptr);
  AVPacket* none = nullptr;
  FreeAVPacket(&none);
  EXPECT_EQ(TrackedPacketCount(), before);
}

TEST(PacketTrackerTest, FreeingClearsTheHolderSoASecondFreeDoesNothing) {
  int64_t before = TrackedPacketCount();
  AVPacket* packet = AllocTrackedAVPacket("PacketTrackerTest");
  ASSERT_NE(packet, nullptr);
  ASSERT_EQ(av_new_packet(packet, 64), 0);  // a payload, so a leak would show in sanitiser runs
  EXPECT_EQ(TrackedPacketCount(), before + 1);
  FreeAVPacket(&packet);
  EXPECT_EQ(packet, nullptr);
  FreeAVPacket(&packet);
  EXPECT_EQ(TrackedPacketCount(), before);
}

TEST(PacketTrackerTest, ThreadsAllocateAndFreeConcurrently) {
  int64_t before = TrackedPacketCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        AVPacket* packet = AllocTrackedAVPacket(nullptr);
        FreeAVPacket(&packet);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(TrackedPacketCount(), before);
}

}  // namespace
