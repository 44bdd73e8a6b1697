#pragma once
// ZTPreviewPlayerWrapper: the preview player as the windows see it. So far it holds the
// process-wide preview environment only; the player itself comes with the preview player.
//
// Threads: main thread only. InitEnv once before the first wrapper; safeRelease on the last one
// (or ReleaseEnv when none was made) ends the environment.

#include <QObject>

#include <mutex>

class ZTPreviewPlayerWrapper : public QObject {
  Q_OBJECT

 public:
  explicit ZTPreviewPlayerWrapper(QObject* parent = nullptr);
  ~ZTPreviewPlayerWrapper() override;

  // Prepares the engine's GL registry and inference service; false when GL cannot start.
  static bool InitEnv();
  static void ReleaseEnv();

  // Ends the player and the preview environment; the owner calls it once before dropping the
  // wrapper. Later calls do nothing.
  void safeRelease();

 private:
  std::mutex releaseMutex_;
  bool released_ = false;
};
