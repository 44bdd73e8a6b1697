// Text preset files: part keys, further parts by ID, the shadow type under both names, pictures
// kept inside the preset's folder, a write and read round trip, and the folder loading once.
#include "TextEffect/TextPreset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "support/TempFolder.h"

namespace {

// Returns null when LoadJson turns the document down, so callers assert the pointer before reading
// any part. OnLoaded runs only when a folder is given. Tests that look at picture paths have to
// pass one, because that is the step where bare names become full paths.
std::unique_ptr<TextPresetItem> Parse(const std::string& json, const std::string& folder = "") {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  auto item = std::make_unique<TextPresetItem>();
  if (!item->LoadJson("en", doc)) return nullptr;
  if (!folder.empty()) item->OnLoaded(folder);
  return item;
}

TEST(TextPresetTest, PartsReadTheirKeysAndFurtherPartsGoByID) {
  auto item = Parse(R"({"uuid": "p1", "name": "one",
      "ATTRI": {"angle": 30, "dir": 1, "align": 2, "Color": "#FF00FF00"},
      "Bkgrd": {"raduis": 4, "scalex": 2},
      "x": {"ID": 2, "size": 3}, "y": {"ID": 3, "stype": 1}, "z": {"ID": 4}, "n": 5, "w": {"size": 1}})");
  ASSERT_TRUE(item);
  EXPECT_FLOAT_EQ(item->attris.angle(), 30);
  EXPECT_EQ(item->attris.direction(), 1);
  EXPECT_EQ(item->attris.alignment(), 2);
  EXPECT_EQ(item->attris.color(), "#FFFFFFFF");  // "Color" is not "color"
  // The JSON gives no gradient, so the default stays: white at 0.0x0.0 running to #FF111111 at
  // 1.0x0.0.
  EXPECT_EQ(item->attris.gradient(), "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]");
  EXPECT_FLOAT_EQ(item->bkgrd.radius(), 4);
  EXPECT_FLOAT_EQ(item->bkgrd.scaleX(), 2);
  // Only "scalex" was given. The vertical scale keeps its default of 1 and is not copied from the
  // horizontal one, and affecting() is true unless the JSON says otherwise.
  EXPECT_FLOAT_EQ(item->bkgrd.scaleY(), 1);
  EXPECT_TRUE(item->bkgrd.affecting());
  // The names "x", "y" and so on do not matter, the ID picks the type: 2 is a border and 3 a
  // shadow. ID 4, the plain number "n" and the object "w" without an ID add nothing, which leaves
  // two of the five.
  ASSERT_EQ(item->items.size(), 2u);
  ASSERT_TRUE(item->BorderAt(0));
  EXPECT_EQ(item->BorderAt(0)->size(), 3);
  ASSERT_TRUE(item->ShadowAt(0));
  EXPECT_EQ(item->ShadowAt(0)->type(), 1);  // read from the older key
  // The index counts within one type. The shadow is the second entry of items and still
  // ShadowAt(0), and an index past the last one gives null. The "ATTRI" part lives in attris and
  // not in items, so AttrisAt(0) is null as well.
  EXPECT_EQ(item->ShadowAt(1), nullptr);
  EXPECT_EQ(item->AttrisAt(0), nullptr);
  EXPECT_EQ(Parse(R"({"name": "no uuid"})"), nullptr);

  // Characters: a non-empty string replaces them, anything else leaves them.
  item->chars.SetChars({brevanto::CharData{}});
  // One character is in place beforehand, so a Read that cleared the list by mistake would show up
  // as size 0.
  rapidjson::Value number(3);
  item->chars.Read(number);
  EXPECT_EQ(item->chars.chars().size(), 1u);
  rapidjson::Value empty("");
  item->chars.Read(empty);
  EXPECT_EQ(item->chars.chars().size(), 1u);
}

TEST(TextPresetTest, WritingAndReadingBackKeepsEveryPart) {
  TempFolder folder;
  // The further parts come in the order 1, 3, 2, so the checks can tell whether writing keeps file
  // order or sorts by ID.
  auto item = Parse(R"({"uuid": "p2", "name": "two", "title": "Two",
      "attri": {"ctype": 1, "color": "#FF112233", "angle": 45, "dir": 3, "align": 1},
      "bkgrd": {"btype": 2, "color": "#80FFFFFF", "image": "back.png", "raduis": 6, "offd": 2, "offa": 90,
                "affecting": false},
      "a": {"ID": 1, "ctype": 2, "color": "#FF000000"}, "b": {"ID": 3, "stype": 2, "blur": 5}, "c": {"ID": 2}})",
                    folder.Path());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->bkgrd.image(), folder.Path() + "/entity/back.png");
  rapidjson::Document written = item->SaveJson();
  // Writing drops the names "a", "b" and "c" and numbers the parts from zero in their order.
  // "other1" is therefore the shadow with ID 3. Its type was read from "stype" but goes out as
  // "type" alone.
  ASSERT_TRUE(written.HasMember("other2"));
  EXPECT_EQ(written["other1"]["type"].GetInt(), 2);
  EXPECT_FALSE(written["other1"].HasMember("stype"));
  EXPECT_STREQ(written["bkgrd"]["image"].GetString(), "back.png");

  auto back = std::make_unique<TextPresetItem>();
  ASSERT_TRUE(back->LoadJson("en", written));
  back->OnLoaded(folder.Path());
  EXPECT_EQ(back->attris.ctype(), 1);
  EXPECT_EQ(back->attris.color(), "#FF112233");
  EXPECT_FLOAT_EQ(back->attris.angle(), 45);
  EXPECT_EQ(back->attris.direction(), 3);
  EXPECT_EQ(back->bkgrd.btype(), 2);
  EXPECT_FALSE(back->bkgrd.affecting());
  EXPECT_FLOAT_EQ(back->bkgrd.offsetAngle(), 90);
  // Both presets were given the same folder, so the bare name written to JSON resolves to the same
  // full path again.
  EXPECT_EQ(back->bkgrd.image(), item->bkgrd.image());
  ASSERT_EQ(back->items.size(), 3u);
  EXPECT_EQ(back->AttrisAt(0)->ctype(), 2);
  EXPECT_EQ(back->ShadowAt(0)->type(), 2);
  EXPECT_FLOAT_EQ(back->ShadowAt(0)->blur(), 5);
  // The input gave the border nothing but its ID, so enabled() being true does not come from a key
  // in that JSON.
  EXPECT_TRUE(back->BorderAt(0)->enabled());
}

TEST(TextPresetTest, PicturesAreWrittenByNameAndFollowAMovedFolder) {
  TempFolder first, moved;
  // An older file names the texture by its absolute path inside the folder.
  const std::string texture = first.Path() + "/entity/u1_tex.png";
  // The main part uses the absolute path while the others use bare names. The test creates none of
  // these pictures, so a path is resolved without the file having to exist.
  auto item = Parse(R"({"uuid": "u1", "attri": {"ctype": 2, "image": ")" + texture + R"("},
      "bkgrd": {"image": "u1_bkgrd.png"}, "a": {"ID": 1, "image": "u1_tex.png"}})",
                    first.Path());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->attris.image(), texture);
  rapidjson::Document written = item->SaveJson();
  EXPECT_STREQ(written["attri"]["image"].GetString(), "u1_tex.png");
  EXPECT_STREQ(written["other0"]["image"].GetString(), "u1_tex.png");

  auto back = std::make_unique<TextPresetItem>();
  ASSERT_TRUE(back->LoadJson("en", written));
  // The JSON is the one written from the first folder. The paths now point into the second because
  // they are built from the folder handed to OnLoaded, which works only as long as no absolute
  // path is written out.
  back->OnLoaded(moved.Path());
  EXPECT_EQ(back->attris.image(), moved.Path() + "/entity/u1_tex.png");
  EXPECT_EQ(back->bkgrd.image(), moved.Path() + "/entity/u1_bkgrd.png");
  ASSERT_NE(back->AttrisAt(0), nullptr);
  EXPECT_EQ(back->AttrisAt(0)->image(), moved.Path() + "/entity/u1_tex.png");
}

TEST(TextPresetTest, PicturesOutsideThePresetFolderAreRefused) {
  TempFolder folder;
  const std::string inside = folder.Path() + "/entity/tex.png";
  struct Case {
    std::string written, want;
  };
  // Accepted is a bare name, or an absolute path directly inside the entity folder; the rest
  // become an empty string. "sub/tex.png" is refused although it would stay inside. The fifth
  // value begins with the right folder but climbs out through "..", so comparing the beginning of
  // the path would not be enough.
  const Case cases[] = {
      {"tex.png", folder.Path() + "/entity/tex.png"},
      {"../secret.png", ""},
      {"/etc/passwd", ""},
      {"sub/tex.png", ""},
      {folder.Path() + "/entity/../../x.png", ""},
      {inside, inside},
  };
  for (const Case& c : cases) {
    // The value is pasted into the JSON unescaped, so a new case must not contain quotes or
    // backslashes.
    auto item = Parse(R"({"uuid": "p3", "attri": {"image": ")" + c.written + R"("}, "bkgrd": {"image": ")" +
                          c.written + R"("}})",
                      folder.Path());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attris.image(), c.want) << c.written;
    if (c.written.find('/') == std::string::npos) { EXPECT_EQ(item->bkgrd.image(), c.want) << c.written; }
  }
}

TEST(TextPresetTest, SettersFromTitleValues) {
  TextPresetAttris a;
  TitleData empty;
  // Without characters there is no colour to take, and white remains.
  a.SetFromTitleData(empty);
  EXPECT_EQ(a.color(), "#FFFFFFFF");
  TitleData data;
  data.chars.resize(2);
  // Only the second of the two characters gets this colour, and it is the one the preset ends up
  // with, as the text "#FF102030".
  data.chars[1].color = 0xFF102030u;
  data.ctype = 1;
  data.angle = 15;
  ResetToDefaultGradient(data.gradient);
  a.SetFromTitleData(data);
  EXPECT_EQ(a.color(), "#FF102030");
  EXPECT_EQ(a.ctype(), 1);
  EXPECT_FALSE(a.gradient().empty());
}

TEST(TextPresetTest, FoldersLoadOnceAndCopiedImagesGetTheirOwnNames) {
  TempFolder builtin, user, pictures;
  builtin.Write("textpresets/configure.json", R"([{"title": "Styles", "child": [{"type": "res", "res": "p"}]}])");
  builtin.Write("textpresets/entity/p.json", R"({"uuid": "preset-p", "name": "p"})");
  // The loaded tree is shared by the whole process. Without this release, a tree loaded earlier
  // would come back instead of the one from these folders.
  TextPresetItemLoader::Release();
  PluginItemRoot* root = TextPresetItemLoader::LoadFolder("en", builtin.Path(), user.Path());
  ASSERT_TRUE(root);
  EXPECT_TRUE(std::filesystem::is_directory(user.Path() + "/textpresets"));
  // Once a tree exists, the language and both folders are ignored, so even a path that was never
  // created returns the same root.
  EXPECT_EQ(TextPresetItemLoader::LoadFolder("fr", "/elsewhere", ""), root);
  ASSERT_EQ(root->mTabs.size(), 1u);
  ASSERT_EQ(root->mTabs[0]->mItems.size(), 1u);

  // A user preset placed in the user tree copies the pictures it names.
  auto* item = new TextPresetItem();
  item->mUuid = "u1";
  item->mName = "mine";
  item->mIsUser = true;
  const std::string picked = pictures.Write("picked.jpeg", "jpeg bytes");
  item->bkgrd.setImage(picked);
  item->attris.setImage(pictures.Path() + "/gone.png");
  ASSERT_TRUE(PluginItemRoot::AddItem(root, item, "root.custom.user_group", true));
  // The new name is the uuid, the part's suffix and the extension of the source, so picked.jpeg
  // becomes u1_bkgrd.jpeg. The item is added to the user tree first, and the copies land in that
  // tree's entity folder. gone.png was never written, so its copy fails and the image is cleared.
  item->CopyImages();
  const std::string entity = user.Path() + "/textpresets/entity";
  EXPECT_EQ(item->bkgrd.image(), entity + "/u1_bkgrd.jpeg");
  EXPECT_TRUE(std::filesystem::exists(item->bkgrd.image()));
  EXPECT_EQ(item->attris.image(), "");  // the copy failed
  EXPECT_EQ(item->mIcon, entity + "/icon_u1.png");
  TextPresetItemLoader::Release();
  EXPECT_EQ(TextPresetItemLoader::Instance(), nullptr);
}

}  // namespace
