/*
 * Drives BlockLUTPluginLoader through its file work in temporary folders, checking both the items
 * it returns and the files left on disk. The first test is one long sequence whose steps build on
 * each other: the resource of the first import supplies the UUID by which the item is later found,
 * exported and deleted. The second test saves a hand-made item whose file name leads elsewhere and
 * checks that deletion throws.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTPluginLoader.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "PluginManager/XPluginItem.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "engine/VideoBlockBaseEffect/LUTTestSupport.h"
#include "support/TempFolder.h"

namespace {

// Builds a cube of edge n that maps each colour to itself. A different n changes the bytes, which
// gives the test a second Film.cube with other content. n must be at least 2, because CubeText
// divides by n - 1.
std::string Identity(int n) {
  return luttest::CubeText(n, [](double r, double g, double b, double* o) {
    o[0] = r;
    o[1] = g;
    o[2] = b;
  });
}

}  // namespace

TEST(LUTPluginLoaderTest, ImportDeleteExportAndMergeWorkOnTheirFolders) {
  luttest::InstallServices();
  TempFolder user, source, exported;
  const std::string film = source / "Film.CUBE";
  luttest::WriteText(film, Identity(2));
  BlockLUTPluginLoader loader("en", "", user.Path());

  auto added = loader.AppendItem(film);
  ASSERT_NE(added, nullptr) << loader.LastError();
  EXPECT_EQ(added->tags, std::vector<std::string>{"user"});
  auto resource = std::dynamic_pointer_cast<LUTResource>(added->resource);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->UUIDRef().size(), 32u);
  EXPECT_EQ(resource->TitleRef(), "Film");
  EXPECT_TRUE(FileOperations::Exists(user / "VideoLUT/entity/Film.cube"));

  // The same bytes under another name give the existing item's resource.
  luttest::Know(resource);
  luttest::WriteText(source / "Copy.cube", Identity(2));
  auto again = loader.AppendItem(source / "Copy.cube");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->resource, resource);
  EXPECT_TRUE(again->tags.empty());
  // The table is static and would carry the resource into later tests.
  luttest::KnownResources().clear();

  // A different Film.cube is titled Film_1; a broken file is refused with its reason.
  source.Write("other/Film.cube", Identity(3));
  auto second = loader.AppendItem(source / "other/Film.cube");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->resource->TitleRef(), "Film_1");
  luttest::WriteText(source / "bad.cube", "LUT_3D_SIZE 1\n");
  EXPECT_EQ(loader.AppendItem(source / "bad.cube"), nullptr);
  EXPECT_NE(loader.LastError().find("bad.cube:1:"), std::string::npos) << loader.LastError();
  EXPECT_FALSE(FileOperations::Exists(user / "VideoLUT/entity/bad.cube"));

  // Export writes the indexed user items with their files; merging the export twice adds once.
  loader.IndexItem(loader.FindXPluginItem(resource->UUIDRef()));
  // Film is the only import indexed above, so the merge below yields one item although two were
  // imported.
  EXPECT_TRUE(loader.Export(exported.Path()));
  EXPECT_TRUE(FileOperations::Exists(exported / "VideoLUT/entity/Film.cube"));
  TempFolder other;
  BlockLUTPluginLoader merger("en", "", other.Path());
  merger.Merge(exported.Path());
  merger.Merge(exported.Path());
  int count = 0;
  merger.ForEachItem([&count](XPluginItem* item) { count += item != nullptr; });
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(FileOperations::Exists(other / "VideoLUT/entity/Film.cube"));

  // Delete removes the item and its LUT file.
  loader.DeleteItem(loader.FindXPluginItem(resource->UUIDRef()));
  // The test's own resource pointer keeps the UUID readable after the item is gone.
  EXPECT_EQ(loader.FindXPluginItem(resource->UUIDRef()), nullptr);
  EXPECT_FALSE(FileOperations::Exists(user / "VideoLUT/entity/Film.cube"));
}

TEST(LUTPluginLoaderTest, AFileNameLeadingOutOfTheFolderIsRefused) {
  TempFolder user;
  // Seen from VideoLUT/entity, where imports are stored, "../x" is this file.
  user.Write("VideoLUT/x", "victim");
  BlockLUTPluginLoader loader("en", "", user.Path());
  auto item = std::make_unique<XPluginItem>();
  item->mUuid = "ITEM";
  rapidjson::Document config(rapidjson::kObjectType);
  config.AddMember("colorspace", "ITEM", config.GetAllocator());
  config.AddMember("filename", "../x", config.GetAllocator());
  item->SetConfig(config);
  // SaveItem takes ownership, so only the returned raw pointer is used from here on.
  XPluginItem* saved = loader.SaveItem(std::move(item), "lut", "user");
  ASSERT_NE(saved, nullptr);
  EXPECT_THROW(loader.DeleteItem(saved), SerializationException);
  EXPECT_TRUE(FileOperations::Exists(user / "VideoLUT/x"));
  EXPECT_NE(loader.FindXPluginItem("ITEM"), nullptr);
}
