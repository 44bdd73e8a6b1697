/*
 * Drives the writer over a null output device, so no sound hardware is needed. An open either
 * reaches the device, whose buffers the test steps by hand or by a clock thread, or falls back to
 * a timer that keeps calling the owner and discards the samples. A feed object records each call
 * the owner's callback gets, under a mutex because the calls may come from another thread. Device
 * lookups and a failing start are covered as well.
 */
#include "Audio/RtAudioWrap/RtAudioWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "NullAudioOutput.h"

namespace {

// What the owner's callback saw, per call.
struct Feed {
  std::mutex mutex;
  std::vector<unsigned int> frames;
  std::vector<unsigned int> statuses;
  int channelsWritten = 2;  // the owner writes frames x this many floats
  float value = 0.25f;

  static int Callback(void* output, void*, unsigned int frames, double, unsigned int status, void* userData) {
    auto* feed = static_cast<Feed*>(userData);
    std::lock_guard<std::mutex> lock(feed->mutex);
    auto* samples = static_cast<float*>(output);
    // Touches every float the owner writes, so an undersized scratch buffer shows under ASan
    // and valgrind.
    for (unsigned int i = 0; i < frames * static_cast<unsigned int>(feed->channelsWritten); ++i) samples[i] = feed->value;
    feed->frames.push_back(frames);
    feed->statuses.push_back(status);
    return 0;
  }

  // Takes the lock because tests poll this while the feed thread is still adding calls.
  size_t Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
};

struct WriterFixture {
  // Declared before the writer so that it is destroyed after it: the driver inside the writer
  // refers to this data and closes its stream on destruction.
  NullAudioOutput::Shared shared;
  NullAudioOutput* output = nullptr;  // owned by the writer
  std::unique_ptr<RtAudioWriter> writer;

  WriterFixture() {
    shared.devices = {NullAudioOutput::Device("Speakers", 2, true), NullAudioOutput::Device("Surround", 8)};
    auto driver = std::make_unique<NullAudioOutput>(shared);
    // The plain pointer has to be taken before the move, which leaves driver empty.
    output = driver.get();
    writer = std::make_unique<RtAudioWriter>(std::move(driver));
  }
};

// Waits up to two seconds for the timer feed to have called at least count times.
void WaitForCalls(Feed& feed, size_t count) {
  // A timeout is not reported here, so callers check the count themselves.
  for (int i = 0; i < 200 && feed.Calls() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

TEST(RtAudioWriter, DeviceStreamDeliversTheOwnersSamples) {
  WriterFixture f;
  Feed feed;
  // Surround is second in the device table, hence device 1 below. It has 8 channels but is opened
  // with the 2 requested.
  ASSERT_TRUE(f.writer->open(2, 48000, "Surround", &Feed::Callback, nullptr, &feed)) << f.writer->getErrorText();
  EXPECT_FALSE(f.writer->isTimerMode());
  EXPECT_EQ(f.shared.opened.deviceId, 1u);
  EXPECT_EQ(f.shared.opened.nChannels, 2u);
  EXPECT_EQ(f.shared.openedRate, 48000u);
  EXPECT_FALSE(f.output->Step()) << "nothing flows before start";
  ASSERT_TRUE(f.writer->start());
  ASSERT_TRUE(f.output->Step());
  ASSERT_TRUE(f.output->Step());
  // Two buffers of 1024 frames with two channels each, 4096 floats.
  EXPECT_EQ(f.shared.samples.size(), 2u * 1024 * 2);
  EXPECT_EQ(f.shared.samples.back(), 0.25f);
  EXPECT_EQ(feed.frames, (std::vector<unsigned int>{1024, 1024}));
  EXPECT_EQ(f.writer->getNumFramesPadding(), 0);
  EXPECT_EQ(f.writer->getNumFramesPaddingsSeconds(), 0.0);

  EXPECT_TRUE(f.writer->pause());
  EXPECT_FALSE(f.output->Step());
  EXPECT_TRUE(f.writer->start()) << "a paused stream stays open";

  f.writer->stop();
  EXPECT_FALSE(f.output->isStreamOpen());
  EXPECT_FALSE(f.writer->start()) << "a stopped stream is closed until the next open";
}

TEST(RtAudioWriter, ClockedStreamRunsUntilStopped) {
  WriterFixture f;
  Feed feed;
  ASSERT_TRUE(f.writer->open(2, 48000, "Speakers", &Feed::Callback, nullptr, &feed));
  ASSERT_TRUE(f.writer->start());
  // Only after start: the clock thread ends at once if the stream is not running.
  f.output->StartClock();
  WaitForCalls(feed, 3);
  f.writer->stop();
  // Stopping closes the stream, which joins the clock thread, so this count is final. The 50 ms
  // wait covers more than two buffers of 1024 / 48000 = 21 ms.
  const size_t calls = feed.Calls();
  EXPECT_GE(calls, 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(feed.Calls(), calls);
}

TEST(RtAudioWriter, FallsBackToTimerFeeds) {
  struct Case {
    const char* name;
    int channels;
    int rate;
    const char* device;
    int ownerChannels;  // what the owner's callback writes per frame
    // A tenth of a second at the rate in use: 4800 at 48 kHz, 4410 at 44.1 kHz. The unknown device
    // is asked for one channel while its owner writes two, so the scratch buffer needs 4410 * 2 =
    // 8820 floats.
    unsigned int expectedFrames;
    const char* errorPrefix;
  };
  // Empty identifier and more than 8 channels: the fixed 48 kHz stereo feed. A device the
  // library refuses: the requested rate, with room for the stereo the owner falls back to.
  const Case cases[] = {
      {"empty-id", 2, 48000, "", 2, 4800, ""},
      {"unknown-device", 1, 44100, "Headphones", 2, 4410, "Exception catched opening stream:"},
      {"ten-channels", 10, 48000, "Speakers", 2, 4800, ""},
      {"too-many-for-device", 6, 48000, "Speakers", 6, 4800, "Exception catched opening stream:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterFixture f;
    Feed feed;
    feed.channelsWritten = c.ownerChannels;
    // False means that no device stream was opened, not that the writer is unusable; start
    // succeeds below.
    EXPECT_FALSE(f.writer->open(c.channels, c.rate, c.device, &Feed::Callback, nullptr, &feed));
    EXPECT_TRUE(f.writer->isTimerMode());
    // rfind from position 0 tests for a prefix. An empty prefix matches any text, so those rows do
    // not check the error.
    EXPECT_EQ(f.writer->getErrorText().rfind(c.errorPrefix, 0), 0u) << f.writer->getErrorText();
    EXPECT_EQ(feed.Calls(), 0u) << "the timer waits for start";
    ASSERT_TRUE(f.writer->start());
    WaitForCalls(feed, 2);
    f.writer->stop();
    std::lock_guard<std::mutex> lock(feed.mutex);
    ASSERT_GE(feed.frames.size(), 2u);
    for (size_t i = 0; i < feed.frames.size(); ++i) {
      EXPECT_EQ(feed.frames[i], c.expectedFrames);
      // The timer feed reports an underflow on every call, which lets the owner's callback tell it
      // from an ordinary device call.
      EXPECT_EQ(feed.statuses[i], kAudioStatusOutputUnderflow);
    }
    EXPECT_TRUE(f.shared.samples.empty()) << "timer samples are thrown away";
  }
}

TEST(RtAudioWriter, FailedStartIsReportedWithTheLibrarysText) {
  WriterFixture f;
  Feed feed;
  // The driver reads this text when started, so open still succeeds and only start fails.
  f.shared.failStart = "device busy";
  ASSERT_TRUE(f.writer->open(2, 48000, "Speakers", &Feed::Callback, nullptr, &feed));
  EXPECT_FALSE(f.writer->start());
  EXPECT_EQ(f.writer->getErrorText(), "Exception catched starting stream:device busy");
}

TEST(RtAudioWriter, DeviceQueriesMatchByIdentifier) {
  WriterFixture f;
  f.shared.devices.push_back(NullAudioOutput::Device("Mute", 0));
  f.shared.defaultDevice = 0;
  auto speakers = f.writer->getDefaultDeviceInfo();
  ASSERT_TRUE(speakers);
  EXPECT_EQ(speakers->name, "Speakers");
  ASSERT_TRUE(f.writer->getDeviceInfoById("Surround"));
  EXPECT_EQ(f.writer->getDeviceInfoById("Surround")->outputChannels, 8u);
  EXPECT_TRUE(f.writer->getDeviceInfoById("Mute")) << "an unusable device is logged and returned";
  EXPECT_FALSE(f.writer->getDeviceInfoById("Nowhere"));

  // The default device is still in the table, but one that could not be probed must not be
  // returned as the default.
  f.shared.devices[0].probed = false;
  EXPECT_FALSE(f.writer->getDefaultDeviceInfo());
}
