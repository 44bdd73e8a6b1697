/*
 * Moves audio from a reader to the writer on one worker per pass. Start ends the previous worker,
 * clears the flag and the result and picks the worker by the writer's copy mode. The worker then
 * loops: look at stopRequested, read, hand over, report the position. Its regular exits go through
 * Finish, which tells the writer and the session; an exception is instead turned into a result
 * when the worker is joined.
 */
#include "Exporter/AudioExporter/AudioExporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <limits>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "Decoder/AudioFrame.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/Resource.h"
#include "Decoder/Stream.h"
#include "Encoder/AudioEnhancer/FFmpegAudioPacket.h"
#include "Encoder/EncoderConfig.h"
#include "Exporter/AudioExporter/AudioReadAllStreamFrame.h"
#include "Exporter/AudioExporter/AudioReadAllStreamPacket.h"
#include "Exporter/ExportSink.h"

AudioExporter::AudioExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
                             std::function<void(AVEncoderRet)> finished)
    : AVExporter(sink, std::move(progress), std::move(finished)) {}

AudioExporter::~AudioExporter() { Stop(); }

void AudioExporter::Start(std::shared_ptr<Target> target) {
  Stop();
  // Has to follow Stop, which raises the flag; a flag left up would cancel the new worker at its
  // first check.
  stopRequested = false;
  const bool copyStream = mfc->GetAudioResumeInfo().copyMode;
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    audioRet = AVEncoderRet();
  }
  std::lock_guard<std::mutex> lock(startMutex);
  // The worker keeps a raw pointer to this object, which is why the destructor joins it, and its
  // own share of the target.
  worker = std::async(std::launch::async, copyStream ? &AudioExporter::PacketWorker : &AudioExporter::FrameWorker,
                      this, target);
}

void AudioExporter::JoinWorkerLocked() {
  // get() empties the future, so a second Stop or Wait finds nothing to join and the stored result
  // stays.
  if (!worker.valid()) return;
  try {
    worker.get();
  } catch (const std::exception& e) {
    // A worker that threw never reached Finish: the side has failed.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioExporter worker failed: %s", e.what());
    std::lock_guard<std::mutex> lock(resultMutex_);
    audioRet = AVEncoderRet(AVEncoderRet::kTransformFailed, e.what());
  }
}

// Not to be called from a callback, nor is Wait: those run on the worker, which would then wait
// for its own end.
void AudioExporter::Stop() {
  stopRequested = true;
  std::lock_guard<std::mutex> lock(startMutex);
  JoinWorkerLocked();
}

void AudioExporter::Wait() {
  std::lock_guard<std::mutex> lock(startMutex);
  JoinWorkerLocked();
}

AVEncoderRet AudioExporter::GetResult() {
  std::lock_guard<std::mutex> lock(resultMutex_);
  return audioRet;
}

void AudioExporter::Finish(AVEncoderRet result) {
  if (result.state == AVEncoderRet::kSuccess) {
    // The writer gets the end mark only on success; after a cancel or a failure it gets none from
    // here.
    auto end = std::make_shared<AudioFrame>();
    end->SetFlag();
    mfc->AddFrame(end);
  }
  NotifyFinished(result);
  {
    // Stored after the callback has returned, so GetResult is to be read once Wait has joined the
    // worker.
    std::lock_guard<std::mutex> lock(resultMutex_);
    audioRet = result;
  }
  SetCurrentThreadName("");
}

int AudioExporter::FrameWorker(AudioExporter* self, std::shared_ptr<Target> target) {
  SetCurrentThreadName("AudioExporter");
  auto block = target && target->source ? target->source->GetBlock() : nullptr;
  auto audio = block ? block->GetAudioAttribute() : nullptr;
  auto tracks = audio ? audio->GetEffect<AudioMultitrackPropertyEffect>(0) : nullptr;
  // The user switched every track off: the audio side succeeds at once with nothing but the end
  // mark.
  if (tracks && !tracks->IsUseDefault() && tracks->GetUsedIndexes().empty()) {
    self->Finish(AVEncoderRet(AVEncoderRet::kSuccess, ""));
    return 0;
  }
  float speed = 1.0f;
  auto config = self->mfc->Config();
  // A slow motion ratio of 4 gives speed 0.25, so one second of source fills four seconds of
  // output.
  if (config && config->IsSlowMotion()) speed = static_cast<float>(1.0 / config->GetSlowMotionRatio().Value());

  AudioReadAllStreamFrame reader;
  if (!reader.init(self->mfc->GetAudioResumeInfo(), target, speed)) {
    std::string path = block && block->GetResource() ? block->GetResource()->GetFullPath() : std::string();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioExporter::start() AudioReadAllStreamFrame fail, src=%s", path.c_str());
    self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, "audio export init fail"));
    return 0;
  }
  while (true) {
    if (self->stopRequested) {
      self->Finish(AVEncoderRet(AVEncoderRet::kUserCanceled, ""));
      return 0;
    }
    auto frames = reader.readFrame();
    // The reader counts in seconds and the report in milliseconds. No fraction is worked out here,
    // so 0 is passed.
    self->ReportProgress(reader.getCurrentTime() * 1000.0, 0.0);
    // A graph that failed now delivers silence: the side fails instead of exporting it.
    if (reader.failed()) {
      // Tested before the frames are handed on, so those of the failing step do not reach the
      // writer.
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioExporter::start() audio graph failed");
      self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, "audio decoding failed"));
      return 0;
    }
    // Tracks may end at different times; an empty list means that no reader delivered a frame any
    // more.
    if (frames.empty()) {
      self->Finish(AVEncoderRet(AVEncoderRet::kSuccess, ""));
      return 0;
    }
    for (auto& frame : frames) {
      if (!frame) continue;
      if (self->mfc->AddFrame(frame) != 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioExporter::start() mfc->AddFrame fail.");
        self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, "MediaFileCreator AddFrame fail"));
        return 0;
      }
    }
  }
}

int AudioExporter::PacketWorker(AudioExporter* self, std::shared_ptr<Target> target) {
  SetCurrentThreadName("AudioExporter");
  auto block = target && target->source ? target->source->GetBlock() : nullptr;
  auto audio = block ? block->GetAudioAttribute() : nullptr;
  std::string path = block && block->GetResource() ? block->GetResource()->GetFullPath() : std::string();
  // The target holds milliseconds, the packet reader takes seconds.
  const double cutStart = (target->sourceStart / 1000.0).Value();
  const double cutEnd = (target->sourceEnd / 1000.0).Value();
  const double readStart = (target->resumeFrom / 1000.0).Value();
  std::shared_ptr<Stream> stream = audio ? audio->GetStream() : nullptr;
  const double streamStart = stream ? (stream->StartTimeMs() / 1000.0).Value() : 0.0;

  AudioReadAllStreamPacket reader;
  if (path.empty() || !reader.open(path, cutStart, cutEnd, streamStart, readStart)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioExporter::Start() AudioReadAllStreamPacket open fail %s", path.c_str());
    self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, "open file fail"));
    return 0;
  }
  while (true) {
    if (self->stopRequested) {
      self->Finish(AVEncoderRet(AVEncoderRet::kUserCanceled, ""));
      return 0;
    }
    TrackedPacket packet = reader.readPacket();
    if (!packet) {
      // The reader returns no packet both at the end and on an error, and failed() tells the two
      // apart.
      if (reader.failed()) {
        self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, "audio read error"));
      } else {
        self->Finish(AVEncoderRet(AVEncoderRet::kSuccess, ""));
      }
      return 0;
    }
    // A packet with a negative timestamp is left out and the loop goes on with the next.
    if (packet->pts < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioExporter::Start() audioReadAllStreamPacket pts < 0,%ld",
               static_cast<long>(packet->pts));
      continue;
    }
    auto wrapper = std::make_shared<FFmpegAudioPacket>();
    // Read before release(), after which the tracked packet is empty.
    const int64_t pts = packet->pts;
    wrapper->setAVPacket(packet.release());
    const int sr = reader.curSampleRate;
    if (sr >= 1) {
      // The timestamp counts samples: 96000 at 48000 Hz stands for 2 s.
      wrapper->SetPts(Rational(1, sr), pts);
    } else {
      wrapper->SetPts(Rational(1, 1), std::numeric_limits<int64_t>::max());
    }
    if (self->mfc->AddFrame(wrapper) != 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AddFrame fail");
      self->Finish(AVEncoderRet(AVEncoderRet::kTransformFailed, ""));
      return 0;
    }
    self->ReportProgress(reader.getCurrentTime() * 1000.0, 0.0);
  }
}
