#pragma once
// VideoProcessor: builds and runs the video chain of a request. Host frames go through the
// filter stage (deinterlace, scale, format); backward requests through the reverse stage; GPU
// frames skip the filter. The resulting orders: filter -> output; filter -> reverse -> output;
// reverse -> output; output alone.
//
// The filter and reverse stages are made on first need and kept for the processor's life; each
// Start rebuilds the chain over them.
//
// Threads: see MediaProcessor. Shutdown: Stop (aborts and joins every stage) before the
// processor goes; the destructor does it too.

#include <cstdint>
#include <memory>
#include <vector>

#include "Decoder/FFmpegDecoder/FrameSink.h"
#include "Decoder/FFmpegDecoder/MediaProcessor.h"

class AVProcessor;
class FFmpegVideoFilter;
class VideoReverse;

class VideoProcessor : public MediaProcessor {
 public:
  VideoProcessor();
  ~VideoProcessor() override;

  VideoProcessor(const VideoProcessor&) = delete;
  VideoProcessor& operator=(const VideoProcessor&) = delete;

  // decoder may be null for frames that are known to be on the host.
  bool Start(uint64_t key, std::shared_ptr<FFmpegDecoderSettings> settings, std::shared_ptr<FileHandle> fileHandle,
             int64_t startPts, int64_t endPts, int64_t durationPts, AVDecoder* decoder,
             std::shared_ptr<SourceFrameQueue> queue, bool emitWhileCollecting) override;
  void Stop(bool keepOutput) override;
  int Push(std::shared_ptr<MediaFrame> frame) override;
  double LastQueuedTime() const override { return output_.LastQueuedTime(); }
  void SkipThrough(double timeMs) override { output_.SkipThrough(timeMs); }

  // The current chain, first stage first (for tests and diagnostics).
  const std::vector<AVProcessor*>& Chain() const { return chain_; }

 private:
  bool init(bool emitWhileCollecting);
  bool IsGPUFrameOutput() const;

  std::shared_ptr<FFmpegDecoderSettings> settings_;
  uint64_t key_ = 0;
  std::shared_ptr<FileHandle> fileHandle_;
  int64_t startPts_ = 0;
  int64_t endPts_ = 0;
  int64_t durationPts_ = 0;
  AVDecoder* decoder_ = nullptr;  // not owned
  FrameSink output_;
  // output_ itself, or the first stage's input: a copy of output_ would queue frames that
  // output_ neither counts nor stops.
  FrameSink* entry_ = &output_;
  std::vector<AVProcessor*> chain_;  // not owned: filter_ and reverse_
  std::unique_ptr<FFmpegVideoFilter> filter_;
  std::unique_ptr<VideoReverse> reverse_;
};
