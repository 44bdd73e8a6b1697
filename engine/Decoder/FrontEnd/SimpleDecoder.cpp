#include "Decoder/FrontEnd/SimpleDecoder.h"

#include <exception>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/LogSink.h"
#include "plugin_base/EffectSetting.h"
#include "Decoder/FileHandle.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/IDecoder.h"
#include "Decoder/Resource.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/Stream.h"
#include "plugin_base/EffectSetting.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"
#include "plugin_base/EffectSetting.h"

namespace {


// v into [0, end]; for a negative end the result is 0 (and so lies after the end).
TimeKey ClampStart(const TimeKey& start, const TimeKey& end) {
  if (start > kTimeZero) return std::min(start, std::max(kTimeZero, end));
  return std::min(kTimeZero, std::max(start, end));
}

}  // namespace

SimpleDecoder::SimpleDecoder(int type, bool forExport) : type_(type), forExport_(forExport) {}

SimpleDecoder::~SimpleDecoder() {
  Exit(false);
  Stop();
  // The pipeline may call its state query while it goes: it must go while this object is whole.
  decoder_.reset();
}

void SimpleDecoder::Seek(const Target& target) {
  if (!target.source) return;
  auto task = std::make_shared<Task>();
  static_cast<Target&>(*task) = target;
  auto duration = target.source->GetBlockDuration();
  TimeKey play = duration ? duration->GetPlayDuration() : kTimeZero;
  if (task->end <= kTimeZero || task->end > play) task->end = play;
  task->start = ClampStart(task->start, task->end);
  Start(type_ == 0 ? "Video Simple Decoder" : "Audio Simple Decoder", [this, task] { tasks_.push_back(task); });
}

void SimpleDecoder::Resume() {
  Lock();
  std::shared_ptr<Task> newest = tasks_.empty() ? lastTask_ : tasks_.back();
  if (newest) {
    auto copy = std::make_shared<Task>(*newest);
    copy->state = 1;
    copy->pending = false;
    tasks_.push_back(copy);
  }
  UnlockAndNotify();
}

void SimpleDecoder::Stop() {
  // A video worker may wait for an acknowledgement that never comes once the consumer is gone:
  // ask it to stop, then release that wait, then join.
  SecureThread::Stop(false);
  abortWait_ = true;
  std::shared_ptr<SimpleSource> waiting;
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    waiting = waitingOn_;
  }
  if (waiting) waiting->Notify();
  SecureThread::Stop(true, [this] {
    tasks_.clear();
    lastTask_.reset();
    currentTask_.reset();
    if (decoder_) decoder_->Stop();
  });
  abortWait_ = false;
}

DecoderStateQuery SimpleDecoder::MakeStateQuery() {
  DecoderStateQuery query;
  query.getState = [this](int* state) {
    if (state) *state = GetState();
  };
  query.isRunning = [this] { return IsStateRunning(); };
  query.registerWorker = [this](SecureThread* worker, bool add) { RegisterStateListener(worker, add); };
  return query;
}

DecoderState SimpleDecoder::GetState() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return decoderState_;
}

bool SimpleDecoder::IsStateRunning() { return GetState() == 1; }

void SimpleDecoder::RegisterStateListener(SecureThread* worker, bool add) {
  if (!worker) return;
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (add) {
    stateListeners_.insert(worker);
  } else {
    stateListeners_.erase(worker);
  }
}

void SimpleDecoder::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    std::shared_ptr<Task> task = currentTask_;
    if (task->pending) {
      StartDecoding();
      task->source->RaiseRequest(task->serial);
      if (type_ == 0) {
        {
          std::lock_guard<std::mutex> lock(waitMutex_);
          waitingOn_ = task->source;
        }
        task->source->WaitAcknowledged(task->serial, &abortWait_);
        std::lock_guard<std::mutex> lock(waitMutex_);
        waitingOn_.reset();
      }
    }
    PublishState();
  }
}

bool SimpleDecoder::HasWork() { return !tasks_.empty(); }

bool SimpleDecoder::CanContinue() {
  std::shared_ptr<Task> previous;
  while (!tasks_.empty()) {
    std::shared_ptr<Task> current = tasks_.front();
    tasks_.pop_front();
    currentTask_ = current;
    if (previous && previous->pending) {
      if (previous->source == current->source && previous->serial == current->serial) {
        // A Resume right after its Seek: the decode still has to start.
        current->pending = true;
      } else {
        previous->source->EndRequest(previous->serial);
      }
    }
    previous = current;
  }
  lastTask_ = currentTask_;
  return currentTask_ != nullptr;
}

void SimpleDecoder::StartDecoding() {
  std::shared_ptr<Task> task = currentTask_;
  std::shared_ptr<SimpleSource> source = task->source;
  bool started = false;
  try {
    auto attribute = source->GetMediaAttribute();
    auto duration = source->GetBlockDuration();
    std::shared_ptr<Stream> stream = attribute ? attribute->GetStream() : nullptr;
    auto block = source->GetBlock();
    if (stream && stream->IsAVStream() && block && block->GetResource()) {
      fileHandle_ = block->GetResource()->CreateFileHandle(stream->Index());
      std::shared_ptr<Resource> resource = attribute->GetResource();
      if (fileHandle_ && duration && resource) {
        if (!decoder_ || !decoder_->SetResource(resource)) {
          decoder_ = resource->CreateDecoder();
          if (decoder_) {
            DecoderStateQuery query = MakeStateQuery();
            decoder_->SetStateQuery(query);
          }
        }
        auto queue = source->GetFrameQueue();
        if (decoder_ && queue->IsEnabled() && task->end >= task->start) {
          DecodeRanges ranges;
          for (const auto& range : duration->GetSourceFileRanges(task->start, task->end)) ranges.push_back(range);
          DecodeOptions options;
          options.memoryBudget = forExport_;
          if (auto settings = attribute->GetEffect<IVideoSettings>(0)) {
            auto deinterlace = settings->GetForceDeinterlaceSetting();
            options.deinterlace = deinterlace && deinterlace->GetValue(kTimeZero);
          }
          started = decoder_->Start(task->serial, resource, fileHandle_, nullptr, queue, &ranges, options);
        }
      }
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SimpleDecoder: request %llu (%.3f to %.3f ms) not started: %s",
             static_cast<unsigned long long>(task->serial), task->start.Value(), task->end.Value(), e.what());
  }
  // The consumer must see the end of a request that decodes nothing.
  if (!started) source->GetFrameQueue()->PushEnd(task->serial);
}

void SimpleDecoder::PublishState() {
  std::vector<SecureThread*> wake;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    DecoderState state = currentTask_ ? currentTask_->state : 0;
    bool changed = state == 1 && decoderState_ != 1;
    decoderState_ = state;
    if (changed) wake.assign(stateListeners_.begin(), stateListeners_.end());
  }
  for (SecureThread* worker : wake) worker->WakeWaiters();
}
