// Deeply nested JSON in any file the program reads is refused with a message, never followed
// down until the stack runs out.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "Base/SerializationBase.h"
#include "ModelPackage/LzmaTask.h"
#include "PluginManager/PluginLoad.h"
#include "canvas/LottieAnimation.h"
#include "fs/BoundedJson.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

namespace {

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// depth arrays, closed.
std::string NestedArrays(size_t depth) { return Repeat("[", depth) + Repeat("]", depth); }
// depth objects {"a":{"a":...{}}}, closed.
std::string NestedObjects(size_t depth) { return Repeat("{\"a\":", depth - 1) + "{}" + Repeat("}", depth - 1); }

struct DeepText {
  const char* name;
  std::string text;
};

// What a hostile or broken file holds: unclosed brackets, and closed arrays and objects far
// past the limit.
std::vector<DeepText> DeepTexts() {
  return {{"100000 [", Repeat("[", 100000)},
          {"closed arrays 100000 deep", NestedArrays(100000)},
          {"closed objects 100000 deep", NestedObjects(100000)},
          {"objects one past the limit", NestedObjects(json::kMaxJsonNesting + 1)}};
}

class Holder : public SerializationBase {
 public:
  rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(rapidjson::kObjectType); }
  void Unserialize(const rapidjson::Value&) override { ++unserialized; }
  int unserialized = 0;
};

// Loads text into a fresh Holder from a plain file or from the crash-safe form: the error
// message, empty when it loaded; read tells whether Unserialize ran.
std::string LoadHolder(const TempFolder& folder, const std::string& text, bool crashSafe, bool* read = nullptr,
                       SerializationBase::FileOrigin origin = SerializationBase::FileOrigin::Outside) {
  std::string path = folder / "holder.json";
  CrashSafeFile::Remove(path);
  if (crashSafe) {
    CrashSafeFile().Save(path, text.data(), text.size());
  } else {
    path = folder.Write("holder.json", text);
  }
  Holder holder;
  std::string error;
  try {
    holder.Load(path, origin);
  } catch (const BVException& e) {
    error = e.Message();
  }
  if (read != nullptr) *read = holder.unserialized != 0;
  return error;
}

}  // namespace

// A zero written with an exponent is zero at full precision too (the library's own reader is
// undefined there); the same text in a string, and other numbers, are left as written.
TEST(BoundedJson, AZeroWithAnExponentReadsAsZero) {
  rapidjson::Document doc;
  const std::string text = R"({"a": 0e308, "b": [-0.000E-5, 0e+12, 1.5e3, 10e-1], "c": "0e308 \" 0e5"})";
  ASSERT_EQ(json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, text), "");
  EXPECT_EQ(doc["a"].GetDouble(), 0.0);
  const auto& b = doc["b"];
  EXPECT_EQ(b[0].GetDouble(), 0.0);
  EXPECT_EQ(b[1].GetDouble(), 0.0);
  EXPECT_EQ(b[2].GetDouble(), 1500.0);
  EXPECT_EQ(b[3].GetDouble(), 1.0);
  EXPECT_STREQ(doc["c"].GetString(), "0e308 \" 0e5");
  // Numbers past what a writer produces, on which the full-precision reader is undefined, are
  // read at normal precision or refused, never guessed at.
  ASSERT_EQ(json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(
                doc, std::string("[184467440737095516156, 1888888888888888888888888888e-2, 0.5, 18446744073709551615, "
                                 "0.000000000000000000000000000000]")),
            "");
  EXPECT_EQ(doc[4].GetDouble(), 0.0);
  EXPECT_DOUBLE_EQ(doc[0].GetDouble(), 1.84467440737095516156e20);
  EXPECT_DOUBLE_EQ(doc[1].GetDouble(), 1.888888888888888888888888888e25);
  EXPECT_EQ(doc[2].GetDouble(), 0.5);
  EXPECT_EQ(doc[3].GetUint64(), 18446744073709551615u);
  EXPECT_NE(json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, std::string("[1e000000000000001024819115206]")), "");
  // The reader takes a number up to where it stops being one: a zero before a stray minus is
  // still a zero with a long fraction.
  // A zero is safe at full precision only while the reader's fast path scales it (22 powers of
  // ten at most); the zeros writers make stay there, so their documents keep every bit.
  for (const char* text : {"[0.000000000000000000000000000-1]", "[0.00000000000000000000000000.0000493]", "[0e23]",
                           "[0.0e-22]", "[-0.00000000000000000000000]", "[0e-0023]", "[1e1000]", "[6351e308]", "[1e-400]"})
    EXPECT_TRUE(json::NeedsNormalPrecision(text, std::strlen(text))) << text;
  const std::string tiny = "[0." + std::string(400, '0') + "2128344390]";
  EXPECT_TRUE(json::NeedsNormalPrecision(tiny.data(), tiny.size()));
  for (const char* text : {"[0, -0, 1.5, 12345678901234567, 1e308, 1.7976931348623157e308, 5e-324, \"0.000000000000000000000000\"]",
                           "{\"Start\":0.0,\"End\":-0.0}", "[0.0e0, 0e22, 0.0000000000000000000000, 0.0e-21, 0E+5]",
                           "[-241300096639970970000.0, 100000000000000000000000]"})
    EXPECT_FALSE(json::NeedsNormalPrecision(text, std::strlen(text))) << text;
  // A malformed exponent stays for the parser to refuse, at its own offset.
  EXPECT_EQ(json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, std::string("[0e]")), "invalid JSON at offset 3");
}

TEST(BoundedJson, TheLimitIsExactAndTheDocumentIsKeptBelowIt) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"arrays at the limit", NestedArrays(json::kMaxJsonNesting), true},
      {"objects at the limit", NestedObjects(json::kMaxJsonNesting), true},
      {"arrays one past", NestedArrays(json::kMaxJsonNesting + 1), false},
      // Depth comes from the deepest branch, not from the first or the last one.
      {"deep middle branch", "[1,{\"b\":" + NestedArrays(json::kMaxJsonNesting - 1) + "},[]]", false},
      {"wide but shallow", "[" + Repeat("[[1],{\"k\":[2]}],", 5000) + "0]", true},
      {"scalar", "42", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rapidjson::Document doc;
    const std::string error = json::ParseBounded(doc, c.text);
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (c.accepted) {
      EXPECT_FALSE(doc.IsNull());
    } else {
      EXPECT_NE(error.find("nested deeper than 256 levels"), std::string::npos) << error;
      EXPECT_TRUE(doc.IsNull());
    }
  }
  rapidjson::Document doc;
  EXPECT_NE(json::ParseBounded(doc, std::string("[1,")), "");
  EXPECT_EQ(json::ParseBounded(doc, std::string(R"({"x":[1,2.5,"s"]})")), "");
  EXPECT_EQ(doc["x"][2].GetString(), std::string("s"));
}

// The depth is measured before the parse: a text that only opens arrays costs its own bytes,
// not a parsed document or a parse stack many times its size.
TEST(BoundedJson, ADeepTextIsRefusedBeforeItTakesMemory) {
  const std::string text = Repeat("[", 16u << 20);
  const long grown = PeakRssGrowthKiB([&] {
    rapidjson::Document doc;
    return json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, text) == "JSON nested deeper than 256 levels";
  });
  EXPECT_GE(grown, 0) << "accepted, refused with another message, or the child died";
  EXPECT_LT(grown, 4 * 1024) << "KiB";
  // Brackets in strings and escaped quotes do not count.
  rapidjson::Document doc;
  const std::string inStrings = "[\"" + Repeat("[", 1000) + "\\\"" + Repeat("{", 1000) + "\"," + NestedArrays(200) + "]";
  EXPECT_EQ(json::ParseBounded(doc, inStrings), "");
}

// A value takes some fifty bytes parsed however short its text: the count is known before the
// parse, and a text holding too many is refused before it takes memory.
TEST(BoundedJson, ATextOfTooManyValuesIsRefusedBeforeItTakesMemory) {
  SKIP_PEAK_BOUND_UNDER_THREAD_SANITIZER();
  const std::pair<const char*, size_t> counts[] = {
      {"42", 1}, {"[1,2,3]", 4}, {R"({"a":[1,2],"b":"x,:[{"})", 7}, {"[[],{}]", 5}, {R"(["\"",1])", 3},
  };
  for (const auto& [text, values] : counts) EXPECT_EQ(json::ScanJsonText(text, std::strlen(text)).values, values) << text;

  const std::string text = "[" + Repeat("0,", json::kMaxJsonValues) + "0]";
  const long grown = PeakRssGrowthKiB([&] {
    rapidjson::Document doc;
    return json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, text) ==
           "JSON holding more than " + std::to_string(json::kMaxJsonValues) + " values";
  });
  EXPECT_GE(grown, 0) << "accepted, refused with another message, or the child died";
  EXPECT_LT(grown, 4 * 1024) << "KiB";
}

// A file from outside (a plug-in's description, a preset) larger than the limit is refused
// unread, with a plain reason; the program's own stores (settings, library, backup) read back
// whatever the program wrote.
TEST(JsonFiles, OnlyFilesFromOutsideAreRefusedAboveTheLimit) {
  TempFolder folder;
  // Valid JSON of exactly size bytes: an object padded with white space.
  auto padded = [](size_t size) {
    std::string text = R"({"name":"ok"})";
    return text + std::string(size - text.size(), ' ');
  };
  using Origin = SerializationBase::FileOrigin;
  struct Loader {
    const char* name;
    bool ownStore;
    // The error text; empty when the text was read.
    std::function<std::string(const std::string& text)> read;
  };
  const Loader loaders[] = {
      {"plain file", false, [&](const std::string& text) { return LoadHolder(folder, text, false); }},
      {"crash-safe file", false, [&](const std::string& text) { return LoadHolder(folder, text, true); }},
      {"plug-in file", false,
       [&](const std::string& text) -> std::string {
         rapidjson::Document doc;
         try {
           return ReadPluginJsonFile(folder.Write("plugin.json", text), doc) ? "" : "parse error";
         } catch (const BVException& e) {
           return e.what();
         }
       }},
      {"own plain store", true,
       [&](const std::string& text) { return LoadHolder(folder, text, false, nullptr, Origin::OwnStore); }},
      {"own crash-safe store", true,
       [&](const std::string& text) { return LoadHolder(folder, text, true, nullptr, Origin::OwnStore); }},
      {"configuration store", true,
       [&](const std::string& text) -> std::string {
         std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
         store->Load(folder.Write("config.json", text));
         // An unreadable store loads empty.
         return store->GetString("name", "") == "ok" ? "" : "the store loaded empty";
       }},
  };
  for (const Loader& loader : loaders) {
    SCOPED_TRACE(loader.name);
    EXPECT_EQ(loader.read(padded(json::kMaxJsonFileBytes)), "");
    const std::string error = loader.read(padded(json::kMaxJsonFileBytes + 1));
    if (loader.ownStore) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find("the file is too large"), std::string::npos) << error;
    }
  }
}

TEST(DeepJson, EveryLoaderRefusesItWithoutCrashing) {
  TempFolder folder;
  // Each loader is handed the text in the way it reads it and says whether it refused it.
  struct Loader {
    const char* name;
    std::function<bool(const std::string& text)> refuses;
  };
  const Loader loaders[] = {
      {"plain file",
       [&](const std::string& text) {
         bool read = false;
         return LoadHolder(folder, text, false, &read).rfind("Invalid json file", 0) == 0 && !read;
       }},
      {"crash-safe file",
       [&](const std::string& text) {
         bool read = false;
         return !LoadHolder(folder, text, true, &read).empty() && !read;
       }},
      {"configuration store",
       [&](const std::string& text) {
         const std::string path = folder.Write("config.json", text);
         std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
         // An unreadable store loads empty.
         return store->Load(path) && store->GetString("any", "fallback") == "fallback";
       }},
      {"plug-in file",
       [&](const std::string& text) {
         rapidjson::Document doc;
         return !ReadPluginJsonFile(folder.Write("plugin.json", text), doc);
       }},
      {"package file list",
       [&](const std::string& text) {
         LzmaTask task("p.brp", "", LzmaTask::DECOMPRESS);
         try {
           task.ParseFileList(text);
         } catch (const BVException&) {
           return task.GetFileList().empty();
         }
         return false;
       }},
      {"lottie animation", [&](const std::string& text) { return canvas::LottieAnimation::FromData(text) == nullptr; }},
  };
  for (const DeepText& deep : DeepTexts()) {
    for (const Loader& loader : loaders) {
      SCOPED_TRACE(std::string(loader.name) + " / " + deep.name);
      EXPECT_TRUE(loader.refuses(deep.text));
    }
  }
}
