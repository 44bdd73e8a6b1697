/*
 * Sets up the one conversion filter to suit the given encoder and adds it to the caller's list.
 */
#include "Encoder/Video/VEncodeFilterPipeline.h"

#include <string>

#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Encoder/IEncoderConfig.h"
#include "Encoder/Video/Filters/RGBAtoTarget.h"
#include "Encoder/Video/VideoEncoder.h"

VEncodeFilterPipeline::VEncodeFilterPipeline() : filter_(std::make_unique<RGBAtoTarget>()) {}

// Defined here because deleting the filter needs its complete type, which the header only
// forward-declares.
VEncodeFilterPipeline::~VEncodeFilterPipeline() { filter_.reset(); }

bool VEncodeFilterPipeline::Build(std::shared_ptr<IEncoderConfig> config, AVEncoder* encoder,
                                  std::vector<EncodeFilter*>& filters) {
  auto* video = dynamic_cast<VideoEncoder*>(encoder);
  if (video == nullptr || !config) return false;
  const bool textures = video->TakesTextureFrames();
  const bool hdr = config->IsHDR();
  const int format = AVPixelFormatToImagePixelFormat(video->TargetPixelFormat());
  // libwebp decodes YUV as BT.601 only, so its frames are converted that way (the other
  // encoders' streams are tagged BT.709).
  const bool bt601 = video->EncoderName().find("libwebp") != std::string::npos;
  // An encoder that takes textures gets no host copy, hence the negation.
  filter_->SetOptions(!textures, hdr, format, bt601);
  if (!filter_->IsReady(config)) return false;
  // The list borrows the pointer; filter_ remains the owner, so the list must not be used after
  // this object is gone.
  filters.push_back(filter_.get());
  return true;
}
