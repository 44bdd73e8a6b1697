// The thumbnails of tasks over a real 2 s clip: decoded, rendered on the shared offscreen device
// and delivered on the service's workers.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/HostImage.h"
#include "Decoder/SourceFrameQueue.h"
#include "EnhanceTask/ScreenshotService.h"
#include "Base/ThreadName.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;

struct Delivery {
  double time = 0;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> pixels;
  std::string thread;
};

struct Collector {
  std::mutex mutex;
  std::condition_variable condition;
  std::vector<Delivery> deliveries;
  bool hold = false;  // while set, a delivery keeps its worker waiting

  static void Callback(ScreenshotResult result, void* self) {
    auto* collector = static_cast<Collector*>(self);
    Delivery delivery;
    delivery.time = result.time.Value();
    delivery.width = result.width;
    delivery.height = result.height;
    delivery.bytesPerRow = result.bytesPerRow;
    if (result.pixels) {
      const auto* bytes = static_cast<const uint8_t*>(result.pixels);
      delivery.pixels.assign(bytes, bytes + static_cast<size_t>(result.bytesPerRow) * result.height);
    }
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    delivery.thread = name;
    std::unique_lock<std::mutex> lock(collector->mutex);
    collector->deliveries.push_back(std::move(delivery));
    collector->condition.notify_all();
    collector->condition.wait(lock, [collector] { return !collector->hold; });
  }
};

// The RGBA frame the ffmpeg tool decodes at seconds, top row first.
std::vector<uint8_t> FrameAt(const std::string& path, double seconds) {
  const std::string command = "ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + path +
                              "' -frames:v 1 -f rawvideo -pix_fmt rgba -";
  std::vector<uint8_t> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return bytes;
  uint8_t buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + read);
  pclose(pipe);
  return bytes;
}

// Every filed request has finished its run (up to 20 s).
bool WaitIdle() {
  for (int i = 0; i < 2000; ++i) {
    if (DecodeManager::Instance()->PendingCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL context";
    // The application sets the output colour space at start-up.
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  }

  // A task over the 2 s clip (or a copy of it at path) from start to end; withVideo false leaves
  // the block without its video attribute.
  static std::shared_ptr<EnhanceTask> ClipTask(double start, double end, bool withVideo = true,
                                               const std::string& path = MediaFixture("h264.mp4")) {
    auto resource = std::make_shared<FFmpegResource>();
    EXPECT_TRUE(resource->Init(path));
    std::vector<std::shared_ptr<MediaAttribute>> media;
    if (withVideo) {
      media.push_back(std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{}));
    }
    media.push_back(std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{}));
    TaskAttribute attribute(resource);
    attribute.blockAttribute = BlockAttribute::Create(nullptr, TimeKey(2000.0), true, media);
    attribute.start = start;
    attribute.end = end;
    auto task = std::make_shared<EnhanceTask>(resource);
    task->GetAttribute() = attribute;
    return task;
  }
};

TEST_F(ScreenshotTest, AnOpenEndGivesTheStartAndTheLastFrameOnTheServiceWorkers) {
  auto task = ClipTask(500.0, -1.0);
  Collector collector;
  DecodeManager::Instance()->addTask({task, 100, &Collector::Callback}, &collector);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(collector.deliveries.size(), 2u);
  const Delivery& first = collector.deliveries[0];
  const Delivery& last = collector.deliveries[1];
  EXPECT_DOUBLE_EQ(first.time, 500.0);
  // The stream's end, not its first frame.
  EXPECT_NEAR(last.time, 2000.0, 50.0);
  for (const Delivery& delivery : collector.deliveries) {
    // The requested height of 100 does not scale the image.
    EXPECT_EQ(delivery.width, 64);
    EXPECT_EQ(delivery.height, 48);
    EXPECT_EQ(delivery.bytesPerRow, 64 * 4);
    EXPECT_EQ(delivery.pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(delivery.thread, KernelThreadName("ScreenShotThread"));
  }
  // testsrc2 moves: the two moments differ.
  EXPECT_NE(first.pixels, last.pixels);
  // The start image is the clip's frame at 500 ms, as the ffmpeg tool decodes it.
  const std::vector<uint8_t> reference = FrameAt(MediaFixture("h264.mp4"), 0.5);
  ASSERT_EQ(reference.size(), first.pixels.size());
  double difference = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    if (i % 4 != 3) difference += std::abs(int(reference[i]) - int(first.pixels[i]));
  }
  EXPECT_LT(difference / (64 * 48 * 3), 2.0);
}

TEST_F(ScreenshotTest, RequestsThatShootOnceOrNotAtAll) {
  struct Case {
    const char* name;
    double start;
    double end;
    bool withVideo;
    bool withCallback;
    size_t deliveries;
  };
  const Case cases[] = {
      {"start equal to end", 800.0, 800.0, true, true, 1},
      {"no video attribute", 0.0, 1000.0, false, true, 0},
      {"no callback", 0.0, 1000.0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collector collector;
    DecodeManager::Instance()->addTask({ClipTask(c.start, c.end, c.withVideo), 100,
                                        c.withCallback ? &Collector::Callback : nullptr},
                                       &collector);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(collector.deliveries.size(), c.deliveries);
  }
  // An empty task files nothing.
  DecodeManager::Instance()->addTask({nullptr, 100, &Collector::Callback}, nullptr);
  EXPECT_EQ(DecodeManager::Instance()->PendingCount(), 0u);
}

TEST_F(ScreenshotTest, ACancelledRequestDeliversNothingAndANewOneCancelsTheOld) {
  Collector collector;
  screenshot::ImageTask cancelled({ClipTask(0.0, 1000.0), 100, &Collector::Callback}, &collector);
  cancelled.Cancel();
  screenshot::generateDecodeInfo(&cancelled);
  EXPECT_TRUE(collector.deliveries.empty());

  // A new request for the same task cancels the older one between its two shots.
  auto task = ClipTask(0.0, 1000.0);
  Collector older;
  older.hold = true;
  Collector newer;
  DecodeManager::Instance()->addTask({task, 100, &Collector::Callback}, &older);
  {
    std::unique_lock<std::mutex> lock(older.mutex);
    ASSERT_TRUE(older.condition.wait_for(lock, std::chrono::seconds(20), [&] { return !older.deliveries.empty(); }));
  }
  DecodeManager::Instance()->addTask({task, 100, &Collector::Callback}, &newer);
  {
    std::lock_guard<std::mutex> guard(older.mutex);
    older.hold = false;
  }
  older.condition.notify_all();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(older.deliveries.size(), 1u) << "the older request went on after the newer one came";
  EXPECT_EQ(newer.deliveries.size(), 2u);
}

// A shot waits on its decoder's queue; a decoder that delivers nothing more must not keep it,
// nor the shutdown that joins it, waiting: the cancel ends the wait.
TEST(ScreenshotTask, ACancelEndsTheWaitForAFrameThatNeverComes) {
  for (const bool cancelFirst : {false, true}) {
    SCOPED_TRACE(cancelFirst ? "cancelled before the wait" : "cancelled during the wait");
    screenshot::ImageTask task(TaskInfo{}, nullptr);
    auto queue = std::make_shared<SourceFrameQueue>(2);
    if (cancelFirst) task.Cancel();
    task.WatchQueue(queue);
    std::promise<bool> ended;
    std::thread waiter([&] { ended.set_value(queue->Pop(static_cast<unsigned long long*>(nullptr))->GetFlag()); });
    std::future<bool> end = ended.get_future();
    if (!cancelFirst) {
      EXPECT_EQ(end.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "nothing ended it yet";
      task.Cancel();
    }
    const bool finished = end.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) queue->SetEnabled(false);  // lets the thread end before the failure is told
    waiter.join();
    ASSERT_TRUE(finished) << "the wait outlived the cancel";
    EXPECT_TRUE(end.get()) << "an end marker, not a frame";
  }
}

// A decoder may end a request with its end marker alone, as it does when a clip that was added
// can no longer be opened, or when nothing it holds can be found after the seek: the shot ends
// with nothing delivered instead of waiting for a frame until a cancel. The clips are spoiled
// after their tasks were made (gone, as a test's folder is at its end; swapped for a FIFO, whose
// open must not wait for a writer; cut short after its index).
TEST_F(ScreenshotTest, AShotEndsWhenItsDecoderEndsTheRequestWithoutAFrame) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& path);
  };
  const Case cases[] = {
      {"gone from the disk", [](const std::string& path) { std::filesystem::remove(path); }},
      {"swapped for a FIFO",
       [](const std::string& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"cut short after its index",
       [](const std::string& path) {
         std::ifstream in(path, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         const size_t data = bytes.find("mdat");
         ASSERT_NE(data, std::string::npos);
         std::filesystem::resize_file(path, data + 4 + 100);
       }},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index first, so that a cut file still opens.
    const std::string path = folder / (std::to_string(&c - cases) + ".mp4");
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + MediaFixture("h264.mp4") +
                                "' -c copy -movflags +faststart '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Collector collector;
    screenshot::ImageTask shot({ClipTask(0.0, 1000.0, true, path), 100, &Collector::Callback}, &collector);
    c.spoil(path);
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::thread worker([&] {
      screenshot::generateDecodeInfo(&shot);
      ended.set_value();
    });
    const bool finished = end.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
      // Ends the wait and a FIFO's open, so that the failure is told.
      shot.Cancel();
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    worker.join();
    EXPECT_TRUE(finished) << "the shot did not end with its request";
    EXPECT_TRUE(collector.deliveries.empty());
  }
}

TEST_F(ScreenshotTest, ATaskAsksForItsThumbnailsAndSendsThemAsEvents) {
  EventRecorder recorder;
  auto task = ClipTask(0.0, 1500.0);
  recorder.Attach(task);
  task->RequestScreenshot();
  ASSERT_TRUE(recorder.WaitForShots(2, 20));
  auto shots = recorder.Shots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0]->time, 0u);
  EXPECT_EQ(shots[1]->time, 1500u);
  for (const auto& shot : shots) {
    EXPECT_EQ(shot->task, task);
    EXPECT_EQ(shot->width, 64);
    EXPECT_EQ(shot->height, 48);
    EXPECT_TRUE(shot->pixels);
    EXPECT_TRUE(shot->image);
  }
  ASSERT_TRUE(WaitIdle());
  task->ClearEventTargets();
}

// The application's quit: Shutdown waits for the shot in flight, which delivers no more, and
// refuses later requests. In a process of its own, as the manager stays shut for good.
TEST_F(ScreenshotTest, ShutdownWaitsForTheShotInFlightAndRefusesLaterRequests) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Collector collector;
        collector.hold = true;
        DecodeManager::Instance()->addTask({ClipTask(0.0, 1000.0), 100, &Collector::Callback}, &collector);
        {
          std::unique_lock<std::mutex> lock(collector.mutex);
          if (!collector.condition.wait_for(lock, std::chrono::seconds(20), [&] { return !collector.deliveries.empty(); }))
            std::exit(2);
        }
        std::atomic<bool> returned{false};
        std::thread quitting([&] {
          DecodeManager::Shutdown();
          returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (returned) std::exit(3);  // returned while a worker was still delivering
        {
          std::lock_guard<std::mutex> guard(collector.mutex);
          collector.hold = false;
        }
        collector.condition.notify_all();
        quitting.join();
        if (collector.deliveries.size() != 1) std::exit(4);  // the second shot was cancelled
        Collector late;
        DecodeManager::Instance()->addTask({ClipTask(0.0, 1000.0), 100, &Collector::Callback}, &late);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!late.deliveries.empty() || DecodeManager::Instance()->PendingCount() != 0) std::exit(5);
        DecodeManager::Shutdown();  // again: nothing left to do
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
