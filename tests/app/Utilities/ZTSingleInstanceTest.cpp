#include "Utilities/ZTSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

struct RuntimeCase {
  const char* name;
  std::string folder;  // under the test's temporary folder
};

// A second start on the profile hands its files to the first, wherever the runtime folder is: a
// socket's address holds 107 bytes, and a fresh account's runtime folder under a long TMPDIR is
// longer than that.
TEST(ZTSingleInstanceTest, ASecondStartHandsItsFilesOverWhateverTheRuntimeFolderPathsLength) {
  const RuntimeCase cases[] = {
      {"a short runtime folder", "run"},
      {"a runtime folder whose path is longer than a socket address",
       "run/" + std::string(60, 'r') + "/" + std::string(60, 'u')},
  };
  for (const RuntimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const std::string runtime = home / c.folder;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime)));
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
    const QString profile = QString::fromStdString(home / "profile");

    QStringList received;
    int handOvers = 0;
    {
      ZTSingleInstance first(profile);
      ASSERT_TRUE(first.Acquire());
      first.Listen([&](const QStringList& paths) {
        received = paths;
        ++handOvers;
      });

      ZTSingleInstance second(profile);
      ASSERT_FALSE(second.Acquire());
      const QStringList files = {QStringLiteral("/media/a.mp4"), QStringLiteral("/media/with space.mov")};
      std::atomic<bool> done{false};
      bool handed = false;
      QString unreachable;
      // The first start serves from the event loop of this thread.
      std::thread later([&] {
        handed = second.HandOver(files, 5000, &unreachable);
        done = true;
      });
      while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      later.join();

      EXPECT_TRUE(handed) << unreachable.toStdString();
      EXPECT_TRUE(unreachable.isEmpty()) << unreachable.toStdString();
      EXPECT_EQ(handOvers, 1);
      EXPECT_EQ(received, files);
    }
    // Its socket goes with the first start: a later one finds no one to hand over to.
    ZTSingleInstance alone(profile);
    ASSERT_TRUE(alone.Acquire());
    EXPECT_TRUE(QDir(QString::fromStdString(runtime)).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
  }
}

}  // namespace
