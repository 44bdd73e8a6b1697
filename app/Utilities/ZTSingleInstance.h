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
// The runtime folder is XDG_RUNTIME_DIR, else (as Qt falls back) TMPDIR's "runtime-<user>", and
// only while it is a folder of the user's own: a real folder, theirs, mode 0700. Where neither
// is, no socket is made (in a shared folder another account could take its name first): the run
// takes no files from later starts, and they say why. The folder is opened once and judged, bound
// in and connected through by that descriptor, so a name swapped for a link after the check is
// never followed; and each end speaks only to a peer of its own account. A folder the run made
// for its socket (or Qt made for it as the application started) goes with the run.
//
// A message is every path's bytes followed by a NUL (no file name holds one; a line break is a
// file name's byte like any other), then one more NUL; the reply "ok N" says how many paths
// were taken.
//
// Threads: main thread. The socket is served on a thread of its own, many later starts at once,
// each within its own deadline, so no peer holds the window; the window gets only whole lists.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class QObject;

class ZTSingleInstance {
 public:
  explicit ZTSingleInstance(const QString& profileFolder);
  ~ZTSingleInstance();
  ZTSingleInstance(const ZTSingleInstance&) = delete;
  ZTSingleInstance& operator=(const ZTSingleInstance&) = delete;

  // Takes the profile for this process; false when another process holds it. Also true when the
  // lock file cannot be made at all (a read-only profile): the run then goes on unguarded.
  bool Acquire();
  // Before the QApplication is made: which runtime folders are missing. Qt makes its own as the
  // application starts, and the one made for this run goes with it all the same.
  static void NoteRuntimeFoldersBeforeQt();
  // After Acquire: serves later starts; opened receives their files (possibly none: a plain
  // second start), on the thread that called Listen, from its event loop.
  void Listen(std::function<void(const QStringList&)> opened);
  // When another process holds the profile: hands it these absolute paths; whether it took them
  // within timeoutMs. When no socket of this account can be reached for the profile at all (none,
  // or another account's in its place, which is sent nothing), unreachable (if given) receives
  // why, in plain words; it is left alone when the holder merely did not answer.
  // Taken or not, left (if given) receives the paths it did not take, in their order: those from
  // the first that passes kMaxMessageBytes on.
  bool HandOver(const QStringList& paths, int timeoutMs, QString* unreachable = nullptr,
                QStringList* left = nullptr) const;

  // The most bytes of paths one hand-over carries, what the running one reads at most: 16 MiB,
  // ten thousand paths of 1,600 bytes each (a command line holds about 2 MiB).
  static constexpr qsizetype kMaxMessageBytes = 16 * 1024 * 1024;

 private:
  void Serve();
  void StopServing();
  void RemoveMadeFolder();
  // The runtime folder opened (O_PATH), or -1 when there is no runtime folder of the user's own,
  // refused then saying why in plain words. With make, a missing folder is made (made: true).
  int OpenRuntimeFolder(bool make, QString* folder, QString* refused, bool* made) const;
  // The socket's name in the runtime folder, after the profile.
  QByteArray SocketName() const;

  // Set before the serving thread starts, read by it, released after it is joined.
  QString profileFolder_;
  int lockFd_ = -1;
  int folderFd_ = -1;  // the runtime folder the socket is in
  int serverFd_ = -1;
  int wakeFds_[2] = {-1, -1};  // a byte on [1] stops the serving thread
  QString socketPath_;  // in messages only: the socket is reached through folderFd_
  QString madeFolder_;  // the runtime folder Listen made, removed with the socket when empty
  std::unique_ptr<QObject> receiver_;  // of Listen's thread: opened_ is run in its event loop
  std::function<void(const QStringList&)> opened_;
  std::thread server_;
};
