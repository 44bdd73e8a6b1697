// Presets applied to and made from a text item, over stand-in parts that record what they get;
// the placeholder style and its file.
#include "TextEffect/TextPresetApply.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/TextEffect/TextItemTestSupport.h"
#include "support/TempFolder.h"

using namespace texttest;

namespace {

// Used for all three base kinds. The applier is a template over these classes and ApplyPresetChars
// is not an override, so its name and parameters must fit what the template calls.
class BaseInfo : public StandInBaseInfo {
 public:
  using StandInBaseInfo::StandInBaseInfo;
  void ApplyPresetChars(TextPresetChars& c, TextPresetAttris& a) {
    appliedChars = c.chars().size();
    appliedColour = a.color();
  }
  bool IsLayoutPart() override { return std::string(role) == "layout"; }
  // Stored in the field that the base class answers from, so a direction that was set can be read
  // back.
  void SetDirectionAtTime(const TitleDirection& d, const TimeKey&) override { direction = d.dir; }
  void SetAlignmentAtTime(int a, const TimeKey&) override { alignment = a; }
  int AlignmentAtTime(const TimeKey&) override { return alignment; }
  size_t appliedChars = 0;
  std::string appliedColour;
  int alignment = 0;
};

// Its answers are built from the ordinal, so that a preset made from the item shows which part it
// came from.
class CharPart : public StandInPart {
 public:
  using StandInPart::StandInPart;
  TitlePattern PatternAtTime(const TimeKey&) {
    TitlePattern p;
    p.ctype = ordinal;
    p.color = 0xFF000000u + ordinal;
    return p;
  }
  // Leaves three states apart: -99 for not called, -1 for called with null, otherwise the type
  // from the preset.
  void ApplyPreset(TextPresetAttris* part, const TimeKey&) { got = part ? part->ctype() : -1; }
  int got = -99;
};

class Border : public StandInPart {
 public:
  using StandInPart::StandInPart;
  uint32_t ColorAtTime(const TimeKey&) { return 0xFF112233u; }
  // Gives the two borders different sizes: 4 + 1 = 5 and 4 + 2 = 6.
  int SizeAtTime(const TimeKey&) { return 4 + ordinal; }
  void ApplyPreset(TextPresetBorder* part, const TimeKey&) { got = part ? part->size() : -1; }
  int got = -99;
};

class Shadow : public StandInPart {
 public:
  using StandInPart::StandInPart;
  uint32_t ColorAtTime(const TimeKey&) { return 0xFF445566u; }
  int BlurAtTime(const TimeKey&) { return 7; }
  int StrengthAtTime(const TimeKey&) { return 2; }
  Offset OffsetAtTime(const TimeKey&) { return Offset(3, 45); }
  void ApplyPreset(TextPresetShadow* part, const TimeKey&) { got = part ? part->blur() : -1; }
  float got = -99;
};

class Bkgrd : public StandInPart {
 public:
  using StandInPart::StandInPart;
  bool EnabledAtTime(const TimeKey&) { return true; }
  TitleColor ColorAtTime(const TimeKey&) {
    TitleColor c;
    c.color = 0xFF00FF00u;
    return c;
  }
  std::string ImagePathAtTime(const TimeKey&) { return "/pictures/back.png"; }
  int RadiusAtTime(const TimeKey&) { return 6; }
  Scale ScaleAtTime(const TimeKey&) { return Scale(2, 3); }
  Offset OffsetAtTime(const TimeKey&) { return Offset(1, 90); }
  // A bool has no third state: false means either not called or called with null.
  void ApplyPreset(TextPresetBkgrd* part, const TimeKey&) { got = part != nullptr; }
  bool got = false;
};

using Presets = TextPresetApplier<BaseInfo, CharPart, Border, Shadow, Bkgrd>;

// An item "looks": colours (following the base characters), colours, border, border, shadow,
// background.
std::shared_ptr<TextMainEffect> MakeLooks(const std::string& uuid = "Text@looks") {
  InstallTestRoot();
  // The tag object carries nothing but its type, which decltype takes for make_shared. That is why
  // instances with a null resource and an empty role will do.
  auto part = [](auto tag, const char* role) {
    using T = decltype(tag);
    return [role](std::shared_ptr<TextChildResource> r) -> std::shared_ptr<Effect> {
      return std::make_shared<T>(r, role);
    };
  };
  SetTextChildFactory(TextChildKind::kBase, part(BaseInfo(nullptr, ""), "chars"));
  SetTextChildFactory(TextChildKind::kAttr, part(BaseInfo(nullptr, ""), "layout"));
  SetTextChildFactory(TextChildKind::kTrans, part(BaseInfo(nullptr, ""), "transform"));
  SetTextChildFactory(TextChildKind::kChar, part(CharPart(nullptr, ""), "colours"));
  SetTextChildFactory(TextChildKind::kBorder, part(Border(nullptr, ""), "border"));
  SetTextChildFactory(TextChildKind::kShadow, part(Shadow(nullptr, ""), "shadow"));
  SetTextChildFactory(TextChildKind::kBkgrd, part(Bkgrd(nullptr, ""), "background"));
  auto* root = GetTextItemRoot();
  auto* looks = new TextResItem();
  looks->mName = "looks";
  looks->mTab = root->mTabs[0];
  // Gives children 3 and 4 colours, 5 and 6 borders, 7 the shadow and 8 the background, after the
  // three base parts. The tests index by these numbers.
  for (int32_t type : {kOptionTitleAttr, kOptionTitleColors, kOptionTitleColors, kOptionTitleBorder,
                       kOptionTitleBorder, kOptionTitleShadow, kOptionTitleBkgrd})
    looks->mOptions.push_back(NewOption(type));
  root->mTabs[0]->mItems.push_back(looks);
  auto resource = TitleResource("looks");
  // Replaces the "Text@looks" that TitleResource made, since saving the placeholder style depends
  // on the resource uuid.
  resource->SetUUID(uuid);
  auto item = std::make_shared<TextMainEffect>(resource, nullptr, TimeKey(1000.0));
  item->GetChildren();
  Part<CharPart>(item, 3)->follows = true;
  return item;
}

TEST(TextPresetApplyTest, PartsGoToTheirChildrenInOrder) {
  auto item = MakeLooks();
  TextPresetItem preset;
  preset.chars.SetChars(Text(U"abc"));
  preset.attris.Set(0, "#FF010203", "", 0);
  preset.attris.setLayout(3, 2);
  auto colour = std::make_unique<TextPresetAttris>();
  // The types 5 and 6 are mere markers to show which of the two colours entries reaches which
  // child.
  colour->setColorType(5);
  preset.items.push_back(std::move(colour));
  auto colour2 = std::make_unique<TextPresetAttris>();
  colour2->setColorType(6);
  preset.items.push_back(std::move(colour2));
  auto border = std::make_unique<TextPresetBorder>();
  border->Set(true, 9, "#FF000000");
  preset.items.push_back(std::move(border));
  Presets::ApplyTextPreset(item.get(), &preset, TimeKey(0.0));

  EXPECT_EQ(Part<BaseInfo>(item, 0)->appliedChars, 3u);
  // The base characters take their colour from the preset's own attributes and not from the
  // colours entries in items.
  EXPECT_EQ(Part<BaseInfo>(item, 0)->appliedColour, "#FF010203");
  EXPECT_EQ(Part<BaseInfo>(item, 1)->direction, 3);
  EXPECT_EQ(Part<BaseInfo>(item, 1)->alignment, 2);
  EXPECT_EQ(Part<CharPart>(item, 3)->got, -99);  // follows the base characters: no part
  EXPECT_EQ(Part<CharPart>(item, 4)->got, 5);    // the first colours part
  EXPECT_EQ(Part<Border>(item, 5)->got, 9);
  EXPECT_EQ(Part<Border>(item, 6)->got, -1);  // a second border the preset lacks: null
  // The preset holds no shadow entry, so this part is called with null too.
  EXPECT_EQ(Part<Shadow>(item, 7)->got, -1);
  // The background is a member of the preset and not an entry in items, so it is there although
  // the test added none.
  EXPECT_TRUE(Part<Bkgrd>(item, 8)->got);

  // Through a child, and by uuid without a preset root: nothing.
  Part<Border>(item, 5)->got = 0;
  // Any part leads to its item. The field was set to 0 just before, so the 9 must come from this
  // second application.
  Presets::ApplyTextPresetFromChild(item->GetChildren()[5].get(), &preset, TimeKey(0.0));
  EXPECT_EQ(Part<Border>(item, 5)->got, 9);
  // A null item or preset must simply do nothing; there is no result to check.
  Presets::ApplyTextPreset(nullptr, &preset, TimeKey(0.0));
  Presets::ApplyTextPreset(item.get(), nullptr, TimeKey(0.0));
}

TEST(TextPresetApplyTest, APresetFromAnItemHoldsItsPartsInChildOrder) {
  auto item = MakeLooks();
  auto chars = Part<BaseInfo>(item, 0);
  chars->chars.chars = Text(U"hey", 40, 0xFF778899u);
  chars->texture = "/pictures/tex.png";
  Part<StandInBaseInfo>(item, 1)->direction = 4;
  Part<BaseInfo>(item, 1)->alignment = 1;
  EXPECT_EQ(Presets::CreateTextPresetFromEffect(item.get(), TimeKey(0.0)), nullptr);  // not a part
  // The transform part is as good as any other part: the preset is made from the whole item it
  // belongs to.
  auto preset = Presets::CreateTextPresetFromEffect(item->GetChildren()[2].get(), TimeKey(0.0));
  ASSERT_TRUE(preset);
  EXPECT_TRUE(preset->mIsUser);
  // The length of a uuid in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(preset->mUuid.size(), 36u);
  EXPECT_EQ(preset->chars.chars().size(), 3u);
  EXPECT_EQ(preset->attris.color(), "#FF778899");
  EXPECT_EQ(preset->attris.image(), "/pictures/tex.png");  // the user's own pick stays
  EXPECT_EQ(preset->attris.direction(), 4);
  EXPECT_EQ(preset->attris.alignment(), 1);
  EXPECT_EQ(preset->bkgrd.image(), "/pictures/back.png");
  EXPECT_FLOAT_EQ(preset->bkgrd.scaleY(), 3);
  ASSERT_EQ(preset->items.size(), 4u);  // colours 2 (colours 1 follows), border, border, shadow
  ASSERT_TRUE(preset->AttrisAt(0));
  // Child 4 has ordinal 2, and PatternAtTime answers the ordinal as the type.
  EXPECT_EQ(preset->AttrisAt(0)->ctype(), 2);
  EXPECT_EQ(preset->BorderAt(0)->size(), 5);
  // The index counts within a kind: this is the second border, though it stands third in items.
  EXPECT_EQ(preset->BorderAt(1)->size(), 6);
  EXPECT_FLOAT_EQ(preset->ShadowAt(0)->blur(), 7);
  EXPECT_FLOAT_EQ(preset->ShadowAt(0)->distance(), 3);
}

TEST(TextPresetApplyTest, PlaceholderStyleDefaultsUpdatesAndFile) {
  // The second text decides the length: 5 and not 3. Position 3, past the end of the first text,
  // holds its y.
  EXPECT_EQ(MergePlaceholderChars(Text(U"abc"), Text(U"vwxyz")).size(), 5u);
  EXPECT_EQ(MergePlaceholderChars(Text(U"abc"), Text(U"vwxyz"))[3].codepoint, U'y');

  TempFolder builtin, user;
  // The loader is process-wide, so presets from an earlier test are dropped before the empty
  // folders are loaded.
  TextPresetItemLoader::Release();
  ASSERT_TRUE(TextPresetItemLoader::LoadFolder("en", builtin.Path(), user.Path()));
  // Both folders are empty, so what comes back are the built-in defaults checked below.
  TextPresetItem* placeholder = LoadPlaceholderPreset();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->mUuid, "placeholder");
  ASSERT_TRUE(placeholder->BorderAt(0));
  EXPECT_EQ(placeholder->BorderAt(0)->size(), 5);
  EXPECT_EQ(placeholder->BorderAt(0)->color(), "#FF000000");
  EXPECT_FLOAT_EQ(placeholder->ShadowAt(0)->blur(), 5);
  EXPECT_EQ(placeholder->ShadowAt(0)->color(), "#FF131313");
  // Asking again gives the same object and adds no second placeholder.
  EXPECT_EQ(LoadPlaceholderPreset(), placeholder);

  // Spoils the style in two ways, with another colour type and an image that does not exist. The
  // next load must put both right in the same object.
  placeholder->attris.setColorType(2);
  placeholder->attris.setImage(user.Path() + "/gone.png");
  EXPECT_EQ(LoadPlaceholderPreset()->attris.ctype(), 0);
  EXPECT_EQ(placeholder->attris.image(), "");

  // Saved only for items of the default text resource.
  auto other = MakeLooks();
  // This item has the uuid "Text@looks", so the call must leave no file behind.
  Presets::SavePlaceholderPreset(other.get(), TimeKey(0.0));
  EXPECT_FALSE(std::filesystem::exists(PlaceholderPresetPath()));
  auto standard = MakeLooks(kDefaultTextResourceUuid);
  Part<BaseInfo>(standard, 0)->chars.chars = Text(U"ab", 40, 0xFF010101u);
  // Saving works from a part as well as from the item.
  Presets::SavePlaceholderPreset(standard->GetChildren()[4].get(), TimeKey(0.0));
  EXPECT_TRUE(std::filesystem::exists(PlaceholderPresetPath()));
  // Saving also updates the loaded preset, so the pointer fetched earlier shows the new colour
  // without another load.
  EXPECT_EQ(placeholder->attris.color(), "#FF010101");
  EXPECT_EQ(placeholder->BorderAt(0)->size(), 6);  // every border child writes it: the last (4 + 2) stays
  Presets::ApplyPlaceholderPreset(standard.get(), TimeKey(0.0));
  // The placeholder's border, of size 6 since the save, goes to the first border child, whose own
  // size is 5.
  EXPECT_EQ(Part<Border>(standard, 5)->got, 6);
  // Leaves no presets from these temporary folders to later tests. The placeholder pointer must
  // not be used after this.
  TextPresetItemLoader::Release();
}

}  // namespace
