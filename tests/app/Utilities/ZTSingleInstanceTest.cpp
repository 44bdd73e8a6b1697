#include "Utilities/ZTSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/ZTFileNames.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

struct Handed {
  bool taken = false;
  QString unreachable;
  QStringList left;
};

// A later start's hand-over from its own thread, while this one runs the first start's event
// loop, which receives what was handed over; what was posted before the reply is delivered too.
Handed HandOverFrom(const ZTSingleInstance& second, const QStringList& files) {
  Handed handed;
  std::atomic<bool> done{false};
  std::thread later([&] {
    handed.taken = second.HandOver(files, 20000, &handed.unreachable, &handed.left);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  later.join();
  QCoreApplication::processEvents();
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

// A private runtime folder named by XDG_RUNTIME_DIR for the scope.
struct PrivateRuntime {
  explicit PrivateRuntime(const std::string& folder) : path(folder), variable("XDG_RUNTIME_DIR", folder) {
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
  }
  std::string path;
  ScopedEnv variable;
};

// The one socket in folder, by name.
std::string SocketIn(const std::string& folder) {
  std::string socket;
  for (const std::string& entry : EntriesUnder(folder))
    if (std::filesystem::is_socket(folder + "/" + entry)) socket = entry;
  return socket;
}

// The address of name in the folder open as folderFd, however long the folder's path.
sockaddr_un AddressIn(int folderFd, const std::string& name) {
  const std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof(address.sun_path) - 1));
  return address;
}

// Whether the window has closed its end of fd; false while the connection stays open.
bool ClosedByPeer(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// Runs work in a child process as another account (nobody's number), whose peers see that
// account; it keeps root's file access, as another account's process with a way in of its own
// would have. What it writes to report after one byte of its own (which it writes when ready)
// comes back. Once it is ready the parent runs whileRunning, then its event loop until the child
// ends.
std::string AsAnotherAccount(const std::function<void(int report)>& work, const std::function<void()>& whileRunning) {
  int pipeFds[2];
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setresuid(0, 65534, 0) != 0) ::_exit(2);
    ::setfsuid(0);
    work(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  pollfd ready{pipeFds[0], POLLIN, 0};
  char byte = 0;
  EXPECT_TRUE(::poll(&ready, 1, 20000) > 0 && ::read(pipeFds[0], &byte, 1) == 1) << "the child never got ready";
  whileRunning();
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, static_cast<size_t>(got));
  ::close(pipeFds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other account's process failed: " << status;
  return report;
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
    QCoreApplication::processEvents();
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
// run, also where Qt made it as the application started; one that was there before stays.
TEST(ZTSingleInstanceTest, TheRuntimeFolderARunMadeGoesWithIt) {
  enum class Folder { kMadeByTheRun, kMadeByQtAtStart, kThereBefore };
  for (const Folder made : {Folder::kMadeByTheRun, Folder::kMadeByQtAtStart, Folder::kThereBefore}) {
    const bool before = made == Folder::kThereBefore;
    SCOPED_TRACE(made == Folder::kMadeByTheRun     ? "the run made the folder"
                 : made == Folder::kMadeByQtAtStart ? "Qt made the folder as the application started"
                                                    : "the folder was there before");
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
    ZTSingleInstance::NoteRuntimeFoldersBeforeQt();
    if (made == Folder::kMadeByQtAtStart) {
      EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString(), fallback);
      ASSERT_TRUE(std::filesystem::is_directory(fallback));
    }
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

// Connections that send nothing, or a byte now and then, hold neither the window's event loop nor a
// real later start: the window answers a posted event and takes the later start's files while
// they are still connected.
TEST(ZTSingleInstanceTest, PeersThatDawdleHoldNeitherTheWindowNorALaterStart) {
  TempFolder home;
  PrivateRuntime runtime(home / "run");
  const QString profile = QString::fromStdString(home / "profile");
  FirstStart first(profile);
  const std::string socket = SocketIn(runtime.path);
  ASSERT_FALSE(socket.empty());
  const int folder = ::open(runtime.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const sockaddr_un address = AddressIn(folder, socket);
  const auto connectOne = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A window whose queue is full, because it serves no one, fails the connect rather than hang it.
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    return fd;
  };
  std::vector<int> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(connectOne());
  // Slow senders: a byte every tenth of a second, a message that never ends.
  std::atomic<bool> stop{false};
  std::atomic<int> slowCut{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 3; ++i) {
    const int fd = connectOne();
    slow.emplace_back([fd, &stop, &slowCut] {
      while (!stop) {
        if (::send(fd, "/", 1, MSG_NOSIGNAL) != 1) {
          ++slowCut;
          break;
        }
        ::poll(nullptr, 0, 100);
      }
      ::close(fd);
    });
  }
  bool answered = false;
  QTimer::singleShot(0, [&] { answered = true; });
  while (!answered) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  bool silentCut = false;
  for (const int fd : silent) silentCut = silentCut || ClosedByPeer(fd);
  EXPECT_FALSE(silentCut) << "the window cut a silent connection off before it answered a posted event";

  ZTSingleInstance second(profile);
  ASSERT_FALSE(second.Acquire());
  const QStringList files = {QStringLiteral("/media/a.mp4")};
  const Handed handed = HandOverFrom(second, files);
  EXPECT_TRUE(handed.taken) << handed.unreachable.toStdString();
  EXPECT_EQ(first.received, files);
  for (const int fd : silent) silentCut = silentCut || ClosedByPeer(fd);
  EXPECT_FALSE(silentCut) << "the later start was served only after a silent connection was cut off";
  EXPECT_EQ(slowCut, 0) << "the later start was served only after a slow sender was cut off";
  stop = true;
  for (std::thread& sender : slow) sender.join();
  for (const int fd : silent) ::close(fd);
  ::close(folder);
  EXPECT_EQ(first.handOvers, 1);
}

// The runtime folder's name swapped, again and again, for a link to a folder where another
// listener waits: each later start either reaches the real window or is told the folder is no
// folder of the user's own; none is ever connected to the other listener.
TEST(ZTSingleInstanceTest, AFolderSwappedForALinkNeverLeadsALaterStartElsewhere) {
  TempFolder home;
  PrivateRuntime runtime(home / "run");
  // No fallback folder to turn to: a refused one is told.
  ScopedEnv tmpdir("TMPDIR", home.Path());
  const QString profile = QString::fromStdString(home / "profile");
  FirstStart first(profile);
  const std::string socket = SocketIn(runtime.path);
  ASSERT_FALSE(socket.empty());
  // The other listener, under the same socket name in a folder of its own.
  const std::string elsewhere = home / "elsewhere";
  ASSERT_TRUE(std::filesystem::create_directories(elsewhere));
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
  const int elsewhereFolder = ::open(elsewhere.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const sockaddr_un elsewhereAddress = AddressIn(elsewhereFolder, socket);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&elsewhereAddress), sizeof(elsewhereAddress)), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> misled{0};
  std::thread other([&] {
    while (!stop) {
      pollfd entry{listener, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++misled;
      ::send(fd, "ok 1\n", 5, MSG_NOSIGNAL);
      ::close(fd);
    }
  });
  const std::string link = home / "link";
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop)
      if (::renameat2(AT_FDCWD, runtime.path.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
  });
  ZTSingleInstance second(profile);
  ASSERT_FALSE(second.Acquire());
  int taken = 0;
  int refused = 0;
  for (int round = 0; round < 200; ++round) {
    const Handed handed = HandOverFrom(second, {QStringLiteral("/media/a.mp4")});
    if (handed.taken) ++taken;
    if (!handed.taken && handed.unreachable.contains(QLatin1String("is not a folder"))) ++refused;
  }
  stop = true;
  swapper.join();
  other.join();
  // Left as it was found: the real folder under its name.
  if (swaps % 2 == 1) {
    ASSERT_EQ(::renameat2(AT_FDCWD, runtime.path.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  }
  ::close(listener);
  ::close(elsewhereFolder);
  EXPECT_EQ(misled, 0) << "later starts connected to the other folder's listener";
  EXPECT_EQ(taken + refused, 200) << taken << " taken, " << refused << " refused as no folder";
  EXPECT_EQ(first.handOvers, taken);
  EXPECT_GT(swaps, 0);
}

// Each end speaks only to a process of its own account: a later start sends nothing to another
// account's listener in the socket's place, and says so; the window takes nothing from another
// account's process. (Root can be another account in a child; others skip.)
TEST(ZTSingleInstanceTest, NeitherEndSpeaksToAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "another account's process needs root to make";
  TempFolder home;
  PrivateRuntime runtime(home / "run");
  const QString profile = QString::fromStdString(home / "profile");
  const int folder = ::open(runtime.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string socket;
  {
    SCOPED_TRACE("a client of another account");
    FirstStart first(profile);
    socket = SocketIn(runtime.path);
    ASSERT_FALSE(socket.empty());
    const sockaddr_un address = AddressIn(folder, socket);
    const std::string reply = AsAnotherAccount(
        [&](int report) {
          [[maybe_unused]] ssize_t written = ::write(report, "r", 1);
          const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
          static const char message[] = "/media/theirs.mp4\0";  // and the literal's own NUL
          // The window may have seen whose process this is and closed before the send.
          if (::send(fd, message, sizeof(message), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(message)) &&
              errno != EPIPE && errno != ECONNRESET)
            ::_exit(4);
          pollfd entry{fd, POLLIN, 0};
          char buffer[64];
          ssize_t got = 0;
          if (::poll(&entry, 1, 10000) > 0) got = ::recv(fd, buffer, sizeof(buffer), 0);
          if (got > 0) written = ::write(report, buffer, static_cast<size_t>(got));
        },
        [] {});
    EXPECT_EQ(reply, "");
    EXPECT_EQ(first.handOvers, 0);
  }
  SCOPED_TRACE("a listener of another account in the socket's place");
  ZTSingleInstance holder(profile);
  ASSERT_TRUE(holder.Acquire());
  const sockaddr_un address = AddressIn(folder, socket);
  ZTSingleInstance second(profile);
  ASSERT_FALSE(second.Acquire());
  Handed handed;
  const std::string got = AsAnotherAccount(
      [&](int report) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 1) != 0)
          ::_exit(5);
        [[maybe_unused]] ssize_t written = ::write(report, "r", 1);
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 20000) <= 0) ::_exit(6);
        const int fd = ::accept(listener, nullptr, nullptr);
        std::string bytes;
        char buffer[256];
        for (entry = pollfd{fd, POLLIN, 0}; ::poll(&entry, 1, 3000) > 0; entry = pollfd{fd, POLLIN, 0}) {
          const ssize_t part = ::recv(fd, buffer, sizeof(buffer), 0);
          if (part <= 0) break;
          bytes.append(buffer, static_cast<size_t>(part));
          if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, std::string("\0\0", 2)) == 0) {
            ::send(fd, "ok 1\n", 5, MSG_NOSIGNAL);
            break;
          }
        }
        const std::string count = std::to_string(bytes.size());
        written = ::write(report, count.data(), count.size());
      },
      [&] { handed = HandOverFrom(second, {QStringLiteral("/media/ours.mp4")}); });
  ::close(folder);
  EXPECT_EQ(got, "0") << "bytes the other account's listener received";
  EXPECT_FALSE(handed.taken);
  EXPECT_NE(handed.unreachable.indexOf(QLatin1String("another account")), -1) << handed.unreachable.toStdString();
}

}  // namespace
