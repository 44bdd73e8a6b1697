#pragma once
// VEncodeFilterPipeline: the video encoder's chain, its read-back filter followed by the sink.
// The encoder holds it by value; the filter is configured for the encoder at every Init.

#include <memory>

#include "Encoder/EncodeFilterPipeline.h"

class RGBAtoTarget;

class VEncodeFilterPipeline : public EncodeFilterPipeline {
 public:
  VEncodeFilterPipeline();
  ~VEncodeFilterPipeline();

  // False for an encoder that is no VideoEncoder.
  bool Build(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder, std::vector<EncodeFilter*>& filters) override;

 private:
  std::unique_ptr<RGBAtoTarget> filter_;
};
