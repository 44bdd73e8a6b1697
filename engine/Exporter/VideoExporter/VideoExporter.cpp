#include "Exporter/VideoExporter/VideoExporter.h"

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/FrontEnd/VideoFrameMerger.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Exporter/ExportSink.h"
#include "Exporter/VideoExporter/FrameSender.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"

namespace {

// The next render target of run `index` from the merger's queue; null at its end, when the
// queue is disabled, or for an end frame.
std::shared_ptr<RenderTarget> PopFrom(Pipeline::FrameQueue& queue, uint64_t index) {
  auto target = std::dynamic_pointer_cast<RenderTarget>(queue.PopFrame(index));
  if (!target || target->Pipeline::Frame::GetFlag() || target->MediaFrame::GetFlag()) return nullptr;
  return target;
}

}  // namespace

VideoExporter::VideoExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
                             std::function<void(AVEncoderRet)> finished)
    : AVExporter(sink, progress, std::move(finished)) {
  if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) renderDevice_ = gl->CreateDevice("VideoExport rendering", true);
  merger_ = std::make_unique<VideoFrameMerger>(true);
  sender_ = std::make_unique<FrameSender>(sink, std::move(progress));
}

VideoExporter::~VideoExporter() {
  Exit(false);
  Stop();
  merger_.reset();
  sender_.reset();
  if (renderDevice_) {
    if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) gl->RecycleDevice(renderDevice_);
  }
  target_.reset();
}

void VideoExporter::SetResult(const AVEncoderRet& result) {
  std::lock_guard<std::mutex> lock(resultMutex_);
  ret = result;
}

AVEncoderRet VideoExporter::GetResult() {
  std::lock_guard<std::mutex> lock(resultMutex_);
  return ret;
}

void VideoExporter::Start(std::shared_ptr<AVExporter::Target> target) {
  SetResult(AVEncoderRet());
  earlyEndMs_ = -1.0;
  if (IsRunning()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoExporter Start Failed.");
    return;
  }
  target_ = std::dynamic_pointer_cast<VideoTarget>(target);
  if (!target_) {
    SetResult(AVEncoderRet(AVEncoderRet::kEncodingFailed, "no video target"));
    NotifyFinished(GetResult());
    return;
  }
  // The sender must run before the first pair is pushed to it.
  sender_->Start(FrameSender::Pass{target_, target_->aiEffect});
  SecureThread::Start("VideoExporter");
  VideoFrameMerger::Target task;
  task.serial = target_->startIndex;
  task.source = target_->source;
  task.frameRate = target_->frameRate;
  task.start = target_->resumeFrom;
  // The merger emits a frame at its end time too; the range end itself is exclusive for an
  // export (a 1 s range at 25 fps has 25 frames), so the last frame starts one interval earlier.
  task.end = target_->sourceEnd;
  if (target_->frameRate.Value() > 0) {
    const double interval = 1000.0 / target_->frameRate.Value();
    if (task.end.Value() - interval > task.start.Value()) task.end = task.end.Value() - interval;
  }
  merger_->Start(task);
}

void VideoExporter::Stop() {
  SecureThread::Stop(false);
  merger_->Stop();
  sender_->Stop();
  Join();
  SetResult(AVEncoderRet(AVEncoderRet::kUserCanceled, ""));
}

void VideoExporter::Wait() {
  Join();
  sender_->Join();
}

void VideoExporter::Run() {
  GLEnvironment environment(renderDevice_);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "VideoExporter Started");
  while (!IsStopRequested()) {
    std::shared_ptr<RenderTarget> rt = PopFrom(merger_->GetOutputQueue(), target_->startIndex);
    if (rt && rt->IsSkip()) continue;
    if (!rt) {
      ReportEarlySourceEnd();
      sender_->Push(nullptr, nullptr);
      sender_->Join();
      SetResult(sender_->GetResult());
      break;
    }
    std::shared_ptr<VideoFrame> fallback;
    std::shared_ptr<RenderTarget> toSend = RenderFrame(rt, fallback);
    if (!sender_->Push(fallback, toSend)) {
      sender_->Join();
      SetResult(sender_->GetResult());
      break;
    }
  }
  NotifyFinished(GetResult());
  LogPrint(LOG_INFO, __FILE__, __LINE__, "VideoExporter Finished");
}

void VideoExporter::ReportEarlySourceEnd() {
  const double at = merger_->SourceEndedEarlyAt();
  if (at < 0 || IsStopRequested()) return;
  earlyEndMs_ = at;
  mfc->SetSourceEnd(at);
  const std::string text = SourceEndedEarlyText(at);
  LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoExporter: %s", text.c_str());
  ProcessingLog::Instance().SendMessage(text, 2);
}

std::shared_ptr<RenderTarget> VideoExporter::RenderFrame(std::shared_ptr<RenderTarget> rt,
                                                         std::shared_ptr<VideoFrame>& fallback) {
  ProcessingLog::Instance().StartTime(ProcessingLog::PreInference);
  std::shared_ptr<VideoFrame> b;
  ValueKey time(0.0);
  std::shared_ptr<VideoFrame> a = rt->GetFrame(b, time);
  auto block = target_->source ? target_->source->GetBlock() : nullptr;
  auto video = block ? block->GetVideoAttribute() : nullptr;
  auto info = std::make_shared<UniversalInfo>(renderDevice_, a ? a->Size() : PairF());
  info->isExport = true;
  info->channel = AIInferenceService::kExportChannel;
  info->resource = block ? block->GetResource() : nullptr;
  info->videoStream = a ? a->GetVideoStream() : nullptr;

  if (video && target_->applyBlockEffects && a) {
    for (const auto& effect : video->GetEffectsByType(kAttributeEffectBase)) {
      if (auto r = effect->Render(info, {a})) a = r;
      if (b) {
        if (auto r = effect->Render(info, {b})) b = r;
      }
    }
    std::shared_ptr<VideoFrame> a2 = a, b2 = b;
    bool found = false;
    for (const auto& effect : video->GetEffectsByType(kAttributeEffectAdded)) {
      if (target_->aiEffect && effect->GetName() == target_->aiEffect->GetName()) {
        found = true;
        break;
      }
      if (std::dynamic_pointer_cast<VideoAIEffect>(effect)) continue;
      if (!effect->IsEnabled(TimeKey(0.0))) continue;
      if (auto r = effect->Render(info, {a2})) a2 = r;
      if (b2) {
        if (auto r = effect->Render(info, {b2})) b2 = r;
      }
    }
    if (found || !target_->aiEffect) {
      a = a2;
      b = b2;
    }
    auto rendered = std::make_shared<RenderTarget>();
    rendered->SetTime(rt->GetTime());
    rendered->SetChannel(rt->GetChannel());
    rendered->SetFrame(a, b, time);
    rendered->SetIndex(rt->GetIndex());
    rt = rendered;
  }
  fallback = rt->Render(nullptr, false);
  std::shared_ptr<RenderTarget> toSend = rt;
  if (target_->aiEffect) {
    auto inference = std::make_shared<RenderTarget>();
    inference->SetTime(rt->GetTime());
    inference->SetChannel(rt->GetChannel());
    inference->SetIndex(rt->GetIndex());
    if (target_->aiEffect->Filter(info, {rt}, inference)) toSend = inference;
  }
  ProcessingLog::Instance().EndTime(ProcessingLog::PreInference);
  return toSend;
}
