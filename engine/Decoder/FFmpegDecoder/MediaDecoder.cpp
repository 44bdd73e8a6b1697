/*
 * Turns time-range requests into tasks and runs each through demuxer, decoder and processor on one
 * worker thread. Start queues the tasks, CanContinue picks the next, and Run prepares the
 * pipeline, seeks, and lets PumpFrames move frames from decoder to processor. The steps report by
 * number: 0 is success, -1 asks for another frame, -3 is the end, -4 a hardware failure and -5 no
 * usable frame. A task that must be tried again, in software or from an earlier seek point, goes
 * back to the front of the queue as a copy, and its request is not ended until a later task does
 * so.
 */
#include "Decoder/FFmpegDecoder/MediaDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

extern "C" {
#include <libavcodec/packet.h>
}

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/AVDecoder.h"
#include "Decoder/FFmpegDecoder/Audio/AudioDecoder.h"
#include "Decoder/FFmpegDecoder/Audio/AudioProcessor.h"
#include "Decoder/FFmpegDecoder/Demuxer/AVDemuxer.h"
#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"
#include "Decoder/FFmpegDecoder/Demuxer/MP4Demuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FFmpegDecoder/MediaProcessor.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FFmpegDecoder/Video/Processors/VideoProcessor.h"
#include "Decoder/FFmpegDecoder/Video/VideoDecoder.h"
#include "Decoder/FFmpegDecoder/Video/VideoDecoderToolBox.h"
#include "Decoder/FileHandle.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/Stream.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"

namespace {

// One step serves three uses: how far each retry moves the seek target back, the default move
// between demuxer restarts, and how early a packet may be before a seek counts as too early.
constexpr double kSeekStepMs = 5000.0;
// Requeues of one task whose first frame came too late. With 5000 ms steps the last retry aims 60
// seconds before the start.
constexpr int kMaxSeekRetries = 12;
// Demuxer restarts within one SeekAndStart call, counted apart from the requeues above.
constexpr int kMaxSeekRestarts = 12;
// Forward corrections are limited more tightly than backward ones; after three restarts an early
// landing is accepted and decoded through.
constexpr int kTooEarlyRestarts = 3;

// True for an image file or a static video stream, false for a null handle. Callers treat such a
// source as one frame at time 0, so ranges and tick conversions collapse to zero.
bool IsStillImage(const std::shared_ptr<FileHandle>& handle) {
  std::shared_ptr<VideoStream> video = handle ? handle->GetVideoStream() : nullptr;
  return handle && (handle->IsImage() || (video && video->IsStatic()));
}


}  // namespace

bool MediaDecoder::Task::NeedDeinterlace() const {
  if (deinterlace) return true;
  std::shared_ptr<VideoStream> video = workHandle ? workHandle->GetVideoStream() : nullptr;
  return video && video->NeedDeinterlacing();
}

MediaDecoder::MediaDecoder() = default;

MediaDecoder::~MediaDecoder() {
  Exit(false);
  Lock();
  std::shared_ptr<SourceFrameQueue> output = currentTask_ ? currentTask_->output : nullptr;
  UnlockAndNotify();
  // A worker waiting for room in the consumer's queue returns once it is disabled.
  if (output) output->SetEnabled(false);
  Stop();
  demuxer_.reset();
  processor_.reset();
  decoder_.reset();
  if (glDevice_) glDevice_->Recycle();
  stateQuery_.Register(this, false);
}

// Only tests the type: nothing is stored here, since the resource to decode arrives with each
// Start.
bool MediaDecoder::SetResource(std::shared_ptr<Resource> resource) {
  return std::dynamic_pointer_cast<FFmpegResource>(resource) != nullptr;
}

void MediaDecoder::SetStateQuery(DecoderStateQuery& query) {
  stateQuery_ = query;
  stateQuery_.Register(this, true);
}

// A thread that is not running counts as idle.
bool MediaDecoder::IsIdle() { return !IsRunning() || !IsBusy(); }

// Matches the task last taken by the worker and every queued one. The last task stays current
// after its frames are done, until another is taken or the decoder is reset, so true does not mean
// that decoding is still going on.
bool MediaDecoder::IsCurrentTask(unsigned long long key) {
  Lock();
  bool found = currentTask_ && currentTask_->key == key;
  if (!found) {
    const std::deque<std::shared_ptr<Task>> queued = tasks_;
    found = std::any_of(queued.begin(), queued.end(), [key](const auto& task) { return task->key == key; });
  }
  UnlockAndNotify();
  return found;
}

bool MediaDecoder::Start(unsigned long long key, std::shared_ptr<Resource> resource, std::shared_ptr<FileHandle> handle,
                         std::shared_ptr<DecoderSettings> settings, std::shared_ptr<SourceFrameQueue> output,
                         DecodeRanges* ranges, DecodeOptions options) {
  FFmpegDecoderSettings::Load(settings_);
  std::shared_ptr<FFmpegResource> ffResource = std::dynamic_pointer_cast<FFmpegResource>(resource);
  std::shared_ptr<FFmpegDecoderSettings> given = std::dynamic_pointer_cast<FFmpegDecoderSettings>(settings);
  // Settings come from the caller, else from the configuration, else from plain defaults with zero
  // for the hardware choice.
  if (!given) given = settings_;
  if (!given) {
    given = std::make_shared<FFmpegDecoderSettings>();
    given->hwDec = static_cast<DECODER_HARDWARE>(0);
    given->graphicsMMP = false;
  }

  std::deque<std::shared_ptr<Task>> made;
  // An unusable request becomes a marker that clears the queue, so it stops earlier work instead
  // of being ignored.
  if (!ffResource || !handle || !output || !ranges || ranges->empty()) {
    auto marker = std::make_shared<Task>();
    marker->resetMarker = true;
    made.push_back(marker);
  } else {
    // The request gets its own copy because the lines below, SelectHandle and the decoder's Init
    // change it. All its ranges share that copy, so a change made for one range holds for the
    // later ones too.
    auto copy = std::make_shared<FFmpegDecoderSettings>(*given);
    copy->maxWidth = -1;
    copy->maxHeight = -1;
    std::shared_ptr<VideoStream> video = handle->GetVideoStream();
    std::shared_ptr<Stream> stream = handle->GetStream();
    const bool deinterlacing = options.deinterlace || (video && video->NeedDeinterlacing());
    bool refused = false;
    // Reverse ranges run from high to low, and the first is cut short: 1000 to 0 becomes 1000 to
    // 950 and 950 to 0, or 1000 to 800 and 800 to 0 when deinterlacing. A deinterlaced range of
    // 200 ms or less is instead stretched upwards, so 1000 to 900 becomes 1100 to 900. The edits
    // are made in the caller's list.
    if (options.reverse && options.newRequest) {
      const double chunk = deinterlacing ? 200.0 : 50.0;
      const double a = (*ranges)[0].first.Value();
      const double b = (*ranges)[0].second.Value();
      if (a < b) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "Reverse Decoding Sequence Error.");
        refused = true;
      } else {
        const double lo = b;
        const double hi = a;
        if (hi - lo > chunk) {
          (*ranges)[0] = {TimeKey(hi), TimeKey(hi - chunk)};
          ranges->insert(ranges->begin() + 1, {TimeKey(hi - chunk), TimeKey(lo)});
        } else if (deinterlacing) {
          (*ranges)[0] = {TimeKey(lo + 200.0), TimeKey(lo)};
        }
      }
    }
    const bool still = IsStillImage(handle);
    // A refused request still needs one task, because only a task can push the end marker. A still
    // image needs one as it has a single frame.
    const size_t count = refused || still ? 1 : ranges->size();
    for (size_t i = 0; i < count; ++i) {
      auto task = std::make_shared<Task>();
      const double start = still ? 0.0 : (*ranges)[i].first.Value();
      const double end = still ? 0.0 : (*ranges)[i].second.Value();
      task->first = i == 0;
      task->newRequest = i == 0 && options.newRequest;
      task->key = key;
      task->resource = ffResource;
      task->sourceHandle = handle;
      task->workHandle = handle;
      task->resourceId = ffResource->UUIDRef();
      task->settings = copy;
      task->reverse = options.reverse;
      task->deinterlace = options.deinterlace;
      copy->reverse = options.reverse;
      copy->forceDeint = options.deinterlace;
      copy->memoryBudget = options.memoryBudget;
      // Tasks hold the lower end and a positive length whatever the direction: the reverse range
      // 1000 to 950 is stored as start 950, duration 50.
      task->startTime = ValueKey(std::min(start, end));
      task->duration = ValueKey(std::fabs(end - start));
      task->resourceDuration = ValueKey(ffResource->GetDefaultDuration().Value());
      task->output = output;
      // The caller's choice applies only to the first range of a new request; all others start
      // exactly.
      task->exactStart = (task->first && task->newRequest) ? options.exactStart : true;
      task->last = i + 1 == count;
      task->startPts = stream ? stream->TimeToFrame(TimeKey(task->startTime)) : 0;
      task->refused = refused;
      // Reverse decoding turns graphicsMMP off, as does HDR video with any hardware choice other
      // than VideoToolbox.
      if (options.reverse || (video && video->IsHDR() && copy->hwDec != 0 && copy->hwDec != DECODER_HARDWARE_VIDEOTOOLBOX))
        copy->graphicsMMP = false;
      // An odd width or height, such as 1919x1080, forces software decoding for the whole request.
      if (video && (video->Width() % 2 != 0 || video->Height() % 2 != 0)) {
        copy->hwDec = DECODER_HARDWARE_NONE;
        copy->graphicsMMP = false;
      }
      made.push_back(task);
    }
  }

  // All ranges go in under one lock, so the worker never sees half a request.
  Lock();
  for (auto& task : made) tasks_.push_back(std::move(task));
  UnlockAndNotify();
  SecureThread::Start("MediaDecoder");
  return true;
}

void MediaDecoder::Stop() {
  // The worker may be blocked handing the current request's frames to a full output queue that
  // nobody reads any more (its stages join before the end goes on): end the request there, so
  // the pushes give up, then wait.
  Lock();
  const std::shared_ptr<Task> current = currentTask_;
  UnlockAndNotify();
  // The stop is requested before the end is pushed, so a worker released from its push finds the
  // request to stop and does not go on to the next task.
  SecureThread::Stop(false);
  if (current && current->output) current->output->PushEnd(current->key);
  SecureThread::Stop(true, [this] {
    CloseAll();
    tasks_.clear();
    previousTask_.reset();
    currentTask_.reset();
  });
}

// The wait condition for the next task. New requests, retries and first ranges run even while the
// consumer is paused; a following range waits for it, unless the request's first range gave no
// frame, in which case the next one may still supply a picture.
bool MediaDecoder::HasWork() {
  if (tasks_.empty()) return false;
  if (std::any_of(tasks_.begin(), tasks_.end(), [](const auto& task) { return task->newRequest; })) return true;
  const Task& front = *tasks_.front();
  if (front.softwareRetry || front.seekRetries >= 1 || front.first || stateQuery_.IsRunning()) return true;
  return currentTask_ && currentTask_->first && currentTask_->noFrameDelivered;
}

bool MediaDecoder::CanContinue() {
  auto isMarker = [](const auto& task) { return task->resetMarker; };
  // Pops everything up to and including the last marker. With A2, marker, B1 queued, B1 is left
  // and no previous task remains to reuse; with nothing behind the marker, currentTask_ stays null
  // and Run closes the pipeline.
  while (std::any_of(tasks_.begin(), tasks_.end(), isMarker)) {
    previousTask_.reset();
    currentTask_.reset();
    bool marker = false;
    while (!marker) {
      marker = tasks_.front()->resetMarker;
      tasks_.pop_front();
    }
  }
  if (tasks_.empty()) return true;
  if (std::any_of(tasks_.begin(), tasks_.end(), [](const auto& task) { return task->newRequest; })) {
    // The stale middle ranges of older requests go; their last range stays to end them.
    while (!tasks_.empty()) {
      const Task& front = *tasks_.front();
      // Example: with A2, A3, A4 (last) and B1 (new) queued, A2 and A3 are dropped and A4 is
      // taken. Run then skips decoding A4 and only ends request A, before B1 gets its turn.
      if (front.newRequest || front.softwareRetry || front.seekRetries != 0 || front.last) break;
      tasks_.pop_front();
    }
  }
  // The outgoing task is kept so that SelectHandle can take over its open handle.
  previousTask_ = currentTask_;
  currentTask_ = tasks_.front();
  tasks_.pop_front();
  return true;
}

bool MediaDecoder::HasPendingRequest() {
  Lock();
  const std::deque<std::shared_ptr<Task>> queued = tasks_;
  UnlockAndNotify();
  // A reset marker counts too: it is made with newRequest set.
  return std::any_of(queued.begin(), queued.end(), [](const auto& task) { return task->newRequest; });
}

// frameCount_ also counts frames that AcceptFrame only holds back, so this says enough frames were
// decoded for the task, not that the processor has taken them.
bool MediaDecoder::DeliveredEnough() const {
  return frameCount_ >= (currentTask_ && currentTask_->NeedDeinterlace() ? 2 : 1);
}

void MediaDecoder::ResetTaskState() {
  result_ = 0;
  hwFailed_ = false;
  retrying_ = false;
  heldFrame_.reset();
  frameCount_ = 0;
  delivered_ = false;
}

// Stops the stages but keeps the objects, so a later task of the same kind can open them again.
void MediaDecoder::CloseAll() {
  if (demuxer_) demuxer_->Close();
  StopDecoder(true);
  if (processor_) processor_->Stop(true);
}

void MediaDecoder::StopDecoder(bool close) {
  if (decoder_) decoder_->Stop(close);
}

void MediaDecoder::EndRequest(const std::shared_ptr<Task>& task) {
  if (task && task->output) task->output->PushEnd(task->key);
}

void MediaDecoder::Run() {
  if (!glDevice_) {
    if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) glDevice_ = gl->CreateDevice("FFmpegDecoder", true);
  }
  while (!IsStopRequested() && WaitForWork()) {
    if (!currentTask_) {
      CloseAll();
      continue;
    }
    std::shared_ptr<Task> task = currentTask_;
    ResetTaskState();
    // The last range of an outdated request was kept only to end it, so it is prepared but not
    // decoded.
    const bool skip = task->last && !task->first && HasPendingRequest();
    bool decoded = false;
    if (!task->refused) {
      try {
        decoded = PrepareTask() && !skip && SeekAndStart();
      } catch (const std::exception& e) {
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MediaDecoder: task at %.3f ms of %s not decoded: %s",
                 task->startTime.Value(), task->workHandle ? task->workHandle->GetPath().c_str() : "",
                 e.what());
        CloseAll();
      }
    }
    if (decoded) PumpFrames();

    // HasWork reads this flag under the same lock to let the next range through while the consumer
    // is paused.
    if (!DeliveredEnough()) {
      Lock();
      task->noFrameDelivered = true;
      UnlockAndNotify();
    }
    // Failure, a newer request or the last range ends the request; a finished middle range does
    // not, as the next one carries on. After a hardware failure or an early retry the requeued
    // copy will end it. Both flags must be tested first, because a copy of a first range still has
    // newRequest set and would look like a newer request.
    if (!decoded || (!hwFailed_ && !retrying_ && (HasPendingRequest() || task->last))) {
      if (demuxer_ && demuxer_->HasHeldPacket()) {
        demuxer_->Stop();
        demuxer_->ReleaseHeldPacket();
      }
      if (processor_) processor_->Push(nullptr);
      EndRequest(task);
    }
  }
  // Stopping in the middle of a request ends it too, so its consumer is not left waiting.
  CloseAll();
  EndRequest(currentTask_);
}

void MediaDecoder::PumpFrames() {
  const std::shared_ptr<Task> task = currentTask_;
  while (!IsStopRequested() && task->output->IsEnabled()) {
    // A newer request takes over only after this task has its first frame, or two when
    // deinterlacing, so rapid requests still produce pictures. The flags keep this task's own
    // requeued copy from being taken for a newer request.
    if (DeliveredEnough() && !hwFailed_ && !retrying_ && HasPendingRequest()) break;
    std::shared_ptr<MediaFrame> frame = FetchFrame(result_);
    if (!frame && result_ != -4 && result_ != -5) {
      // With a frame still held, the end must wait: the held frame is sent in this pass, and the
      // end follows when the next fetch again finds nothing. Codes -4 and -5 send no end.
      if (!heldFrame_) SendToProcessor(MediaFrame::CreateEnd());
      if (task->reverse && result_ == -3) {
        SendToProcessor(MediaFrame::CreateEnd());
        break;
      }
    }
    if (result_ != 0 && !(result_ == -3 && heldFrame_)) break;

    // A stream may begin at a tick above 0. Its first frame is moved to 0, so that AcceptFrame
    // does not take it for a seek that landed too late.
    if (!DeliveredEnough() && frame && frame->GetPts() > 0 && task->workHandle &&
        frame->GetPts() == task->workHandle->StartFrame()) {
      frame->SetPts(frame->GetTimeBase(), 0);
      frame->SetTime(TimeKey(0.0));
    }
    const int accepted = AcceptFrame(frame);
    if (task->reverse && accepted == -3) {
      if (frame) SendToProcessor(frame);
      SendToProcessor(MediaFrame::CreateEnd());
      break;
    }
    if (accepted == -1) continue;
    if (accepted != 0 && !(accepted == -3 && heldFrame_)) break;
    // The retries are used up and the first frame is still behind the start, so an empty frame
    // goes out ahead of it to stand for the gap.
    if (frameCount_ == 1 && task->seekRetries == kMaxSeekRetries && frame && frame->GetPts() > task->startPts)
      task->output->Push(task->key, MakeEmptyFrame());
    // The held frame is earlier than the current one and has to reach the processor first.
    if (heldFrame_) {
      std::shared_ptr<MediaFrame> held = std::move(heldFrame_);
      heldFrame_.reset();
      const int sent = SendToProcessor(held);
      if (sent == -1) continue;
      if (sent != 0) break;
    }
    if (frame) {
      const int sent = SendToProcessor(frame);
      if (sent != 0 && sent != -1) break;
    }
  }
}

int MediaDecoder::SendToProcessor(std::shared_ptr<MediaFrame> frame) {
  if (!processor_) return -5;
  int result = processor_->Push(std::move(frame));
  // The processor can also report a hardware failure; the task is then requeued for software just
  // as when the decoder fails.
  if (result == -4) {
    hwFailed_ = true;
    FallBackToSoftware(true);
  }
  // Still images and frameMode 0 want a single frame, so a successful push is turned into an end
  // code that stops the pump.
  if (result == 0 && (IsStillImage(currentTask_->workHandle) || currentTask_->settings->frameMode == 0)) result = -3;
  return result;
}

// Decides what happens to a decoded frame: send it, hold it, or seek again. It may clear the frame
// or fill heldFrame_, and PumpFrames then sends whatever is left, the held frame first.
int MediaDecoder::AcceptFrame(std::shared_ptr<MediaFrame>& frame) {
  const Task& task = *currentTask_;
  const int64_t startFrame = task.workHandle ? task.workHandle->StartFrame() : 0;
  if (frameCount_ == 0) {
    retrying_ = false;
    // From the file's start there is nothing earlier to find: the first frame is the answer,
    // even where the stream's start is unknown (a probe that decoded nothing).
    if (frame && frame->GetTime().Value() > task.startTime.Value() && frame->GetPts() > startFrame &&
        SeekPts() > 0) {
      // The seek landed behind the start: seek again from further back.
      retrying_ = true;
      if (RetryEarlier()) return -5;
      retrying_ = false;
    }
  }
  ++frameCount_;
  int result = 0;
  const int64_t startPts = TimeToPts(task.startTime);
  // Keeps only the latest frame before the start. With start tick 100 and frames 98, 99, 101,
  // frame 99 replaces 98 and is sent ahead of 101, since it is the picture showing at 100. Had
  // frame 100 come, 99 would be dropped.
  if (task.exactStart && frame && frame->GetPts() < startPts) {
    heldFrame_ = frame;
    return -1;
  }
  if (frame && frame->GetPts() == startPts) {
    // The next frame lies beyond the range, so the held one is the only picture for it and the
    // later one is discarded.
    heldFrame_.reset();
  } else if (heldFrame_ && frame && frame->GetPts() > TimeToPts(task.EndTime())) {
    result = -3;
    frame.reset();
  }
  if (!heldFrame_ && !frame) return -3;
  // After a real seek the first frame sent is marked as a key frame, whichever of the two it is.
  if (!delivered_ && seeked_) (heldFrame_ ? heldFrame_ : frame)->SetKeyFrame(true);
  delivered_ = true;
  return result;
}

std::shared_ptr<MediaFrame> MediaDecoder::MakeEmptyFrame() {
  const Task& task = *currentTask_;
  std::shared_ptr<MediaFrame> frame =
      task.workHandle && task.workHandle->IsAudio() ? FFmpegAudioFrame::Create(nullptr) : FFmpegVideoFrame::Create(nullptr);
  std::shared_ptr<Stream> stream = task.workHandle ? task.workHandle->GetStream() : nullptr;
  if (frame) frame->SetPts(stream ? stream->TimeBase() : Rational(0, 0), 0);
  return frame;
}

// Gives 0 without a stream and for still images, so callers need no special case for them.
int64_t MediaDecoder::TimeToPts(ValueKey time) const {
  const std::shared_ptr<FileHandle>& handle = currentTask_->workHandle;
  std::shared_ptr<Stream> stream = handle ? handle->GetStream() : nullptr;
  if (!stream || IsStillImage(handle)) return 0;
  return stream->TimeToFrame(TimeKey(time));
}

// With a start of 12000 ms, retry 1 aims at 7000, retry 2 at 2000 and retry 3 at 0. Once this is
// 0, AcceptFrame takes whatever frame comes first, as nothing earlier can be reached.
int64_t MediaDecoder::SeekPts() const {
  const Task& task = *currentTask_;
  return std::max<int64_t>(0, TimeToPts(task.startTime - ValueKey(task.seekRetries * kSeekStepMs)));
}

ValueKey MediaDecoder::PtsToTime(int64_t pts) const {
  std::shared_ptr<Stream> stream = currentTask_->workHandle ? currentTask_->workHandle->GetStream() : nullptr;
  if (!stream) return ValueKey(0);
  return ValueKey(stream->FrameToTime(pts).Value());
}

bool MediaDecoder::SettingsDiffer(const Task& task, const Task& previous) {
  if (!previous.settings || !task.settings) return true;
  return !task.settings->SharesPipelineWith(*previous.settings);
}

// Chooses the handle the pipeline reads and whether it must be rebuilt. The previous handle is
// reused only for the same resource, stream index and compatible settings; otherwise the caller's
// handle is cloned, so the pipeline does not read through the caller's own.
void MediaDecoder::SelectHandle(bool& needNew) {
  Task& task = *currentTask_;
  FFmpegDecoderSettings& settings = *task.settings;
  // Failures recorded on the caller's handle by earlier tasks take effect here, so a later range
  // or request does not try the same hardware again.
  if (!task.sourceHandle->IsHardwareUsable(settings.hwDec)) {
    settings.hwDec = DECODER_HARDWARE_NONE;
    settings.graphicsMMP = false;
  }
  if (!task.sourceHandle->IsAccelerationUsable()) settings.graphicsMMP = false;

  std::shared_ptr<Task> previous = std::move(previousTask_);
  previousTask_.reset();
  needNew = true;
  if (previous && previous->workHandle && previous->resourceId == task.resourceId &&
      task.sourceHandle->StreamIndex() == previous->workHandle->StreamIndex() && !SettingsDiffer(task, *previous)) {
    const bool still = IsStillImage(previous->workHandle);
    // A still image is decoded once: reuse only while its picture is still at hand.
    if (!still || (demuxer_ && demuxer_->HasHeldPacket())) {
      task.workHandle = previous->workHandle;
      needNew = false;
    }
  }
  if (needNew) task.workHandle = task.sourceHandle->Clone();
  // This can ask for a rebuild while the previous work handle is kept; PrepareTask then opens the
  // stages anew on that same handle.
  if (settings.hwDec == static_cast<DECODER_HARDWARE>(2) && task.startTime.Value() <= 100.0) needNew = true;
}

bool MediaDecoder::OpenDemuxer() {
  const Task& task = *currentTask_;
  if (demuxer_) demuxer_->Close();
  const bool mp4 = std::dynamic_pointer_cast<MP4FileHandle>(task.workHandle) != nullptr;
  const bool isMp4Demuxer = dynamic_cast<MP4Demuxer*>(demuxer_.get()) != nullptr;
  // The demuxer kind has to match the handle kind; an object of the right kind is kept and only
  // given the new file.
  if (!demuxer_ || mp4 != isMp4Demuxer) {
    demuxer_.reset();
    if (mp4)
      demuxer_ = std::make_unique<MP4Demuxer>();
    else
      demuxer_ = std::make_unique<FFmpegDemuxer>();
  }
  return demuxer_->setFileInfo(task.settings, task.resource, task.workHandle);
}

bool MediaDecoder::OpenDecoder() {
  Task& task = *currentTask_;
  FFmpegDecoderSettings& settings = *task.settings;
  StopDecoder(true);
  if (task.workHandle->IsAudio()) {
    if (!dynamic_cast<AudioDecoder*>(decoder_.get())) {
      decoder_.reset();
      decoder_ = std::make_unique<AudioDecoder>();
    }
    return decoder_->Init(task.settings, task.workHandle, demuxer_.get(), settings.threads);
  }
  // 3 needs the session decoder, 4 the plain one; the FFmpeg hardware choices take either.
  const bool toolBox = dynamic_cast<VideoDecoderToolBox*>(decoder_.get()) != nullptr;
  // The session decoder also passes the cast to VideoDecoder, so it has to be ruled out first.
  const bool plain = !toolBox && dynamic_cast<VideoDecoder*>(decoder_.get()) != nullptr;
  const bool keep = settings.hwDec == DECODER_HARDWARE_VIDEOTOOLBOX ? toolBox
                    : settings.hwDec == DECODER_HARDWARE_NONE      ? plain
                                                                   : toolBox || plain;
  if (!keep) {
    decoder_.reset();
    if (settings.hwDec == DECODER_HARDWARE_VIDEOTOOLBOX)
      decoder_ = std::make_unique<VideoDecoderToolBox>(glDevice_);
    else
      decoder_ = std::make_unique<VideoDecoder>(glDevice_);
  }
  auto* video = static_cast<VideoDecoder*>(decoder_.get());
  std::shared_ptr<VideoStream> stream = task.workHandle->GetVideoStream();
  video->SetColorParams(stream ? stream->ColorParams() : nullptr);

  const bool mappingWanted = settings.graphicsMMP;
  const bool opened = decoder_->Init(task.settings, task.workHandle, demuxer_.get(), settings.threads);
  // Init may switch graphicsMMP off in the shared settings. Both handles are told: the source
  // handle is the one SelectHandle asks for later tasks.
  if (mappingWanted && !settings.graphicsMMP) {
    task.workHandle->SetAccelerationFailed();
    task.sourceHandle->SetAccelerationFailed();
  }
  return opened;
}

bool MediaDecoder::OpenProcessor() {
  Task& task = *currentTask_;
  // Later ranges continue with the processor that the first range set up, so it must not be
  // stopped between them.
  if (!task.first && !task.softwareRetry) return true;
  // Stop gets true for an ordinary first range and false for a software or seek retry, which
  // continues the same request.
  if (processor_) processor_->Stop(!task.softwareRetry && task.seekRetries < 1);
  if (task.workHandle->IsAudio()) {
    if (!dynamic_cast<AudioProcessor*>(processor_.get())) processor_ = std::make_unique<AudioProcessor>();
  } else if (!dynamic_cast<VideoProcessor*>(processor_.get())) {
    processor_ = std::make_unique<VideoProcessor>();
  }
  return true;
}

bool MediaDecoder::PrepareTask() {
  bool needNew = false;
  SelectHandle(needNew);
  Task& task = *currentTask_;
  bool ok = true;
  if (needNew) {
    if (demuxer_) demuxer_->Close();
    StopDecoder(true);
    if (IsStillImage(task.workHandle)) task.workHandle->Close();
    // The order matters: the demuxer reads the opened handle, and the decoder is given the
    // demuxer.
    ok = task.workHandle->Open() && OpenDemuxer() && OpenDecoder();
    // The decoder opened in software although hardware was asked for. The failure is only
    // recorded; nothing is requeued, because this decoder can already do the task.
    if (ok && task.settings->hwDec != DECODER_HARDWARE_NONE && !decoder_->IsHwDecoding()) FallBackToSoftware(false);
  }
  if (ok) OpenProcessor();
  ok = ok && demuxer_ && decoder_ && processor_;
  if (!ok) CloseAll();
  return ok;
}

bool MediaDecoder::RestartDemuxerAt(ValueKey time) {
  demuxer_->Stop();
  demuxer_->Start(time);
  return true;
}

bool MediaDecoder::SeekAndStart() {
  Task& task = *currentTask_;
  seeked_ = false;
  const int64_t seekPts = SeekPts();
  const int64_t endPts = TimeToPts(task.EndTime());
  const int64_t durationPts = TimeToPts(task.resourceDuration);
  ValueKey position = PtsToTime(seekPts);

  bool ahead = false;
  const bool servable = decoder_->CanServe(seekPts, ahead);
  // No seek is needed when the decoder can serve the target, or when the target lies ahead and the
  // demuxer can reach it by reading on.
  if (!servable && (!ahead || !demuxer_->IsTargetWithinReach(seekPts))) {
    seeked_ = true;
    decoder_->Abort();
    // The decoder's thread may still be taking a packet: once the demuxer starts again it would
    // pop and free the packets this loop peeks at.
    decoder_->WaitUntilIdle();
    demuxer_->Start(task.startTime);
    const int64_t startFrame = task.workHandle->StartFrame();
    const int64_t earlyMargin = TimeToPts(ValueKey(kSeekStepMs));
    std::shared_ptr<VideoStream> video = task.workHandle->GetVideoStream();
    bool keySeen = false;
    bool overshoot = false;
    int attempts = 0;
    while (task.output->IsEnabled()) {
      // Packets are only peeked at, so the accepted key packet stays in the demuxer for the
      // decoder to take.
      AVPacket* packet = demuxer_->PeekPacket();
      // A seek at or before 0 already reads from the start: landing later is not too late.
      const bool tooLate = packet && !keySeen && attempts < kMaxSeekRestarts && packet->pts > seekPts &&
                           packet->pts > startFrame && position.Value() > 0.0;
      // More than 5000 ms before the target is too early. After one overshoot this test is off, so
      // the search cannot swing back and forth between early and late positions.
      const bool tooEarly =
          packet && !keySeen && attempts < kTooEarlyRestarts && packet->pts + earlyMargin < seekPts && !overshoot;
      if (packet && !tooLate && !tooEarly) {
        if (keySeen || ((packet->flags & AV_PKT_FLAG_KEY) && !(packet->flags & AV_PKT_FLAG_CORRUPT))) {
          keySeen = true;
          break;
        }
        // Packets before the first key frame cannot be decoded.
        AVPacket* dropped = demuxer_->PopPacket();
        FreeAVPacket(&dropped);
        continue;
      }
      int64_t packetPts = packet ? packet->pts : 0;
      if (packet) {
        AVPacket* dropped = demuxer_->PopPacket();
        FreeAVPacket(&dropped);
      }
      // Reached when even the last restart gave no packet; returning false makes Run end the
      // request.
      if (attempts > kMaxSeekRestarts) return false;
      double step = kSeekStepMs;
      // With known key frame times, one GOP plus a tick replaces the fixed step.
      if (video && video->HasKeyTimes() && video->Gop().Value() > 0)
        step = PtsToTime(static_cast<int64_t>(video->Gop().Value()) + 1).Value();
      // No packet is treated like a late one: go back. The step covers at least the overshoot, so
      // a target of 20000 ms with a packet at 27000 moves the position back 7000, to 13000, rather
      // than by the default 5000.
      if (!packet || tooLate) {
        overshoot = true;
        if (packet) step = std::max(step, PtsToTime(packetPts - seekPts).Value());
        step = -step;
      }
      position = position + ValueKey(step);
      ++attempts;
      RestartDemuxerAt(position);
    }
    // The decoder starts only now, with the demuxer standing at a usable key packet.
    decoder_->Start(seekPts, endPts);
  }
  if (!task.first && !task.softwareRetry) return true;
  // Without an exact start the processor begins at the seek target, which on a retry lies before
  // the task's start.
  const int64_t processorStart = task.exactStart ? TimeToPts(task.startTime) : seekPts;
  // Frames the hardware session already queued are not sent twice.
  const double delivered = task.softwareRetry && !task.settings->reverse ? processor_->LastQueuedTime() : -1.0;
  if (delivered >= 0.0) processor_->SkipThrough(delivered);
  if (!processor_->Start(task.key, task.settings, task.workHandle, processorStart, endPts, durationPts,
                         decoder_.get(), task.output, task.newRequest && !task.exactStart))
    return false;
  return true;
}

std::shared_ptr<MediaFrame> MediaDecoder::FetchFrame(int& result) {
  result = 0;
  std::shared_ptr<MediaFrame> frame = decoder_->PopFrame();
  VideoFrame::SetTextureTag(frame, "MediaDecoder");
  if (!frame) {
    // Starts from the general failure code and refines it by the decoder's last result. For -4 the
    // software copy is already queued when this returns.
    result = -5;
    const int last = decoder_->LastResult();
    if (last == kDecodeHardwareFailed) {
      hwFailed_ = true;
      FallBackToSoftware(true);
      result = -4;
    } else if (last == kDecodeEndOfStream) {
      result = -3;
    }
  }
  return frame;
}

// Records the failed hardware on both handles and, if asked, queues the current task again for
// software. Takes the lock itself because tasks_ is shared with Start.
void MediaDecoder::FallBackToSoftware(bool requeue) {
  Lock();
  Task& task = *currentTask_;
  const DECODER_HARDWARE failed = task.settings->hwDec;
  if (task.workHandle) task.workHandle->AddFailedHardware(failed);
  if (task.sourceHandle) task.sourceHandle->AddFailedHardware(failed);
  if (requeue) {
    auto copy = std::make_shared<Task>(task);
    // The retry needs its own settings: the other ranges share the original object, which still
    // describes the running pipeline.
    copy->settings = std::make_shared<FFmpegDecoderSettings>(*task.settings);
    copy->settings->hwDec = DECODER_HARDWARE_NONE;
    copy->softwareRetry = true;
    // At the front, so the retry runs before the request's remaining ranges and frames stay in
    // order.
    tasks_.push_front(copy);
  }
  UnlockAndNotify();
}

// Queues a copy that seeks one step further back. Returns false once the current task is already
// retry 12, and the caller then accepts the late frame.
bool MediaDecoder::RetryEarlier() {
  Lock();
  auto copy = std::make_shared<Task>(*currentTask_);
  copy->seekRetries += 1;
  const bool requeued = copy->seekRetries <= kMaxSeekRetries;
  if (requeued) tasks_.push_front(copy);
  UnlockAndNotify();
  return requeued;
}
