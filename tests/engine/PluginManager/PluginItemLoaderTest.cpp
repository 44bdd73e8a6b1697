/*
 * Writes small plug-in folders to disk, loads them into an item tree and checks what was kept,
 * skipped and logged. The fixture's Write and Entity create configure.json, translate.json and the
 * entity files, then LoadRoot reads the built-in folder before the user folder into one root. That
 * order puts built-in items first in joined lists and lets built-in translation tables win. Faulty
 * entries are dropped one by one, so their neighbours still load.
 */
#include "PluginManager/PluginItemLoader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "PluginFolderFixture.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"

namespace {

class PluginItemLoaderTest : public PluginFolderFixture {};

TEST_F(PluginItemLoaderTest, BothFoldersJoinTabsAndGroupsWithUserItemsAfterBuiltInOnes) {
  Write(Builtin(), "configure.json", R"([
    {"type": "tab", "title": "Effects",
     "group": [{"type": "group", "title": "Warm", "child": [{"type": "res", "res": "a"}]}],
     "child": [{"type": "res", "res": "b"}]}])");
  Entity(Builtin(), "a", "U-A");
  Entity(Builtin(), "b", "U-B");
  // The user tabs and the entry for "c" have no "type", which is accepted; an entry is skipped
  // only when its type is present and wrong.
  Write(User(), "configure.json", R"([
    {"title": "Effects", "group": [{"type": "group", "title": "Warm", "child": [{"res": "c"}]},
                                   {"type": "group", "title": "Cold", "child": []}],
     "child": [{"type": "res", "res": "d"}]},
    {"title": "Mine", "child": [{"type": "res", "res": "a"}]}])");
  Entity(User(), "c", "U-C", R"(, "icon": "c.png")");
  Entity(User(), "d", "U-B");  // the same uuid as a built-in item: both stay
  // This shares its file name with a built-in entity. Names are looked up in the entity folder
  // beside the configure.json that uses them, so the two do not collide.
  Entity(User(), "a", "U-A2");

  auto root = LoadRoot();
  EXPECT_EQ(root->mBuiltinFolder, Builtin());
  EXPECT_EQ(root->mUserFolder, User());
  // "Effects" appears in both files and is joined by title, so only "Mine" adds a second tab.
  ASSERT_EQ(root->mTabs.size(), 2u);
  PluginItemTab* effects = root->mTabs[0];
  EXPECT_EQ(effects->mTitle, "Effects");
  EXPECT_EQ(effects->mRoot, root.get());
  ASSERT_EQ(effects->mGroups.size(), 2u);
  PluginItemGroup* warm = effects->mGroups[0];
  EXPECT_EQ(warm->mTab, effects);
  EXPECT_EQ(Titles(warm->mItems), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Titles(effects->mItems), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(effects->mItems[1]->mUuid, effects->mItems[0]->mUuid);

  PluginItem* a = warm->mItems[0];
  PluginItem* c = warm->mItems[1];
  EXPECT_FALSE(a->mIsUser);
  EXPECT_TRUE(c->mIsUser);
  EXPECT_EQ(a->mGroup, warm);
  EXPECT_EQ(a->mTab, nullptr);
  EXPECT_EQ(effects->mItems[0]->mTab, effects);
  EXPECT_EQ(effects->mItems[0]->mGroup, nullptr);
  EXPECT_EQ(a->mFilePath, Builtin() + "/entity/a.json");
  EXPECT_EQ(a->mName, "a");
  // The file holds just "c.png"; loading turns it into a full path inside the entity folder of the
  // item's own folder.
  EXPECT_EQ(c->mIcon, User() + "/entity/c.png");
  EXPECT_EQ(a->mIcon, "");

  // Each item was told the folder being loaded once it could find its entity folder.
  auto* recorded = static_cast<RecordingItem*>(c);
  EXPECT_EQ(recorded->loadedFolder, User());
  // The entity folder is found through the item's parents, so the item has to be linked into its
  // group before it is told about the load. Otherwise this would be empty.
  EXPECT_EQ(recorded->entityFolderWhenLoaded, User() + "/entity");
  EXPECT_EQ(static_cast<RecordingItem*>(a)->loadedFolder, Builtin());
}

TEST_F(PluginItemLoaderTest, LocalisedTextsTakeTheLanguageThenEnglishThenNothing) {
  struct Case {
    const char* json;
    const char* language;
    const char* expected;
  };
  // A plain string serves every language. In an object, an empty or non-string text counts as
  // missing, so "de" with "" or 3 falls back to "Blur". With only "fr" present neither step finds
  // a text, and a bare number gives an empty one too.
  const Case cases[] = {
      {R"("Plain")", "de", "Plain"},
      {R"({"en": "Blur", "de": "Weich"})", "de", "Weich"},
      {R"({"en": "Blur", "de": ""})", "de", "Blur"},
      {R"({"en": "", "de": ""})", "de", ""},
      {R"({"fr": "Flou"})", "de", ""},
      {R"({"en": "Blur", "de": 3})", "de", "Blur"},
      {R"(12)", "en", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    rapidjson::Document document;
    document.Parse(c.json);
    ASSERT_FALSE(document.HasParseError());
    EXPECT_EQ(GetLocalizedText(document, c.language), c.expected);
  }
}

TEST_F(PluginItemLoaderTest, TabTitlesJoinOnlyWhenTheyResolveAlikeForTheLanguage) {
  // Titles are resolved before they are compared. In English both read "Blur" and join, while in
  // German "Weich" and "Blur" stay two tabs.
  Write(Builtin(), "configure.json", R"([{"title": {"en": "Blur", "de": "Weich"}}])");
  Write(User(), "configure.json", R"([{"title": "Blur"}])");
  EXPECT_EQ(LoadRoot("en")->mTabs.size(), 1u);
  EXPECT_EQ(LoadRoot("de")->mTabs.size(), 2u);
}

TEST_F(PluginItemLoaderTest, OnlyEntriesOfTheRightTypeAreReadAndBrokenPartsAreSkipped) {
  // What remains is tab T with the groups G and H, and tab U. A title is enough to keep a tab or
  // group: H and U survive with unusable contents and are simply empty.
  Write(Builtin(), "configure.json", R"([
    "not a tab",
    {"child": [{"type": "res", "res": "untitled"}]},
    {"title": "T",
     "group": [{"type": "res", "title": "NotAGroup", "child": [{"res": "skipped"}]},
               {"type": "group", "title": "G", "child": [{"res": "kept"}, {"res": 5}, "x", {"res": "nouuid"}]},
               {"type": "group", "title": "H", "child": "not an array"}],
     "child": [{"type": "group", "res": "skipped"}, {"type": "res", "res": "own"}, {"type": "res", "res": "missing"},
               {"type": "res", "res": "broken"}, {"type": "res", "res": "array"}]},
    {"title": "U", "group": {"not": "an array"}, "child": 3}])");
  Entity(Builtin(), "untitled", "U-0");
  // The file exists and is valid, so its absence from the tree can only come from the wrong "type"
  // of the entries naming it.
  Entity(Builtin(), "skipped", "U-1");
  Entity(Builtin(), "kept", "U-2");
  Entity(Builtin(), "own", "U-3");
  Write(Builtin(), "entity/nouuid.json", R"({"uuid": "", "title": "x"})");
  // The comma promises another member, but the closing brace follows at offset 15, counted from 0.
  // That is the 15 in the expected message, and 4 is RapidJSON's code for a missing member name.
  std::string broken = Write(Builtin(), "entity/broken.json", R"({"uuid": "U-4",})");
  // Well-formed JSON that is not an object, so it is dropped without a message.
  Write(Builtin(), "entity/array.json", R"(["U-5"])");

  auto root = LoadRoot();
  ASSERT_EQ(root->mTabs.size(), 2u);
  PluginItemTab* tab = root->mTabs[0];
  ASSERT_EQ(tab->mGroups.size(), 2u);
  EXPECT_EQ(Titles(tab->mGroups[0]->mItems), std::vector<std::string>{"kept"});
  EXPECT_TRUE(tab->mGroups[1]->mItems.empty());
  EXPECT_EQ(Titles(tab->mItems), std::vector<std::string>{"own"});
  EXPECT_EQ(root->mTabs[1]->mTitle, "U");

  // Only the broken entity says anything, and the user folder's missing configuration.
  EXPECT_EQ(Logs(), (std::vector<std::string>{"1 PluginLoad JSON parse error: " + broken + " (4, 15)",
                                              "1 PluginLoad file not exist:" + User() + "/configure.json"}));
}

TEST_F(PluginItemLoaderTest, AFolderWithoutConfigurationStillLoadsItsTranslations) {
  Write(User(), "translate.json", R"([{"id": "", "localization": {"Hello": {"en": "Hi"}}}])");
  // A file that does not parse and a file that does not exist have different messages, and neither
  // stops the load.
  Write(Builtin(), "configure.json", "[oops");
  auto root = LoadRoot();
  EXPECT_TRUE(root->mTabs.empty());
  EXPECT_EQ(PluginTranslate(root.get(), "Hello"), "Hi");
  EXPECT_EQ(Logs(), (std::vector<std::string>{"1 PluginLoad load file error:" + Builtin() + "/configure.json",
                                              "1 PluginLoad file not exist:" + User() + "/configure.json"}));
}

TEST_F(PluginItemLoaderTest, UnreadableFilesAreSkippedWithAWarningAndTheRestLoads) {
  // A directory in place of a file opens, then claims a size near INT64_MAX on some file systems.
  Write(Builtin(), "configure.json", R"([{"title": "T", "child": [
    {"type": "res", "res": "folder"}, {"type": "res", "res": "good"}]}])");
  std::filesystem::create_directories(Builtin() + "/entity/folder.json");
  Entity(Builtin(), "good", "GOOD");
  std::filesystem::create_directories(User() + "/translate.json");
  std::filesystem::create_directories(User() + "/configure.json");

  auto root = LoadRoot();
  ASSERT_EQ(root->mTabs.size(), 1u);
  EXPECT_EQ(Titles(root->mTabs[0]->mItems), std::vector<std::string>{"good"});
  std::vector<std::string> warnings;
  for (const std::string& line : Logs()) {
    // rfind with position 0 tests for a prefix. Other log lines are ignored, so the test does not
    // depend on what else is reported.
    if (line.rfind("2 PluginLoad unreadable file skipped: ", 0) == 0) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 3u) << ::testing::PrintToString(Logs());
  // The order of the warnings is the order of loading: built-in entities come before the user
  // folder, and there translate.json is read before configure.json.
  EXPECT_NE(warnings[0].find(Builtin() + "/entity/folder.json"), std::string::npos);
  EXPECT_NE(warnings[1].find(User() + "/translate.json"), std::string::npos);
  EXPECT_NE(warnings[2].find(User() + "/configure.json"), std::string::npos);
}

TEST_F(PluginItemLoaderTest, TranslationTablesKeepTheFirstEntryAndFallBackToTheSharedTable) {
  // The first entry wins at both levels: the second "blur" table is ignored as a whole, and within
  // the shared table, whose id is empty, the second "Strength" is ignored.
  Write(Builtin(), "translate.json", R"J([
    {"id": "blur", "localization": {"Radius": {"en": "Radius", "de": "Radius (de)"}, "": "x", "Empty": ""}},
    {"id": "blur", "localization": {"Radius": "dropped", "Angle": "dropped"}},
    {"id": "", "localization": {"Strength": {"de": "Stärke"}, "Strength": "second"}},
    {"id": "glow", "localization": {"Size": "Größe"}},
    {"id": "nolocalization"},
    "not an object"])J");
  // Tables are not merged across folders. "glow" and the shared table exist already, so the user's
  // versions are dropped, and only the new id "user" is added.
  Write(User(), "translate.json", R"([
    {"id": "glow", "localization": {"Size": "user size", "Color": "user colour"}},
    {"id": "user", "localization": {"Only": "user only"}},
    {"id": "", "localization": {"Strength": "user strength"}}])");
  auto root = LoadRoot("de");

  EXPECT_EQ(PluginTranslate(root.get(), "blur", "Radius"), "Radius (de)");
  EXPECT_EQ(PluginTranslate(root.get(), "blur", "Angle"), "Angle");  // the second "blur" was dropped whole
  EXPECT_EQ(PluginTranslate(root.get(), "blur", "Empty"), "Empty");  // empty translations are not kept
  // "blur" has no such text, so the shared table is asked next. The unknown id "missing" below
  // ends up there in the same way.
  EXPECT_EQ(PluginTranslate(root.get(), "blur", "Strength"), "Stärke");
  EXPECT_EQ(PluginTranslate(root.get(), "glow", "Size"), "Größe");
  EXPECT_EQ(PluginTranslate(root.get(), "glow", "Color"), "Color");  // built-in tables win whole
  EXPECT_EQ(PluginTranslate(root.get(), "user", "Only"), "user only");
  EXPECT_EQ(PluginTranslate(root.get(), "missing", "Strength"), "Stärke");
  // Without an id the text is found even though it stands only in the table "user" and not in the
  // shared one.
  EXPECT_EQ(PluginTranslate(root.get(), "Only"), "user only");
  EXPECT_EQ(PluginTranslate(root.get(), "Unknown"), "Unknown");
  // An entry without "localization" leaves no table at all, not an empty one.
  EXPECT_EQ(root->mTranslations.count("nolocalization"), 0u);
  // Without a root there is nothing to look in, and the text itself comes back.
  EXPECT_EQ(PluginTranslate(nullptr, "blur", "Radius"), "Radius");
}

TEST_F(PluginItemLoaderTest, AByteOrderMarkIsSkipped) {
  // The parser would reject these three bytes in front of the JSON, so the loader has to step over
  // them, in entity files as well. The character after the last hex escape must not be a hex
  // digit, or the compiler would read it as part of the escape.
  Write(Builtin(), "configure.json",
        "\xEF\xBB\xBF[{\"title\": \"T\", \"child\": [{\"type\": \"res\", \"res\": \"a\"}]}]");
  Write(Builtin(), "entity/a.json", "\xEF\xBB\xBF{\"uuid\": \"U\"}");
  auto root = LoadRoot();
  ASSERT_EQ(root->mTabs.size(), 1u);
  EXPECT_EQ(root->mTabs[0]->mItems.size(), 1u);
}

TEST_F(PluginItemLoaderTest, NamesThatLeadOutOfTheFolderAreRefused) {
  // Files a hostile folder might point at.
  std::string outsideEntity = folder_.Write("outside.json", R"({"uuid": "OUT", "title": "outside"})");
  std::string secret = folder_.Write("secret.png", "secret");
  // "res" must be a plain file name, so parent steps, subfolders, backslashes and absolute paths
  // are all refused. In the raw string, "..\\x" is JSON for a single backslash.
  Write(Builtin(), "configure.json", R"([{"title": "T", "child": [
    {"type": "res", "res": "../../outside"}, {"type": "res", "res": "sub/a"}, {"type": "res", "res": "..\\x"},
    {"type": "res", "res": "/etc/passwd"}, {"type": "res", "res": "good"}]}])");
  // This file exists, so "sub/a" is turned down for its slash and not because nothing is there.
  Write(Builtin(), "entity/sub/a.json", R"({"uuid": "SUB"})");
  Entity(Builtin(), "good", "GOOD", R"(, "icon": "../../secret.png")");

  auto root = LoadRoot();
  ASSERT_EQ(Titles(root->mTabs[0]->mItems), std::vector<std::string>{"good"});
  PluginItem* good = root->mTabs[0]->mItems[0];
  // A refused icon name costs the item only its icon; the item itself is kept.
  EXPECT_EQ(good->mIcon, "");
  // Read on its own, the file gives no icon either.
  TestItemLoader loader("en", Builtin(), User());
  // No tree surrounds this item, so the icon name has to be refused while parsing and not only
  // once the item is linked.
  auto parsed = loader.ParseFile(Builtin() + "/entity/good.json");
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->mIcon, "");

  // Removing an item deletes the file its mIcon names. Had the path to secret.png been accepted,
  // the file would be gone here.
  PluginItemRoot::RemoveItem(good);
  delete good;
  EXPECT_TRUE(std::filesystem::exists(secret));
  EXPECT_TRUE(std::filesystem::exists(outsideEntity));
  EXPECT_FALSE(std::filesystem::exists(Builtin() + "/entity/good.json"));
}

TEST(PluginFileNameTest, PlainNamesAndRelativePathsAreTold) {
  struct Case {
    const char* text;
    bool fileName;
    bool relativePath;
  };
  // A file name is a single component, while a relative path may have several, each non-empty and
  // none of them ".". Two dots in a row are refused even inside a name, as in "a..b", but a single
  // leading dot is allowed.
  const Case cases[] = {
      {"a.png", true, true},    {"sub/x.wav", false, true}, {"..", false, false},    {"a..b", false, false},
      {"../x", false, false},   {"/abs", false, false},     {"a\\b", false, false},  {"", false, false},
      {"sub//x", false, false}, {"sub/", false, false},     {".hidden", true, true},     {".", false, false},
      {"./x", false, false},    {"sub/./x", false, false},  {"sub/.", false, false}, {"sub/.x", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPluginFileName(c.text), c.fileName);
    EXPECT_EQ(IsPluginRelativePath(c.text), c.relativePath);
  }
  // The explicit length keeps the NUL and what follows it. A check that stopped at the NUL would
  // see only "a" and accept the name.
  EXPECT_FALSE(IsPluginFileName(std::string("a\0/b", 4)));
}

}  // namespace
