#pragma once
// VideoExporter: the video side of the export passes of a session. A VideoFrameMerger turns
// the decoded source into one render target per output frame; the rendering thread applies the
// block's effects before the stage's AI effect and submits each frame to it; the FrameSender
// waits for each inference in order and hands the finished frame to the writer. The rendering
// thread and the sender work on GL devices of their own, so inference of frame n overlaps the
// rendering of frame n+1.
//
// Threads: Start, Stop, Wait and GetResult from the session's threads; Run on "VideoExporter".
// Shutdown: Stop stops the rendering thread (no wait), the merger (which wakes a waiting pop),
// the sender, then joins the rendering thread.

#include <atomic>
#include <memory>
#include <mutex>

#include "Base/ValueKey.h"
#include "Exporter/AVExporter.h"
#include "SecureThread/SecureThread.h"

class FrameSender;
class GLDevice;
class RenderTarget;
class VideoAIEffect;
class VideoFrame;
class VideoFrameMerger;

class VideoExporter : public AVExporter, public SecureThread {
 public:
  class VideoTarget : public AVExporter::Target {
   public:
    ValueKey frameRate{0.0};  // the configuration's rate times its slow-motion ratio
    std::shared_ptr<VideoAIEffect> aiEffect;
    // ms: a resumed pass's earlier time from which its frames are paired without output
    // (VideoFrameMerger::Target::pairFrom); below 0 for none.
    ValueKey pairFrom{-1.0};
  };

  VideoExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
                std::function<void(AVEncoderRet)> finished);
  ~VideoExporter() override;

  void Start(std::shared_ptr<AVExporter::Target> target) override;
  void Stop() override;
  void Wait() override;
  AVEncoderRet GetResult() override;
  double SourceEndedEarlyAt() override { return earlyEndMs_.load(); }

  void Run() override;

 private:
  // Puts the range onto the output rate's grid of frame times (see the .cpp); also ends it at
  // the video stream's end.
  void FitRangeToFrameGrid(ValueKey& start, ValueKey& end);
  // The target to send and its fallback frame (the first frame with the effects before the AI);
  // null when what the effects drew could not be fenced for the sender.
  std::shared_ptr<RenderTarget> RenderFrame(std::shared_ptr<RenderTarget> rt, std::shared_ptr<VideoFrame>& fallback);
  // When the merger ended the video at a cut source's last frame: tells the writer, which then
  // expects the video to end there, the log and the processing log.
  void ReportEarlySourceEnd();
  // Whether the pass's pictures go onto the HDR canvas (see the .cpp).
  bool WantsHDRCanvas() const;
  void SetResult(const AVEncoderRet& result);

  GLDevice* renderDevice_ = nullptr;  // from the GL registry; recycled on destruction
  std::unique_ptr<VideoFrameMerger> merger_;
  std::unique_ptr<FrameSender> sender_;
  std::shared_ptr<VideoTarget> target_;
  std::mutex resultMutex_;  // guards ret between the rendering thread and the session
  std::atomic<double> earlyEndMs_{-1.0};  // written by the rendering thread
};
