#include "common/ImageAI/ModelSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/BVException.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "support/TempFolder.h"

namespace {

// Points the bundle at a temporary folder for the test's life.
class BundleOverride {
 public:
  explicit BundleOverride(const std::string& path) {
    const char* old = std::getenv("ZENTIQ_RESOURCES_DIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("ZENTIQ_RESOURCES_DIR", path.c_str(), 1);
  }
  ~BundleOverride() {
    if (had_)
      ::setenv("ZENTIQ_RESOURCES_DIR", old_.c_str(), 1);
    else
      ::unsetenv("ZENTIQ_RESOURCES_DIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A model file that answers whatever validity and key it is given.
class FakeModelFile : public ModelFile {
 public:
  FakeModelFile(const std::string& key, bool valid) : ModelFile(key), valid_(valid) {}
  bool IsValid() override { return valid_; }
  std::vector<std::string> GetFileNames() override { return {GetModelKey()}; }
  Bytes GetModelFile(const std::string&) override { return {nullptr, 0}; }
  Bytes GetModelFile(uint64_t) override { return {nullptr, 0}; }

 private:
  bool valid_;
};

std::string RejectionText(const ModelKey& key, std::shared_ptr<ModelFile> file) {
  try {
    ModelSource source(key, std::move(file));
    return "";
  } catch (const BVException& e) {
    return e.Message();
  }
}

}  // namespace

TEST(ModelSourceTest, ConstructionChecksKeyAndFileInOrder) {
  auto file = [](const std::string& key, bool valid = true) { return std::make_shared<FakeModelFile>(key, valid); };
  auto key = [](const std::string& text, int32_t w, int32_t h, int32_t scale, int32_t platform) {
    return ModelKey("video_super_resolution", text, w, h, scale, ModelParams{}, -1, ImageAIMemory{},
                    static_cast<ImageAIPlatform>(platform));
  };
  struct Case {
    const char* name;
    ModelKey key;
    std::shared_ptr<ModelFile> file;
    const char* expected;
  } cases[] = {
      {"sound", key("smooth_x4", 0, 0, 4, 0), file("smooth_x4"), ""},
      {"sized", key("smooth_x4_512x512", 512, 512, 4, 7), file("smooth_x4_512x512"), ""},
      {"platform", key("smooth_x4", 0, 0, 4, 8), file("smooth_x4"), "ModelSource: Invalid ModelKey."},
      {"negative platform", key("", 0, 0, 0, -1), nullptr, "ModelSource: Invalid ModelKey."},
      {"empty key", key("", 0, 0, 0, 0), nullptr, "ModelSource: Invalid ModelKey String."},
      {"scale", key("smooth_x4", 0, 0, 0, 0), nullptr, "ModelSource: Wrong ModelKey Params."},
      {"unsized", key("smooth_x4_512x512", 0, 0, 4, 0), nullptr, "ModelSource Create Error."},
      {"no file", key("smooth_x4", 0, 0, 4, 0), nullptr, "ModelSource: None model file."},
      {"invalid file", key("smooth_x4", 0, 0, 4, 0), file("smooth_x4", false), "ModelSource: None model file."},
      {"other file", key("smooth_x4", 0, 0, 4, 0), file("smooth_x2"),
       "ModelSource: ModelKey confilicts with ModelFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RejectionText(c.key, c.file), c.expected);
  }
}

TEST(ModelSourceTest, OnnxModelFileReadsTheBundlesTempModelsFileOnce) {
  TempFolder bundle;
  BundleOverride override(bundle.Path());
  bundle.Write("TempModels/tiny_x2.onnx", "model bytes");
  OnnxModelFile file("tiny_x2");
  EXPECT_TRUE(file.IsValid());
  EXPECT_EQ(file.GetFileNames(), std::vector<std::string>{"tiny_x2"});
  EXPECT_EQ(file.FilePath(), bundle.Path() + "/TempModels/tiny_x2.onnx");

  // Many first readers at once: all see the same, whole buffer.
  std::vector<ModelFile::Bytes> seen(8);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = file.GetModelFile(i); });
  for (std::thread& t : readers) t.join();
  for (const ModelFile::Bytes& bytes : seen) {
    ASSERT_NE(bytes.first, nullptr);
    EXPECT_EQ(bytes.first, seen[0].first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.first), bytes.second), "model bytes");
  }
  // Kept for the object's life, even when the file goes.
  std::filesystem::remove(bundle / "TempModels/tiny_x2.onnx");
  EXPECT_EQ(file.GetModelFile("any name").first, seen[0].first);
}

TEST(ModelSourceTest, OnnxModelFileDeliversNothingForMissingEmptyOrIrregularFiles) {
  TempFolder bundle;
  BundleOverride override(bundle.Path());
  bundle.Write("TempModels/empty.onnx", "");
  std::filesystem::create_directories(bundle / "TempModels/folder.onnx");
  ASSERT_EQ(::mkfifo((bundle / "TempModels/fifo.onnx").c_str(), 0600), 0);
  bundle.Write("secret.onnx", "outside");
  for (const char* key : {"missing", "empty", "folder", "fifo", "../secret", "/secret", "a/../../secret",
                          "..\\secret", ".hidden", ""}) {
    SCOPED_TRACE(key);
    OnnxModelFile file(key);
    ModelFile::Bytes bytes = file.GetModelFile(uint64_t{0});
    EXPECT_EQ(bytes.first, nullptr);
    EXPECT_EQ(bytes.second, 0u);
  }
  EXPECT_FALSE(OnnxModelFile("../secret").IsValid());
  EXPECT_TRUE(OnnxModelFile("missing").IsValid());
  EXPECT_EQ(OnnxModelFile("../secret").FilePath(), "");
}

TEST(ModelSourceTest, CreateOnnxModelSourceCachesBySourceKeyAndRefusesUnsafeKeys) {
  auto first = CreateOnnxModelSource("video_super_resolution", "cache-test_x4", -1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateOnnxModelSource("other", "cache-test_x4", 3), first);
  EXPECT_EQ(first->Key().Catgory(), "video_super_resolution");
  EXPECT_EQ(first->Key().GpuIndex(), -1);
  EXPECT_EQ(first->Key().Platform(), ONNXRuntime);
  EXPECT_EQ(first->File()->GetModelKey(), "cache-test_x4");
  EXPECT_NE(dynamic_cast<OnnxModelFile*>(first->File().get()), nullptr);

  EXPECT_EQ(CreateOnnxModelSource("video_super_resolution", "../escape", -1), nullptr);
  EXPECT_EQ(CreateOnnxModelSource("video_super_resolution", "", -1), nullptr);
}
