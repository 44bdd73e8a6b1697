/*
 * Loads real shared libraries and in-process entry functions through the plug-in manager, and
 * checks registration, progress reports, refusals and the running of exit functions. The test
 * library talks back through invoke services: it asks for mode_ to learn how to behave and reports
 * its exit into exits_. SetUp installs these services, since they must exist before a library is
 * entered. Tests that check exits destroy the manager themselves, and TearDown takes care of
 * whatever remains.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/BVException.h"
#include "PluginManager/Plugin.h"
#include "PluginManager/PluginLibrary.h"
#include "PluginManager/PluginLoadingProgress.h"
#include "PluginManager/PluginManager.h"
#include "TestPluginManager.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Holds copies of what one progress callback saw, so a test can examine the reports after the scan
// without keeping the progress object.
struct Report {
  int progress;
  int current;
  int total;
  std::string path;
  std::string message;
};

// An exit function is a bare function pointer without a context argument, so its calls can only be
// counted in a global. SetUp resets the count for each fixture test.
int g_builtinExits = 0;
int32_t BuiltinExit() {
  ++g_builtinExits;
  return 0;
}
PluginExitFunction BuiltinEntry(const PluginPlatformServices* services) {
  // Static, so the record stays valid after the entry function has returned.
  static PluginRegisterParams params{"builtin", "", "", 1, 0, nullptr, nullptr};
  // The platform pointer from the services is handed back with each registration. The returned
  // function pointer is what runs when the library is let go.
  services->registerPlugin("builtin", "one", &params, services->platform);
  return &BuiltinExit;
}
PluginExitFunction NullEntry(const PluginPlatformServices*) { return nullptr; }
// Throws before registering anything, so a failed attempt leaves no plug-in behind.
PluginExitFunction ThrowingEntry(const PluginPlatformServices*) {
  throw PluginManagerException("entry failed", "initPlugin", __FILE__, __LINE__);
}

class PluginLoadingTest : public PluginManagerFixture {
 protected:
  void SetUp() override {
    PluginManagerFixture::SetUp();
    g_builtinExits = 0;
    // The service reads mode_ when the library asks for it, so a test has to set mode_ before it
    // loads the library.
    Manager().AddInvokeService("TestPluginMode", [this](void* data) {
      *static_cast<int32_t*>(data) = mode_;
      return 0;
    });
    Manager().AddInvokeService("TestPluginExit", [this](void* data) {
      // The name is copied into a string at once, because the text may belong to a library that is
      // about to be unloaded.
      exits_.push_back(static_cast<const char*>(data));
      return 0;
    });
  }
  void TearDown() override {
    // Exit functions write into exits_ through the service above. They must run here, while this
    // class's members still exist, and not in the base destructor, which runs after those members
    // are gone.
    PluginManagerFixture::TearDown();  // runs the remaining exit functions
  }

  // Has to be called before the load it should observe. It also changes how a folder scan treats
  // failures: they arrive as report messages and are no longer logged.
  void CollectReports() {
    Manager().Initialize(
        [this](const ProgressBase* base, void*) {
          auto* progress = dynamic_cast<const PluginLoadingProgress*>(base);
          EXPECT_NE(progress, nullptr);
          int current = 0, total = 0;
          base->GetCounts(current, total);
          reports_.push_back({base->GetProgress(), current, total, progress->GetLibraryPath(), base->GetMessage()});
          return true;
        },
        nullptr);
  }
  // A copy of a fixture library; safe permissions unless told otherwise.
  std::string CopyLibrary(const std::string& source, const std::string& name) {
    std::string target = folder_ / name;
    fs::create_directories(fs::path(target).parent_path());
    // The copy may take over the permission bits of the source, so the mode is set afterwards.
    // Otherwise a group-writable build folder could get the library refused.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    return target;
  }
  // The test plug-in registers under the name of its file, so each copy is a separate library with
  // a plug-in name of its own, such as "a.so".
  std::string CopyTestPlugin(const std::string& name) { return CopyLibrary(ZENTIQ_TEST_PLUGIN_PATH, name); }
  std::string Describe(const std::vector<Report>& reports) {
    std::string text;
    for (const Report& r : reports)
      text += StringFormat("%d %d/%d %s [%s]\n", r.progress, r.current, r.total, r.path.c_str(), r.message.c_str());
    return text;
  }

  TempFolder folder_;
  int32_t mode_ = 0;
  std::vector<std::string> exits_;
  std::vector<Report> reports_;
};

TEST_F(PluginLoadingTest, ABuiltInLibraryRegistersThroughTheRecordAndExitsWithTheManager) {
  // No file is involved: the entry function is passed directly and "Builtin" serves as the
  // library's path.
  Manager().InitPluginLibrary("Builtin", &BuiltinEntry, nullptr);
  EXPECT_EQ(Manager().registered, std::vector<std::string>{"builtin/one"});
  EXPECT_EQ(g_builtinExits, 0);
  DestroyManager();
  EXPECT_EQ(g_builtinExits, 1);
}

TEST_F(PluginLoadingTest, ALibraryWithoutEntryOrWithAFailingEntryIsNotEntered) {
  // Caught by hand, because EXPECT_THROW checks only the type and the text matters here as well.
  try {
    Manager().InitPluginLibrary("Builtin", nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_STREQ(e.what(), "no initialization function found");
  }
  EXPECT_THROW(Manager().InitPluginLibrary("Builtin", &ThrowingEntry, nullptr), PluginManagerException);
  // Neither attempt counts as loaded: the path can still be initialised.
  Manager().InitPluginLibrary("Builtin", &BuiltinEntry, nullptr);
  // An entry that returns no exit function leaves nothing to call.
  Manager().InitPluginLibrary("Null", &NullEntry, nullptr);
  DestroyManager();
  // Just the one successful entry supplied an exit function. The failed attempts add no call, and
  // the null one must be skipped.
  EXPECT_EQ(g_builtinExits, 1);
}

TEST_F(PluginLoadingTest, InitialisingALoadedPathAgainIsRefusedAndKeepsItsPlugins) {
  std::string path = CopyTestPlugin("reload.so");
  Manager().LoadPluginLibrary(path);
  auto plugin = Manager().FindPlugin("test", "reload.so");
  ASSERT_NE(plugin, nullptr);
  // The object is created by the library's code and kept across the refused reloads, to show that
  // this code stays loaded.
  void* object = plugin->Create("kept", Shared());
  ASSERT_NE(object, nullptr);

  try {
    Manager().LoadPluginLibrary(path);
    FAIL() << "no exception";
  } catch (const PluginManagerException& e) {
    EXPECT_EQ(std::string(e.what()), "the plug-in library " + path + " is already loaded");
  }
  // The path alone identifies a library, so offering a different entry function for it does not
  // help.
  EXPECT_THROW(Manager().InitPluginLibrary(path, &BuiltinEntry, nullptr), PluginManagerException);
  // The old exit function has not run, and the plug-in's code still answers.
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(*static_cast<int*>(object), 4242);
  // Destroy runs code inside the library, which would crash if the refused reload had closed it.
  plugin->Destroy(object);
  EXPECT_EQ(Manager().registered, std::vector<std::string>{"test/reload.so"});

  DestroyManager();
  // Three initialisations were tried, but the exit function runs once.
  EXPECT_EQ(exits_, std::vector<std::string>{"reload.so"});
}

TEST_F(PluginLoadingTest, ALibraryRegistersOnceUnderItsNameAndItsDuplicateAndVersionlessRegistrationsAreRefused) {
  mode_ = 3;
  std::vector<int32_t> answers;
  // The library hands over an array of two results, copied here before the call returns. Both are
  // -1: the duplicate and the versionless registration are refused while the first one stands.
  Manager().AddInvokeService("TestPluginResults", [&answers](void* data) {
    auto* results = static_cast<int32_t*>(data);
    answers.assign(results, results + 2);
    return 0;
  });
  Manager().LoadPluginLibrary(CopyTestPlugin("dup.so"));

  EXPECT_EQ(answers, (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(Manager().registered, std::vector<std::string>{"test/dup.so"});
  auto plugin = Manager().FindPluginByName("dup.so");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin, Manager().FindPlugin("test", "dup.so"));
  // A refused registration must not be reachable by name either.
  EXPECT_EQ(Manager().FindPluginByName("dup.so-v0"), nullptr);
  void* object = plugin->Create("found", Shared());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(*static_cast<int*>(object), 4242);
  plugin->Destroy(object);
}

TEST_F(PluginLoadingTest, PluginsOfALibraryWhoseEntryFailedKeepItsCodeLoaded) {
  mode_ = 1;
  std::string path = CopyTestPlugin("failing.so");
  EXPECT_THROW(Manager().LoadPluginLibrary(path), PluginManagerException);
  // Registration happened before the entry failed and is not undone. The plug-in therefore has to
  // keep its library open, as its functions live there.
  auto plugin = Manager().FindPlugin("test", "failing.so");
  ASSERT_NE(plugin, nullptr);

  // Another library becomes the current one; the failed one must not be closed under its plug-in.
  mode_ = 0;
  Manager().InitPluginLibrary("Builtin", &BuiltinEntry, nullptr);
  // Create runs code of the failed library after another one has taken its place.
  void* object = plugin->Create("after", Shared());
  ASSERT_NE(object, nullptr);
  plugin->Destroy(object);
  DestroyManager();
  EXPECT_TRUE(exits_.empty());  // its entry never returned an exit function
}

TEST_F(PluginLoadingTest, AFolderScanLoadsSharedLibrariesAndReportsEachOne) {
  // The extension is matched without regard to case and subfolders are searched. The backup file,
  // the hidden file and the text file written next must be passed over without a report.
  std::vector<std::string> loaded = {CopyTestPlugin("a.so"), CopyTestPlugin("B.SO"), CopyTestPlugin("sub/c.so")};
  CopyTestPlugin("x.so.bak");
  CopyTestPlugin(".hidden.so");
  folder_.Write("notes.txt", "not a library");
  CollectReports();

  Manager().StartLoadPlugin();
  EXPECT_TRUE(Manager().InitDynamicPlugins(folder_.Path()));
  Manager().FinishLoadPlugin();

  // One report for the start, three for the libraries and one for the finish, with progress values
  // 1, 2 and 3. The current count runs from 1 to 3, and the total is given as -1 throughout the
  // scan.
  ASSERT_EQ(reports_.size(), 5u) << Describe(reports_);
  EXPECT_EQ(reports_.front().progress, 1);
  EXPECT_EQ(reports_.back().progress, 3);
  std::vector<std::string> paths;
  for (int i = 1; i <= 3; ++i) {
    const Report& r = reports_[i];
    EXPECT_EQ(r.progress, 2);
    EXPECT_EQ(r.current, i);
    EXPECT_EQ(r.total, -1);
    EXPECT_EQ(r.message, "") << Describe(reports_);
    paths.push_back(r.path);
  }
  // The order in which a directory is walked is not defined, so both lists are sorted before they
  // are compared.
  std::sort(paths.begin(), paths.end());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(paths, loaded);
  for (const char* name : {"a.so", "B.SO", "c.so"}) EXPECT_NE(Manager().FindPlugin("test", name), nullptr) << name;

  // Removal is refused even for a library that is loaded, so all three exit functions still run
  // when the manager is destroyed.
  EXPECT_THROW(Manager().RemoveDynamicPlugin("a.so"), PluginManagerException);
  DestroyManager();
  EXPECT_EQ(exits_.size(), 3u);
}

TEST_F(PluginLoadingTest, AFailingLibraryBecomesItsReportsMessageAndTheScanGoesOn) {
  // This one opens as a library and fails at the search for initPlugin, whereas the garbage file
  // cannot be opened as a library at all.
  std::string noEntry = CopyLibrary(ZENTIQ_NO_ENTRY_PLUGIN_PATH, "noentry.so");
  std::string garbage = folder_.Write("garbage.so", "not a library");
  ::chmod(garbage.c_str(), 0644);
  CopyTestPlugin("good.so");
  CollectReports();

  EXPECT_TRUE(Manager().InitDynamicPlugins(folder_.Path()));
  // No start or finish was called, so there is exactly one report for each file.
  ASSERT_EQ(reports_.size(), 3u) << Describe(reports_);
  for (const Report& r : reports_) {
    if (r.path == noEntry) {
      EXPECT_NE(r.message.find("undefined symbol: initPlugin"), std::string::npos) << r.message;
    } else if (r.path == garbage) {
      EXPECT_NE(r.message.find("garbage.so"), std::string::npos) << r.message;
    } else {
      EXPECT_EQ(r.message, "");
    }
  }
  EXPECT_NE(Manager().FindPlugin("test", "good.so"), nullptr);
  // With a callback in place the failures are reported only there and not logged as well.
  EXPECT_TRUE(LogsAt(LOG_WARN).empty());
}

TEST_F(PluginLoadingTest, WithoutACallbackAFailureIsLoggedOnceAsText) {
  // The name contains a printf conversion. If the failure text were used as a format string, "%s"
  // would be expanded and the name could not be found in the log line.
  std::string garbage = folder_.Write("100%s.so", "not a library");
  ::chmod(garbage.c_str(), 0644);
  EXPECT_TRUE(Manager().InitDynamicPlugins(folder_.Path()));
  std::vector<std::string> warnings = LogsAt(LOG_WARN);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("100%s.so"), std::string::npos) << warnings[0];
}

TEST_F(PluginLoadingTest, AMissingFolderGivesNoReportButStartAndFinishStillDo) {
  CollectReports();
  Manager().StartLoadPlugin();
  // A missing folder still counts as success; it just yields no library reports.
  EXPECT_TRUE(Manager().InitDynamicPlugins(folder_ / "missing"));
  Manager().FinishLoadPlugin();
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].progress, 1);
  EXPECT_EQ(reports_[1].progress, 3);
  EXPECT_EQ(LogsAt(LOG_INFO), (std::vector<std::string>{
                                  "========================Loading Plug-in========================",
                                  "========================Loading Plug-in========================"}));
}

TEST_F(PluginLoadingTest, LoadDynamicPluginIsASequenceOfItsOwn) {
  CollectReports();
  std::string path = CopyTestPlugin("single.so");
  Manager().LoadDynamicPlugin(path);
  // Both reports come from this one call, without StartLoadPlugin or FinishLoadPlugin around it.
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_NE(Manager().FindPlugin("test", "single.so"), nullptr);
  // In contrast to a folder scan, a failure here reaches the caller as an exception although a
  // callback is installed.
  EXPECT_THROW(Manager().LoadDynamicPlugin(folder_ / "missing.so"), PluginManagerException);
}

TEST_F(PluginLoadingTest, LibrariesOthersMayChangeAreNotLoaded) {
  struct Case {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    const char* expected;
  };
  // A null expectation means the library must load. 0775 lets the group write and 0757 everyone
  // else. A 0777 folder lets others swap the file, but in 01777 the sticky bit keeps them from
  // renaming or deleting files they do not own.
  const Case cases[] = {
      {"safe.so", 0755, 0755, nullptr},
      {"group.so", 0775, 0755, "is writable by other users"},
      {"world.so", 0757, 0755, "is writable by other users"},
      {"folder.so", 0755, 0777, "may be changed by other users"},
      {"sticky.so", 0755, 01777, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so one folder's mode cannot influence the next case. The modes
    // are set after the copy, because CopyLibrary sets 0755 itself.
    std::string sub = std::string("dir-") + c.name;
    std::string path = CopyTestPlugin(sub + "/" + c.name);
    ::chmod(path.c_str(), c.fileMode);
    ::chmod((folder_ / sub).c_str(), c.folderMode);
    if (c.expected == nullptr) {
      EXPECT_NO_THROW(Manager().LoadPluginLibrary(path));
      EXPECT_NE(Manager().FindPlugin("test", c.name), nullptr);
    } else {
      try {
        Manager().LoadPluginLibrary(path);
        ADD_FAILURE() << "loaded";
      } catch (const PluginManagerException& e) {
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      }
      // The check comes before the entry function is called, so a refused library has registered
      // nothing.
      EXPECT_EQ(Manager().FindPlugin("test", c.name), nullptr);
    }
  }
}

TEST_F(PluginLoadingTest, LibrariesOfAnotherUserAreNotLoaded) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  std::string path = CopyTestPlugin("foreign.so");
  // The test runs as root at this point, so any other owner is neither root nor the current user.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  try {
    Manager().LoadPluginLibrary(path);
    FAIL() << "loaded";
  } catch (const PluginManagerException& e) {
    EXPECT_NE(std::string(e.what()).find("is not owned by root or the current user"), std::string::npos) << e.what();
  }
  // A link to a safe library is judged by the library it names.
  std::string safe = CopyTestPlugin("lib/linked.so");
  fs::create_symlink(safe, folder_ / "link.so");
  Manager().LoadPluginLibrary(folder_ / "link.so");
  // The link is resolved before loading, so the plug-in carries the target's name "linked.so" and
  // not "link.so". This is also why loading the target directly is refused next.
  EXPECT_NE(Manager().FindPlugin("test", "linked.so"), nullptr);
  // The same file under another name is the same library.
  EXPECT_THROW(Manager().LoadPluginLibrary(safe), PluginManagerException);
}

TEST(PluginLibraryTest, TheExitFunctionRunsWhenTheLastHolderLetsGo) {
  // This test has no fixture to reset the counter, so it does so itself.
  g_builtinExits = 0;
  auto library = std::make_shared<PluginLibrary>("Builtin", nullptr);
  // With no library handle there is no file, so the path is empty while the name remains.
  EXPECT_EQ(library->GetPath(), "");
  EXPECT_EQ(library->GetName(), "Builtin");
  library->SetExitFunction(&BuiltinExit);
  // The second pointer stands in for a plug-in that still uses the library: dropping the first one
  // must not run the exit function yet.
  auto holder = library;
  library.reset();
  EXPECT_EQ(g_builtinExits, 0);
  holder.reset();
  EXPECT_EQ(g_builtinExits, 1);
}

}  // namespace
