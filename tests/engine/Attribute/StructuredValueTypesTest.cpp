// The title, segment, resource and stabilisation value types: gradient text, JSON forms,
// operators, and copies that share nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/CopyColorPriv.h"
#include "Base/BVException.h"
#include "Base/HostServices.h"
#include "Decoder/InvalidResource.h"
#include "PluginManager/PluginPlatformServices.h"
#include "PluginManager/PluginTitleOptions.h"
#include "SettingTestUtil.h"
#include "TestHostServices.h"
#include "plugin_base/GradientPoint.h"
#include "plugin_base/Segments.h"
#include "plugin_base/SettingResource.h"
#include "plugin_base/StabMotions.h"
#include "plugin_base/TitleColor.h"
#include "plugin_base/TitleData.h"
#include "plugin_base/TitleDirection.h"

namespace {

using settingtest::MemberNames;
using settingtest::Parse;
using settingtest::ToText;

template <typename T>
std::string JsonOf(const T& value) {
  rapidjson::Document doc;
  return ToText(ToJson(value, doc));
}

template <typename T>
bool StructuredValueTypesRead(T& value, const std::string& json) {
  return FromJson(value, *Parse(json));
}

const std::vector<GradientPoint> kDefaultGradient{{0xFF000000u, 0.0f}, {0xFFFFFFFFu, 1.0f}};

TEST(GradientTextTest, ReadsStopsInTheirOrderAndWritesThemBack) {
  struct Case {
    const char* text;
    std::vector<GradientPoint> stops;
    const char* written;  // null: the text itself
  };
  const Case cases[] = {
      {"[#FFFFFFFF-0.25]", {{0xFFFFFFFFu, 0.25f}}, nullptr},
      {"[#FF000000-0,#FFFFFFFF-1]", kDefaultGradient, nullptr},
      {"[#80FF0000-1,#00000000-0.5]", {{0x80FF0000u, 1.0f}, {0x00000000u, 0.5f}}, nullptr},  // never sorted
      {"[#FF102030-1e-07]", {{0xFF102030u, 1e-07f}}, nullptr},
      {"[#FF0000FF-1,]", {{0xFF0000FFu, 1.0f}}, "[#FF0000FF-1]"},
      {"[#ff0000ff-+0.5]", {{0xFF0000FFu, 0.5f}}, "[#FF0000FF-0.5]"},
      {"[#80]", {{0x80000000u, 0.0f}}, "[#80000000-0]"},  // the parts not read keep their defaults
      {"[xyz,#FF00]", {{0xFF000000u, 0.0f}, {0xFF000000u, 0.0f}}, "[#FF000000-0,#FF000000-0]"},
      {"[#FF000000-x]", {{0xFF000000u, 0.0f}}, "[#FF000000-0]"},
      {"#FF000000-0", {}, ""},   // no brackets
      {"[#FF000000-0", {}, ""},  // no closing bracket
      {"[]", {}, ""},
      {"[,]", {}, ""},
      {"[", {}, ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<GradientPoint> stops = ParseGradientPoints(std::string(c.text));
    EXPECT_EQ(stops, c.stops);
    EXPECT_EQ(GradientPointsToString(stops), c.written != nullptr ? c.written : c.text);
  }
  std::vector<GradientPoint> gradient{{1u, 0.5f}};
  ResetToDefaultGradient(gradient);
  EXPECT_EQ(gradient, kDefaultGradient);
}

TEST(TitleColorTest, WritesItsMembersInOrderAndReadsAnEmptyObjectAsOpaqueWhite) {
  TitleColor color;
  color.ctype = 2;
  color.color = 0x80102030u;
  color.gradient = {{0xFF00FF00u, 0.5f}};
  color.angle = 45.0f;
  color.lbl = false;
  EXPECT_EQ(JsonOf(color),
            R"({"color":"#80102030","lbl":false,"gradient":"[#FF00FF00-0.5]","ctype":2,"angle":45.0})");

  TitleColor read;
  ASSERT_TRUE(StructuredValueTypesRead(read, JsonOf(color)));
  EXPECT_TRUE(read == color);
  ASSERT_TRUE(StructuredValueTypesRead(read, "{}"));
  EXPECT_EQ(read.color, 0xFFFFFFFFu);
  EXPECT_EQ(read.ctype, 0);
  EXPECT_EQ(read.angle, 0.0f);
  EXPECT_TRUE(read.lbl);
  EXPECT_EQ(read.gradient, kDefaultGradient);
  // A colour text of three pairs reads the missing one as FF; members of another kind count as
  // absent.
  ASSERT_TRUE(StructuredValueTypesRead(read, R"({"color":"#102030","ctype":"2","lbl":1})"));
  EXPECT_EQ(read.color, 0x102030FFu);
  EXPECT_EQ(read.ctype, 0);
  EXPECT_TRUE(read.lbl);
  EXPECT_FALSE(StructuredValueTypesRead(read, "[]"));
  EXPECT_FALSE(read < color);
  EXPECT_FALSE(read > color);
}

TEST(TitlePatternTest, WritesAnImageOnlyWhenItHasOneAndForgetsItWhenReadWithout) {
  TitlePattern pattern;
  EXPECT_EQ(MemberNames(*Parse(JsonOf(pattern))),
            (std::vector<std::string>{"color", "lbl", "gradient", "ctype", "angle"}));
  ASSERT_TRUE(StructuredValueTypesRead(pattern, R"({"image":"dots.png"})"));
  EXPECT_EQ(pattern.image, "dots.png");
  EXPECT_EQ(MemberNames(*Parse(JsonOf(pattern))),
            (std::vector<std::string>{"color", "lbl", "gradient", "ctype", "angle", "image"}));
  TitlePattern other = pattern;
  other.image = "stripes.png";
  EXPECT_FALSE(other == pattern);
  ASSERT_TRUE(StructuredValueTypesRead(pattern, "{}"));
  EXPECT_TRUE(pattern.image.empty());
}

TEST(TitleColorTest, ATitleColoursOptionGivesItsColouringAndThePatternItsPicture) {
  PluginOptionsTitleColors defaults;
  TitleColor fromDefaults(&defaults);
  EXPECT_EQ(fromDefaults.color, 0xFFFFFFFFu);
  EXPECT_EQ(fromDefaults.gradient, (std::vector<GradientPoint>{{0xFFFFFFFFu, 0.0f}, {0xFF111111u, 1.0f}}));

  PluginOptionsTitleColors option;
  option.mColor = "#80102030";
  option.mGradient = "[#FF00FF00-0.5]";
  option.mAngle = 30.0f;
  option.mColorType = 2;
  option.mImage = "/plugins/F/entity/dots.png";
  option.mExpand = 4.0f;
  TitlePattern pattern(&option);
  EXPECT_EQ(pattern.color, 0x80102030u);
  EXPECT_EQ(pattern.gradient, (std::vector<GradientPoint>{{0xFF00FF00u, 0.5f}}));
  EXPECT_EQ(pattern.angle, 30.0f);
  EXPECT_EQ(pattern.ctype, 2);
  EXPECT_TRUE(pattern.lbl);
  EXPECT_EQ(pattern.image, "/plugins/F/entity/dots.png");
  EXPECT_TRUE(TitleColor(&option) == static_cast<const TitleColor&>(pattern));

  // A copy replaces the gradient (an empty text leaves none) and keeps lbl.
  option.mGradient = "";
  pattern.lbl = false;
  CopyColorPriv::Copy(pattern, &option);
  EXPECT_TRUE(pattern.gradient.empty());
  EXPECT_FALSE(pattern.lbl);
}

TEST(TitleDataTest, AnEmptyGradientReadsAsTheDefaultAndCopiesShareNothing) {
  TitleData data;
  ASSERT_TRUE(StructuredValueTypesRead(data, R"({"chars":"","gradient":"","ctype":3,"angle":1.5,"lbl":false})"));
  EXPECT_TRUE(data.chars.empty());
  EXPECT_EQ(data.gradient, kDefaultGradient);
  EXPECT_EQ(data.ctype, 3);
  EXPECT_EQ(data.angle, 1.5f);
  EXPECT_FALSE(data.lbl);
  EXPECT_EQ(JsonOf(data),
            R"({"chars":"","gradient":"[#FF000000-0,#FFFFFFFF-1]","lbl":false,"ctype":3,"angle":1.5})");

  data.chars.push_back(brevanto::CharData{'H'});
  TitleData copy = data;
  EXPECT_TRUE(copy == data);
  copy.chars[0].bold = true;
  copy.gradient[0].position = 0.5f;
  EXPECT_FALSE(data.chars[0].bold);
  EXPECT_EQ(data.gradient, kDefaultGradient);
  EXPECT_FALSE(copy == data);
  EXPECT_FALSE(StructuredValueTypesRead(data, "5"));
}

// The characters travel as markup; no font is chosen here, so none comes back.
TEST(TitleDataTest, CharactersRoundTripThroughTheirMarkup) {
  TitleData data;
  data.chars.push_back(brevanto::CharData{'H'});
  data.chars.push_back(brevanto::CharData{'i'});
  data.chars[1].bold = true;
  data.chars[1].size = 200;
  TitleData read;
  ASSERT_TRUE(StructuredValueTypesRead(read, JsonOf(data)));
  ASSERT_EQ(read.chars.size(), 2u);
  EXPECT_EQ(read.chars[0].codepoint, uint32_t('H'));
  EXPECT_EQ(read.chars[1].codepoint, uint32_t('i'));
  EXPECT_TRUE(read.chars[1].bold);
  EXPECT_EQ(read.chars[1].size, 200u);
  // Markup without an opening style block is no text at all.
  ASSERT_TRUE(StructuredValueTypesRead(read, R"({"chars":"Hi"})"));
  EXPECT_TRUE(read.chars.empty());
}

TEST(TitleDirectionTest, ReadsItsCodeOrZeroAndComparesByIt) {
  TitleDirection direction;
  ASSERT_TRUE(StructuredValueTypesRead(direction, R"({"dir":3})"));
  EXPECT_EQ(JsonOf(direction), R"({"dir":3})");
  EXPECT_TRUE(TitleDirection(1) < direction);
  EXPECT_TRUE(direction > TitleDirection(1));
  ASSERT_TRUE(StructuredValueTypesRead(direction, "{}"));
  EXPECT_EQ(direction.dir, 0);
  EXPECT_FALSE(StructuredValueTypesRead(direction, "3"));
}

std::shared_ptr<std::vector<SegmentItem>> StructuredValueTypesItems(std::vector<SegmentItem> items) {
  return std::make_shared<std::vector<SegmentItem>>(std::move(items));
}

TEST(SegmentsTest, ReadsItemsWithTheirDefaultsAndKeepsTheSelectionInsideTheList) {
  Segments segments;
  ASSERT_TRUE(StructuredValueTypesRead(segments, R"({"select":5,"list":[{"title":"a"},7,{"title":"b"}],"ctype":"TXTALIGN"})"));
  EXPECT_EQ(segments.select, 1);
  EXPECT_EQ(segments.ctype, 2);
  ASSERT_EQ(segments.list->size(), 2u);  // the element that is not an object is skipped
  for (const SegmentItem& item : *segments.list) {
    EXPECT_EQ(item.data, -1);
    EXPECT_TRUE(item.enable);
    EXPECT_TRUE(item.visibility);
    EXPECT_TRUE(item.icon.empty());
  }
  EXPECT_EQ(JsonOf(segments),
            R"({"select":1,"list":[{"title":"a","data":-1,"enable":true,"visibility":true},)"
            R"({"title":"b","data":-1,"enable":true,"visibility":true}],"ctype":"txtalign"})");

  ASSERT_TRUE(StructuredValueTypesRead(segments, R"({"select":-3})"));
  EXPECT_EQ(segments.select, -3);  // an empty list leaves the selection as read
  EXPECT_TRUE(segments.list->empty());
  EXPECT_EQ(segments.ctype, 0);
  ASSERT_TRUE(StructuredValueTypesRead(segments, R"({"select":-3,"list":[{}],"ctype":""})"));
  EXPECT_EQ(segments.select, 0);
  EXPECT_EQ(segments.ctype, 3);  // the kind whose name is the empty text
  EXPECT_FALSE(StructuredValueTypesRead(segments, "[]"));
  EXPECT_EQ(JsonOf(Segments()), R"({"select":0,"list":[],"ctype":"undef"})");

  EXPECT_EQ(SegmentsTypeFromName("Dir"), 1);
  EXPECT_EQ(SegmentsTypeFromName("column"), 0);
  EXPECT_EQ(SegmentsTypeName(3), "");
  EXPECT_EQ(SegmentsTypeName(9), "undef");
}

TEST(SegmentsTest, CopiesOwnTheirItemsSoOneCannotChangeAnother) {
  auto items = StructuredValueTypesItems({{"", "Left", 0, true, true}, {"", "Right", 1, true, true}});
  Segments original(0, items);
  items->clear();  // the record it was made from
  ASSERT_EQ(original.list->size(), 2u);

  Segments copy = original;
  (*copy.list)[0].title = "Centre";
  EXPECT_EQ((*original.list)[0].title, "Left");
  Segments assigned;
  assigned = original;
  assigned.list->pop_back();
  EXPECT_EQ(original.list->size(), 2u);

  // Reading JSON into a copy changes only that copy.
  copy = original;
  ASSERT_TRUE(StructuredValueTypesRead(copy, R"({"list":[]})"));
  EXPECT_EQ(original.list->size(), 2u);
}

TEST(SegmentsTest, EqualityComparesEveryFieldOfEveryItem) {
  const Segments base(1, StructuredValueTypesItems({{"i", "t", 4, true, true}}));
  struct Case {
    const char* name;
    void (*change)(Segments&);
    bool equal;
  };
  const Case cases[] = {
      {"a copy", [](Segments&) {}, true},
      {"selection", [](Segments& s) { s.select = 0; }, false},
      {"kind", [](Segments& s) { s.ctype = 1; }, false},
      {"title", [](Segments& s) { (*s.list)[0].title = "u"; }, false},
      {"icon", [](Segments& s) { (*s.list)[0].icon = "j"; }, false},
      {"data", [](Segments& s) { (*s.list)[0].data = 5; }, false},
      {"enable", [](Segments& s) { (*s.list)[0].enable = false; }, false},
      {"visibility", [](Segments& s) { (*s.list)[0].visibility = false; }, false},
      {"one item more", [](Segments& s) { s.list->push_back(SegmentItem()); }, false},
      {"no list", [](Segments& s) { s.list.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Segments other = base;
    c.change(other);
    EXPECT_EQ(other == base, c.equal);
    EXPECT_EQ(base == other, c.equal);
    EXPECT_FALSE(other < base);
  }
  // No list is an empty list.
  EXPECT_TRUE(Segments() == Segments(0, StructuredValueTypesItems({})));
}

// A host whose "GetStaticEffectResource" knows one effect resource.
class EffectResourceHost {
 public:
  static std::shared_ptr<Resource> Known() {
    static std::shared_ptr<Resource> resource = [] {
      auto r = std::make_shared<InvalidResource>();
      r->SetUUID("E1F0C3A2-0000-4000-8000-000000000001");
      r->SetRelativePath("/effects/frames/gold.png");
      return r;
    }();
    return resource;
  }

  static void Install() {
    settingtest::InstallTestService("GetStaticEffectResource", [](void* data) -> int32_t {
      auto* request = static_cast<StaticEffectResourceRequest*>(data);
      if (request->uuid == Known()->UUIDRef()) request->resource = Known();
      return 0;
    });
  }
};

TEST(SettingResourceTest, WithoutAResourceItWritesAnEmptyUuidAndThePathItRead) {
  SettingResource value;
  EXPECT_EQ(value.supported, (std::vector<ResourceType::Type>{ResourceType::VIDEO, ResourceType::IMAGE}));
  ASSERT_TRUE(StructuredValueTypesRead(value, R"({"decode":false,"uuid":"nobody","path":"a/b.png","type":2,"supported":[1]})"));
  EXPECT_EQ(value.resource, nullptr);
  EXPECT_EQ(JsonOf(value), R"({"decode":false,"uuid":"","path":"a/b.png","type":2,"supported":[1]})");

  // Without "supported" the list stays; without one of the four required members nothing
  // changes.
  ASSERT_TRUE(StructuredValueTypesRead(value, R"({"decode":true,"uuid":"","path":"c.png","type":0})"));
  EXPECT_EQ(value.supported, (std::vector<ResourceType::Type>{ResourceType::AUDIO}));
  const std::string before = JsonOf(value);
  for (const char* json : {R"({"decode":true,"uuid":"","path":"d.png"})", R"({"decode":1,"uuid":"","path":"d","type":0})",
                           R"({"uuid":"","path":"d.png","type":0})", "[]"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(StructuredValueTypesRead(value, json));
    EXPECT_EQ(JsonOf(value), before);
  }
}

TEST(SettingResourceTest, AUuidTheHostKnowsResolvesTheResourceAndItsName) {
  EffectResourceHost::Install();
  SettingResource value;
  ASSERT_TRUE(StructuredValueTypesRead(value, R"({"decode":true,"uuid":"E1F0C3A2-0000-4000-8000-000000000001","path":"old.png","type":1})"));
  EXPECT_EQ(value.resource, EffectResourceHost::Known());
  EXPECT_EQ(value.path, "gold.png");
  EXPECT_EQ(JsonOf(value),
            R"({"decode":true,"uuid":"E1F0C3A2-0000-4000-8000-000000000001","path":"gold.png","type":1,)"
            R"("supported":[0,2]})");
  // An unknown uuid keeps the resource held and takes the path read.
  ASSERT_TRUE(StructuredValueTypesRead(value, R"({"decode":true,"uuid":"other","path":"new.png","type":1})"));
  EXPECT_EQ(value.resource, EffectResourceHost::Known());
  EXPECT_EQ(value.path, "new.png");
}

TEST(SettingResourceTest, ComparesPointersByIdentityAndOrdersByPath) {
  SettingResource a;
  a.path = "a.png";
  SettingResource b = a;
  EXPECT_TRUE(a == b);
  b.supported.clear();  // takes no part
  EXPECT_TRUE(a == b);
  b.userData = std::make_shared<int>(1);
  EXPECT_FALSE(a == b);
  b = a;
  b.path = "b.png";
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a == b);

  EXPECT_EQ(ResourceModeFromName("LOOP"), 1);
  EXPECT_EQ(ResourceModeFromName("keep"), 3);
  EXPECT_EQ(ResourceModeFromName("Tile"), 0);
  EXPECT_EQ(ResourceModeName(2), "Scale");
  EXPECT_EQ(ResourceModeName(-1), "Fix");
}

TEST(StabMotionsTest, ReadingAddsEntriesAndStopsAtTheFirstFault) {
  StabMotions motions;
  EXPECT_TRUE(StructuredValueTypesRead(motions, R"({"StabMotions":{"100":[1,2,3]," 7x":[1,2,3,4,5,6,7,8,9,10]}})"));
  EXPECT_EQ(motions.motions.at(100), (StabMotions::Matrix{1, 2, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(motions.motions.at(7), (StabMotions::Matrix{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A shorter array leaves the rest of an entry as it was; a fault keeps what came before it.
  EXPECT_FALSE(StructuredValueTypesRead(motions, R"({"StabMotions":{"-2":[4],"100":[5],"x1":[6],"3":[7]}})"));
  EXPECT_EQ(motions.motions.at(-2)[0], 4.0f);
  EXPECT_EQ(motions.motions.at(100), (StabMotions::Matrix{5, 2, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(motions.motions.count(3), 0u);
  EXPECT_FALSE(StructuredValueTypesRead(motions, R"({"StabMotions":{"99999999999999999999":[1]}})"));
  EXPECT_FALSE(StructuredValueTypesRead(motions, R"({"StabMotions":{"4":[1,"a"]}})"));
  EXPECT_FALSE(StructuredValueTypesRead(motions, R"({"StabMotions":[]})"));
  EXPECT_FALSE(StructuredValueTypesRead(motions, R"({"Other":{}})"));
  EXPECT_EQ(motions.motions.size(), 3u);

  StabMotions copy;
  ASSERT_TRUE(StructuredValueTypesRead(copy, JsonOf(motions)));
  EXPECT_TRUE(copy == motions);
  EXPECT_EQ(JsonOf(StabMotions()), R"({"StabMotions":{}})");
}

TEST(StabTrimRatiosTest, SkipsRatiosThatAreNotNumbersAndOrdersEntriesLexicographically) {
  StabTrimRatios ratios;
  EXPECT_TRUE(StructuredValueTypesRead(ratios, R"({"StabTrimRatios":{"1":0.5,"2":"x"}})"));
  ASSERT_EQ(ratios.ratios.size(), 1u);
  EXPECT_EQ(ratios.ratios.at(1), 0.5f);
  EXPECT_EQ(JsonOf(ratios), R"({"StabTrimRatios":{"1":0.5}})");

  const StabTrimRatios low({{1, 0.5f}, {2, 0.1f}});
  const StabTrimRatios high({{1, 0.6f}});
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(high > low);
  EXPECT_FALSE(low == high);
  EXPECT_TRUE(StabMotions({{1, StabMotions::Matrix{}}}) < StabMotions({{2, StabMotions::Matrix{}}}));
}

}  // namespace
