// How the media decoder turns requests into tasks and schedules them: the pipeline of each task
// is replaced by a recorder, so these cases see only the order, bounds and end of the tasks.
#include "Decoder/FFmpegDecoder/MediaDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoStream.h"
#include "SecureThread/SecureThread.h"
#include "support/MediaFixtures.h"

namespace {

// Each fixture is opened once and shared by later calls. A failed Init is stored as null too, so
// it is not tried again, while a fixture without a path returns null and leaves no entry.
std::shared_ptr<FFmpegResource> OpenedResource(const std::string& fixture) {
  static std::map<std::string, std::shared_ptr<FFmpegResource>> opened;
  auto found = opened.find(fixture);
  if (found != opened.end()) return found->second;
  const std::string path = MediaFixture(fixture);
  if (path.empty()) return nullptr;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path)) resource.reset();
  opened[fixture] = resource;
  return resource;
}

// Takes the first video stream; at(0) throws when the resource has none, so callers assert the
// resource first.
std::shared_ptr<FileHandle> VideoHandle(const std::shared_ptr<FFmpegResource>& resource) {
  return resource->CreateFileHandle(resource->VideoStreams().at(0)->Index());
}

// Plain values copied out of a task, so a test can compare them after the decoder has moved on to
// other tasks.
struct SeenTask {
  unsigned long long key;
  double startMs;
  double durationMs;
  bool exactStart;
  bool last;
};

// Records every task that reaches preparation and fails it (nothing is decoded). A closed gate
// holds the worker inside the first preparation until the test opens it.
class RecordingDecoder : public MediaDecoder {
 public:
  // The gate opens first so that a worker held in PrepareTask can leave it. Stop is called here,
  // while the mutex, the condition and the PrepareTask override still exist; once this body ends,
  // a virtual call would no longer reach the override.
  ~RecordingDecoder() override {
    OpenGate();
    MediaDecoder::Stop();
  }

  // Close it before Start to hold the first task; a preparation that has already passed its wait
  // is not affected.
  void CloseGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = false;
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = true;
    changed_.notify_all();
  }
  // Counts every task since construction, not since the last call. It returns while the worker may
  // still be held at the gate, because PrepareTask announces a task before it waits; false means
  // ten seconds went by.
  bool WaitEntered(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
  }
  // Returns a copy made under the lock, since the worker may still be appending.
  std::vector<SeenTask> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Set it before Start: tests write it without the lock.
  int framesPerTask = 0;  // what a task counts as delivered

 protected:
  bool PrepareTask() override {
    std::unique_lock<std::mutex> lock(mutex_);
    const Task& task = *currentTask_;
    seen_.push_back({task.key, task.startTime.Value(), task.duration.Value(), task.exactStart, task.last});
    changed_.notify_all();
    // The wait gives up the mutex while it blocks, so WaitEntered, Seen and OpenGate can still
    // take it while the worker is held.
    changed_.wait(lock, [&] { return gateOpen_; });
    // Set even though the task fails, because the cases about dropped and held-back ranges depend
    // on whether the earlier task delivered anything.
    frameCount_ = framesPerTask;
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool gateOpen_ = true;
  std::vector<SeenTask> seen_;
};

// Polls for at least ten seconds (2000 waits of 5 ms) before giving up. Idle does not mean that
// every range is done: with a paused consumer the decoder is idle while ranges are still waiting.
bool WaitIdle(MediaDecoder& decoder) {
  for (int i = 0; i < 2000; ++i) {
    if (decoder.IsIdle()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Bounds are in milliseconds and keep the order given, so a reverse range is written with its
// later time first.
DecodeRanges Ranges(std::initializer_list<std::pair<double, double>> list) {
  DecodeRanges ranges;
  for (const auto& r : list) ranges.emplace_back(TimeKey(r.first), TimeKey(r.second));
  return ranges;
}

}  // namespace

// This case uses the decoder that the resource creates, not the recorder, so real frames reach the
// queue.
TEST(MediaDecoderTest, ResourceDecidesWhetherItCanBeDecodedAndAFreshDecoderIsIdle) {
  std::shared_ptr<FFmpegResource> resource = OpenedResource("h264.mp4");
  ASSERT_TRUE(resource);
  std::shared_ptr<IDecoder> decoder = resource->CreateDecoder();
  ASSERT_TRUE(std::dynamic_pointer_cast<MediaDecoder>(decoder));
  EXPECT_TRUE(decoder->SetResource(resource));
  EXPECT_FALSE(decoder->SetResource(nullptr));
  EXPECT_TRUE(decoder->IsIdle());
  EXPECT_FALSE(decoder->IsCurrentTask(1));

  // The request ends with its marker.
  auto output = std::make_shared<SourceFrameQueue>(8);
  DecodeRanges ranges = Ranges({{0, 200}});
  ASSERT_TRUE(decoder->Start(1, resource, VideoHandle(resource), nullptr, output, &ranges, DecodeOptions{}));
  // The flagged entry ends the loop without being counted, so a count above zero proves that
  // pictures came before the marker.
  int frames = 0;
  while (!output->Pop(1ULL)->GetFlag()) ++frames;
  EXPECT_GT(frames, 0);
}

TEST(MediaDecoderTest, RequestsBecomeTasksWithTheirBoundsAndEndWithTheirMarker) {
  struct Case {
    const char* name;
    const char* fixture;
    DecodeRanges ranges;
    DecodeOptions options;
    std::vector<SeenTask> expected;  // key is 7 throughout
  };
  DecodeOptions exact;
  exact.exactStart = true;
  DecodeOptions reverse;
  reverse.reverse = true;
  DecodeOptions reverseDeint = reverse;
  reverseDeint.deinterlace = true;
  // Forward {600, 200} is put in order: start 200, duration 400. Reverse {1900, 900} gives 1900 -
  // 50 = 1850 for the first task and leaves 1850 - 900 = 950 for the second, which has exactStart
  // set although the options do not ask for it. Deinterlaced {1030, 1000} keeps its start and
  // grows from 30 to 200 ms. Only the final task of a request is marked last.
  const std::vector<Case> cases = {
      {"forward ranges; only the first keeps the caller's exact start",
       "h264.mp4", Ranges({{0, 400}, {400, 800}}), exact, {{7, 0, 400, true, false}, {7, 400, 400, true, true}}},
      {"forward ranges without exact start", "h264.mp4", Ranges({{600, 200}}), DecodeOptions{},
       {{7, 200, 400, false, true}}},
      {"a reverse range longer than a chunk is split off its newest 50 ms", "h264.mp4", Ranges({{1900, 900}}), reverse,
       {{7, 1850, 50, false, false}, {7, 900, 950, true, true}}},
      {"a short reverse range that is deinterlaced grows to 200 ms", "h264.mp4", Ranges({{1030, 1000}}), reverseDeint,
       {{7, 1000, 200, false, true}}},
      {"a reverse range that runs forwards is refused", "h264.mp4", Ranges({{1000, 1500}, {0, 100}}), reverse, {}},
      {"a still image has one task at 0", "still.png", Ranges({{500, 900}, {900, 1300}}), DecodeOptions{},
       {{7, 0, 0, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<FFmpegResource> resource = OpenedResource(c.fixture);
    ASSERT_TRUE(resource);
    auto output = std::make_shared<SourceFrameQueue>(8);
    RecordingDecoder decoder;
    // Start gets a pointer to the ranges and can rewrite them, so it works on a copy of the
    // constant case.
    DecodeRanges ranges = c.ranges;
    ASSERT_TRUE(decoder.Start(7, resource, VideoHandle(resource), nullptr, output, &ranges, c.options));
    ASSERT_TRUE(WaitIdle(decoder));
    const std::vector<SeenTask> seen = decoder.Seen();
    // Must stop the case on a mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(seen.size(), c.expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].key, 7u);
      EXPECT_NEAR(seen[i].startMs, c.expected[i].startMs, 1e-6) << i;
      EXPECT_NEAR(seen[i].durationMs, c.expected[i].durationMs, 1e-6) << i;
      EXPECT_EQ(seen[i].exactStart, c.expected[i].exactStart) << i;
      EXPECT_EQ(seen[i].last, c.expected[i].last) << i;
    }
    // Holds for the refused request as well: without a single task, the queue must still be
    // completed for its key, or a consumer would wait for an end that never comes.
    EXPECT_TRUE(output->IsComplete(7));
  }
}

TEST(MediaDecoderTest, ReversePreparationRewritesTheCallersFirstRange) {
  std::shared_ptr<FFmpegResource> resource = OpenedResource("h264.mp4");
  ASSERT_TRUE(resource);
  RecordingDecoder decoder;
  DecodeOptions options;
  options.reverse = true;
  // The first range is 100 ms long and is split at 1000 - 50 = 950. The second is 900 ms long and
  // stays whole, since only the first range is split.
  DecodeRanges ranges = Ranges({{1000, 900}, {900, 0}});
  decoder.Start(1, resource, VideoHandle(resource), nullptr, std::make_shared<SourceFrameQueue>(8), &ranges, options);
  // Checked without waiting for the worker, so the rewriting has to be finished when Start
  // returns.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], DecodeRange(TimeKey(1000.0), TimeKey(950.0)));
  EXPECT_EQ(ranges[1], DecodeRange(TimeKey(950.0), TimeKey(900.0)));
  EXPECT_EQ(ranges[2], DecodeRange(TimeKey(900.0), TimeKey(0.0)));
}

TEST(MediaDecoderTest, ANewerRequestDropsTheMiddleRangesOfAnOlderOne) {
  std::shared_ptr<FFmpegResource> resource = OpenedResource("h264.mp4");
  ASSERT_TRUE(resource);
  auto output = std::make_shared<SourceFrameQueue>(8);
  RecordingDecoder decoder;
  decoder.framesPerTask = 1;
  // Holds the worker in the range from 0 to 100 while the newer request arrives.
  decoder.CloseGate();
  DecodeRanges older = Ranges({{0, 100}, {100, 200}, {200, 300}, {300, 400}});
  decoder.Start(1, resource, VideoHandle(resource), nullptr, output, &older, DecodeOptions{});
  // Without this wait the newer request could come before the older one has begun, and the tasks
  // seen would depend on timing.
  ASSERT_TRUE(decoder.WaitEntered(1));
  DecodeRanges newer = Ranges({{1000, 1100}});
  decoder.Start(2, resource, VideoHandle(resource), nullptr, output, &newer, DecodeOptions{});
  // Both keys are current here: one task is in preparation and the other request is queued behind
  // it.
  EXPECT_TRUE(decoder.IsCurrentTask(1));
  EXPECT_TRUE(decoder.IsCurrentTask(2));
  decoder.OpenGate();
  ASSERT_TRUE(WaitIdle(decoder));

  const std::vector<SeenTask> seen = decoder.Seen();
  // Of the older request, the range already begun and the last one remain; those starting at 100
  // and 200 are dropped.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].key, 1u);
  EXPECT_EQ(seen[0].startMs, 0.0);
  EXPECT_EQ(seen[1].key, 1u);  // the older request's last range still ends it
  EXPECT_EQ(seen[1].startMs, 300.0);
  EXPECT_EQ(seen[2].key, 2u);
  EXPECT_EQ(seen[2].startMs, 1000.0);
  EXPECT_TRUE(output->IsComplete(2));
}

TEST(MediaDecoderTest, APausedConsumerHoldsBackTheNextRangeUnlessTheFirstDeliveredNothing) {
  std::shared_ptr<FFmpegResource> resource = OpenedResource("h264.mp4");
  ASSERT_TRUE(resource);
  for (int delivered : {1, 0}) {
    SCOPED_TRACE(delivered);
    // The flag and the pointer are captured by reference and declared before the decoder, so they
    // are destroyed after it and its worker.
    std::atomic<bool> running{false};
    SecureThread* registered = nullptr;
    DecoderStateQuery query;
    query.isRunning = [&] { return running.load(); };
    query.registerWorker = [&](SecureThread* worker, bool add) { registered = add ? worker : nullptr; };
    RecordingDecoder decoder;
    decoder.framesPerTask = delivered;
    decoder.SetStateQuery(query);
    // Requires that SetStateQuery registers the worker before it returns; the pointer is needed
    // below to wake it.
    ASSERT_NE(registered, nullptr);

    DecodeRanges ranges = Ranges({{0, 100}, {100, 200}, {200, 300}});
    decoder.Start(3, resource, VideoHandle(resource), nullptr, std::make_shared<SourceFrameQueue>(8), &ranges,
                  DecodeOptions{});
    ASSERT_TRUE(WaitIdle(decoder));
    // After a range that delivered a frame, nothing more runs while paused. After an empty first
    // range one more is let through, but not a third, although the second was empty too.
    EXPECT_EQ(decoder.Seen().size(), delivered ? 1u : 2u);
    EXPECT_TRUE(decoder.IsCurrentTask(3));

    // The flag changes before the wake-up; a worker woken earlier would still find the consumer
    // paused and go on waiting.
    running = true;
    registered->WakeWaiters();
    // The decoder is already idle at this point, so WaitIdle alone could return before the
    // remaining ranges have started.
    ASSERT_TRUE(decoder.WaitEntered(3));
    ASSERT_TRUE(WaitIdle(decoder));
    EXPECT_EQ(decoder.Seen().size(), 3u);
  }
}

TEST(MediaDecoderTest, ARequestWithoutItsPartsResetsTheDecoder) {
  std::shared_ptr<FFmpegResource> resource = OpenedResource("h264.mp4");
  ASSERT_TRUE(resource);
  RecordingDecoder decoder;
  DecodeRanges none;
  // Start reports true for an empty range list, and below for a missing file handle, yet neither
  // request yields a task.
  EXPECT_TRUE(decoder.Start(4, resource, VideoHandle(resource), nullptr, std::make_shared<SourceFrameQueue>(8), &none,
                            DecodeOptions{}));
  DecodeRanges some = Ranges({{0, 100}});
  EXPECT_TRUE(decoder.Start(5, resource, nullptr, nullptr, std::make_shared<SourceFrameQueue>(8), &some, DecodeOptions{}));
  ASSERT_TRUE(WaitIdle(decoder));
  EXPECT_TRUE(decoder.Seen().empty());
  EXPECT_FALSE(decoder.IsCurrentTask(4));
}
