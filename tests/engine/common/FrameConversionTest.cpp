// Any frame as a texture frame or a host frame.

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"

namespace {

// A compose callback that yields neither picture. The targets built with it end in failure, so a
// frame that comes out of them must be the placeholder.
std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> NoCompose(std::shared_ptr<ImageAIInferenceDataVec>) {
  return {nullptr, nullptr};
}

class FrameConversionTest : public ::testing::Test {
 protected:
  // A target whose inference request ended with the given outcome.
  std::shared_ptr<RenderTarget> Finished(std::shared_ptr<VideoFrame> placeholder, int code) {
    auto tile = std::make_shared<ImageAIInferenceData>();
    IImageAIInference::Data tensor;
    // The tensor is given a raw pointer into the fixture, so the buffer must outlive the targets
    // that hold it. Input and output share the one float because no model is run on them.
    tensor.data = buffer_;
    tile->inputs.push_back(tensor);
    tile->outputs.push_back(tensor);
    RenderTarget::PostParams params;
    params.size = PairF(8.0, 8.0);
    auto target = std::make_shared<RenderTarget>();
    target->SetAIFrame(placeholder, nullptr, params, &NoCompose, {std::make_shared<VideoAICache>()},
                       std::make_shared<ImageAIInferenceDataVec>(std::vector{tile}));
    // Ends the request by hand in place of a back-end. It has to follow SetAIFrame, which gives
    // the target the request and the placeholder.
    target->SetInferFinished(code, "failed");
    return target;
  }

  float buffer_[1] = {0};
};

TEST_F(FrameConversionTest, EmptyListsConvertToNothing) {
  std::vector<std::shared_ptr<VideoFrame>> textures;
  std::vector<std::shared_ptr<CVFrame>> hosts;
  // The device is null here and in the other tests of this fixture, so these paths must get by
  // without GL.
  EXPECT_EQ(VideoFrame::FromMediaFrames(nullptr, {}, true, &textures), nullptr);
  EXPECT_EQ(CVFrame::FromMediaFrames(nullptr, {}, true, &hosts), nullptr);
  EXPECT_TRUE(textures.empty());
  EXPECT_TRUE(hosts.empty());
}

TEST_F(FrameConversionTest, HostFrameWithAMatrixPassesThroughAsItIs) {
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(2, 2, CV_8UC4, cv::Scalar::all(1)));
  // Comparing the shared pointers proves that the very same frame comes back, not a copy with
  // equal pixels.
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, frame, true), frame);
  // Neither a texture frame without a texture nor a bare media frame has pixels to offer, and the
  // answer is null rather than an empty host frame.
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, std::make_shared<VideoFrame>(), true), nullptr);
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, std::make_shared<MediaFrame>(), true), nullptr);
}

TEST_F(FrameConversionTest, ListsConvertEveryFrameInOrder) {
  auto a = CVFrame::Create(std::make_shared<cv::Mat>(1, 1, CV_8UC3));
  auto b = CVFrame::Create(std::make_shared<cv::Mat>(2, 2, CV_8UC3));
  std::vector<std::shared_ptr<CVFrame>> out;
  // The return value is the first converted frame, while the whole list goes into the output
  // vector in input order. The two sizes differ only to keep the frames distinct.
  EXPECT_EQ(CVFrame::FromMediaFrames(nullptr, {a, b}, true, &out), a);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], a);
  EXPECT_EQ(out[1], b);

  // Plain frames without a texture stay texture frames of themselves.
  auto plain = std::make_shared<VideoFrame>();
  std::vector<std::shared_ptr<VideoFrame>> textures;
  EXPECT_EQ(VideoFrame::FromMediaFrames(nullptr, {plain}, false, &textures), plain);
  EXPECT_EQ(textures, std::vector<std::shared_ptr<VideoFrame>>{plain});
}

TEST_F(FrameConversionTest, FailedInferenceYieldsThePictureGivenWithTheRequest) {
  // The different failure codes are treated alike: conversion and GetFrame both fall back to the
  // placeholder.
  for (int code : {1, 2, 3}) {
    SCOPED_TRACE(code);
    auto placeholder = std::make_shared<VideoFrame>();
    auto target = Finished(placeholder, code);
    EXPECT_EQ(VideoFrame::FromMediaFrame(nullptr, target, true), placeholder);
    std::shared_ptr<VideoFrame> next;
    ValueKey position(0.0);
    EXPECT_EQ(target->GetFrame(next, position), placeholder);
  }
}

TEST_F(FrameConversionTest, HostConversionOfAFailedTargetKeepsAHostPlaceholder) {
  // A host frame can serve as the placeholder because CVFrame converts to VideoFrame. It already
  // has a matrix, so it is returned as it is and nothing needs downloading.
  auto placeholder = CVFrame::Create(std::make_shared<cv::Mat>(4, 4, CV_8UC3, cv::Scalar::all(9)));
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, Finished(placeholder, 3), true), placeholder);
}

TEST_F(FrameConversionTest, TargetWithoutAPictureGivesNothingWithoutADevice) {
  // Neither a frame nor a request was set, so both conversions have nothing to return.
  auto target = std::make_shared<RenderTarget>();
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, target, true), nullptr);
  EXPECT_EQ(VideoFrame::FromMediaFrame(nullptr, target, true), nullptr);
}

TEST_F(FrameConversionTest, TargetsHoldingAPictureRenderToIt) {
  // This frame has neither texture nor matrix, which is enough for the first check: the target
  // hands back the frame it holds.
  auto frame = std::make_shared<VideoFrame>();
  EXPECT_EQ(VideoFrame::FromMediaFrame(nullptr, std::make_shared<RenderTarget>(frame), true), frame);
  // Its picture is on neither side, so the host conversion has nothing to download.
  EXPECT_EQ(CVFrame::FromMediaFrame(nullptr, std::make_shared<RenderTarget>(frame), true), nullptr);
}

}  // namespace
