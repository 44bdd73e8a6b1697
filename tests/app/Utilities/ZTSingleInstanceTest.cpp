#include "Utilities/ZTSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Utilities/ZTFileNames.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

struct Handed {
  bool taken = false;
  QString unreachable;
  QStringList left;
};

// A later start's hand-over from its own thread, while this one serves the first start's socket
// from its event loop.
Handed HandOverFrom(const ZTSingleInstance& second, const QStringList& files) {
  Handed handed;
  std::atomic<bool> done{false};
  std::thread later([&] {
    handed.taken = second.HandOver(files, 20000, &handed.unreachable, &handed.left);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  later.join();
  return handed;
}

// A first start listening on profile and what it was handed over.
struct FirstStart {
  explicit FirstStart(const QString& profile) : instance(profile) {
    EXPECT_TRUE(instance.Acquire());
    instance.Listen([this](const QStringList& paths) {
      received = paths;
      ++handOvers;
    });
  }
  ZTSingleInstance instance;
  QStringList received;
  int handOvers = 0;
};

// The sockets and folders under folder, as paths relative to it.
std::vector<std::string> EntriesUnder(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    entries.push_back(std::filesystem::relative(it->path(), folder).string());
  return entries;
}

std::string UserName() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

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
    {
      FirstStart first(profile);
      ZTSingleInstance second(profile);
      ASSERT_FALSE(second.Acquire());
      const QStringList files = {QStringLiteral("/media/a.mp4"), QStringLiteral("/media/with space.mov")};
      const Handed handed = HandOverFrom(second, files);
      EXPECT_TRUE(handed.taken) << handed.unreachable.toStdString();
      EXPECT_TRUE(handed.unreachable.isEmpty()) << handed.unreachable.toStdString();
      EXPECT_EQ(first.handOvers, 1);
      EXPECT_EQ(first.received, files);
    }
    // Its socket goes with the first start: a later one finds no one to hand over to.
    ZTSingleInstance alone(profile);
    ASSERT_TRUE(alone.Acquire());
    EXPECT_TRUE(QDir(QString::fromStdString(runtime)).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
  }
}

// Every path arrives as it was given, in order: ten thousand long ones, far more than one read
// of the socket takes, paths that hold a line break or end in one, and names that are not UTF-8.
TEST(ZTSingleInstanceTest, EveryPathIsHandedOverAsItWasGiven) {
  QStringList many;
  for (int i = 0; i < 10000; ++i)
    many << QStringLiteral("/media/%1/clip %2.mp4").arg(QString(180, QLatin1Char('d'))).arg(i, 5, 10, QLatin1Char('0'));
  struct Case {
    const char* name;
    QStringList files;
  };
  const Case cases[] = {
      {"ten thousand paths of 200 bytes", many},
      {"line breaks in and at the end of paths",
       {QStringLiteral("/media/two\nlines.mp4"), QStringLiteral("/media/plain.mp4"), QStringLiteral("/media/end\n"),
        QStringLiteral("/media/\n\n.mp4")}},
      {"names that are not UTF-8",
       {ZTPathFromBytes(QByteArray("/media/\xe9t\xe9 latin1.mp4")), ZTPathFromBytes(QByteArray("/m\xff\xfe/\xc0\xaf"))}},
      {"none: a plain second start", {}},
  };
  TempFolder home;
  const std::string runtime = home / "run";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime)));
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
  const QString profile = QString::fromStdString(home / "profile");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirstStart first(profile);
    ZTSingleInstance second(profile);
    ASSERT_FALSE(second.Acquire());
    const Handed handed = HandOverFrom(second, c.files);
    EXPECT_TRUE(handed.taken) << handed.unreachable.toStdString();
    EXPECT_TRUE(handed.left.isEmpty()) << handed.left.size() << " left";
    EXPECT_EQ(first.handOvers, 1);
    EXPECT_EQ(first.received.size(), c.files.size());
    EXPECT_TRUE(first.received == c.files);
  }
}

// One hand-over carries at most 16 MiB of file names: a later start sends the paths that fit and
// names the others, in order, as not handed over. A peer that sends past the bound (no start of
// ours does) has the whole paths within it taken and is told how many, the rest unread.
TEST(ZTSingleInstanceTest, PathsPastTheBoundAreNamedAsNotHandedOver) {
  TempFolder home;
  const std::string runtime = home / "run";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtime)));
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
  const QString profile = QString::fromStdString(home / "profile");
  FirstStart first(profile);
  {
    SCOPED_TRACE("a later start");
    // 5,000 paths of 4,000 bytes: 20 MB.
    QStringList files;
    for (int i = 0; i < 5000; ++i)
      files << QStringLiteral("/media/%1/%2.mp4").arg(QString(3980, QLatin1Char('p'))).arg(i, 5, 10, QLatin1Char('0'));
    const qsizetype fit = ZTSingleInstance::kMaxMessageBytes / (files.front().size() + 1);
    ZTSingleInstance second(profile);
    ASSERT_FALSE(second.Acquire());
    const Handed handed = HandOverFrom(second, files);
    EXPECT_TRUE(handed.taken) << handed.unreachable.toStdString();
    EXPECT_EQ(first.handOvers, 1);
    EXPECT_EQ(first.received.size(), fit);
    EXPECT_TRUE(first.received == files.mid(0, fit));
    EXPECT_EQ(handed.left.size(), files.size() - fit);
    EXPECT_TRUE(handed.left == files.mid(fit));
  }
  struct Peer {
    const char* name;
    QByteArray unit;  // sent over and over, never ended
    long long taken;  // paths the holder says it took
  };
  const Peer peers[] = {
      {"a peer sending paths past the bound", QByteArrayLiteral("/media/clip.mp4") + '\0',
       ZTSingleInstance::kMaxMessageBytes / 16},
      {"a peer sending no path at all", QByteArray(4096, 'x'), 0},
  };
  std::string socket;
  for (const std::string& entry : EntriesUnder(runtime))
    if (std::filesystem::is_socket(runtime + "/" + entry)) socket = entry;
  ASSERT_FALSE(socket.empty());
  // Reached through a descriptor of its folder, as the holder reaches it: under a long TMPDIR the
  // folder's path is longer than a socket address holds.
  const int folder = ::open(runtime.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  socket = "/proc/self/fd/" + std::to_string(folder) + "/" + socket;
  ASSERT_LT(socket.size(), sizeof(sockaddr_un::sun_path));
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.name);
    first.handOvers = 0;
    std::string reply;
    std::atomic<bool> done{false};
    std::thread sender([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, socket.c_str(), socket.size());
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        // Twice the bound, until the holder stops reading.
        const QByteArray bytes = peer.unit.repeated(static_cast<qsizetype>(2 * ZTSingleInstance::kMaxMessageBytes / peer.unit.size()));
        for (qsizetype sent = 0; sent < bytes.size();) {
          const ssize_t put = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
          if (put <= 0) break;
          sent += put;
        }
        char buffer[64];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) reply.append(buffer, static_cast<size_t>(got));
      }
      ::close(fd);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    EXPECT_EQ(reply, "ok " + std::to_string(peer.taken) + "\n");
    EXPECT_EQ(first.handOvers, 1);
    EXPECT_EQ(first.received.size(), peer.taken);
    if (!first.received.isEmpty()) {
      EXPECT_EQ(first.received.back(), QStringLiteral("/media/clip.mp4"));
    }
  }
  ::close(folder);
}

// Where neither XDG_RUNTIME_DIR nor the folder Qt would fall back to in TMPDIR is a folder of the
// user's own, no socket is made anywhere (the shared temporary folder would let another account
// take its name first): the hand-over is off, and a later start says why.
TEST(ZTSingleInstanceTest, WithoutARuntimeFolderOfTheUsersOwnTheHandOverIsOffAndSaysWhy) {
  struct Case {
    const char* name;
    bool runtimeSet;
    mode_t runtimeMode;  // of XDG_RUNTIME_DIR's folder
    bool fallbackIsFile;
    mode_t fallbackMode;  // of TMPDIR/runtime-<user>, a folder
    const char* said;     // in the later start's words
  };
  const Case cases[] = {
      {"both open to others", true, 0755, false, 0755, "XDG_RUNTIME_DIR"},
      {"no XDG_RUNTIME_DIR, a file in its fallback's place", false, 0, true, 0, "not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder home;
    const std::string temporary = home / "tmp";
    ASSERT_TRUE(std::filesystem::create_directories(temporary));
    ScopedEnv tmpdir("TMPDIR", temporary);
    const std::string fallback = temporary + "/runtime-" + UserName();
    if (c.fallbackIsFile) {
      TempFolder::Read(home.Write("tmp/runtime-" + UserName(), "a file"));
    } else {
      ASSERT_TRUE(std::filesystem::create_directories(fallback));
      ASSERT_EQ(::chmod(fallback.c_str(), c.fallbackMode), 0);
    }
    const std::string runtime = home / "run";
    ASSERT_TRUE(std::filesystem::create_directories(runtime));
    ASSERT_EQ(::chmod(runtime.c_str(), c.runtimeSet ? c.runtimeMode : 0700), 0);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeSet ? std::optional<std::string>(runtime) : std::nullopt);
    const QString profile = QString::fromStdString(home / "profile");

    FirstStart first(profile);
    ZTSingleInstance second(profile);
    ASSERT_FALSE(second.Acquire());
    const Handed handed = HandOverFrom(second, {QStringLiteral("/media/a.mp4")});
    EXPECT_FALSE(handed.taken);
    EXPECT_EQ(first.handOvers, 0);
    EXPECT_NE(handed.unreachable.indexOf(QLatin1String(c.said)), -1) << handed.unreachable.toStdString();
    EXPECT_NE(handed.unreachable.indexOf(QLatin1String("only you may enter")), -1) << handed.unreachable.toStdString();
    std::vector<std::string> sockets;
    for (const std::string& entry : EntriesUnder(home.Path()))
      if (std::filesystem::is_socket(home / entry)) sockets.push_back(entry);
    EXPECT_TRUE(sockets.empty()) << "a socket was made at " << sockets.front();
  }
}

// Where the session names no runtime folder, the one made for the socket in TMPDIR goes with the
// run; one that was there before stays.
TEST(ZTSingleInstanceTest, TheRuntimeFolderARunMadeGoesWithIt) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "the folder was there before" : "the run made the folder");
    TempFolder home;
    const std::string temporary = home / "tmp";
    ASSERT_TRUE(std::filesystem::create_directories(temporary));
    const std::string fallback = temporary + "/runtime-" + UserName();
    if (before) {
      ASSERT_TRUE(std::filesystem::create_directories(fallback));
      ASSERT_EQ(::chmod(fallback.c_str(), 0700), 0);
    }
    ScopedEnv tmpdir("TMPDIR", temporary);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
    const QString profile = QString::fromStdString(home / "profile");
    {
      FirstStart first(profile);
      ZTSingleInstance second(profile);
      ASSERT_FALSE(second.Acquire());
      const Handed handed = HandOverFrom(second, {QStringLiteral("/media/a.mp4")});
      EXPECT_TRUE(handed.taken) << handed.unreachable.toStdString();
      EXPECT_EQ(first.received, QStringList{QStringLiteral("/media/a.mp4")});
    }
    EXPECT_EQ(EntriesUnder(temporary), before ? std::vector<std::string>{"runtime-" + UserName()}
                                              : std::vector<std::string>{});
  }
}

}  // namespace
