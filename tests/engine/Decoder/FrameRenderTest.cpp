// The picture of a frame as a host matrix, and the debug dumps made from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <unistd.h>

#include "Decoder/CVFrame.h"
#include "Decoder/FrameDump.h"
#include "Decoder/HostImage.h"

namespace {

class FrameRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id make the folder unique, so tests running in parallel do not see or
    // delete each other's dumps.
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("zentiq-frame-render-") + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The trailing slash matters: dump paths are made by joining folder and name directly, as
  // "/tmp/" and "frame" show below.
  std::string Folder() const { return folder_.string() + "/"; }

  std::filesystem::path folder_;
};

TEST_F(FrameRenderTest, RenderFitsTheRequestedSizeKeepingTheAspect) {
  // cv::Mat takes rows first, so this picture is 192 wide and 108 high.
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(108, 192, CV_8UC3, cv::Scalar(10, 20, 30)));
  struct Case {
    double w, h;
    // A side of 0 or -1 is left free. With both given, the smaller scale wins: 96x96 allows 0.5 by
    // width and 0.89 by height, giving 96x54; 384x108 allows 2 and 1, giving 192x108.
    int cols, rows;
  } cases[] = {{64, 0, 64, 36}, {0, 54, 96, 54}, {-1, -1, 192, 108}, {96, 96, 96, 54}, {384, 108, 192, 108}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    std::shared_ptr<cv::Mat> mat = frame->Render(nullptr, PairF(c.w, c.h));
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->cols, c.cols);
    EXPECT_EQ(mat->rows, c.rows);
    EXPECT_EQ(mat->type(), CV_8UC3);
  }
  // Always a new matrix, also at the native size.
  std::shared_ptr<cv::Mat> native = frame->Render(nullptr, PairF(-1.0, -1.0));
  // Separate pixel memory lets the caller change the result without touching the frame.
  EXPECT_NE(native->data, frame->GetMat()->data);
  EXPECT_EQ(native->at<cv::Vec3b>(5, 5), cv::Vec3b(10, 20, 30));
}

TEST_F(FrameRenderTest, HostImageHoldsTheRenderedPicture) {
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(108, 192, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
  // The height of 0 follows from the aspect: 96 / 192 * 108 = 54.
  std::shared_ptr<HostImage> image = frame->ToHostImage(nullptr, PairF(96.0, 0.0));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->IsReady());
  HostImageInfo info;
  const auto* pixels = static_cast<const uint8_t*>(image->Request(&info, nullptr, nullptr));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(info.format, 2);
  EXPECT_EQ(info.width, 96);
  EXPECT_EQ(info.height, 54);
  // First and fourth byte of the first pixel: the channels arrive in the order they were stored.
  EXPECT_EQ(pixels[0], 1);
  EXPECT_EQ(pixels[3], 4);
  EXPECT_EQ(std::make_shared<VideoFrame>()->ToHostImage(nullptr, PairF(96.0, 0.0)), nullptr);
}

TEST_F(FrameRenderTest, FrameWithoutAPictureRendersNothing) {
  EXPECT_EQ(std::make_shared<VideoFrame>()->Render(nullptr, PairF(-1.0, -1.0)), nullptr);
  EXPECT_EQ(std::make_shared<CVFrame>()->Render(nullptr, PairF(-1.0, -1.0)), nullptr);
  EXPECT_FALSE(std::make_shared<CVFrame>()->DumpImage(nullptr, "none", Folder()));
}

TEST_F(FrameRenderTest, DumpPathsAreNumberedFromOneCounter) {
  std::string first = MakeDumpPath("frame", "/tmp/");
  // The counter is shared by the whole process, so the test learns the current number instead of
  // assuming 1. stoi stops at the dot of ".png".
  int number = std::stoi(first.substr(std::string("/tmp/frame").size()));
  EXPECT_EQ(first, "/tmp/frame" + std::to_string(number) + ".png");
  EXPECT_EQ(MakeDumpPath("", "/x/"), "/x/undefined" + std::to_string(number + 1) + ".png");
  std::string defaulted = MakeDumpPath("frame", "");
  EXPECT_EQ(defaulted, DefaultDumpFolder() + "frame" + std::to_string(number + 2) + ".png");
  EXPECT_EQ(DefaultDumpFolder().back(), '/');
}

TEST_F(FrameRenderTest, UnsupportedPicturesAreNotWrittenButTakeANumber) {
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(4, 4, CV_16SC1, cv::Scalar(7)));
  // Skips the two characters "/n" to reach the number.
  int before = std::stoi(MakeDumpPath("n", "/").substr(2));
  EXPECT_TRUE(frame->DumpImage(nullptr, "skipped", Folder()));
  int after = std::stoi(MakeDumpPath("n", "/").substr(2));
  // One number went to the skipped dump and one to the second MakeDumpPath call. DumpImage still
  // reports true although no file appears.
  EXPECT_EQ(after, before + 2);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(FrameRenderTest, DumpsAreWrittenInTheFilesChannelOrder) {
  auto rgb = CVFrame::Create(std::make_shared<cv::Mat>(2, 3, CV_8UC3, cv::Scalar(200, 100, 50)));
  auto deep = CVFrame::Create(std::make_shared<cv::Mat>(2, 3, CV_32FC4, cv::Scalar(1.0, 0.5, 0.0, 0.25)));
  ASSERT_TRUE(rgb->DumpImage(nullptr, "rgb", Folder()));
  ASSERT_TRUE(deep->DumpImage(nullptr, "deep", Folder()));

  std::string rgbFile;
  std::string deepFile;
  // File names end in a counter value the test does not know, so the files are found by prefix.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("rgb", 0) == 0) rgbFile = entry.path().string();
    if (name.rfind("deep", 0) == 0) deepFile = entry.path().string();
  }
  ASSERT_FALSE(rgbFile.empty());
  ASSERT_FALSE(deepFile.empty());

  // IMREAD_UNCHANGED keeps depth and alpha; the default mode would convert to 8-bit BGR and hide
  // what was written.
  cv::Mat rgbRead = cv::imread(rgbFile, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(rgbRead.type(), CV_8UC3);
  EXPECT_EQ(rgbRead.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 100, 200));  // BGR in the file

  cv::Mat deepRead = cv::imread(deepFile, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(deepRead.type(), CV_16UC4);
  // The input was 1.0, 0.5, 0.0, 0.25 in RGBA order. 0.5 * 65535 = 32767.5 is stored as 32768, and
  // 0.25 * 65535 = 16383.75 as 16384.
  EXPECT_EQ(deepRead.at<cv::Vec4w>(1, 2), cv::Vec4w(0, 32768, 65535, 16384));  // BGRA, scaled by 65535
}

}  // namespace
