#include "OpenGL/GLDevice/DisplayHDR.h"

#include "Base/LogSink.h"

bool IsDisplayHDRSupported() {
  const bool supported = DisplayLuminanceRange().first > 1.0f;
  LogPrint(LOG_INFO, "OpenGL/GLDevice/DisplayHDR", __LINE__, "Display support hdr mode:%d", supported ? 1 : 0);
  return supported;
}

std::pair<float, float> DisplayLuminanceRange() { return {1.0f, 1.0f}; }
