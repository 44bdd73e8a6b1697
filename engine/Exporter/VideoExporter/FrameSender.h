#pragma once
// FrameSender: the last stage of the video side of an export pass. It takes (fallback frame,
// render target) pairs from the renderer, waits for each target's inference in order, composes
// the output, applies the effects after the AI effect and hands the frame to the writer. The
// first failure or cancellation ends the pass and becomes its result.
//
// Threads: Push from the rendering thread only; Run on the sender's own thread (the only
// popper); Start, Stop and Join from the renderer or the session. mutex_ guards currentTarget_
// and pending_, which Stop reads to cancel the targets it will never wait for (the inference
// service then drops their work). The result is written by the sender's thread and by Stop
// after the join.

#include <memory>
#include <mutex>
#include <vector>

#include "Base/FrameRateCounter.h"
#include "Exporter/AVExporter.h"
#include "Exporter/IExporter.h"
#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class ExportSink;
class GLDevice;
class RenderTarget;
class VideoAIEffect;
class VideoFrame;

class FrameSender : public SecureThread {
 public:
  struct TargetFrame {
    std::shared_ptr<VideoFrame> fallbackFrame;  // the frame with the effects before the AI effect
    std::shared_ptr<RenderTarget> renderTarget;
  };
  // What the sender needs of its pass.
  struct Pass {
    std::shared_ptr<AVExporter::Target> target;
    std::shared_ptr<VideoAIEffect> aiEffect;  // null without one
  };

  FrameSender(ExportSink* sink, std::function<void(EncodeProgress)> progress);
  ~FrameSender() override;

  void Start(Pass pass);
  // False when the sender is not running or its queue refuses; a null pointer is the end mark.
  bool Push(std::shared_ptr<VideoFrame> fallbackFrame, std::shared_ptr<RenderTarget> renderTarget);
  void Stop();
  AVEncoderRet GetResult();

  void Run() override;

 private:
  // Composes, finishes and applies the effects after the AI effect; null when nothing renders,
  // with the reason in *failure when it is not the plain "no frame was rendered".
  std::shared_ptr<VideoFrame> ComposeOutput(const TargetFrame& pair, std::string* failure);
  // A copy of picture on the sender's device at outputMs; picture itself when it is no canvas
  // picture; null with the reason in failure when it cannot be copied.
  std::shared_ptr<VideoFrame> AtOutputTime(const std::shared_ptr<VideoFrame>& picture, double outputMs,
                                           std::string* failure);
  void SetResult(int state, const std::string& message);
  // Drops target from pending_.
  void Forget(const std::shared_ptr<RenderTarget>& target);
  void ForgetLocked(const std::shared_ptr<RenderTarget>& target);
  // Cancels the inference of every queued target and drops them.
  void CancelPendingLocked();

  ExportSink* creator_;  // not owned
  std::function<void(EncodeProgress)> progress_;
  GLDevice* senderDevice_ = nullptr;  // from the GL registry; recycled on destruction
  FrameRateCounter rateCounter_;
  Pass pass_;
  SecureQueue<TargetFrame> queue_{2};
  std::mutex resultMutex_;
  AVEncoderRet result_;
  // Guards currentTarget_ and pending_.
  std::mutex mutex_;
  std::shared_ptr<RenderTarget> currentTarget_;
  std::vector<std::shared_ptr<RenderTarget>> pending_;  // queued, not yet taken by Run
};
