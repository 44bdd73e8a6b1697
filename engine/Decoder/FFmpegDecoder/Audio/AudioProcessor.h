#pragma once
// AudioProcessor: the audio chain of a request. A forward request delivers the decoder's
// frames straight to the output queue; a backward one passes them through a fresh
// AudioReverseProcessor, made anew at every Start so that each request begins with an empty
// buffer and no boundary.
//
// Threads: see MediaProcessor. Shutdown: Stop, then destroy (the destructor stops and joins
// the stages still in the chain).

#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder/FFmpegDecoder/FrameSink.h"
#include "Decoder/FFmpegDecoder/MediaProcessor.h"

class AVProcessor;
class AudioReverseProcessor;

class AudioProcessor : public MediaProcessor {
 public:
  AudioProcessor();
  ~AudioProcessor() override;

  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // emitWhileCollecting is not used by audio.
  bool Start(uint64_t key, std::shared_ptr<FFmpegDecoderSettings> settings, std::shared_ptr<FileHandle> fileHandle,
             int64_t startPts, int64_t endPts, int64_t durationPts, AVDecoder* decoder,
             std::shared_ptr<SourceFrameQueue> queue, bool emitWhileCollecting) override;
  void Stop(bool keepOutput) override;
  int Push(std::shared_ptr<MediaFrame> frame) override;

  // The current reverse stage; null for a forward request.
  AudioReverseProcessor* ReverseStage() const { return reverse_; }
  size_t ChainLength() const { return chain_.size(); }

 private:
  bool init();
  void ClearChain();

  std::shared_ptr<FFmpegDecoderSettings> settings_;
  uint64_t key_ = 0;
  std::shared_ptr<FileHandle> fileHandle_;
  int64_t startPts_ = 0;
  int64_t endPts_ = 0;
  int64_t durationPts_ = 0;
  AVDecoder* decoder_ = nullptr;  // not owned
  FrameSink entry_;
  FrameSink output_;
  AudioReverseProcessor* reverse_ = nullptr;        // in chain_
  std::vector<std::unique_ptr<AVProcessor>> chain_;  // first stage first
};
