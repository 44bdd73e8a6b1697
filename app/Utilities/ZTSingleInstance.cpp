#include "Utilities/ZTSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTUtilities.h"

namespace {

constexpr char kReplyStart[] = "ok ";
constexpr int kMaxReplyBytes = 32;

// A socket's address: a path of at most 107 bytes. A longer one (a runtime folder deep under a
// long TMPDIR) is reached through its folder, opened here, as /proc/self/fd/N/<name>: the socket
// stays in the runtime folder, which only its user may enter, rather than moving to the abstract
// namespace, where any local user could reach it or take its name first.
struct SocketAddress {
  sockaddr_un address{};
  int folderFd = -1;  // open while the address names it
  std::string failure;  // in plain words, when no address could be made

  SocketAddress() = default;
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  ~SocketAddress() {
    if (folderFd >= 0) ::close(folderFd);
  }
  bool Made() const { return failure.empty(); }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

bool Fits(const QByteArray& path, const sockaddr_un& address) {
  return !path.isEmpty() && path.size() < static_cast<int>(sizeof(address.sun_path));
}

void MakeAddress(const QString& path, SocketAddress& made) {
  made.address.sun_family = AF_UNIX;
  QByteArray bytes = QFile::encodeName(path);
  if (!Fits(bytes, made.address)) {
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    made.folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (made.folderFd < 0) {
      made.failure = "the folder " + folder.toStdString() + " cannot be opened (" + std::strerror(errno) + ")";
      return;
    }
    const QByteArray fdFolder = "/proc/self/fd/" + QByteArray::number(made.folderFd);
    if (::access(fdFolder.constData(), F_OK) != 0) {
      made.failure = "its path is longer than a local socket's address, and /proc is not there to shorten it";
      return;
    }
    bytes = fdFolder + '/' + QFile::encodeName(info.fileName());
    if (!Fits(bytes, made.address)) {
      made.failure = "its name is longer than a local socket's address";
      return;
    }
  }
  std::memcpy(made.address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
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

enum class ReadEnd { kWhole, kPastLimit, kCutOff };

// Reads until the message is whole, the limit is passed, the peer's end, a pause of idle or the
// deadline: a large message from a busy machine takes longer than a stalled one may.
ReadEnd ReadMessage(int fd, QByteArray& message, qsizetype limit, std::chrono::milliseconds idle,
                    std::chrono::steady_clock::time_point deadline) {
  char buffer[65536];
  while (!IsWholeMessage(message)) {
    if (message.size() > limit) return ReadEnd::kPastLimit;
    if (!WaitFor(fd, POLLIN, std::min(deadline, std::chrono::steady_clock::now() + idle))) return ReadEnd::kCutOff;
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return ReadEnd::kCutOff;
    message.append(buffer, static_cast<qsizetype>(got));
  }
  return ReadEnd::kWhole;
}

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

// Why folder is no runtime folder of the user's own, in plain words; empty when it is one: a
// real folder (not a link to one), the user's, that only they may enter (mode 0700). With make,
// a missing one is made so (made: true), as Qt makes it.
QString RuntimeFolderFault(const QString& folder, bool make, bool* made) {
  const QByteArray path = QFile::encodeName(folder);
  if (!folder.startsWith(QLatin1Char('/'))) return QStringLiteral("is not an absolute path");
  if (make) {
    if (::mkdir(path.constData(), 0700) == 0) {
      *made = true;
    } else if (errno != EEXIST) {
      return QStringLiteral("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) {
    return errno == ENOENT ? QStringLiteral("does not exist")
                           : QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  }
  QString fault;
  if (!S_ISDIR(info.st_mode)) {
    fault = QStringLiteral("is not a folder");
  } else if (info.st_uid != ::geteuid()) {
    fault = QStringLiteral("belongs to another account");
  } else if ((info.st_mode & 07777) != 0700) {
    fault = QStringLiteral("has mode %1, not 0700").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
  }
  if (!fault.isEmpty() && *made) {
    ::rmdir(path.constData());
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

}  // namespace

ZTSingleInstance::ZTSingleInstance(const QString& profileFolder) : profileFolder_(profileFolder) {}

ZTSingleInstance::~ZTSingleInstance() {
  notifier_.reset();
  if (serverFd_ >= 0) {
    ::close(serverFd_);
    // Ours while the lock is held: the next run need not replace it.
    ::unlink(QFile::encodeName(socketPath_).constData());
  }
  RemoveMadeFolder();
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString ZTSingleInstance::SocketPath(bool make, QString* refused, bool* made) const {
  *made = false;
  const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString fallback = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
  QString folder;
  QString sessionFault = QStringLiteral("is not set");
  if (!session.isEmpty()) {
    sessionFault = RuntimeFolderFault(session, make, made);
    if (sessionFault.isEmpty()) folder = session;
  }
  QString fallbackFault;
  if (folder.isEmpty()) {
    fallbackFault = RuntimeFolderFault(fallback, make, made);
    if (fallbackFault.isEmpty()) folder = fallback;
  }
  if (folder.isEmpty()) {
    *refused = QStringLiteral("no folder only you may enter holds its hand-over socket: XDG_RUNTIME_DIR %1, and %2 %3")
                   .arg(session.isEmpty() ? sessionFault : QStringLiteral("(%1) %2").arg(session, sessionFault),
                        fallback, fallbackFault);
    return QString();
  }
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(QDir(profileFolder_).absolutePath()),
                                                   QCryptographicHash::Sha256).toHex().left(16);
  return folder + QStringLiteral("/zentiq-") + QString::fromLatin1(hash) + QStringLiteral(".sock");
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
  QString refused;
  bool made = false;
  socketPath_ = SocketPath(true, &refused, &made);
  if (socketPath_.isEmpty()) {
    ZTLogPrint(2, __FILE__, __LINE__,
               "No hand-over socket, %s: later starts of this profile say so and do not open their files here",
               qPrintable(refused));
    return;
  }
  if (made) madeFolder_ = QFileInfo(socketPath_).absolutePath();
  SocketAddress address;
  MakeAddress(socketPath_, address);
  int fd = -1;
  if (!address.Made()) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_),
               address.failure.c_str());
  } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), std::strerror(errno));
  } else {
    // A socket file left by a run that crashed: the lock says no one serves it.
    ::unlink(QFile::encodeName(socketPath_).constData());
    if (::bind(fd, address.Get(), sizeof(address.address)) == 0 && ::listen(fd, 4) == 0) {
      serverFd_ = fd;
      notifier_ = std::make_unique<QSocketNotifier>(serverFd_, QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Serve(); });
      return;
    }
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), std::strerror(errno));
    ::close(fd);
  }
  RemoveMadeFolder();
}

void ZTSingleInstance::RemoveMadeFolder() {
  // Only an empty one goes: another program of the account may have put its own there since.
  if (!madeFolder_.isEmpty()) ::rmdir(QFile::encodeName(madeFolder_).constData());
  madeFolder_.clear();
}

void ZTSingleInstance::Serve() {
  for (;;) {
    const int client = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // A later start writes its message at once; one that dawdles is not waited for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QByteArray message;
    const ReadEnd end = ReadMessage(client, message, kMaxMessageBytes, std::chrono::seconds(2), deadline);
    if (end == ReadEnd::kCutOff) {
      ::close(client);
      ZTLogPrint(2, __FILE__, __LINE__, "A later start's message was cut off after %lld bytes; ignored",
                 static_cast<long long>(message.size()));
      continue;
    }
    // Past the bound only the whole paths within it are taken; the reply tells the sender how
    // many, and so which of its paths were left.
    const QStringList paths = PathsOf(message, kMaxMessageBytes);
    SendAll(client, kReplyStart + QByteArray::number(paths.size()) + '\n',
            std::chrono::steady_clock::now() + std::chrono::seconds(2));
    ::close(client);
    if (end == ReadEnd::kPastLimit || message.size() > kMaxMessageBytes) {
      ZTLogPrint(2, __FILE__, __LINE__,
                 "A later start sent more than %lld MiB of file names: its first %lld files are opened, what came "
                 "after them was not read",
                 static_cast<long long>(kMaxMessageBytes / (1024 * 1024)), static_cast<long long>(paths.size()));
    }
    ZTLogPrint(1, __FILE__, __LINE__, "Another start of this profile handed over %lld files",
               static_cast<long long>(paths.size()));
    if (opened_) opened_(paths);
  }
}

bool ZTSingleInstance::HandOver(const QStringList& paths, int timeoutMs, QString* unreachable,
                                QStringList* left) const {
  if (left) *left = paths;
  QString refused;
  bool made = false;
  const QString path = SocketPath(false, &refused, &made);
  if (path.isEmpty()) {
    if (unreachable) *unreachable = QStringLiteral("it takes no files from another start: ") + refused;
    return false;
  }
  SocketAddress address;
  MakeAddress(path, address);
  if (!address.Made()) {
    if (unreachable)
      *unreachable = QStringLiteral("its hand-over socket %1 cannot be reached: %2")
                         .arg(path, QString::fromStdString(address.failure));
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
  if (fd < 0) return false;
  // A second a MiB beyond the wait: a busy machine's holder reads a long list more slowly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) +
                        std::chrono::seconds(message.size() / (1024 * 1024));
  bool taken = false;
  if (::connect(fd, address.Get(), sizeof(address.address)) == 0) {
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
  ::close(fd);
  return taken;
}
