#include "Base/CJsonConfigurations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/CrashSafeFile.h"
#include "Base/LogSink.h"
#include "support/HostileStores.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> g_warnings;
void CaptureWarnings(void*, int level, const char* text, const char*, int, void*) {
  if (level == LOG_WARN) g_warnings.push_back(text);
}

class CJsonConfigurationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_warnings.clear();
    SetLogCallback(&CaptureWarnings);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  void TearDown() override {
    SetLogCallback(nullptr);
    ReleaseLog();
  }

  // A store loaded from a file holding text (no file for a null text).
  std::unique_ptr<CJsonConfigurations> LoadStore(const char* text) {
    if (text != nullptr) folder.Write("config.json", text);
    std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
    EXPECT_TRUE(store->Load(path));
    return store;
  }
  // What a save writes.
  std::string Saved(CJsonConfigurations& store) {
    EXPECT_TRUE(store.Save());
    return TempFolder::Read(path);
  }

  TempFolder folder;
  const std::string path = folder / "config.json";
};

TEST_F(CJsonConfigurationsTest, KeyPathsBuildNestedObjectsAndNeverReplaceAnObject) {
  auto store = LoadStore(nullptr);
  EXPECT_TRUE(store->SetInt("a/b/c", 5));
  EXPECT_FALSE(store->SetInt("a/b", 1));           // b holds an object
  EXPECT_FALSE(store->SetString("a/b/c/d", "x"));  // c is not an object
  EXPECT_TRUE(store->SetInt("a//e", 6));           // an empty piece is a key
  EXPECT_TRUE(store->SetInt("/f", 7));
  EXPECT_TRUE(store->SetInt("g/", 8));             // the trailing piece is no key
  EXPECT_FALSE(store->SetInt("", 9));              // the empty path names nothing
  EXPECT_EQ(Saved(*store), R"({"a":{"b":{"c":5},"":{"e":6}},"":{"f":7},"g":8})");

  EXPECT_EQ(store->GetInt("g", 0), 8);
  EXPECT_TRUE(store->HasKey("a/b"));
  EXPECT_TRUE(store->HasKey("a/b/c"));
  EXPECT_FALSE(store->HasKey("a/b/c/d"));
  EXPECT_FALSE(store->HasKey("a/x"));
  EXPECT_FALSE(store->HasKey(""));
}

TEST_F(CJsonConfigurationsTest, GettersStoreTheirDefaultsWhereNothingUsableIsStored) {
  auto store = LoadStore(R"({"name":"old","flag":false,"obj":{"x":1}})");
  EXPECT_EQ(store->GetInt("k", 7), 7);                        // missing: stored
  EXPECT_EQ(store->GetInt("name", 7), 7);                     // a string stays
  EXPECT_EQ(store->GetString("obj", "dflt"), "dflt");         // an object stays
  EXPECT_EQ(store->GetInt("obj", 3), 3);
  EXPECT_EQ(store->GetBool("flag", true), false);
  EXPECT_TRUE(store->SetBool("flag", true));                  // booleans are one type
  EXPECT_FALSE(store->SetString("flag", "yes"));
  EXPECT_EQ(store->GetString("name", "dflt"), "old");
  EXPECT_EQ(store->GetDouble("deep/ratio", 0.25), 0.25);
  EXPECT_EQ(Saved(*store), R"({"name":"old","flag":true,"obj":{"x":1},"k":7,"deep":{"ratio":0.25}})");
}

TEST_F(CJsonConfigurationsTest, StoredNumbersAreReadInEitherFormAndLeftAsTheyAre) {
  auto store = LoadStore(R"({"whole":3,"fraction":5.0,"half":5.5,"huge":10000000000})");
  EXPECT_EQ(store->GetDouble("whole", 1.5), 3.0);
  EXPECT_EQ(store->GetInt("fraction", 7), 5);
  EXPECT_EQ(store->GetInt("half", 7), 7);  // no int, but the user's value is kept
  EXPECT_EQ(store->GetInt("huge", 7), 7);
  EXPECT_EQ(store->GetDouble("huge", 1.0), 1e10);
  EXPECT_EQ(Saved(*store), R"({"whole":3,"fraction":5.0,"half":5.5,"huge":10000000000})");
  // Numbers are one type for the setters.
  EXPECT_TRUE(store->SetDouble("whole", 2.5));
  EXPECT_TRUE(store->SetInt("fraction", 4));
  EXPECT_EQ(Saved(*store), R"({"whole":2.5,"fraction":4,"half":5.5,"huge":10000000000})");
}

TEST_F(CJsonConfigurationsTest, StringListsAppendWhatIsStoredOrStoreTheDefaults) {
  auto store = LoadStore(R"({"list":["a",1,"b"],"empty":[],"text":"x"})");
  std::vector<std::string> values{"keep"};
  EXPECT_TRUE(store->GetStringList("list", values));
  EXPECT_EQ(values, (std::vector<std::string>{"keep", "a", "b"}));

  std::vector<std::string> none;
  EXPECT_FALSE(store->GetStringList("empty", none));
  EXPECT_FALSE(store->GetStringList("text", none));
  EXPECT_FALSE(store->GetStringList("missing", none));
  EXPECT_FALSE(store->HasKey("missing"));

  std::vector<std::string> defaults{"d1", "d2"};
  EXPECT_TRUE(store->GetStringList("fresh", defaults));
  EXPECT_EQ(defaults.size(), 2u);
  EXPECT_TRUE(store->SetStringList("empty", {"e"}));
  EXPECT_EQ(Saved(*store), R"({"list":["a",1,"b"],"empty":["e"],"text":"x","fresh":["d1","d2"]})");
}

TEST_F(CJsonConfigurationsTest, MembersKeepTheirOrderThroughSetsRemovesAndSaves) {
  auto store = LoadStore(R"({"zeta":1,"alpha":"a","mid":{"y":true,"x":false},"last":2.5})");
  EXPECT_TRUE(store->SetString("alpha", "b"));
  EXPECT_TRUE(store->SetBool("mid/w", true));
  EXPECT_TRUE(store->Remove("zeta"));
  EXPECT_FALSE(store->Remove("zeta"));
  EXPECT_TRUE(store->SetInt("new", 1));
  EXPECT_EQ(Saved(*store), R"({"alpha":"b","mid":{"y":true,"x":false,"w":true},"last":2.5,"new":1})");

  // Remove takes the key as a whole root member name, without splitting it.
  std::unique_ptr<CJsonConfigurations> raw(CJsonConfigurations::Create());
  folder.Write("raw.json", R"({"a/b":1,"a":{"b":2}})");
  raw->Load(folder / "raw.json");
  EXPECT_TRUE(raw->Remove("a/b"));
  EXPECT_EQ(raw->GetInt("a/b", 0), 2);
}

TEST_F(CJsonConfigurationsTest, BeforeTheFirstLoadNothingIsStoredOrWritten) {
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  EXPECT_FALSE(store->SetInt("k", 1));
  EXPECT_EQ(store->GetInt("k", 4), 4);
  EXPECT_FALSE(store->HasKey("k"));
  EXPECT_TRUE(store->Remove("k"));
  std::vector<std::string> list{"x"};
  EXPECT_FALSE(store->GetStringList("l", list));
  EXPECT_FALSE(store->Save());
  EXPECT_EQ(store->GetPath(), "");
  EXPECT_FALSE(SerializationBase::FileExists(path));
}

TEST_F(CJsonConfigurationsTest, AnUnreadableFileIsLoggedAndGivesAnEmptyStore) {
  for (const char* text : {"{\"a\":1,}", "[1,2]", ""}) {
    SCOPED_TRACE(text);
    g_warnings.clear();
    auto store = LoadStore(text);
    EXPECT_FALSE(store->HasKey("a"));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0].rfind("loading " + path + " failed : ", 0), 0u) << g_warnings[0];
  }
}

// The file goes aside whole, in either form, under a dated name beside it, before a save could
// replace it; the notice says what and where, and a second unreadable file keeps the first.
TEST_F(CJsonConfigurationsTest, AnUnreadableFileIsKeptAsideBeforeTheNextSaveReplacesIt) {
  const std::string damaged = "{\"a\":1,}";
  std::vector<std::string> kept;
  for (bool crashSafe : {false, true, false}) {
    SCOPED_TRACE(crashSafe ? "crash-safe" : "plain");
    SerializationBase::Remove(path);
    if (crashSafe) CrashSafeFile().Save(path, damaged.data(), damaged.size());
    auto store = LoadStore(crashSafe ? nullptr : damaged.c_str());
    StoreNotice notice;
    ASSERT_TRUE(store->TakeUnreadNotice(notice));
    EXPECT_FALSE(store->TakeUnreadNotice(notice)) << "taken once";
    EXPECT_EQ(notice.what, "Your settings");
    EXPECT_NE(notice.reason.find("Invalid json file"), std::string::npos) << notice.reason;
    EXPECT_EQ(notice.keptPath.rfind(path + ".unreadable-", 0), 0u) << notice.keptPath;
    EXPECT_FALSE(SerializationBase::FileExists(path));
    store->SetInt("b", 2);
    EXPECT_EQ(Saved(*store), "{\"b\":2}");
    // The kept file reads back as it was, in its own form.
    if (crashSafe) {
      size_t length = 0;
      auto bytes = CrashSafeFile().Load(notice.keptPath, &length);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), damaged);
    } else {
      EXPECT_EQ(TempFolder::Read(notice.keptPath), damaged);
    }
    kept.push_back(notice.keptPath);
  }
  EXPECT_NE(kept[0], kept[2]) << "the second keeps the first";
  EXPECT_EQ(TempFolder::Read(kept[0]), damaged);
  // A store that read its file has nothing to tell.
  auto read = LoadStore("{\"c\":3}");
  StoreNotice none;
  EXPECT_FALSE(read->TakeUnreadNotice(none));
}

// What no writer of ours makes, at the settings' place: the load ends at once, the store goes
// aside whole under its dated name, the notice says why in plain words, and the settings start
// afresh beside it.
TEST_F(CJsonConfigurationsTest, AStoreNoWriterOfOursMakesIsRefusedAtOnceAndKeptAside) {
  for (const HostileStore& hostile : HostileStores(R"({"a":1})")) {
    SCOPED_TRACE(hostile.name);
    hostile.make(path);
    std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), folder.Path(), [&] { store->Load(path); }));
    EXPECT_FALSE(store->HasKey("a"));
    StoreNotice notice;
    ASSERT_TRUE(store->TakeUnreadNotice(notice));
    EXPECT_NE(notice.reason.find(hostile.reason), std::string::npos) << notice.reason;
    EXPECT_EQ(notice.keptPath.rfind(path + ".unreadable-", 0), 0u) << notice.keptPath;
    EXPECT_FALSE(SerializationBase::FileExists(path));
    store->SetInt("b", 2);
    EXPECT_EQ(Saved(*store), "{\"b\":2}");
    SerializationBase::Remove(path);
  }
}

// Memory running out while the settings are read is one more reason they cannot be read.
TEST_F(CJsonConfigurationsTest, RunningOutOfMemoryKeepsTheStoreAsideAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves terabytes of address space, which an address-space limit "
                  "cannot bound, and its operator new ends the process instead of throwing";
#endif
  folder.Write("config.json", "{}");
  std::filesystem::resize_file(path, 128u << 20);  // a hole: no disk, but the read wants the memory
  const long grown = PeakRssGrowthKiB([&] {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
    std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
    store->Load(path);
    StoreNotice notice;
    return store->TakeUnreadNotice(notice) && notice.reason == "there was not enough memory to read it" &&
           !notice.keptPath.empty();
  });
  EXPECT_GE(grown, 0) << "not refused for memory, or the load threw";
}

TEST_F(CJsonConfigurationsTest, ASettingsFileKeptOnlyInCrashSafeFormLoadsAndStaysSafe) {
  const std::string settings = R"({"PlayerMaxW":1920,"hwDec":true})";
  CrashSafeFile().Save(path, settings.data(), settings.size());
  ASSERT_FALSE(std::filesystem::exists(path));

  auto store = LoadStore(nullptr);
  EXPECT_EQ(store->GetInt("PlayerMaxW", 0), 1920);
  EXPECT_TRUE(store->SetInt("threads", 4));
  ASSERT_TRUE(store->Save());
  EXPECT_FALSE(std::filesystem::exists(path));

  size_t length = 0;
  auto payload = CrashSafeFile().Load(path, &length);
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(payload.get()), length),
            R"({"PlayerMaxW":1920,"hwDec":true,"threads":4})");
}

TEST_F(CJsonConfigurationsTest, AFailedSaveIsLoggedAndReportedAsFalse) {
  // A regular file where the folder should be: no one can create the configuration under it.
  const std::string blocked = folder.Write("plain.txt", "x") + "/config.json";
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(blocked);
  EXPECT_TRUE(store->SetInt("k", 1));
  EXPECT_FALSE(store->Save());
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0].rfind("failed to " + blocked + " : ", 0), 0u) << g_warnings[0];
  EXPECT_EQ(store->GetInt("k", 0), 1);
}

TEST_F(CJsonConfigurationsTest, ManyThreadsCanUseOneStore) {
  auto store = LoadStore(nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      const std::string key = "thread" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        store->SetInt(key + "/n", i);
        store->GetInt(key + "/m", i);
        store->HasKey("thread0/n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(store->GetInt("thread" + std::to_string(t) + "/n", -1), 199);
}

}  // namespace
