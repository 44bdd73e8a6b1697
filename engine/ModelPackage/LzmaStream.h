#pragma once
// LzmaStream: owns one lzma_stream and ends it on destruction, whatever the coder it was set up
// as. For the package's own sources only: it brings <lzma.h> with it.

#include <lzma.h>

struct LzmaStream {
  LzmaStream() = default;
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  ~LzmaStream() { lzma_end(&stream); }

  lzma_stream stream = LZMA_STREAM_INIT;
};
