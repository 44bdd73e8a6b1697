#pragma once
// Operations of the GL runtime that need a GL context are declared ahead of the runtime
// itself; until it exists they fail loudly with this exception instead of pretending.

#include <string>

#include "Base/BVException.h"

[[noreturn]] inline void ThrowGLRuntimeNotBuilt(const char* function, const char* file, int line) {
  throw BVException(std::string("GL runtime not built yet: ") + function, function, file, line);
}
