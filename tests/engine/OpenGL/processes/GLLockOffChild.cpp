// A process whose GL driver seems to lack glFenceSync, so that the driver call lock cannot be
// installed. It makes two registries and prints every line logged at WARN or above, one a line;
// GLLockOffTest reads them. Exit status 2 when a registry has no GL context.

#include <epoxy/egl.h>

#include <cstdio>
#include <cstring>

#include "Base/LogSink.h"
#include "OpenGL/GlobalOpenGL.h"
#include "gl/GLDriverLock.h"

namespace {

void* WithoutFenceSync(const char* name) {
  if (std::strcmp(name, "glFenceSync") == 0) return nullptr;
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void Print(void*, int level, const char* text, const char*, int, void*) {
  if (level >= LOG_WARN) std::printf("%s\n", text);
}

}  // namespace

int main() {
  SetLogCallback(&Print);
  InitLog(LOG_DEBUG, 8192, nullptr);
  gldriver::SetEntryResolver(&WithoutFenceSync);
  for (int i = 0; i < 2; ++i) {
    GlobalOpenGL registry;
    registry.SetHousekeepingEnabled(false);
    if (!registry.Init(nullptr)) return 2;
  }
  std::fflush(stdout);
  return 0;
}
