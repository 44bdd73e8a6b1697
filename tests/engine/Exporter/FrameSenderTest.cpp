#include "Exporter/VideoExporter/FrameSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <epoxy/gl.h>
#include <opencv2/core.hpp>

#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "Exporter/ExportSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/InverseTM/InverseTM.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/RenderTarget.h"
#include "support/UnwaitableFence.h"

namespace {

class RecordingSink : public ExportSink {
 public:
  int AddFrame(std::shared_ptr<MediaFrame> frame) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(frame);
    return 0;
  }
  std::string ErrorMessage() override { return ""; }
  AudioResumeInfo GetAudioResumeInfo() override { return {}; }
  std::shared_ptr<EncoderConfig> Config() override { return nullptr; }
  std::mutex mutex;
  std::vector<std::shared_ptr<MediaFrame>> frames;
};

std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> NoCompose(std::shared_ptr<ImageAIInferenceDataVec>) {
  return {nullptr, nullptr};
}

// A target whose inference is requested (and maybe already answered).
class Awaiting {
 public:
  std::shared_ptr<RenderTarget> Make() {
    auto tile = std::make_shared<ImageAIInferenceData>();
    for (auto* list : {&tile->inputs, &tile->outputs}) {
      IImageAIInference::Data tensor;
      tensor.name = "t";
      tensor.data = buffer_;
      tensor.size = sizeof(buffer_);
      list->push_back(tensor);
    }
    RenderTarget::PostParams params;
    params.size = PairF(64, 48);
    auto target = std::make_shared<RenderTarget>();
    target->SetAIFrame(std::make_shared<VideoFrame>(), nullptr, params, &NoCompose, caches_,
                       std::make_shared<ImageAIInferenceDataVec>(std::vector{tile}));
    return target;
  }

 private:
  float buffer_[4] = {0, 0, 0, 0};
  std::vector<std::shared_ptr<VideoAICache>> caches_{std::make_shared<VideoAICache>()};
};

FrameSender::Pass EmptyPass() { return FrameSender::Pass{std::make_shared<AVExporter::Target>(), nullptr}; }

}  // namespace

TEST(FrameSender, EndOfAnEmptyPassReachesTheWriter) {
  RecordingSink sink;
  FrameSender sender(&sink, nullptr);
  sender.Start(EmptyPass());
  // A pair without a fallback frame counts as the end mark.
  ASSERT_TRUE(sender.Push(nullptr, std::make_shared<RenderTarget>()));
  sender.Join();
  EXPECT_EQ(sender.GetResult().state, AVEncoderRet::kSuccess);
  ASSERT_EQ(sink.frames.size(), 1u);
  EXPECT_TRUE(sink.frames[0]->GetFlag());
  EXPECT_FALSE(sender.Push(nullptr, nullptr));  // not running any more
}

TEST(FrameSender, InferenceOutcomesEndThePassWithTheirState) {
  struct Case {
    int inferState;
    int expected;
    std::string message;
  };
  const Case cases[] = {
      {1, AVEncoderRet::kUserCanceled, ""},
      {2, AVEncoderRet::kModelLoadingFailed, "no model"},
      {3, AVEncoderRet::kInferenceFailed, "no model"},
      {9, AVEncoderRet::kInferenceFailed, "no model"},  // unknown states are failures, not skipped frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inferState);
    RecordingSink sink;
    Awaiting awaiting;
    FrameSender sender(&sink, nullptr);
    sender.Start(EmptyPass());
    auto target = awaiting.Make();
    target->SetInferFinished(c.inferState, "no model");
    ASSERT_TRUE(sender.Push(std::make_shared<VideoFrame>(), target));
    sender.Push(nullptr, nullptr);  // may be refused once the pass has ended
    sender.Join();
    EXPECT_EQ(sender.GetResult().state, c.expected);
    EXPECT_EQ(sender.GetResult().message, c.message);
    EXPECT_TRUE(sink.frames.empty());
  }
}

TEST(FrameSender, StopWhileWaitingForInferenceCancelsWithoutEndFrame) {
  RecordingSink sink;
  Awaiting awaiting;
  FrameSender sender(&sink, nullptr);
  sender.Start(EmptyPass());
  auto target = awaiting.Make();
  ASSERT_TRUE(sender.Push(std::make_shared<VideoFrame>(), target));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sender.Stop();
  EXPECT_EQ(sender.GetResult().state, AVEncoderRet::kUserCanceled);
  EXPECT_TRUE(sink.frames.empty());
}

namespace {

// Holds the sender at each hand-over while the test draws into the pictures it read.
class HoldingSink : public RecordingSink {
 public:
  int AddFrame(std::shared_ptr<MediaFrame> frame) override {
    RecordingSink::AddFrame(frame);
    if (frame->GetFlag()) return 0;
    auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
    // Asked on the sender's own thread, the moment it hands the frame on.
    finishedWhenHanded.push_back(video && video->IsTextureReady());
    std::unique_lock<std::mutex> lock(holdMutex);
    handed = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    released = false;
    return 0;
  }
  void WaitHanded() {
    std::unique_lock<std::mutex> lock(holdMutex);
    changed.wait(lock, [this] { return handed; });
    handed = false;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(holdMutex);
    released = true;
    changed.notify_all();
  }

  std::vector<bool> finishedWhenHanded;

 private:
  std::mutex holdMutex;
  std::condition_variable changed;
  bool handed = false;
  bool released = false;
};

}  // namespace

// The sender blends the exporter's pictures on its own context. Once it hands its frame on, the
// exporter may draw into those pictures again: the frame handed on must not change with them.
TEST(FrameSender, TheFrameHandedOnKeepsWhatItWasMadeOfWhenTheExporterDrawsAgain) {
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry != nullptr && registry->Init(nullptr));
  GLDevice* exporter = registry->CreateDevice("FrameSender test exporter", true);
  ASSERT_NE(exporter, nullptr);
  {
    GLEnvironment environment(exporter);
    const PairF size(1920, 1080);
    std::shared_ptr<VideoFrame> source = exporter->CreateFrame(size, PIXEL_FORMAT_RGBA_HALF, "test source");
    std::shared_ptr<VideoFrame> inferred = exporter->CreateFrame(size, PIXEL_FORMAT_RGBA_HALF, "test result");
    FrameBufferObject fbo;
    auto fill = [&](float value) {
      for (const auto& frame : {source, inferred}) {
        ASSERT_TRUE(fbo.AttachAndClearWith(frame->Texture(), PlayerColorF(value, value * 0.5f, 1.0f - value, 1.0f)));
        fbo.Unbind(true);
        ASSERT_TRUE(frame->FenceTexture());
      }
    };
    auto effect = std::dynamic_pointer_cast<InverseTM>(std::make_shared<InverseTMResource>()->CreateEffect(nullptr));
    ASSERT_NE(effect, nullptr);
    HoldingSink sink;
    FrameSender sender(&sink, nullptr);
    sender.Start(FrameSender::Pass{std::make_shared<AVExporter::Target>(), effect});
    for (int frame = 0; frame < 2; ++frame) {
      fill(0.25f);
      ASSERT_TRUE(sender.Push(source, std::make_shared<RenderTarget>(inferred)));
      sink.WaitHanded();
      // The first frame is left alone: it is what both frames must look like.
      if (frame == 1) {
        fill(0.9f);
        glFinish();
      }
      sink.Release();
    }
    ASSERT_TRUE(sender.Push(nullptr, std::make_shared<RenderTarget>()));
    sender.Join();
    ASSERT_EQ(sender.GetResult().state, AVEncoderRet::kSuccess);
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(sink.finishedWhenHanded, std::vector<bool>(2, true)) << "drawing still in flight when handed on";
    std::vector<cv::Mat> pictures;
    for (int frame = 0; frame < 2; ++frame) {
      auto out = std::dynamic_pointer_cast<VideoFrame>(sink.frames[static_cast<size_t>(frame)]);
      ASSERT_TRUE(out && out->HasTexture());
      ASSERT_TRUE(out->WaitTexture());
      std::shared_ptr<CVFrame> host = CVFrame::Download(exporter, out);
      ASSERT_TRUE(host && host->HasMat());
      cv::Mat wide;
      host->GetMat()->convertTo(wide, CV_32F);
      pictures.push_back(wide);
    }
    EXPECT_EQ(cv::norm(pictures[0], pictures[1], cv::NORM_INF), 0.0)
        << "the sender was still reading the exporter's pictures when it handed its frame on";
  }
  registry->RecycleDevice(exporter);
  GLPainter::SetSDROutputColorParameter(nullptr);
}

// A source frame held past its own time (the frame before a cut, standing for an output time
// between it and the next) reaches the writer at the output time, which is what the writer goes
// by, with its picture as it was; the frame itself, which the merger still pairs by its time,
// keeps its own.
TEST(FrameSender, AHeldPictureReachesTheWriterAtItsOutputTime) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry != nullptr && registry->Init(nullptr));
  GLDevice* exporter = registry->CreateDevice("FrameSender test exporter", true);
  ASSERT_NE(exporter, nullptr);
  {
    GLEnvironment environment(exporter);
    std::shared_ptr<VideoFrame> picture = exporter->CreateFrame(PairF(64, 48), PIXEL_FORMAT_RGBA, "test picture");
    FrameBufferObject fbo;
    ASSERT_TRUE(fbo.AttachAndClearWith(picture->Texture(), PlayerColorF(0.2f, 0.6f, 0.9f, 1.0f)));
    fbo.Unbind(true);
    ASSERT_TRUE(picture->FenceTexture());
    picture->SetTime(TimeKey(2480.0));
    RecordingSink sink;
    FrameSender sender(&sink, nullptr);
    sender.Start(EmptyPass());
    for (const double outputMs : {2480.0, 2500.0}) {
      auto target = std::make_shared<RenderTarget>(picture);
      target->SetTime(TimeKey(outputMs));
      ASSERT_TRUE(sender.Push(picture, target));
    }
    ASSERT_TRUE(sender.Push(nullptr, std::make_shared<RenderTarget>()));
    sender.Join();
    ASSERT_EQ(sender.GetResult().state, AVEncoderRet::kSuccess) << sender.GetResult().message;
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_DOUBLE_EQ(picture->GetTime().Value(), 2480.0);
    std::vector<cv::Mat> pictures;
    for (size_t i = 0; i < 2; ++i) {
      auto out = std::dynamic_pointer_cast<VideoFrame>(sink.frames[i]);
      ASSERT_TRUE(out && out->HasTexture());
      EXPECT_DOUBLE_EQ(out->GetTime().Value(), i == 0 ? 2480.0 : 2500.0);
      ASSERT_TRUE(out->WaitTexture());
      std::shared_ptr<CVFrame> host = CVFrame::Download(exporter, out);
      ASSERT_TRUE(host && host->HasMat());
      pictures.push_back(host->GetMat()->clone());
    }
    EXPECT_EQ(cv::norm(pictures[0], pictures[1], cv::NORM_INF), 0.0) << "the held picture changed on its way";
  }
  registry->RecycleDevice(exporter);
}

// A picture whose fence cannot be waited on is not known to be drawn: the sender hands nothing
// on and ends the pass with the failure in words, instead of passing it on unfenced.
TEST(FrameSender, APictureWhoseFenceCannotBeWaitedOnEndsThePassWithoutBeingHandedOn) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry != nullptr && registry->Init(nullptr));
  GLDevice* exporter = registry->CreateDevice("FrameSender test exporter", true);
  ASSERT_NE(exporter, nullptr);
  {
    GLEnvironment environment(exporter);
    std::shared_ptr<VideoFrame> picture = exporter->CreateFrame(PairF(64, 48), PIXEL_FORMAT_RGBA, "test picture");
    UnwaitableFence fence(picture->Texture());
    ASSERT_TRUE(fence.Made());
    RecordingSink sink;
    FrameSender sender(&sink, nullptr);
    sender.Start(EmptyPass());
    ASSERT_TRUE(sender.Push(picture, std::make_shared<RenderTarget>(picture)));
    sender.Push(nullptr, std::make_shared<RenderTarget>());  // may be refused once the pass has ended
    sender.Join();
    EXPECT_EQ(sender.GetResult().state, AVEncoderRet::kEncodingFailed);
    EXPECT_EQ(sender.GetResult().message, Texture2D::FenceFailureText());
    EXPECT_TRUE(sink.frames.empty()) << "a frame or the end mark was handed on";
  }
  registry->RecycleDevice(exporter);
}

// A pass whose first frame comes only after a long start (its models loading, the pipeline
// filling) reports the speed of its frames from the first one on: no tiny figure that took the
// start in, neither before a whole second has been counted nor after.
TEST(FrameSender, ASlowStartDoesNotShowInTheSpeed) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry != nullptr && registry->Init(nullptr));
  GLDevice* exporter = registry->CreateDevice("FrameSender test exporter", true);
  ASSERT_NE(exporter, nullptr);
  {
    GLEnvironment environment(exporter);
    std::shared_ptr<VideoFrame> picture = exporter->CreateFrame(PairF(64, 48), PIXEL_FORMAT_RGBA, "test picture");
    ASSERT_TRUE(picture->FenceTexture());
    std::mutex mutex;
    std::vector<double> rates;
    RecordingSink sink;
    FrameSender sender(&sink, [&](EncodeProgress progress) {
      std::lock_guard<std::mutex> lock(mutex);
      rates.push_back(progress.fps.Value());
    });
    sender.Start(EmptyPass());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // About 50 frames a second for 1.5 s: long enough for the first whole second to be counted.
    constexpr int kFrames = 75;
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      auto target = std::make_shared<RenderTarget>(picture);
      target->SetTime(TimeKey(20.0 * i));
      ASSERT_TRUE(sender.Push(picture, target));
      std::this_thread::sleep_until(first + std::chrono::milliseconds(20 * (i + 1)));
    }
    ASSERT_TRUE(sender.Push(nullptr, std::make_shared<RenderTarget>()));
    sender.Join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    ASSERT_EQ(sender.GetResult().state, AVEncoderRet::kSuccess) << sender.GetResult().message;
    ASSERT_EQ(sink.frames.size(), size_t(kFrames) + 1);
    const double real = kFrames / seconds;
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(rates.size(), size_t(kFrames));
    EXPECT_GT(rates.back(), 0.0) << "no speed after a whole second of frames";
    const auto tiny = std::find_if(rates.begin(), rates.end(), [&](double rate) { return rate > 0 && rate < real / 3; });
    EXPECT_TRUE(tiny == rates.end()) << "report " << (tiny - rates.begin()) << " of " << rates.size() << " says "
                                       << (tiny == rates.end() ? 0.0 : *tiny) << " fps; the real speed is " << real;
  }
  registry->RecycleDevice(exporter);
}
