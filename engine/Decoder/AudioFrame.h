#pragma once
// AudioFrame: the base of decoded audio frames. The decoder's frame kind carries the samples.

#include <memory>

#include "Decoder/MediaFrame.h"

class AudioFrame : public MediaFrame {
 public:
  explicit AudioFrame(bool flag = false);
  ~AudioFrame() override;

  // A new end-marker audio frame.
  static std::shared_ptr<MediaFrame> CreateEnd();
};
