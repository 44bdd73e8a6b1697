// The application as a process: started under the test's X server with its own HOME and XDG
// folders, it either comes up and quits cleanly on SIGTERM, or, while the engine cannot start
// yet, says why and exits 1.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// A fresh account under home, as a new user has it, with alerts answered in the log.
QProcessEnvironment FreshAccount(const TempFolder& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home.Path()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home / "config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home / "data"));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(home / "cache"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.Path()));
  env.insert("ZENTIQ_ALERTS_TO_LOG", "1");
  env.remove("QT_QPA_PLATFORM");
  return env;
}

// What the run's log files hold so far.
QByteArray RunLogs(const QString& logFolder) {
  QByteArray all;
  for (const QString& name : QDir(logFolder).entryList({"*.log"}, QDir::Files)) {
    QFile log(logFolder + "/" + name);
    if (log.open(QIODevice::ReadOnly)) all += log.readAll();
  }
  return all;
}

// Waits until the plug-ins are loaded (true) or the process has ended, for at most a minute;
// output collects what it printed.
bool WaitUntilUp(QProcess& zentiq, const QString& logFolder, QByteArray& output) {
  QElapsedTimer clock;
  clock.start();
  while (zentiq.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
    zentiq.waitForReadyRead(200);
    output += zentiq.readAll();
    if (RunLogs(logFolder).contains("Plug-in loading finished")) return true;
  }
  return false;
}

// Sends SIGTERM and waits for the exit. The program names every step of its quit that holds it
// (a quit ends in a bounded time); the limit here only keeps a hung process from holding the
// test, and is no measure of that time on a loaded machine.
void QuitAndWait(QProcess& zentiq) {
  QElapsedTimer clock;
  clock.start();
  ::kill(static_cast<pid_t>(zentiq.processId()), SIGTERM);
  EXPECT_TRUE(zentiq.waitForFinished(60000)) << "no exit within 60 s of SIGTERM";
  if (clock.elapsed() > 5000) std::fprintf(stderr, "the quit took %lld ms\n", static_cast<long long>(clock.elapsed()));
}

// Starts the application on the account under home, waits until it is up and, when given, until
// its run log holds told, quits it with SIGTERM and answers the run's output and logs.
std::string StartAndQuit(const TempFolder& home, const QString& told = QString()) {
  QProcess zentiq;
  zentiq.setProcessEnvironment(FreshAccount(home));
  zentiq.setProcessChannelMode(QProcess::MergedChannels);
  zentiq.start(ZENTIQ_APP_PATH, {});
  EXPECT_TRUE(zentiq.waitForStarted(5000));
  QByteArray output;
  const QString logFolder = QString::fromStdString(home / "data/Zentiq/Zentiq/log");
  const bool up = WaitUntilUp(zentiq, logFolder, output);
  QElapsedTimer clock;
  clock.start();
  while (up && !told.isEmpty() && !RunLogs(logFolder).contains(told.toUtf8()) && clock.elapsed() < 60000)
    zentiq.waitForReadyRead(200);
  std::string log = (output + zentiq.readAll() + RunLogs(logFolder)).toStdString();
  EXPECT_TRUE(up) << log;
  if (zentiq.state() != QProcess::NotRunning) QuitAndWait(zentiq);
  log += zentiq.readAll().toStdString() + RunLogs(logFolder).toStdString();
  EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit) << log;
  EXPECT_EQ(zentiq.exitCode(), 0) << log;
  // The next start's log is its own.
  QDir(logFolder).removeRecursively();
  return log;
}

// The start tells the stores it could not read once it has settled the restore question, which a
// fresh account has nothing to ask.
std::string StartUntilStoreNoticeAndQuit(const TempFolder& home) {
  return StartAndQuit(home, QStringLiteral("Alert: Some of your saved work"));
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A shipped model's file in the store overwritten with bytes of its size is put back by the next
// start, which keeps the damaged file aside and says so naming it; the start after finds nothing
// to do.
TEST(ZentiqStart, AModelFileDamagedInTheStoreIsPutBackByTheNextStart) {
  TempFolder home;
  StartAndQuit(home);
  const std::string store = home / "data/Zentiq/Zentiq/models/super_resolution/onnx";
  const std::string model = store + "/VIDEO-MoDetail_x2";
  const std::string shipped = Bytes(model);
  ASSERT_GT(shipped.size(), 1u << 20) << "the first start put the shipped model in the store";
  std::string noise(shipped.size(), '\0');
  unsigned state = 12345;
  for (char& byte : noise) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  std::ofstream(model, std::ios::binary | std::ios::trunc) << noise;
  auto damaged = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(store))
      if (entry.path().filename().string().rfind("VIDEO-MoDetail_x2.damaged-", 0) == 0) found.push_back(entry.path());
    return found;
  };

  const std::string told = StartAndQuit(home, "Alert: Zentiq put back AI models that could not be used.");
  EXPECT_NE(told.find("The Super Resolution model file \"VIDEO-MoDetail_x2\" was damaged"), std::string::npos) << told;
  EXPECT_EQ(Bytes(model), shipped);
  ASSERT_EQ(damaged().size(), 1u);
  EXPECT_EQ(Bytes(damaged()[0]), noise);
  EXPECT_NE(told.find(damaged()[0]), std::string::npos) << told;

  const std::string next = StartAndQuit(home);
  EXPECT_EQ(next.find("put back AI models"), std::string::npos) << next;
  EXPECT_EQ(Bytes(model), shipped);
  EXPECT_EQ(damaged().size(), 1u);
}

TEST(ZentiqStart, StartsLogsAndQuitsCleanly) {
  TempFolder home;
  const QProcessEnvironment env = FreshAccount(home);
  ASSERT_TRUE(env.contains("DISPLAY")) << "runs under xvfb-run";

  QProcess zentiq;
  zentiq.setProcessEnvironment(env);
  zentiq.setProcessChannelMode(QProcess::MergedChannels);
  zentiq.start(ZENTIQ_APP_PATH, {});
  ASSERT_TRUE(zentiq.waitForStarted(5000));

  // Up means the plug-ins are loaded; an early end means start-up failed.
  QByteArray output;
  const QString logFolder = QString::fromStdString(home / "data/Zentiq/Zentiq/log");
  const bool up = WaitUntilUp(zentiq, logFolder, output);

  if (up) {
    QuitAndWait(zentiq);
    ASSERT_EQ(zentiq.state(), QProcess::NotRunning);
    output += zentiq.readAll();
    EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zentiq.exitCode(), 0) << output.toStdString();
    const QStringList logs = QDir(logFolder).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.log$)").match(logs[0]).hasMatch());
  } else {
    // waitForFinished answers false for a process that has already ended.
    if (zentiq.state() != QProcess::NotRunning) {
      ASSERT_TRUE(zentiq.waitForFinished(10000));
    }
    output += zentiq.readAll();
    EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zentiq.exitCode(), 1) << output.toStdString();
    // Once the run log is open, lines go there instead of the terminal.
    const std::string text = (output + RunLogs(logFolder)).toStdString();
    EXPECT_NE(text.find("Application: Zentiq"), std::string::npos) << text;
    EXPECT_NE(text.find("Start-up failed: "), std::string::npos) << text;
    EXPECT_NE(text.find("Alert: Zentiq could not start."), std::string::npos) << text;
    EXPECT_NE(text.find("Zentiq quits"), std::string::npos) << text;
    QSettings settings(QString::fromStdString(home / "config/Zentiq/Zentiq.conf"), QSettings::IniFormat);
    EXPECT_FALSE(settings.value("InstallVer").toString().isEmpty());
    EXPECT_FALSE(settings.value("InstallDate").toString().isEmpty());
  }
}

// What no writer of ours makes, where the settings belong: the program starts without them, names
// them in plain words with the place they were kept, and quits cleanly. A pipe must not hold the
// start, nor a file larger than memory stop it.
TEST(ZentiqStart, SettingsThatAreNoFileOfOursNeverStopTheStart) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
  } cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); },
       "it is a folder, not a file"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a pipe, not a file"},
      {"a sparse file of 32 GiB",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "{";
         std::filesystem::resize_file(path, 32ull << 30);
       },
       "the file is larger than any store Zentiq writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const std::string settings = home / "data/Zentiq/Zentiq/config.json";
    std::filesystem::create_directories(home / "data/Zentiq/Zentiq");
    c.make(settings);
    const std::string log = StartUntilStoreNoticeAndQuit(home);
    EXPECT_NE(log.find("Your settings could not be read: " + std::string(c.reason)), std::string::npos) << log;
    EXPECT_NE(log.find("kept unchanged as \"" + settings + ".unreadable-"), std::string::npos) << log;
    // The run saved fresh settings beside the kept ones.
    EXPECT_TRUE(std::filesystem::is_regular_file(settings));
  }
}

// The same for the Qt settings files, which the start reads before the window (the program's
// own, and Qt's beside it, which the file dialog reads and writes by itself): whatever is there,
// the window comes, says what was kept where, and the run writes fresh preferences of its own;
// a link's target is never written.
TEST(ZentiqStart, PreferencesThatAreNoFileOfOursNeverStopTheStart) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& target)> make;
    const char* said;
  } cases[] = {
      {"a link to another file of the user's",
       [](const std::string& path, const std::string& target) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); },
       "it is a link, not a file. The link was kept unchanged as"},
      {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "it is a pipe, not a file. The pipe was kept unchanged as"},
      {"a folder", [](const std::string& path, const std::string&) { std::filesystem::create_directories(path); },
       "it is a folder, not a file. The folder was kept unchanged as"},
      {"a sparse file of 64 GiB",
       [](const std::string& path, const std::string&) {
         std::ofstream(path, std::ios::binary) << "[General]\n";
         std::filesystem::resize_file(path, 64ull << 30);
       },
       "the file is larger than any settings file Zentiq writes (65536 MiB; at most 16 MiB). The file was kept"},
      {"bytes that are no settings",
       [](const std::string& path, const std::string&) {
         std::ofstream(path, std::ios::binary) << "\x7f\x45\x4c\x46\x02\x01\nnot settings\n\x01\x02";
       },
       "the file is damaged or incomplete. The file was kept"},
      {"a value nested 30,000 lists deep",
       [](const std::string& path, const std::string&) {
         std::string line = "history=@Variant(";
         for (int i = 0; i < 30000; ++i) line += "\\0\\0\\0\\t\\0\\0\\0\\x1";
         std::ofstream(path, std::ios::binary) << "[FileDialog]\n[General]\nInstallVer=1\n"
                                               << line << "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n";
       },
       "holds a value of a type Zentiq never writes). The file was kept"},
  };
  struct File {
    const char* name;
    const char* what;
  } files[] = {{"Zentiq/Zentiq.conf", "Your preferences"}, {"Zentiq/QtProject.conf", "The file dialog's history"}};
  for (const File& file : files) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file.name) + ": " + c.name);
      TempFolder home;
      const std::string preferences = home / ("config/" + std::string(file.name));
      std::filesystem::create_directories(std::filesystem::path(preferences).parent_path());
      const std::string target = home / "passwd";
      std::ofstream(target) << "root:x:0:0:root:/root:/bin/sh\n";
      c.make(preferences, target);
      const std::string log = StartUntilStoreNoticeAndQuit(home);
      EXPECT_NE(log.find(std::string(file.what) + " could not be read: "), std::string::npos) << log;
      EXPECT_NE(log.find(c.said), std::string::npos) << log;
      EXPECT_NE(log.find("kept unchanged as \"" + preferences + ".unreadable-"), std::string::npos) << log;
      // Qt's file is written again only once a file dialog has been open.
      struct stat fresh;
      const bool there = ::lstat(preferences.c_str(), &fresh) == 0;
      if (std::string(file.name) == "Zentiq/QtProject.conf") {
        EXPECT_TRUE(!there || S_ISREG(fresh.st_mode));
      } else {
        ASSERT_TRUE(there);
        EXPECT_TRUE(S_ISREG(fresh.st_mode));
        // Read only when it is a file of its own: a pipe would hold this test too.
        if (S_ISREG(fresh.st_mode)) {
          QSettings written(QString::fromStdString(preferences), QSettings::IniFormat);
          EXPECT_FALSE(written.value("InstallVer").toString().isEmpty());
        }
      }
      std::ifstream kept(target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "root:x:0:0:root:/root:/bin/sh\n");
    }
  }
}

// A quit (a logout, a shutdown) right after "Yes" to bringing back a large library, while its
// reload reads the files and reports each one: the program ends cleanly, every time, its loaders
// stopped before anything they report to is torn down.
TEST(ZentiqStart, AQuitWhileALargeLibraryReloadsEndsCleanly) {
  TempFolder media;
  const std::string clip = media / "clip.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + clip + "'").c_str()),
            0);
  std::string list = "{\"RootFolder\":{\"RootRes\":[";
  for (int i = 0; i < 400; ++i) {
    const std::string copy = media / ("clip" + std::to_string(i) + ".mp4");
    std::filesystem::copy_file(clip, copy);
    list += "{\"path\":\"" + copy + "\",\"owner\":\"\"},";
  }
  for (int i = 0; i < 100000; ++i) list += "{\"path\":\"" + media / ("gone/" + std::to_string(i) + ".mp4") + "\",\"owner\":\"\"},";
  list.back() = ']';
  list += "}}";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    TempFolder home;
    std::filesystem::create_directories(home / "data/Zentiq/Zentiq");
    std::ofstream(home / "data/Zentiq/Zentiq/loaded_resources.json") << list;
    QProcess zentiq;
    zentiq.setProcessEnvironment(FreshAccount(home));
    zentiq.setProcessChannelMode(QProcess::MergedChannels);
    zentiq.start(ZENTIQ_APP_PATH, {});
    ASSERT_TRUE(zentiq.waitForStarted(5000));
    const QString logFolder = QString::fromStdString(home / "data/Zentiq/Zentiq/log");
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // The answer is given as the question is logged; the quit follows at once.
    while (zentiq.state() != QProcess::NotRunning && !RunLogs(logFolder).contains("Alert: Continue with your last") &&
           clock.elapsed() < 60000) {
      zentiq.waitForReadyRead(20);
      output += zentiq.readAll();
    }
    ASSERT_TRUE(RunLogs(logFolder).contains("Alert: Continue with your last")) << output.toStdString();
    QuitAndWait(zentiq);
    const std::string log = (output + zentiq.readAll() + RunLogs(logFolder)).toStdString();
    EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(zentiq.exitCode(), 0) << log;
    EXPECT_NE(log.find("Zentiq quits"), std::string::npos) << log;
  }
}
