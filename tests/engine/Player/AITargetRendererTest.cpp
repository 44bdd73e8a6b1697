// The preview's AI path: chain keys, the cache-or-queue call of the frame renderer and the
// "AITargetRenderer" worker, with AI effects of the test's own running tiny ONNX models (a 2x
// nearest upscale, a colour inversion) through the real inference service and AI result cache.

#include "Player/VideoPlayer/AITargetRenderer.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Attribute/VideoEffect.h"
#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "support/OnnxTestModels.h"
#include "support/StubResource.h"
#include "support/TempFolder.h"

namespace {

using AITargetRendererClock = std::chrono::steady_clock;
// The waits below end as soon as their condition holds, so this bound costs time just in a test
// that is failing anyway.
constexpr auto kPatience = std::chrono::seconds(30);

// Holds the model effects before inference until opened; counts who arrived.
class Gate {
 public:
  // Each caller is counted and announced before it may block, so WaitArrived can report a thread
  // that is still held here. Callers that find the gate open are counted too.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // No notification is needed: closing can't satisfy a waiter in Pass, and threads that have
  // already left it are not called back.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // The count covers all arrivals since construction, not the threads held right now. False means
  // that kPatience ran out first.
  bool WaitArrived(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Open from the start, so tests that don't care about timing run straight through and the others
  // call Close before their first request.
  bool open_ = true;
  int arrived_ = 0;
};

// The model's [1, 3, h, w] output as an RGBA picture.
std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> ComposeOutput(
    std::shared_ptr<ImageAIInferenceDataVec> data) {
  // Reads the first output of the first unit, the one RunInference fills in. Its dims are [1, 3,
  // h, w], so height sits at index 2 and width at index 3.
  const IImageAIInference::Data& out = data->items.at(0)->outputs.at(0);
  const int height = static_cast<int>(out.dims[2]);
  const int width = static_cast<int>(out.dims[3]);
  const float* values = static_cast<const float*>(out.data);
  // Alpha is set to 255 here because the loop below writes channels 0 to 2 and leaves channel 3
  // alone.
  auto mat = std::make_shared<cv::Mat>(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The tensor is planar, one whole channel after the other. In a 16 x 12 output, channel 1
        // at (3, 2) is value (1 * 12 + 2) * 16 + 3 = 227. Clamping comes before the conversion, as
        // a value slightly above 1 would otherwise wrap around in eight bits.
        const float v = std::clamp(values[(c * height + y) * width + x], 0.0f, 1.0f);
        mat->at<cv::Vec4b>(y, x)[c] = static_cast<uint8_t>(std::lround(v * 255.0f));
      }
    }
  }
  return {CVFrame::Create(mat), nullptr};
}

// An AI effect over one ONNX model, keeping its model output in the AI result cache the way the
// preview's AI effects do (category + "_ai", the info's key followed by its settings).
class ModelEffect : public VideoAIEffect {
 public:
  ModelEffect(std::string category, std::string modelKey, int scale, AIInferenceService& service, Gate& gate)
      : VideoAIEffect(nullptr, static_cast<MediaAttribute*>(nullptr)),
        category_(std::move(category)),
        modelKey_(std::move(modelKey)),
        scale_(scale),
        service_(service),
        gate_(gate) {
    hasModels_ = true;
  }

  const std::string& CategoryName() override { return category_; }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override { return {}; }
  bool SetModels(std::vector<Operation>) override { return hasModels_ = true; }
  void ClearModels() override { hasModels_ = false; }
  bool HasModels() override { return hasModels_; }
  bool IsEnabled(const TimeKey&) override { return enabled; }
  // The strength is the setting that makes the key change: a test that stores another value gets
  // another key string, and so a cache miss.
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("strength", strength.load(), doc.GetAllocator());
    return value;
  }
  void Unserialize(const rapidjson::Value&) override {}
  // The copy shares the service and the gate but starts with fresh counters, strength 1, models
  // present and enabled, whatever the original's state is.
  std::shared_ptr<Effect> Clone(MediaAttribute*) override {
    return std::make_shared<ModelEffect>(category_, modelKey_, scale_, service_, gate_);
  }

  // The cache is asked first, so a hit neither stops at the gate nor counts as an inference, and
  // it is served even when the models are gone. Failures return null and leave their code and text
  // in status_ and message_.
  std::shared_ptr<VideoFrame> RunInference(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) override {
    rapidjson::Document doc;
    // Hashes the key of the input followed by this effect's settings, so the same model output is
    // found again just for the same input and the same settings.
    const std::string key = MD5HexOfString(info->key + CompactJsonText(InferenceSettingsJson(doc)));
    const ValueKey time = info->FilterTime(std::shared_ptr<EffectSettingBase>());
    StoragedAIImage& cache = StoragedAIImage::Instance();
    if (auto hit = cache.GetFrame(info->resource, category_ + "_ai", key, time)) return hit;
    if (!HasModels()) {
      status_ = 4;
      message_ = "Cannot execute inference command: model file missing.";
      return nullptr;
    }
    // The gate comes before the counter: a run held here has arrived but is not yet in inferences.
    gate_.Pass();
    ++inferences;
    std::shared_ptr<VideoFrame> input = ResolveFrame(frames.at(0));
    std::shared_ptr<CVFrame> host = CVFrame::Download(info->device, input);
    if (!host || !host->HasMat()) return nullptr;
    const cv::Mat& pixels = *host->GetMat();
    const int h = pixels.rows, w = pixels.cols;

    // The tensors built below are bare pointers into these two vectors. The vectors get their
    // final size before Tensor takes their address, and the buffers go to the target with the
    // inference data so that the memory stays alive while the model runs.
    auto buffers = std::make_shared<VideoAICache>();
    buffers->inputTensor.resize(static_cast<size_t>(3 * h * w));
    // Turns interleaved bytes into planar floats from 0 to 1, the reverse of what ComposeOutput
    // does with the result.
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          buffers->inputTensor[static_cast<size_t>((c * h + y) * w + x)] = pixels.at<cv::Vec4b>(y, x)[c] / 255.0f;
    // Both sides grow by the scale, so the count grows by its square: 8 x 6 at scale 2 needs 3 * 6
    // * 8 * 2 * 2 = 576 floats, which is 3 x 12 x 16.
    buffers->outputTensor.resize(static_cast<size_t>(3 * h * w * scale_ * scale_));
    auto unit = std::make_shared<ImageAIInferenceData>();
    unit->inputs.push_back(Tensor("input", buffers->inputTensor, {1, 3, h, w}));
    unit->outputs.push_back(Tensor("output", buffers->outputTensor, {1, 3, h * scale_, w * scale_}));
    RenderTarget::PostParams params;
    params.size = PairF(w * scale_, h * scale_);
    ModelKey modelKey(category_, modelKey_, -1, -1, scale_, ModelParams{}, -1, ImageAIMemory{}, ONNXRuntime);
    auto target = std::make_shared<RenderTarget>();
    target->SetChannel(info->channel);
    // Kept so that a test can check which channel the renderer asked on.
    channel = info->channel;
    target->SetTime(frames.at(0)->GetTime());
    target->SetAIFrame(input, std::make_shared<ModelSource>(modelKey, std::make_shared<OnnxModelFile>(modelKey_)),
                       params, &ComposeOutput, {buffers},
                       std::make_shared<ImageAIInferenceDataVec>(std::vector{unit}));
    // The target has to be with the service before Render asks it for the picture, and the state
    // is read after Render has returned.
    service_.PushTarget(target);
    std::shared_ptr<VideoFrame> picture = target->Render(info->device, true);
    status_ = target->GetInferState(&message_);
    // Leaving here keeps a failed inference out of the cache, so the next request for it tries
    // again.
    if (status_ != 0) return nullptr;
    // Stored under the same resource, category, key and time as the lookup at the top, or the next
    // call would miss it.
    cache.SaveFrame(info->resource, category_ + "_ai", key, picture, time);
    return picture;
  }

  std::atomic<bool> enabled{true};
  std::atomic<int> strength{1};
  std::atomic<int> inferences{0};
  std::atomic<uint64_t> channel{~0ull};  // of the last request

 private:
  // The result points into the buffer and does not own it, so the buffer must not be resized or
  // destroyed while the tensor is in use. The size is in bytes, not in floats.
  static IImageAIInference::Data Tensor(const char* name, std::vector<float>& buffer, std::vector<int64_t> dims) {
    IImageAIInference::Data tensor;
    tensor.name = name;
    tensor.dims = std::move(dims);
    tensor.data = buffer.data();
    tensor.size = buffer.size() * sizeof(float);
    return tensor;
  }

  std::string category_;
  std::string modelKey_;
  int scale_;
  AIInferenceService& service_;
  Gate& gate_;
  std::atomic<bool> hasModels_{false};
};

// An ordinary effect: the picture as it is, counted.
class MarkEffect : public VideoEffect {
 public:
  explicit MarkEffect(int level) : VideoEffect(nullptr, static_cast<MediaAttribute*>(nullptr)), level(level) {}
  bool IsEnabled(const TimeKey&) override { return enabled; }
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("level", level, doc.GetAllocator());
    return value;
  }
  void Unserialize(const rapidjson::Value&) override {}
  // The clone keeps the level but starts enabled and with no renders counted.
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return std::make_shared<MarkEffect>(level); }
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override {
    ++renders;
    return PassThroughFrame(info->device, frames, true, nullptr);
  }

  int level;
  std::atomic<bool> enabled{true};
  std::atomic<int> renders{0};
};

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Serializes an effect without going through the renderer's own key functions, which lets FrameKey
// compute expected keys on its own.
std::string Json(Effect& effect) {
  rapidjson::Document doc;
  return CompactJsonText(effect.SerializeValue(doc));
}

// Builds a task by hand, with no device or worker, and checks the strings before hashing. The
// levels 3, 5, 7 and 9 differ so that each string shows which effect it came from.
TEST(AITargetRendererKeysTest, KeyStringsFollowTheChainInOrder) {
  auto resource = std::make_shared<StubResource>();
  resource->SetUUID(kUuid);
  resource->SetDuration(TimeKey(1000.0));
  auto block = std::make_shared<Block>(resource);
  auto base = std::make_shared<MarkEffect>(3);
  auto first = std::make_shared<MarkEffect>(5);
  auto second = std::make_shared<MarkEffect>(7);
  auto outside = std::make_shared<MarkEffect>(9);
  auto bare = std::make_shared<VideoAttribute>(resource, nullptr, EffectMap{});
  auto attribute = std::make_shared<VideoAttribute>(resource, nullptr, EffectMap{{kAttributeEffectBase, {base}}});

  EXPECT_EQ(AITargetRenderer::BaseKeystr(block, bare), kUuid) << "no ordinary effect: the uuid alone";
  const std::string baseKey = AITargetRenderer::BaseKeystr(block, attribute);
  EXPECT_EQ(baseKey, std::string(kUuid) + "{\"level\":3}");

  auto task = std::make_shared<AITargetRenderer::Task>();
  // The null effect stands for the start of the chain: its string is the base key, and a frame key
  // asked for with null is that string alone.
  task->AddEffect(nullptr, baseKey);
  task->AddEffect(first, AITargetRenderer::EffectKeystr(first));
  task->AddEffect(second, AITargetRenderer::EffectKeystr(second));
  // A repeated add does not replace the stored string, but it does lengthen the chain.
  task->AddEffect(second, "later");
  EXPECT_EQ(task->GetEffectKeystr(second), "{\"level\":7}") << "the first string stays";
  EXPECT_EQ(task->GetFrameKeystr(nullptr), baseKey);
  EXPECT_EQ(task->GetFrameKeystr(first), baseKey + "{\"level\":5}");
  // The outside effect is not in the task, so the walk meets no end and takes in everything: the
  // base key, 5, then 7 twice because second was added twice.
  EXPECT_EQ(task->GetFrameKeystr(outside), baseKey + "{\"level\":5}{\"level\":7}{\"level\":7}");

  LogCapture log;
  // Asking for one effect's own string is stricter than asking for a frame key: an unknown effect
  // throws here instead of running to the end of the chain.
  EXPECT_THROW(task->GetEffectKeystr(outside), BVException);
  EXPECT_TRUE(log.Contains("Used wrong effect for keystr searching.", LOG_ERR));

  // The appender grows a key by the effect's string; a disabled effect adds nothing, an unknown
  // one is refused.
  std::string key = "k";
  {
    // Not closed by hand; the key is read after the block, when the appender is gone.
    AITargetRenderer::EffectKeyAppender appender(task, &key, first);
  }
  EXPECT_EQ(key, "k{\"level\":5}");
  second->enabled = false;
  // Close tells the two cases without growth apart: true for a disabled effect, which is a valid
  // step that adds nothing, and false for one the task does not know.
  EXPECT_TRUE(AITargetRenderer::EffectKeyAppender(task, &key, second).Close());
  EXPECT_EQ(key, "k{\"level\":5}");
  EXPECT_FALSE(AITargetRenderer::EffectKeyAppender(task, &key, outside).Close());
  EXPECT_EQ(key, "k{\"level\":5}");
}

// Sets up one chain for all tests: base_ as the ordinary base, then upscale_, invert_ and after_
// as added effects. Tests shape it through the enabled flags, and hold the worker in mid-inference
// with gate_.
class AITargetRendererTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // Both assignments hang on the if through the comma, so hadResources_ stays false when the
    // variable was not set and TearDown then unsets it instead of writing an empty value.
    if (const char* old = std::getenv("ZENTIQ_RESOURCES_DIR")) oldResources_ = old, hadResources_ = true;
    ::setenv("ZENTIQ_RESOURCES_DIR", bundle_.Path().c_str(), 1);
    std::filesystem::create_directories(bundle_.Path() + "/TempModels");
    for (const auto& [model, key] : {std::pair{"resize_x2.onnx", "test_upscale"}, {"invert.onnx", "test_invert"}}) {
      const std::string path = OnnxTestModel(model);
      ASSERT_FALSE(path.empty());
      // The copies are named after the keys that the two ModelEffects below hand to OnnxModelFile.
      std::filesystem::copy_file(path, bundle_.Path() + "/TempModels/" + key + ".onnx");
    }
    // The cache is shared by the whole process and the tests use the same uuid, so pictures left
    // by an earlier test would turn the misses expected here into hits.
    StoragedAIImage::Instance().Clear();
    ai_.LoadInferenceLibraries({});
    // Made before the effects, which keep a reference to it.
    service_ = std::make_unique<AIInferenceService>(ai_);

    resource_->SetUUID(kUuid);
    resource_->SetDuration(TimeKey(1000.0));
    block_ = std::make_shared<Block>(resource_);
    upscale_ = std::make_shared<ModelEffect>("test_upscale", "test_upscale", 2, *service_, gate_);
    invert_ = std::make_shared<ModelEffect>("test_invert", "test_invert", 1, *service_, gate_);
    attribute_ = std::make_shared<VideoAttribute>(
        resource_, nullptr,
        EffectMap{{kAttributeEffectBase, {base_}}, {kAttributeEffectAdded, {upscale_, invert_, after_}}});

    // 8 x 6, pixel (x, y) = (30 x, 40 y, 100).
    auto pixels = std::make_shared<cv::Mat>(6, 8, CV_8UC4);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) pixels->at<cv::Vec4b>(y, x) = cv::Vec4b(30 * x, 40 * y, 100, 255);
    source_ = CVFrame::Create(pixels)->ToTextureFrame(device_, true);
    ASSERT_NE(source_, nullptr);

    renderer_ = std::make_unique<AITargetRenderer>(nullptr, registry_.get());
    // The results come in from the worker while the test thread reads them, hence the lock. The
    // callback captures the fixture, so the renderer must be gone before the fixture's members
    // are.
    renderer_->SetResultCallback([this](AITargetRenderer::Result result) {
      std::lock_guard<std::mutex> lock(resultMutex_);
      results_.push_back(std::move(result));
      resultAdded_.notify_all();
    });
  }

  void TearDown() override {
    // The gate opens first: the renderer's destructor waits for a running task, and one held at a
    // closed gate would block it for good. The service goes after the renderer because running
    // tasks use it, and the stored frames are dropped before the base fixture tears down.
    gate_.Open();
    renderer_.reset();
    service_.reset();
    StoragedAIImage::Instance().Clear();
    results_.clear();
    source_.reset();
    if (hadResources_) {
      ::setenv("ZENTIQ_RESOURCES_DIR", oldResources_.c_str(), 1);
    } else {
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
    }
    GLTest::TearDown();
  }

  // A request for the source frame at a time.
  AITargetRenderer::Target Request(double timeMs) {
    AITargetRenderer::Target request;
    request.serial = 7;
    request.time = ValueKey(timeMs);
    // Block and attribute are shared, not copied, so a change to the chain after queueing can
    // reach a task that is still waiting.
    request.block = block_;
    request.attribute = attribute_;
    auto frame = std::make_shared<RenderTarget>(source_);
    frame->SetTime(TimeKey(timeMs));
    request.frame = frame;
    return request;
  }

  std::shared_ptr<VideoFrame> Render(AITargetRenderer::Target& request, bool cacheOnly, bool* queued,
                                     std::shared_ptr<Effect> requested = nullptr) {
    *queued = false;
    // The request is passed by reference because the renderer writes its key into it. The
    // requested effect is this function's own copy, so a test that wants to see it replaced calls
    // RenderAIEffects directly.
    return renderer_->RenderAIEffects(device_, request, cacheOnly, requested, queued);
  }

  // Counts all results since SetUp, not new ones, so callers add what they already have.
  bool WaitForResults(size_t count) {
    std::unique_lock<std::mutex> lock(resultMutex_);
    return resultAdded_.wait_for(lock, kPatience, [&] { return results_.size() >= count; });
  }
  std::vector<AITargetRenderer::Result> Results() {
    // Returns a copy, so callers can look at the results without the lock while more come in.
    std::lock_guard<std::mutex> lock(resultMutex_);
    return results_;
  }
  // Queues the request and waits for the worker's answer.
  AITargetRenderer::Result RunOnWorker(AITargetRenderer::Target& request) {
    // The answer is expected at this index, which holds as long as no other task is pending. The
    // request must also be a cache miss, or nothing is queued and the wait runs out.
    const size_t before = Results().size();
    bool queued = false;
    EXPECT_EQ(Render(request, false, &queued), nullptr);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(WaitForResults(before + 1));
    renderer_->WaitUntilIdle();
    return Results().at(before);
  }

  // With the upscale alone the hashed text is the uuid, then {"level":1} for base_, then
  // {"strength":1}. Ordinary effects after the last AI effect, such as after_, are not part of the
  // key.
  std::string FrameKey(std::initializer_list<std::shared_ptr<Effect>> chain) {
    std::string keystr = AITargetRenderer::BaseKeystr(block_, attribute_);
    for (const auto& effect : chain) keystr += Json(*effect);
    return MD5HexOfString(keystr);
  }

  // The picture's pixel against the source's through the chain: upscaled by scale, inverted.
  void ExpectPicture(const std::shared_ptr<VideoFrame>& picture, int scale, bool inverted) {
    // A failing ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Size(), PairF(8.0 * scale, 6.0 * scale));
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, picture);
    ASSERT_TRUE(host && host->HasMat());
    // Two corners and an inner point. At scale 2 they are (0, 0), (5, 3) and (15, 11), and a wrong
    // picture size or a flipped axis would show in them.
    for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {8 * scale - 1, 6 * scale - 1}}) {
      const cv::Vec4b got = host->GetMat()->at<cv::Vec4b>(y, x);
      // The integer division finds the source pixel of a nearest upscale: (15, 11) at scale 2
      // comes from (7, 5), which is 210, 200, 100, or 45, 55, 155 when inverted. The tolerance of
      // 1 below allows for rounding.
      const int want[3] = {30 * (x / scale), 40 * (y / scale), 100};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], inverted ? 255 - want[c] : want[c], 1) << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }

  TempFolder bundle_;
  bool hadResources_ = false;
  std::string oldResources_;
  // Declared before service_, which is built on it, so that it is also destroyed later.
  ImageAI ai_;
  std::unique_ptr<AIInferenceService> service_;
  Gate gate_;
  std::shared_ptr<StubResource> resource_ = std::make_shared<StubResource>();
  std::shared_ptr<Block> block_;
  std::shared_ptr<MarkEffect> base_ = std::make_shared<MarkEffect>(1);
  std::shared_ptr<ModelEffect> upscale_;
  std::shared_ptr<ModelEffect> invert_;
  std::shared_ptr<MarkEffect> after_ = std::make_shared<MarkEffect>(2);
  std::shared_ptr<VideoAttribute> attribute_;
  std::shared_ptr<VideoFrame> source_;
  std::unique_ptr<AITargetRenderer> renderer_;

  // Guards results_, and resultAdded_ is signalled with it held.
  std::mutex resultMutex_;
  std::condition_variable resultAdded_;
  std::vector<AITargetRenderer::Result> results_;
};

TEST_F(AITargetRendererTest, MissIsQueuedOncePerKeyAndTheStoredPictureIsServedWithTheFramesTime) {
  invert_->enabled = false;
  gate_.Close();
  AITargetRenderer::Target request = Request(40.0);
  bool queued = false;
  EXPECT_EQ(Render(request, false, &queued), nullptr);
  EXPECT_TRUE(queued);
  EXPECT_EQ(request.key, FrameKey({upscale_}));
  // Makes sure that the worker is inside the inference, so the repeat below meets a running task
  // and not one still waiting in the queue.
  ASSERT_TRUE(gate_.WaitArrived(1));
  EXPECT_EQ(Render(request, false, &queued), nullptr);
  EXPECT_FALSE(queued) << "the same key is asked for already";

  gate_.Open();
  ASSERT_TRUE(WaitForResults(1));
  // Without this, a result or an inference too many could still turn up after the counts below
  // were checked.
  renderer_->WaitUntilIdle();
  const AITargetRenderer::Result result = Results().at(0);
  EXPECT_EQ(result.target.serial, 7u);
  EXPECT_EQ(result.target.key, request.key) << "the reply names the request";
  EXPECT_EQ(result.inferFlag, 0);
  EXPECT_EQ(result.message, "");
  ExpectPicture(result.frame, 2, false);
  EXPECT_EQ(after_->renders, 1) << "ordinary chain members run after the AI step";
  EXPECT_EQ(upscale_->channel, AIInferenceService::kPreviewChannel) << "preview requests may replace each other";

  std::shared_ptr<VideoFrame> picture = Render(request, false, &queued);
  EXPECT_FALSE(queued);
  ExpectPicture(picture, 2, false);
  EXPECT_DOUBLE_EQ(picture->GetTime().Value(), 40.0);
  EXPECT_EQ(upscale_->inferences, 1);
  EXPECT_EQ(Results().size(), 1u);

  // Another setting, another key: queued again.
  upscale_->strength = 2;
  // This task is left to run: the gate is open, so the renderer's destructor in TearDown can wait
  // for it.
  EXPECT_EQ(Render(request, false, &queued), nullptr);
  EXPECT_TRUE(queued);
  EXPECT_EQ(request.key, FrameKey({upscale_}));
  // The result carries its own copy of the request, so it still has the old key although the call
  // above rewrote this one.
  EXPECT_NE(request.key, result.target.key);
}

TEST_F(AITargetRendererTest, OnlyTheNewestQueuedTaskRuns) {
  invert_->enabled = false;
  gate_.Close();
  bool queued = false;
  AITargetRenderer::Target first = Request(0.0);
  Render(first, false, &queued);
  // The first task must have left the queue before the others come, or it would be replaced like
  // them.
  ASSERT_TRUE(gate_.WaitArrived(1));
  // The key holds no time, so all four requests have the same one, yet each is queued: a request
  // is a repeat just when the time matches too. The tasks for 40 and 80 are accepted and then
  // pushed out by the next one.
  for (double time : {40.0, 80.0, 120.0}) {
    AITargetRenderer::Target later = Request(time);
    EXPECT_EQ(Render(later, false, &queued), nullptr);
    EXPECT_TRUE(queued) << time;
  }
  gate_.Open();
  ASSERT_TRUE(WaitForResults(2));
  renderer_->WaitUntilIdle();
  std::vector<double> times;
  for (const auto& result : Results()) times.push_back(result.target.time.Value());
  EXPECT_EQ(times, (std::vector<double>{0.0, 120.0}));
  EXPECT_EQ(upscale_->inferences, 2);
}

TEST_F(AITargetRendererTest, TwoEffectChainResumesFromTheCachedStep) {
  invert_->enabled = false;
  AITargetRenderer::Target request = Request(40.0);
  // Runs the chain with the upscale alone, which leaves that step in the cache for the longer
  // chain.
  RunOnWorker(request);
  ASSERT_EQ(upscale_->inferences, 1);

  invert_->enabled = true;
  // Enabling the inversion gives the request a new key, so the final picture is a miss and the
  // worker has to walk the chain again.
  const AITargetRenderer::Result result = RunOnWorker(request);
  EXPECT_EQ(request.key, FrameKey({upscale_, invert_}));
  EXPECT_EQ(upscale_->inferences, 1) << "the upscale's output came from the cache";
  EXPECT_EQ(invert_->inferences, 1);
  EXPECT_EQ(result.inferFlag, 0);
  ExpectPicture(result.frame, 2, true);

  bool queued = false;
  std::shared_ptr<VideoFrame> picture = Render(request, false, &queued);
  EXPECT_FALSE(queued);
  ExpectPicture(picture, 2, true);
  EXPECT_DOUBLE_EQ(picture->GetTime().Value(), 40.0);
  // Still one inference each, so the last call was served from the cache.
  EXPECT_EQ(upscale_->inferences + invert_->inferences, 2);
}

TEST_F(AITargetRendererTest, FailingFirstEffectReportsItsCodeWithTheBaseRendering) {
  // With nothing in the cache, RunInference now ends at its model check with code 4.
  upscale_->ClearModels();
  LogCapture log;
  AITargetRenderer::Target request = Request(40.0);
  const AITargetRenderer::Result result = RunOnWorker(request);
  EXPECT_EQ(result.inferFlag, 4);
  EXPECT_EQ(result.message, "Cannot execute inference command: model file missing.");
  // Scale 1 and not inverted: the caller still gets a picture, the one from before the first AI
  // effect.
  ExpectPicture(result.frame, 1, false);
  EXPECT_EQ(invert_->inferences, 0) << "the walk ends at the failing effect";
  // A failed step must not leave a picture behind, or later requests would take it for the
  // upscale's output.
  EXPECT_EQ(StoragedAIImage::Instance().GetFrame(resource_, "test_upscale", FrameKey({upscale_}), ValueKey(40.0)),
            nullptr);
  // The two full stops are right: the message ends with one and the log line adds its own.
  EXPECT_TRUE(log.Contains("ExcuteTask failed: Cannot execute inference command: model file missing..", LOG_WARN));
}

TEST_F(AITargetRendererTest, CacheOnlyAndRequestedEffectsNeverQueue) {
  bool queued = false;
  AITargetRenderer::Target request = Request(40.0);
  EXPECT_EQ(Render(request, true, &queued), nullptr);
  EXPECT_FALSE(queued);
  std::shared_ptr<Effect> nobody = std::make_shared<MarkEffect>(4);
  EXPECT_EQ(renderer_->RenderAIEffects(device_, request, false, nobody, &queued), nullptr);
  EXPECT_FALSE(queued) << "a requested effect that matches nothing still never queues";
  EXPECT_EQ(Render(request, false, &queued, invert_), nullptr) << "the upscale's picture is not cached";
  EXPECT_FALSE(queued);

  // A cache-only call writes the key too; the frame renderer keeps only keys it queued with.
  AITargetRenderer::Target fresh = Request(40.0);
  // This has to be a miss, so it also shows that none of the calls above stored anything.
  RunOnWorker(fresh);
  const int inferred = upscale_->inferences + invert_->inferences;
  ASSERT_EQ(inferred, 2);

  // Without the chain's final picture, the last AI effect's model output (stored under its input's
  // key, which holds the upscale's string) gives it back.
  StoragedAIImage::Instance().RemoveCache(resource_, "test_invert");
  AITargetRenderer::Target cacheOnly = Request(40.0);
  std::shared_ptr<VideoFrame> picture = Render(cacheOnly, true, &queued);
  EXPECT_FALSE(queued);
  ExpectPicture(picture, 2, true);

  // The upscale's own output, asked for by name with another instance.
  std::shared_ptr<Effect> wanted = upscale_->Clone(nullptr);
  // A clone is another object, so it gets the original's id to be recognized as the same effect.
  wanted->AssignId(upscale_->GetUniqueId());
  ASSERT_EQ(wanted->GetName(), upscale_->GetName());
  picture = renderer_->RenderAIEffects(device_, request, false, wanted, &queued);
  EXPECT_FALSE(queued);
  EXPECT_EQ(wanted, upscale_) << "replaced by the chain's own instance";
  ExpectPicture(picture, 2, false);
  EXPECT_EQ(upscale_->inferences + invert_->inferences, inferred) << "nothing was inferred again";
}

// A requested AI effect's output comes with the ordinary effects after it (what the user set on top
// of it stays in sight), but without a later AI effect, whose output for it would need inference.
TEST_F(AITargetRendererTest, ARequestedEffectKeepsTheOrdinaryEffectsAfterItUpToTheNextAIEffect) {
  AITargetRenderer::Target request = Request(40.0);
  // Fills the cache for both AI effects, as the calls in the loop are cache-only and could not
  // infer anything.
  RunOnWorker(request);
  for (const bool inverting : {true, false}) {
    SCOPED_TRACE(inverting ? "an AI effect follows" : "only an ordinary effect follows");
    invert_->enabled = inverting;
    const int before = after_->renders;
    // A fresh pointer for each round, since the call may replace it.
    std::shared_ptr<Effect> wanted = upscale_;
    bool queued = false;
    ExpectPicture(renderer_->RenderAIEffects(device_, request, true, wanted, &queued), 2, false);
    EXPECT_FALSE(queued);
    // With the inversion on, the walk stops in front of it and does not reach after_, which adds
    // 0; with it off, after_ is the next active effect and renders once.
    EXPECT_EQ(after_->renders - before, inverting ? 0 : 1);
  }
}

TEST_F(AITargetRendererTest, WithoutActiveAIEffectsTheOrdinaryEffectsRenderAtOnce) {
  upscale_->enabled = false;
  invert_->enabled = false;
  bool queued = false;
  AITargetRenderer::Target request = Request(80.0);
  std::shared_ptr<VideoFrame> picture = Render(request, false, &queued);
  EXPECT_FALSE(queued);
  ExpectPicture(picture, 1, false);
  EXPECT_DOUBLE_EQ(picture->GetTime().Value(), 80.0);
  // The counts can be read without waiting because the effects ran inside the call and not on the
  // worker.
  EXPECT_EQ(base_->renders, 1);
  EXPECT_EQ(after_->renders, 1);
  EXPECT_EQ(request.key, "");

  // The ordinary effects alone: the very input without attribute, its time set again with one.
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(2, 2, CV_8UC4))->ToTextureFrame(device_, true);
  frame->SetTime(TimeKey(12.0));
  // The picture's content plays no part here, as the frames are compared by identity.
  EXPECT_EQ(renderer_->RenderBaseEffects(device_, nullptr, frame), frame);
  auto empty = std::make_shared<VideoAttribute>(resource_, nullptr, EffectMap{});
  std::shared_ptr<VideoFrame> same = renderer_->RenderBaseEffects(device_, empty, frame);
  EXPECT_EQ(same, frame);
  EXPECT_DOUBLE_EQ(same->GetTime().Value(), 12.0);

  LogCapture log;
  AITargetRenderer::Target orphan = Request(0.0);
  // Without its block the request is refused with a log line, not an exception.
  orphan.block.reset();
  EXPECT_EQ(Render(orphan, false, &queued), nullptr);
  EXPECT_TRUE(log.Contains("RenderAIEffects without preparing block and vAttr", LOG_ERR));
}

TEST_F(AITargetRendererTest, ChainChangedAfterQueueingEndsTheTaskWithoutResult) {
  invert_->enabled = false;
  gate_.Close();
  bool queued = false;
  AITargetRenderer::Target first = Request(0.0);
  Render(first, false, &queued);
  ASSERT_TRUE(gate_.WaitArrived(1));
  // The key strings of this task are fixed when it is queued, while the first one is held at the
  // gate.
  AITargetRenderer::Target second = Request(40.0);
  Render(second, false, &queued);
  ASSERT_TRUE(queued);
  // The queued task knows no key string for a member added since.
  attribute_->GetAddedEffects().push_back(std::make_shared<MarkEffect>(8));
  LogCapture log;
  gate_.Open();
  ASSERT_TRUE(WaitForResults(1));
  renderer_->WaitUntilIdle();
  // The first task had begun before the chain changed and delivers its result; the second ends
  // without calling back, so the count stays at 1 even when the worker is idle.
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_DOUBLE_EQ(Results().at(0).target.time.Value(), 0.0);
  EXPECT_TRUE(log.Contains("Used wrong effect for keystr searching.", LOG_ERR));

  // The renderer works on, and the AI step the abandoned task finished was kept.
  AITargetRenderer::Target again = Request(40.0);
  ExpectPicture(Render(again, false, &queued), 2, false);
  EXPECT_FALSE(queued);
  // One inference for time 0 and one for the abandoned task at 40; the last request added none.
  EXPECT_EQ(upscale_->inferences, 2);
}

TEST_F(AITargetRendererTest, DestructionWaitsForTheRunningTask) {
  gate_.Close();
  bool queued = false;
  AITargetRenderer::Target request = Request(0.0);
  Render(request, false, &queued);
  ASSERT_TRUE(gate_.WaitArrived(1));
  // The gate needs a second thread, as this one is about to block in the renderer's destructor.
  // The delay gives the destructor time to start waiting.
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate_.Open();
  });
  renderer_.reset();  // must not hand the device back under the running task
  opener.join();
  // The running task was finished and its result delivered before the destructor returned, not
  // dropped.
  EXPECT_EQ(Results().size(), 1u);
}

}  // namespace
