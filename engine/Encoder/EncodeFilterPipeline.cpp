/*
 * Links the filters that Build lists and appends the sink, then drives the whole chain through its
 * first filter.
 */
#include "Encoder/EncodeFilterPipeline.h"

#include "Decoder/MediaFrame.h"

bool EncodeFilterPipeline::Init(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder) {
  // The old list must be idle before it is cleared and its filters are linked again.
  for (EncodeFilter* filter : filters_) {
    if (filter->IsRunning()) return false;
  }
  filters_.clear();
  if (!Build(std::move(config), encoder, filters_)) {
    filters_.clear();
    return false;
  }
  filters_.push_back(&sink_);
  // Two working filters and the sink give two links; a lone sink gives none and takes frames
  // directly.
  for (size_t i = 0; i + 1 < filters_.size(); ++i) filters_[i]->SetNext(filters_[i + 1]);
  filters_.front()->Start();
  return true;
}

bool EncodeFilterPipeline::PushFrame(std::shared_ptr<MediaFrame> frame) {
  if (filters_.empty()) return false;
  return filters_.front()->PushFrame(std::move(frame));
}

std::string EncodeFilterPipeline::Failure() {
  for (EncodeFilter* filter : filters_) {
    std::string failure = filter->Failure();
    if (!failure.empty()) return failure;
  }
  return "";
}

void EncodeFilterPipeline::Stop() {
  if (!filters_.empty()) filters_.front()->Stop();
}
