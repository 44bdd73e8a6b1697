#include "others/ZTPreviewPlayerWrapper.h"

#include "OpenGL/GlobalOpenGL.h"
#include "Player/Player.h"
#include "Utilities/ZTUtilities.h"

ZTPreviewPlayerWrapper::ZTPreviewPlayerWrapper(QObject* parent) : QObject(parent) {}

ZTPreviewPlayerWrapper::~ZTPreviewPlayerWrapper() = default;

bool ZTPreviewPlayerWrapper::InitEnv() {
  GLInfo info;
  if (!Player::InitEnv(&info)) return false;
  ZTLogPrint(1, __FILE__, __LINE__, "GL: %s, %s, %s", info.version ? info.version : "",
             info.renderer ? info.renderer : "", info.vendor ? info.vendor : "");
  return true;
}

void ZTPreviewPlayerWrapper::ReleaseEnv() { Player::ReleaseEnv(); }

void ZTPreviewPlayerWrapper::safeRelease() {
  std::lock_guard<std::mutex> guard(releaseMutex_);
  if (released_) return;
  released_ = true;
  ReleaseEnv();
}
