/*
 * Loads effect entities from JSON files written into a built-in and a user folder, then checks the
 * resource items that come out. A test writes configure.json, whose children name entities, and
 * the matching files under entity/, and only then asks for the root, so everything is on disk
 * before loading starts. The assertions walk from the root through tab and item to the typed
 * options, which are told apart by casts.
 */
#include "PluginManager/PluginResItemLoader.h"

#include <gtest/gtest.h>

#include "Base/BVException.h"

#include "PluginFolderFixture.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginTitleOptions.h"

namespace {

class PluginResItemLoaderTest : public PluginFolderFixture {
 protected:
  // The loader is gone when this returns, while the tree lives on with the caller. Item pointers
  // taken from it are borrowed and last as long as the returned root.
  std::unique_ptr<PluginItemRoot> LoadResources(const std::string& language = "en") {
    PluginResItemLoader loader(language, Builtin(), User());
    return loader.LoadRoot();
  }
  static PluginResItem* Resource(PluginItemRoot& root, size_t tab, size_t index) {
    // A wrong tab or index throws from at(), but a wrong item type merely records a failure and
    // returns null.
    auto* item = dynamic_cast<PluginResItem*>(root.mTabs.at(tab)->mItems.at(index));
    EXPECT_NE(item, nullptr);
    return item;
  }
};

TEST_F(PluginResItemLoaderTest, EntitiesBecomeResourcesWithTheirDescriptionAndKnownOptions) {
  Write(Builtin(), "configure.json",
        R"([{"title": "T", "child": [{"type": "res", "res": "blur"}, {"type": "res", "res": "plain"},
                                     {"type": "res", "res": "empty"}, {"type": "res", "res": "nouuid"}]}])");
  Write(Builtin(), "entity/blur.json", R"J({"uuid": "BLUR", "title": "Blur",
    "description": {"en": "Softens", "de": "Weichzeichner"},
    "options": [{"type": "FLOAT", "uuid": "radius", "title": {"en": "Radius", "de": "Radius (de)"}},
                {"type": "bogus", "uuid": "dropped"},
                {"uuid": "no type"},
                {"type": 3},
                "not an entry",
                {"type": "int", "uuid": "radius", "editable": false, "animate": true}]})J");
  Write(Builtin(), "entity/plain.json", R"({"uuid": "PLAIN"})");
  Write(Builtin(), "entity/empty.json", R"({"uuid": "EMPTY", "options": []})");
  Write(Builtin(), "entity/nouuid.json", R"({"title": "x", "options": [{"type": "float"}]})");

  auto root = LoadResources("de");
  // Four children are configured and three arrive: nouuid.json has no uuid, so it yields no item
  // even though its option is well formed.
  ASSERT_EQ(root->mTabs[0]->mItems.size(), 3u);
  PluginResItem* blur = Resource(*root, 0, 0);
  EXPECT_EQ(blur->mDescription, "Weichzeichner");
  // Two of six entries survive. An unknown type, a missing type, a numeric type and a bare string
  // are each skipped without losing the entries after them.
  ASSERT_EQ(blur->mOptions.size(), 2u);
  EXPECT_EQ(blur->mOptions[0]->mType, kOptionFloat);
  EXPECT_NE(dynamic_cast<PluginOptionsFloat*>(blur->mOptions[0]), nullptr);
  EXPECT_EQ(blur->mOptions[0]->mTitle, "Radius (de)");
  // The first entry gives neither flag, so these are the defaults: editable, not animated. The
  // second entry states the opposite of both.
  EXPECT_TRUE(blur->mOptions[0]->mEditable);
  EXPECT_FALSE(blur->mOptions[0]->mAnimate);
  EXPECT_NE(dynamic_cast<PluginOptionsInt*>(blur->mOptions[1]), nullptr);
  EXPECT_EQ(blur->mOptions[1]->mUuid, "radius");  // the same uuid twice: both kept
  EXPECT_FALSE(blur->mOptions[1]->mEditable);
  EXPECT_TRUE(blur->mOptions[1]->mAnimate);

  EXPECT_EQ(Resource(*root, 0, 1)->mDescription, "");
  EXPECT_TRUE(Resource(*root, 0, 1)->mOptions.empty());
  EXPECT_TRUE(Resource(*root, 0, 2)->mOptions.empty());
}

TEST_F(PluginResItemLoaderTest, OptionPathsPointIntoTheFolderTheEntityCameFrom) {
  // The %s takes a different uuid per folder, so the two entities share a file name but not an
  // identity.
  const char* entity = R"({"uuid": "%s", "options": [{"type": "picture", "path": "bg.png"},
                                                     {"type": "segment", "list": [{"icon": "s.png"}]},
                                                     {"type": "titlecols", "image": "fill.png"}]})";
  Write(Builtin(), "configure.json", R"([{"title": "T", "child": [{"type": "res", "res": "a"}]}])");
  Write(Builtin(), "entity/a.json", StringFormat(entity, "BUILTIN"));
  Write(User(), "configure.json", R"([{"title": "T", "child": [{"type": "res", "res": "a"}]}])");
  Write(User(), "entity/a.json", StringFormat(entity, "USER"));

  auto root = LoadResources();
  // Both configurations use the tab title T, so their items meet in one tab, built-in first and
  // user second.
  for (size_t index : {0u, 1u}) {
    PluginResItem* item = Resource(*root, 0, index);
    std::string folder = index == 0 ? Builtin() : User();
    SCOPED_TRACE(folder);
    ASSERT_EQ(item->mOptions.size(), 3u);
    // A picture path is resolved against the folder itself, whereas a segment icon and a title
    // colour image are resolved against its entity subfolder.
    EXPECT_EQ(static_cast<PluginOptionsPicture*>(item->mOptions[0])->mPath, folder + "/bg.png");
    EXPECT_EQ(static_cast<PluginOptionsSegments*>(item->mOptions[1])->mList->at(0).icon, folder + "/entity/s.png");
    EXPECT_EQ(static_cast<PluginOptionsTitleColors*>(item->mOptions[2])->mImage, folder + "/entity/fill.png");
  }
}

}  // namespace
