/*
 * Drives ProgressBase through its setters and checks what a callback receives from Notify.
 * Recorder builds a callback that stores a snapshot of the report in a vector owned by the test
 * and gives back a fixed answer, which Notify must return. The tests then compare the snapshots,
 * since the report itself has moved on by that time. They also fix the rules for a missing
 * callback, for clearing the message and for copying a report.
 */
#include "Base/ProgressBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A derived report with the inherited constructors, used to show that the callback gets the object
// itself and not a sliced base copy.
class PluginLoadingProgress : public ProgressBase {
 public:
  using ProgressBase::ProgressBase;
  std::string pluginName;
};

// What the callback saw at each notification.
struct Seen {
  const ProgressBase* report;
  void* userData;
  int state;
  int current;
  int total;
  std::string message;
  bool hadMessage;
};

// The returned callback keeps a reference to seen, so the vector must outlive each report that
// holds the callback.
ProgressCallback Recorder(std::vector<Seen>& seen, bool answer) {
  return [&seen, answer](const ProgressBase* report, void* userData) {
    Seen s{report, userData, report->GetProgress(), 0, 0, report->GetMessage(), report->HasMessage()};
    report->GetCounts(s.current, s.total);
    seen.push_back(s);
    return answer;
  };
}

TEST(ProgressBaseTest, ReportWithoutCallbackNotifiesTrueAndStartsEmpty) {
  ProgressBase report(nullptr, nullptr);
  EXPECT_TRUE(report.Notify());
  // Starting at -1 proves that GetCounts really writes the zeros.
  int current = -1, total = -1;
  report.GetCounts(current, total);
  EXPECT_EQ(report.GetProgress(), 0);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(total, 0);
  EXPECT_FALSE(report.HasMessage());
  EXPECT_EQ(report.GetMessage(), "");
}

TEST(ProgressBaseTest, JobSequenceReachesTheCallbackWithItsAnswer) {
  std::vector<Seen> seen;
  int userData = 0;
  PluginLoadingProgress report(Recorder(seen, false), &userData);

  report.SetProgress(1);
  EXPECT_FALSE(report.Notify());
  report.SetCounts(1, 3);
  report.SetProgress(2);
  // The message has to be set last, because SetCounts and SetProgress both clear it. The third
  // notification follows SetProgress(3) directly and so carries no message.
  report.SetMessage("loading blur");
  EXPECT_FALSE(report.Notify());
  report.SetProgress(3);
  report.Notify();

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].report, &report);
  EXPECT_EQ(seen[0].userData, &userData);
  EXPECT_EQ(seen[0].state, 1);
  EXPECT_EQ(seen[1].state, 2);
  EXPECT_EQ(seen[1].current, 1);
  EXPECT_EQ(seen[1].total, 3);
  EXPECT_TRUE(seen[1].hadMessage);
  EXPECT_EQ(seen[1].message, "loading blur");
  EXPECT_EQ(seen[2].state, 3);
  EXPECT_FALSE(seen[2].hadMessage);
  EXPECT_NE(dynamic_cast<const PluginLoadingProgress*>(seen[2].report), nullptr);
}

TEST(ProgressBaseTest, SettingStateOrCountsClearsTheMessage) {
  ProgressBase report(nullptr, nullptr);
  report.SetMessage("step");
  report.SetProgress(2);
  EXPECT_FALSE(report.HasMessage());
  report.SetMessage("step");
  report.SetCounts(2, 5);
  EXPECT_FALSE(report.HasMessage());
  report.SetMessage("step");
  EXPECT_EQ(report.GetMessage(), "step");
}

TEST(ProgressBaseTest, CopySharesTheReceiverButNoState) {
  std::vector<Seen> seen;
  int userData = 0;
  ProgressBase original(Recorder(seen, true), &userData);
  original.SetCounts(1, 4);
  original.SetMessage("first");

  ProgressBase copy(original);
  EXPECT_EQ(copy.GetMessage(), "first");
  // Changing the copy must leave the original at 1 of 4.
  copy.SetCounts(3, 9);
  int current = 0, total = 0;
  original.GetCounts(current, total);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(original.GetMessage(), "first");

  EXPECT_TRUE(copy.Notify());
  EXPECT_TRUE(original.Notify());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].report, &copy);
  EXPECT_EQ(seen[0].current, 3);
  EXPECT_EQ(seen[1].report, &original);
  EXPECT_EQ(seen[0].userData, seen[1].userData);
}

}  // namespace
