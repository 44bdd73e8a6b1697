#pragma once
// How the block model ends an operation on a broken invariant or a caller error: the text is
// logged at error level where it happened, then BVException carries it to the caller. The checks
// come before the operation changes anything.

#include <string>

#include "Base/BVException.h"
#include "Base/LogSink.h"

[[noreturn]] inline void FailBlockInvariant(const char* function, const char* file, int line, const std::string& text) {
  LogPrint(LOG_ERR, file, line, "%s", text.c_str());
  throw BVException(text, function, file, line);
}

#define ZENTIQ_BLOCK_FAIL(text) FailBlockInvariant(__func__, __FILE__, __LINE__, (text))
