#pragma once
// Errors of the DeepFilterNet runtime. The message is the runtime's own text; the C entry points
// catch it and report their fixed texts.

#include "Base/BVException.h"

class DenoiserException : public BVException {
 public:
  DenoiserException(const std::string& message, const std::string& function, const std::string& file, int line)
      : BVException(message, function, file, line) {}
};

#define THROW_DENOISER(message) throw DenoiserException((message), __func__, __FILE__, __LINE__)
