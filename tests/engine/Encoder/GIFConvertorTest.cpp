#include "Encoder/GIFConvertor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "AudioTestSupport.h"
#include "support/FreshProcess.h"

namespace {

using audiotest::RunTool;

// 30 frames at 120 per second: most frames fall into the hundredth of the one before.
const std::string& FastSource() {
  static TempFolder folder;
  static std::string path = folder / "fast.mp4";
  static bool made = RunTool("-f lavfi -i testsrc2=size=64x48:rate=120:duration=0.25 -c:v libx264 -preset ultrafast '" +
                             path + "'");
  EXPECT_TRUE(made);
  return path;
}

std::vector<int64_t> PacketStamps(const std::string& path) {
  std::vector<int64_t> stamps;
  std::string text = ToolOutput("ffprobe -v error -show_entries packet=pts -of csv=p=0 '" + path + "'");
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) stamps.push_back(std::atoll(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return stamps;
}

bool LoopsForever(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Application extension NETSCAPE2.0, sub-block 1, loop count 0.
  return bytes.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)) != std::string::npos;
}

// Quiet libavfilter's palette statistics for the test's run; the level is process-wide.
class GIFConvertorTest : public encodertest::EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    savedLevel_ = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
  }
  void TearDown() override {
    av_log_set_level(savedLevel_);
    EncoderTest::TearDown();
  }
  int savedLevel_ = 0;
};

TEST_F(GIFConvertorTest, EveryLevelWritesALoopingGifWithEveryFrameOnRisingStamps) {
  TempFolder folder;
  const std::string source = FastSource();
  GIFConvertor convertor;
  std::vector<std::pair<float, float>> reports;
  std::vector<bool> finished;
  convertor.SetCallbacks([&](float progress, float fps) { reports.emplace_back(progress, fps); },
                         [&](bool ok) { finished.push_back(ok); });
  EXPECT_TRUE(convertor.WaitResult());  // nothing taken yet
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    reports.clear();
    auto task = std::make_shared<GIFConvertor::Task>();
    task->inputPath = source;
    task->outputPath = folder / ("level" + std::to_string(level) + ".gif");
    task->level = level;
    convertor.Start(task);
    ASSERT_TRUE(convertor.WaitResult());
    EXPECT_TRUE(task->succeeded);
    EXPECT_TRUE(LoopsForever(task->outputPath));
    std::vector<int64_t> stamps = PacketStamps(task->outputPath);
    EXPECT_EQ(stamps.size(), 30u);
    for (size_t i = 1; i < stamps.size(); ++i) EXPECT_GT(stamps[i], stamps[i - 1]) << i;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(1.0f, 0.0f));
    // Levels with a palette pass report it in the first fifth; level 5 has the whole range.
    const float firstPassEnd = level == 5 ? 1.0f : 0.2f;
    EXPECT_FLOAT_EQ(reports[29].first, firstPassEnd);
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
  }
  EXPECT_EQ(finished, std::vector<bool>(5, true));
  convertor.Stop();
}

TEST_F(GIFConvertorTest, AFileWithoutVideoFailsBothWays) {
  TempFolder folder;
  const std::string audioOnly = folder / "audio.wav";
  ASSERT_TRUE(RunTool("-f lavfi -i sine=duration=0.2 '" + audioOnly + "'"));
  GIFConvertor convertor;
  for (int level : {3, 5}) {
    SCOPED_TRACE(level);
    auto task = std::make_shared<GIFConvertor::Task>();
    task->inputPath = audioOnly;
    task->outputPath = folder / "none.gif";
    task->level = level;
    convertor.Start(task);
    EXPECT_FALSE(convertor.WaitResult());
    EXPECT_FALSE(std::filesystem::exists(task->outputPath));
  }
  EXPECT_EQ(CountLog(LOG_ERR, "ExtractPalette: Could not find video stream in " + audioOnly), 1);
  EXPECT_EQ(CountLog(LOG_ERR, "Process: Failed to extract palette for: " + audioOnly), 1);
  EXPECT_EQ(CountLog(LOG_ERR, "SaveGif: No video stream."), 1);
  EXPECT_EQ(CountLog(LOG_ERR, "GIF conversion failed."), 1);
}

// A full disk, made by a file-size limit in a child process: the pass fails and leaves no file.
TEST_F(GIFConvertorTest, AWriteLimitFailsThePassAndLeavesNoFile) {
  TempFolder folder;
  const std::string source = FastSource();
  const std::string output = folder / "limited.gif";
  // In a process of its own, started afresh: the limit must not outlive the case, and the thread
  // sanitizer cannot start the pass's threads in a fork of a threaded process.
  InFreshProcess([&] {
    signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    GIFConvertor convertor;
    auto task = std::make_shared<GIFConvertor::Task>();
    task->inputPath = source;
    task->outputPath = output;
    task->level = 3;
    convertor.Start(task);
    EXPECT_FALSE(convertor.WaitResult()) << "reported success";
    convertor.Stop();
    EXPECT_FALSE(std::filesystem::exists(output)) << "left the file";
  });
  // Without the limit the same GIF is larger than it.
  GIFConvertor convertor;
  auto task = std::make_shared<GIFConvertor::Task>();
  task->inputPath = source;
  task->outputPath = output;
  task->level = 3;
  convertor.Start(task);
  ASSERT_TRUE(convertor.WaitResult());
  EXPECT_GT(std::filesystem::file_size(output), 4096u);
}

}  // namespace
