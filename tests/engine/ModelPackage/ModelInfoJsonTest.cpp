/*
 * Feeds small catalogue literals to ModelInfoJson::Parse and checks the exact exception text or
 * what the getters return afterwards. Each test builds its own catalogue, parses once and then
 * only reads, so nothing carries over from one literal to the next. The cases separate what makes
 * Parse throw, such as a missing field, from what it tolerates, such as a title that is not an
 * array or models that are not an object.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "ModelPackage/ModelInfoJson.h"

namespace {

// Supplies the OpenModelFile override with a null result, since the tests look only at names,
// tags, titles and options and do not open a model.
class TestCatalogue : public ModelInfoJson {
 public:
  std::shared_ptr<ModelFile> OpenModelFile(const std::string&) const override { return nullptr; }
};

}  // namespace

TEST(ModelInfoJson, MalformedCataloguesFailWithTheirMessages) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  } cases[] = {
      {"root array", "[]", "incorrect date type"},
      {"no arguments", R"({"models":{}})", "arguments field not found or incorrect date type"},
      {"models missing", R"({"arguments":{"options":[]}})", "no models fields fount"},
      {"options not array", R"({"arguments":{"options":{}},"models":{}})", "options field not found or incorrect date type"},
      {"option without values", R"({"arguments":{"options":["style"]},"models":{}})",
       "style field not found or incorrect date type"},
      {"non-string option", R"({"arguments":{"options":[1]},"models":{}})", "catalogue element is not a string"},
      {"short model entry", R"({"arguments":{"options":[]},"models":{"m":["f"]}})", "model m is not a file name and a tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new catalogue for every case, so a parse that failed halfway cannot influence the next
    // one.
    TestCatalogue catalogue;
    try {
      catalogue.Parse(c.json);
      // ADD_FAILURE records the failure without throwing, so a literal that is wrongly accepted
      // does not reach the handler below.
      ADD_FAILURE() << "accepted";
    } catch (const SerializationException& e) {
      EXPECT_EQ(c.message, e.Message());
    }
  }
}

TEST(ModelInfoJson, ReadsOptionsModelsAndTitles) {
  TestCatalogue catalogue;
  // One literal covers several tolerances: "style" is listed twice and stays twice, "unused" holds
  // a number but is not named in the options, "real_x2" is a repeated key, and "other" is an
  // unknown field.
  catalogue.Parse(R"({"arguments":{"options":["style","scale","style"],"style":["real","anime"],"scale":["x2","x4"],
    "unused":[1]},
    "models":{"real_x2":["real_x2.brp","t1"],"Anime_x4":["a.brp","t2"],"real_x2":["r2.brp","t3"]},
    "titles":{"style_real":{"en":["Real","Photos"],"de":"skip","en2":["Echt","Fotos"]},"style_anime":{"en":"only"}},
    "other":true})");
  EXPECT_EQ((std::vector<std::string>{"style", "scale", "style"}), catalogue.GetOptions());
  EXPECT_EQ((std::vector<std::string>{"real", "anime"}), catalogue.GetParameters("style"));
  EXPECT_TRUE(catalogue.GetParameters("unused").empty());
  // The literal has real_x2 first, yet Anime_x4 comes back first: names are in byte order, where
  // capitals precede small letters. The repeated key yields one name, and its later entry wins,
  // hence t3 and r2.brp below.
  EXPECT_EQ((std::vector<std::string>{"Anime_x4", "real_x2"}), catalogue.GetModelNames());
  EXPECT_EQ("t3", catalogue.GetModelTag("real_x2"));
  EXPECT_EQ("r2.brp", catalogue.GetModelFileName("real_x2"));
  EXPECT_EQ("", catalogue.GetModelTag("none"));
  struct TitleCase {
    const char* value;
    const char* language;
    const char* title;
    const char* description;
  } titles[] = {
      {"real", "en", "Real", "Photos"},
      {"real", "en2", "Echt", "Fotos"},
      {"real", "de", "real", ""},
      {"anime", "en", "anime", ""},
  };
  // Titles are looked up as option_value, so "real" under "style" reads "style_real". An entry
  // that is a plain string, like "de" or the anime one, falls back to the value itself as title
  // and an empty description.
  for (const TitleCase& t : titles) {
    SCOPED_TRACE(std::string(t.value) + "/" + t.language);
    EXPECT_EQ(t.title, catalogue.GetParamTitle(t.value, "style", t.language));
    EXPECT_EQ(t.description, catalogue.GetParamDescription(t.value, "style", t.language));
  }
  rapidjson::Document doc;
  EXPECT_TRUE(catalogue.Serialize(doc).IsNull());
}

TEST(ModelInfoJson, AFileNameThatIsNotAPlainNameCountsAsNone) {
  TestCatalogue catalogue;
  catalogue.Parse(R"({"arguments":{"options":[]},"models":{"up":["../x","t1"],"abs":["/tmp/x","t2"],
    "sub":["a/b","t3"],"back":["a\\b","t4"],"dot":[".","t5"],"plain":["p.brp","t6"]}})");
  // A separator of either kind, an absolute path or a lone dot makes the file name empty, while
  // the parse still succeeds and the tag stays readable.
  for (const char* name : {"up", "abs", "sub", "back", "dot"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ("", catalogue.GetModelFileName(name));
  }
  EXPECT_EQ("t1", catalogue.GetModelTag("up")) << "the model itself stays listed";
  EXPECT_EQ("p.brp", catalogue.GetModelFileName("plain"));
}

TEST(ModelInfoJson, ModelsThatAreNotAnObjectGiveNoModels) {
  TestCatalogue catalogue;
  // An array here is accepted and gives an empty list, unlike a catalogue without the field, which
  // throws.
  catalogue.Parse(R"({"arguments":{"options":[]},"models":[["a","b"]]})");
  EXPECT_TRUE(catalogue.GetOptions().empty());
  EXPECT_TRUE(catalogue.GetModelNames().empty());
}
