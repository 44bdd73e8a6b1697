#include "Utilities/ZTSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QObject>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ThreadName.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"

namespace {

constexpr char kReplyStart[] = "ok ";
constexpr int kMaxReplyBytes = 32;
// Later starts served at once; more wait in the listen queue. Their unread bytes together stay
// near twice one message's bound: past that, reading waits until some have been handled.
constexpr size_t kMaxClients = 64;
constexpr qsizetype kMaxBufferedBytes = 2 * ZTSingleInstance::kMaxMessageBytes;
// A later start writes its message at once; one that dawdles is not waited for long, and a
// large message from a busy machine takes longer than a stalled one may.
constexpr std::chrono::seconds kClientIdle(2);
constexpr std::chrono::seconds kClientDeadline(20);

// A socket in the runtime folder, always reached through the folder's descriptor as
// /proc/self/fd/N/<name>: the folder judged is the folder used, however its name changes after,
// and an address (107 bytes) holds it whatever the folder's path, where the abstract namespace
// would let any local user reach the socket or take its name first.
bool MakeAddress(int folderFd, const QByteArray& name, sockaddr_un& address, std::string* failure) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const QByteArray fdFolder = "/proc/self/fd/" + QByteArray::number(folderFd);
  if (::access(fdFolder.constData(), F_OK) != 0) {
    *failure = "/proc is not there to reach it through its folder";
    return false;
  }
  const QByteArray bytes = fdFolder + '/' + name;
  if (bytes.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
    *failure = "its name is longer than a local socket's address";
    return false;
  }
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

// Whether the process at fd's other end runs as this account: each end speaks to no other.
bool PeerIsThisAccount(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
         peer.uid == ::geteuid();
}

// Waits for fd to be ready for events until deadline; false on timeout or error.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A message is its paths, each followed by a NUL, then one more NUL: a lone NUL holds none.
bool IsWholeMessage(const QByteArray& message) {
  return message.size() == 1 ? message.front() == '\0' : message.endsWith(QByteArrayLiteral("\0\0"));
}

enum class ReadEnd { kMore, kWhole, kPastLimit, kCutOff };

// The whole paths of a message's first limit bytes (those a NUL ends within them).
QStringList PathsOf(const QByteArray& message, qsizetype limit) {
  QStringList paths;
  qsizetype from = 0;
  const qsizetype end = std::min(message.size(), limit);
  for (;;) {
    const qsizetype nul = message.indexOf('\0', from);
    if (nul < 0 || nul >= end || nul == from) break;
    paths << ZTPathFromBytes(message.mid(from, nul - from));
    from = nul + 1;
  }
  return paths;
}

bool SendAll(int fd, const QByteArray& bytes, std::chrono::steady_clock::time_point deadline) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t put = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) return false;
    sent += put;
  }
  return true;
}

// The runtime folders that were missing before Qt made its own as the application started.
QStringList& MissingBeforeQt() {
  static QStringList folders;
  return folders;
}

// Why folder is no runtime folder of the user's own, in plain words; empty when it is one, *fd then
// open on it: a real folder (not a link to one), the user's, that only they may enter (mode 0700),
// judged by the descriptor it is then used through. With make, a missing one is made so (made:
// true), as Qt makes it; one Qt made for this run counts as made by it.
QString RuntimeFolderFault(const QString& folder, bool make, bool* made, int* fd) {
  const QByteArray path = QFile::encodeName(folder);
  if (!folder.startsWith(QLatin1Char('/'))) return QStringLiteral("is not an absolute path");
  if (make) {
    if (::mkdir(path.constData(), 0700) == 0) {
      *made = true;
    } else if (errno != EEXIST) {
      return QStringLiteral("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (MissingBeforeQt().contains(folder)) {
      *made = true;
    }
  }
  QString fault;
  *fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (*fd < 0) {
    fault = errno == ENOENT                    ? QStringLiteral("does not exist")
            : errno == ENOTDIR || errno == ELOOP ? QStringLiteral("is not a folder")
                                               : QStringLiteral("cannot be read (%1)")
                                                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
  } else if (::fstat(*fd, &info) != 0) {
    fault = QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  } else if (!S_ISDIR(info.st_mode)) {
    fault = QStringLiteral("is not a folder");
  } else if (info.st_uid != ::geteuid()) {
    fault = QStringLiteral("belongs to another account");
  } else if ((info.st_mode & 07777) != 0700) {
    fault = QStringLiteral("has mode %1, not 0700").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
  }
  if (!fault.isEmpty()) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
    if (*made) ::rmdir(path.constData());
    *made = false;
  }
  return fault;
}

// The account's name, as Qt names its fallback runtime folder; its number where it has none.
QString UserName() {
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return QFile::decodeName(found->pw_name);
  return QString::number(::geteuid());
}

// A later start being read: its bytes so far and when it is given up.
struct Client {
  int fd = -1;
  QByteArray message;
  std::chrono::steady_clock::time_point idleUntil;
  std::chrono::steady_clock::time_point deadline;
};

}  // namespace

ZTSingleInstance::ZTSingleInstance(const QString& profileFolder) : profileFolder_(profileFolder) {}

ZTSingleInstance::~ZTSingleInstance() {
  StopServing();
  // After the serving thread: what it queued for the window goes with the receiver.
  receiver_.reset();
  if (serverFd_ >= 0) {
    ::close(serverFd_);
    // Ours while the lock is held: the next run need not replace it.
    ::unlinkat(folderFd_, SocketName().constData(), 0);
  }
  if (folderFd_ >= 0) ::close(folderFd_);
  RemoveMadeFolder();
  if (lockFd_ >= 0) ::close(lockFd_);
}

void ZTSingleInstance::NoteRuntimeFoldersBeforeQt() {
  QStringList& missing = MissingBeforeQt();
  missing.clear();
  const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
  for (const QString& folder : {session, QDir::tempPath() + QStringLiteral("/runtime-") + UserName()}) {
    struct stat info {};
    if (!folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOENT)
      missing << folder;
  }
}

QByteArray ZTSingleInstance::SocketName() const {
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(QDir(profileFolder_).absolutePath()),
                                                   QCryptographicHash::Sha256).toHex().left(16);
  return "zentiq-" + hash + ".sock";
}

int ZTSingleInstance::OpenRuntimeFolder(bool make, QString* folder, QString* refused, bool* made) const {
  *made = false;
  const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString fallback = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
  int fd = -1;
  QString sessionFault = QStringLiteral("is not set");
  if (!session.isEmpty()) {
    sessionFault = RuntimeFolderFault(session, make, made, &fd);
    if (fd >= 0) *folder = session;
  }
  QString fallbackFault;
  if (fd < 0) {
    fallbackFault = RuntimeFolderFault(fallback, make, made, &fd);
    if (fd >= 0) *folder = fallback;
  }
  if (fd < 0) {
    *refused = QStringLiteral("no folder only you may enter holds its hand-over socket: XDG_RUNTIME_DIR %1, and %2 %3")
                   .arg(session.isEmpty() ? sessionFault : QStringLiteral("(%1) %2").arg(session, sessionFault),
                        fallback, fallbackFault);
  }
  return fd;
}

bool ZTSingleInstance::Acquire() {
  QDir().mkpath(profileFolder_);
  const QByteArray path = QFile::encodeName(profileFolder_ + QStringLiteral("/zentiq.lock"));
  lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    ZTLogPrint(2, __FILE__, __LINE__, "Profile lock %s cannot be opened (%s); running without it", path.constData(),
               std::strerror(errno));
    return true;
  }
  while (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (error == EWOULDBLOCK) return false;
    ZTLogPrint(2, __FILE__, __LINE__, "Profile lock %s cannot be taken (%s); running without it", path.constData(),
               std::strerror(error));
    return true;
  }
  return true;
}

void ZTSingleInstance::Listen(std::function<void(const QStringList&)> opened) {
  if (lockFd_ < 0 || serverFd_ >= 0) return;
  opened_ = std::move(opened);
  QString folder;
  QString refused;
  bool made = false;
  folderFd_ = OpenRuntimeFolder(true, &folder, &refused, &made);
  if (folderFd_ < 0) {
    ZTLogPrint(2, __FILE__, __LINE__,
               "No hand-over socket, %s: later starts of this profile say so and do not open their files here",
               qPrintable(refused));
    return;
  }
  if (made) madeFolder_ = folder;
  const QByteArray name = SocketName();
  socketPath_ = folder + QLatin1Char('/') + QFile::decodeName(name);
  sockaddr_un address{};
  std::string failure;
  int fd = -1;
  if (!MakeAddress(folderFd_, name, address, &failure)) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), failure.c_str());
  } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0 ||
             ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), std::strerror(errno));
  } else {
    // A socket file left by a run that crashed: the lock says no one serves it.
    ::unlinkat(folderFd_, name.constData(), 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(fd, static_cast<int>(kMaxClients)) == 0) {
      serverFd_ = fd;
      receiver_ = std::make_unique<QObject>();
      server_ = std::thread([this] { Serve(); });
      SetCurrentThreadName("hand-over", &server_);
      return;
    }
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), std::strerror(errno));
  }
  if (fd >= 0) ::close(fd);
  for (int& wake : wakeFds_) {
    if (wake >= 0) ::close(wake);
    wake = -1;
  }
  ::close(folderFd_);
  folderFd_ = -1;
  RemoveMadeFolder();
}

void ZTSingleInstance::StopServing() {
  if (server_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &byte, 1);
    server_.join();
  }
  for (int& wake : wakeFds_) {
    if (wake >= 0) ::close(wake);
    wake = -1;
  }
}

void ZTSingleInstance::RemoveMadeFolder() {
  // Only an empty one goes: another program of the account may have put its own there since.
  if (!madeFolder_.isEmpty()) ::rmdir(QFile::encodeName(madeFolder_).constData());
  madeFolder_.clear();
}

void ZTSingleInstance::Serve() {
  using Clock = std::chrono::steady_clock;
  std::vector<Client> clients;
  // Hands a finished client's paths to the window and tells the client how many were taken.
  const auto finish = [this](Client& client, ReadEnd end) {
    if (end == ReadEnd::kCutOff) {
      ZTLogPrint(2, __FILE__, __LINE__, "A later start's message was cut off after %lld bytes; ignored",
                 static_cast<long long>(client.message.size()));
      return;
    }
    // Past the bound only the whole paths within it are taken; the reply tells the sender how
    // many, and so which of its paths were left.
    const QStringList paths = PathsOf(client.message, kMaxMessageBytes);
    if (end == ReadEnd::kPastLimit || client.message.size() > kMaxMessageBytes) {
      ZTLogPrint(2, __FILE__, __LINE__,
                 "A later start sent more than %lld MiB of file names: its first %lld files are opened, what came "
                 "after them was not read",
                 static_cast<long long>(kMaxMessageBytes / (1024 * 1024)), static_cast<long long>(paths.size()));
    }
    ZTLogPrint(1, __FILE__, __LINE__, "Another start of this profile handed over %lld files",
               static_cast<long long>(paths.size()));
    ZTInvokeQueued(receiver_.get(), [this, paths] {
      if (opened_) opened_(paths);
    });
    // A fresh socket's buffer holds the short reply: the send never waits.
    const QByteArray reply = kReplyStart + QByteArray::number(paths.size()) + '\n';
    [[maybe_unused]] const ssize_t put =
        ::send(client.fd, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  for (;;) {
    auto now = Clock::now();
    qsizetype buffered = 0;
    for (const Client& client : clients) buffered += client.message.size();
    const bool room = buffered < kMaxBufferedBytes;
    std::vector<pollfd> entries;
    entries.push_back({wakeFds_[0], POLLIN, 0});
    entries.push_back({serverFd_, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
    auto next = Clock::time_point::max();
    for (Client& client : clients) {
      // Waiting on us is no pause of the client's.
      if (!room) client.idleUntil = now + kClientIdle;
      entries.push_back({client.fd, static_cast<short>(room ? POLLIN : 0), 0});
      next = std::min({next, client.idleUntil, client.deadline});
    }
    const int timeoutMs =
        next == Clock::time_point::max()
            ? -1
            : static_cast<int>(std::max<long long>(
                  0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
    if (::poll(entries.data(), entries.size(), timeoutMs) < 0 && errno != EINTR) {
      ZTLogPrint(3, __FILE__, __LINE__, "The hand-over socket stopped serving: %s", std::strerror(errno));
      break;
    }
    if (entries[0].revents != 0) break;
    now = Clock::now();
    std::vector<Client> waiting;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& client = clients[i];
      ReadEnd end = ReadEnd::kMore;
      if (entries[i + 2].revents != 0) {
        char buffer[65536];
        const ssize_t got = ::recv(client.fd, buffer, sizeof(buffer), 0);
        if (got > 0) {
          client.message.append(buffer, static_cast<qsizetype>(got));
          client.idleUntil = now + kClientIdle;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          end = ReadEnd::kCutOff;
        }
      }
      if (end == ReadEnd::kMore) {
        end = IsWholeMessage(client.message)          ? ReadEnd::kWhole
              : client.message.size() > kMaxMessageBytes ? ReadEnd::kPastLimit
              : now >= std::min(client.idleUntil, client.deadline) ? ReadEnd::kCutOff
                                                                   : ReadEnd::kMore;
      }
      if (end == ReadEnd::kMore) {
        waiting.push_back(std::move(client));
        continue;
      }
      finish(client, end);
      ::close(client.fd);
    }
    clients = std::move(waiting);
    if ((entries[1].revents & POLLIN) != 0) {
      while (clients.size() < kMaxClients) {
        const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!PeerIsThisAccount(fd)) {
          ZTLogPrint(2, __FILE__, __LINE__, "A process of another account reached the hand-over socket; refused");
          ::close(fd);
          continue;
        }
        clients.push_back({fd, QByteArray(), now + kClientIdle, now + kClientDeadline});
      }
    }
  }
  for (const Client& client : clients) ::close(client.fd);
}

bool ZTSingleInstance::HandOver(const QStringList& paths, int timeoutMs, QString* unreachable,
                                QStringList* left) const {
  if (left) *left = paths;
  QString folder;
  QString refused;
  bool made = false;
  const int folderFd = OpenRuntimeFolder(false, &folder, &refused, &made);
  if (folderFd < 0) {
    if (unreachable) *unreachable = QStringLiteral("it takes no files from another start: ") + refused;
    return false;
  }
  const QByteArray name = SocketName();
  const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
  sockaddr_un address{};
  std::string failure;
  const bool addressed = MakeAddress(folderFd, name, address, &failure);
  if (!addressed) {
    ::close(folderFd);
    if (unreachable)
      *unreachable = QStringLiteral("its hand-over socket %1 cannot be reached: %2")
                         .arg(path, QString::fromStdString(failure));
    return false;
  }
  // The paths that fit, in order: a path past the bound ends the message, so that what is left
  // is the tail of the list. No file name holds a NUL (a command line cannot carry one).
  QByteArray message;
  qsizetype sent = 0;
  for (const QString& file : paths) {
    const QByteArray bytes = ZTPathBytes(file);
    if (bytes.isEmpty() || bytes.contains('\0') || message.size() + bytes.size() + 2 > kMaxMessageBytes) break;
    message += bytes;
    message += '\0';
    ++sent;
  }
  message += '\0';
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::close(folderFd);
    return false;
  }
  // A second a MiB beyond the wait: a busy machine's holder reads a long list more slowly.
  const auto span = std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(message.size() / (1024 * 1024));
  const auto deadline = std::chrono::steady_clock::now() + span;
  // A holder whose queue is full does not keep the connect waiting past the deadline.
  const timeval wait{static_cast<time_t>(span.count() / 1000), static_cast<suseconds_t>(span.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  bool taken = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    if (!PeerIsThisAccount(fd)) {
      if (unreachable)
        *unreachable = QStringLiteral("its hand-over socket %1 is held by a process of another account, which was "
                                      "sent nothing")
                           .arg(path);
    } else {
      // The reply is read even where the send broke off: a holder that stopped reading at its
      // bound has still said how many it took.
      SendAll(fd, message, deadline);
      QByteArray reply;
      char buffer[kMaxReplyBytes];
      while (!reply.endsWith('\n') && reply.size() < kMaxReplyBytes && WaitFor(fd, POLLIN, deadline)) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        reply.append(buffer, static_cast<qsizetype>(got));
      }
      bool number = false;
      const qsizetype count =
          reply.startsWith(kReplyStart) && reply.endsWith('\n') ? reply.mid(3).chopped(1).toLongLong(&number) : -1;
      taken = number && count >= 0 && count <= sent;
      if (taken && left) *left = paths.mid(count);
    }
  }
  ::close(fd);
  ::close(folderFd);
  return taken;
}
