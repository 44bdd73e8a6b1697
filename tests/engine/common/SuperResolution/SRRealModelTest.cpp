// The bundled x4fast network through the whole super-resolution effect: it must add detail
// that a bicubic enlargement cannot.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Attribute/UniversalInfo.h"
#include "Decoder/CVFrame.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/RenderTarget.h"
#include "engine/common/SuperResolution/SRTestSupport.h"
#include "fs/FileSystem.h"

namespace {

// Grades fine detail as the mean absolute Laplacian of the grey picture: a flat area gives 0, and
// sharper edges give more. CV_32F keeps the negative responses, which an 8-bit result would clip
// to 0, so both sides of an edge count.
double MeanAbsLaplacianOfLuma(const cv::Mat& rgb) {
  cv::Mat luma;
  cv::cvtColor(rgb, luma, cv::COLOR_RGB2GRAY);
  cv::Mat laplacian;
  cv::Laplacian(luma, laplacian, CV_32F);
  return cv::mean(cv::abs(laplacian))[0];
}

TEST(SRRealModelTest, X4FastAddsDetailBeyondBicubic) {
  const std::string model = BundlePath() + "/TempModels/VIDEO-MoDetail_x4.onnx";
  if (!std::filesystem::is_regular_file(model)) {
    GTEST_SKIP() << model << " is missing: run scripts/install-deps.sh to convert the bundled models";
  }
  GLDevice* device = srtest::SharedDevice();
  ASSERT_NE(device, nullptr);
  GLEnvironment environment(device);
  // Drops integer settings an earlier test may have left, which could change how the effect runs.
  srtest::Configuration().ints.clear();
  srtest::InstallCatalogue();

  TempFolder folder;
  const std::string png = folder.Path() + "/frame.png";
  const std::string command =
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=64x64:rate=1 -frames:v 1 -y '" + png + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  cv::Mat source = cv::imread(png, cv::IMREAD_COLOR);
  ASSERT_FALSE(source.empty());
  // imread delivers BGR, while the input frame and the luma helper work in RGB. Without the swap,
  // red and blue would trade places in both.
  cv::cvtColor(source, source, cv::COLOR_BGR2RGB);

  auto resource = std::make_shared<VideoEnhancerSREffectResource>();
  auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(resource->CreateEffect(nullptr));
  effect->SetSRParams("VIDEO-MoDetail", SRSScale(4, ""), false, false);
  auto ops = effect->CurrentOperations(-1, nullptr, PairF(64, 64));
  // Must hold before ops[0] is touched. The key joins style and scale, and the same key then names
  // the model file.
  ASSERT_EQ(ops.size(), 1u);
  ASSERT_EQ(ops[0].key->Key(), "VIDEO-MoDetail_x4");
  ops[0].source = std::make_shared<ModelSource>(*ops[0].key, std::make_shared<OnnxModelFile>(ops[0].key->Key()));
  ASSERT_TRUE(effect->SetModels(ops));

  auto info = std::make_shared<UniversalInfo>(device, PairF(64, 64));
  info->isExport = true;
  auto input = CVFrame::Create(std::make_shared<cv::Mat>(source.clone()));
  std::shared_ptr<VideoFrame> result = effect->RunInference(
      info, {std::make_shared<RenderTarget>(std::static_pointer_cast<VideoFrame>(input))});
  std::string message;
  // The status is checked before the picture, because a failed run still returns a frame: the
  // source itself.
  ASSERT_EQ(effect->GetInferFlag(&message), 0) << message;
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->Size(), PairF(256, 256));

  std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device, result, true);
  ASSERT_TRUE(host && host->GetMat());
  cv::Mat upscaled = *host->GetMat();
  // The read-back may carry alpha. Dropping it gives both measurements the same three-channel
  // layout.
  if (upscaled.channels() == 4) cv::cvtColor(upscaled, upscaled, cv::COLOR_RGBA2RGB);
  cv::Mat bicubic;
  // Enlarged from the same source to the same 256x256, since the Laplacian of a picture depends on
  // its pixel scale.
  cv::resize(source, bicubic, cv::Size(256, 256), 0, 0, cv::INTER_CUBIC);
  const double network = MeanAbsLaplacianOfLuma(upscaled);
  const double reference = MeanAbsLaplacianOfLuma(bicubic);
  // With a bicubic score of 5, for example, the network would need at least 10.
  EXPECT_GE(network, 2.0 * reference) << "network " << network << ", bicubic " << reference;
  RecordProperty("laplacian_network", std::to_string(network));
  RecordProperty("laplacian_bicubic", std::to_string(reference));
}

}  // namespace
