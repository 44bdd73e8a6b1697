/*
 * Feeds small JSON option entries to the resource loader and checks both the typed objects it
 * builds and the JSON they write back. Read parses an entry and hands it to a loader tied to one
 * folder, ReadAs narrows the result to the expected class, and KindMembers cuts the serialized
 * text down to what follows the type member. Many entries mix good and bad members on purpose: a
 * bad one takes its default or keeps the part that could be parsed, while the rest of the option
 * is still read.
 */
#include "PluginManager/PluginOptions.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "Base/ValueJson.h"
#include "PluginManager/PluginResItemLoader.h"
#include "PluginManager/PluginTitleOptions.h"

namespace {

// Paths are compared as text under this folder. A sound path x.wav becomes /plugins/F/x.wav, while
// a segment icon a.png becomes /plugins/F/entity/a.png.
constexpr const char* kFolder = "/plugins/F";

// Reads one option entry as the resource loader does while it loads kFolder.
class EntryLoader : public PluginResItemLoader {
 public:
  // The folder is set by hand because these tests read single entries without loading a resource
  // first, and the paths in an option are built from it.
  EntryLoader(const std::string& language = "en") : PluginResItemLoader(language, "", "") { mCurrentFolder = kFolder; }
};

// The document and the loader are gone when this returns, so an option must keep its own copies of
// the strings it read. A parse error is recorded as a failure but does not stop the read.
std::unique_ptr<PluginOptions> Read(const std::string& json, const std::string& language = "en") {
  rapidjson::Document entry;
  entry.Parse(json.c_str());
  EXPECT_FALSE(entry.HasParseError()) << json;
  EntryLoader loader(language);
  return loader.ReadOption(entry);
}

template <typename T>
std::unique_ptr<T> ReadAs(const std::string& json) {
  std::unique_ptr<PluginOptions> option = Read(json);
  auto* typed = dynamic_cast<T*>(option.get());
  EXPECT_NE(typed, nullptr) << json;
  if (typed == nullptr) return nullptr;
  // Both pointers name the same object, so ownership is given up only after the cast has
  // succeeded. Releasing it before the null check would leak an option of another class.
  option.release();
  return std::unique_ptr<T>(typed);
}

std::string Serialized(PluginOptions& option) {
  // The document is handed to Serialize and has to stay alive until the text has been made from
  // the returned value.
  rapidjson::Document document;
  return CompactJsonText(option.Serialize(document));
}

// The serialized members after the base ones.
std::string KindMembers(PluginOptions& option) {
  std::string text = Serialized(option);
  // Relies on type being the last base member. For a text ending in "type":2,"default":true} the
  // cut starts after the comma behind the 2 and drops the closing brace, leaving "default":true.
  // With no comma after type the result is empty.
  size_t type = text.find("\"type\":");
  size_t next = text.find(',', type);
  return next == std::string::npos ? std::string() : text.substr(next + 1, text.size() - next - 2);
}

TEST(PluginOptionKindTest, KindNamesMatchIgnoringCase) {
  EXPECT_EQ(OptionTypeFromName("Float"), kOptionFloat);
  // Both color3 and color4 lead to one kind, so the way back can give only one name, color4.
  EXPECT_EQ(OptionTypeFromName("COLOR3"), kOptionColor);
  EXPECT_EQ(OptionTypeFromName("color4"), kOptionColor);
  EXPECT_EQ(OptionTypeFromName("HhMmSs"), kOptionTime);
  EXPECT_EQ(OptionTypeFromName("titlebkgd"), kOptionTitleBkgrd);
  EXPECT_EQ(OptionTypeFromName("Angle"), kOptionAngle);
  // An unknown name has a value of its own, distinct from the kOptionNone that an empty name
  // gives.
  EXPECT_EQ(OptionTypeFromName("bogus"), 1008611);
  EXPECT_EQ(OptionTypeFromName(""), kOptionNone);
  EXPECT_EQ(OptionTypeName(kOptionColor), "color4");
  EXPECT_EQ(OptionTypeName(kOptionSegments), "segment");
  // Kinds run from 0 to 21, so 22 and -1 are the nearest indexes outside on either side.
  EXPECT_EQ(OptionTypeName(22), "error");
  EXPECT_EQ(OptionTypeName(-1), "error");
  // Every kind has a class, and each name maps back to its index.
  EntryLoader loader;
  for (int32_t kind = 0; kind <= 21; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_NE(loader.AllocOption(kind), nullptr);
    EXPECT_EQ(OptionTypeFromName(OptionTypeName(kind)), kind);
  }
  EXPECT_EQ(loader.AllocOption(22), nullptr);
  EXPECT_EQ(loader.AllocOption(kOptionNone), nullptr);
}

TEST(PluginOptionKindTest, CommonMembersTakeTheirDefaultsAndAffectBitsRoundTrip) {
  auto plain = Read(R"({"type": "int"})");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->mEditable);
  EXPECT_FALSE(plain->mAnimate);
  EXPECT_EQ(plain->mType, kOptionInt);
  // The whole text is compared, which fixes the member order as well as the values. The type is
  // written as its number, not as the name that was read.
  EXPECT_EQ(Serialized(*plain), R"({"editable":true,"animate":false,"title":"","locate":"","uuids":"","type":1,)"
                                R"("default":0,"min":0,"max":0,"step":0})");

  struct Case {
    const char* affect;
    int32_t bits;
    const char* written;  // null: no "affect" member
  };
  // The bits are data 1, block 2 and ctrl 4, so "ctrl,data" gives 4 + 1 = 5 and is written back in
  // the fixed order data,ctrl. The words are found anywhere in the text, with or without
  // separators, which is why "datablock" gives 3. The match heeds case, so "Data" gives 0, as does
  // a value that is not a string.
  const Case cases[] = {{R"("ctrl,data")", 5, "data,ctrl"},
                        {R"("datablock")", 3, "data,block"},
                        {R"("block ctrl data")", 7, "data,block,ctrl"},
                        {R"("")", 0, nullptr},
                        {"3", 0, nullptr},
                        {R"("Data")", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.affect);
    auto option = Read(std::string(R"({"type": "bool", "title": {"en": "T", "de": "D"}, "uuid": "u", )") +
                       R"("location": "uLoc", "editable": false, "animate": true, "affect": )" + c.affect + "}");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->mAffect, c.bits);
    EXPECT_EQ(option->AffectsData(), (c.bits & 1) != 0);
    EXPECT_EQ(option->AffectsBlock(), (c.bits & 2) != 0);
    EXPECT_EQ(option->AffectsCtrl(), (c.bits & 4) != 0);
    std::string text = Serialized(*option);
    // Only the start is compared, because the members after type differ between the cases. The
    // title is T since the loader's language is en.
    EXPECT_EQ(text.rfind(R"({"editable":false,"animate":true,"title":"T","locate":"uLoc","uuids":"u","type":2)", 0), 0u)
        << text;
    if (c.written == nullptr) {
      EXPECT_EQ(text.find("affect"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(std::string("\"affect\":\"") + c.written + "\""), std::string::npos) << text;
    }
  }
}

TEST(PluginOptionKindTest, ColoursKeepTheLowBitsAndWriteBackWhatTheyRead) {
  struct Case {
    const char* json;
    int red, green, blue, alpha;
    bool hasAlpha;
    const char* written;
  };
  // Each part keeps its low eight bits: 300 becomes 300 - 256 = 44, -1 becomes 255 and 256 becomes
  // 0. Reading stops at the first character that does not fit, so "5;6" sets red alone. Alpha
  // counts as present only when a fourth number was read, whatever the type name says; otherwise
  // it is 255 and is not written.
  const Case cases[] = {
      {R"({"type": "color3", "default": "10,20,30"})", 10, 20, 30, 255, false, "10,20,30"},
      {R"({"type": "color4", "default": "10,20,30,40"})", 10, 20, 30, 40, true, "10,20,30,40"},
      {R"({"type": "color3", "default": "300,0,0"})", 44, 0, 0, 255, false, "44,0,0"},
      {R"({"type": "color4", "default": "-1, 256,+7,1"})", 255, 0, 7, 1, true, "255,0,7,1"},
      {R"({"type": "color4", "default": "5;6"})", 5, 0, 0, 255, false, "5,0,0"},
      {R"({"type": "color4"})", 0, 0, 0, 255, false, "0,0,0"},
      {R"({"type": "color4", "default": 12})", 0, 0, 0, 255, false, "0,0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto color = ReadAs<PluginOptionsColor>(c.json);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->mRed, c.red);
    EXPECT_EQ(color->mGreen, c.green);
    EXPECT_EQ(color->mBlue, c.blue);
    EXPECT_EQ(color->mAlpha, c.alpha);
    EXPECT_EQ(color->mHasAlpha, c.hasAlpha);
    EXPECT_EQ(KindMembers(*color), std::string("\"default\":\"") + c.written + "\"");
  }
}

TEST(PluginOptionKindTest, ValueKindsReadTheirMembersAndWriteDefaultMinMaxStep) {
  auto number =
      ReadAs<PluginOptionsFloat>(R"({"type": "float", "default": 0.1, "max": 2, "min": -1, "subtype": "ValueKey"})");
  EXPECT_EQ(number->mDefault, 0.1f);
  EXPECT_EQ(number->mMax, 2.0f);
  EXPECT_EQ(number->mMin, -1.0f);
  EXPECT_EQ(number->mStep, 0.0f);
  EXPECT_EQ(number->mSubtype, 1);
  std::string members = KindMembers(*number);
  // The float 0.1f is widened to a double before it is written, hence the long number. Narrowing
  // it again, as done below, gives exactly the same float.
  EXPECT_EQ(members, R"("default":0.10000000149011612,"min":-1.0,"max":2.0,"step":0.0,"subtype":"valuekey")");
  rapidjson::Document back;
  back.Parse(("{" + members + "}").c_str());
  EXPECT_EQ(static_cast<float>(back["default"].GetDouble()), 0.1f);

  // A subtype that is not a string or not known becomes 0, and 0 is written as "float". Known
  // names match in any case and are written in lower case.
  EXPECT_EQ(ReadAs<PluginOptionsFloat>(R"({"type": "float", "subtype": 1})")->mSubtype, 0);
  EXPECT_EQ(ReadAs<PluginOptionsFloat>(R"({"type": "float", "subtype": "other"})")->mSubtype, 0);
  EXPECT_NE(KindMembers(*ReadAs<PluginOptionsFloat>(R"({"type": "float"})")).find(R"("subtype":"float")"),
            std::string::npos);

  // An integer member takes only JSON integers. The 2.5 is not rounded and the "1" is not
  // converted; both leave 0.
  auto integer = ReadAs<PluginOptionsInt>(R"({"type": "int", "default": 3, "max": 2.5, "step": "1"})");
  EXPECT_EQ(KindMembers(*integer), R"("default":3,"min":0,"max":0,"step":0)");
  auto flag = ReadAs<PluginOptionsBool>(R"({"type": "bool", "default": true})");
  EXPECT_EQ(KindMembers(*flag), R"("default":true,"min":false,"max":false,"step":false)");
  // The kinds with fractions do accept whole numbers, and write them with a decimal point.
  auto angle = ReadAs<PluginOptionsAngle>(R"({"type": "angle", "default": 90, "max": 360})");
  EXPECT_EQ(KindMembers(*angle), R"("default":90.0,"min":0.0,"max":360.0,"step":0.0)");
}

TEST(PluginOptionKindTest, CompoundValuesParsePartlyAndWriteWithSixDigits) {
  // One number fills x and leaves y at 0. Blanks before a number are skipped, but the comma must
  // follow the number directly.
  auto pos = ReadAs<PluginOptionsPos>(R"({"type": "pixpos", "default": "12.5", "max": "0.5,1920", "min": " -3 , 4"})");
  EXPECT_EQ(pos->mDefault.x, 12.5f);
  EXPECT_EQ(pos->mDefault.y, 0.0f);
  EXPECT_EQ(pos->mMin.x, -3.0f);
  EXPECT_EQ(pos->mMin.y, 0.0f);  // the scan stops at the blank before the comma
  EXPECT_EQ(KindMembers(*pos), R"("default":"12.5,0","min":"-3,0","max":"0.5,1920","step":"0,0")");

  auto time = ReadAs<PluginOptionsTime>(R"({"type": "hhmmss", "default": "1,2", "max": "1,2,3"})");
  EXPECT_EQ(time->mDefault.hours, 1);
  EXPECT_EQ(time->mDefault.minutes, 2);
  EXPECT_EQ(time->mDefault.seconds, 0);
  EXPECT_EQ(KindMembers(*time), R"("default":"1,2,0","min":"0,0,0","max":"1,2,3","step":"0,0,0")");

  // The first part of step cannot be read, so the scan ends there and the valid 1 after it is not
  // used.
  auto range = ReadAs<PluginOptionsRange>(R"({"type": "range", "default": "1234.5678,0.00001", "step": "x,1"})");
  EXPECT_EQ(range->mDefault.start, 1234.5678);
  EXPECT_EQ(range->mDefault.end, 0.00001);
  EXPECT_EQ(range->mStep.start, 0.0);
  EXPECT_EQ(range->mStep.end, 0.0);
  // Six significant digits are written, so 1234.5678 becomes 1234.57 and 0.00001 becomes 1e-05.
  // The fields hold the exact values; only the text is rounded, and reading it back would not
  // restore them.
  EXPECT_EQ(KindMembers(*range), R"("default":"1234.57,1e-05","min":"0,0","max":"0,0","step":"0,0")");

  auto size = ReadAs<PluginOptionsSize>(R"({"type": "pixsize", "default": "1920,1080"})");
  EXPECT_EQ(size->mDefault.width, 1920.0f);
  EXPECT_EQ(size->mDefault.height, 1080.0f);
  // The max entry is the long case: each number is written in 12 characters, which with three
  // commas makes 51.
  auto rect = ReadAs<PluginOptionsRect>(
      R"({"type": "pixrect", "default": "-1234567.5,2,3,1e7", "max": "-1234567,-1234567,-1234567,-1234567"})");
  EXPECT_EQ(KindMembers(*rect).rfind(R"("default":"-1.23457e+06,2,3,1e+07",)", 0), 0u);
  // Longer than a rectangle's text ever was in fixed buffers: written whole.
  EXPECT_NE(KindMembers(*rect).find(R"("max":"-1.23457e+06,-1.23457e+06,-1.23457e+06,-1.23457e+06")"),
            std::string::npos);
}

TEST(PluginOptionKindTest, SegmentsClampTheSelectionAndReadOnlyTitleAndIcon) {
  struct Case {
    const char* json;
    int32_t select;
    size_t count;
  };
  // An empty list gives -1, otherwise the selection is held between 0 and count - 1: 7 of three
  // items becomes 2, and -4 becomes 0. An entry that is not an object is dropped, so the last case
  // counts 2 of its 3 entries.
  const Case cases[] = {
      {R"({"type": "segment"})", -1, 0},
      {R"({"type": "segment", "select": 3, "list": []})", -1, 0},
      {R"({"type": "segment", "select": 7, "list": [{}, {}, {}]})", 2, 3},
      {R"({"type": "segment", "select": -4, "list": [{}, {}]})", 0, 2},
      {R"({"type": "segment", "list": [{}, "x", {}]})", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto segments = ReadAs<PluginOptionsSegments>(c.json);
    EXPECT_EQ(segments->mSelect, c.select);
    // The list exists even when the JSON has none, unlike the value list of an iarray option,
    // which stays null.
    ASSERT_NE(segments->mList, nullptr);
    EXPECT_EQ(segments->mList->size(), c.count);
  }

  auto segments = ReadAs<PluginOptionsSegments>(
      R"({"type": "segment", "select": 1, "list": [{"title": "Left", "icon": "a.png", "enable": false, "data": 9},
                                                   {"title": "", "icon": ""}, {"icon": "../../x.png"}]})");
  ASSERT_EQ(segments->mList->size(), 3u);
  const SegmentItem& first = (*segments->mList)[0];
  EXPECT_EQ(first.icon, std::string(kFolder) + "/entity/a.png");
  // The entry says enable false and data 9, but neither is read, so both fields keep their
  // defaults.
  EXPECT_TRUE(first.enable);
  EXPECT_EQ(first.data, 0);
  // A refused icon path leaves the icon empty; the item itself stays in the list, so the indexes
  // of its neighbours do not move.
  EXPECT_EQ((*segments->mList)[2].icon, "");
  // Empty titles and icons are left out of the text, so the second and third items are written
  // alike.
  EXPECT_EQ(KindMembers(*segments),
            std::string(R"("select":1,"list":[{"title":"Left","icon":")") + kFolder +
                R"(/entity/a.png","data":0,"enable":true,"visibility":true},)"
                R"({"data":0,"enable":true,"visibility":true},{"data":0,"enable":true,"visibility":true}])");
}

TEST(PluginOptionKindTest, FilePathsStayInsideTheFolder) {
  // A file path and a segment icon take the same relative paths: sub-folders yes, a way out no.
  struct Case {
    // Holds raw JSON with its quotes, so that a case can also be a number. The doubled backslash
    // is therefore a single one once parsed.
    const char* path;
    const char* inside;  // the path below the folder, or nullptr when it is refused
  };
  // Any . or .. part is refused by its look alone, even where the path would end up inside the
  // folder, as with sub/./x.wav. A backslash and a leading slash are refused too.
  const Case cases[] = {{R"("sub/x.wav")", "sub/x.wav"},
                        {R"("a/b/c.wav")", "a/b/c.wav"},
                        {R"("x.wav")", "x.wav"},
                        {R"("sub\\x.wav")", nullptr},
                        {R"("/etc/passwd")", nullptr},
                        {R"("../../x.wav")", nullptr},
                        {R"("sub/../../x.wav")", nullptr},
                        {R"("./x.wav")", nullptr},
                        {R"("sub/./x.wav")", nullptr},
                        {R"("")", nullptr},
                        {"5", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto audio = ReadAs<PluginOptionsAudio>(std::string(R"({"type": "audio", "path": )") + c.path + "}");
    // A refused path yields an empty string and no error, and the option is still created.
    EXPECT_EQ(audio->mPath, c.inside ? std::string(kFolder) + "/" + c.inside : "");
    auto segments = ReadAs<PluginOptionsSegments>(std::string(R"({"type": "segment", "list": [{"icon": )") +
                                                  c.path + "}]}");
    ASSERT_EQ(segments->mList->size(), 1u);
    EXPECT_EQ((*segments->mList)[0].icon, c.inside ? std::string(kFolder) + "/entity/" + c.inside : "");
  }
  EXPECT_EQ(ReadAs<PluginOptionsAudio>(R"({"type": "audio"})")->mPath, "");

  auto picture = ReadAs<PluginOptionsPicture>(R"({"type": "picture", "path": "bg.png", "ftype": "png"})");
  EXPECT_EQ(picture->mPath, "/plugins/F/bg.png");
  EXPECT_EQ(picture->mFileType, "png");
  EXPECT_EQ(KindMembers(*picture), R"("path":"/plugins/F/bg.png","ftype":"png")");
}

TEST(PluginOptionKindTest, ListsAndTextsReadTheirMembers) {
  // Entries of the wrong type are skipped, not replaced by 0, so later values move up. In the
  // iarray below, -3 goes from index 2 to index 1.
  auto floats = ReadAs<PluginOptionsFArray>(R"({"type": "farray", "values": [1, 2.5, "x"]})");
  ASSERT_NE(floats->mValues, nullptr);
  EXPECT_EQ(*floats->mValues, (std::vector<float>{1.0f, 2.5f}));
  EXPECT_EQ(KindMembers(*floats), R"("values":[1.0,2.5])");
  auto ints = ReadAs<PluginOptionsIArray>(R"({"type": "iarray", "values": [1, 2.5, -3]})");
  EXPECT_EQ(*ints->mValues, (std::vector<int32_t>{1, -3}));
  EXPECT_EQ(KindMembers(*ints), R"("values":[1,-3])");
  auto none = ReadAs<PluginOptionsIArray>(R"({"type": "iarray"})");
  // An absent list stays null here but is still written as an empty array, so code that uses
  // mValues has to check it first.
  EXPECT_EQ(none->mValues, nullptr);
  EXPECT_EQ(KindMembers(*none), R"("values":[])");

  // Both kinds keep their string in mValue but read and write different members, text here and
  // content for a title. Each entry carries both, to show that the other one is ignored.
  auto text = ReadAs<PluginOptionsText>(R"({"type": "text", "text": "Hello", "content": "no"})");
  EXPECT_EQ(text->mValue, "Hello");
  EXPECT_EQ(KindMembers(*text), R"("text":"Hello")");
  auto title = ReadAs<PluginOptionsTitle>(R"({"type": "title", "content": "Title", "text": "no"})");
  EXPECT_EQ(title->mValue, "Title");
  EXPECT_EQ(KindMembers(*title), R"("content":"Title")");
  EXPECT_EQ(ReadAs<PluginOptionsTitle>(R"({"type": "title"})")->mValue, "");
}

TEST(PluginTitleOptionTest, AbsentMembersTakeEachKindsDefaults) {
  auto attr = ReadAs<PluginOptionsTitleAttr>(R"({"type": "titleattr"})");
  EXPECT_EQ(KindMembers(*attr), R"("dir":0,"align":0,"cs":0,"ls":0,"scalex":1.0,"scaley":1.0,"angle":0.0,)"
                                R"("posx":0.5,"posy":0.5,"force":false,"ismask":false)");
  // The defaults belong to the kind, not to the member name: offx is 0.5 here but 0.0 for a
  // border, a shadow or a background.
  auto colors = ReadAs<PluginOptionsTitleColors>(R"({"type": "titlecols"})");
  EXPECT_EQ(KindMembers(*colors),
            R"("color":"#FFFFFFFF","image":"","gradient":"[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]","ctype":0,)"
            R"("angle":0.0,"expand":0.0,"offx":0.5,"offy":0.5,"main":false)");
  auto border = ReadAs<PluginOptionsTitleBorder>(R"({"type": "titlebder"})");
  EXPECT_EQ(KindMembers(*border), R"("color":"#FFFFFFFF","size":0,"offx":0.0,"offy":0.0,"enable":true)");
  auto shadow = ReadAs<PluginOptionsTitleShadow>(R"({"type": "titlesdow"})");
  EXPECT_EQ(KindMembers(*shadow),
            R"("color":"#FF000000","expand":0.0,"blur":0.0,"offx":0.0,"offy":0.0,"stype":0,"enable":true)");
  // The member is spelled raduis in the JSON, both when read and when written, while the field is
  // mRadius. Changing the key on one side alone would break the round trip.
  auto background = ReadAs<PluginOptionsTitleBkgrd>(R"({"type": "titlebkgd"})");
  EXPECT_EQ(KindMembers(*background),
            R"("color":"#FFFFFFFF","image":"","gradient":"[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]","ctype":0,)"
            R"("raduis":0.0,"angle":0.0,"scalex":1.0,"scaley":1.0,"offx":0.0,"offy":0.0)");
}

TEST(PluginTitleOptionTest, PresentMembersAreReadAndScaleSetsBothScales) {
  auto attr = ReadAs<PluginOptionsTitleAttr>(
      R"({"type": "titleattr", "scale": 2, "scalex": 3, "dir": 1, "align": 2, "cs": 3, "ls": 4, "angle": 45,)"
      R"( "posx": 0.25, "posy": "bad", "force": true, "ismask": true})");
  // A scale member wins over scalex and scaley: here 2 replaces the 3 given for scalex, and in the
  // background below 3 replaces the 5 given for scaley.
  EXPECT_EQ(attr->mScaleX, 2.0f);
  EXPECT_EQ(attr->mScaleY, 2.0f);
  EXPECT_EQ(attr->mPosY, 0.5f);  // a member of another type takes the default
  EXPECT_EQ(KindMembers(*attr), R"("dir":1,"align":2,"cs":3,"ls":4,"scalex":2.0,"scaley":2.0,"angle":45.0,)"
                                R"("posx":0.25,"posy":0.5,"force":true,"ismask":true)");

  auto background = ReadAs<PluginOptionsTitleBkgrd>(
      R"({"type": "titlebkgd", "image": "bg.png", "raduis": 4, "scale": 3, "scaley": 5, "color": "#FF102030"})");
  EXPECT_EQ(background->mImage, std::string(kFolder) + "/entity/bg.png");
  EXPECT_EQ(background->mRadius, 4.0f);
  EXPECT_EQ(background->mScaleX, 3.0f);
  EXPECT_EQ(background->mScaleY, 3.0f);
  EXPECT_EQ(background->mColor, "#FF102030");

  auto colors = ReadAs<PluginOptionsTitleColors>(
      R"({"type": "titlecols", "image": "bg.png", "ctype": 2, "main": true, "gradient": "[g]", "offx": 0})");
  // Title images follow the rule for segment icons: they are placed under entity, and a path with
  // .. leaves the field empty.
  EXPECT_EQ(colors->mImage, std::string(kFolder) + "/entity/bg.png");
  EXPECT_EQ(colors->mColorType, 2);
  EXPECT_TRUE(colors->mMain);
  EXPECT_EQ(colors->mGradient, "[g]");
  // An explicit 0 is kept and not mistaken for an absent member, which would give 0.5.
  EXPECT_EQ(colors->mOffX, 0.0f);
  EXPECT_EQ(ReadAs<PluginOptionsTitleColors>(R"({"type": "titlecols", "image": "../secret.png"})")->mImage, "");

  auto shadow = ReadAs<PluginOptionsTitleShadow>(R"({"type": "titlesdow", "stype": 1, "blur": 2.5, "enable": false})");
  EXPECT_EQ(shadow->mShadowType, 1);
  EXPECT_EQ(shadow->mBlur, 2.5f);
  EXPECT_FALSE(shadow->mEnable);
  auto border = ReadAs<PluginOptionsTitleBorder>(R"({"type": "titlebder", "size": 3, "color": 5})");
  EXPECT_EQ(border->mSize, 3);
  // The number 5 is no colour string, so the default is used, while the size beside it is read as
  // usual.
  EXPECT_EQ(border->mColor, "#FFFFFFFF");
}

}  // namespace
