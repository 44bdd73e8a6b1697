#include "Exporter/VideoExporter/FrameSender.h"

#include <epoxy/gl.h>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Exporter/ExportSink.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// A speed from fewer frames than this span holds says more about the pipeline's bursts.
constexpr auto kFirstSpeedAfter = std::chrono::milliseconds(250);
// Frame times this close are one frame (the merger's tolerance).
constexpr double kHeldFrameToleranceMs = 1.0;
}  // namespace

FrameSender::FrameSender(ExportSink* sink, std::function<void(EncodeProgress)> progress)
    : creator_(sink), progress_(std::move(progress)) {
  if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) senderDevice_ = gl->CreateDevice("VideoExport FrameSender", true);
}

FrameSender::~FrameSender() {
  Exit(false);
  Stop();
  if (senderDevice_) {
    if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) gl->RecycleDevice(senderDevice_);
  }
}

void FrameSender::Start(Pass pass) {
  SetResult(AVEncoderRet::kRunning, "");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    currentTarget_.reset();
    pending_.clear();
  }
  queue_.Enabled(true);
  pass_ = std::move(pass);
  SecureThread::Start("VideoExporter FrameSender");
}

bool FrameSender::Push(std::shared_ptr<VideoFrame> fallbackFrame, std::shared_ptr<RenderTarget> renderTarget) {
  if (!fallbackFrame || !renderTarget) return IsRunning() && queue_.Push(nullptr);
  if (!IsRunning()) {
    renderTarget->SetInferFinished(1, "");
    return false;
  }
  auto pair = std::make_shared<TargetFrame>();
  pair->fallbackFrame = std::move(fallbackFrame);
  pair->renderTarget = renderTarget;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(renderTarget);
  }
  if (queue_.Push(pair)) return true;
  // Nobody will wait for it: its inference, perhaps still queued, is dropped.
  Forget(renderTarget);
  renderTarget->SetInferFinished(1, "");
  return false;
}

void FrameSender::Forget(const std::shared_ptr<RenderTarget>& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetLocked(target);
}

void FrameSender::ForgetLocked(const std::shared_ptr<RenderTarget>& target) {
  pending_.erase(std::remove(pending_.begin(), pending_.end(), target), pending_.end());
}

void FrameSender::CancelPendingLocked() {
  for (const auto& target : pending_) target->SetInferFinished(1, "");
  pending_.clear();
}

void FrameSender::Stop() {
  SecureThread::Stop(false);
  queue_.Enabled(false);
  {
    // The frame in flight and those queued behind it: their tiles still waiting for the
    // inference service are dropped, so the stop does not wait for (or leave behind) their work.
    std::lock_guard<std::mutex> lock(mutex_);
    if (currentTarget_) currentTarget_->SetInferFinished(1, "");
    CancelPendingLocked();
  }
  Join();
  SetResult(AVEncoderRet::kUserCanceled, "");
}

AVEncoderRet FrameSender::GetResult() {
  std::lock_guard<std::mutex> lock(resultMutex_);
  return result_;
}

void FrameSender::SetResult(int state, const std::string& message) {
  std::lock_guard<std::mutex> lock(resultMutex_);
  result_ = AVEncoderRet(state, message);
}

std::shared_ptr<VideoFrame> FrameSender::ComposeOutput(const TargetFrame& pair, std::string* failure) {
  std::shared_ptr<VideoFrame> base = pair.renderTarget->Render(senderDevice_, true);
  if (!base) base = pair.fallbackFrame;
  if (!base) return nullptr;
  auto info = std::make_shared<UniversalInfo>(senderDevice_, base->Size());
  info->isExport = true;
  info->videoStream = base->GetVideoStream();
  std::shared_ptr<VideoFrame> out;
  if (pass_.aiEffect) {
    out = pass_.aiEffect->RenderInferenceResult(info, {pair.fallbackFrame}, pair.renderTarget);
  } else {
    out = pair.renderTarget->Render(senderDevice_, true);
  }
  if (!out) return nullptr;
  auto block = pass_.target && pass_.target->source ? pass_.target->source->GetBlock() : nullptr;
  auto video = block ? block->GetVideoAttribute() : nullptr;
  // The effects draw in the canvas's colours: a picture the AI stage left in colours of its own
  // (for the encoder to take as they are) is brought to them before the first one.
  auto render = [&](const std::shared_ptr<Effect>& effect) {
    if (out->PictureColors()) {
      std::shared_ptr<VideoFrame> screen = VideoFrame::ToScreenColors(senderDevice_, out);
      if (!screen) return false;
      out = screen;
    }
    if (auto rendered = effect->Render(info, {out})) out = rendered;
    return true;
  };
  if (video) {
    if (pass_.aiEffect) {
      bool after = false;
      for (const auto& effect : video->GetEffectsByType(kAttributeEffectAdded)) {
        if (!after) {
          after = effect.get() == static_cast<Effect*>(pass_.aiEffect.get());
          continue;
        }
        if (std::dynamic_pointer_cast<VideoAIEffect>(effect)) break;
        if (!render(effect)) return nullptr;
      }
    }
    if (pass_.target->applyFinalEffects) {
      for (const auto& effect : video->GetEffectsByType(kAttributeEffectReserved)) {
        if (!render(effect)) return nullptr;
      }
    }
  }
  // A picture held from an earlier source frame stands here for a later output time (a pair
  // across a cut, a frame kept whole between two, a frame repeated before the video starts). The
  // writer knows a frame by its time (a resumed pass drops what lies before its restart point),
  // and the frame may still be the merger's, which pairs by its time: a copy carries this one.
  const double outputMs = pair.renderTarget->GetTime().Value();
  if (outputMs - out->GetTime().Value() > kHeldFrameToleranceMs) {
    out = AtOutputTime(out, outputMs, failure);
    if (!out) return nullptr;
  }
  // What was read here (the exporter's picture, the source frame) belongs to the other threads'
  // contexts, which draw into it again, or give it new storage, as soon as this pair is let go:
  // no read of it may still be in flight by then.
  glFinish();
  // The wait in it is this hand-over's: the picture may come as it is from another thread (a
  // source frame that stands for the time before the video starts comes several times).
  if (!out->FenceTexture()) {
    *failure = Texture2D::FenceFailureText();
    return nullptr;
  }
  return out;
}

std::shared_ptr<VideoFrame> FrameSender::AtOutputTime(const std::shared_ptr<VideoFrame>& picture, double outputMs,
                                                      std::string* failure) {
  Texture2D* texture = picture->Texture();
  const int format = texture ? texture->PixelFormat() : -1;
  // Only canvas pictures come here; another kind goes on as it is.
  if (format != PIXEL_FORMAT_RGBA && format != PIXEL_FORMAT_RGBA_HALF && format != PIXEL_FORMAT_RGB24) return picture;
  GLPainter* painter = senderDevice_ ? senderDevice_->Painter() : nullptr;
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  std::shared_ptr<VideoFrame> copy = fbo ? senderDevice_->GetTempFrame(picture->Size(), format) : nullptr;
  if (!copy || !copy->HasTexture()) {
    *failure = "a held picture could not be copied for its output time";
    return nullptr;
  }
  if (!picture->WaitTexture()) {
    *failure = Texture2D::FenceFailureText();
    return nullptr;
  }
  fbo->CopyFrame(copy, picture);
  copy->CopyProperties(*picture);
  copy->SetPictureColors(picture->PictureColors());
  copy->SetTime(TimeKey(outputMs));
  return copy;
}

void FrameSender::Run() {
  GLEnvironment environment(senderDevice_);
  rateCounter_.Reset();
  // The speed is measured from the first frame on: before it the pass loads its models and fills
  // the pipeline, and a window that took that in would report a fraction of the speed.
  bool firstFrame = true;
  std::chrono::steady_clock::time_point firstFrameAt;
  ProcessingLog& timings = ProcessingLog::Instance();
  while (!IsStopRequested() && GetResult().state == AVEncoderRet::kRunning) {
    std::shared_ptr<TargetFrame> pair = queue_.Pop();
    timings.StartTime(ProcessingLog::PostInferenceWait);
    std::shared_ptr<RenderTarget> target = pair ? pair->renderTarget : nullptr;
    if (!target || target->MediaFrame::GetFlag() || target->Pipeline::Frame::GetFlag()) {
      if (IsStopRequested()) break;
      creator_->AddFrame(std::make_shared<VideoFrame>(true));
      SetResult(AVEncoderRet::kSuccess, "");
      break;
    }
    {
      // From queued to current in one step: a concurrent Stop cancels it either way.
      std::lock_guard<std::mutex> lock(mutex_);
      ForgetLocked(target);
      currentTarget_ = target;
    }
    if (IsStopRequested()) break;
    target->WaitInferFinished();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      currentTarget_.reset();
    }
    timings.EndTime(ProcessingLog::PostInferenceWait);
    timings.StartTime(ProcessingLog::PostInferenceHandle);
    std::string message;
    const int state = target->HasInferResult() ? target->GetInferState(&message) : 0;
    // A failed inference has no output to compose: decide before rendering anything.
    if (state == 1) {
      SetResult(AVEncoderRet::kUserCanceled, "");
      break;
    }
    if (state == 2 || state == 3) {
      SetResult(state, message);
      break;
    }
    if (state != 0) {
      // An unknown state must not drop the frame silently and go on.
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid InferResult for Frame Sender.");
      SetResult(AVEncoderRet::kInferenceFailed, message.empty() ? "invalid inference state " + std::to_string(state)
                                                                : message);
      break;
    }
    std::string failure = "no frame was rendered";
    std::shared_ptr<VideoFrame> out = ComposeOutput(*pair, &failure);
    if (!out || creator_->AddFrame(out) != 0) {
      SetResult(AVEncoderRet::kEncodingFailed, out ? creator_->ErrorMessage() : failure);
      break;
    }
    if (firstFrame) {
      firstFrame = false;
      firstFrameAt = std::chrono::steady_clock::now();
      rateCounter_.Start();
    } else {
      rateCounter_.Tick();
    }
    if (progress_) {
      // The target's own time (ms): the frame's place in the pass, known from the first frame,
      // long before the encoder writes a packet. Until a whole second has been counted the speed
      // is the one since the first frame, once that spans more than a burst of frames.
      const double time = target->GetTime().Value();
      double rate = rateCounter_.Rate();
      if (rate <= 0 && std::chrono::steady_clock::now() - firstFrameAt >= kFirstSpeedAfter)
        rate = rateCounter_.AverageRate();
      if (std::isfinite(time)) progress_(EncodeProgress{time, 0.0, rate});
      timings.SetFPS(rate);
    }
    // The output span covers one whole frame cycle; ending it publishes the frame's record.
    timings.EndTime(ProcessingLog::PostInferenceHandle);
    timings.EndTime(ProcessingLog::FrameOutput);
    timings.StartTime(ProcessingLog::FrameOutput);
  }
  queue_.Enabled(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CancelPendingLocked();
  }
  rateCounter_.Reset();
}
