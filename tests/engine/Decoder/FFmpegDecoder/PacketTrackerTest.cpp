/*
 * Checks the counting of FFmpeg packets and frames: an allocation raises a count, a release lowers
 * it and clears the caller's pointer, and reuse empties an object but keeps it. The tests take a
 * reading of the count first and compare with that, because it need not start at zero. Other cases
 * cover reference copies that share data, the hand-over of a buffer's last reference between two
 * threads, and the text dumps that group live objects by tag.
 */
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both forms of nothing are covered: no holder at all, and a holder that contains null.
TEST(PacketTrackerTest, NullAddressesAndNullPacketsAreIgnored) {
  int64_t before = SettledPacketCount();
  FreeAVPacket(nullptr);
  AVPacket* none = nullptr;
  FreeAVPacket(&none);
  EXPECT_EQ(SettledPacketCount(), before);
}

TEST(PacketTrackerTest, FreeingClearsTheHolderSoASecondFreeDoesNothing) {
  int64_t before = SettledPacketCount();
  AVPacket* packet = AllocTrackedAVPacket("PacketTrackerTest");
  ASSERT_NE(packet, nullptr);
  ASSERT_EQ(av_new_packet(packet, 64), 0);  // a payload, so a leak would show in sanitiser runs
  EXPECT_EQ(SettledPacketCount(), before + 1);
  FreeAVPacket(&packet);
  EXPECT_EQ(packet, nullptr);
  // The holder is null by now, so the count must not drop a second time.
  FreeAVPacket(&packet);
  EXPECT_EQ(SettledPacketCount(), before);
}

TEST(PacketTrackerTest, ThreadsAllocateAndFreeConcurrently) {
  int64_t before = SettledPacketCount();
  std::vector<std::thread> threads;
  // Four threads make 500 pairs each, 2000 in all; an update lost between threads would leave the
  // count off its first reading.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        // A null tag is accepted.
        AVPacket* packet = AllocTrackedAVPacket(nullptr);
        FreeAVPacket(&packet);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(SettledPacketCount(), before);
}

TEST(PacketTrackerTest, FrameReleasesIgnoreNullsAndClearTheHolder) {
  const int64_t before = TrackedFrameCount();
  FreeTrackedAVFrame(nullptr);
  AVFrame* frame = nullptr;
  FreeTrackedAVFrame(&frame);
  EXPECT_EQ(TrackedFrameCount(), before);
  frame = AllocTrackedAVFrame("PacketTrackerTest frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(TrackedFrameCount(), before + 1);
  FreeTrackedAVFrame(&frame);
  EXPECT_EQ(frame, nullptr);
  FreeTrackedAVFrame(&frame);
  EXPECT_EQ(TrackedFrameCount(), before);
}

// av_frame_alloc does not raise the count, but the release lowers it, so it ends one below the
// first reading and stays there for the rest of the process. Later tests must therefore compare
// with a reading of their own. The dump stays the same because the frame never had a tag.
TEST(PacketTrackerTest, AnUntrackedFrameIsFreedAndStillLowersTheCount) {
  const int64_t before = TrackedFrameCount();
  const std::string dump = DumpTrackedFrames();
  AVFrame* frame = av_frame_alloc();
  FreeTrackedAVFrame(&frame);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(TrackedFrameCount(), before - 1);
  EXPECT_EQ(DumpTrackedFrames(), dump);
}

TEST(PacketTrackerTest, ReuseAllocatesOnceThenOnlyUnreferences) {
  const int64_t frames = TrackedFrameCount();
  const int64_t packets = SettledPacketCount();
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // With an empty holder, the reuse and prepare calls allocate; the second round below finds the
  // holder filled and must keep the same object.
  ReuseTrackedAVFrame(&frame, "PacketTrackerTest reuse");
  PrepareAVPacket(&packet, "PacketTrackerTest reuse");
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(packet, nullptr);
  // Gives the second round a payload to drop, which the size of 0 below confirms.
  ASSERT_EQ(av_new_packet(packet, 16), 0);
  AVFrame* firstFrame = frame;
  AVPacket* firstPacket = packet;
  ReuseTrackedAVFrame(&frame, "PacketTrackerTest reuse");
  ReuseTrackedAVPacket(&packet, "PacketTrackerTest reuse");
  EXPECT_EQ(frame, firstFrame);
  EXPECT_EQ(packet, firstPacket);
  EXPECT_EQ(packet->size, 0);
  EXPECT_EQ(TrackedFrameCount(), frames + 1);
  EXPECT_EQ(SettledPacketCount(), packets + 1);
  // A null address is ignored, so the counts below still return to their first readings.
  ReuseTrackedAVFrame(nullptr, "PacketTrackerTest reuse");
  FreeTrackedAVFrame(&frame);
  FreeTrackedAVPacket(&packet);
  EXPECT_EQ(TrackedFrameCount(), frames);
  EXPECT_EQ(SettledPacketCount(), packets);
}

TEST(PacketTrackerTest, ReferenceCopiesShareTheSourceData) {
  TrackedPacket source(AllocTrackedAVPacket("PacketTrackerTest ref"));
  TrackedPacket destination(AllocTrackedAVPacket("PacketTrackerTest ref"));
  ASSERT_EQ(av_new_packet(source.get(), 8), 0);
  // The destination has a payload of its own, so the copy has to replace it: size 4 becomes 8 and
  // the data pointer becomes the source's.
  ASSERT_EQ(av_new_packet(destination.get(), 4), 0);
  source->pts = 42;
  CopyAVPacketRef(destination.get(), source.get());
  EXPECT_EQ(destination->data, source->data);
  EXPECT_EQ(destination->size, 8);
  EXPECT_EQ(destination->pts, 42);
  CopyAVPacketRef(destination.get(), nullptr);  // nothing happens
  EXPECT_EQ(destination->size, 8);

  TrackedFrame frame(AllocTrackedAVFrame("PacketTrackerTest ref"));
  TrackedFrame copy(AllocTrackedAVFrame("PacketTrackerTest ref"));
  // av_frame_get_buffer needs the format, width and height set beforehand to work out the planes.
  frame->format = 0;  // yuv420p
  frame->width = 16;
  frame->height = 8;
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  CopyAVFrameRef(copy.get(), frame.get());
  EXPECT_EQ(copy->data[0], frame->data[0]);
  EXPECT_EQ(copy->width, 16);
}

// One thread writes a buffer and lets its reference go; another holds the last reference and, seeing
// through FFmpeg's count alone that it is the last, lets it go, which frees the buffer. FFmpeg
// counts with atomics the race detector cannot see: in its tree the free must come after the
// write, or the detector reports them.
TEST(PacketTrackerTest, TheLastReferenceLetGoFreesTheBufferAfterTheOthersWrites) {
  struct Case {
    const char* name;
    // Makes the writer's buffer and a second reference to it; returns the writer's bytes.
    std::function<uint8_t*(size_t)> make;
    // The count is read through the holder's own reference, which stays valid until lastLetsGo
    // runs.
    std::function<const AVBufferRef*()> lastReference;
    std::function<void()> writerLetsGo, lastLetsGo;
    // Frees the writer's emptied object as well, then tells whether the holder's pointer was
    // cleared.
    std::function<bool()> allFreed;
  };
  // The lambdas capture these by reference, so make, the two releases and the final check of a
  // case all work on the same pair.
  AVFrame* frame = nullptr;
  AVFrame* frameCopy = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* packetCopy = nullptr;
  const Case cases[] = {
      {"frames",
       [&](size_t bytes) {
         frame = AllocTrackedAVFrame("PacketTrackerTest hand-over");
         frameCopy = AllocTrackedAVFrame("PacketTrackerTest hand-over");
         frame->format = 0;  // yuv420p
         // For 1024 bytes the width is 1024 / 16 = 64; with 16 rows the first plane holds at least
         // 64 * 16 = 1024 bytes, so the fill below stays inside it.
         frame->width = static_cast<int>(bytes / 16);
         frame->height = 16;
         // The cast gives both return statements the same type, which the lambda's deduced return
         // type requires.
         if (av_frame_get_buffer(frame, 0) < 0) return static_cast<uint8_t*>(nullptr);
         CopyAVFrameRef(frameCopy, frame);
         return frame->data[0];
       },
       [&] { return frameCopy->buf[0]; }, [&] { ReuseTrackedAVFrame(&frame, "PacketTrackerTest hand-over"); },
       [&] { FreeTrackedAVFrame(&frameCopy); },
       [&] {
         FreeTrackedAVFrame(&frame);
         return frameCopy == nullptr;
       }},
      {"packets",
       [&](size_t bytes) {
         packet = AllocTrackedAVPacket("PacketTrackerTest hand-over");
         packetCopy = AllocTrackedAVPacket("PacketTrackerTest hand-over");
         if (av_new_packet(packet, static_cast<int>(bytes)) < 0) return static_cast<uint8_t*>(nullptr);
         CopyAVPacketRef(packetCopy, packet);
         return packet->data;
       },
       [&] { return packetCopy->buf; }, [&] { ReuseTrackedAVPacket(&packet, "PacketTrackerTest hand-over"); },
       [&] { FreeAVPacket(&packetCopy); },
       [&] {
         FreeAVPacket(&packet);
         return packetCopy == nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr size_t kBytes = 1024;
    uint8_t* bytes = c.make(kBytes);
    ASSERT_NE(bytes, nullptr);
    const AVBufferRef* last = c.lastReference();
    // The holder's loop relies on exactly two references: with one it would let go during the
    // write, and with three it would never end.
    ASSERT_EQ(av_buffer_get_ref_count(last), 2);
    std::thread holder([&] {
      while (av_buffer_get_ref_count(last) > 1) std::this_thread::yield();
      c.lastLetsGo();
    });
    // The write has to come before writerLetsGo, because the holder may free the buffer as soon as
    // the count falls to one.
    std::memset(bytes, 0x5a, kBytes);
    c.writerLetsGo();
    // Joined before the check, since the holder thread changes the pointer that allFreed reads.
    holder.join();
    EXPECT_TRUE(c.allFreed());
  }
}

TEST(PacketTrackerTest, TimestampsAreValidUnlessNoPts) {
  EXPECT_FALSE(IsValidTimestamp(AV_NOPTS_VALUE));
  EXPECT_TRUE(IsValidTimestamp(0));
  // Negative times are valid; AV_NOPTS_VALUE is the one value refused here.
  EXPECT_TRUE(IsValidTimestamp(-1));
}

TEST(PacketTrackerTest, DumpsCountLiveAllocationsPerTag) {
  static const char kMapTag[] = "PacketTrackerTest::mapToTex";
  static const char kAudioTag[] = "PacketTrackerTest::receiveDecodedFrame";
  std::vector<TrackedFrame> frames;
  for (int i = 0; i < 3; ++i) frames.emplace_back(AllocTrackedAVFrame(kMapTag));
  frames.emplace_back(AllocTrackedAVFrame(kAudioTag));
  TrackedPacket packet(AllocTrackedAVPacket(kAudioTag));
  const std::string framesDump = DumpTrackedFrames();
  const std::string packetsDump = DumpTrackedPackets();
  // rfind from position 0 matches only at the very start, so this tests the heading as a prefix.
  EXPECT_EQ(framesDump.rfind("Frames:\n", 0), 0u) << framesDump;
  // The newlines on both sides pin a whole line, so a count of 3 cannot be mistaken for 30.
  EXPECT_NE(framesDump.find("\nPacketTrackerTest::mapToTex 3\n"), std::string::npos) << framesDump;
  EXPECT_NE(framesDump.find("\nPacketTrackerTest::receiveDecodedFrame 1\n"), std::string::npos) << framesDump;
  EXPECT_EQ(packetsDump.rfind("Packets:\n", 0), 0u) << packetsDump;
  EXPECT_NE(packetsDump.find("\nPacketTrackerTest::receiveDecodedFrame 1\n"), std::string::npos);
  EXPECT_EQ(packetsDump.find("mapToTex"), std::string::npos);
  frames.clear();
  packet.reset();
  // A tag without live objects disappears from the dump. The other tests' tags have no "::" after
  // the name, so only the two tags above could match.
  EXPECT_EQ(DumpTrackedFrames().find("PacketTrackerTest::"), std::string::npos);
}

}  // namespace
