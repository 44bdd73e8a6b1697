#include "common/ImageAIEffects/FrameSimilarity.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Decoder/CVFrame.h"

namespace {

std::shared_ptr<CVFrame> Frame(const cv::Mat& image) { return CVFrame::Create(std::make_shared<cv::Mat>(image.clone())); }

cv::Mat Uniform(int value, int type = CV_8UC1) { return cv::Mat(128, 128, type, cv::Scalar::all(value)); }

// Blobs and lines at seeded random places: plenty of corners.
cv::Mat Textured(unsigned seed, int width = 128) {
  cv::Mat image(128, width, CV_8UC1, cv::Scalar(40));
  cv::RNG rng(seed);
  for (int i = 0; i < 60; ++i) {
    cv::Point a(rng.uniform(0, width), rng.uniform(0, 128)), b(rng.uniform(0, width), rng.uniform(0, 128));
    cv::rectangle(image, a, a + cv::Point(rng.uniform(3, 12), rng.uniform(3, 12)), cv::Scalar(rng.uniform(120, 255)),
                  cv::FILLED);
    cv::line(image, a, b, cv::Scalar(rng.uniform(0, 255)), 1);
  }
  return image;
}

}  // namespace

TEST(FrameSimilarityTest, OrbScoresTheShareOfClearlyMatchedKeypoints) {
  EXPECT_FLOAT_EQ(GetORB(nullptr, Frame(Uniform(10)), Frame(Uniform(200))), 1.0f);
  EXPECT_FLOAT_EQ(GetORB(nullptr, Frame(Uniform(10)), Frame(Textured(1))), 0.001f);
  EXPECT_FLOAT_EQ(GetORB(nullptr, Frame(Textured(1)), Frame(Uniform(10))), 0.001f);
  EXPECT_GT(GetORB(nullptr, Frame(Textured(1)), Frame(Textured(1))), 0.8f);

  // Two unrelated noise frames: no keypoint finds a clear partner, which is a cut (0), never
  // "identical".
  cv::Mat first(128, 128, CV_8UC1), second(128, 128, CV_8UC1);
  cv::RNG(7).fill(first, cv::RNG::UNIFORM, 0, 256);
  cv::RNG(8).fill(second, cv::RNG::UNIFORM, 0, 256);
  EXPECT_FLOAT_EQ(GetORB(nullptr, Frame(first), Frame(second)), 0.0f);
}

TEST(FrameSimilarityTest, SsimOfChannelZero) {
  EXPECT_NEAR(GetSSIM(nullptr, Frame(Textured(3)), Frame(Textured(3))), 1.0f, 1e-5);
  EXPECT_NEAR(GetSSIM(nullptr, Frame(Uniform(0)), Frame(Uniform(255))), 6.5025 / (65025 + 6.5025), 1e-6);
  cv::Mat first(128, 128, CV_8UC3, cv::Scalar(0, 0, 0)), second(128, 128, CV_8UC3, cv::Scalar(0, 255, 255));
  EXPECT_NEAR(GetSSIM(nullptr, Frame(first), Frame(second)), 1.0f, 1e-5);  // only channel 0 counts
}

TEST(FrameSimilarityTest, MismatchedInputsGiveNoScore) {
  EXPECT_LT(GetSSIM(nullptr, Frame(Uniform(0)), nullptr), 0.0f);
  EXPECT_LT(GetSSIM(nullptr, Frame(Uniform(0)), Frame(cv::Mat(64, 64, CV_8UC1, cv::Scalar(0)))), 0.0f);
  EXPECT_LT(GetORB(nullptr, Frame(Uniform(0)), Frame(Uniform(0, CV_8UC3))), 0.0f);
}

// The measures run on the host: OpenCV's OpenCL path would start the OpenCL runtime (pocl, a
// buffer of some 16 MB for each processor, never given back) for probes of 256 x 256 at most.
// Checked in a child of its own, which no other test has made load it.
TEST(FrameSimilarityTest, TheMeasuresDoNotStartOpenCL) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GetORB(nullptr, Frame(Textured(1)), Frame(Textured(2)));
    GetSSIM(nullptr, Frame(Textured(1)), Frame(Textured(2)));
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find("libpocl") != std::string::npos) _exit(1);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the OpenCL runtime (pocl) was loaded";
}
