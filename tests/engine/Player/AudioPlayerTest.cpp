/*
 * Drives an AudioPlayer on a null output through a burst of seeks, play and pause, then through
 * Stop and a single step. Commands take effect asynchronously, so the test polls with Eventually
 * and guards the collected reports with a mutex.
 */
#include "Player/AudioPlayer/AudioPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Decoder/FrontEnd/SimpleSource.h"
#include "Player/AudioPlayer/AudioRender.h"
#include "PlayerFixtures.h"
#include "engine/Audio/NullAudioOutput.h"

TEST(AudioPlayer, CoalescedSeeksReleaseTheOlderSourcesAndPlayTheNewest) {
  NullAudioOutput::Shared shared;
  shared.devices = {NullAudioOutput::Device("null", 2, true)};
  auto driver = std::make_unique<NullAudioOutput>(shared);
  // Taken before the move below, which hands the driver to the player; the test still needs it to
  // step the device.
  NullAudioOutput* output = driver.get();
  // The mutex and the reports are declared before the player, so they are destroyed after it and
  // the callback's references stay valid.
  std::mutex mutex;
  std::vector<AVPlayer::Status> reports;
  AudioPlayer player([] { return SyncType::Audio; }, [] { return TimeKey(0.0); },
                     [&](std::shared_ptr<AVPlayer::Status> status) {
                       std::lock_guard<std::mutex> lock(mutex);
                       reports.push_back(*status);
                     },
                     std::move(driver));

  // Sources without a decoder: each has taken its serial and ended it, so no wait blocks.
  std::vector<std::shared_ptr<SimpleSource>> sources;
  for (uint64_t serial = 1; serial <= 3; ++serial) {
    auto source = std::make_shared<SimpleSource>(nullptr);
    source->EndRequest(serial);
    AVPlayer::Target target;
    target.source = source;
    target.serial = serial;
    // Serial 3, for example, covers 3000 to 3500 ms.
    target.start = 1000.0 * serial;
    target.end = 1000.0 * serial + 500.0;
    player.Seek(target, 0.0);
    sources.push_back(source);
  }
  player.Play();
  player.Pause();
  player.Play();

  ASSERT_TRUE(Eventually([&] { return output->Step(); })) << "the newest command, play, runs after the seek";
  for (uint64_t serial = 1; serial <= 3; ++serial)
    EXPECT_EQ(sources[serial - 1]->AcknowledgedSerial(), serial) << "every superseded source is released";
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(reports.empty());
    // The first report already belongs to serial 3, so the superseded seeks never reported
    // anything.
    EXPECT_EQ(reports.front().serial, 3u);
    EXPECT_EQ(reports.front().time.Value(), 3000.0);
  }

  // Stop drops what is pending; the fresh thread takes the next command.
  player.Stop();
  player.Pause();
  // Waits until the pause has taken hold, which shows as a device that no longer steps.
  ASSERT_TRUE(Eventually([&] { return !output->Step(); }));
  // Lies inside the last target's 3000 to 3500 ms. It is a named variable because Step takes its
  // TimeKey by non-const reference.
  TimeKey stepTo(3200.0);
  player.Step(stepTo, 5);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return reports.back().time.Value() == 3200.0;
  }));
}
