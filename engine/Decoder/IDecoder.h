#pragma once
// The decoder interface; a resource creates the decoder of its media.

class IDecoder {
 public:
  virtual ~IDecoder() = default;
};
