/*
 * Checks the base class of the video AI effects through a small subclass whose filter is a
 * function set by each test. Render hands that function a RenderTarget; the filter either sets a
 * finished frame or requests inference with SetAIFrame, and SetInferFinished then supplies the
 * status that GetInferFlag reports. The first fixture has no device. The second uses a real GL
 * device, and there a promise passes the target from the rendering thread to a thread playing the
 * inference service. The closing tests cover model references, the block attribute service and
 * progress shares.
 */
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "CommonTestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <rapidjson/document.h>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/UniversalInfo.h"
#include "Base/HostServices.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "common/ImageAI/ModelParams.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/FilteringProgress.h"
#include "PluginManager/PluginPlatformServices.h"
#include "common/RenderTarget.h"

namespace {

using FilterFunction = std::function<bool(std::shared_ptr<RenderTarget>)>;

class TestAIEffect : public VideoAIEffect {
 public:
  TestAIEffect() : VideoAIEffect(nullptr, static_cast<MediaAttribute*>(nullptr)) {}

  const std::string& CategoryName() override {
    static const std::string name = "video_super_resolution";
    return name;
  }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override { return {}; }
  bool SetModels(std::vector<Operation>) override {
    // The lock is the one inherited from the base class. It is recursive, so a thread that already
    // holds it can call in here without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(processingLock_);
    // An empty list counts as loaded too, so tests call SetModels({}) to get past the check for
    // models.
    hasModels_ = true;
    return true;
  }
  void ClearModels() override {
    std::lock_guard<std::recursive_mutex> lock(processingLock_);
    hasModels_ = false;
  }
  bool HasModels() override {
    std::lock_guard<std::recursive_mutex> lock(processingLock_);
    return hasModels_;
  }
  bool Filter(std::shared_ptr<UniversalInfo>, std::vector<std::shared_ptr<MediaFrame>>,
              std::shared_ptr<RenderTarget> target) override {
    // Recorded before the filter runs, so tests can look at the target even when no filter is set
    // and the call fails.
    lastTarget = target;
    return filter ? filter(target) : false;
  }
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("strength", 3, doc.GetAllocator());
    return value;
  }
  void Unserialize(const rapidjson::Value&) override {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override {
    auto copy = std::make_shared<TestAIEffect>();
    copy->Copy(SharedFromThis());
    return copy;
  }

  FilterFunction filter;
  std::shared_ptr<RenderTarget> lastTarget;

 private:
  bool hasModels_ = false;
};

class VideoAIEffectTest : public ::testing::Test {
 protected:
  std::shared_ptr<UniversalInfo> info_ = std::make_shared<UniversalInfo>(nullptr, PairF(64.0, 32.0));
  std::shared_ptr<TestAIEffect> effect_ = std::make_shared<TestAIEffect>();
};

TEST_F(VideoAIEffectTest, RenderNeedsModelsAndASuccessClearsTheFailure) {
  auto input = std::make_shared<VideoFrame>();
  EXPECT_EQ(effect_->Render(info_, {input}), nullptr);
  std::string message;
  EXPECT_EQ(effect_->GetInferFlag(&message), 4);
  EXPECT_EQ(message, "Cannot execute inference command: model file missing.");
  EXPECT_EQ(effect_->lastTarget, nullptr);

  auto output = std::make_shared<VideoFrame>();
  effect_->SetModels({});
  effect_->filter = [&](std::shared_ptr<RenderTarget> target) {
    target->SetFrame(output, nullptr, ValueKey(0.0));
    return true;
  };
  EXPECT_EQ(effect_->Render(info_, {input}), output);
  EXPECT_EQ(effect_->GetInferFlag(&message), 0);
  EXPECT_EQ(message, "");
}

TEST_F(VideoAIEffectTest, EmptyFrameListRendersNothingAndKeepsTheStatus) {
  effect_->Render(info_, {std::make_shared<VideoFrame>()});
  // Models are present now, so the 4 read below can only be the one left by the first Render: an
  // empty frame list ends the call before the status is touched.
  effect_->SetModels({});
  EXPECT_EQ(effect_->RunInference(info_, {}), nullptr);
  EXPECT_EQ(effect_->GetInferFlag(nullptr), 4);
}

TEST_F(VideoAIEffectTest, TargetCarriesTheChannelTimeAndIndexOfTheRequest) {
  effect_->SetModels({});
  info_->channel = 7;
  auto source = std::make_shared<RenderTarget>(std::make_shared<VideoFrame>());
  source->SetIndex(12);
  source->SetTime(TimeKey(40.0));
  // No filter is set, so Filter returns false, but the target was filled in before Filter got it.
  // The channel comes from the info, index and time from the source target.
  effect_->RunInference(info_, {source});
  ASSERT_NE(effect_->lastTarget, nullptr);
  EXPECT_EQ(effect_->lastTarget->GetChannel(), 7u);
  EXPECT_EQ(effect_->lastTarget->GetIndex(), 12u);
  EXPECT_DOUBLE_EQ(effect_->lastTarget->GetTime().Value(), 40.0);
}

TEST_F(VideoAIEffectTest, FailedFilterLeavesTheTargetStateAndTheOldMessage) {
  effect_->Render(info_, {std::make_shared<VideoFrame>()});  // status 4 with its message
  effect_->SetModels({});
  // Tensors hold a bare pointer, and the target outlives the filter call through lastTarget, so
  // the storage is static.
  static float buffer[1];
  effect_->filter = [&](std::shared_ptr<RenderTarget> target) {
    auto tile = std::make_shared<ImageAIInferenceData>();
    IImageAIInference::Data tensor;
    tensor.data = buffer;
    tile->inputs.push_back(tensor);
    tile->outputs.push_back(tensor);
    RenderTarget::PostParams params;
    params.size = PairF(8.0, 8.0);
    target->SetAIFrame(std::make_shared<VideoFrame>(), nullptr, params, nullptr, {std::make_shared<VideoAICache>()},
                       std::make_shared<ImageAIInferenceDataVec>(std::vector{tile}));
    // The answer arrives within the filter itself, so status 3 is in the target before false is
    // returned. Render takes over the number but not the text, so the message of the first failure
    // is still there.
    target->SetInferFinished(3, "back-end error");
    return false;
  };
  EXPECT_EQ(effect_->Render(info_, {std::make_shared<VideoFrame>()}), nullptr);
  std::string message;
  EXPECT_EQ(effect_->GetInferFlag(&message), 3);
  EXPECT_EQ(message, "Cannot execute inference command: model file missing.");

  // A filter that made no request leaves state 0.
  effect_->filter = nullptr;
  EXPECT_EQ(effect_->Render(info_, {std::make_shared<VideoFrame>()}), nullptr);
  EXPECT_EQ(effect_->GetInferFlag(nullptr), 0);
}

TEST_F(VideoAIEffectTest, DefaultTileSizeIsTheNarrowestThatCoversTheFrame) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;
    double width, height;
    int tileWidth, tileHeight;
  } cases[] = {
      {"covering", {{512, 512}, {256, 256}, {1024, 576}}, 600, 400, 1024, 576},
      {"too large", {{512, 512}, {256, 256}, {1024, 576}}, 2000, 1000, 1024, 576},
      {"small", {{512, 512}, {256, 256}, {1024, 576}}, 200, 256, 256, 256},
      {"first height per width", {{512, 512}, {512, 1024}}, 500, 600, 512, 512},
      {"empty", {}, 100, 100, -1, -1},
  };
  // A frame 600 wide passes over 256 and 512 and takes 1024x576. If no width is enough, as for
  // 2000, the widest is used. Only the first height listed for a width counts: 512x512 answers a
  // 500x600 frame although 512x1024 follows it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0;
    int height = 0;
    effect_->CalculateTileSize(ModelParams(), PairF(c.width, c.height), c.sizes, nullptr,
                               0, nullptr, false, &width, &height);
    EXPECT_EQ(width, c.tileWidth);
    EXPECT_EQ(height, c.tileHeight);
  }
}

TEST_F(VideoAIEffectTest, SmallDefaultsOfTheBase) {
  EXPECT_TRUE(effect_->PassFlag(true));
  EXPECT_FALSE(effect_->PassFlag(false));
  VideoAIEffect::SizeInfo sizes = effect_->GetSizeInfo();
  EXPECT_EQ(sizes.first, PairF(0.0, 0.0));
  EXPECT_TRUE(sizes.models.empty());
  EXPECT_FALSE(effect_->IsUpdateNeeded());
  effect_->MarkDirty();
  EXPECT_TRUE(effect_->IsUpdateNeeded());

  rapidjson::Document doc;
  rapidjson::Value json = effect_->InferenceSettingsJson(doc);
  ASSERT_TRUE(json.IsObject());
  EXPECT_EQ(json["strength"].GetInt(), 3);

  auto frame = std::make_shared<VideoFrame>();
  EXPECT_EQ(effect_->RenderInferenceResult(info_, {}, std::make_shared<RenderTarget>(frame)), frame);
}

TEST_F(VideoAIEffectTest, RenderingIsInterruptedOnlyOnceDisallowed) {
  EXPECT_FALSE(VideoAIEffect::IsRenderringInterrupted());
  VideoAIEffect::SetRenderingAllowed(false);
  EXPECT_TRUE(VideoAIEffect::IsRenderringInterrupted());
  // The flag is static and shared by the whole process; left disallowed, it would interrupt
  // rendering in later tests.
  VideoAIEffect::SetRenderingAllowed(true);
  EXPECT_FALSE(VideoAIEffect::IsRenderringInterrupted());
}

// The model's answer: an 8 x 4 picture of one colour, without alpha.
std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> SolidAnswer(std::shared_ptr<ImageAIInferenceDataVec>) {
  // cv::Mat takes rows first, so 4, 8 is 8 wide and 4 high. The inference data is ignored, so the
  // picture does not depend on any tensor.
  return {CVFrame::Create(std::make_shared<cv::Mat>(4, 8, CV_8UC4, cv::Scalar(200, 120, 40, 255))), nullptr};
}

// The effect on a real GL device, with the inference service played by a thread of the test.
class VideoAIEffectGLTest : public GLTest {
 protected:
  void SetUp() override {
    // The base has to go first, because the info below is built on its device_.
    GLTest::SetUp();
    info_ = std::make_shared<UniversalInfo>(device_, PairF(16.0, 8.0));
    effect_->SetModels({});
    tile_->inputs.push_back(Tensor());
    tile_->outputs.push_back(Tensor());
  }

  // Frames hold the registry's textures: every target goes before the registry does.
  void TearDown() override {
    effect_.reset();
    // The promise's shared state holds a target as well, so resetting the effect alone would not
    // release it; replacing the promise does.
    requested_ = {};
    GLTest::TearDown();
  }

  IImageAIInference::Data Tensor() {
    IImageAIInference::Data tensor;
    tensor.data = buffer_;
    tensor.size = sizeof(buffer_);
    return tensor;
  }

  // A filter that requests inference of the solid answer, scaled to 16 x 8.
  void RequestInference() {
    effect_->filter = [this](std::shared_ptr<RenderTarget> target) {
      RenderTarget::PostParams params;
      params.size = PairF(16.0, 8.0);
      target->SetAIFrame(std::make_shared<VideoFrame>(), nullptr, params, &SolidAnswer,
                         {std::make_shared<VideoAICache>()},
                         std::make_shared<ImageAIInferenceDataVec>(std::vector{tile_}));
      // The target is handed over only after SetAIFrame, so the service thread cannot finish a
      // target that has no request yet. A promise takes one value and a second set_value would
      // throw, so this filter may run just once per test.
      requested_.set_value(target);
      return true;
    };
  }

  void ExpectSolidPicture(std::shared_ptr<VideoFrame> output) {
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->HasTexture());
    EXPECT_EQ(output->Size(), PairF(16.0, 8.0));
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, output);
    ASSERT_NE(host, nullptr);
    // at() takes the row, then the column: 4, 8 is the middle of the 16 x 8 picture, away from its
    // edges.
    const cv::Vec4b centre = host->GetMat()->at<cv::Vec4b>(4, 8);
    const cv::Vec4b want(200, 120, 40, 255);
    // A difference of 2 is allowed for rounding while the picture is scaled and read back from the
    // device.
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::abs(centre[i] - want[i]), 2) << "channel " << i;
  }

  std::shared_ptr<UniversalInfo> info_;
  std::shared_ptr<TestAIEffect> effect_ = std::make_shared<TestAIEffect>();
  std::shared_ptr<ImageAIInferenceData> tile_ = std::make_shared<ImageAIInferenceData>();
  std::promise<std::shared_ptr<RenderTarget>> requested_;
  float buffer_[4] = {0, 0, 0, 0};
};

TEST_F(VideoAIEffectGLTest, RenderWaitsForTheServiceAndComposesTheAnswerOnTheInfosDevice) {
  RequestInference();
  // The thread blocks on the future until the filter has made its request. Render meanwhile waits
  // on the test's own thread until SetInferFinished is called, so the two must not share a thread.
  std::thread service([this] {
    std::shared_ptr<RenderTarget> target = requested_.get_future().get();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the render is waiting by now
    target->SetInferFinished(0, "");
  });
  std::shared_ptr<VideoFrame> output = effect_->Render(info_, {std::make_shared<VideoFrame>()});
  service.join();
  ExpectSolidPicture(output);
  EXPECT_EQ(effect_->GetInferFlag(nullptr), 0);
  // The exporter's way: the finished target renders to the same picture again.
  EXPECT_EQ(effect_->RenderInferenceResult(info_, {}, effect_->lastTarget), output);
}

TEST_F(VideoAIEffectGLTest, FinishedTargetIsComposedByTheExportersCall) {
  RequestInference();
  auto target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(effect_->filter(target));
  // The filter is run by hand and its target finished before the call, so the picture is composed
  // without Render and without a second thread.
  target->SetInferFinished(0, "");
  ExpectSolidPicture(effect_->RenderInferenceResult(info_, {}, target));
}

TEST(ModelValueTest, EmptyReferenceWritesAnEmptyObjectAndReadsAsNothing) {
  rapidjson::Document doc;
  rapidjson::Value value;
  VideoAIEffect::WriteModelValue(value, nullptr, doc);
  ASSERT_TRUE(value.IsObject());
  EXPECT_EQ(value.MemberCount(), 0u);

  int calls = 0;
  std::shared_ptr<Resource> out;
  VideoAIEffect::ReadModelValue(value, out, [&](const char*, void*) {
    ++calls;
    return -1;
  });
  EXPECT_EQ(out, nullptr);
  // With no reference to resolve, the service function is not called at all, so its -1 plays no
  // part in the null output.
  EXPECT_EQ(calls, 0);
}

TEST(ModelValueTest, UnresolvedReferenceAsksBothServicesAndLeavesTheOutput) {
  rapidjson::Document doc;
  doc.Parse(R"({"ResourceUUID":"ABC","ResourcePath":"/nonexistent/model.onnx"})");
  std::vector<std::string> asked;
  std::string askedType;
  std::string askedUuid;
  std::shared_ptr<Resource> out;
  VideoAIEffect::ReadModelValue(doc, out, [&](const char* name, void* request) {
    asked.push_back(name);
    // What request points to depends on the service named; only the first, GetStaticResource, is
    // read as a StaticResourceRequest. The strings are copied out because the request belongs to
    // the caller.
    if (asked.size() == 1) {
      auto* lookup = static_cast<VideoAIEffect::StaticResourceRequest*>(request);
      askedType = lookup->type;
      askedUuid = lookup->uuid;
    }
    // 0 is returned although no resource is filled in. The reader still goes on to the second
    // service, and the output stays null.
    return 0;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"GetStaticResource", "GetAppResource"}));
  EXPECT_EQ(askedType, "IMAGE");
  EXPECT_EQ(askedUuid, "ABC");
  EXPECT_EQ(out, nullptr);
}

class TestBlockAttribute : public BlockAttribute {};

// A service is a plain function pointer without context, so the attribute it hands out has to be
// reachable as a global.
std::shared_ptr<TestBlockAttribute> g_attribute;

int32_t ServeBlockAttr(void* data) {
  if (!data) return -1;
  static_cast<BlockAttrRequest*>(data)->blockAttribute = g_attribute.get();
  return 0;
}

TEST(BlockAttrTest, BlockAttributeComesFromTheHostService) {
  auto block = std::make_shared<Block>(nullptr, std::make_shared<TestBlockAttribute>());
  commontest::InstallTestService("GetBlockAttr", nullptr);
  EXPECT_EQ(VideoAIEffect::GetBlockAttr(block), nullptr);

  commontest::InstallTestService("GetBlockAttr", &ServeBlockAttr);
  g_attribute = std::make_shared<TestBlockAttribute>();
  std::shared_ptr<BlockAttribute> attribute = VideoAIEffect::GetBlockAttr(block);
  EXPECT_EQ(attribute, g_attribute);
  g_attribute.reset();
  // The service still returns 0, but now with a null pointer, and that gives null just as the
  // uninstalled service did.
  EXPECT_EQ(VideoAIEffect::GetBlockAttr(block), nullptr);
}

TEST(FilteringProgressTest, PartsReportTheirShareOfTheJob) {
  std::vector<double> reported;
  auto job = std::make_shared<UniversalInfo>(nullptr, PairF(8.0, 8.0));
  job->progress = [&](double fraction) { reported.push_back(fraction); };

  std::shared_ptr<UniversalInfo> part;
  {
    FilteringProgress progress(job, 4);
    progress.ReportPart(0.5, 1);
    part = progress.CreatePartInfo(2);
  }
  // The part keeps reporting after the splitter is gone.
  part->progress(0.0);
  part->progress(1.0);
  // A report is (part + fraction) / parts: (1 + 0.5) / 4 = 0.375, then 2 / 4 and 3 / 4 from part
  // 2. These values are exact in binary, so the doubles can be compared for equality.
  EXPECT_EQ(reported, (std::vector<double>{0.375, 0.5, 0.75}));
  EXPECT_EQ(part->canvasWidth, 8);

  EXPECT_EQ(FilteringProgress(nullptr, 2).CreatePartInfo(0), nullptr);
  FilteringProgress(std::make_shared<UniversalInfo>(nullptr, PairF()), 2).ReportPart(0.5, 0);  // no function: nothing
}

}  // namespace
