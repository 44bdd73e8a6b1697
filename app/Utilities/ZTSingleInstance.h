#pragma once
// One running application per profile (the application data folder with its library, task backup
// and settings): two windows on one profile would each overwrite the other's library on quit.
//
// The first start holds an exclusive flock on "zentiq.lock" in the profile's folder; the kernel
// lets go of it when the process ends, crash included, so a dead run never locks the user out.
// While it holds the lock it listens on a local socket in the runtime folder, named after the
// profile, however long the folder's path (an address holds 107 bytes); a later start on the same
// profile hands its command line's files over that socket and exits. The lock, not the socket,
// decides who runs: a socket file left by a crash is replaced.
//
// Threads: main thread; the socket is served from the event loop.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

class ZTSingleInstance {
 public:
  explicit ZTSingleInstance(const QString& profileFolder);
  ~ZTSingleInstance();
  ZTSingleInstance(const ZTSingleInstance&) = delete;
  ZTSingleInstance& operator=(const ZTSingleInstance&) = delete;

  // Takes the profile for this process; false when another process holds it. Also true when the
  // lock file cannot be made at all (a read-only profile): the run then goes on unguarded.
  bool Acquire();
  // After Acquire: serves later starts; opened receives their files (possibly none: a plain
  // second start), on the main thread.
  void Listen(std::function<void(const QStringList&)> opened);
  // When another process holds the profile: hands it these absolute paths; whether it took them
  // within timeoutMs. When no socket address can be made for the profile at all, unreachable (if
  // given) receives why, in plain words; it is left alone when the holder merely did not answer.
  bool HandOver(const QStringList& paths, int timeoutMs, QString* unreachable = nullptr) const;

  // The most bytes a later start may send (paths, one a line).
  static constexpr int kMaxMessageBytes = 256 * 1024;

 private:
  void Serve();
  QString SocketPath() const;

  QString profileFolder_;
  int lockFd_ = -1;
  int serverFd_ = -1;
  QString socketPath_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const QStringList&)> opened_;
};
