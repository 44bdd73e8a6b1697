/*
 * Checks that a catalogue plus a folder of packages yields the packed model bytes by key, and that
 * a key which cannot be opened gives null instead of an exception. The catalogue tests write a
 * JSON catalogue, pack files under a scoped key and then open models through the catalogue object.
 * One test covers the plain-file variant, which needs neither catalogue nor key. The last compares
 * a packed model with its source and is skipped when the bundle has no catalogue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fs/FileSystem.h"
#include "model_mgr/MacModelFile.h"
#include "app/model_mgr/ModelMgrTestSupport.h"

namespace {

// Each model key maps to [package file, tag]. The three entries end up as a good package, one that
// arrives late and one that is garbage.
const char* kCatalogue = R"({"arguments":{"options":["style"],"style":["a","b"]},
  "models":{"a_x1":["pkg_a","t1"],"b_x1":["pkg_b","t2"],"c_x1":["pkg_c","t3"]}})";

}  // namespace

TEST(MacModelInfoJson, OpensPackagesInMemoryOnceAndRetriesMissingOnes) {
  ScopedPackageKey key;
  TempFolder folder;
  WriteText(folder / "config.json", kCatalogue);
  std::string models = folder / "models";
  key.Pack("model.onnx", std::string(5000, 'q'), models, "pkg_a");
  WriteText(models + "/pkg_c", "XXXX not a package at all");
  MacModelInfoJson catalogue(folder / "config.json", models);

  auto a = catalogue.OpenModelFile("a_x1");
  ASSERT_TRUE(a);
  EXPECT_EQ(catalogue.OpenModelFile("a_x1"), a);  // kept, not unpacked again
  auto* binary = dynamic_cast<MacBinaryModelFile*>(a.get());
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->GetFileCount(), 1);
  EXPECT_EQ(a->GetFileNames(), std::vector<std::string>{"model.onnx"});
  auto bytes = a->GetModelFile(std::string("model.onnx"));
  ASSERT_EQ(bytes.second, 5000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.first), 5000), std::string(5000, 'q'));
  EXPECT_EQ(a->GetModelFile(std::string("model.onn")).first, nullptr);  // a prefix is no name
  // The uint64_t argument selects lookup by index. An index past the end throws, whereas an
  // unknown name gives a null pointer.
  EXPECT_EQ(a->GetModelFile(uint64_t{0}).second, 5000u);
  EXPECT_THROW(a->GetModelFile(uint64_t{1}), std::out_of_range);

  EXPECT_EQ(catalogue.OpenModelFile("unknown"), nullptr);
  EXPECT_EQ(catalogue.OpenModelFile("c_x1"), nullptr);  // not a package
  EXPECT_EQ(catalogue.OpenModelFile("b_x1"), nullptr);  // not downloaded yet ...
  // Packed after the catalogue object was built and after a failed open, so neither may fix b_x1
  // as absent.
  key.Pack("model.onnx", "bbb", models, "pkg_b");
  EXPECT_NE(catalogue.OpenModelFile("b_x1"), nullptr);  // ... and once it is
}

TEST(MacModelInfoJson, APackageNameLeavingTheModelFolderOpensNothing) {
  ScopedPackageKey key;
  TempFolder folder;
  WriteText(folder / "config.json", R"({"arguments":{"options":[]},"models":{"a_x1":["../pkg_a","t1"]}})");
  // A valid package sits exactly where models/../pkg_a leads, so the null below comes from
  // refusing the name, not from a missing file.
  key.Pack("model.onnx", "aaa", folder.Path(), "pkg_a");  // beside the model folder
  // Without this folder the path through ".." would not resolve, and the test would pass for the
  // wrong reason.
  std::filesystem::create_directories(folder / "models");
  MacModelInfoJson catalogue(folder / "config.json", folder / "models");
  EXPECT_EQ(catalogue.OpenModelFile("a_x1"), nullptr);
}

TEST(MacModelInfoJson, MissingCatalogueIsEmptyAndMalformedOneThrows) {
  TempFolder folder;
  MacModelInfoJson empty(folder / "none.json", folder.Path());
  EXPECT_TRUE(empty.GetModelNames().empty());
  EXPECT_EQ(empty.OpenModelFile("a_x1"), nullptr);
  // This parses as JSON but lacks "arguments", so a wrong shape is enough to throw.
  WriteText(folder / "bad.json", R"({"models":{}})");
  EXPECT_ANY_THROW(MacModelInfoJson(folder / "bad.json", folder.Path()));
}

TEST(MacLocalModelFile, HoldsOneFileNamedByItsPath) {
  TempFolder folder;
  // Construction succeeds without the file; only reading its bytes shows the absence, as null and
  // size 0.
  MacLocalModelFile missing("m", folder / "none.onnx");
  EXPECT_EQ(missing.GetFileCount(), 1);
  EXPECT_EQ(missing.GetFileNames(), std::vector<std::string>{folder / "none.onnx"});
  EXPECT_EQ(missing.GetModelFile(uint64_t{0}).first, nullptr);
  EXPECT_EQ(missing.GetModelFile(uint64_t{0}).second, 0u);
  WriteText(folder / "m.onnx", "abc");
  MacLocalModelFile present("m", folder / "m.onnx");
  // The name is ignored, since there is just one file to return.
  EXPECT_EQ(present.GetModelFile(std::string("whatever")).second, 3u);
}

// The set-up step's packages (scripts/pack-models.sh) open to the converted models they came from.
TEST(MacModelInfoJson, ShippedPackagesOpenToTheConvertedModels) {
  std::string bundle = BundlePath();
  if (!std::filesystem::exists(bundle + "/config/sr_onnx_config.json"))
    GTEST_SKIP() << "no packed models in " << bundle << " (scripts/pack-models.sh)";
  MacModelInfoJson catalogue(bundle + "/config/sr_onnx_config.json", bundle + "/models");
  auto model = catalogue.OpenModelFile("VIDEO-MoDetail_x4");
  ASSERT_TRUE(model);
  auto bytes = model->GetModelFile(std::string("VIDEO-MoDetail_x4.onnx"));
  std::ifstream in(bundle + "/TempModels/VIDEO-MoDetail_x4.onnx", std::ios::binary);
  std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops the test on a size mismatch, so memcmp never reads past the shorter buffer.
  ASSERT_EQ(bytes.second, original.size());
  EXPECT_EQ(std::memcmp(bytes.first, original.data(), original.size()), 0);
}
