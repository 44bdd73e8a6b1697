/*
 * Exercises a loader working on a temporary user folder with no built-in one: saving, lookup,
 * title claims, replacement, merging and deletion. Items are handed over to the loader, which
 * afterwards gives out plain pointers into its tree. Two concerns run through the tests: the uuid
 * index has to follow replacements, and file removal has to stay within the user folder even when
 * an item's path leads out of it.
 */
#include "PluginManager/XPluginLoader.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

#include "Base/FileOperations.h"
#include "PluginManager/XPluginItem.h"
#include "support/TempFolder.h"

namespace {

// Name and title start out equal, so a test can use one word for GetItemByName, which goes by
// name, and for ClaimKey and ReplaceItem, which go by title.
std::unique_ptr<XPluginItem> XPluginLoaderNewItem(const std::string& uuid, const std::string& name) {
  auto item = std::make_unique<XPluginItem>();
  item->mUuid = uuid;
  item->mName = name;
  item->mTitle = name;
  rapidjson::Document value(rapidjson::kObjectType);
  value.AddMember("n", 1, value.GetAllocator());
  item->SetConfig(value);
  return item;
}

TEST(XPluginLoaderTest, FindsClaimsAndReplacesItemsOfTheUserFolder) {
  TempFolder user;
  XPluginLoader loader("en", "", user.Path(), "Values");
  ASSERT_NE(loader.SaveItem(XPluginLoaderNewItem("A1", "alpha"), "", ""), nullptr);
  ASSERT_NE(loader.SaveItem(XPluginLoaderNewItem("B2", "beta"), "Presets", "Warm"), nullptr);

  EXPECT_EQ(loader.GetItemByUuid("B2")->mName, "beta");
  EXPECT_EQ(loader.GetItemByName("alpha")->mUuid, "A1");
  EXPECT_EQ(loader.GetItemByName("gamma"), nullptr);

  // A title already in use cannot be claimed.
  auto fresh = XPluginLoaderNewItem("C3", "gamma");
  // A refused claim leaves the title as it was; a granted one writes the new title into the item.
  EXPECT_FALSE(loader.ClaimKey(fresh.get(), "beta"));
  EXPECT_EQ(fresh->mTitle, "gamma");
  EXPECT_TRUE(loader.ClaimKey(fresh.get(), "delta"));
  EXPECT_EQ(fresh->mTitle, "delta");

  // Replacing needs an item of that title; the tree then owns the new one.
  EXPECT_FALSE(loader.ReplaceItem(fresh.get()));
  // Set directly, because ClaimKey would refuse a title in use, and a title in use is just what
  // ReplaceItem needs. Item A1 holds "alpha", so C3 takes its place.
  fresh->mTitle = "alpha";
  // Ownership is given up in the call itself. The failed attempt above passed get() instead, so
  // the item still belonged to the test.
  EXPECT_TRUE(loader.ReplaceItem(fresh.release()));
  EXPECT_EQ(loader.GetItem("alpha")->mUuid, "C3");

  // A second loader's items merge in.
  TempFolder other;
  XPluginLoader source("en", "", other.Path(), "Values");
  ASSERT_NE(source.SaveItem(XPluginLoaderNewItem("D4", "delta"), "", ""), nullptr);
  EXPECT_TRUE(loader.Merge(source));
  EXPECT_NE(loader.GetItemByUuid("D4"), nullptr);
}

TEST(XPluginLoaderTest, DeleteRemovesFilesOnlyInsideTheUserFolder) {
  TempFolder user;
  TempFolder elsewhere;
  const std::string outsideEntity = elsewhere.Write("entity.json", "{}");
  const std::string outsideIcon = elsewhere.Write("icon.png", "png");
  XPluginLoader loader("en", "", user.Path(), "Values");
  XPluginItem* inside = loader.SaveItem(XPluginLoaderNewItem("IN", "inside"), "", "");
  XPluginItem* outside = loader.SaveItem(XPluginLoaderNewItem("OUT", "outside"), "", "");
  ASSERT_TRUE(inside && outside);
  // Copied now, as the path is still needed once the item has been deleted.
  const std::string insideEntity = inside->mFilePath;
  ASSERT_TRUE(FileOperations::Exists(insideEntity));

  // Paths read from an entity may point anywhere, "../" included.
  outside->mFilePath = user.Path() + "/Values/../../" + FileOperations::GetFileName(elsewhere.Path()) + "/entity.json";
  // An absolute path with no "../" in it, so both ways of pointing outside are covered by one
  // deletion.
  outside->mIcon = outsideIcon;
  loader.DeleteItem(outside);
  // The item leaves the tree even though its files are kept.
  EXPECT_EQ(loader.GetItemByUuid("OUT"), nullptr);
  EXPECT_TRUE(FileOperations::Exists(outsideEntity));
  EXPECT_TRUE(FileOperations::Exists(outsideIcon));

  loader.DeleteItem(inside);
  EXPECT_EQ(loader.GetItemByUuid("IN"), nullptr);
  EXPECT_FALSE(FileOperations::Exists(insideEntity));
}

TEST(XPluginLoaderTest, ReplacingDropsTheOldItemFromTheIndexAndKeepsFilesOutsideTheUserFolder) {
  TempFolder user;
  TempFolder elsewhere;
  const std::string outsideEntity = elsewhere.Write("entity.json", "{}");
  XPluginLoader loader("en", "", user.Path(), "Values");
  XPluginItem* kept = loader.SaveItem(XPluginLoaderNewItem("K1", "kept"), "", "");
  XPluginItem* renewed = loader.SaveItem(XPluginLoaderNewItem("R1", "renewed"), "", "");
  XPluginItem* old = loader.SaveItem(XPluginLoaderNewItem("O1", "old"), "", "");
  ASSERT_TRUE(kept && renewed && old);
  // The index needs entries before its upkeep can be observed, so all three items are entered
  // first.
  for (XPluginItem* item : {kept, renewed, old}) loader.IndexItem(item);
  // The text begins with the user folder but climbs out: Values/.. is the user folder, the next ..
  // its parent, and from there it enters the sibling temporary folder. Comparing prefixes of the
  // unresolved text would take it for an inside path.
  old->mFilePath = user.Path() + "/Values/../../" + FileOperations::GetFileName(elsewhere.Path()) + "/entity.json";

  // Another uuid under the same title: the old one leaves the index.
  auto replacement = XPluginLoaderNewItem("N1", "old");
  // Taken before release(), which leaves the unique_ptr empty.
  XPluginItem* added = replacement.get();
  ASSERT_TRUE(loader.ReplaceItem(replacement.release()));
  EXPECT_TRUE(FileOperations::Exists(outsideEntity)) << "not a file of the user folder";
  // The same uuid: a project using it finds the new item.
  auto sameUuid = XPluginLoaderNewItem("R1", "renewed");
  XPluginItem* renewal = sameUuid.get();
  ASSERT_TRUE(loader.ReplaceItem(sameUuid.release()));

  // K1 is untouched, O1 is gone and R1 leads to the new object. N1 is in the tree but not in the
  // index: a replacement takes over an entry of its own uuid and does not gain a new one. The maps
  // compare pointers without following them.
  const std::map<std::string, XPluginItem*> expected = {{"K1", kept}, {"R1", renewal}};
  EXPECT_EQ(loader.IndexedItems(), expected);
  EXPECT_EQ(loader.GetItem("old"), added);
}

}  // namespace
