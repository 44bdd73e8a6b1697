// The inverse tone-mapping effect: its inference units and result converter, model choice and
// settings, the LUT refresh rule, and whole frames through the real ONNX Runtime back-end on an
// EGL device.

#include "common/ImageAIEffects/InverseTM/InverseTM.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <rapidjson/document.h>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/RenderTarget.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "support/StubResource.h"
#include "common/ImageAI/ai_interface/AIInterface.h"
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"
#include "common/ImageAIEffects/InverseTM/InverseTMInferenceData.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "ImageAI/ImageAITestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

namespace {

// The time at which the tests write and read the effect's settings.
const TimeKey kZero(0.0);

// Goes through the resource, as the effect's constructor is not called directly here. A failed
// cast is reported but still returned as null, since a function with a result cannot use ASSERT.
std::shared_ptr<InverseTM> MakeEffect() {
  auto resource = std::make_shared<InverseTMResource>();
  auto effect = std::dynamic_pointer_cast<InverseTM>(resource->CreateEffect(nullptr));
  EXPECT_NE(effect, nullptr);
  return effect;
}

// A filled [1, 3, h, w] output of one unit: channel c of pixel p holds c + p / 1000.
std::shared_ptr<InverseTMInferenceData> FilledTile(int32_t x, int32_t y, int32_t w, int32_t h, float base,
                                                   std::vector<std::shared_ptr<VideoAICache>>& caches) {
  auto unit = std::make_shared<InverseTMInferenceData>(x, y, w, h);
  auto frame = std::make_shared<CVFrame>(std::make_shared<cv::Mat>(h, w, CV_8UC3, cv::Scalar(0, 128, 255)));
  auto cache = CreateInferenceData(nullptr, frame, {1, 3, h, w}, {1, 3, h, w}, unit);
  // Written after the unit got its descriptors: the output descriptor points at this same buffer,
  // so the converter sees base in every channel and pixel. The 8-bit picture above only has to fit
  // the input shape.
  for (size_t i = 0; i < cache->outputTensor.size(); ++i) cache->outputTensor[i] = base;
  // The unit holds plain pointers into the cache's tensors, so the caller's list has to keep the
  // cache alive until the units are converted.
  caches.push_back(cache);
  return unit;
}

TEST(InverseTMInferenceDataTest, UnitTensorsComeFromTheImageScaledToUnitRange) {
  auto unit = std::make_shared<InverseTMInferenceData>(5, 6, 2, 1);
  // One entry placed beforehand makes it visible if the call clears or extends the second pass.
  unit->secondInputs.resize(1);
  cv::Mat pixels(1, 2, CV_8UC3);
  pixels.at<cv::Vec3b>(0, 0) = {0, 128, 255};
  pixels.at<cv::Vec3b>(0, 1) = {255, 0, 128};
  // The output shape is twice the input's in both directions, so 6 floats go in and 24 come out;
  // mixing up the two shapes would show in the sizes below.
  auto cache = CreateInferenceData(nullptr, std::make_shared<CVFrame>(std::make_shared<cv::Mat>(pixels)),
                                   {1, 3, 1, 2}, {1, 3, 2, 4}, unit);
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(unit->inputs.size(), 1u);
  ASSERT_EQ(unit->outputs.size(), 1u);
  EXPECT_EQ(unit->secondInputs.size(), 1u) << "the second pass is not touched";
  const auto& in = unit->inputs[0];
  // The back-end binds a single unnamed record to the model's first input, so no name is needed.
  EXPECT_TRUE(in.name.empty());
  EXPECT_EQ(in.dims, (std::vector<int64_t>{1, 3, 1, 2}));
  EXPECT_EQ(in.size, 6u * 4u);
  EXPECT_EQ(in.data, cache->inputTensor.data());
  // Planar: channel 0 of both pixels first.
  EXPECT_EQ(cache->inputTensor, (std::vector<float>{0.0f, 1.0f, 128 / 255.0f, 0.0f, 1.0f, 128 / 255.0f}));
  EXPECT_EQ(unit->outputs[0].dims, (std::vector<int64_t>{1, 3, 2, 4}));
  EXPECT_EQ(unit->outputs[0].size, 24u * 4u);
  EXPECT_EQ(cache->outputTensor, std::vector<float>(24, 0.0f));

  imageai_test::LogLines log;
  EXPECT_EQ(CreateInferenceData(nullptr, std::make_shared<CVFrame>(), {1, 3, 1, 2}, {1, 3, 1, 2}, unit), nullptr);
  // The picture has one row and the shape asks for two.
  EXPECT_EQ(CreateInferenceData(nullptr, std::make_shared<CVFrame>(std::make_shared<cv::Mat>(pixels)), {1, 3, 2, 2},
                                {1, 3, 2, 2}, unit),
            nullptr)
      << "an image smaller than the shape would be read past its end";
  EXPECT_TRUE(log.Contains("CreateInferenceData: Invalid inputs.", LOG_ERR));
}

TEST(InverseTMInferenceDataTest, ConverterLaysTilesOnACanvasAndLaterTilesWin) {
  const InverseTMConverter convert = InverseTMResultConverter();
  std::vector<std::shared_ptr<VideoAICache>> caches;
  auto units = std::make_shared<ImageAIInferenceDataVec>();
  units->items.push_back(FilledTile(0, 0, 288, 288, -0.2f, caches));
  // The tiles share columns 256 to 287, and the canvas reaches to 256 + 288 = 544. The fill values
  // -0.2 and 1.7 lie outside 0 to 1, so any clamping on the way would change them.
  units->items.push_back(FilledTile(256, 0, 288, 288, 1.7f, caches));
  auto [canvas, second] = convert(units);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(second, nullptr);
  ASSERT_TRUE(canvas->HasMat());
  const cv::Mat& m = *canvas->GetMat();
  EXPECT_EQ(m.type(), CV_32FC3);
  EXPECT_EQ(m.cols, 544);
  EXPECT_EQ(m.rows, 288);
  // Column 255 is the last one that only the first tile covers; column 256 is the first one of the
  // overlap.
  EXPECT_EQ(m.at<cv::Vec3f>(100, 255)[0], -0.2f) << "values are kept as the model gave them";
  EXPECT_EQ(m.at<cv::Vec3f>(100, 256)[2], 1.7f) << "the overlap belongs to the later tile";
  EXPECT_EQ(m.at<cv::Vec3f>(287, 543)[1], 1.7f);

  // One unit: its own picture, without a canvas.
  auto one = std::make_shared<ImageAIInferenceDataVec>();
  // Laid on a canvas at its offset, this 3 x 2 tile would need 43 x 42 pixels; the size checked
  // below shows that the offset is ignored for a single unit.
  one->items.push_back(FilledTile(40, 40, 3, 2, 0.5f, caches));
  auto single = convert(one).first;
  ASSERT_TRUE(single && single->HasMat());
  EXPECT_EQ(single->GetMat()->size(), cv::Size(3, 2));
}

TEST(InverseTMInferenceDataTest, ConverterGivesNoPictureForMissingOrMisshapenOutputs) {
  const InverseTMConverter convert = InverseTMResultConverter();
  imageai_test::LogLines log;
  EXPECT_EQ(convert(nullptr).first, nullptr);
  EXPECT_EQ(convert(std::make_shared<ImageAIInferenceDataVec>()).first, nullptr);
  // A unit without any output descriptor gives no frame at all, unlike the units below, whose
  // descriptor exists but does not fit.
  auto bare = std::make_shared<ImageAIInferenceDataVec>();
  bare->items.push_back(std::make_shared<InverseTMInferenceData>(0, 0, 4, 4));
  EXPECT_EQ(convert(bare).first, nullptr);

  struct Case {
    const char* name;
    std::vector<int64_t> dims;
    uint64_t bytes;  // the buffer's size as the descriptor states it
  };
  // A valid picture has dims {1, 3, h, w} and exactly h * w * 3 * 4 bytes, and each case breaks
  // one of these rules. For {1, 3, 20, 20} that is 4800 bytes against the 48 stated, for {1, 3, 1,
  // 1} it is 12 against 48.
  const Case cases[] = {
      {"four channels", {1, 4, 2, 2}, 16 * 4},
      {"three dims", {3, 2, 2}, 12 * 4},
      {"buffer smaller than the dims", {1, 3, 20, 20}, 12 * 4},
      {"buffer larger than the dims", {1, 3, 1, 1}, 12 * 4},
      {"batch of two", {2, 3, 2, 2}, 12 * 4},
  };
  // Twelve floats are one 2 x 2 picture of three channels. The first case states 16, so the
  // converter has to refuse it before it reads any data.
  std::vector<float> buffer(12, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = std::make_shared<InverseTMInferenceData>(0, 0, 2, 2);
    IImageAIInference::Data out;
    out.dims = c.dims;
    out.data = buffer.data();
    out.size = c.bytes;
    unit->outputs.push_back(out);
    auto units = std::make_shared<ImageAIInferenceDataVec>();
    units->items.push_back(unit);
    auto [frame, second] = convert(units);
    // The frame object has to exist even when its picture is refused, so callers must test HasMat
    // and not just the pointer.
    ASSERT_NE(frame, nullptr) << "one unit answers its frame, with or without picture";
    EXPECT_FALSE(frame->HasMat());
    EXPECT_EQ(second, nullptr);
  }
  // The log gathers lines over all cases, so this asks for the warning once, not once per case.
  EXPECT_TRUE(log.Contains("because input channel is not equal 3", LOG_WARN));
}

TEST(InverseTMTest, TileSideFollowsDedicatedMemoryOnlyForDevicesZeroToNine) {
  // The 64-bit literal matters: 24 GiB does not fit in 32 bits.
  const uint64_t gib = 1024ull * 1024 * 1024;
  struct Case {
    int32_t device;
    uint64_t dedicated;
    int32_t side;
  };
  // The bounds are exclusive: exactly 11 GiB still gives 768 and one byte more gives 1124;
  // likewise 7 GiB gives 576 and 3 GiB gives 288. Devices 10, -1 and 22 get 768 although their 24
  // GiB would give 1124 on device 0.
  const Case cases[] = {
      {10, 24 * gib, 768}, {-1, 24 * gib, 768}, {22, 24 * gib, 768}, {0, 11 * gib, 768}, {0, 11 * gib + 1, 1124},
      {9, 7 * gib + 1, 768}, {3, 7 * gib, 576}, {3, 3 * gib + 1, 576}, {3, 3 * gib, 288}, {0, 0, 288},
  };
  for (const Case& c : cases) {
    ImageAIMemory memory;
    memory.dedicatedTotal = c.dedicated;
    EXPECT_EQ(InverseTM::MaxTileSideFor(c.device, memory), c.side) << c.device << ", " << c.dedicated;
  }
}

TEST(InverseTMTest, SettingsKeysAndCopies) {
  auto effect = MakeEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetResourceUuid(), "InverseTM");
  EXPECT_EQ(effect->GetEnableSetting()->GetId(), "InverseTM_Enable");
  EXPECT_EQ(effect->GetStyleSetting()->GetValue(kZero), "itm-bright");
  EXPECT_EQ(effect->GetStrengthSetting()->GetValue(kZero), ValueKey(0.75));
  EXPECT_EQ(effect->GetStrengthSetting()->GetId(), "InverseTM_Strength");
  // The qualified call bypasses virtual dispatch, so it asks the base class itself, which has to
  // hold the same setting object and not a second switch.
  EXPECT_EQ(effect->Effect::GetEnableSetting(), effect->GetEnableSetting()) << "the effect's enable switch";
  EXPECT_EQ(effect->CategoryName(), "InverseToneMapping");
  EXPECT_EQ(effect->GetModelKey(), "InverseToneMapping");

  rapidjson::Document doc;
  // While the effect is disabled both texts are empty objects, whatever style and strength are
  // set.
  EXPECT_EQ(CompactJsonText(effect->SerializeValue(doc)), "{}");
  EXPECT_EQ(CompactJsonText(effect->InferenceSettingsJson(doc)), "{}");
  auto info = std::make_shared<UniversalInfo>(nullptr, PairF(64, 48));
  EXPECT_FALSE(effect->IsActive(info, kZero));

  effect->GetEnableSetting()->SetValue(kZero, true);
  effect->GetStrengthSetting()->SetValue(kZero, ValueKey(0.5));
  EXPECT_EQ(CompactJsonText(effect->SerializeValue(doc)), R"({"Style":"itm-bright","Strength":0.5})");
  // The value may take its memory from doc's allocator, so doc has to live as long as cacheKey is
  // read.
  const rapidjson::Value cacheKey = effect->InferenceSettingsJson(doc);
  ASSERT_TRUE(cacheKey.HasMember("Style"));
  // The key carries what the style setting itself serializes, so it is compared with that and not
  // with the plain text in SerializeValue.
  EXPECT_EQ(CompactJsonText(cacheKey["Style"]), CompactJsonText(effect->GetStyleSetting()->Serialize(doc)));
  EXPECT_FALSE(cacheKey.HasMember("Strength")) << "the strength is applied after the cache";
  EXPECT_FALSE(effect->IsActive(info, kZero)) << "neither an export nor an HDR preview";
  // The only change between the two checks, so the HDR flag alone makes the enabled effect active.
  info->isHDR = true;
  EXPECT_TRUE(effect->IsActive(info, kZero));

  // At strength 1 the AI frame comes back as it is (no device needed: no GL work).
  effect->GetStrengthSetting()->SetValue(kZero, ValueKey(1.0));
  auto aiFrame = std::make_shared<VideoFrame>();
  EXPECT_EQ(effect->PostProcess(info, {std::make_shared<VideoFrame>()}, aiFrame), aiFrame);
  // Back to a value other than the default 0.75, so that the clone below can only have it by
  // copying.
  effect->GetStrengthSetting()->SetValue(kZero, ValueKey(0.5));

  auto clone = std::dynamic_pointer_cast<InverseTM>(effect->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsEnabled(kZero));
  EXPECT_EQ(clone->GetStrengthSetting()->GetValue(kZero), ValueKey(0.5));

  // Models that do not match the chosen key are refused.
  EXPECT_FALSE(effect->SetModels({}));
  // An entry under the right category is still refused when it holds a null, and the refusal
  // leaves the effect without models.
  EXPECT_FALSE(effect->SetModels({{"InverseToneMapping", nullptr, imageai_test::MakeSource("x")}}));
  EXPECT_FALSE(effect->HasModels());
}

// A back-end that counts the inferences of the one it wraps and keeps the shapes it was asked.
class CountingInference : public IImageAIInference {
 public:
  // Takes over the wrapped back-end; every call ends there, so results and error texts are the
  // real ones.
  explicit CountingInference(std::unique_ptr<IImageAIInference> inner) : inner_(std::move(inner)) {}
  bool LoadModel(const std::vector<File>& files, int32_t device, int32_t precision) override {
    return inner_->LoadModel(files, device, precision);
  }
  bool LoadModel(const uint8_t* data, uint64_t size, int32_t device, int32_t precision) override {
    return inner_->LoadModel(data, size, device, precision);
  }
  void ReleaseModel() override { inner_->ReleaseModel(); }
  bool DoInference(uint32_t w, uint32_t h, const float* in, const OutputDescription* d, uint32_t ow, uint32_t oh,
                   float* out) override {
    return inner_->DoInference(w, h, in, d, ow, oh, out);
  }
  bool DoInference(uint32_t w, uint32_t h, const float* in, float** out, int64_t* count, int64_t* d1,
                   int64_t* d2) override {
    return inner_->DoInference(w, h, in, out, count, d1, d2);
  }
  // The one form that is counted. The two overloads above pass through unseen, so the counts in
  // the tests rest on the effect using tensor records.
  bool DoInference(std::vector<Data>& inputs, std::vector<Data>& outputs) override {
    // Counted before the call, so an inference that fails counts as well.
    ++inferences;
    {
      // The lock covers the list only and is released before the model runs, so Shapes never waits
      // for an inference.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!inputs.empty()) shapes_.push_back(inputs.front().dims);
    }
    return inner_->DoInference(inputs, outputs);
  }
  std::vector<std::vector<int64_t>> Shapes() {
    // Returns a copy made under the lock; a reference would be read while the service's thread may
    // append.
    std::lock_guard<std::mutex> lock(mutex_);
    return shapes_;
  }
  uint32_t GetInputShape(uint32_t i, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override {
    return inner_->GetInputShape(i, d0, d1, d2, d3, d4);
  }
  uint32_t GetOutputShape(uint32_t i, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override {
    return inner_->GetOutputShape(i, d0, d1, d2, d3, d4);
  }
  std::string GetLastError() override { return inner_->GetLastError(); }

  // Atomic because the service's thread raises it while the test's thread reads it, outside the
  // mutex.
  std::atomic<int> inferences{0};

 private:
  std::unique_ptr<IImageAIInference> inner_;
  // Guards shapes_: the inference service's thread asks, the test reads.
  std::mutex mutex_;
  // The first input's dims of each counted call, in the order of the calls; further inputs are not
  // recorded.
  std::vector<std::vector<int64_t>> shapes_;
};

// The catalogue offers a real curve model, bytes that are no model, two models that answer NaN
// for some colours the table asks, above 1.2 (in its grey ramp) and below -1 (in its lattice), and
// one that answers +Inf above 1.2.
class InverseTMOnnxTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // As the player sets it at start-up.
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    // The text is copied before setenv, which may invalidate the pointer getenv gave. The flag
    // tells a variable that was unset from one that was set but empty, so TearDown can restore
    // either.
    if (const char* old = std::getenv("ZENTIQ_RESOURCES_DIR")) oldResources_ = old, hadResources_ = true;
    ::setenv("ZENTIQ_RESOURCES_DIR", bundle_.Path().c_str(), 1);
    std::filesystem::create_directories(bundle_.Path() + "/TempModels");
    // Each file is named after the style that selects it, since the tests pass the style as the
    // model file's name.
    std::filesystem::copy_file(OnnxTestModel("signed_curve_0_8.onnx"), bundle_.Path() + "/TempModels/itm-bright.onnx");
    std::filesystem::copy_file(OnnxTestModel("not_a_model.onnx"), bundle_.Path() + "/TempModels/itm-broken.onnx");
    std::filesystem::copy_file(OnnxTestModel("nan_above_1_2.onnx"), bundle_.Path() + "/TempModels/itm-nanhigh.onnx");
    std::filesystem::copy_file(OnnxTestModel("nan_below_minus_1.onnx"), bundle_.Path() + "/TempModels/itm-nanlow.onnx");
    std::filesystem::copy_file(OnnxTestModel("inf_above_1_2.onnx"), bundle_.Path() + "/TempModels/itm-infhigh.onnx");

    // Shared between the test and ai_, so the test can read the counts of the back-end the service
    // is using.
    counting_ = std::make_shared<CountingInference>(CreateInferenceOnnx());
    ai_.AddInference(ONNXRuntime, counting_);
    const std::vector<std::string> styles{"itm-bright", "itm-broken", "itm-nanhigh", "itm-nanlow", "itm-infhigh"};
    auto info = std::make_shared<imageai_test::FakeModelInfo>(
        std::vector<std::string>{"style"}, std::map<std::string, std::vector<std::string>>{{"style", styles}}, styles);
    // One category and one runtime: the effect's model key has to find its styles under exactly
    // this name.
    ai_.InitModelInfo({{"InverseToneMapping", {{ONNXRuntime, ImageAIModelInfo{"InverseToneMapping", ONNXRuntime, info}}}}});
    // Made last, once the back-end and the model list are in place for its thread to use.
    service_ = std::make_unique<AIInferenceService>(ai_);
  }

  void TearDown() override {
    // The service goes first, so its thread is gone before the resource folder's variable changes
    // and the GL device is taken down.
    service_.reset();
    if (hadResources_) {
      ::setenv("ZENTIQ_RESOURCES_DIR", oldResources_.c_str(), 1);
    } else {
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
    }
    GLTest::TearDown();
  }

  // An enabled effect with the style's model loaded, rendering through this test's service.
  std::shared_ptr<InverseTM> ReadyEffect(const std::string& style, const PairF& size) {
    auto effect = MakeEffect();
    // Both are plain pointers to the fixture's members, so an effect must not be used after
    // TearDown; the tests keep theirs as locals.
    effect->SetInferenceContext(&ai_, service_.get());
    effect->GetEnableSetting()->SetValue(kZero, true);
    // Set before the operations are asked for, as their model key follows from the chosen style.
    effect->GetStyleSetting()->SetValue(kZero, style);
    auto operations = effect->CurrentOperations(0, nullptr, size);
    EXPECT_EQ(effect->MaxTileSide(), 768) << "the CPU back-end reports no device 0 to 9";
    EXPECT_EQ(operations.size(), 1u);
    EXPECT_EQ(effect->ChosenModelKey().Key(), style);
    // The operation comes with its key but the test supplies the source. Each call makes a new
    // source object, which the effect treats as another model.
    operations[0].source = std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>(style));
    // True for itm-broken too: bytes that are no model only fail when a frame is rendered.
    EXPECT_TRUE(effect->SetModels(operations));
    return effect;
  }

  // A textured 8-bit picture; each scene its own.
  static std::shared_ptr<CVFrame> Picture(int width, int height, uint64_t scene = 1) {
    cv::Mat image(height, width, CV_8UC3);
    // One random colour per block of about 16 x 16 pixels, enlarged without smoothing: 1920 x 1080
    // takes 120 x 67 of them. Both sides must be at least 16, or there is nothing to enlarge.
    cv::Mat noise(height / 16, width / 16, CV_8UC3);
    // Seeded by the scene number, so equal scenes give equal pixels on every call and different
    // ones differ.
    cv::RNG random(scene);
    random.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(20), cv::Scalar::all(235));
    cv::resize(noise, image, image.size(), 0, 0, cv::INTER_NEAREST);
    return std::make_shared<CVFrame>(std::make_shared<cv::Mat>(image));
  }

  std::shared_ptr<UniversalInfo> ExportInfo(const PairF& size) {
    auto info = std::make_shared<UniversalInfo>(device_, size);
    // An export activates the effect without the HDR flag that a preview needs.
    info->isExport = true;
    return info;
  }

  TempFolder bundle_;
  bool hadResources_ = false;
  std::string oldResources_;
  ImageAI ai_;
  // Also held by ai_; the counts run on over a whole test and start at 0 for the next, which gets
  // a new fixture.
  std::shared_ptr<CountingInference> counting_;
  // Declared after ai_, which it was built on, so it would also be destroyed before it.
  std::unique_ptr<AIInferenceService> service_;
};

// The table comes from the model's answers for a grey ramp and a lattice of colours: two units,
// whatever the frame's size, and none again while the model is the same, at a scene cut or in
// the preview.
TEST_F(InverseTMOnnxTest, TheModelIsAskedOnceForItsTableAndLaterFramesReuseIt) {
  const PairF size(1920, 1080);
  auto effect = ReadyEffect("itm-bright", size);
  // At full strength the mapped frame comes back without blending, so the first checks concern the
  // table alone.
  effect->GetStrengthSetting()->SetValue(kZero, ValueKey(1.0));
  auto info = ExportInfo(size);

  std::shared_ptr<VideoFrame> first = effect->Render(info, {Picture(1920, 1080)});
  std::string message;
  ASSERT_NE(first, nullptr) << effect->GetInferFlag(&message) << " " << message;
  EXPECT_EQ(counting_->inferences.load(), 2) << "the grey ramp and the lattice";
  // The model checks ask these very pictures.
  EXPECT_EQ(counting_->Shapes(), (std::vector<std::vector<int64_t>>{{1, 3, kShaperPictureHeight, kShaperPictureWidth},
                                                                    {1, 3, kLatticePictureHeight, kLatticePictureWidth}}));
  ASSERT_TRUE(first->HasTexture());
  // Half floats can hold values above 1, which an 8-bit format would cut off.
  EXPECT_EQ(first->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);
  EXPECT_TRUE(first->Size().EqualsAsIntegers(size));
  EXPECT_TRUE(effect->HasLut());

  std::shared_ptr<VideoFrame> second = effect->Render(info, {Picture(1920, 1080)});
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Size().EqualsAsIntegers(size));
  EXPECT_EQ(second->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);

  // Blending by strength keeps the size and the half-float format.
  effect->GetStrengthSetting()->SetValue(kZero, ValueKey(0.5));
  std::shared_ptr<VideoFrame> blended = effect->Render(info, {Picture(1920, 1080)});
  ASSERT_NE(blended, nullptr);
  EXPECT_TRUE(blended->Size().EqualsAsIntegers(size));
  EXPECT_EQ(blended->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);

  // Another scene takes the same table.
  ASSERT_NE(effect->Render(info, {Picture(1920, 1080, 2)}), nullptr);
  // No resource or key is set here, unlike in the preview test below; the frames are recognised by
  // nothing but the loaded model.
  auto preview = std::make_shared<UniversalInfo>(device_, size);
  preview->isHDR = true;
  for (int frame = 0; frame < 2; ++frame) ASSERT_NE(effect->Render(preview, {Picture(1920, 1080, 1)}), nullptr);
  // Six frames so far: two at full strength, one blended, one of another scene and two in the
  // preview, all from the first two inferences.
  EXPECT_EQ(counting_->inferences.load(), 2) << "the same model's table";

  // Another model is asked again.
  auto operations = effect->CurrentOperations(0, nullptr, size);
  // Same style and same file, but a new source object. That alone drops the table, and two more
  // inferences bring the count to 4.
  operations[0].source = std::make_shared<ModelSource>(*operations[0].key, std::make_shared<OnnxModelFile>("itm-bright"));
  ASSERT_TRUE(effect->SetModels(operations));
  ASSERT_NE(effect->Render(info, {Picture(1920, 1080)}), nullptr);
  EXPECT_EQ(counting_->inferences.load(), 4);
}

TEST_F(InverseTMOnnxTest, ThePreviewKeepsItsResultForTheSameFrameAndStyle) {
  const PairF size(640, 360);
  auto effect = ReadyEffect("itm-bright", size);
  auto info = ExportInfo(size);
  auto preview = std::make_shared<UniversalInfo>(device_, size);
  preview->isHDR = true;
  // Resource, key and time together address the stored picture; the lookup below has to use the
  // same three.
  preview->resource = std::make_shared<StubResource>();
  preview->key = "frame-40";
  preview->times[3] = ValueKey(40.0);
  // Builds the storage key the way the effect does, from the frame's key and the settings as they
  // are at the moment of the call, so a changed style shows without another render.
  const auto cached = [&] {
    rapidjson::Document doc;
    const std::string key = MD5HexOfString(preview->key + CompactJsonText(effect->InferenceSettingsJson(doc)));
    return StoragedAIImage::Instance().GetFrame(preview->resource, "InverseToneMapping_ai", key, ValueKey(40.0)) != nullptr;
  };
  EXPECT_FALSE(cached());
  ASSERT_NE(effect->Render(preview, {Picture(640, 360, 1)}), nullptr);
  EXPECT_TRUE(cached());
  // No model of this name exists and none is needed, because nothing is rendered after this
  // change.
  effect->GetStyleSetting()->SetValue(kZero, "itm-other");
  EXPECT_FALSE(cached()) << "another style is another key";
  // The store is one instance for the whole process, so its pictures would otherwise reach later
  // tests.
  StoragedAIImage::Instance().Clear();

  EXPECT_TRUE(effect->HasLut());
  EXPECT_FALSE(effect->SetModels({}));
  EXPECT_FALSE(effect->HasLut()) << "a refused model list still drops the LUTs";

  // Disabled, the source passes through untouched.
  effect->GetEnableSetting()->SetValue(kZero, false);
  auto target = std::make_shared<RenderTarget>();
  // Disabled is not a failure: Filter succeeds with the source, and fails only in the next line,
  // where there is no source to pass on.
  ASSERT_TRUE(effect->Filter(info, {Picture(640, 360, 1)}, target));
  EXPECT_FALSE(effect->Filter(info, {}, std::make_shared<RenderTarget>()));
}

TEST_F(InverseTMOnnxTest, FailedRefreshIsRetriedOnTheNextFrame) {
  const PairF size(320, 240);
  auto effect = ReadyEffect("itm-broken", size);
  auto info = ExportInfo(size);
  // The second round has to end like the first: no frame, code 2 and no table. A failure
  // remembered as a finished refresh would show here.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(effect->Render(info, {Picture(320, 240)}), nullptr);
    std::string message;
    EXPECT_EQ(effect->GetInferFlag(&message), 2) << message;
    EXPECT_FALSE(effect->HasLut());
  }
}

// A model that answers NaN or infinity for any colour its table asks has no table to give: it is
// told as a model that could not be loaded (code 2, in words), never mapped with black or the
// table's edge in those cells.
TEST_F(InverseTMOnnxTest, AModelAnsweringNaNOrInfinityAnywhereInItsTableIsNotLoaded) {
  const PairF size(320, 240);
  const struct {
    const char* style;
    const char* where;
    const char* answer;
  } cases[] = {{"itm-nanhigh", "the grey ramp, above 1.2", "NaN"},
               {"itm-nanlow", "the lattice, below -1", "NaN"},
               {"itm-infhigh", "the grey ramp, from 1.2 on", "infinity"}};
  // A new effect for each style, so no table or error of the case before can decide the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    auto effect = ReadyEffect(c.style, size);
    EXPECT_EQ(effect->Render(ExportInfo(size), {Picture(320, 240)}), nullptr);
    // The message is optional; its text is checked on the target below.
    EXPECT_EQ(effect->GetInferFlag(nullptr), 2);
    EXPECT_FALSE(effect->HasLut());
    // The exporter's own call hands the failed target on, for the frame sender to tell.
    auto target = std::make_shared<RenderTarget>();
    EXPECT_TRUE(effect->Filter(ExportInfo(size), {Picture(320, 240)}, target));
    std::string message;
    EXPECT_EQ(target->GetInferState(&message), 2);
    // The text has to name the kind of answer, as in "the model answers NaN for the colour", so
    // that infinity is not reported as NaN.
    EXPECT_NE(message.find("the model answers " + std::string(c.answer) + " for the colour"), std::string::npos)
        << message;
    EXPECT_FALSE(effect->HasLut());
  }
}

// The export hands the picture to the frame sender, which reads it on its own thread and context:
// read there at once, while the exporter's thread does nothing more, it is the picture drawn.
TEST_F(InverseTMOnnxTest, TheExportPictureReadsWholeOnAnotherThreadsContextAtOnce) {
  const PairF size(1280, 720);
  auto effect = ReadyEffect("itm-bright", size);
  auto info = ExportInfo(size);
  // A second device for the sender's thread, since a GL context can be current on only one thread
  // at a time.
  GLDevice* reader = registry_->CreateDevice("GLTest reader", true);
  ASSERT_NE(reader, nullptr);
  // The second scene has other pixels, so a picture left over from the first would differ from the
  // one expected.
  for (uint64_t scene = 1; scene <= 2; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    auto target = std::make_shared<RenderTarget>();
    ASSERT_TRUE(effect->Filter(info, {Picture(1280, 720, scene)}, target));
    std::shared_ptr<cv::Mat> there;
    std::thread sender([&] {
      // Has to be created inside the thread, because a current context belongs to the thread that
      // made it so.
      GLEnvironment environment(reader);
      std::shared_ptr<VideoFrame> picture = VideoFrame::FromMediaFrame(reader, target, true);
      // Any failure leaves the result null for the test's thread to assert on; a failed ASSERT in
      // here would only leave the lambda.
      if (std::shared_ptr<CVFrame> host = picture ? CVFrame::Download(reader, picture) : nullptr) there = host->GetMat();
    });
    // Joined before any assertion, since destroying a running std::thread ends the process; the
    // join also makes the write to there visible here.
    sender.join();
    ASSERT_NE(there, nullptr);
    std::shared_ptr<VideoFrame> next;
    ValueKey position(0.0);
    // The reference is read only after the other thread has finished. Read earlier, it could make
    // the driver complete the drawing and hide a missing wait.
    std::shared_ptr<CVFrame> here = CVFrame::Download(device_, target->GetFrame(next, position));
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(there->size(), here->GetMat()->size());
    cv::Mat a, b;
    there->convertTo(a, CV_32F);
    here->GetMat()->convertTo(b, CV_32F);
    // The largest difference of any channel; both reads are of the same picture, so no tolerance
    // is allowed.
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << "the other context read a picture not drawn yet";
  }
  registry_->RecycleDevice(reader);
}

}  // namespace
