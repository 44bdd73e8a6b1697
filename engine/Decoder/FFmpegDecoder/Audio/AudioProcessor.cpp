/*
 * Builds and feeds the audio chain of one request. Start stores the request and calls init, which
 * places a reverse stage in front of output_ when the settings ask for it. Push then enters at the
 * first stage, or goes directly to output_ when the chain is empty.
 */
#include "Decoder/FFmpegDecoder/Audio/AudioProcessor.h"

#include "Decoder/FFmpegDecoder/AVProcessor.h"
#include "Decoder/FFmpegDecoder/Audio/AudioReverseProcessor.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FileHandle.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/SourceFrameQueue.h"

AudioProcessor::AudioProcessor() = default;

AudioProcessor::~AudioProcessor() {
  // The stages deliver into output_, which goes with this object.
  output_.Clear();
  ClearChain();
}

void AudioProcessor::ClearChain() {
  if (!chain_.empty()) {
    // The stage threads are aborted and joined before chain_ destroys the stages; reverse_ points
    // into chain_ and is reset with it.
    chain_.front()->Stop(true);
    chain_.front()->JoinChain();
  }
  chain_.clear();
  reverse_ = nullptr;
}

bool AudioProcessor::Start(uint64_t key, std::shared_ptr<FFmpegDecoderSettings> settings,
                           std::shared_ptr<FileHandle> fileHandle, int64_t startPts, int64_t endPts,
                           int64_t durationPts, AVDecoder* decoder, std::shared_ptr<SourceFrameQueue> queue,
                           bool /*emitWhileCollecting*/) {
  key_ = key;
  // Defaults stand in for missing settings, so init can read them without a null check.
  settings_ = settings ? std::move(settings) : std::make_shared<FFmpegDecoderSettings>();
  startPts_ = startPts;
  endPts_ = endPts;
  durationPts_ = durationPts;
  decoder_ = decoder;
  output_.SetQueue(key, std::move(queue));
  fileHandle_ = std::move(fileHandle);
  return init();
}

bool AudioProcessor::init() {
  ClearChain();
  FrameSink* current = &output_;
  if (settings_->reverse) {
    auto reverse = std::make_unique<AudioReverseProcessor>();
    reverse_ = reverse.get();
    reverse_->Start(fileHandle_, startPts_, endPts_, durationPts_, current);
    current = reverse_->InputSink();
    // The chain is built from the output backwards: a stage starts with the current sink, goes to
    // the front, and its input becomes the sink for whatever precedes it.
    chain_.insert(chain_.begin(), std::move(reverse));
  }
  entry_ = chain_.empty() ? output_ : *chain_.front()->InputSink();
  return true;
}

void AudioProcessor::Stop(bool keepOutput) {
  if (!keepOutput) output_.SetProcessor(nullptr);
  // Stopped stages stay in chain_ until the next Start or the destructor clears them.
  if (AVProcessor* first = entry_.NextProcessor()) {
    first->Stop(true);
    first->JoinChain();
  }
  fileHandle_.reset();
}

int AudioProcessor::Push(std::shared_ptr<MediaFrame> frame) {
  if (!chain_.empty()) return chain_.front()->Push(std::move(frame));
  return output_.Deliver(std::move(frame));
}
