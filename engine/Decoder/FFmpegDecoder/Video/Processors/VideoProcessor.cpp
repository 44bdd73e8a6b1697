/*
 * Links the filter and reverse stages in front of one output sink and feeds frames into whichever
 * sink comes first. Start stores the request and calls init, which builds the chain from the
 * output backwards and sets entry_; Push delivers there. Stop and the destructor halt the stages
 * from the front, so that a stage's receiver outlasts it.
 */
#include "Decoder/FFmpegDecoder/Video/Processors/VideoProcessor.h"

#include "Base/BVException.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/Video/Processors/FFmpegVideoFilter.h"
#include "Decoder/FFmpegDecoder/Video/Processors/VideoReverse.h"
#include "Decoder/FFmpegDecoder/Video/VideoDecoder.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"

VideoProcessor::VideoProcessor() = default;

VideoProcessor::~VideoProcessor() {
  // The stages deliver into output_, which goes with this object.
  output_.Clear();
  if (filter_) {
    filter_->Stop(true);
    filter_->JoinChain();
  }
  if (reverse_) {
    reverse_->Stop(true);
    reverse_->JoinChain();
  }
  filter_.reset();
  reverse_.reset();
}

bool VideoProcessor::Start(uint64_t key, std::shared_ptr<FFmpegDecoderSettings> settings,
                           std::shared_ptr<FileHandle> fileHandle, int64_t startPts, int64_t endPts,
                           int64_t durationPts, AVDecoder* decoder, std::shared_ptr<SourceFrameQueue> queue,
                           bool emitWhileCollecting) {
  key_ = key;
  // Null settings become defaults, since init dereferences them unchecked.
  settings_ = settings ? std::move(settings) : std::make_shared<FFmpegDecoderSettings>();
  fileHandle_ = std::move(fileHandle);
  startPts_ = startPts;
  endPts_ = endPts;
  durationPts_ = durationPts;
  decoder_ = decoder;
  // Set before init, because a started stage may deliver into output_ at once.
  output_.SetQueue(key, std::move(queue));
  return init(emitWhileCollecting);
}

bool VideoProcessor::IsGPUFrameOutput() const {
  // Without a decoder, frames count as host frames and get the filter.
  if (decoder_ == nullptr) return false;
  auto* video = dynamic_cast<VideoDecoder*>(decoder_);
  if (video == nullptr) {
    throw BVException("a video processor needs a video decoder", "init", __FILE__, __LINE__);
  }
  return video->IsGPUFrameOutput();
}

bool VideoProcessor::init(bool emitWhileCollecting) {
  // Asked first because it can throw; the old chain is then still untouched.
  const bool gpu = IsGPUFrameOutput();
  chain_.clear();
  // The sink that the next stage built will deliver into. For a reversed host request, reverse
  // starts on output_, then the filter starts on reverse's input, giving chain_ = {filter,
  // reverse}.
  FrameSink* current = &output_;

  if (settings_->reverse) {
    if (!reverse_) reverse_ = std::make_unique<VideoReverse>();
    reverse_->SetEmitWhileCollecting(emitWhileCollecting);
    reverse_->Start(fileHandle_, startPts_, endPts_, durationPts_, current);
    chain_.insert(chain_.begin(), reverse_.get());
    current = reverse_->InputSink();
  }
  // Textures of a hardware decoder are never deinterlaced or scaled here.
  if (!gpu) {
    if (!filter_) filter_ = std::make_unique<FFmpegVideoFilter>();
    std::shared_ptr<VideoStream> stream = fileHandle_ ? fileHandle_->GetVideoStream() : nullptr;
    const bool needDeinterlace = stream && stream->NeedDeinterlacing();
    filter_->Configure(settings_->maxWidth, settings_->maxHeight, settings_->forceDeint, needDeinterlace,
                       settings_->pixelFormat, "");
    filter_->SetReverse(settings_->reverse);
    filter_->Start(fileHandle_, startPts_, endPts_, durationPts_, current);
    chain_.insert(chain_.begin(), filter_.get());
  }

  // The chain is empty only for GPU frames played forwards.
  entry_ = chain_.empty() ? &output_ : chain_.front()->InputSink();
  return true;
}

void VideoProcessor::Stop(bool keepOutput) {
  if (!keepOutput) output_.Clear();
  // The filter is joined before reverse stops, as it may be delivering into it. Both objects stay
  // for the next Start.
  if (filter_) {
    filter_->Stop(true);
    filter_->JoinChain();
  }
  if (reverse_) {
    reverse_->Stop(true);
    reverse_->JoinChain();
  }
  fileHandle_.reset();
}

int VideoProcessor::Push(std::shared_ptr<MediaFrame> frame) {
  VideoFrame::SetTextureTag(frame, "VideoProssor");
  return entry_->Deliver(std::move(frame));
}
