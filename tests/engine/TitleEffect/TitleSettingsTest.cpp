// The settings over the title value types and the keyframed point: value semantics, JSON and
// preset forms, held colours and gliding points. Times are milliseconds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Base/BVException.h"
#include "engine/TitleEffect/TitleTestSupport.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/TitleSettings.h"

using titletest::Parse;
using titletest::Text;

namespace {

// Builds an unkeyed setting of ten seconds around one value, with optional bounds passed on as
// given. The tests below use it for values that hold for the whole duration.
template <typename T>
std::shared_ptr<EffectSetting<T>> Constant(const T& value, std::shared_ptr<const T> min = nullptr,
                                           std::shared_ptr<const T> max = nullptr) {
  // Both bounds stay null unless a test gives them. The last two arguments are null for every
  // setting built in these tests.
  auto s = std::make_shared<EffectSetting<T>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), value, min, max,
                                              nullptr, nullptr);
  s->SetBaseInfo("t-id", "", "");
  return s;
}

// Fonts() runs first so that the process-wide font manager stands before markup naming a font is
// turned into characters. It builds once, so repeated calls to Hi() are cheap. Each call returns a
// fresh value, which lets the tests compare by content rather than by identity.
TitleData Hi() {
  titletest::Fonts();
  TitleData d;
  d.chars = brevanto::MarkupToCharData("@{\\fnDejaVu Sans\\fs300\\fc#FF102030}Hi");
  return d;
}

// Turns an expected failure into a comparable string. Only SerializationException is caught:
// another exception type leaves the helper and fails the test, and a call that does not throw
// gives "no exception", which matches none of the expected messages.
std::string ThrownMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const SerializationException& e) {
    return e.Message();
  }
  return "no exception";
}

// The other members keep their defaults, so two results differ in colour alone.
TitleColor Plain(uint32_t argb) {
  TitleColor c;
  c.color = argb;
  return c;
}

}  // namespace

// SetValue reports whether the stored value changed, and for a constant setting the time argument
// selects nothing.
TEST(TitleValueSettings, ValueSemanticsCodesAndBounds) {
  auto text = Constant(Hi());
  ASSERT_EQ(text->GetValue(TimeKey(0.0)).chars.size(), 2u);
  EXPECT_TRUE(text->IsDefault());
  EXPECT_FALSE(text->Reset());
  // A separately built but equal value counts as no change, so the comparison is by content.
  EXPECT_FALSE(text->SetValue(TimeKey(0.0), Hi()));
  TitleData underlined = Hi();
  underlined.chars[1].underline = true;
  // Written at 5 ms, yet read back alike at 0 and 9000 ms: there is one value for the whole
  // duration.
  EXPECT_TRUE(text->SetValue(TimeKey(5.0), underlined));
  EXPECT_TRUE(text->GetValue(TimeKey(0.0)) == text->GetValue(TimeKey(9000.0)));
  EXPECT_TRUE(text->GetValue(TimeKey(0.0)).chars[1].underline);
  EXPECT_FALSE(text->IsDefault());

  // The value type codes are pinned as numbers; 26, the colour's, is checked in the colour test.
  EXPECT_EQ(text->GetValueType(), 24);
  EXPECT_EQ(Constant(TitleDirection())->GetValueType(), 25);
  EXPECT_EQ(Constant(TitlePattern())->GetValueType(), 27);

  // With bounds 1 to 3, a 5 is pulled down to 3 and a -1 up to 1.
  auto dir = Constant(TitleDirection(2), std::make_shared<const TitleDirection>(1),
                      std::make_shared<const TitleDirection>(3));
  EXPECT_FALSE(dir->IsValidValue(TitleDirection(5)));
  EXPECT_EQ(dir->GetValidValue(TitleDirection(5)).dir, 3);
  EXPECT_EQ(dir->GetValidValue(TitleDirection(-1)).dir, 1);
  // Rich text has no order: bounds never reject or change it.
  TitleData other;
  // Minimum and maximum are the same empty text, which would replace the value if bounds applied
  // to it.
  auto bounded = Constant(Hi(), std::make_shared<const TitleData>(other), std::make_shared<const TitleData>(other));
  EXPECT_TRUE(bounded->IsValidValue(Hi()));
  EXPECT_TRUE(bounded->GetValidValue(Hi()) == Hi());

  // A copy from a setting of another value type takes the base information only.
  auto direction = Constant(TitleDirection(4));
  EXPECT_FALSE(text->Copy(direction));
  EXPECT_TRUE(text->GetValue(TimeKey(0.0)) == underlined);
}

// Covers the full form, with its base part, and the preset form, which carries the value alone.
TEST(TitleValueSettings, JsonAndPresetForms) {
  auto text = Constant(Hi());
  rapidjson::Document doc;
  rapidjson::Value json = text->Serialize(doc);
  const rapidjson::Value& value = json["constantValue"];
  std::vector<std::string> keys;
  // Names are gathered in writing order, so the comparison pins the order of the members as well
  // as their presence.
  for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
  EXPECT_EQ(keys, (std::vector<std::string>{"chars", "gradient", "lbl", "ctype", "angle"}));
  EXPECT_STREQ(value["gradient"].GetString(), "");

  auto read = Constant(TitleData());
  read->Unserialize(json);
  EXPECT_TRUE(read->GetValue(TimeKey(0.0)).chars == Hi().chars);

  // Only "chars": the other members take their defaults and the default gradient appears.
  auto only = Parse(std::string("{\"EffectSettingBase\":") + Text(json["EffectSettingBase"]) +
                    ",\"constantValue\":{\"chars\":" + Text(value["chars"]) + "}}");
  // The same setting is read into again, so a member missing from the JSON must be reset rather
  // than keep what the first read left. A missing gradient gives two stops, black first and white
  // at position 1.
  read->Unserialize(*only);
  TitleData got = read->GetValue(TimeKey(0.0));
  EXPECT_EQ(got.ctype, 0);
  EXPECT_EQ(got.angle, 0.0f);
  EXPECT_TRUE(got.lbl);
  ASSERT_EQ(got.gradient.size(), 2u);
  EXPECT_EQ(got.gradient[0].colour, 0xFF000000u);
  EXPECT_EQ(got.gradient[1].colour, 0xFFFFFFFFu);
  EXPECT_EQ(got.gradient[1].position, 1.0f);

  // A missing base part changes nothing; a preset is the value alone.
  auto noBase = Parse("{\"constantValue\":{\"dir\":7}}");
  auto dir = Constant(TitleDirection(1));
  // The read fails before the value is touched: dir is still 1, not the 7 in the document.
  EXPECT_EQ(ThrownMessage([&] { dir->Unserialize(*noBase); }), "value lost key information");
  EXPECT_EQ(dir->GetValue(TimeKey(0.0)).dir, 1);
  PresetInfo info;
  rapidjson::Value preset = dir->PresetSerialize(doc, info);
  EXPECT_EQ(Text(preset), "{\"constantValue\":{\"dir\":1}}");
  EXPECT_EQ(ThrownMessage([&] { dir->PresetUnserialize(*Parse("{}"), TimeKey(0.0), TimeKey(0.0)); }),
            "value lost key information");
  // The document refused by Unserialize is accepted here, because a preset needs "constantValue"
  // but no base part. Without that member, as in the empty object above, it throws the same
  // message.
  dir->PresetUnserialize(*noBase, TimeKey(0.0), TimeKey(0.0));
  EXPECT_EQ(dir->GetValue(TimeKey(0.0)).dir, 7);

  // A pattern writes "image" only when it has one, and reading without it empties it.
  TitlePattern pattern;
  auto plain = Constant(pattern);
  EXPECT_FALSE(plain->Serialize(doc)["constantValue"].HasMember("image"));
  pattern.image = "/tmp/texture.png";
  auto textured = Constant(pattern);
  rapidjson::Value withImage = textured->Serialize(doc);
  EXPECT_STREQ(withImage["constantValue"]["image"].GetString(), "/tmp/texture.png");
  // The setting still holds the path at this point, so the empty image read back comes from the
  // missing member and not from a fresh object.
  withImage["constantValue"].RemoveMember("image");
  textured->Unserialize(withImage);
  EXPECT_EQ(textured->GetValue(TimeKey(0.0)).image, "");
}

// Each key's colour lasts until the next key. The constant value lives beside the keys and is what
// the preset carries.
TEST(TitleColorSetting, HoldsKeysNeverBlends) {
  auto s = std::make_shared<SimpleDynamicSetting<TitleColor>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0),
                                                              TitleColor(), nullptr, nullptr, nullptr, nullptr);
  s->SetBaseInfo("bkgrd-color--option", "", "");
  EXPECT_EQ(s->GetValueType(), 26);
  EXPECT_EQ(s->GetInterpolationTypeVec(), (std::vector<SettingInterpolationType>{INTERPOLATION_HOLD}));
  EXPECT_FALSE(s->SetValue(TimeKey(0.0), TitleColor()));
  TitleColor flagOnly;
  flagOnly.lbl = false;
  // The colour is unchanged; a differing flag is enough to count as a change. As no key exists
  // yet, this goes to the constant value, which the preset is checked for further down.
  EXPECT_TRUE(s->SetValue(TimeKey(0.0), flagOnly));

  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
  // The key has to exist before SetValue at its time, otherwise the write would go to the constant
  // value.
  ASSERT_TRUE(s->SetKeyTime(TimeKey(0.0)));
  s->SetValue(TimeKey(0.0), Plain(red));
  ASSERT_TRUE(s->SetKeyTime(TimeKey(2000.0)));
  s->SetValue(TimeKey(2000.0), Plain(blue));
  struct Case {
    double time;
    uint32_t colour;
  } cases[] = {{1000.0, red}, {1999.0, red}, {2000.0, blue}, {3000.0, blue}, {-5.0, red}};
  // At 1999 ms the colour is still pure red and at 2000 ms fully blue, so a key takes effect
  // exactly at its own time. Before the first key its colour applies, and after the last one the
  // last colour stays.
  for (const Case& c : cases) EXPECT_EQ(s->GetValue(TimeKey(c.time)).color, c.colour) << c.time;

  // A preset without the fixed duration holds the constant value even while keys exist.
  rapidjson::Document doc;
  PresetInfo info;
  rapidjson::Value preset = s->PresetSerialize(doc, info);
  ASSERT_TRUE(preset.HasMember("constantValue"));
  EXPECT_FALSE(preset.HasMember("values"));
  EXPECT_FALSE(preset["constantValue"]["lbl"].GetBool());
  auto fresh = std::make_shared<SimpleDynamicSetting<TitleColor>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0),
                                                                  TitleColor(), nullptr, nullptr, nullptr, nullptr);
  fresh->SetBaseInfo("bkgrd-color--option", "", "");
  fresh->PresetUnserialize(preset, TimeKey(0.0), TimeKey(0.0));
  EXPECT_FALSE(fresh->HasKeyTime());
  EXPECT_FALSE(fresh->GetValue(TimeKey(0.0)).lbl);

  // Keys read from JSON with a blending kind still hold; the default stops read back.
  rapidjson::Value json = s->Serialize(doc);
  EXPECT_EQ(json["values"][0]["value"]["color"].GetString(), std::string("#FFFF0000"));
  // 240 is the kind that glides in the point test below. At 1500 ms a blend would be three
  // quarters of the way to blue, but red is expected.
  json["values"][0]["intp"] = 240;
  fresh->Unserialize(json);
  EXPECT_EQ(fresh->GetValue(TimeKey(1500.0)).color, red);
  TitleColor stops;
  ResetToDefaultGradient(stops.gradient);
  // With the keys gone, the next SetValue reaches the constant value, which is then read from the
  // JSON.
  fresh->RemoveAllKeyTime();
  fresh->SetValue(TimeKey(0.0), stops);
  EXPECT_STREQ(fresh->Serialize(doc)["EffectSetting"]["constantValue"]["gradient"].GetString(),
               "[#FF000000-0,#FFFFFFFF-1]");
}

// The kind stored on a key governs the stretch from it to the next key.
TEST(PointSetting, GlidesOnTheStraightLine) {
  auto make = [] {
    auto s = std::make_shared<LinearDynamicSetting<PairF>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), PairF(),
                                                           nullptr, nullptr, nullptr, nullptr);
    s->SetBaseInfo("text-anchor-pos-option-0d2dda45011d", "", "");
    return s;
  };
  auto s = make();
  // The two classes differ in their default: the linear one glides, the simple one holds.
  EXPECT_EQ(s->GetInterpolationType(TimeKey(0.0)), INTERPOLATION_LINEAR);
  auto simple = std::make_shared<SimpleDynamicSetting<PairF>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), PairF(),
                                                              nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(simple->GetInterpolationType(TimeKey(0.0)), INTERPOLATION_HOLD);

  // Set before any key exists, so (7, 8) becomes the constant value. The key made next is
  // overwritten with (0, 0), leaving (7, 8) to reappear once all keys are removed.
  s->SetValue(TimeKey(0.0), PairF(7, 8));
  s->SetKeyTime(TimeKey(0.0));
  s->SetValue(TimeKey(0.0), PairF(0, 0));
  s->SetKeyTime(TimeKey(1000.0));
  s->SetValue(TimeKey(1000.0), PairF(10, 20));
  struct Case {
    int intp;
    double time;
    double x, y;
  } cases[] = {
      {240, 250.0, 2.5, 5.0}, {240, 1000.0, 10, 20},    {240, 4000.0, 10, 20}, {0, 999.0, 0, 0},
      {243, 500.0, 5, 10},    {243, 250.0, 1.4645, 2.9289},
  };
  // Between (0, 0) and (10, 20), kind 240 at 250 ms gives a quarter of the way, (2.5, 5). Kind 0
  // holds the first point even at 999 ms. Kind 243 eases: at 250 ms the share is (1 - cos 45°) / 2
  // = 0.14645, giving (1.4645, 2.9289), and at 500 ms it is exactly half.
  for (const Case& c : cases) {
    s->SetInterpolationType(TimeKey(0.0), static_cast<SettingInterpolationType>(c.intp));
    PairF v = s->GetValue(TimeKey(c.time));
    EXPECT_NEAR(v.x.Value(), c.x, 1e-3) << c.intp << " at " << c.time;
    EXPECT_NEAR(v.y.Value(), c.y, 1e-3) << c.intp << " at " << c.time;
  }
  s->SetInterpolationType(TimeKey(0.0), INTERPOLATION_LINEAR);

  rapidjson::Document doc;
  rapidjson::Value json = s->Serialize(doc);
  EXPECT_EQ(Text(json["values"][1]), "{\"time\":1000.0,\"intp\":240,\"value\":{\"x\":10.0,\"y\":20.0}}");
  // A point lacking one coordinate is read as (0, 0) as a whole; the x of 10 is not kept.
  json["values"][1]["value"].RemoveMember("y");
  auto read = make();
  read->Unserialize(json);
  EXPECT_TRUE(read->GetValue(TimeKey(1000.0)) == PairF(0, 0));

  // The offset is added to every key: (10, 20) becomes (11, 19). A setting without keys has
  // nothing to shift and returns false.
  EXPECT_TRUE(s->OffsetAllKeyValue(PairF(1, -1)));
  EXPECT_TRUE(s->GetValue(TimeKey(0.0)) == PairF(1, -1));
  EXPECT_TRUE(s->GetValue(TimeKey(1000.0)) == PairF(11, 19));
  EXPECT_FALSE(make()->OffsetAllKeyValue(PairF(1, -1)));

  // The constant value made before the first key returns when the keys go.
  EXPECT_TRUE(s->RemoveAllKeyTime());
  EXPECT_TRUE(s->GetValue(TimeKey(500.0)) == PairF(7, 8));

  simple->SetKeyTime(TimeKey(0.0));
  auto copy = make();
  // The value type matches but the class differs. Copy returns false, yet the key is taken over,
  // so false does not mean that nothing was copied.
  EXPECT_FALSE(copy->Copy(simple));
  EXPECT_TRUE(copy->HasKeyTime());
}
