#include "Exporter/VideoExporter/FrameSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Decoder/VideoFrame.h"
#include "Exporter/ExportSink.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"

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
