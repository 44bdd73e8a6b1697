#include "Encoder/Video/VEncodeFilterPipeline.h"

#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Encoder/IEncoderConfig.h"
#include "Encoder/Video/Filters/RGBAtoTarget.h"
#include "Encoder/Video/VideoEncoder.h"

VEncodeFilterPipeline::VEncodeFilterPipeline() : filter_(std::make_unique<RGBAtoTarget>()) {}

VEncodeFilterPipeline::~VEncodeFilterPipeline() { filter_.reset(); }

bool VEncodeFilterPipeline::Build(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder,
                                  std::vector<EncodeFilter*>& filters) {
  auto* video = dynamic_cast<VideoEncoder*>(encoder);
  if (video == nullptr || !config) return false;
  const bool textures = video->TakesTextureFrames();
  const bool hdr = config->IsHDR();
  const int format = AVPixelFormatToImagePixelFormat(video->TargetPixelFormat());
  filter_->SetOptions(!textures, hdr, format);
  if (!filter_->IsReady(config)) return false;
  filters.push_back(filter_.get());
  return true;
}
