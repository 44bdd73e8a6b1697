/*
 * Drives a ProcessingLog through its span, fps, message and callback calls and checks the record
 * it keeps and what reaches the callbacks. Real sleeps give the spans a known least length, so
 * most times are checked from below only; machine load can stretch them but not shorten them.
 * Locals captured by reference collect what the callbacks receive.
 */
#include "common/ImageAI/ProcessingLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(ProcessingLogTest, SpansAreStoredAndFrameOutputPublishesTheLatestOfAllTypes) {
  ProcessingLog log;
  std::vector<ProcessingLog::Info> published;

  // Ending a span that never started stores 0, and without a callback nothing is published.
  log.EndTime(ProcessingLog::Inference);
  log.EndTime(ProcessingLog::FrameOutput);
  EXPECT_EQ(log.GetInfo().inferenceMs, 0);

  log.SetInfoCallback([&](ProcessingLog::Info info) { published.push_back(info); });
  // Spans of an earlier frame stay in the record.
  log.StartTime(ProcessingLog::PreInference);
  SleepMs(30);
  log.EndTime(ProcessingLog::PreInference);
  log.StartTime(ProcessingLog::FrameOutput);
  for (ProcessingLog::TimeType type : {ProcessingLog::Inference, ProcessingLog::PostInferenceWait,
                                       ProcessingLog::PostInferenceHandle}) {
    // These three open inside the FrameOutput span, so the single 30 ms sleep below counts for all
    // four.
    log.StartTime(type);
  }
  SleepMs(30);
  log.EndTime(ProcessingLog::Inference);
  log.EndTime(ProcessingLog::PostInferenceWait);
  log.EndTime(ProcessingLog::PostInferenceHandle);
  log.SetFPS(ValueKey(29.97));
  // Four ended spans and a new fps have not published anything: that waits for the end of
  // FrameOutput.
  EXPECT_TRUE(published.empty());
  log.EndTime(ProcessingLog::FrameOutput);

  ASSERT_EQ(published.size(), 1u);
  const ProcessingLog::Info& info = published[0];
  EXPECT_GE(info.preInferenceMs, 30);
  EXPECT_GE(info.inferenceMs, 30);
  EXPECT_GE(info.postWaitMs, 30);
  EXPECT_GE(info.postHandleMs, 30);
  EXPECT_GE(info.frameOutputMs, 30);
  EXPECT_DOUBLE_EQ(info.fps.Value(), 29.97);
  EXPECT_EQ(log.GetInfo().inferenceMs, info.inferenceMs);
}

TEST(ProcessingLogTest, StartingASpanAgainRestartsIt) {
  ProcessingLog log;
  log.StartTime(ProcessingLog::Inference);
  SleepMs(300);
  log.StartTime(ProcessingLog::Inference);
  log.EndTime(ProcessingLog::Inference);
  // A span still measured from the first start would read at least 300; the restarted one has 250
  // ms of room for a slow machine.
  EXPECT_LT(log.GetInfo().inferenceMs, 250);
}

TEST(ProcessingLogTest, DisabledLogRecordsNothingButStillForwardsMessages) {
  ProcessingLog log;
  std::vector<ProcessingLog::Message> messages;
  int publications = 0;
  log.SetMessageCallback([&](ProcessingLog::Message message) { messages.push_back(message); });
  log.SetInfoCallback([&](ProcessingLog::Info) { ++publications; });

  log.SendMessage("Start inference.", 0);
  // Set while the log is enabled, so the 0.0 at the end shows that this 25 is gone too, not just
  // that the later 50 was ignored.
  log.SetFPS(ValueKey(25.0));
  log.Disable();
  log.SendMessage("Model loading failed: k. Error: broken", 3);
  log.StartTime(ProcessingLog::FrameOutput);
  log.EndTime(ProcessingLog::FrameOutput);
  log.SetFPS(ValueKey(50.0));

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].level, 0);
  EXPECT_EQ(messages[0].text, "Start inference.");
  EXPECT_EQ(messages[1].level, 3);
  EXPECT_EQ(messages[1].text, "Model loading failed: k. Error: broken");
  EXPECT_EQ(publications, 0);
  EXPECT_DOUBLE_EQ(log.GetInfo().fps.Value(), 0.0);  // a default record once disabled
}

TEST(ProcessingLogTest, ACallbackMayReplaceItselfWhileRunning) {
  ProcessingLog log;
  int first = 0;
  int second = 0;
  // The setter is entered from within SendMessage, so a plain mutex held across the callback would
  // hang here.
  log.SetMessageCallback([&](ProcessingLog::Message) {
    ++first;
    log.SetMessageCallback([&](ProcessingLog::Message) { ++second; });
  });
  log.SendMessage("a", 0);
  log.SendMessage("b", 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
