// Text items from a folder of the test's own: kinds from "category", the style file, the default
// item's search order; text resources and the fixed child resources.
#include "TextEffect/TextResource.h"

#include <gtest/gtest.h>

#include "PluginManager/PluginItemRoot.h"
#include "support/TempFolder.h"

namespace {

// The extra text is pasted in right after "options", so it must be empty or begin with a comma.
// Entity("star", "") gives the uuid "u-star" with "star" as both name and title.
std::string Entity(const std::string& name, const std::string& extra) {
  return R"({"uuid": "u-)" + name + R"(", "name": ")" + name + R"(", "title": ")" + name + R"(", "options": [])" +
         extra + "}";
}

// Writes its files in the constructor body, when the folder member declared below is already
// built. A test keeps the object alive while it uses the items.
struct TextFolder {
  TextFolder() {
    // The first tab lists its group ahead of its own children, so a search in plain file order
    // would meet "grouped" before "direct". A "res" value is the file name under entity, while
    // lookups go by the "name" inside that file.
    folder.Write("Buildin/configure.json", R"([
      {"title": "One", "group": [{"type": "group", "title": "G", "child": [{"type": "res", "res": "grouped"}]}],
       "child": [{"type": "res", "res": "direct"}, {"type": "res", "res": "sticker"}, {"type": "res", "res": "bogus"},
                 {"type": "res", "res": "shape"}]},
      {"title": "Two", "child": [{"type": "res", "res": "later"}]}])");
    // Three entities have names that differ only in case. Each matches the default name when case
    // is ignored, so the search order alone decides which one is found.
    folder.Write("Buildin/entity/grouped.json", Entity("default_text03", ""));
    folder.Write("Buildin/entity/direct.json", Entity("Default_Text03", R"(, "style_file": "look.json", "donghua": 4)"));
    folder.Write("Buildin/entity/sticker.json", Entity("star", R"(, "category": "StiCKer", "style_file": "star.json")"));
    folder.Write("Buildin/entity/bogus.json", Entity("bogus", R"(, "category": "sound")"));
    folder.Write("Buildin/entity/shape.json", Entity("arrow", R"(, "category": "SHAPE")"));
    folder.Write("Buildin/entity/later.json", Entity("DEFAULT_TEXT03", ""));
  }
  TempFolder folder;
};

TEST(TextResourceTest, ItemsTakeTheirKindStyleAndOrder) {
  TextFolder f;
  ASSERT_NE(LoadTextItems("en", f.folder.Path() + "/Buildin", ""), nullptr);
  auto* star = dynamic_cast<TextResItem*>(FindTextItemByName("star"));
  ASSERT_TRUE(star);
  // The kind comes from "category" whatever its case: "StiCKer" gives 1, "SHAPE" gives 2, and an
  // entity without a category gets 0.
  EXPECT_EQ(star->mKind, 1);
  EXPECT_EQ(star->mStyleFile, "star.json");
  EXPECT_EQ(dynamic_cast<TextResItem*>(FindTextItemByName("arrow"))->mKind, 2);
  // An unknown category, here "sound", drops the item altogether and does not turn it into plain
  // text. It is absent from the enumeration below too.
  EXPECT_EQ(FindTextItemByName("bogus"), nullptr);
  // Lookup by name respects case, since the values read next come from direct.json and not from
  // its two near namesakes.
  auto* direct = dynamic_cast<TextResItem*>(FindTextItemByName("Default_Text03"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->mKind, 0);
  EXPECT_EQ(direct->mDonghua, 4);
  // The first tab's own item before its group's, and before a later tab's.
  EXPECT_EQ(FindDefaultTextItem(), direct);
  std::vector<std::string> names;
  EnumerateTextNames([&names](const std::string& n) { names.push_back(n); });
  // A tab's own items come first in their listed order, then those of its group, then the next
  // tab. The default item search follows the same order.
  EXPECT_EQ(names, (std::vector<std::string>{"Default_Text03", "star", "arrow", "default_text03", "DEFAULT_TEXT03"}));
  // With no translation to be found, the key itself comes back.
  EXPECT_EQ(TextTranslate("text_sticker", "Loop"), "Loop");

  // The lookups share one root, so clearing it keeps this folder's items out of later tests.
  // Without a root they return null, and translation still returns its key.
  SetTextItemRoot(nullptr);
  EXPECT_EQ(FindTextItemByName("star"), nullptr);
  EXPECT_EQ(FindDefaultTextItem(), nullptr);
  EXPECT_EQ(TextTranslate("Loop"), "Loop");
}

TEST(TextResourceTest, ResourcesAndChildResources) {
  TextResource text;
  EXPECT_EQ(text.GetDefaultDuration(), TimeKey(5000.0));
  EXPECT_TRUE(text.HasVideo());
  EXPECT_TRUE(text.HasText());
  // A new resource offers both video and text. Changing the kind to 1 takes away the text side
  // only.
  text.SetKind(1);
  EXPECT_FALSE(text.HasText());
  EXPECT_TRUE(text.HasVideo());
  rapidjson::Document doc;
  EXPECT_TRUE(text.Serialize(doc).IsNull());

  const auto& first = GetTextChildResources();
  const auto& second = GetTextChildResources();
  ASSERT_EQ(first.size(), 7u);
  // Equal addresses show that both calls return one shared list and not a fresh copy.
  EXPECT_EQ(&first, &second);
  // Each uuid is tied to its position, so reordering the list fails here even if no uuid changes.
  // The size check above ends the test before the loop could index past a shorter list.
  const char* uuids[] = {"345a1cda-8f81-403b-9b15-c817dd2b2424", "b29cb935-d2e8-4326-a63e-ef3135fce266",
                         "b117b3b6-d052-4698-a7f1-b26bfd084e85", "77fceb92-5cfd-40c6-ad14-f730a6a1b43f",
                         "1b2d0bd0-b0d5-4ec0-b0d3-3a412e8317f5", "cbafd54f-4f24-4079-98de-4bb7b1683b8c",
                         "87237b6a-48a5-4469-8ba8-42f744fd96c6"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(first[i]->UUIDRef(), uuids[i]);
  EXPECT_TRUE(std::dynamic_pointer_cast<TextCharChildRes>(first[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<TextPlaceholderRes>(first[5]));
  EXPECT_TRUE(std::dynamic_pointer_cast<TextBkgrdRes>(first[6]));
}

}  // namespace

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "MaskEffect/MaskMainEffect.h"
#include "TextEffect/TextShapeEffect.h"
#include "TextEffect/TextStickerEffect.h"
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"

namespace {

// The kind is passed on unchecked, which lets a test ask for a value with no effect behind it. The
// title is set because it should reappear on the block's main effect.
std::shared_ptr<TextResource> MakeTextResource(int kind) {
  auto r = std::make_shared<TextResource>();
  r->SetKind(kind);
  r->SetTitle("My Title");
  r->SetUUID("Text@block-test");
  return r;
}

TEST(TextResourceTest, BlocksCarryTheItemsEffectMaskAndBlender) {
  auto text = std::dynamic_pointer_cast<BlockAttribute>(MakeTextResource(0)->CreateVideoBlockAttribute(nullptr, false));
  ASSERT_TRUE(text);
  // The play length equals the resource's default duration of 5000.
  EXPECT_EQ(text->GetBlockDuration()->GetPlayDuration(), TimeKey(5000.0));
  auto media = text->GetMediaAttributes();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<VideoAttribute>(media[0]));
  auto main = media[0]->GetEffectsByType(kAttributeEffectBase);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<TextMainEffect>(main[0]));
  EXPECT_EQ(main[0]->GetTitle(), "My Title");
  // A text video block has one mask and one blender but no transform effect.
  EXPECT_EQ(media[0]->GetEffectsByType(kAttributeEffectMask).size(), 1u);
  EXPECT_TRUE(media[0]->GetEffectsByType(kAttributeEffectTransform).empty());
  auto blend = media[0]->GetEffectsByType(kAttributeEffectComposite);
  ASSERT_EQ(blend.size(), 1u);

  auto sticker = std::dynamic_pointer_cast<BlockAttribute>(MakeTextResource(1)->CreateVideoBlockAttribute(nullptr, false));
  auto stickerMedia = sticker->GetMediaAttributes()[0];
  // at(0) throws on an empty list, so a missing effect fails the test and is not read out of
  // bounds.
  EXPECT_TRUE(std::dynamic_pointer_cast<TextStickerEffect>(stickerMedia->GetEffectsByType(kAttributeEffectBase).at(0)));
  EXPECT_TRUE(stickerMedia->GetEffectsByType(kAttributeEffectMask).empty());
  // The same kind made as a text block has a TextAttribute and does get a mask, unlike its video
  // block. The mask therefore depends on the sort of block as well as on the kind.
  auto stickerText = std::dynamic_pointer_cast<BlockAttribute>(MakeTextResource(1)->CreateTextBlockAttribute(nullptr));
  EXPECT_TRUE(std::dynamic_pointer_cast<TextAttribute>(stickerText->GetMediaAttributes()[0]));
  EXPECT_EQ(stickerText->GetMediaAttributes()[0]->GetEffectsByType(kAttributeEffectMask).size(), 1u);

  auto shape = std::dynamic_pointer_cast<BlockAttribute>(MakeTextResource(2)->CreateVideoBlockAttribute(nullptr, false));
  EXPECT_TRUE(std::dynamic_pointer_cast<TextShapeEffect>(
      shape->GetMediaAttributes()[0]->GetEffectsByType(kAttributeEffectBase).at(0)));
  // Kind 5 matches no effect. The block and its media attribute are still created, only without a
  // base effect, so code that reads the first one has to allow for an empty list.
  auto odd = std::dynamic_pointer_cast<BlockAttribute>(MakeTextResource(5)->CreateVideoBlockAttribute(nullptr, false));
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->GetMediaAttributes()[0]->GetEffectsByType(kAttributeEffectBase).empty());
}

}  // namespace
