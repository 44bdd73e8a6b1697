/*
 * Checks how SerializationBase turns objects into JSON text and files and back. A subclass
 * supplies Serialize and Unserialize; the base class does the writing, parsing, choice of file
 * form and error reporting around them. A path can exist as a plain file and as a crash-safe
 * folder named with ".d" added, and the tests fix which of the two is read, written and removed.
 * They also require exact round trips for doubles and for names that are not UTF-8, and unchanged
 * files after a failed save.
 */
#include "Base/SerializationBase.h"

#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "Base/BVException.h"
#include "Base/CrashSafeFile.h"
#include "fs/NameBytes.h"
#include "support/TempFolder.h"

namespace {

// A small persistent object: a name, a double and an integer.
class Sample : public SerializationBase {
 public:
  // The value's memory comes from doc's allocator, so it must not outlive doc. The name is copied
  // into that allocator and does not point into this object.
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    if (empty) return value;
    value.AddMember("name", rapidjson::Value(name.c_str(), doc.GetAllocator()), doc.GetAllocator());
    value.AddMember("ratio", ratio, doc.GetAllocator());
    value.AddMember("count", count, doc.GetAllocator());
    return value;
  }
  // Counts the call before anything can throw, so a test can tell a failed parse from a failed
  // read. The foreign exception comes ahead of the content checks and therefore does not depend on
  // the file.
  void Unserialize(const rapidjson::Value& value) override {
    ++unserializeCalls;
    if (throwForeign) throw std::runtime_error("not ours");
    // The order matters: HasMember needs an object, and operator[] needs a member that exists. The
    // numbers below are read without such a check, so a file with a name must also have a ratio
    // and a count.
    if (!value.IsObject() || !value.HasMember("name") || !value["name"].IsString()) {
      throw SerializationException("<name> not found", "Unserialize", __FILE__, __LINE__);
    }
    name = value["name"].GetString();
    // Records the kind the parser saw, because GetDouble would also accept an integer and hide a
    // lost ".0".
    ratioIsDouble = value["ratio"].IsDouble();
    ratio = value["ratio"].GetDouble();
    countIsInt = value["count"].IsInt();
    count = value["count"].IsInt() ? value["count"].GetInt() : -1;
  }

  std::string name = "clip";
  double ratio = 5.0;
  int count = 3;
  bool empty = false;
  bool throwForeign = false;
  bool ratioIsDouble = false;
  bool countIsInt = false;
  int unserializeCalls = 0;
};

class SerializationBaseTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(SerializationBaseTest, JsonIsCompactAndDoublesKeepAFractionOrExponent) {
  Sample sample;
  // The ".0" is what makes 5.0 read back as a double and not as an integer; 1e300 needs none, as
  // its exponent does the same.
  EXPECT_EQ(sample.ToJsonString(), R"({"name":"clip","ratio":5.0,"count":3})");
  sample.ratio = 1e300;
  EXPECT_EQ(sample.ToJsonString(), R"({"name":"clip","ratio":1e300,"count":3})");
  sample.empty = true;
  EXPECT_EQ(sample.ToJsonString(), "{}");
}

TEST_F(SerializationBaseTest, APlainFileRoundTripsAndNumbersKeepTheirKind) {
  const std::string path = folder / "sample.json";
  Sample written;
  written.name = "große Datei";
  written.SaveFile(path);
  EXPECT_EQ(written.GetFilePath(), path);
  // Where no crash-safe form exists, a plain save must not create one.
  EXPECT_FALSE(CrashSafeFile::Exists(path));

  Sample read;
  // Cleared because a new Sample already has a name, so the value checked below must come from the
  // file.
  read.name.clear();
  read.Load(path);
  EXPECT_EQ(read.name, "große Datei");
  EXPECT_TRUE(read.ratioIsDouble);
  EXPECT_TRUE(read.countIsInt);
  EXPECT_EQ(read.GetFilePath(), path);
}

// A file name that is not UTF-8 is written as JSON escapes, so that the store stays UTF-8, and
// reads back byte for byte, from either form; a store written before, with the raw bytes, reads as
// it stands. The escapes reach every string, member names and nested ones too.
TEST_F(SerializationBaseTest, NamesThatAreNotUtf8ReadBackByteForByte) {
  // The third name holds the three bytes ED B3 A9, which encode U+DCE9, the very code unit that
  // stands for the single byte E9 in an escape. It must return as three bytes, not as one. The
  // last name is valid UTF-8 and has to pass through untouched.
  const std::string cases[] = {
      "/media/\xe9t\xe9 latin1.mp4",
      "a quote \" a backslash \\ a tab \t and \xff",
      "\xed\xb3\xa9 is a surrogate's own form, \xc0\xaf an overlong slash, \xe2\x82 cut",
      "UTF-8 stays as it is: \xc3\xa9t\xc3\xa9 \xef\xbf\xbd",
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    Sample written;
    written.name = name;
    const std::string text = written.ToJsonString();
    EXPECT_TRUE(names::IsUtf8(text.data(), text.size())) << text;
    written.SaveFile(folder / "plain.json");
    written.SaveCrashSafe(folder / "safe.json");
    for (const char* file : {"plain.json", "safe.json"}) {
      Sample read;
      read.Load(folder / file);
      EXPECT_EQ(read.name, name) << file;
    }
  }
  Sample latin;
  latin.name = cases[0];
  EXPECT_EQ(latin.ToJsonString(), R"({"name":"/media/\udce9t\udce9 latin1.mp4","ratio":5.0,"count":3})");

  Sample old;
  old.Load(folder.Write("old.json", "{\"name\":\"/media/\xe9t\xe9 latin1.mp4\",\"ratio\":1.0,\"count\":1}"));
  EXPECT_EQ(old.name, cases[0]);

  rapidjson::Document doc;
  doc.Parse(R"({"\udce9":[{"k":"\udcff\udc80"}]})");
  ASSERT_FALSE(doc.HasParseError());
  // Works on the parsed tree in place. The escape in the member name has to be restored too, or
  // the lookup by the raw byte would find nothing.
  names::RestoreNameBytes(doc);
  ASSERT_TRUE(doc.HasMember("\xe9"));
  EXPECT_EQ(std::string(doc["\xe9"][0]["k"].GetString()), "\xff\x80");
}

TEST_F(SerializationBaseTest, DoublesReadBackBitForBit) {
  // Durations like these lose their last bit under RapidJSON's default number parsing.
  for (double value : {39837.051216532396, 93033.815428852249, 18324.945331891402, 0.1, 1e-300}) {
    Sample written;
    written.ratio = value;
    Sample read;
    read.Parse(written.ToJsonString());
    // An exact comparison, with no tolerance for a last-bit difference.
    EXPECT_EQ(read.ratio, value) << written.ToJsonString();
  }
}

// A series of doubles beside a zero, as the writer writes every zero double ("Start":0.0 in a
// task): a zero like that must not send the whole document to the less exact reader.
class Series : public SerializationBase {
 public:
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("Start", 0.0, doc.GetAllocator());
    rapidjson::Value list(rapidjson::kArrayType);
    for (double v : values) list.PushBack(v, doc.GetAllocator());
    // AddMember moves the list into value and leaves list null, so it must be filled before this
    // call.
    value.AddMember("Values", list, doc.GetAllocator());
    value.AddMember("End", -0.0, doc.GetAllocator());
    return value;
  }
  // Reads the series alone; Start and End exist to put zeros of both signs into the text.
  void Unserialize(const rapidjson::Value& value) override {
    values.clear();
    for (const auto& v : value["Values"].GetArray()) values.push_back(v.GetDouble());
  }
  std::vector<double> values;
};

TEST_F(SerializationBaseTest, DoublesBesideAZeroReadBackBitForBit) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20261218);
  Series written;
  while (written.values.size() < 20000) {
    // Any normal double, of every magnitude, and durations in milliseconds. Not subnormals: a
    // library of the process turns on denormals-are-zero, and the writer then takes a negative
    // one for zero when it decides on the sign.
    const uint64_t bits = random();
    double value;
    // Copies the bit pattern, so that the exponent varies over its whole range. A numeric
    // conversion would give large whole numbers only.
    std::memcpy(&value, &bits, sizeof value);
    // Also keeps out zeros, infinities and NaN; the last two cannot be written as JSON.
    if (std::isnormal(value)) written.values.push_back(value);
    // The shift leaves 53 random bits, the precision of a double. Scaling by 2^-53 gives a
    // fraction from 0 up to but not including 1, and 86400000 ms is one day.
    written.values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * 86400000.0);
  }
  const std::string path = folder / "series.json";
  written.SaveFile(path);
  // Makes sure the text really has the zero this test is about.
  ASSERT_NE(std::string::npos, written.ToJsonString().find("\"Start\":0.0,"));
  Series read;
  read.Load(path);
  ASSERT_EQ(read.values.size(), written.values.size());
  size_t differing = 0;
  for (size_t i = 0; i < written.values.size(); ++i) {
    // Compares bytes because == would treat 0.0 and -0.0 as equal. Differences are counted, so a
    // bad reader gives one failure and not thousands.
    if (std::memcmp(&read.values[i], &written.values[i], sizeof(double)) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "of " << written.values.size();
}

// An empty file is turned away in Load itself, the others in Parse. Comments, trailing commas and
// NaN count as errors, so the parser's relaxed modes must stay off.
TEST_F(SerializationBaseTest, BadFilesAreRejectedWithTheirFunction) {
  struct Case {
    const char* name;
    const char* text;
    const char* function;
  };
  const Case cases[] = {
      {"empty", "", "Load"},
      {"open brace", "{", "Parse"},
      {"comment", "{\"name\":\"a\"} // note", "Parse"},
      {"trailing comma", "{\"name\":\"a\",}", "Parse"},
      {"NaN", "{\"name\":\"a\",\"ratio\":NaN}", "Parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(std::string(c.name) + ".json", c.text);
    Sample sample;
    try {
      sample.Load(path);
      ADD_FAILURE() << "no exception";
    } catch (const BVException& e) {
      EXPECT_EQ(e.Message(), "Invalid json file");
      EXPECT_EQ(e.Function(), c.function);
      // Failures inside the parse come back as a plain BVException.
      if (std::string(c.function) == "Parse") {
        // typeid on the reference gives the type of the thrown object, so a derived exception
        // would fail here although the catch accepts it.
        EXPECT_EQ(typeid(e), typeid(BVException));
      }
    }
    // Parsing must fail before Unserialize runs, so a bad file cannot leave the object half
    // filled.
    EXPECT_EQ(sample.unserializeCalls, 0);
    // The file was closed on the way out, so the same object loads again.
    folder.Write(std::string(c.name) + ".json", R"({"name":"ok","ratio":1.5,"count":2})");
    sample.Load(path);
    EXPECT_EQ(sample.name, "ok");
  }
}

TEST_F(SerializationBaseTest, LoadFailuresKeepTheirMessages) {
  Sample sample;
  EXPECT_THROW(sample.Load(folder / "missing.json"), FileOperations::FileException);

  // Valid JSON without a name: the parse succeeds and the error comes from Unserialize, whose
  // message and function must survive the trip through Load.
  const std::string path = folder.Write("other.json", R"({"title":"x"})");
  try {
    sample.Load(path);
    FAIL() << "no exception";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Message(), "<name> not found");
    EXPECT_EQ(e.Function(), "Unserialize");
  }

  // An exception of a type outside the engine is replaced by a SerializationException that names
  // Load, so callers need not handle foreign types.
  sample.throwForeign = true;
  try {
    sample.Load(path);
    FAIL() << "no exception";
  } catch (const SerializationException& e) {
    EXPECT_EQ(e.Message(), "Unknow Error");
    EXPECT_EQ(e.Function(), "Load");
  }
}

TEST_F(SerializationBaseTest, TheCrashSafeFormWinsOverThePlainFile) {
  const std::string path = folder.Write("both.json", R"({"name":"plain","ratio":1.0,"count":1})");
  Sample safe;
  safe.name = "safe";
  safe.SaveCrashSafe(path);
  EXPECT_TRUE(CrashSafeFile::Exists(path));

  Sample read;
  read.Load(path);
  EXPECT_EQ(read.name, "safe");

  // A plain save of the path now goes to a new crash-safe generation.
  safe.name = "newer";
  safe.SaveFile(path);
  // The plain file keeps its old content and is now out of date; reading it directly would miss
  // the newer data.
  EXPECT_EQ(TempFolder::Read(path), R"({"name":"plain","ratio":1.0,"count":1})");
  read.Load(path);
  EXPECT_EQ(read.name, "newer");
  read.name.clear();
  read.AtomicLoad(path);
  EXPECT_EQ(read.name, "newer");
}

TEST_F(SerializationBaseTest, ACrashSafeFolderWithoutAValidSlotHasNoData) {
  const std::string path = folder / "broken.json";
  folder.Write("broken.json.d/a", "not a slot");
  // The folder alone makes the path count as existing, even with no slot that can be read.
  EXPECT_TRUE(SerializationBase::FileExists(path));
  Sample sample;
  try {
    sample.Load(path);
    FAIL() << "no exception";
  } catch (const SerializationException& e) {
    EXPECT_EQ(e.Message(), "No valid crash-safe data");
    EXPECT_EQ(e.Function(), "AtomicLoad");
  }
}

TEST_F(SerializationBaseTest, AnObjectThatCannotBeWrittenLeavesTheFilesAsTheyWere) {
  const std::string plain = folder / "plain.json";
  const std::string safe = folder / "safe.json";
  Sample sample;
  sample.SaveFile(plain);
  sample.SaveCrashSafe(safe);
  const std::string before = TempFolder::Read(plain);

  // JSON has no NaN. The whole text comes back empty instead of cut off, and both saves must throw
  // before they touch a file.
  sample.ratio = std::nan("");
  EXPECT_EQ(sample.ToJsonString(), "");
  EXPECT_THROW(sample.SaveFile(plain), SerializationException);
  EXPECT_THROW(sample.SaveCrashSafe(safe), SerializationException);
  EXPECT_EQ(TempFolder::Read(plain), before);

  Sample read;
  read.Load(safe);
  EXPECT_EQ(read.ratio, 5.0);
}

TEST_F(SerializationBaseTest, RemoveTakesBothFormsAndReportsWhatItCouldNotRemove) {
  const std::string path = folder / "gone.json";
  EXPECT_FALSE(SerializationBase::FileExists(path));
  SerializationBase::Remove(path);  // nothing there: no error

  Sample sample;
  sample.SaveFile(path);
  sample.SaveCrashSafe(path);
  SerializationBase::Remove(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".d"));
  EXPECT_FALSE(SerializationBase::FileExists(path));

  // A non-empty folder at the path cannot be removed as a file.
  const std::string busy = folder / "busy.json";
  // Writing a file below busy.json makes busy.json itself a folder.
  folder.Write("busy.json/inner", "x");
  try {
    SerializationBase::Remove(busy);
    FAIL() << "no exception";
  } catch (const SerializationException& e) {
    EXPECT_EQ(e.Function(), "Remove");
    // rfind with position 0 tests for a prefix; what follows the prefix is left open.
    EXPECT_EQ(e.Message().rfind("Removing normal file failed: ", 0), 0u) << e.Message();
  }
}

}  // namespace
