/*
 * Builds plug-in item trees in memory and checks what adding, saving, moving, replacing, removing,
 * finding and merging do to the links between objects and to the files on disk. Tests put items
 * into root_ through Add, then call static functions of PluginItemRoot, PluginItem or
 * PluginItemLoader, or the free find and merge functions. SetUp gives root_ its two folder paths
 * first, because an item's files go to a folder found through its place in the tree and its
 * mIsUser flag. Items in a tree are not deleted by the tests, while items that were refused or
 * removed are.
 */
#include "PluginManager/PluginItemRoot.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "Base/BVException.h"
#include "PluginFolderFixture.h"
#include "PluginManager/PluginItemLoader.h"
#include "PluginManager/PluginLoad.h"

namespace {

namespace fs = std::filesystem;

// The caller owns the result until a tree accepts it. The name is built from the uuid, "name-1"
// for "1", so it differs from the title and a lookup by the wrong field cannot pass by accident.
PluginItem* NewItem(const std::string& uuid, const std::string& title, bool isUser = false) {
  auto* item = new PluginItem();
  item->mUuid = uuid;
  item->mTitle = title;
  item->mName = "name-" + uuid;
  item->mIsUser = isUser;
  return item;
}

class PluginItemEditingTest : public PluginFolderFixture {
 protected:
  void SetUp() override {
    PluginFolderFixture::SetUp();
    root_.mBuiltinFolder = Builtin();
    root_.mUserFolder = User();
  }
  // The final true lets AddItem create a missing tab or group, so location may name places that do
  // not exist yet. EXPECT is used because gtest's ASSERT macros need a function returning void.
  PluginItem* Add(const std::string& uuid, const std::string& title, const std::string& location, bool isUser = false) {
    PluginItem* item = NewItem(uuid, title, isUser);
    EXPECT_TRUE(PluginItemRoot::AddItem(&root_, item, location, true)) << location;
    return item;
  }
  // Parse copies the strings into the document, so the text read from the file may be a temporary.
  // After a parse error the document is null, which is why callers check IsArray before indexing.
  static rapidjson::Document ReadJson(const std::string& path) {
    rapidjson::Document document;
    document.Parse(TempFolder::Read(path).c_str());
    return document;
  }

  // gtest makes a new fixture object for each test, so no tab or item carries over from one test
  // to the next.
  PluginItemRoot root_;
};

TEST_F(PluginItemEditingTest, ItemsAreAddedUnderDottedLocationsIgnoringCase) {
  // The first part of the location is the root and the second names the tab. An item placed
  // directly in a tab has mTab set and no group.
  PluginItem* inTab = Add("1", "one", "root.Effects");
  ASSERT_EQ(root_.mTabs.size(), 1u);
  PluginItemTab* effects = root_.mTabs[0];
  EXPECT_EQ(inTab->mTab, effects);
  EXPECT_EQ(inTab->mGroup, nullptr);

  // Creation is switched off here, so this succeeds only because "effects" matches the existing
  // tab "Effects" without regard to case.
  PluginItem* lower = NewItem("2", "two");
  EXPECT_TRUE(PluginItemRoot::AddItem(&root_, lower, "root.effects", false));
  PluginItem* grouped = NewItem("3", "three");
  // Empty parts between doubled dots are dropped, which leaves root, Effects, Warm and ignored.
  // The second part picks the tab, the third the group, and a fourth has no effect.
  EXPECT_TRUE(PluginItemRoot::AddItem(&root_, grouped, "root..Effects..Warm.ignored", true));
  EXPECT_EQ(root_.mTabs.size(), 1u);
  ASSERT_EQ(effects->mGroups.size(), 1u);
  EXPECT_EQ(effects->mGroups[0]->mTitle, "Warm");
  EXPECT_EQ(grouped->mGroup, effects->mGroups[0]);
  // An item has one parent only: in a group mTab stays null, and the tab is reached through the
  // group.
  EXPECT_EQ(grouped->mTab, nullptr);
  EXPECT_EQ(Titles(effects->mItems), (std::vector<std::string>{"one", "two"}));

  // Refused in turn for having no tab part, an unknown tab, an unknown group and a null root. The
  // item stays with the unique_ptr throughout, and the counts below show that a refusal leaves no
  // half-made tab or group behind.
  std::unique_ptr<PluginItem> refused(NewItem("4", "four"));
  EXPECT_FALSE(PluginItemRoot::AddItem(&root_, refused.get(), "root", true));
  EXPECT_FALSE(PluginItemRoot::AddItem(&root_, refused.get(), "root.Other", false));
  EXPECT_FALSE(PluginItemRoot::AddItem(&root_, refused.get(), "root.Effects.Cold", false));
  EXPECT_FALSE(PluginItemRoot::AddItem(nullptr, refused.get(), "root.Effects", true));
  EXPECT_EQ(root_.mTabs.size(), 1u);
  EXPECT_EQ(effects->mGroups.size(), 1u);
}

TEST_F(PluginItemEditingTest, SavingAnItemMovesItsIconAndWritesOnlyTheIconsName) {
  PluginItem* item = Add("U-1", "Warm", "root.Effects", true);
  std::string icon = folder_.Write("download/icon.png", "png");
  item->mIcon = icon;

  // The file name comes from the uuid. The icon is moved, not copied, and mIcon is updated to the
  // new full path, while the JSON holds just "icon.png", which loading joins to the entity folder
  // again.
  ASSERT_TRUE(PluginItem::SaveToFile(item));
  EXPECT_EQ(item->mFilePath, User() + "/entity/U-1.json");
  EXPECT_EQ(item->mIcon, User() + "/entity/icon.png");
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_EQ(TempFolder::Read(item->mFilePath),
            "{\n    \"uuid\": \"U-1\",\n    \"name\": \"name-U-1\",\n    \"title\": \"Warm\",\n    \"icon\": "
            "\"icon.png\"\n}");

  // A new icon replaces the old file.
  std::string next = folder_.Write("download/next.png", "next");
  // SetIcon works on the disk at once: the new file is moved into the entity folder and the old
  // one deleted without another SaveToFile.
  PluginItem::SetIcon(item, next);
  EXPECT_EQ(item->mIcon, User() + "/entity/next.png");
  EXPECT_FALSE(fs::exists(User() + "/entity/icon.png"));
}

TEST_F(PluginItemEditingTest, DetachedItemsAndUnsafeUuidsAreNotSaved) {
  // With neither tab nor group there is no way up to a root, so the entity folder is an empty
  // string and saving stops before any folder is created.
  std::unique_ptr<PluginItem> detached(NewItem("U-1", "t"));
  EXPECT_EQ(PluginItemLoader::GetEntityFolder(detached.get()), "");
  EXPECT_FALSE(PluginItem::SaveToFile(detached.get()));
  EXPECT_FALSE(fs::exists(Builtin()));

  // The uuid becomes the file name, so joined to the entity folder this one would name a file two
  // levels further up.
  PluginItem* hostile = Add("../../escape", "t", "root.Effects", true);
  EXPECT_FALSE(PluginItem::SaveToFile(hostile));
  EXPECT_FALSE(fs::exists(folder_ / "escape.json"));
  // An item that cannot be written does not fail the whole save. It is left out of the listing
  // instead, so configure.json never names an entity file that was not saved.
  ASSERT_TRUE(PluginItemLoader::SaveFolder(&root_, User(), true, true, true));
  EXPECT_EQ(TempFolder::Read(User() + "/configure.json"),
            "[\n    {\n        \"type\": \"tab\",\n        \"title\": \"Effects\",\n        \"group\": []\n    }\n]");
}

TEST_F(PluginItemEditingTest, SavedFoldersListTabsGroupsAndTheChosenItems) {
  Add("B-1", "built-in", "root.Effects");
  Add("U-1", "user", "root.Effects", true);
  Add("B-2", "built-in grouped", "root.Effects.Warm");
  // Built by hand because AddItem makes a tab only along with an item. mRoot has to be set here
  // too, since nothing else links the tab to its root.
  PluginItemTab* empty = new PluginItemTab();
  empty->mTitle = "Empty";
  empty->mRoot = &root_;
  root_.mTabs.push_back(empty);

  // As the results show, the three flags choose listing user items only, moving existing files,
  // and writing the items' own files. B-1 and B-2 are therefore missing from the listing. The
  // group keeps an empty "child" array, while a tab without listed items has no "child" key.
  ASSERT_TRUE(PluginItemLoader::SaveFolder(&root_, User(), true, false, true));
  EXPECT_EQ(TempFolder::Read(User() + "/configure.json"), R"([
    {
        "type": "tab",
        "title": "Effects",
        "child": [
            {
                "type": "res",
                "res": "U-1"
            }
        ],
        "group": [
            {
                "type": "group",
                "title": "Warm",
                "child": []
            }
        ]
    },
    {
        "type": "tab",
        "title": "Empty",
        "group": []
    }
])");
  // Only the user item was saved; nothing of the built-in folder was touched.
  EXPECT_TRUE(fs::exists(User() + "/entity/U-1.json"));
  EXPECT_FALSE(fs::exists(Builtin()));

  // With the first flag off, built-in and user items are both listed, so Effects has two children,
  // B-1 and U-1.
  ASSERT_TRUE(PluginItemLoader::SaveFolder(&root_, Builtin(), false, false, false));
  rapidjson::Document all = ReadJson(Builtin() + "/configure.json");
  ASSERT_TRUE(all.IsArray());
  EXPECT_EQ(all[0]["child"].Size(), 2u);
  EXPECT_STREQ(all[0]["group"][0]["child"][0]["res"].GetString(), "B-2");

  // A null root, an empty folder name and a folder that cannot be created, because its parent is a
  // regular file, give false and not an exception.
  EXPECT_FALSE(PluginItemLoader::SaveFolder(nullptr, User(), true, false, false));
  EXPECT_FALSE(PluginItemLoader::SaveFolder(&root_, "", true, false, false));
  std::string blocker = folder_.Write("blocker", "a file");
  EXPECT_FALSE(PluginItemLoader::SaveFolder(&root_, blocker + "/sub", true, false, false));
}

TEST_F(PluginItemEditingTest, MovingFilesBringsEntityAndIconIntoTheSavedFolder) {
  PluginItem* withIcon = Add("U-1", "one", "root.Effects", true);
  PluginItem* lostIcon = Add("U-2", "two", "root.Effects", true);
  PluginItem* noFile = Add("U-3", "three", "root.Effects", true);
  // The paths are set by hand to imitate items stored elsewhere: one complete, one whose icon file
  // is gone, and one whose entity file is gone.
  withIcon->mFilePath = folder_.Write("old/entity/U-1.json", "{}");
  withIcon->mIcon = folder_.Write("old/entity/one.png", "png");
  lostIcon->mFilePath = folder_.Write("old/entity/U-2.json", "{}");
  lostIcon->mIcon = folder_ / "old/entity/gone.png";
  noFile->mFilePath = folder_ / "old/entity/missing.json";
  noFile->mIcon = folder_.Write("old/entity/three.png", "png");
  std::string target = folder_ / "target";

  // The writing flag is off, so entity files can reach the target only by being moved.
  ASSERT_TRUE(PluginItemLoader::SaveFolder(&root_, target, true, true, false));
  EXPECT_EQ(withIcon->mFilePath, target + "/entity/U-1.json");
  EXPECT_EQ(withIcon->mIcon, target + "/entity/one.png");
  EXPECT_TRUE(fs::exists(withIcon->mFilePath));
  EXPECT_TRUE(fs::exists(withIcon->mIcon));
  // A lost icon does not stop the move of its entity file. The path is cleared so that it does not
  // go on naming a file that is not there.
  EXPECT_EQ(lostIcon->mIcon, "");
  EXPECT_EQ(lostIcon->mFilePath, target + "/entity/U-2.json");
  // An item without its entity file keeps its paths.
  EXPECT_EQ(noFile->mIcon, folder_ / "old/entity/three.png");

  // A second save finds everything in place.
  ASSERT_TRUE(PluginItemLoader::SaveFolder(&root_, target, true, true, false));
  EXPECT_EQ(withIcon->mFilePath, target + "/entity/U-1.json");
}

TEST_F(PluginItemEditingTest, ReplacingAnItemTakesItsPlaceAndItsFile) {
  PluginItem* old = Add("OLD", "Warm", "root.Effects.Group", true);
  Add("OTHER", "Cold", "root.Effects.Group", true);
  ASSERT_TRUE(PluginItem::SaveToFile(old));
  std::string oldFile = old->mFilePath;

  // The item to replace is found by title, and nothing in the tree is called "Hot". The call
  // returns false, touches no file and leaves the stranger with its owner.
  std::unique_ptr<PluginItem> stranger(NewItem("NEW", "Hot", true));
  EXPECT_FALSE(PluginItemRoot::ReplaceItem(&root_, stranger.get()));
  EXPECT_TRUE(fs::exists(oldFile));

  // The title equals the old item's but the uuid differs, so the new item takes slot 0, ahead of
  // "Cold", and is saved under a new file name while the old file goes.
  PluginItem* replacement = NewItem("NEW", "Warm", true);
  ASSERT_TRUE(PluginItemRoot::ReplaceItem(&root_, replacement));
  PluginItemGroup* group = root_.mTabs[0]->mGroups[0];
  EXPECT_EQ(group->mItems[0], replacement);
  EXPECT_EQ(replacement->mGroup, group);
  EXPECT_FALSE(fs::exists(oldFile));
  EXPECT_EQ(replacement->mFilePath, User() + "/entity/NEW.json");
  EXPECT_TRUE(fs::exists(replacement->mFilePath));

  // An item put in place of itself is only saved again.
  EXPECT_TRUE(PluginItemRoot::ReplaceItem(&root_, replacement));
  EXPECT_EQ(group->mItems[0], replacement);
  EXPECT_TRUE(fs::exists(replacement->mFilePath));
}

TEST_F(PluginItemEditingTest, RemovingAnItemDetachesItAndDeletesItsFiles) {
  PluginItem* item = Add("U-1", "one", "root.Effects.Group", true);
  item->mIcon = folder_.Write("icon.png", "png");
  ASSERT_TRUE(PluginItem::SaveToFile(item));
  PluginItemGroup* group = item->mGroup;

  // Removal takes the item out of its list and deletes its files but does not free it, so the
  // caller must. mGroup and the paths keep their old values, which lets the checks below still use
  // them.
  PluginItemRoot::RemoveItem(item);
  std::unique_ptr<PluginItem> owned(item);
  EXPECT_TRUE(group->mItems.empty());
  EXPECT_EQ(item->mGroup, group);
  EXPECT_FALSE(fs::exists(item->mFilePath));
  EXPECT_FALSE(fs::exists(item->mIcon));
}

TEST_F(PluginItemEditingTest, AFailedIconMoveThrows) {
  PluginItem* item = Add("U-1", "one", "root.Effects", true);
  // SaveToFile throws when the icon cannot be moved, unlike SaveFolder's moving step, which just
  // clears the path of a lost icon.
  item->mIcon = folder_ / "missing.png";
  EXPECT_THROW(PluginItem::SaveToFile(item), LastErrorException);
}

// Adds nothing to the fixture; it gives the lookup and merge tests a suite name of their own.
class PluginItemLookupTest : public PluginItemEditingTest {};

TEST_F(PluginItemLookupTest, FindersReturnTheFirstExactMatchInWalkOrder) {
  // Added before the tab's own item, so finding the other one first shows that the walk order
  // decides and not the order of adding.
  PluginItem* grouped = Add("SAME", "grouped", "root.First.Group");
  PluginItem* own = Add("SAME", "own", "root.First");
  Add("SAME", "later", "root.Second");
  PluginItem* blur = Add("B", "blur", "root.Second");
  // With its name emptied, this item no longer answers to "name-B", but a search for an empty
  // string matches it exactly.
  blur->mName = "";

  EXPECT_EQ(PluginFindItemByUUID(&root_, "SAME"), own);  // a tab's own items come before its groups
  EXPECT_EQ(PluginFindItemByTitle(&root_, "grouped"), grouped);
  EXPECT_EQ(PluginFindItemByName(&root_, std::string("name-B")), nullptr);
  EXPECT_EQ(PluginFindItemByName(&root_, std::string()), blur);
  // Cleared so that only the message of the next lookup is compared. That lookup fails because
  // titles are matched with case, "Blur" against "blur", unlike the locations given to AddItem.
  Logs().clear();
  EXPECT_EQ(PluginFindItemByTitle(&root_, "Blur"), nullptr);
  EXPECT_EQ(Logs(), std::vector<std::string>{"1 PluginLoad could not find effect item:Blur"});
  Logs().clear();
  // A null text or root gives null without the "could not find" message.
  EXPECT_EQ(PluginFindItemByUUID(&root_, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(PluginFindItemByTitle(nullptr, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_TRUE(Logs().empty());

  // The walk stops when the callback returns true. With four items the count never reaches 100, so
  // each item is visited once.
  int visited = 0;
  PluginFindItem(&root_, [&visited](PluginItem*) { return ++visited == 100; });
  EXPECT_EQ(visited, 4);
  PluginFindItem(&root_, nullptr);
}

TEST_F(PluginItemLookupTest, MergingMovesNewItemsAndLeavesKnownOnesInTheSource) {
  Add("KNOWN", "known", "root.Effects");
  Add("G-KNOWN", "group known", "root.Effects.Warm");

  PluginItemRoot source;
  // The uuid doubles as the title, so the title lists below show which source items arrived. The
  // items start as built-in ones, which makes the later change of mIsUser visible.
  auto addToSource = [&source](const std::string& uuid, const std::string& location) {
    PluginItem* item = NewItem(uuid, uuid);
    EXPECT_TRUE(PluginItemRoot::AddItem(&source, item, location, true));
    return item;
  };
  PluginItem* known = addToSource("KNOWN", "root.Effects");
  PluginItem* fresh = addToSource("FRESH", "root.Effects");
  addToSource("G-KNOWN", "root.Effects.Warm");
  PluginItem* groupFresh = addToSource("G-FRESH", "root.Effects.Warm");
  PluginItem* coldFresh = addToSource("C-FRESH", "root.Effects.Cold");
  PluginItem* newTab = addToSource("T-FRESH", "root.Presets");

  // Uuids decide what is already known: G-KNOWN is titled "group known" in one tree and "G-KNOWN"
  // in the other, yet it is not moved.
  MergePluginItemRoot(&root_, &source, true, true);

  PluginItemTab* effects = root_.mTabs[0];
  EXPECT_EQ(Titles(effects->mItems), (std::vector<std::string>{"known", "FRESH"}));
  ASSERT_EQ(effects->mGroups.size(), 2u);
  EXPECT_EQ(Titles(effects->mGroups[0]->mItems), (std::vector<std::string>{"group known", "G-FRESH"}));
  EXPECT_EQ(Titles(effects->mGroups[1]->mItems), std::vector<std::string>{"C-FRESH"});
  ASSERT_EQ(root_.mTabs.size(), 2u);
  EXPECT_EQ(root_.mTabs[1]->mTitle, "Presets");
  // A tab created by the merge must point to the destination root, since its items find their save
  // folder through it.
  EXPECT_EQ(root_.mTabs[1]->mRoot, &root_);

  // Moved items are user items of their new lists; known ones stay behind.
  EXPECT_TRUE(fresh->mIsUser);
  EXPECT_EQ(fresh->mTab, effects);
  EXPECT_EQ(groupFresh->mGroup, effects->mGroups[0]);
  EXPECT_EQ(coldFresh->mGroup, effects->mGroups[1]);
  EXPECT_EQ(newTab->mTab, root_.mTabs[1]);
  // No item is listed in both trees afterwards: moved ones have left the source and known ones
  // remain there.
  EXPECT_EQ(source.mTabs[0]->mItems, std::vector<PluginItem*>{known});
  EXPECT_FALSE(known->mIsUser);
  EXPECT_EQ(source.mTabs[0]->mGroups[0]->mItems.size(), 1u);

  // The destination's user folder was written with the moved items saved into it.
  rapidjson::Document saved = ReadJson(User() + "/configure.json");
  ASSERT_TRUE(saved.IsArray());
  // FRESH is the first child although "known" precedes it in memory, because built-in items are
  // not listed in the user folder's file.
  EXPECT_STREQ(saved[0]["child"][0]["res"].GetString(), "FRESH");
  EXPECT_TRUE(fs::exists(User() + "/entity/FRESH.json"));
  EXPECT_TRUE(fs::exists(User() + "/entity/T-FRESH.json"));

  MergePluginItemRoot(nullptr, &source, true, true);
  MergePluginItemRoot(&root_, nullptr, true, true);
}

}  // namespace
