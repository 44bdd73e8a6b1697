/*
 * Exercises the AVPlayer base class through a minimal subclass. The first test pins the default
 * Target and Status values and shows that the three callables given at construction answer
 * SyncType and SyncTime and receive what is passed to Update. The second builds a player from null
 * callables and expects each of these calls to throw.
 */
#include "Player/AVPlayer.h"

#include <gtest/gtest.h>

#include "Base/BVException.h"

namespace {

class TestPlayer : public AVPlayer {
 public:
  using AVPlayer::AVPlayer;
  // The overrides do nothing, so whatever the tests observe comes from AVPlayer itself.
  void Seek(Target&, double) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Step(TimeKey&, int) override {}
};

}  // namespace

TEST(AVPlayer, DefaultsAndCallablesReachTheOwner) {
  const AVPlayer::Target target;
  EXPECT_EQ(target.source, nullptr);
  EXPECT_EQ(target.serial, 0u);
  EXPECT_EQ(target.start.Value(), 0.0);
  EXPECT_EQ(target.end.Value(), -1.0);
  const AVPlayer::Status status;
  EXPECT_FALSE(status.finished);
  EXPECT_EQ(status.time.Value(), 0.0);
  EXPECT_EQ(status.renderRate.Value(), 0.0);

  std::shared_ptr<AVPlayer::Status> got;
  TestPlayer player([] { return SyncType::Video; }, [] { return TimeKey(250.0); },
                    [&](std::shared_ptr<AVPlayer::Status> s) { got = s; });
  EXPECT_EQ(player.GetSpeed(), 1.0);
  player.SetSpeed(2.0);
  EXPECT_EQ(player.GetSpeed(), 2.0);
  EXPECT_EQ(player.SyncType(), SyncType::Video);
  EXPECT_EQ(player.SyncTime().Value(), 250.0);
  auto sent = std::make_shared<AVPlayer::Status>();
  player.Update(sent);
  // Compares pointers, so the callable must receive the very object passed in, not a copy.
  EXPECT_EQ(got, sent);
}

TEST(AVPlayer, EmptyCallablesFailLoudly) {
  TestPlayer player(nullptr, nullptr, nullptr);
  EXPECT_THROW(player.SyncType(), BVException);
  EXPECT_THROW(player.SyncTime(), BVException);
  EXPECT_THROW(player.Update(std::make_shared<AVPlayer::Status>()), BVException);
}
