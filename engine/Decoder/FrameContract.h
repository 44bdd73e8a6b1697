#pragma once
// Contract checks of the frame and render-target classes. A violated precondition is a
// programming error, not bad input: its fixed text is logged at ERR and the process stops.
// Anything that can come from a file or a model is refused with a FrameException instead.

#include <cstdlib>

#include "Base/LogSink.h"

#define ZENTIQ_FRAME_CONTRACT(condition, ...)                 \
  do {                                                        \
    if (!(condition)) {                                       \
      LogPrint(LOG_ERR, __FILE__, __LINE__, __VA_ARGS__);     \
      std::abort();                                           \
    }                                                         \
  } while (0)
