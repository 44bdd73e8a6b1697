// The text item without GL: its parts and their set-up, the synchronisation into the holder,
// the drawing order, the transform slots, typed setting reads, copies and JSON.
#include "TextEffect/TextRenderEffect.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "TextEffect/TextTransformCtrl.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "engine/TextEffect/TextItemTestSupport.h"

using namespace texttest;

namespace {

// The numbers expected below rest on this default size: 640 / 2 = 320 is the middle, 360 / 10 = 36
// a tenth of the height.
UniversalInfo Info(int width = 640, int height = 360) { return UniversalInfo(nullptr, PairF(width, height)); }

TEST(TextMainEffectTest, PartsComeInTheirFixedOrderWithTheirOptions) {
  auto item = MakeTitle();
  auto children = item->GetChildren();
  // Three base parts and six from the options. Asserted rather than expected, because the code
  // below indexes up to 8.
  ASSERT_EQ(children.size(), 9u);
  EXPECT_STREQ(Part<StandInBaseInfo>(item, 0)->role, "chars");
  EXPECT_STREQ(Part<StandInBaseInfo>(item, 1)->role, "layout");
  EXPECT_STREQ(Part<StandInBaseInfo>(item, 2)->role, "transform");
  const char* roles[] = {"colours", "colours", "border", "colours", "shadow", "background"};
  // Counted per kind and not per position: the colours part after the border is number 3, while
  // the border and the shadow each start at 1. The background is not numbered and has 0.
  const int ordinals[] = {1, 2, 1, 3, 1, 0};
  for (int i = 0; i < 6; ++i) {
    // The first three children are base parts of another class, hence the offset.
    auto part = Part<StandInPart>(item, 3 + i);
    ASSERT_TRUE(part) << i;
    EXPECT_STREQ(part->role, roles[i]);
    EXPECT_EQ(part->ordinal, ordinals[i]) << roles[i];
  }
  auto chars = Part<StandInBaseInfo>(item, 0);
  ASSERT_NE(chars->initFirst, nullptr);
  EXPECT_EQ(chars->initFirst->mType, kOptionTitle);
  ASSERT_NE(chars->initColours, nullptr);
  // The item has three colours options. The characters part must be handed the one marked main,
  // which is the second, and not simply the first found.
  EXPECT_TRUE(static_cast<PluginOptionsTitleColors*>(chars->initColours)->mMain);
  EXPECT_EQ(chars->duration, TimeKey(4000.0));
  EXPECT_EQ(Part<StandInBaseInfo>(item, 1)->initFirst->mType, kOptionTitleAttr);
  EXPECT_EQ(Part<StandInPart>(item, 8)->option->mType, kOptionTitleBkgrd);
  // Asking again gives the same parts.
  EXPECT_EQ(item->GetChildren()[5], children[5]);

  // An item without options still gets the three base parts and the background.
  auto bare = std::make_shared<TextMainEffect>(TitleResource("bare"), nullptr, TimeKey(1000.0));
  // The unconditional parts: three base parts plus the background.
  ASSERT_EQ(bare->GetChildren().size(), 4u);
  // The background part is still set up, with a null option, so a part must cope with having none.
  EXPECT_EQ(Part<StandInPart>(bare, 3)->option, nullptr);
  // An item the root does not know gets none.
  auto unknown = std::make_shared<TextMainEffect>(TitleResource("missing"), nullptr, TimeKey(1000.0));
  EXPECT_TRUE(unknown->GetChildren().empty());
}

TEST(TextMainEffectTest, PartsDrawLastToFirstAndOnlyTheFirstFollowerGetsTheText) {
  auto item = MakeTitle();
  auto chars = Part<StandInBaseInfo>(item, 0);
  chars->chars.chars = Text(U"Hi", 40);
  chars->texture = "texture.png";
  // Children 4 and 6 are both colours parts and both ask to follow. Child 4 comes first, so it
  // gets the text and child 6 goes without.
  Part<StandInPart>(item, 4)->follows = true;
  Part<StandInPart>(item, 6)->follows = true;
  Part<StandInPart>(item, 5)->enabled = false;
  // Synchronising feeds the follower and fills the holder, so the fields have to be set before it
  // and the drawing has to come after it.
  item->SyncWithSettings(TimeKey(0.0), Info());
  EXPECT_TRUE(Part<StandInPart>(item, 4)->fed);
  EXPECT_EQ(Part<StandInPart>(item, 4)->fedTexture, "texture.png");
  EXPECT_FALSE(Part<StandInPart>(item, 6)->fed);
  EXPECT_FALSE(item->Holder().IsEmpty());

  // The log is shared by the whole run and may still hold names from earlier tests.
  DrawLog().clear();
  canvas::Canvas2D canvas(64, 36);
  item->DrawChildren(TimeKey(0.0), &canvas);
  // Children 8 down to 0, with 5 left out. The later parts lie at the bottom and the characters
  // part is drawn last, on top.
  const std::vector<std::string> want = {"background", "shadow1", "colours3", "colours2", "colours1",
                                         "transform",  "layout",  "chars"};
  EXPECT_EQ(DrawLog(), want);  // the border (5) is switched off
}

TEST(TextMainEffectTest, SynchronisationPlacesTheItemFromTheTransformPart) {
  auto item = MakeTitle();
  Part<StandInBaseInfo>(item, 0)->chars.chars = Text(U"Hi", 40);
  auto transform = Part<StandInBaseInfo>(item, 2);
  // The y value counts upwards while the holder's rectangle counts downwards: (1 - 0.9) * 360 = 36
  // for the centre checked below.
  transform->position = PairF(0.5, 0.9);
  transform->angle = 30;
  transform->scale = Scale(2.0f, 0.5f);
  item->SyncWithSettings(TimeKey(0.0), Info());
  TextDataHolder& holder = item->Holder();
  // This rectangle is the item before scaling. The slot size below is therefore twice its width
  // for a scale of 2.
  const canvas::RectF r = holder.ItemRect();
  EXPECT_FLOAT_EQ(static_cast<float>(r.top + r.Height() / 2), 36.0f);  // a tenth below the top
  EXPECT_FLOAT_EQ(static_cast<float>(r.left + r.Width() / 2), 320.0f);
  EXPECT_FLOAT_EQ(holder.Angle(), 30.0f);
  EXPECT_FLOAT_EQ(holder.Scale().width, 2.0f);

  // Transform slots: size is the item size times the scale; writing it back divides.
  TextCtrlParams params;
  item->transformAtTime(params, TimeKey(0.0));
  EXPECT_FLOAT_EQ(params.size[0], static_cast<float>(2.0 * r.Width() / 640.0));
  // Asks for exactly the unscaled width. Divided by the item size, that is a scale of 1.
  params.size[0] = static_cast<float>(r.Width() / 640.0);
  params.position[1] = 0.25f;
  item->setTransformAtTime(params, TimeKey(0.0));
  EXPECT_NEAR(transform->scale.scalex, 1.0f, 1e-6);
  EXPECT_NEAR(transform->position.y.Value(), 0.25, 1e-6);

  // An empty text has no size: the scales stay, the rest is written.
  Part<StandInBaseInfo>(item, 0)->chars.chars.clear();
  // Keeps whatever the synchronisation prints for an empty text out of the test output.
  // GetCapturedStderr ends the capture, which must happen before another one starts.
  testing::internal::CaptureStderr();
  // The item has to be synchronised again, or its size would still be that of the old text.
  item->SyncWithSettings(TimeKey(0.0), Info());
  testing::internal::GetCapturedStderr();
  // There is no item size to divide by, so this 5 must be dropped while the angle next to it still
  // arrives.
  params.size[0] = 5;
  params.angle = 12;
  item->setTransformAtTime(params, TimeKey(0.0));
  EXPECT_NEAR(transform->scale.scalex, 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(transform->angle, 12.0f);
}

// The smallest effect with a setting: one int at index 0, worth 7. Clone answers null, so it
// cannot be used in copy tests.
class TypedEffect : public TextEffectBase {
 public:
  TypedEffect() : TextEffectBase(nullptr, nullptr) {
    AddSetting(std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), 7, nullptr, nullptr,
                                                    nullptr, this));
  }
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
};

TEST(TextEffectBaseTest, TypedReadsOfAnotherTypeAnswerAsOutOfRange) {
  TypedEffect effect;
  // Has to exist before the reads below, whose messages it collects.
  LogCapture log;
  EXPECT_EQ(effect.getSettingValueAtTime<int>(TimeKey(0.0), 0), 7);
  // Index 0 exists but holds an int, so asking for another type gives null. An index that does not
  // exist throws instead, as the check with 3 shows.
  EXPECT_EQ(effect.getSettingAt<ValueKey>(0), nullptr);
  // A read of the wrong type falls back to a default value, here 0, rather than converting the
  // stored 7.
  EXPECT_EQ(effect.getSettingValueAtTime<ValueKey>(TimeKey(0.0), 0).ToFloat(), 0.0f);
  EXPECT_FALSE(effect.setSettingValueAtTime<ValueKey>(ValueKey(1.0), TimeKey(0.0), 0));
  EXPECT_TRUE(log.Contains("text:[0,1]get_value out of range.", LOG_INFO));
  EXPECT_TRUE(log.Contains("text:[0,1]set_value out of range.", LOG_INFO));
  EXPECT_THROW(effect.getSettingAt<int>(3), std::out_of_range);
  EXPECT_EQ(effect.positionCurve(), nullptr);
  EXPECT_EQ(effect.endControlEdit(true), nullptr);
}

TEST(TextMainEffectTest, KindAndControlAnswers) {
  auto item = MakeTitle();
  EXPECT_TRUE(item->isText());
  EXPECT_FALSE(item->isSticker());
  EXPECT_FALSE(item->isShape());
  EXPECT_FALSE(item->controlFlag());
  EXPECT_EQ(item->GetGLCtrlName(), "TextTransformCtrl");
  // Stand-in parts have no curve setting.
  EXPECT_EQ(item->positionCurve(), nullptr);

  // CreateGLCtrl returns a plain pointer that the caller must free; the unique_ptr does that.
  std::unique_ptr<GLCtrlBase> ctrl(item->CreateGLCtrl("TextTransformCtrl"));
  EXPECT_TRUE(dynamic_cast<TextTransformCtrl*>(ctrl.get()));
}

TEST(TextMainEffectTest, CopiesKeepTheirOwnPartsAndJsonMatchesPartsByResource) {
  auto item = MakeTitle();
  auto chars = Part<StandInBaseInfo>(item, 0);
  // Moved away from the initial 0, so that a copy which merely built new parts would be noticed.
  chars->GetSetting<int>(0)->SetValue(TimeKey(0.0), 42);
  auto copy = std::dynamic_pointer_cast<TextMainEffect>(item->Clone(nullptr));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetChildren().size(), 9u);
  // The parts must be separate objects, or editing the copy would change the original.
  EXPECT_NE(copy->GetChildren()[0], item->GetChildren()[0]);
  EXPECT_EQ(Part<StandInBaseInfo>(copy, 0)->GetSetting<int>(0)->GetValue(TimeKey(0.0)), 42);

  // Changed after cloning: the copy still holds 42, so the 9 read from it below can come only from
  // ValueCopy.
  chars->GetSetting<int>(0)->SetValue(TimeKey(0.0), 9);
  copy->ValueCopy(item, nullptr);
  EXPECT_EQ(Part<StandInBaseInfo>(copy, 0)->GetSetting<int>(0)->GetValue(TimeKey(0.0)), 9);
  auto bare = std::make_shared<TextMainEffect>(TitleResource("bare"), nullptr, TimeKey(1000.0));
  // The bare item has 4 parts against 9, and a copy between items built so differently must throw.
  EXPECT_THROW(copy->ValueCopy(bare, nullptr), BVException);

  // JSON: the first part is matched by its resource uuid; an unknown resource changes nothing.
  rapidjson::Document doc;
  rapidjson::Value json = item->Serialize(doc);
  // Overwrites the value after it was written out as 9, so that reading 9 again proves the JSON
  // was applied.
  chars->GetSetting<int>(0)->SetValue(TimeKey(0.0), 1);
  item->Unserialize(json);
  EXPECT_EQ(chars->GetSetting<int>(0)->GetValue(TimeKey(0.0)), 9);
  doc.Parse(R"({"settings": {}, "children": [{"Resource": "nobody", "Effect": {}}]})");
  item->Unserialize(doc);
  EXPECT_EQ(chars->GetSetting<int>(0)->GetValue(TimeKey(0.0)), 9);
  // The child entry with the unknown resource must not have added a part either.
  EXPECT_EQ(item->GetChildren().size(), 9u);
}

}  // namespace

#include <cairo.h>

#include "support/TempFolder.h"

namespace {

TEST(TextMainEffectTest, CharsChildLookupAndSnapshots) {
  auto item = MakeTitle();
  auto children = item->GetChildren();
  EXPECT_TRUE(IsTextCharsChild(item.get(), children[0]->GetName(), nullptr));
  // The name belongs to a real child, but to the layout part, so finding the child is not enough.
  EXPECT_FALSE(IsTextCharsChild(item.get(), children[1]->GetName(), nullptr));
  EXPECT_FALSE(IsTextCharsChild(item.get(), "nobody", nullptr));
  // The first argument has to be the item itself. A part is refused even when the name is its own.
  EXPECT_FALSE(IsTextCharsChild(children[0].get(), children[0]->GetName(), nullptr));

  // A snapshot is the item drawn at its view size, written as a 200-pixel-high thumbnail.
  Part<StandInBaseInfo>(item, 0)->chars.chars = Text(U"Hi", 40, 0xFFFF0000u);
  testing::internal::CaptureStderr();
  item->SyncWithSettings(TimeKey(0.0), Info());
  testing::internal::GetCapturedStderr();
  TempFolder folder;
  const std::string path = folder.Path() + "/snap.png";
  // An empty path must be tolerated; the call is made just to see that it returns.
  item->SaveSnapshot(TimeKey(0.0), "");
  item->SaveSnapshot(TimeKey(0.0), path);
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns an error surface and not null, so the status is what has to be
  // tested.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  // The width follows from the view: 200 * 640 / 360 = 355.6, cut to 355.
  EXPECT_EQ(cairo_image_surface_get_width(png), 355);
  EXPECT_EQ(cairo_image_surface_get_height(png), 200);
  // Some red ink made it into the picture.
  cairo_surface_flush(png);
  const uint8_t* data = cairo_image_surface_get_data(png);
  // A row may take more bytes than its pixels need, so rows are stepped by the stride and not by
  // width * 4.
  const int stride = cairo_image_surface_get_stride(png);
  // Cairo keeps a pixel as a native 32-bit word with alpha on top. On a little-endian machine the
  // bytes are blue, green, red, alpha, which is why offset 2 is read.
  int red = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 355; ++x) red += data[y * stride + x * 4 + 2] > 128 ? 1 : 0;
  // A low bar on purpose of the font: the number of inked pixels depends on which font draws the
  // two letters.
  EXPECT_GT(red, 20);
  cairo_surface_destroy(png);
}

}  // namespace
