#pragma once
// Refusal of a picture that the frame classes cannot carry: an empty image or a pixel type
// that has no texture format. Such pictures come from files and models, so they are reported
// to the caller instead of stopping the process.

#include <string>

#include "Base/BVException.h"

class FrameException : public BVException {
 public:
  FrameException(const std::string& message, const std::string& function, const std::string& file, int line)
      : BVException(message, function, file, line) {}
};
