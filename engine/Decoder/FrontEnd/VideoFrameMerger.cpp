#include "Decoder/FrontEnd/VideoFrameMerger.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/Clock.h"
#include "Base/LogSink.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "common/RenderTarget.h"

namespace {

const ValueKey kMergerZero(0.0);

// One source frame's span: from the stream's frame rate, else the output's.
ValueKey SourceFrameInterval(const VideoStream& stream, const ValueKey& outputInterval) {
  const ValueKey rate = stream.Framerate().ToValueKey();
  return rate > kMergerZero ? ValueKey(1000.0) / rate : outputInterval;
}

// The end of the last frame (at lastTime) of a source whose frames ran out well before the
// duration its stream declares, when the wanted time lies past that frame; none otherwise. A gap
// of two frames or half a second is ordinary rounding of declared durations; more is a cut or
// damaged file.
std::optional<ValueKey> EarlySourceEnd(const VideoStream& stream, const ValueKey& lastTime,
                                       const ValueKey& outputInterval, const ValueKey& wanted) {
  const ValueKey interval = SourceFrameInterval(stream, outputInterval);
  const ValueKey endOfLast = lastTime + interval;
  if (FT(wanted) < FT(endOfLast)) return std::nullopt;
  const ValueKey declared = stream.Duration();
  if (declared - endOfLast > std::max(interval * ValueKey(2.0), ValueKey(500.0))) return endOfLast;
  return std::nullopt;
}

// v into [0, span]; 0 for a negative span.
ValueKey ClampToSpan(const ValueKey& v, const ValueKey& span) {
  if (v > kMergerZero) return std::min(v, std::max(kMergerZero, span));
  return std::min(kMergerZero, std::max(v, span));
}

std::mutex g_fenceMutex;
std::function<bool(VideoFrame&)> g_uploadFence;  // guarded by g_fenceMutex; empty: the real fence

bool FenceUpload(VideoFrame& frame) {
  std::function<bool(VideoFrame&)> fence;
  {
    std::lock_guard<std::mutex> lock(g_fenceMutex);
    fence = g_uploadFence;
  }
  return fence ? fence(frame) : frame.FenceTexture();
}

}  // namespace

void VideoFrameMerger::SetUploadFenceForTesting(std::function<bool(VideoFrame&)> fence) {
  std::lock_guard<std::mutex> lock(g_fenceMutex);
  g_uploadFence = std::move(fence);
}

std::string VideoFrameMerger::Failure() const {
  std::lock_guard<std::mutex> lock(failureMutex_);
  return failure_;
}

VideoFrameMerger::VideoFrameMerger(bool exportMode, GlobalOpenGL* registry, std::shared_ptr<Clock> clock)
    : registry_(registry ? registry : GlobalOpenGL::Instance()),
      clock_(Clock::OrMonotonic(std::move(clock))),
      exportMode_(exportMode) {
  if (!registry_) throw BVException("VideoFrameMerger needs the GL registry", "VideoFrameMerger", __FILE__, __LINE__);
  device_ = registry_->CreateDevice("VideoFrameMerger", true);
  if (device_) device_->SetTextureCapacity(-1);
}

// Each queued target holds the RGBA canvas pictures it was made of (33 MB apiece at 3840x2160)
// while the exporter downstream holds its own: above this budget an export queues one target,
// 32 MB less at 4K. Pictures up to 1440p keep two.
constexpr int64_t kExportOutputBudgetBytes = 48LL << 20;

int VideoFrameMerger::ExportOutputCapacityFor(int width, int height) {
  const int64_t canvasBytes = static_cast<int64_t>(width) * height * 4;
  if (canvasBytes <= 0) return kOutputCapacity;
  return static_cast<int>(std::clamp<int64_t>(kExportOutputBudgetBytes / canvasBytes, 1, kOutputCapacity));
}

VideoFrameMerger::~VideoFrameMerger() {
  Exit(false);
  Stop();
  if (device_) registry_->RecycleDevice(device_);
}

void VideoFrameMerger::Start(const Target& target) {
  if (!target.source) return;
  if (device_) device_->SetHDRCanvas(target.hdrCanvas);
  auto task = std::make_shared<Task>(clock_);
  task->serial = target.serial;
  task->source = target.source;
  task->frameRate = target.frameRate;
  task->start = target.start;
  task->end = target.end;
  task->lookAround = target.lookAround && exportMode_;
  task->pairFrom = target.pairFrom;
  const bool passBefore = target.passStart >= kMergerZero && target.passStart <= target.start;
  task->passStart = passBefore ? target.passStart : target.start;
  {
    auto attribute = task->source->GetMediaAttribute();
    auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
    if (stream) {
      task->grid = PairGrid::Make(task->frameRate.Value(), stream->Framerate().ToValueKey().Value(),
                                  task->passStart.Value());
    }
  }
  sourceEndedEarlyAt_ = -1.0;
  {
    std::lock_guard<std::mutex> lock(failureMutex_);
    failure_.clear();
  }
  Lock();
  if (!outputQueue_.IsEnabled()) {
    // Stopped before: nothing of the earlier requests carries over.
    tasks_.clear();
    lastFetchedTask_.reset();
    previousTask_.reset();
    currentTask_.reset();
  }
  if (exportMode_) {
    auto attribute = task->source->GetMediaAttribute();
    auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
    outputQueue_.SetCapacity(static_cast<uint64_t>(
        stream ? ExportOutputCapacityFor(stream->Width(), stream->Height()) : kOutputCapacity));
  }
  outputQueue_.SetEnabled(true);
  task->forward = lastFetchedTask_ && task->start > lastFetchedTask_->start;
  if (lastFetchedTask_ && lastFetchedTask_->source == task->source) {
    ++sameSourceStarts_;
  } else {
    sameSourceStarts_ = 1;
  }
  task->continuous = sameSourceStarts_ >= 3;
  tasks_.push_back(task);
  UnlockAndNotify();
  SecureThread::Start("VideoFrameMerger");
}

void VideoFrameMerger::Stop() {
  // Wakes a consumer waiting on the output and a merger waiting to push into it.
  outputQueue_.SetEnabled(false);
  SecureThread::Stop(true, [this] {
    tasks_.clear();
    lastFetchedTask_.reset();
    previousTask_.reset();
    currentTask_.reset();
  });
}

bool VideoFrameMerger::HasWork() { return !tasks_.empty(); }

bool VideoFrameMerger::HasQueuedTasks() {
  Lock();
  bool queued = !tasks_.empty();
  UnlockAndNotify();
  return queued;
}

bool VideoFrameMerger::CanContinue() {
  if (currentTask_ && !currentTask_->finished) previousTask_ = currentTask_;
  currentTask_.reset();
  if (tasks_.empty()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Merge Error: No task to fetch.");
    return false;
  }
  currentTask_ = tasks_.front();
  tasks_.pop_front();
  lastFetchedTask_ = currentTask_;
  return true;
}

void VideoFrameMerger::AcknowledgeCurrent(Task& task) { task.source->Acknowledge(task.serial); }

void VideoFrameMerger::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    std::shared_ptr<Task> task = currentTask_;
    if (!task->source->WaitRequest(task->serial)) {
      task->source->RaiseRequest(task->serial);
      task->finished = true;
      outputQueue_.PushEnd(task->serial);
      continue;
    }
    const ValueKey interval = task->FrameInterval();
    const bool leadIn = exportMode_ && task->pairFrom >= kMergerZero && FT(task->pairFrom) < FT(task->start);
    const ValueKey first = leadIn ? task->pairFrom : task->start;
    long long n = (first / interval).ToIntImpl();
    bool markFirst = false;
    task->stopwatch.Start();
    for (;;) {
      if (IsStopRequested() || !task->source->GetFrameQueue()->IsEnabled()) break;
      ValueKey t = task->started ? interval * ValueKey(static_cast<double>(n)) : first;
      if (t >= task->end + interval) break;
      if (t > task->end) t = task->end;
      task->directionChanged = task->retry = task->timedOut = false;
      std::shared_ptr<RenderTarget> target;
      try {
        target = CatchSourceFrame(*task, t);
      } catch (const std::exception& e) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameMerger: request %llu ends at %.3f ms: %s",
                 static_cast<unsigned long long>(task->serial), t.Value(), e.what());
        // The output ends here as it would at the video's end: the reason tells them apart.
        std::lock_guard<std::mutex> lock(failureMutex_);
        failure_ = e.what();
      }
      if (!target) break;
      if (task->retry) continue;
      if (!task->started) {
        if (!task->firstPairFrame && (task->directionChanged || task->timedOut)) {
          target->SetInterim(true);
        } else {
          task->started = true;
          markFirst = true;
          AcknowledgeCurrent(*task);
          ++n;
        }
      } else {
        ++n;
      }
      if (task->timedOut) ++task->timeouts;
      // The lead-in only brings the pairing to where the output starts.
      if (leadIn && FT(t) < FT(task->start)) continue;
      if (std::exchange(markFirst, false)) target->SetFirst(true);
      if (!outputQueue_.Push(task->serial, target)) break;
      // A newer request takes over once this one has shown its first frame.
      if (task->started && HasQueuedTasks()) break;
    }
    outputQueue_.PushEnd(task->serial);
    task->source->GetFrameQueue()->PushEnd(task->serial);
    AcknowledgeCurrent(*task);
  }
}

std::shared_ptr<RenderTarget> VideoFrameMerger::CatchSourceFrame(Task& task, const ValueKey& t) {
  std::shared_ptr<SimpleSource> source = task.source;
  auto attribute = std::dynamic_pointer_cast<VideoAttribute>(source->GetMediaAttribute());
  std::shared_ptr<IBlockDuration> duration = source->GetBlockDuration();
  if (!attribute || !duration) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "CatchSourceFrame Error: Invalid Source.");
    return nullptr;
  }
  auto stream = std::dynamic_pointer_cast<VideoStream>(attribute->GetStream());
  const ValueKey fixed = duration->GetFixedSourceTime();
  const ValueKey wanted = fixed >= kMergerZero ? fixed : ValueKey(duration->BlockToSourceFile(t, true));
  const bool reversed = duration->IsReversePlay();
  const bool ahead = reversed ? !task.forward : task.forward;
  // A frame shown at a fixed time or in reverse has no neighbours in playing order to weigh.
  const bool lookAround = task.lookAround && !reversed && fixed < kMergerZero;
  bool paired = false;
  std::shared_ptr<VideoFrame> prev = task.lastFrame;
  std::shared_ptr<VideoFrame> next = task.pendingFrame;
  std::shared_ptr<VideoFrame> before = lookAround ? task.beforeLast : nullptr;
  auto advance = [&] {
    if (lookAround) before = prev;
    prev = next;
    next.reset();
  };
  std::shared_ptr<VideoFrame> second;
  ValueKey position(0.0);
  const std::shared_ptr<VideoFrame> lastBefore = task.lastFrame;
  auto queue = source->GetFrameQueue();
  // The next decoded frame; null with the source marked ended when the queue, still enabled, has
  // none.
  auto pop = [&]() -> std::shared_ptr<VideoFrame> {
    std::shared_ptr<MediaFrame> media = queue->Pop(task.serial);
    auto frame = media && !media->GetFlag() ? std::dynamic_pointer_cast<VideoFrame>(media) : nullptr;
    if (!frame && queue->IsEnabled()) task.sourceEnded = true;
    return frame;
  };

  for (;;) {
    if (!queue->IsEnabled()) break;
    if (!next) {
      std::shared_ptr<VideoFrame> frame = std::exchange(task.aheadFrame, nullptr);
      if (!frame) frame = pop();
      if (frame) {
        if (reversed && prev && FT(frame->GetTime()) >= FT(prev->GetTime())) continue;
        frame->SetTime(frame->GetTime());
        if (!task.keyFrame && frame->IsKeyFrame() && !ahead) task.keyFrame = frame;
        next = frame;
      }
    }
    if (next && next->Flag<bool>("LastValidFrame", false)) advance();
    if (!next) {
      paired = prev != nullptr;
      break;
    }
    if (prev && (reversed ? FT(next->GetTime()) < FT(wanted) : FT(next->GetTime()) > FT(wanted))) {
      second = next;
      position = PairPosition(task, prev, next, *duration, t, lastBefore);
      paired = true;
      break;
    }
    advance();
    if (task.started || fixed >= kMergerZero) continue;
    if (ahead) {
      // Frames older than what the previous request showed are skipped.
      if (previousTask_ && previousTask_->firstFrameTime && FT(prev->GetTime()) < FT(*previousTask_->firstFrameTime)) {
        continue;
      }
      if (preferNewerTask_ && HasQueuedTasks()) {
        if (task.stopwatch.Elapsed() < frameWaitMs_) task.retry = true;
        break;
      }
      if (previousTask_ && previousTask_->forward != task.forward && task.continuous && !reversed) {
        task.directionChanged = true;
        break;
      }
      if (exportMode_) continue;
      // A held source segment delivers no newer frame: while scrubbing, stop waiting for it.
      if (duration->IsInFrozenFrame(t) && task.continuous && !HasQueuedTasks() &&
          task.stopwatch.Elapsed() >= static_cast<int64_t>(task.timeouts + 1) * frameWaitMs_ * 5) {
        task.timedOut = true;
        break;
      }
      continue;
    }
    if (!(HasQueuedTasks() && task.stopwatch.Elapsed() >= frameWaitMs_)) continue;
    if (auto candidate = FallbackFrame(wanted)) {
      prev = candidate;
      before.reset();
      break;
    }
  }

  // The frame after the pair, decoded ahead of its turn; none past the source's end.
  if (lookAround && second && !task.aheadFrame && !task.sourceEnded && queue->IsEnabled()) task.aheadFrame = pop();
  task.lastFrame = prev;
  task.pendingFrame = next;
  task.beforeLast = before;
  if (!prev) return nullptr;
  const std::optional<ValueKey> earlyEnd =
      exportMode_ && task.sourceEnded && !second && !reversed && fixed < kMergerZero && stream
          ? EarlySourceEnd(*stream, prev->GetTime(), task.FrameInterval(), wanted)
          : std::nullopt;
  if (earlyEnd) {
    // A cut file keeps its full declared duration: holding its last picture to that end would
    // pass for the missing part of the video. The video ends here instead.
    const double at = earlyEnd->Value();
    sourceEndedEarlyAt_ = at;
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "VideoFrameMerger: the source ended at %lld ms of its %lld ms; the video ends with its last decoded "
             "frame (%lld ms)",
             std::llround(at), std::llround(stream->Duration().Value()), std::llround(prev->GetTime().Value()));
    return nullptr;
  }
  if (!task.firstFrame) task.firstFrame = prev;
  if (!task.firstPairFrame && paired) task.firstPairFrame = prev;
  if (ahead && !task.started) task.firstFrameTime = std::make_shared<ValueKey>(prev->GetTime());

  std::shared_ptr<VideoFrame> after = lookAround && second ? task.aheadFrame : nullptr;
  if (!prev->IsTexture() || (second && !second->IsTexture()) || (after && !after->IsTexture()) ||
      (before && !before->IsTexture())) {
    GLEnvironment environment(device_);
    for (std::shared_ptr<VideoFrame>* frame : {&prev, &second, &after, &before}) {
      if (!*frame || (*frame)->IsTexture()) continue;
      (*frame)->SetVideoStream(stream);
      std::shared_ptr<VideoFrame> uploaded = Upload(task, *frame);
      if (task.lastFrame == *frame) task.lastFrame = uploaded;
      if (task.pendingFrame == *frame) task.pendingFrame = uploaded;
      if (task.aheadFrame == *frame) task.aheadFrame = uploaded;
      if (task.beforeLast == *frame) task.beforeLast = uploaded;
      *frame = uploaded;
    }
  }

  auto target = std::make_shared<RenderTarget>();
  target->SetBlock(source->GetBlock());
  target->SetTime(t);
  target->SetFrame(prev, second, position);
  if (lookAround && second) target->SetLookAround({before, prev, second, after});
  return target;
}

std::shared_ptr<VideoFrame> VideoFrameMerger::Upload(Task& task, std::shared_ptr<VideoFrame> frame) {
  (void)task;
  // In place: the frame itself moves to a texture (other kinds of frame may answer a new one).
  std::shared_ptr<VideoFrame> uploaded = frame->ToTextureFrame(device_, false);
  if (!uploaded && frame->IsTexture()) uploaded = frame;
  if (!uploaded) {
    throw BVException("a decoded frame could not be uploaded", "VideoFrameMerger", __FILE__, __LINE__);
  }
  uploaded = LimitFrameSize(uploaded);
  // The frame is read on other threads' contexts: they wait for this fence before sampling it.
  if (!FenceUpload(*uploaded)) {
    throw BVException(Texture2D::FenceFailureText(), "VideoFrameMerger", __FILE__, __LINE__);
  }
  return uploaded;
}

// The block's canvas never exceeds 4096 on a side: a larger uploaded frame is drawn smaller
// here, so every later pass works on the smaller picture.
std::shared_ptr<VideoFrame> VideoFrameMerger::LimitFrameSize(std::shared_ptr<VideoFrame> frame) {
  const PairF size = frame->Size();
  PairF fitted = size;
  FitSizeWithin4096(fitted);
  if (fitted == size) return frame;
  Texture2D* source = frame->Texture();
  std::shared_ptr<VideoFrame> reduced = device_->GetTempFrame(fitted, source->PixelFormat());
  Texture2D* target = reduced ? reduced->Texture() : nullptr;
  GLPainter* painter = device_->Painter();
  FrameBufferObject* fbo = painter->FBO();
  // Uploads are canvas pictures, one plane: a planar texture would lose its other planes.
  bool drawn = target != nullptr && target->SizeF() == fitted && !IsYUVPlaneFormat(source->PixelFormat()) &&
               fbo->Bind(reduced);
  if (drawn) {
    drawn = painter->RenderTextureMatrix(source, PairF(0.5, 0.5), PairF(1.0, 1.0), ValueKey(0.0),
                                         CanvasInfo(fitted, ValueKey(1.0)), ValueKey(1.0), true);
    fbo->Unbind(true);
  }
  if (!drawn) {
    // The picture is still right at full size: only later passes cost more.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoFrameMerger: a %dx%d frame could not be reduced to %dx%d",
             size.x.ToInt(), size.y.ToInt(), fitted.x.ToInt(), fitted.y.ToInt());
    return frame;
  }
  reduced->CopyProperties(*frame);
  return reduced;
}

std::shared_ptr<VideoFrame> VideoFrameMerger::FallbackFrame(const ValueKey& k) {
  if (!previousTask_) return nullptr;
  std::shared_ptr<VideoFrame> a = previousTask_->keyFrame;
  std::shared_ptr<VideoFrame> b = previousTask_->firstFrame;
  std::shared_ptr<VideoFrame> result = previousTask_->firstPairFrame;
  if (a && FT(a->GetTime()) < FT(k)) a.reset();
  if (b && FT(b->GetTime()) < FT(k)) b.reset();
  if (b && (!result || FT(b->GetTime()) < FT(result->GetTime()))) result = b;
  if (a && (!result || FT(a->GetTime()) < FT(result->GetTime()))) result = a;
  return result;
}

ValueKey VideoFrameMerger::PairPosition(Task& task, const std::shared_ptr<VideoFrame>& prev,
                                        const std::shared_ptr<VideoFrame>& next, IBlockDuration& duration,
                                        const ValueKey& t, const std::shared_ptr<VideoFrame>& lastBefore) {
  if (!duration.HasCurveSpeed() || !prev || !next || prev->GetFlag() || next->GetFlag()) return kMergerZero;
  const ValueKey a = duration.SourceFileToBlock(prev->GetTime());
  const ValueKey b = duration.SourceFileToBlock(next->GetTime());
  const ValueKey span = b - a;
  // Two frames at one block time (a held frame) have no position between them.
  if (span <= kMergerZero) return kMergerZero;
  double frac = 0.0;
  ValueKey ratio(0.0);
  if (task.grid.IsLatticeStep(span.Value())) {
    frac = task.grid.Fraction(t.Value(), a.Value());
    ratio = ValueKey(task.grid.Ratio());
    task.pairOffset = ValueKey(static_cast<double>(task.grid.OffsetUnits(t.Value(), a.Value())) /
                               static_cast<double>(task.grid.UnitsPerMs()));
  } else {
    // The pair's own first output time since the pass began: the earliest grid time paired with
    // prev, which a frame time's tolerance lets lie up to 1 ms before it.
    const ValueKey interval = task.FrameInterval();
    ValueKey first = interval * ValueKey(std::ceil(((a - ValueKey(1.0)) / interval).Value() - 1e-9));
    if (task.passStart >= kMergerZero && first < task.passStart) first = task.passStart;
    if (first > t) first = t;
    task.pairOffset = ClampToSpan(first - a, span);
    frac = (ClampToSpan(ClampToSpan(t - a, span) - task.pairOffset, span) / span).Value();
    ratio = span / interval;
  }
  task.pairSpan = span;
  const double w = ratio < ValueKey(2.0) ? 0.5 * (2.0 - ratio.Value()) : 0.05;
  double position = frac;
  if (frac < w) {
    position = 0.0;
  } else if (frac > 1.0 - w) {
    position = lastBefore && prev->GetTime() > lastBefore->GetTime() ? 0.0 : 1.0;
  }
  return ValueKey(std::clamp(position, 0.0, 1.0));
}
