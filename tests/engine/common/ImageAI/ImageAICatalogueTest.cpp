#include "common/ImageAI/ImageAI.h"

#include <gtest/gtest.h>

#include <functional>

#include "Base/BVException.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"

namespace {

using namespace imageai_test;
using Catalogue = std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>>;

const std::vector<std::string> kSizes = {"256x256", "512x512", "1024x1024"};

std::shared_ptr<ModelInfo> SuperResolutionInfo() {
  return std::make_shared<FakeModelInfo>(
      std::vector<std::string>{"style", "scale", "resolution"},
      std::map<std::string, std::vector<std::string>>{
          {"style", {"a", "b"}}, {"scale", {"x2", "x4"}}, {"resolution", kSizes}},
      std::vector<std::string>{"a_x2_256x256", "a_x2_512x512", "b_x2_512x512"});
}

std::shared_ptr<ModelInfo> PlainInfo() {
  return std::make_shared<FakeModelInfo>(
      std::vector<std::string>{"style", "scale"},
      std::map<std::string, std::vector<std::string>>{{"style", {"a"}}, {"scale", {"x2", "x4"}}},
      std::vector<std::string>{"a_x2", "a_x4"});
}

ImageAIModelInfo Entry(const std::string& category, ImageAIPlatform platform, std::shared_ptr<ModelInfo> info) {
  return ImageAIModelInfo{category, platform, std::move(info)};
}

ModelParams Request(const std::string& category, std::map<std::string, std::string> options) {
  ModelParams params;
  params.category = category;
  params.options = std::move(options);
  return params;
}

// Picks a fixed input size and records what it was offered.
class ChooserEffect : public VideoAIEffect {
 public:
  ChooserEffect() : VideoAIEffect(nullptr, static_cast<MediaAttribute*>(nullptr)) {}
  const std::string& CategoryName() override {
    static const std::string name = "video_super_resolution";
    return name;
  }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override { return {}; }
  bool SetModels(std::vector<Operation>) override { return true; }
  void ClearModels() override {}
  bool HasModels() override { return true; }
  bool Filter(std::shared_ptr<UniversalInfo>, std::vector<std::shared_ptr<MediaFrame>>,
              std::shared_ptr<RenderTarget>) override {
    return false;
  }
  rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(rapidjson::kObjectType); }
  void Unserialize(const rapidjson::Value&) override {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  void CalculateTileSize(const ModelParams&, const PairF&, const std::vector<std::pair<int, int>>& sizes,
                         const ImageAIPlatform*, int device, const ImageAIMemory* memory, bool, int* width,
                         int* height) override {
    offered = sizes;
    seenDevice = device;
    seenHostTotal = memory ? memory->hostTotal : 0;
    *width = pick;
    *height = pick;
  }

  int pick = 512;
  std::vector<std::pair<int, int>> offered;
  int seenDevice = 0;
  uint64_t seenHostTotal = 0;
};

class ImageAICatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ai_.AddInference(ONNXRuntime, std::make_shared<GatedInference>()); }

  void InitDefault() {
    ai_.InitModelInfo(Catalogue{
        {"video_super_resolution", {{ONNXRuntime, Entry("video_super_resolution", ONNXRuntime, SuperResolutionInfo())}}},
        {"plain",
         {{ONNXRuntime, Entry("plain", ONNXRuntime, PlainInfo())}, {CoreML, Entry("plain", CoreML, PlainInfo())}}},
    });
  }

  ImageAI ai_;
};

TEST_F(ImageAICatalogueTest, ValidCombinationsComeFromTheModelKeysWithoutTheirSizes) {
  InitDefault();
  const std::vector<ModelParams>* valid = ai_.PeekValidParams("video_super_resolution", ONNXRuntime);
  ASSERT_NE(valid, nullptr);
  ASSERT_EQ(valid->size(), 2u);
  EXPECT_EQ((*valid)[0].options, (std::map<std::string, std::string>{{"style", "a"}, {"scale", "x2"}}));
  EXPECT_EQ((*valid)[1].options, (std::map<std::string, std::string>{{"style", "b"}, {"scale", "x2"}}));
  EXPECT_EQ((*valid)[0].category, "video_super_resolution");
  EXPECT_EQ(ai_.GetCategories(), (std::vector<std::string>{"plain", "video_super_resolution"}));
  EXPECT_EQ(ai_.PeekValidParams("video_super_resolution", CoreML), nullptr);

  InnerModelInfo entry = ai_.GetInnerModelInfo("video_super_resolution", ONNXRuntime);
  EXPECT_TRUE(entry.IsModelValid(Request("other", {{"style", "b"}, {"scale", "x2"}})));  // category ignored
  EXPECT_FALSE(entry.IsModelValid(Request("video_super_resolution", {{"style", "a"}})));
  EXPECT_FALSE(entry.IsModelValid(Request("video_super_resolution", {{"style", "a"}, {"scale", "x4"}})));
  EXPECT_FALSE(InnerModelInfo{}.IsModelValid(ModelParams{}));
}

TEST_F(ImageAICatalogueTest, InconsistentCataloguesAreRefusedWithTheirReason) {
  auto twoOptions = std::make_shared<FakeModelInfo>(
      std::vector<std::string>{"style", "scale"},
      std::map<std::string, std::vector<std::string>>{{"style", {"a"}}, {"scale", {"x2"}}},
      std::vector<std::string>{"a_x2_512x512"});
  auto unknownValue = std::make_shared<FakeModelInfo>(
      std::vector<std::string>{"style", "scale"},
      std::map<std::string, std::vector<std::string>>{{"style", {"a"}}, {"scale", {"x2"}}},
      std::vector<std::string>{"c_x2"});
  auto noKeys = std::make_shared<FakeModelInfo>(std::vector<std::string>{"style"},
                                                std::map<std::string, std::vector<std::string>>{{"style", {"a"}}},
                                                std::vector<std::string>{});
  struct Case {
    const char* name;
    Catalogue catalogue;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty input", {}, "Init ImageAI with empty model info."},
      {"category without platforms", {{"c", {}}}, "Init ImageAI with empty platform: c"},
      {"entry of another category", {{"c", {{ONNXRuntime, Entry("d", ONNXRuntime, PlainInfo())}}}},
       "Check category failed."},
      {"entry of another platform", {{"c", {{ONNXRuntime, Entry("c", CoreML, PlainInfo())}}}},
       "Check platform failed: c"},
      {"platform out of range",
       {{"c", {{static_cast<ImageAIPlatform>(8), Entry("c", static_cast<ImageAIPlatform>(8), PlainInfo())}}}},
       "Check platform failed: c"},
      {"no description", {{"c", {{ONNXRuntime, Entry("c", ONNXRuntime, nullptr)}}}},
       "Init ImageAI with empty model info: c"},
      {"more parts than options", {{"c", {{ONNXRuntime, Entry("c", ONNXRuntime, twoOptions)}}}},
       "ImageAI Error: Model info params confilict."},
      {"value not allowed", {{"c", {{ONNXRuntime, Entry("c", ONNXRuntime, unknownValue)}}}},
       "ImageAI Error: Model info params confilict."},
      {"no models", {{"c", {{ONNXRuntime, Entry("c", ONNXRuntime, noKeys)}}}},
       "Image AI Init Error: None valid models for category c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ai_.InitModelInfo(c.catalogue);
      ADD_FAILURE() << "accepted";
    } catch (const BVException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }

  ImageAI withoutBackEnds;
  try {
    withoutBackEnds.InitModelInfo(Catalogue{{"c", {{ONNXRuntime, Entry("c", ONNXRuntime, PlainInfo())}}}});
    ADD_FAILURE() << "accepted without back-ends";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "None module is loading successfully.");
  }
}

TEST_F(ImageAICatalogueTest, LookupsFallBackToOnnxRuntimeAndFailLoudlyWithoutCatalogue) {
  try {
    ai_.GetInnerModelInfo("plain", ONNXRuntime);
    ADD_FAILURE() << "lookup without catalogue";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "ImageAI is not inited");
  }
  InitDefault();
  LogLines logs;
  InnerModelInfo entry = ai_.GetInnerModelInfo("video_super_resolution", std::vector<ImageAIPlatform>{CoreML});
  EXPECT_EQ(entry.platform, ONNXRuntime);
  EXPECT_EQ(entry.category, "video_super_resolution");
  EXPECT_TRUE(logs.Contains("ImageAI found none platform: video_super_resolution, CoreML", LOG_WARN));

  // A preferred Core ML finds its own entry where there is one.
  ai_.SetPriorityPlatform(CoreML, 22, -1, ImageAIMemory{});
  EXPECT_EQ(ai_.GetModelPlatform("plain", {}), CoreML);
  EXPECT_EQ(ai_.GetModelPlatform("video_super_resolution", {}), ONNXRuntime);
  try {
    ai_.GetInnerModelInfo("missing", std::vector<ImageAIPlatform>{});
    ADD_FAILURE() << "missing category found";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "ImageAI found none InnerModelInfo: missing");
  }
  EXPECT_TRUE(logs.Contains("ImageAI found none category: missing", LOG_WARN));
}

TEST_F(ImageAICatalogueTest, OptionQueriesAnswerForMissingEntriesAsDocumented) {
  InitDefault();
  EXPECT_EQ(ai_.GetModelOptions("video_super_resolution", ONNXRuntime),
            (std::vector<std::string>{"style", "scale", "resolution"}));
  EXPECT_TRUE(ai_.GetModelOptions("video_super_resolution", CoreML).empty());
  EXPECT_EQ(ai_.GetOptionValues("plain", ONNXRuntime, "scale"), (std::vector<std::string>{"x2", "x4"}));
  EXPECT_EQ(ai_.GetOptionValueIndex("plain", ONNXRuntime, "scale", "x4"), 1);
  EXPECT_EQ(ai_.GetOptionValueIndex("plain", ONNXRuntime, "scale", "x8"), -1);
  EXPECT_FALSE(ai_.HasOptionValue("plain", ONNXRuntime, "scale", "x8"));
  // No entry on the platform: index 0, so the value counts as present.
  EXPECT_EQ(ai_.GetOptionValueIndex("video_super_resolution", CoreML, "scale", "x8"), 0);
  EXPECT_TRUE(ai_.HasOptionValue("video_super_resolution", CoreML, "scale", "x8"));
  EXPECT_EQ(ai_.GetModelInfo("video_super_resolution", CoreML), nullptr);
  EXPECT_NE(ai_.GetModelInfo("video_super_resolution", ONNXRuntime), nullptr);
}

TEST_F(ImageAICatalogueTest, ResolutionListHoldsTheSizesOfExistingModels) {
  InitDefault();
  std::shared_ptr<ModelInfo> info = ai_.GetModelInfo("video_super_resolution", ONNXRuntime);
  auto sizes = ai_.GetResolutionVec(ONNXRuntime, *info, Request("video_super_resolution", {{"style", "a"}, {"scale", "x2"}}));
  EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{256, 256}, {512, 512}}));
  sizes = ai_.GetResolutionVec(ONNXRuntime, *info, Request("video_super_resolution", {{"style", "b"}, {"scale", "x2"}}));
  EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{512, 512}}));
  EXPECT_TRUE(ai_.GetResolutionVec(ONNXRuntime, *PlainInfo(), Request("plain", {{"style", "a"}, {"scale", "x2"}}))
                  .empty());
  EXPECT_THROW(ai_.GetResolutionVec(ONNXRuntime, *info, Request("video_super_resolution", {{"style", "a"}})),
               BVException);

  auto badSize = std::make_shared<FakeModelInfo>(
      std::vector<std::string>{"style", "resolution"},
      std::map<std::string, std::vector<std::string>>{{"style", {"a"}}, {"resolution", {"512"}}},
      std::vector<std::string>{"a_512"});
  try {
    ai_.GetResolutionVec(ONNXRuntime, *badSize, Request("c", {{"style", "a"}}));
    ADD_FAILURE() << "size without height accepted";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "resolutionStr.size() == 2");
  }
}

TEST_F(ImageAICatalogueTest, ModelKeyIsBuiltFromTheRequestAndTheChosenSize) {
  InitDefault();
  auto chooser = std::make_shared<ChooserEffect>();
  const ImageAIMemory memory{8ull << 30};
  ModelKey key = ai_.GetModelKey(chooser, Request("video_super_resolution", {{"style", "a"}, {"scale", "x2"}}),
                                 PairF(300, 200), memory, 3, {});
  EXPECT_EQ(key.Key(), "a_x2_512x512");
  EXPECT_EQ(key.ModelInWidth(), 512);
  EXPECT_EQ(key.ModelInHeight(), 512);
  EXPECT_EQ(key.ModelScaleRatio(), 2);
  EXPECT_EQ(key.Platform(), ONNXRuntime);
  EXPECT_EQ(key.GpuIndex(), -1);  // only Core ML keeps the device
  EXPECT_EQ(key.Catgory(), "video_super_resolution");
  EXPECT_EQ(chooser->offered, (std::vector<std::pair<int, int>>{{256, 256}, {512, 512}}));
  EXPECT_TRUE(ai_.IsModelKeyValid(key));

  // A size the catalogue lacks names no model.
  chooser->pick = 1024;
  EXPECT_EQ(ai_.GetModelKey(chooser, Request("video_super_resolution", {{"style", "b"}, {"scale", "x2"}}),
                            PairF(300, 200), memory, 3, {})
                .Key(),
            "");
  // Sizes offered but none chosen.
  try {
    ai_.GetModelKey(nullptr, Request("video_super_resolution", {{"style", "a"}, {"scale", "x2"}}), PairF(300, 200),
                    memory, 3, {});
    ADD_FAILURE() << "key without size";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "ImageAI Error: wrong size.");
  }

  ModelKey plain = ai_.GetModelKey(nullptr, Request("plain", {{"style", "a"}, {"scale", "x4"}}), PairF(64, 48), memory,
                                   3, {});
  EXPECT_EQ(plain.Key(), "a_x4");
  EXPECT_EQ(plain.ModelInWidth(), -1);
  EXPECT_EQ(plain.ModelInHeight(), -1);
  EXPECT_EQ(plain.ModelScaleRatio(), 4);

  LogLines logs;
  EXPECT_EQ(ai_.GetModelKey(nullptr, Request("plain", {{"style", "z"}, {"scale", "x4"}}), PairF(64, 48), memory, 3, {})
                .Key(),
            "");
  EXPECT_TRUE(logs.Contains("[ImageAI] Get model key: Invalid params.", LOG_ERR));
}

TEST_F(ImageAICatalogueTest, PreferredDeviceAndMemoryFillInWhatTheCallerLeavesOut) {
  InitDefault();
  auto chooser = std::make_shared<ChooserEffect>();
  const ImageAIMemory stored{16ull << 30};
  ai_.SetPriorityPlatform(CoreML, 23, 4, stored);

  // Device 25 takes the preferred device; zero memory figures let the chooser see the stored ones.
  ModelKey onCoreML = ai_.GetModelKey(chooser, Request("plain", {{"style", "a"}, {"scale", "x2"}}), PairF(64, 48),
                                      ImageAIMemory{});
  EXPECT_EQ(onCoreML.Platform(), CoreML);
  EXPECT_EQ(onCoreML.GpuIndex(), 23);
  EXPECT_EQ(onCoreML.MemoryInfo().hostTotal, 0u);  // the key keeps the caller's figures
  EXPECT_EQ(chooser->seenHostTotal, stored.hostTotal);
  EXPECT_EQ(ai_.GetPriorityDevice(), 23);

  ModelKey explicitDevice = ai_.GetModelKey(chooser, Request("plain", {{"style", "a"}, {"scale", "x2"}}),
                                            PairF(64, 48), 22, ImageAIMemory{1});
  EXPECT_EQ(explicitDevice.GpuIndex(), 22);
  EXPECT_EQ(chooser->seenHostTotal, 1u);

  // With only an ONNX Runtime entry a preferred Core ML falls back, and the device is dropped.
  ModelKey fallback = ai_.GetModelKey(chooser, Request("video_super_resolution", {{"style", "a"}, {"scale", "x2"}}),
                                      PairF(64, 48), ImageAIMemory{});
  EXPECT_EQ(fallback.Platform(), ONNXRuntime);
  EXPECT_EQ(fallback.GpuIndex(), -1);
  EXPECT_EQ(chooser->seenDevice, 23);
}

TEST_F(ImageAICatalogueTest, RetargetingMakesANewSourceOnlyForAnotherDevice) {
  InitDefault();
  std::shared_ptr<ModelSource> none;
  EXPECT_FALSE(ai_.RetargetModelSource(none, 22));

  ai_.SetPriorityPlatform(CoreML, 22, -1, ImageAIMemory{});
  ModelKey key = ai_.GetModelKey(nullptr, Request("plain", {{"style", "a"}, {"scale", "x2"}}), PairF(64, 48), 22,
                                 ImageAIMemory{1});
  ASSERT_EQ(key.Platform(), CoreML);
  auto original = std::make_shared<ModelSource>(key, std::make_shared<MemoryModelFile>("a_x2"));
  std::shared_ptr<ModelSource> source = original;
  EXPECT_TRUE(ai_.RetargetModelSource(source, 22));
  EXPECT_EQ(source, original);
  EXPECT_TRUE(ai_.RetargetModelSource(source, 23));
  ASSERT_NE(source, original);
  EXPECT_EQ(source->Key().GpuIndex(), 23);
  EXPECT_EQ(source->Key().Key(), "a_x2");
  EXPECT_EQ(source->File(), original->File());
}

}  // namespace
