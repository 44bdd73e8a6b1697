// Base information of a text item: the three kinds and their settings, text replacement, style
// presets on characters, the anchor geometry and one-step position edits.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "engine/Attribute/TestHostServices.h"
#include "Base/EventManager.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextBaseInfoEffect.h"
#include "engine/TitleEffect/TitleTestSupport.h"
#include "support/TempFolder.h"

namespace {

// Effect length passed to every Init call in this file; the tests read and write at t0, its first
// instant.
const TimeKey kDuration(10000.0);
const TimeKey t0(0.0);

// The result has no kind yet: the later InitCharsSettings, InitLayoutSettings or
// InitPositionSettings call decides which settings exist and which accessors work. The owner may
// stay null as long as no edit is opened.
std::shared_ptr<TextBaseInfoEffect> Make(MediaAttribute* owner = nullptr) {
  return std::make_shared<TextBaseInfoEffect>(nullptr, owner);
}

// Position item with its centre at (0.25, 0.5), off the middle in x only, so a result that fell
// back to the default (0.5, 0.5) would show up. The layout option is a local, read during the Init
// call.
std::shared_ptr<TextBaseInfoEffect> Position(MediaAttribute* owner = nullptr) {
  PluginOptionsTitleAttr layout;
  layout.mPosX = 0.25f;
  layout.mPosY = 0.5f;
  auto e = Make(owner);
  e->InitPositionSettings(&layout, kDuration);
  return e;
}

// Collects the characters without their styles. Line breaks are characters too, so they appear in
// the result and count towards the indices used below.
std::u32string Codepoints(const TitleData& d) {
  std::u32string s;
  for (const auto& c : d.chars) s += static_cast<char32_t>(c.codepoint);
  return s;
}

// The tolerance of 1e-4 absorbs float rounding in the stored positions and in the turned ones; the
// label tells which step of a long test failed.
void ExpectNear(const PairF& got, double x, double y, const char* what) {
  EXPECT_NEAR(got.x.Value(), x, 1e-4) << what;
  EXPECT_NEAR(got.y.Value(), y, 1e-4) << what;
}

// A block around one effect, so that edits can open their undo snapshot.
struct EditBlock {
  // Member order matters: members are destroyed in reverse, so the effect goes before the
  // attribute, whose raw pointer it was built with.
  std::shared_ptr<EventManager> sender = std::make_shared<EventManager>();
  std::shared_ptr<VideoAttribute> attribute = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<TextBaseInfoEffect> effect;
  // The effect needs the attribute as its owner before it is appended, and the block is created
  // last, around an attribute that already holds the effect.
  EditBlock() {
    attribute->SetNames("VideoAttribute", "VideoAttribute", "VideoAttribute");
    effect = Position(attribute.get());
    attribute->AppendAddedEffect(effect);
    block = BlockAttribute::Create(sender, nullptr, {attribute});
  }
};

}  // namespace

TEST(TextBaseInfoEffect, CharsKindTextAndColours) {
  titletest::Fonts();
  auto plain = Make();
  // Before any Init call the effect is of no kind, so even the chars queries answer false.
  EXPECT_FALSE(plain->IsCharsKind());
  EXPECT_FALSE(plain->isCharsPart());
  // With neither title nor colours the text gets the defaults checked below: size 300, opaque
  // black and a gradient of two stops.
  plain->InitCharsSettings(nullptr, nullptr, "Hi", kDuration);
  EXPECT_TRUE(plain->IsCharsKind());
  EXPECT_TRUE(plain->isCharsPart());
  EXPECT_FALSE(plain->isTransformPart());
  EXPECT_TRUE(plain->IsPresetEnabled());
  EXPECT_EQ(plain->GetTitle(), "Text");
  ASSERT_EQ(plain->GetSettings().size(), 3u);
  EXPECT_FALSE(plain->GetSettings()[0]->IsVisible());
  TitleData hi = plain->CharsAtTime(t0);
  EXPECT_EQ(Codepoints(hi), U"Hi");
  EXPECT_EQ(hi.chars[1].size, 300u);
  EXPECT_EQ(hi.chars[1].color, 0xFF000000u);
  ASSERT_EQ(hi.gradient.size(), 2u);

  PluginOptionsTitle title;
  // Two styled runs, "ab" at size 100 and "c" at size 120, so the size of a replaced character
  // tells which original character its style came from.
  title.mValue = "@{\\fnDejaVu Sans\\fs100\\fc#FF0000FF}ab@{\\fnDejaVu Sans\\fs120\\fc#FF00FF00}c";
  PluginOptionsTitleColors colours;
  colours.mGradient = "[#FF123456-0.5]";
  colours.mColorType = 1;
  colours.mAngle = 30;
  auto longer = Make();
  // A replacement text takes the styles by position and repeats the last one when it is longer: w
  // and x get 100 from a and b, y gets 120 from c, and z, which has no counterpart, gets 120 as
  // well.
  longer->InitCharsSettings(&title, &colours, "wxyz", kDuration);
  TitleData value = longer->CharsAtTime(t0);
  ASSERT_EQ(Codepoints(value), U"wxyz");
  EXPECT_EQ(value.chars[0].size, 100u);
  EXPECT_EQ(value.chars[2].size, 120u);
  EXPECT_EQ(value.chars[3].size, 120u);
  EXPECT_EQ(value.ctype, 1);
  EXPECT_EQ(value.angle, 30.0f);
  ASSERT_EQ(value.gradient.size(), 2u);  // one stop gives the default gradient
  EXPECT_EQ(value.gradient[0].colour, 0xFF000000u);

  auto shorter = Make();
  // A shorter text uses just the leading styles, so Q takes the 100 of a.
  shorter->InitCharsSettings(&title, nullptr, "Q", kDuration);
  EXPECT_EQ(Codepoints(shorter->CharsAtTime(t0)), U"Q");
  EXPECT_EQ(shorter->CharsAtTime(t0).chars[0].size, 100u);
  auto kept = Make();
  // An empty replacement means no replacement: the text of the markup, "abc", stays.
  kept->InitCharsSettings(&title, nullptr, "", kDuration);
  EXPECT_EQ(Codepoints(kept->CharsAtTime(t0)), U"abc");

  // The colour goes to every character, so the red and green runs of the markup both end up as
  // 0xFF445566, while the angle belongs to the whole text.
  kept->SetCharsColor(1, 0xFF445566u, {{0xFF000000u, 0}, {0xFFFF0000u, 1}}, 45);
  TitleData coloured = kept->CharsAtTime(t0);
  for (const auto& c : coloured.chars) EXPECT_EQ(c.color, 0xFF445566u);
  EXPECT_EQ(coloured.angle, 45.0f);
  kept->SetTexturePathAtTime("/tmp/tex.png", t0);
  EXPECT_EQ(kept->TexturePathAtTime(t0), "/tmp/tex.png");

  // Another kind's accessor reaches nothing: the neutral value.
  auto layout = Make();
  layout->InitLayoutSettings(nullptr, kDuration);
  EXPECT_TRUE(layout->CharsAtTime(t0).chars.empty());
  // The setter has to cope with the wrong kind as well: the call must return without reaching a
  // chars setting, and the effect stays a layout part.
  layout->SetCharsColor(1, 0, {}, 0);
  EXPECT_FALSE(layout->isCharsPart());

  // The clone gets no owner but keeps the kind, the preset flag and the text, so it can be read on
  // its own.
  auto clone = std::dynamic_pointer_cast<TextBaseInfoEffect>(plain->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsCharsKind());
  EXPECT_TRUE(clone->IsPresetEnabled());
  EXPECT_EQ(Codepoints(clone->CharsAtTime(t0)), U"Hi");
}

TEST(TextBaseInfoEffect, PresetCharsRestyleLineByLine) {
  titletest::Fonts();
  PluginOptionsTitle title;
  // Four lines, the third one empty. With the breaks counted, a is 0, d is 4, e is 7 and h is 10,
  // which are the indices checked below.
  title.mValue = "@{\\fnDejaVu Sans\\fs100\\fc#FF000000}abc\nd\n\nefgh";
  auto text = Make();
  text->InitCharsSettings(&title, nullptr, "", kDuration);
  std::vector<brevanto::CharData> preset =
      brevanto::MarkupToCharData("@{\\fnDejaVu Sans\\fs110}AB@{\\fnDejaVu Sans\\fs120}C\r\n@{\\fnDejaVu Sans\\fs210}X");
  // Six characters are A, B, C, the carriage return, the line feed and X. Both breaks must survive
  // parsing, because the line pairing below counts the empty line between them.
  ASSERT_EQ(preset.size(), 6u);
  text->ApplyPresetChars(preset, 1, 90, "[#FF0000FF-0.3]", "/tmp/t.png");
  TitleData v = text->CharsAtTime(t0);
  ASSERT_EQ(Codepoints(v), U"abc\nd\n\nefgh");
  // Line 0 takes preset line 0; line 1 the empty line between \r and \n (kept); lines 2, 3 the last.
  EXPECT_EQ(v.chars[0].size, 110u);
  // Within a line the styles go by position: a and b take 110 from A and B, c takes 120 from C.
  EXPECT_EQ(v.chars[2].size, 120u);
  EXPECT_EQ(v.chars[4].size, 100u);
  EXPECT_EQ(v.chars[7].size, 210u);
  EXPECT_EQ(v.chars[10].size, 210u);
  EXPECT_EQ(v.ctype, 1);
  EXPECT_EQ(v.angle, 90.0f);
  ASSERT_EQ(v.gradient.size(), 1u);  // a single stop stays
  EXPECT_EQ(text->TexturePathAtTime(t0), "/tmp/t.png");

  // An empty preset has no characters to copy from, so the sizes stay as they were, but the colour
  // type is still written and an empty gradient string gives the default two stops.
  text->ApplyPresetChars({}, 0, 0, "", "");
  TitleData same = text->CharsAtTime(t0);
  EXPECT_EQ(same.chars[0].size, 110u);
  EXPECT_EQ(same.ctype, 0);
  EXPECT_EQ(same.gradient.size(), 2u);
}

TEST(TextBaseInfoEffect, LayoutAndPositionKinds) {
  auto layout = Make();
  PluginOptionsTitleAttr option;
  option.mDirection = 4;
  option.mAlign = 2;
  option.mCharSpace = 7;
  option.mLineSpace = 600;
  layout->InitLayoutSettings(&option, kDuration);
  EXPECT_TRUE(layout->IsLayoutKind());
  EXPECT_EQ(layout->DirectionAtTime(t0).dir, 4);
  EXPECT_EQ(layout->AlignmentAtTime(t0), 2);
  // The Segments value at index 2 reads back the same number as AlignmentAtTime, here the 2 given
  // in mAlign.
  EXPECT_EQ(layout->GetSetting<Segments>(2)->GetValue(t0).ctype, 2);
  EXPECT_EQ(layout->CharSpaceAtTime(t0), 7);
  layout->SetAlignmentAtTime(1, t0);
  EXPECT_EQ(layout->AlignmentAtTime(t0), 1);

  auto position = Make();
  // A null option is allowed here too and gives a usable item: scale 1, the centre in the middle
  // and the anchor on the centre.
  position->InitPositionSettings(nullptr, kDuration);
  EXPECT_TRUE(position->IsPositionKind());
  EXPECT_TRUE(position->isTransformPart());
  EXPECT_FALSE(position->IsPresetEnabled());
  EXPECT_EQ(position->GetSettings().size(), 10u);
  // No configuration service: the anchor is the resize reference.
  EXPECT_EQ(position->GetResizeRefType(), RESIZE_REF_ANCHOR);
  // Locked is the starting state, and the edit test further down relies on it when turning the
  // item also turns the anchor angle.
  EXPECT_TRUE(position->IsAngleLocked());
  EXPECT_EQ(position->ScaleAtTime(t0).scalex, 1.0f);
  ExpectNear(position->CenterAtTime(t0), 0.5, 0.5, "centre without option: the middle, not the corner");
  EXPECT_FALSE(position->IsAnchorMovedAtTime(t0));
  EXPECT_EQ(position->CenterSetting()->GetId(), "text-position-option-f91785e7deab");
  EXPECT_EQ(position->AnchorPositionSetting()->GetId(), "text-anchor-pos-option-0d2dda45011d");
  // Asking for the setting itself on the wrong kind throws, whereas a value accessor such as
  // CharsAtTime answers with a neutral value.
  EXPECT_THROW(layout->AnchorPositionSetting(), BVException);
  position->SetScaleAtTime(Scale(20.0f, 0.5f), t0);
  EXPECT_NEAR(position->WidthScaleAtTime(t0).Value(), 20.0, 1e-6);  // bounds are not forced on a constant
}

TEST(TextBaseInfoEffect, AnchorGeometry) {
  auto e = Position();
  // The second argument is the aspect, width divided by height. Positions are fractions of each
  // side, so a turn must first bring x and y to the same unit.
  ExpectNear(e->AnchoredCenterAtTime(t0, 2.0f), 0.25, 0.5, "anchor on the centre");
  // Turning about a point that coincides with the centre cannot move the centre, whatever the
  // angle.
  e->SetAnchorAngleAtTime(ValueKey(90.0), t0);
  ExpectNear(e->AnchoredCenterAtTime(t0, 2.0f), 0.25, 0.5, "anchor on the centre, turned");
  // Anchor 0.25 to the right of the centre; aspect 2 makes that 0.5 square units.
  e->SetAnchorPointAtTime(PairF(0.5, 0.5), t0);
  EXPECT_TRUE(e->IsAnchorMovedAtTime(t0));
  ExpectNear(e->AnchorPointAtTime(t0), 0.5, 0.5, "anchor point");
  // Moving the anchor leaves the stored centre alone; just the turned centre, computed from both,
  // changes.
  ExpectNear(e->CenterAtTime(t0), 0.25, 0.5, "centre stays");
  // Minus 90 degrees about the anchor: from left of it to below it (y down).
  ExpectNear(e->AnchoredCenterAtTime(t0, 2.0f), 0.5, 1.0, "turned centre");
  // The size overload derives the aspect itself: 200 / 100 = 2. The centre lies (-0.25 * 2, 0) =
  // (-0.5, 0) from the anchor, the turn makes that (0, 0.5), and adding the anchor (0.5, 0.5)
  // gives (0.5, 1.0).
  ExpectNear(e->AnchoredCenterAtTime(t0, PairF(200, 100)), 0.5, 1.0, "turned centre from a size");
  // With an aspect of zero x could not be converted back after the turn, so the plain centre comes
  // back unturned. A size with zero height, which has no aspect at all, is treated the same way.
  ExpectNear(e->AnchoredCenterAtTime(t0, 0.0f), 0.25, 0.5, "zero aspect");
  ExpectNear(e->AnchoredCenterAtTime(t0, PairF(200, 0)), 0.25, 0.5, "zero height");
}

TEST(TextBaseInfoEffect, EditsMoveTurnAndScaleInOneStep) {
  EditBlock b;
  auto& e = b.effect;
  // BeginEdit fixes the reference size and the time for the whole edit, which is why the Edit
  // calls that follow take neither.
  e->BeginEdit(PairF(200, 100), t0, "__text_control__");
  e->EditAnchorPoint(PairF(0.3, 0.6));
  ExpectNear(e->CenterAtTime(t0), 0.25, 0.5, "anchor alone, angle 0");
  ExpectNear(e->AnchorPointAtTime(t0), 0.3, 0.6, "anchor moved");
  // An anchor angle of 0.0001 is still treated as no turn, so moving the anchor leaves the centre
  // in place; 0.001 below already counts as turned.
  e->SetAnchorAngleAtTime(ValueKey(0.0001), t0);
  e->EditAnchorPoint(PairF(0.4, 0.6));
  ExpectNear(e->CenterAtTime(t0), 0.25, 0.5, "tiny anchor angle counts as none");
  e->SetAnchorAngleAtTime(ValueKey(0.001), t0);
  // With a turned anchor the centre makes the same move: the anchor goes from (0.4, 0.6) to (0.5,
  // 0.7), so the centre goes from (0.25, 0.5) to (0.35, 0.6).
  e->EditAnchorPoint(PairF(0.5, 0.7));
  ExpectNear(e->CenterAtTime(t0), 0.35, 0.6, "centre follows the anchor");
  ExpectNear(e->AnchorPointAtTime(t0), 0.5, 0.7, "anchor");

  // The anchor setting holds an offset from the centre. Keeping it equal across EditPosition means
  // that the anchor travels along with the item.
  const PairF offsetBefore = e->AnchorPositionSetting()->GetValue(t0);
  // The point given is where the turned centre must land, not the value stored as the centre.
  e->EditPosition(PairF(0.1, 0.2));
  EXPECT_TRUE(e->AnchorPositionSetting()->GetValue(t0) == offsetBefore);
  ExpectNear(e->AnchoredCenterAtTime(t0, 2.0f), 0.1, 0.2, "turned centre on the point");

  e->SetAngleAtTime(ValueKey(10.0), t0);
  // While the angles are locked, the change is added to the anchor angle: 30 - 10 = 20, on top of
  // the 0.001 set earlier, gives 20.001.
  e->EditAngle(ValueKey(30.0));
  EXPECT_NEAR(e->AnchorAngleAtTime(t0).Value(), 20.001, 1e-6);
  // Unlocked, the item turns to 50 by itself and the anchor angle stays at 20.001.
  e->SetAngleLocked(false);
  e->EditAngle(ValueKey(50.0));
  EXPECT_NEAR(e->AnchorAngleAtTime(t0).Value(), 20.001, 1e-6);
  EXPECT_NEAR(e->AngleAtTime(t0).Value(), 50.0, 1e-6);
  std::shared_ptr<AttributeCommand> command = e->EndEdit(true);
  EXPECT_NE(command, nullptr);

  // Resize about the anchor: the centre's distance from the anchor doubles in square units.
  e->SetAnchorAngleAtTime(ValueKey(0.0), t0);
  // Sets both points together, so the expected numbers below do not depend on where the earlier
  // edits left them.
  e->SetCenterAndAnchorPointAtTime(PairF(0.25, 0.5), PairF(0.5, 0.25), t0);
  e->SetResizeRefType(RESIZE_REF_ANCHOR);
  e->BeginEdit(PairF(200, 100), t0, "__text_control__");
  // The scale goes from 1 to 2, so the centre's distance from the anchor doubles: x is 0.5 + 2 *
  // (0.25 - 0.5) = 0 and y is 0.25 + 2 * (0.5 - 0.25) = 0.75. Equal factors keep the item's own
  // angle of 50 out of the result.
  e->EditScale(ValueKey(2.0), ValueKey(2.0));
  ExpectNear(e->CenterAtTime(t0), 0.0, 0.75, "scaled from the anchor");
  EXPECT_NEAR(e->WidthScaleAtTime(t0).Value(), 2.0, 1e-9);
  e->EndEdit(false);
  e->SetResizeRefType(RESIZE_REF_CENTER);
  e->SetCenterAndAnchorPointAtTime(PairF(0.25, 0.5), PairF(0.5, 0.25), t0);
  e->BeginEdit(PairF(200, 100), t0, "__text_control__");
  // The same points with the centre as reference: the scale grows but the centre does not move,
  // however far away the anchor is.
  e->EditScale(ValueKey(3.0), ValueKey(3.0));
  ExpectNear(e->CenterAtTime(t0), 0.25, 0.5, "about the centre");
  e->EndEdit(true);
  // A zero reference height leaves the centre but still writes the scales.
  e->SetResizeRefType(RESIZE_REF_ANCHOR);
  e->BeginEdit(PairF(200, 0), t0, "__text_control__");
  e->EditScale(ValueKey(4.0), ValueKey(4.0));
  ExpectNear(e->CenterAtTime(t0), 0.25, 0.5, "zero height");
  EXPECT_NEAR(e->HeightScaleAtTime(t0).Value(), 4.0, 1e-9);
  e->EndEdit(true);
}

TEST(TextBaseInfoEffect, UserPresetLocationsArePlainNames) {
  struct Case {
    // An empty category becomes "custom" and an empty group "user_group". The parts are joined
    // with dots, so a name holding a dot would add a level; such names and those with a slash are
    // refused, marked here by a null location.
    const char* category;
    const char* group;
    const char* location;
  } cases[] = {{"", "", "root.custom.user_group"}, {"mine", "bold", "root.mine.bold"}, {"a.b", "", nullptr},
               {"", "../x", nullptr},             {"..", "g", nullptr},             {"c", "x/y", nullptr}};
  for (const Case& c : cases) {
    auto got = TextBaseInfoEffect::UserPresetLocation(c.category, c.group);
    if (c.location) {
      ASSERT_TRUE(got.has_value()) << c.category << "|" << c.group;
      EXPECT_EQ(*got, c.location);
    } else {
      EXPECT_FALSE(got.has_value()) << c.category << "|" << c.group;
    }
  }
  titletest::Fonts();
  auto layout = Make();
  layout->InitLayoutSettings(nullptr, kDuration);
  // Presets exist for the chars kind alone: a layout item can neither save one nor, below, find a
  // preset root.
  EXPECT_FALSE(layout->SaveAsPreset("t", "", PresetInfo(), "", ""));
  auto text = Make();
  text->InitCharsSettings(nullptr, nullptr, "Hi", kDuration);
  // The right kind with a category that is not a plain name is refused too.
  EXPECT_FALSE(text->SaveAsPreset("t", "", PresetInfo(), "../up", ""));
  EXPECT_EQ(layout->GetPresetRoot("en", titletest::PresetBase(false), titletest::PresetBase(true)), nullptr);
  EXPECT_NE(text->GetPresetRoot("en", titletest::PresetBase(false), titletest::PresetBase(true)), nullptr);
  // Without a text item around it there is no look to save.
  EXPECT_FALSE(text->SaveAsPreset("t", "", PresetInfo(), "", ""));
}

namespace {

// Holds ints by key; every other kind answers its default.
class IntConfiguration : public CConfigurations {
 public:
  // Load and Save report success without touching a file; the values live in memory alone.
  bool Load(const std::string&) override { return true; }
  bool Save() override { return true; }
  bool SetInt(const std::string& key, int value) override {
    values_[key] = value;
    return true;
  }
  bool SetString(const std::string&, const std::string&) override { return false; }
  bool SetStringList(const std::string&, const std::vector<std::string>&) override { return false; }
  bool SetDouble(const std::string&, double) override { return false; }
  bool SetBool(const std::string&, bool) override { return false; }
  // Uses find rather than the index operator, so that asking for a missing key returns the
  // fallback without creating an entry that HasKey would then report.
  int GetInt(const std::string& key, int fallback) override {
    auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
  }
  std::string GetString(const std::string&, const std::string& fallback) override { return fallback; }
  bool GetStringList(const std::string&, std::vector<std::string>&) override { return false; }
  double GetDouble(const std::string&, double fallback) override { return fallback; }
  bool GetBool(const std::string&, bool fallback) override { return fallback; }
  // Answers true just when an entry was really removed, so a second Remove of the same key gives
  // false.
  bool Remove(const std::string& key) override { return values_.erase(key) > 0; }
  bool HasKey(const std::string& key) override { return values_.count(key) > 0; }

 private:
  std::map<std::string, int> values_;
};

}  // namespace

TEST(TextBaseInfoEffect, ResizeReferenceFollowsTheZoomMode) {
  // Allocated once and kept for the rest of the process, because the installed service hands out
  // this raw pointer after the test has ended. Being static, it can be used in the lambda without
  // a capture.
  static IntConfiguration* store = new IntConfiguration();
  settingtest::InstallTestService("GetConfiguration", [](void* request) {
    static_cast<ConfigurationRequest*>(request)->configuration = store;
    return int32_t{0};
  });
  struct Case {
    int zoomMode;
    int expected;
  } cases[] = {{0, RESIZE_REF_CENTER}, {3, RESIZE_REF_ANCHOR}};  // ends on 3: later tests still see the anchor
  for (const Case& c : cases) {
    // The mode is stored before the effect is built, and each case builds a fresh effect, so no
    // reference is carried over from the case before.
    ASSERT_TRUE(store->SetInt("ZoomMode", c.zoomMode));
    auto e = Make();
    e->InitPositionSettings(nullptr, kDuration);
    EXPECT_EQ(e->GetResizeRefType(), c.expected) << c.zoomMode;
  }
}
