#include "Exporter/VideoExporter/VideoExporter.h"

#include <cmath>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/FrontEnd/VideoFrameMerger.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "Exporter/ExportSink.h"
#include "Exporter/VideoExporter/FrameSender.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"

namespace {

// Frame times this close are one frame (the merger's tolerance).
constexpr double kExportFrameToleranceMs = 1.0;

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
  task.end = target_->sourceEnd;
  task.hdrCanvas = WantsHDRCanvas();
  task.lookAround = LooksAroundPairs(target_->aiEffect);
  FitRangeToFrameGrid(task.start, task.end);
  if (target_->frameRate.Value() > 0) {
    // On the grid as the uninterrupted pass's start is: its frames are the same frame times.
    const ValueKey interval = ValueKey(1000.0) / target_->frameRate;
    auto onGrid = [&](const ValueKey& ms) {
      return interval * ValueKey(std::ceil((ms.Value() - kExportFrameToleranceMs) / interval.Value()));
    };
    if (target_->pairFrom >= ValueKey(0.0) && target_->pairFrom < target_->resumeFrom) {
      task.pairFrom = onGrid(target_->pairFrom);
    }
    // A resumed pass places its frames between their pairs as the pass begun at the range's start did.
    if (target_->sourceStart < target_->resumeFrom) task.passStart = onGrid(target_->sourceStart);
  }
  merger_->Start(task);
}

void VideoExporter::FitRangeToFrameGrid(ValueKey& start, ValueKey& end) {
  if (target_->frameRate.Value() <= 0 || end.Value() <= 0) return;
  // The session's range runs to the end of its longer stream; video past its own last frame
  // would only repeat that frame.
  auto duration = target_->source ? target_->source->GetBlockDuration() : nullptr;
  auto attribute = target_->source ? target_->source->GetMediaAttribute() : nullptr;
  auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
  if (duration && stream && stream->Duration().Value() > 0 && !duration->IsReversePlay()) {
    const double videoEnd = duration->SourceFileToBlock(stream->Duration()).Value();
    if (videoEnd > start.Value() && videoEnd < end.Value()) end = videoEnd;
  }
  // The merger gives a frame at its start and at its end time besides those at the multiples
  // of the interval between them. An export's range [start, end) has the frames of the grid
  // times inside it: a start just before a grid time would give that frame twice (at the start
  // and at its grid time), an end between two grid times the frame before it twice. So both
  // ends go onto the grid, the merger's frame tolerance counting a time that close to a grid
  // time as that time.
  const ValueKey interval = ValueKey(1000.0) / target_->frameRate;
  const double first = std::ceil((start.Value() - kExportFrameToleranceMs) / interval.Value());
  const double last = std::ceil((end.Value() - kExportFrameToleranceMs) / interval.Value()) - 1.0;
  if (last < first) {
    end = start;  // a range shorter than a frame still has its first frame
    return;
  }
  start = interval * ValueKey(first);
  end = interval * ValueKey(last);
}

// An SDR-to-HDR pass takes its pictures on the HDR canvas, which keeps what the 8-bit one cuts off:
// the light of an HDR source, and an SDR source's super-whites and colours outside the R'G'B'
// cube. The colour editor grades an SDR picture there as it does on the SDR canvas the preview
// shows, carrying that light past its grade. An SDR source stays on the SDR canvas while another
// effect ahead of the stage changes colours: it grades what the preview shows it on, the SDR
// picture.
bool VideoExporter::WantsHDRCanvas() const {
  if (!target_ || !std::dynamic_pointer_cast<IInverseTM>(target_->aiEffect)) return false;
  auto block = target_->source ? target_->source->GetBlock() : nullptr;
  auto video = block ? block->GetVideoAttribute() : nullptr;
  auto attribute = target_->source ? target_->source->GetMediaAttribute() : nullptr;
  auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
  if (stream && stream->IsHDR()) return true;
  if (!video || !target_->applyBlockEffects) return true;
  auto info = std::make_shared<UniversalInfo>(renderDevice_, stream ? stream->Size() : PairF());
  info->isExport = true;
  info->videoStream = stream;
  for (const auto& effect : video->GetEffectsByType(kAttributeEffectAdded)) {
    if (effect->GetName() == target_->aiEffect->GetName()) break;
    if (std::dynamic_pointer_cast<VideoAIEffect>(effect) || std::dynamic_pointer_cast<IColorEditor>(effect)) continue;
    if (effect->IsEnabled(TimeKey(0.0)) && effect->IsActive(info, TimeKey(0.0))) return false;
  }
  return true;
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
  bool failed = false;
  while (!IsStopRequested()) {
    std::shared_ptr<RenderTarget> rt = PopFrom(merger_->GetOutputQueue(), target_->startIndex);
    if (rt && rt->IsSkip()) continue;
    if (!rt) {
      // A failed upload ends the merger's output early: the video goes no further, but it is no
      // end of the source, and the pass fails with the failure's words, as a failed fence does
      // below and in the sender.
      if (const std::string failure = merger_->Failure(); !failure.empty() && !IsStopRequested()) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoExporter: %s", failure.c_str());
        SetResult(AVEncoderRet(AVEncoderRet::kEncodingFailed, failure));
        failed = true;
        break;
      }
      ReportEarlySourceEnd();
      sender_->Push(nullptr, nullptr);
      sender_->Join();
      SetResult(sender_->GetResult());
      break;
    }
    std::shared_ptr<VideoFrame> fallback;
    std::shared_ptr<RenderTarget> toSend = RenderFrame(rt, fallback);
    if (!toSend) {
      SetResult(AVEncoderRet(AVEncoderRet::kEncodingFailed, Texture2D::FenceFailureText()));
      failed = true;
      break;
    }
    if (!sender_->Push(fallback, toSend)) {
      sender_->Join();
      SetResult(sender_->GetResult());
      break;
    }
  }
  // No end marker follows a failure, and the session's abort spares this side (its thread is
  // the one reporting): the sender would wait for a frame that never comes, and Wait with it.
  if (failed) sender_->Stop();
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
  const std::shared_ptr<VideoFrame> sourceA = a, sourceB = b;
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
    // What the effects drew is queued on this thread's context, and the sender reads it on its
    // own. The fence flushes it for that reader: after the pass's last frame nothing else here
    // would, and the sender would encode a picture not drawn yet.
    for (const std::shared_ptr<VideoFrame>& drawn : {a, b}) {
      if (drawn && drawn != sourceA && drawn != sourceB && !drawn->FenceTexture()) return nullptr;
    }
    auto rendered = std::make_shared<RenderTarget>();
    rendered->SetTime(rt->GetTime());
    rendered->SetChannel(rt->GetChannel());
    rendered->SetFrame(a, b, time);
    rendered->SetLookAround(rt->GetLookAround());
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
