#include "Player/Player.h"

#include <mutex>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/AIInferenceService.h"

namespace {
// 0 not tried, 1 ready, -1 failed for good, 2 released.
std::mutex g_envMutex;
int g_envState = 0;
}  // namespace

bool Player::InitEnv(GLInfo* glInfo) {
  std::lock_guard<std::mutex> guard(g_envMutex);
  if (g_envState != 0) return g_envState == 1;
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  if (!registry || !registry->Init(glInfo)) {
    g_envState = -1;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Player environment: GL initialisation failed");
    return false;
  }
  AIInferenceService::Instance();  // starts its threads on first use
  g_envState = 1;
  return true;
}

void Player::ReleaseEnv() {
  std::lock_guard<std::mutex> guard(g_envMutex);
  if (g_envState != 1) return;
  AIInferenceService& service = AIInferenceService::Instance();
  service.CancelPending();
  service.Stop();
  KeytimeReaderMgr::Instance().Release();
  g_envState = 2;
}
