// Render targets composing a successful inference result on real GL devices: the colour and
// alpha pictures merged, cropped, turned and scaled into the final picture, once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

constexpr int kBlock = 6;  // side of one colour block of the model's picture

std::atomic<int> compositions{0};

// The model's colour picture: 4 x 2 blocks, each of its own opaque colour.
cv::Mat ColourPicture() {
  cv::Mat mat(2 * kBlock, 4 * kBlock, CV_8UC4);
  for (int r = 0; r < mat.rows; ++r) {
    for (int c = 0; c < mat.cols; ++c) {
      const int block = (r / kBlock) * 4 + c / kBlock;
      mat.at<cv::Vec4b>(r, c) = cv::Vec4b(static_cast<uint8_t>(30 * block + 10), static_cast<uint8_t>(240 - 25 * block),
                                          static_cast<uint8_t>(block % 2 ? 200 : 40), 255);
    }
  }
  return mat;
}

// The model's alpha picture (grey, three channels): one level per block column.
cv::Mat AlphaPicture() {
  const uint8_t levels[4] = {255, 255, 160, 80};
  cv::Mat mat(2 * kBlock, 4 * kBlock, CV_8UC3);
  for (int r = 0; r < mat.rows; ++r) {
    for (int c = 0; c < mat.cols; ++c) mat.at<cv::Vec3b>(r, c) = cv::Vec3b::all(levels[c / kBlock]);
  }
  return mat;
}

std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> ColourAndAlpha(std::shared_ptr<ImageAIInferenceDataVec>) {
  ++compositions;
  return {CVFrame::Create(std::make_shared<cv::Mat>(ColourPicture())),
          CVFrame::Create(std::make_shared<cv::Mat>(AlphaPicture()))};
}

class RenderTargetComposeTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    compositions = 0;
  }

  // Crop away the first block column, turn by 90 degrees, double the size.
  static RenderTarget::PostParams Params() {
    RenderTarget::PostParams params;
    params.crop = {kBlock, 0, 3 * kBlock, 2 * kBlock};
    params.rotation = 90;
    params.size = PairF(4 * kBlock, 6 * kBlock);
    return params;
  }

  // The same steps on the host.
  static cv::Mat Expected() {
    cv::Mat colour = ColourPicture();
    cv::Mat alpha = AlphaPicture();
    cv::Mat merged = colour.clone();
    for (int r = 0; r < merged.rows; ++r) {
      for (int c = 0; c < merged.cols; ++c) merged.at<cv::Vec4b>(r, c)[3] = alpha.at<cv::Vec3b>(r, c)[0];
    }
    const RenderTarget::PostParams params = Params();
    cv::Mat cropped = merged(cv::Rect(params.crop[0], params.crop[1], params.crop[2], params.crop[3]));
    cv::Mat turned, scaled;
    cv::rotate(cropped, turned, cv::ROTATE_90_CLOCKWISE);
    cv::resize(turned, scaled, cv::Size(params.size.x.ToInt(), params.size.y.ToInt()), 0, 0, cv::INTER_NEAREST);
    return scaled;
  }

  std::shared_ptr<RenderTarget> Awaiting() {
    tile_ = std::make_shared<ImageAIInferenceData>();
    IImageAIInference::Data tensor;
    tensor.data = buffer_;
    tensor.size = sizeof(buffer_);
    tile_->inputs.push_back(tensor);
    tile_->outputs.push_back(tensor);
    auto target = std::make_shared<RenderTarget>();
    target->SetTime(TimeKey(40.0));
    target->SetAIFrame(std::make_shared<VideoFrame>(), nullptr, Params(), &ColourAndAlpha,
                       {std::make_shared<VideoAICache>()},
                       std::make_shared<ImageAIInferenceDataVec>(std::vector{tile_}));
    return target;
  }

  std::shared_ptr<ImageAIInferenceData> tile_;
  float buffer_[4] = {0, 0, 0, 0};
};

TEST_F(RenderTargetComposeTest, SuccessfulOutcomeIsMergedCroppedTurnedAndScaledOnce) {
  auto target = Awaiting();
  target->SetInferFinished(0, "");
  std::shared_ptr<VideoFrame> picture = target->Render(device_, true);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(picture->HasTexture());
  EXPECT_EQ(picture->Size(), PairF(4 * kBlock, 6 * kBlock));
  EXPECT_EQ(picture->GetTime(), TimeKey(40.0));
  EXPECT_EQ(device_->Painter()->FBO()->BoundTexture(), nullptr);

  std::shared_ptr<CVFrame> host = CVFrame::Download(device_, picture);
  ASSERT_NE(host, nullptr);
  const cv::Mat& result = *host->GetMat();
  const cv::Mat expected = Expected();
  ASSERT_EQ(result.size(), expected.size());
  // Block centres: the scaling kernel may soften the edges between blocks.
  const int side = 2 * kBlock;
  for (int r = side / 2; r < result.rows; r += side) {
    for (int c = side / 2; c < result.cols; c += side) {
      const cv::Vec4b got = result.at<cv::Vec4b>(r, c);
      const cv::Vec4b want = expected.at<cv::Vec4b>(r, c);
      for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(got[i] - want[i]), 2) << r << "," << c << " channel " << i;
    }
  }

  EXPECT_EQ(target->Render(device_, true), picture);
  EXPECT_EQ(compositions, 1);
}

TEST_F(RenderTargetComposeTest, ConcurrentRendersOnTheirOwnDevicesComposeOnce) {
  constexpr int kThreads = 4;
  auto target = Awaiting();
  std::shared_ptr<VideoFrame> rendered[kThreads];
  // Every thread keeps its device until the shared picture is gone.
  std::latch allRendered(kThreads + 1);
  std::latch released(kThreads + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      GLDevice* device = registry_->CreateDevice("render " + std::to_string(i), true);
      {
        GLEnvironment environment(device);
        rendered[i] = target->Render(device, true);
        if (rendered[i]) {
          EXPECT_TRUE(rendered[i]->WaitTexture());
        }
      }
      allRendered.arrive_and_wait();
      released.arrive_and_wait();
      registry_->RecycleDevice(device);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  target->SetInferFinished(0, "");
  allRendered.arrive_and_wait();

  EXPECT_EQ(compositions, 1);
  ASSERT_NE(rendered[0], nullptr);
  EXPECT_TRUE(rendered[0]->HasTexture());
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(rendered[i], rendered[0]) << i;
  for (auto& frame : rendered) frame.reset();
  target.reset();
  released.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
