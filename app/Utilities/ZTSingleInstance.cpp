#include "Utilities/ZTSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "Utilities/ZTUtilities.h"

namespace {

constexpr const char kReply[] = "ok\n";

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

// A message is its paths, each ending in a line break, then one more line break.
bool IsWholeMessage(const QByteArray& message) { return message == "\n" || message.endsWith("\n\n"); }

// Reads until the message is whole, the peer's end, the limit or the deadline; whether it is whole.
bool ReadMessage(int fd, QByteArray& message, int limit, std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  while (!IsWholeMessage(message)) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    message.append(buffer, static_cast<int>(got));
    if (message.size() > limit) return false;
  }
  return true;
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

}  // namespace

ZTSingleInstance::ZTSingleInstance(const QString& profileFolder) : profileFolder_(profileFolder) {}

ZTSingleInstance::~ZTSingleInstance() {
  notifier_.reset();
  if (serverFd_ >= 0) {
    ::close(serverFd_);
    // Ours while the lock is held: the next run need not replace it.
    ::unlink(QFile::encodeName(socketPath_).constData());
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString ZTSingleInstance::SocketPath() const {
  // Named after the profile, in the runtime folder.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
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
  socketPath_ = SocketPath();
  QDir().mkpath(QFileInfo(socketPath_).absolutePath());
  SocketAddress address;
  MakeAddress(socketPath_, address);
  if (!address.Made()) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_),
               address.failure.c_str());
    return;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // A socket file left by a run that crashed: the lock says no one serves it.
  ::unlink(QFile::encodeName(socketPath_).constData());
  if (::bind(fd, address.Get(), sizeof(address.address)) != 0 || ::listen(fd, 4) != 0) {
    ZTLogPrint(2, __FILE__, __LINE__, "No hand-over socket at %s: %s", qPrintable(socketPath_), std::strerror(errno));
    ::close(fd);
    return;
  }
  serverFd_ = fd;
  notifier_ = std::make_unique<QSocketNotifier>(serverFd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Serve(); });
}

void ZTSingleInstance::Serve() {
  for (;;) {
    const int client = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // A later start writes its message at once; one that dawdles is not waited for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    QByteArray message;
    const bool whole = ReadMessage(client, message, kMaxMessageBytes, deadline);
    if (whole) SendAll(client, QByteArray(kReply), deadline);
    ::close(client);
    if (!whole) {
      ZTLogPrint(2, __FILE__, __LINE__, "A later start's message was cut off or too long; ignored");
      continue;
    }
    QStringList paths;
    for (const QByteArray& line : message.split('\n'))
      if (!line.isEmpty()) paths << QFile::decodeName(line);
    ZTLogPrint(1, __FILE__, __LINE__, "Another start of this profile handed over %lld files",
               static_cast<long long>(paths.size()));
    if (opened_) opened_(paths);
  }
}

bool ZTSingleInstance::HandOver(const QStringList& paths, int timeoutMs, QString* unreachable) const {
  const QString path = SocketPath();
  SocketAddress address;
  MakeAddress(path, address);
  if (!address.Made()) {
    if (unreachable)
      *unreachable = QStringLiteral("its hand-over socket %1 cannot be reached: %2")
                         .arg(path, QString::fromStdString(address.failure));
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  QByteArray message;
  for (const QString& path : paths) {
    const QByteArray line = QFile::encodeName(path);
    // A path cannot hold a line break here: it would split into two.
    if (line.contains('\n')) continue;
    message += line + '\n';
  }
  message += '\n';
  bool taken = false;
  if (message.size() <= kMaxMessageBytes &&
      ::connect(fd, address.Get(), sizeof(address.address)) == 0 && SendAll(fd, message, deadline)) {
    QByteArray reply;
    char buffer[16];
    while (reply.size() < 3 && WaitFor(fd, POLLIN, deadline)) {
      const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      reply.append(buffer, static_cast<int>(got));
    }
    taken = reply == kReply;
  }
  ::close(fd);
  return taken;
}
