/*
 * Runs one export pass of a source on its own thread and gathers progress and results from the
 * video producer, the audio producer and the writer. CreateConfig fills the target and the config,
 * Start works out resume points and opens the writer, and Run seeks the decoders, starts the
 * producers, waits for them and ends the writer's input with a null frame. A GIF takes a second
 * stage that converts the finished MP4. A stop and a failure compete for mStopping, and the winner
 * takes the pass down, writer first. Partial files are built from the writer's segments only while
 * no pass is running, with mCreatingFile as the claim on that work.
 */
#include "Exporter/Exporter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <malloc.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/FrontEnd/SimpleDecoder.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/Resource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncodeState.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/GIFConvertor.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/AudioExporter/AudioExporter.h"
#include "Exporter/AudioExporter/AudioReadPacket.h"
#include "Exporter/ExportSubtitles.h"
#include "Exporter/ExporterTesting.h"
#include "Exporter/MediaFileCreator.h"
#include "Exporter/SubtitleReader.h"
#include "Exporter/VideoExporter/VideoExporter.h"
#include "Decoder/TextStream.h"
#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"
#include "common/ImageAI/ProcessingLog.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// ExporterTesting's hold on the audio side's start. The flag that a stop waits for the thread is
// each exporter's own (mStopWaits), guarded by the hold's mutex.
class AudioSideStartHold {
 public:
  void Hold(bool hold) { Set(&held_, hold); }
  void SetStopWaits(bool* stopWaits, bool value) { Set(stopWaits, value); }
  // The predicate is already true when nothing is held, so an ordinary pass goes straight through.
  // The caller's stop flag is read under the same mutex that Set takes, so a stop that arrives
  // just before the wait is not missed.
  void WaitWhileHeld(const bool* stopWaits) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    // Wakes a caller of WaitUntilWaiting. Both kinds of waiter share the one condition, which is
    // why every notification goes to all of them.
    condition_.notify_all();
    condition_.wait(lock, [&] { return !held_ || *stopWaits; });
    --waiting_;
  }
  // Returns false when the timeout passes with no thread held. A side that goes through without a
  // hold raises and lowers waiting_ within one locked stretch, so it is not seen here.
  bool WaitUntilWaiting(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, timeout, [this] { return waiting_ > 0; });
  }

 private:
  // The flag changes under the mutex, or a waiter could test the old value and go to sleep after
  // the notification had passed. The lock is gone before the notification, so woken threads do not
  // queue up on it.
  void Set(bool* flag, bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      *flag = value;
    }
    condition_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  bool held_ = false;
  // Number of threads blocked in WaitWhileHeld, changed and read only under mutex_.
  int waiting_ = 0;
};

AudioSideStartHold g_audioSideStartHold;

// The session whose partial-file worker runs on this thread.
thread_local Exporter* tCreateFileSession = nullptr;

// Works in a single pass, so the ampersand of a replacement just written is not escaped again.
// Quotes go through unchanged: the result is meant for element text, not for attribute values.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Where a video pass through frame interpolation that resumes at `from` (block ms) decodes and
// starts pairing its frames. Where an output time lies between its pair follows from the time
// itself (the merger's pair grid), but the merger weighs each pair against the frame before it
// (the jump test's look-around) and against the pair of the output time before. So the lead-in
// covers the output step before the restart point (a source frame, or the output step of
// `outputRate` when that is longer), the frame before that pair, a frame for the lead-in's own
// step onto the grid and half a frame for rounding: the resumed pass pairs its frames as the
// uninterrupted one did.
ValueKey VideoDecodeStart(const std::shared_ptr<SimpleSource>& source, const std::shared_ptr<Effect>& effect,
                          const ValueKey& from, const ValueKey& mediaStart, double outputRate) {
  // Without frame pairs there is nothing to lead in, and a pass that starts at the media start has
  // no earlier frames to read.
  if (!source || !InterpolatesPairs(effect) || from <= mediaStart) return from;
  auto attribute = source->GetMediaAttribute();
  auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
  std::shared_ptr<IBlockDuration> duration = source->GetBlockDuration();
  const double rate = stream ? stream->Framerate().ToValueKey().Value() : 0.0;
  // A missing video stream has set the rate to 0 and ends here too; the negated comparison also
  // catches a rate that is not a number. A reversed block starts at the restart point itself.
  if (!duration || !(rate > 0) || duration->IsReversePlay()) return from;
  const double frameMs = 1000.0 / rate;
  const double stepMs = outputRate > 0 ? 1000.0 / outputRate : 0.0;
  // The lead is counted in source frames, so the restart point is mapped to source time, moved
  // back there and mapped to block time again. A block whose speed is changed thereby still gets
  // the right number of frames.
  const double sourceTime = duration->BlockToSourceFile(TimeKey(from.Value()), true).Value();
  // At 25 source frames a second and 50 output frames, frameMs is 40 and stepMs 20, so the lead is
  // 100 + 40 = 140 ms. At 10 output frames a second the step of 100 ms is the longer one and the
  // lead becomes 200 ms.
  const double lead = 2.5 * frameMs + std::max(frameMs, stepMs);
  const double earlier = duration->SourceFileToBlock(TimeKey(sourceTime - lead)).Value();
  if (!std::isfinite(earlier)) return from;
  // The result lies between the media start and the restart point. Run compares it with the
  // restart point to see whether there is a lead-in at all.
  return ValueKey(std::clamp(earlier, mediaStart.Value(), from.Value()));
}

// Success is given as kPartialSuccess, which lets a listener tell a file built from segments from
// a finished pass. Both sides get the same state because one file holds both; err is used only on
// failure.
EncoderResult Outcome(bool ok, const std::string& err) {
  EncoderResult r;
  r.video = ok ? AVEncoderRet(AVEncoderRet::kPartialSuccess, "") : AVEncoderRet(AVEncoderRet::kWritingFailed, err);
  r.audio = r.video;
  return r;
}

}  // namespace

std::unique_ptr<IExporter> CreateExporter() { return std::make_unique<Exporter>(); }

// Delegates to the constructor that takes the writer and the factories, so the session code runs
// the same way whichever writer and producers it is given.
Exporter::Exporter()
    : Exporter(
          CreateMediaFileCreatorWriter(),
          [](ExportSink* sink, std::function<void(EncodeProgress)> progress, std::function<void(AVEncoderRet)> done) {
            return std::make_unique<VideoExporter>(sink, std::move(progress), std::move(done));
          },
          [](ExportSink* sink, std::function<void(EncodeProgress)> progress, std::function<void(AVEncoderRet)> done) {
            return std::make_unique<AudioExporter>(sink, std::move(progress), std::move(done));
          }) {}

namespace {

// An export allocates and frees frame-sized buffers on threads it starts and ends (decoders, the
// renderer, the GL driver's textures, the encoder and x265's pool). With glibc's sliding mmap
// threshold, once one such buffer is freed the next ones come from the threads' arenas, and what
// they leave there is not given back: a queue of exports in one process grew by hundreds of MiB
// each. Held at a fixed size, buffers of that size and larger are mapped and unmapped on their own.
constexpr int kMmapThresholdBytes = 1 << 20;
// Each thread that allocates takes an arena of its own, up to eight per processor, and keeps the
// small blocks it left scattered there: the next export's threads took other arenas, and a queue
// of exports grew by a few MiB each. A few shared arenas reuse that room (large buffers are mapped
// apart); no export ran slower for it.
constexpr int kArenaCount = 4;

}  // namespace

// The allocator settings hold for the whole process, not for one session: the first session built
// sets them, and later ones find the once flag used and return at once.
void Exporter::HoldLargeBuffersApart() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Setting the threshold explicitly also turns off glibc's own adjustment of it. At 1048576
    // bytes, a 1920 x 1080 frame of four bytes a pixel (8294400 bytes) gets a mapping of its own,
    // which returns to the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    // Small blocks freed into fast bins are later merged into an arena's top without the trim a
    // plain free does, and malloc_trim never reaches a thread arena's top: tens of MiB of an
    // export's small blocks stayed there after some exports and not after others.
    mallopt(M_MXFAST, 0);
    mallopt(M_ARENA_MAX, kArenaCount);
  });
}

// The writer is stored before the body runs because both factories are handed its pointer as their
// sink. The callbacks capture this without owning it, so the producers must be stopped and
// destroyed before the session's members go.
Exporter::Exporter(std::unique_ptr<ExportWriter> writer, ProducerFactory makeVideo, ProducerFactory makeAudio)
    : mMFC(std::move(writer)) {
  // Done before the producers and decoders are built: the arena limit steers which arenas later
  // threads get and does not take back arenas already handed out.
  HoldLargeBuffersApart();
  mVideoExporter = makeVideo(
      mMFC.get(), [this](EncodeProgress p) { OnVideoProgress(p); }, [this](AVEncoderRet r) { OnVideoFinished(r); });
  mAudioExporter = makeAudio(
      mMFC.get(), [this](EncodeProgress p) { OnAudioProgress(p); }, [this](AVEncoderRet r) { OnAudioFinished(r); });
  mVideoDecoder = std::make_unique<SimpleDecoder>(0, true);
  mAudioDecoder = std::make_unique<SimpleDecoder>(1);
  mGifConvertor = std::make_unique<GIFConvertor>();
  mRemuxTime = std::chrono::steady_clock::now();
}

// Ends whatever still runs and then frees the members in order of use. The producers hold the
// writer's raw pointer as their sink, so they are destroyed before mMFC.
Exporter::~Exporter() {
  {
    // The lock covers only the check for the log message. It has to be released here, since
    // StopSession takes the same mutex.
    std::lock_guard<std::mutex> lock(mCreateFileMutex);
    if (mCreatingFile) {
      LogPrint(LOG_INFO, __FILE__, __LINE__,
               "Exporter: destructor while create-file still running -> wait for mux, then detach worker");
    }
  }
  // While a partial file is being built this waits for it to finish. Otherwise it takes the pass
  // down and joins the export thread.
  StopSession(false);
  // Detached, not joined: the worker may still be in its result callback, and that callback may be
  // what destroys the session, in which case a join would wait for its own thread. After
  // mCreatingFile is cleared the worker uses only its own copies. A thread object that is still
  // joinable when destroyed would end the process.
  if (mCreateFileThread.joinable()) mCreateFileThread.detach();
  Exit(true);
  mVideoDecoder.reset();
  mAudioDecoder.reset();
  mVideoExporter.reset();
  mAudioExporter.reset();
  mMFC.reset();
  mGifConvertor.reset();
  // Clears the models of the last stage's effect, which may live on in its task after the session
  // is gone.
  KeepStageEffect(nullptr);
  // The GL contexts the session's threads borrowed wait in the registry's pool, their driver
  // state still holding the session's last frames and textures (half a GiB after a 1080p HDR
  // pass): they go with the session. So do the free textures they hand over: housekeeping would
  // keep five, and which five (8 to 32 MiB apiece at 1080p, by format) changes from export to
  // export.
  if (GlobalOpenGL* gl = GlobalOpenGL::Instance()) {
    gl->DeletePooledDevices();
    gl->ReleaseAllFreeTextures();
  }
  // What the session freed below the threshold, in every arena, goes back to the system.
  malloc_trim(0);
}

// Call this before Start or CreatePartialFile. The pass reads the callbacks from its own threads,
// and a partial-file worker is given a copy of the result callback when it is created.
void Exporter::SetCallbacks(std::function<void()> started, std::function<void(EncodeProgress)> progress,
                            std::function<void(EncoderResult)> result) {
  mStartedCallback = std::move(started);
  mProgressCallback = std::move(progress);
  mResultCallback = std::move(result);
}

// Returns an empty map when the config has no target, resource, video stream or AI effect.
// Otherwise the map has one entry, the number of entries Start asks for when the stage has an
// effect.
ExportModels Exporter::SetOperations(std::shared_ptr<IEncoderConfig> config) {
  ExportModels result;
  auto target = config ? std::dynamic_pointer_cast<VEEncodeTarget>(config->GetSource()) : nullptr;
  if (!target || !target->resource) return result;
  auto stream = target->resource->GetVideoStream();
  if (!stream) return result;
  auto effect = std::dynamic_pointer_cast<VideoAIEffect>(target->aiEffect);
  if (!effect) return result;
  // The effect is kept from here on, so Start, which passes the same pointer again, returns early
  // in KeepStageEffect and does not clear models in between.
  KeepStageEffect(target->aiEffect);
  ImageAIMemory* memory = nullptr;  // all figures 0: the effect decides without memory limits
  result[target->aiEffect] = effect->CurrentOperations(25, memory, stream->DisplaySize());
  return result;
}

// A stage's effect belongs to its task, which the window keeps listed once it has ended, and with
// it what the export gave the effect: its models and what it built from them (an SDR-to-HDR
// stage's table and its textures, 15 MiB a task at 640x360). A queue kept all of them. A later
// pass or export sets its models again.
void Exporter::KeepStageEffect(std::shared_ptr<Effect> effect) {
  // The same effect keeps its models. A different one, or null, first clears the models of the
  // effect being let go; an effect that is no VideoAIEffect has none to clear.
  if (effect == mEffect) return;
  if (auto kept = std::dynamic_pointer_cast<VideoAIEffect>(mEffect)) kept->ClearModels();
  mEffect = std::move(effect);
}

// ---- progress and results ----

void Exporter::ResetRun(std::shared_ptr<EncoderConfig> config, ValueKey start, ValueKey end) {
  {
    // mStopping is reset in a block of its own, so the two mutexes are not held together here.
    // Where they are nested, in AbortOnFailure, mStopMutex comes first, and new code must keep
    // that order.
    std::lock_guard<std::mutex> stopLock(mStopMutex);
    mStopping = false;
  }
  std::lock_guard<std::mutex> lock(mStateMutex);
  mConfig = std::move(config);
  mRangeStart = start;
  mRangeEnd = end;
  mLastFraction = 0.0;
  // The order is time, fraction, fps. A fraction of -1 lets the first report through even at
  // fraction 0, as only growth is accepted, and an fps of -1 means that no speed is known yet.
  mVideoProgress = EncodeProgress{0.0, -1.0, -1.0};
  mAudioProgress = EncodeProgress{0.0, -1.0, -1.0};
  mProgress = EncodeProgress{};
  // Below every real fraction, so the first GIF report replaces it. Until then the formula in
  // ReportProgress gives -1 * 0.5 + 0.5 = 0, and the bar stays at its last value.
  mGifFraction = -1;
  mRemuxFraction = 0;
  mRemuxTime = std::chrono::steady_clock::now();
  mMuxTime = 0.0;
  mMuxTimeValid = false;
  mMuxFps = 0;
  mMuxFpsValid = false;
  mVideoRet = AVEncoderRet();
  mAudioRet = AVEncoderRet();
  mSourceEndMs = -1.0;
}

// The fraction is computed here from the source time: in a range from 2000 to 12000 ms, a frame at
// 4500 ms gives 2500 / 10000 = 0.25. A range without length gives 0 and does not divide.
void Exporter::OnVideoProgress(EncodeProgress p) {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    double span = (mRangeEnd - mRangeStart).Value();
    p.fraction = span > 0 ? (p.time - mRangeStart).Value() / span : 0.0;
    // A report that does not grow is dropped as a whole, so the stored time and speed belong to
    // the stored fraction.
    if (p.fraction > mVideoProgress.fraction) mVideoProgress = p;
  }
  ReportProgress();
}

// Uses the same mapping as the video side. ReportProgress does not read mAudioProgress, so an
// audio report refreshes the listener but does not move the bar by itself.
void Exporter::OnAudioProgress(EncodeProgress p) {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    double span = (mRangeEnd - mRangeStart).Value();
    p.fraction = span > 0 ? (p.time - mRangeStart).Value() / span : 0.0;
    if (p.fraction > mAudioProgress.fraction) mAudioProgress = p;
  }
  ReportProgress();
}

// Called by the video producer when it ends, and by Run for a producer that ended without a
// result.
void Exporter::OnVideoFinished(AVEncoderRet r) {
  bool failed;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mVideoProgress.fraction = 1.0;
    // The first result stays. Once a stop has marked the side as canceled, a producer that ends
    // because of that stop cannot turn it into a success.
    if (mVideoRet.state == AVEncoderRet::kRunning) mVideoRet = r;
    // Relies on the order of the states: those above kUserCanceled are failures, and a cancel is
    // not one.
    failed = mVideoRet.state > AVEncoderRet::kUserCanceled;
  }
  // Called after the lock is released, because AbortOnFailure takes mStateMutex itself and the
  // mutex is not recursive.
  if (failed) AbortOnFailure(true);
}

// Mirrors OnVideoFinished. The false argument names the audio side as the failed one, so that
// AbortOnFailure stops the video producer and not the one that is reporting.
void Exporter::OnAudioFinished(AVEncoderRet r) {
  bool failed;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mAudioProgress.fraction = 1.0;
    if (mAudioRet.state == AVEncoderRet::kRunning) mAudioRet = r;
    failed = mAudioRet.state > AVEncoderRet::kUserCanceled;
  }
  if (failed) AbortOnFailure(false);
}

// Runs on the writer's thread. During the encode pass the report counts as the written share;
// afterwards only its time and speed are kept, since ReportProgress takes the mux fraction from
// SmoothedRemuxProgress.
void Exporter::OnMuxProgress(long long timeMs, float fraction, float fps) {
  EncodeProgress p{static_cast<double>(timeMs), fraction, fps};
  const int phase = mMFC ? mMFC->MuxPhase() : 0;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (phase == 0) {
      if (p.fraction > mProgress.fraction) mProgress = p;
    } else {
      // The mux position does not move backwards: a time below the stored one, compared in whole
      // milliseconds, is dropped while its fps is still taken. The first report after a reset is
      // accepted whatever its time.
      if (!mMuxTimeValid || static_cast<double>(timeMs) >= std::round(mMuxTime.Value())) mMuxTime = timeMs;
      mMuxTimeValid = true;
      mMuxFps = fps;
      mMuxFpsValid = true;
    }
  }
  if (fps > 0) ProcessingLog::Instance().SetFPS(fps);
  ReportProgress();
}

void Exporter::OnGifProgress(float fraction, float fps) {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    // The fraction only grows, while the speed is the latest positive one. A report with fps 0
    // therefore does not blank the speed shown.
    mGifFraction = std::max(fraction, mGifFraction);
    if (fps > 0) mGifFps = fps;
  }
  ReportProgress();
}

// Limits how fast the shown mux share rises to 1.0 a second: from 0.2 with a real share of 0.9, a
// call 0.1 s later returns 0.3. A finished mux goes to 1 at once. ReportProgress calls this under
// mMuxMutex, since each call changes the stored share and time.
float Exporter::SmoothedRemuxProgress() {
  const float x = mMFC ? mMFC->RemuxProgress() : 0.0f;
  if (x >= 1.0f) {
    mRemuxFraction = 1.0f;
    return 1.0f;
  }
  auto now = std::chrono::steady_clock::now();
  float elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mRemuxTime).count() / 1e9f;
  // The clock moves on with every call below 1, even when the share does not grow, so a pause does
  // not save up time for a jump later.
  mRemuxTime = now;
  if (x > mRemuxFraction) mRemuxFraction = std::min(x, mRemuxFraction + elapsed);
  return mRemuxFraction;
}

// Works in three steps: copy the state under mStateMutex, merge it under mMuxMutex, then call the
// listener with neither held. It is called from several threads, and mLastFraction keeps the
// reported fraction from falling.
void Exporter::ReportProgress() {
  std::function<void(EncodeProgress)> callback;
  EncodeProgress p;
  double v, vf, vt;
  ValueKey muxTime;
  bool muxTimeValid, muxFpsValid;
  float muxFps;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    callback = mProgressCallback;
    p = mProgress;
    v = mVideoProgress.fraction.Value();
    vf = mVideoProgress.fps.Value();
    // Rounded to whole milliseconds on both sides of the comparison below, so a difference of a
    // fraction of a millisecond does not replace the writer's time.
    vt = std::round(mVideoProgress.time.Value());
    muxTime = mMuxTime;
    muxTimeValid = mMuxTimeValid;
    muxFps = mMuxFps;
    muxFpsValid = mMuxFpsValid;
  }
  // The frames processed are the work done: the writer's packets trail them by the encoder's
  // delay (dozens of frames with x264's lookahead and frame threads), which it makes up in a
  // moment at the end. Weighing the packets in held a pass at three quarters until its last frame
  // and slowed the position by that delay's share of the clip.
  const double c = p.fraction.Value();
  // The fraction is -1 until the first video report, which counts as 0 here. The larger of the
  // producer's and the writer's share wins, so the seed that Start sets for a resumed pass holds
  // until the producer passes it.
  const double a = v > 0 ? std::min(v, 1.0) : 0.0;
  if (a > c) {
    p.fraction = a;
    if (vt > std::round(p.time.Value())) p.time = vt;
  }
  // The writer's speed has priority; the producer's fills in while the writer has none.
  if (p.fps.Value() <= 0 && vf > 0) p.fps = vf;
  {
    std::lock_guard<std::mutex> lock(mMuxMutex);
    const int phase = mMFC ? mMFC->MuxPhase() : 0;
    // The remaining encoder time is given only while the encode pass runs and its video is
    // unfinished; in later phases the field keeps its earlier value.
    if (mMFC && phase <= 0 && !mMFC->VideoFinished()) p.drainMs = mMFC->VideoDrainMs();
    // A GIF divides the bar into encode 0 to 0.45, mux 0.45 to 0.5 and conversion 0.5 to 1. An
    // encode at 0.8 shows 0.36, a mux at 0.5 shows 0.475 and a conversion at 0.4 shows 0.7.
    if (mIsGif) {
      if (mGifStage1Done || phase >= 2) {
        p.fraction = mGifFraction * 0.5 + 0.5;
        p.fps = mGifFps;
      } else if (phase <= 0) {
        p.fraction = p.fraction.Value() * 0.45;
      } else {
        p.fraction = SmoothedRemuxProgress() * 0.05 + 0.45;
        if (muxTimeValid) p.time = muxTime;
        if (muxFpsValid) p.fps = muxFps;
      }
    } else if (phase <= 0) {
      // A partial file has no encode of its own, so its mux fills the whole bar. In an ordinary
      // pass an encode share of 0.5 shows as 0.495.
      p.fraction = mCreateFileRequested ? SmoothedRemuxProgress() : p.fraction.Value() * kEncodeShareOfPass;
    } else {
      // After the encode the mux moves through the last hundredth: a share of 0.5 gives 0.5 * 0.01
      // + 0.99 = 0.995.
      p.fraction = mCreateFileRequested ? SmoothedRemuxProgress()
                                        : SmoothedRemuxProgress() * (1 - kEncodeShareOfPass) + kEncodeShareOfPass;
      if (muxTimeValid) p.time = muxTime;
      if (muxFpsValid) p.fps = muxFps;
    }
    // Phase changes and late reports could otherwise pull the bar back. This is why
    // PrepareCreatePartialFile must reset mLastFraction: left at the value of an earlier pass, it
    // would pin the new bar there.
    p.fraction = std::min(1.0, std::max(p.fraction.Value(), mLastFraction.Value()));
    p.fps = std::max(p.fps.Value(), 0.0);
    mLastFraction = p.fraction;
  }
  // No lock is held, so a listener may call back into the session without a deadlock on these
  // mutexes.
  if (callback) callback(p);
}

// The caller holds mStateMutex. A side without a result becomes canceled; a side that succeeded
// does too while the output is not finalized, because its frames are not yet in a complete file.
// Failures are left as they are.
void Exporter::CancelUnsetResultsLocked() {
  for (AVEncoderRet* r : {&mVideoRet, &mAudioRet}) {
    if (r->state == AVEncoderRet::kRunning) *r = AVEncoderRet(AVEncoderRet::kUserCanceled, "");
  }
  if (mMFC && !mMFC->MuxFinalized()) {
    for (AVEncoderRet* r : {&mVideoRet, &mAudioRet}) {
      if (r->state == AVEncoderRet::kSuccess) *r = AVEncoderRet(AVEncoderRet::kUserCanceled, "");
    }
  }
}

// Does nothing before Start has made a target, and skips a side without a source. Stop the writer
// before calling this, for the reason given in StopSession.
void Exporter::InterruptSources() {
  if (!mTarget) return;
  if (mTarget->videoSource) mTarget->videoSource->Disable();
  if (mTarget->audioSource) mTarget->audioSource->Disable();
}

// Takes the pass down when one side fails. It can run inside the failing side's finish callback,
// so it stops only the other producer and does not join the export thread; Run sees both sides end
// and reports the result itself.
void Exporter::AbortOnFailure(bool videoSide) {
  {
    std::lock_guard<std::mutex> stopLock(mStopMutex);
    // Somebody else is already stopping the pass, and the thread that set the flag does the rest.
    if (mStopping) return;
    mStopping = true;
    std::lock_guard<std::mutex> lock(mStateMutex);
    // The caller has already stored the failure, so only the other side becomes canceled. When
    // writing the video fails while the audio still runs, ResultMessages then names the video
    // error alone.
    CancelUnsetResultsLocked();
  }
  SecureThread::Stop(false);
  mMFC->Stop();  // before the sources run dry, as in StopSession
  InterruptSources();
  mVideoDecoder->Stop();
  mAudioDecoder->Stop();
  if (videoSide) {
    mAudioExporter->Stop();
  } else {
    mVideoExporter->Stop();
  }
  mMFC->Release();
}

// Has three ways through: a partial file in progress is interrupted or waited for, a second stop
// only joins the export thread, and the first stop takes everything down. Only the first stop by a
// user can go on to build a partial file.
void Exporter::StopSession(bool userStop) {
  {
    std::unique_lock<std::mutex> lock(mCreateFileMutex);
    if (mCreatingFile) {
      if (userStop) {
        LogPrint(LOG_INFO, __FILE__, __LINE__,
                 "Exporter: user stop while creating file -> interrupt mux, finalize current file");
        // Asks the writer to stop and returns without waiting. The worker finishes and reports
        // through its own callback.
        mMFC->Stop();
      } else {
        LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: teardown while creating file, wait for it to finish");
        // The wait gives up the mutex, which the worker needs to clear the flag. The destructor
        // relies on this wait, since the worker uses the writer until then.
        mCreateFileCond.wait(lock, [this] { return !mCreatingFile; });
      }
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    // Done before anything is interrupted: a side that ends because its source was cut off finds
    // its result already set and cannot report success.
    CancelUnsetResultsLocked();
  }
  bool first;
  {
    std::lock_guard<std::mutex> lock(mStopMutex);
    // Test and set happen under one lock, so just one caller, be it a stop or AbortOnFailure, does
    // the teardown.
    first = !mStopping;
    mStopping = true;
  }
  if (!first) {
    JoinExportThread();
    return;
  }
  SecureThread::Stop(false);
  // The writer stops first: interrupted sources run dry, and a side that took that for the end
  // of its stream would close it as complete, so a resume would skip what was never written.
  mMFC->Stop();
  InterruptSources();
  mGifConvertor->Stop();
  mVideoDecoder->Stop();
  mAudioDecoder->Stop();
  mVideoExporter->Stop();
  mAudioExporter->Stop();
  // Joined first: a side the export thread is still starting asks the writer's encoders where to
  // resume, and the release frees them.
  JoinExportThread();
  mMFC->Release();

  // The encode is complete and only the mux was cut short, so the segments can still become a
  // playable file. mIsGif is tested apart from the config because Start switches a GIF's config to
  // MP4, which IsAnimatedImageFormat would not recognise.
  if (userStop && !mCreateFileRequested && !mIsGif && mConfig && !mConfig->IsAnimatedImageFormat() &&
      mMFC->EncodePassDone() && !mMFC->MuxFinalized()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: stopped after encode pass (muxPhase=%d), create file from segments",
             mMFC->MuxPhase());
    std::string err;
    // Runs on the stopping thread and returns when the file is done. It has to come after the
    // join, because PassesPartialFileTests refuses while the session or the writer is running.
    bool ok = CreatePartialFileNow(mConfig, &err);
    // A second result after the one the pass itself may have reported on its way out, so a
    // listener must be ready for both.
    NotifyPartialFileResult(ok, err);
  }
}

void Exporter::JoinExportThread() {
  // Set before the join: an export thread held at the audio side's start would otherwise never
  // end, and the join would wait for good. Start clears the flag again.
  g_audioSideStartHold.SetStopWaits(&mStopWaits, true);
  Join();
}

void Exporter::Stop() { StopSession(true); }

void ExporterTesting::HoldAudioSideStarts(bool hold) { g_audioSideStartHold.Hold(hold); }

bool ExporterTesting::WaitForAHeldAudioSideStart(std::chrono::milliseconds timeout) {
  return g_audioSideStartHold.WaitUntilWaiting(timeout);
}

std::string Exporter::TakeEncodersLeftRunning() { return mMFC ? mMFC->TakeEncodersLeftRunning() : std::string(); }

EncoderResult Exporter::CurrentResult() {
  // Both states and the early source end are copied under one lock, so they belong to the same
  // moment.
  std::lock_guard<std::mutex> lock(mStateMutex);
  return EncoderResult{mVideoRet, mAudioRet, mSourceEndMs};
}

// ---- report and final messages ----

std::string Exporter::BuildReport(const ReportInfo& i) {
  auto pair = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
  // The report is sent as HTML, so the file name and the model, which may contain markup
  // characters, are escaped. The sizes are plain numbers and need no escaping.
  return "Export video : " + HtmlEscape(i.resourceName) + "<br>\n" + "Input Size   : " +
         pair(i.inputWidth, i.inputHeight) + "<br>\n" + "Crop Size    : " + pair(i.cropWidth, i.cropHeight) +
         "<br>\n" + "Padding      : " + pair(i.paddingWidth, i.paddingHeight) + "<br>\n" +
         "Model        : " + HtmlEscape(i.model) + "<br>" + "Model In Size: " + pair(i.modelInWidth, i.modelInHeight) +
         "<br>\nOutputSize   : " + pair(i.outputWidth, i.outputHeight);
}

// The list returned has at least one entry, which ReportResult relies on when it reads the last
// one. The numbers are the message levels: 1 for success, 2 for a cancel, 3 for an error.
std::vector<std::pair<std::string, int>> Exporter::ResultMessages(const EncoderResult& r) {
  if (r.IsSuccessful()) return {{"Export succeeded.", 1}};
  if (r.video.state <= AVEncoderRet::kUserCanceled && r.audio.state <= AVEncoderRet::kUserCanceled) {
    return {{"Export canceled by user.", 2}};
  }
  std::vector<std::pair<std::string, int>> messages;
  // The text grows from one side to the next: when both fail, the first message has the video
  // error and the second has the video and the audio error, so the last message tells the whole
  // result.
  std::string text = "Export failed.";
  if (r.video.state > AVEncoderRet::kUserCanceled) {
    text += "Video error: " + AVEncoderRet::StateString(r.video.state) + ".<br>";
    messages.emplace_back(text, 3);
  }
  if (r.audio.state > AVEncoderRet::kUserCanceled) {
    text += "Audio error: " + AVEncoderRet::StateString(r.audio.state) + ".<br>";
    messages.emplace_back(text, 3);
  }
  return messages;
}

// The started callback fires even when there is no video source to describe; only the report is
// left out then.
void Exporter::ReportExportInfo() {
  if (mStartedCallback) mStartedCallback();
  auto block = mTarget && mTarget->videoSource ? mTarget->videoSource->GetBlock() : nullptr;
  auto video = block ? block->GetVideoAttribute() : nullptr;
  auto stream = video ? std::dynamic_pointer_cast<VideoStream>(video->GetStream()) : nullptr;
  if (!block || !stream) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: no video source, no export report");
    return;
  }
  ReportInfo info;
  info.resourceName = block->GetResource() ? block->GetResource()->GetFullPath() : std::string();
  info.inputWidth = stream->DisplayWidth();
  info.inputHeight = stream->DisplayHeight();
  // The frame size the model works on, when the stage's effect pads its input.
  PairF padding(0.0, 0.0);
  const auto sr = std::dynamic_pointer_cast<VideoEnhancerSREffect>(mEffect);
  if (sr) {
    padding = sr->PaddedSize();
  } else if (auto fi = std::dynamic_pointer_cast<VideoFrameInterpolation>(mEffect)) {
    padding = fi->PaddedSize();
  }
  // With super resolution the model gets the block's cropped picture; other stages report the
  // stream's full display size here. The padding stays 0 x 0 unless one of the two effects above
  // supplied it.
  PairF crop = sr ? block->CroppedSize() : stream->DisplaySize();
  PairF output = block->EnhancedOutputSize();
  info.cropWidth = ValueKey(crop.x).ToInt();
  info.cropHeight = ValueKey(crop.y).ToInt();
  info.paddingWidth = ValueKey(padding.x).ToInt();
  info.paddingHeight = ValueKey(padding.y).ToInt();
  info.model = mModelKey.String();
  info.modelInWidth = mModelKey.ModelInWidth();
  info.modelInHeight = mModelKey.ModelInHeight();
  info.outputWidth = ValueKey(output.x).ToInt();
  info.outputHeight = ValueKey(output.y).ToInt();
  std::string report = BuildReport(info);
  ProcessingLog::Instance().SendMessage(report, 0);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", report.c_str());
  if (mEffect) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "%s:", mEffect->GetResourceName().c_str());
    // The document is handed to Serialize and must outlive the value, since rapidjson values may
    // use memory owned by the document's allocator.
    rapidjson::Document doc;
    rapidjson::Value value = mEffect->Serialize(doc);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "%s", buffer.GetString());
  }
}

void Exporter::ReportResult() {
  EncoderResult r = CurrentResult();
  // The listener is told before the messages go to the processing log.
  if (mResultCallback) mResultCallback(r);
  auto messages = ResultMessages(r);
  for (const auto& [text, level] : messages) ProcessingLog::Instance().SendMessage(text, level);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Export Finished: %s", messages.back().first.c_str());
}

// ---- partial files ----

bool Exporter::PassesPartialFileTests(const std::shared_ptr<IEncoderConfig>& config, bool forRequest,
                                      std::string* err) {
  // The reason is optional: CanCreatePartialFile passes no string. forRequest changes only how a
  // refusal is logged, not the outcome of a test.
  auto set = [err](const char* text) {
    if (err) *err = text;
  };
  // A null config fails this cast too, so both cases end in the same refusal.
  auto encoderConfig = std::dynamic_pointer_cast<EncoderConfig>(config);
  if (!encoderConfig) {
    if (forRequest) LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: CreatePartialFile invalid config");
    set("invalid encoder config");
    return false;
  }
  if (encoderConfig->IsAnimatedImageFormat()) {
    if (forRequest) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: CreatePartialFile unsupported (animated image, format=%d)",
               static_cast<int>(encoderConfig->GetFormat()));
    } else {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: CanCreatePartialFile=false (animated image, format=%d)",
               static_cast<int>(encoderConfig->GetFormat()));
    }
    set("animated image is not supported (GIF/WebP/APNG/AVIF)");
    return false;
  }
  std::error_code ec;
  const std::string templatePath = MediaFileCreator::StreamTemplatePath(encoderConfig->GetOutputPath());
  // When audio is exported, either the stream template on disk or the encode target's resource
  // must be there. A config without a resource is therefore accepted while the template exists. A
  // failed existence check counts as no template.
  if (!std::filesystem::exists(templatePath, ec) && encoderConfig->IsExportAudio()) {
    auto target = std::dynamic_pointer_cast<VEEncodeTarget>(encoderConfig->GetSource());
    if (!target || !target->resource) {
      if (forRequest) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "Exporter: CreatePartialFile rejected (no stream template and no encode target/resource)");
      } else {
        LogPrint(LOG_INFO, __FILE__, __LINE__,
                 "Exporter: CanCreatePartialFile=false (no stream template and no encode target/resource)");
      }
      set("no stream template and config has no encode target/resource (rebuilt from a saved task?)");
      return false;
    }
  }
  // The segments may still be written while either of the two runs. This test also guarantees a
  // writer to the callers, which use mMFC without checking it again.
  if (IsRunning() || !mMFC || mMFC->IsRunning()) {
    if (forRequest) LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: CreatePartialFile rejected (session is still running)");
    set("export session is still running");
    return false;
  }
  return true;
}

bool Exporter::CanCreatePartialFile(std::shared_ptr<IEncoderConfig> config) {
  if (!PassesPartialFileTests(config, false, nullptr)) return false;
  // The tests have already shown that the cast succeeds and that the writer exists, so both are
  // used directly.
  return mMFC->CanCreatePartialFromSegments(std::dynamic_pointer_cast<EncoderConfig>(config)->GetOutputPath());
}

// On success the session is claimed through mCreatingFile, and whoever called this must see to its
// release. ExecuteCreatePartialFileBody does so, and so does the branch in CreatePartialFile for a
// thread that could not start.
bool Exporter::PrepareCreatePartialFile(std::shared_ptr<IEncoderConfig> config, std::string* err) {
  if (err) err->clear();
  if (!PassesPartialFileTests(config, true, err)) return false;
  {
    // Checked and set in one locked step, so of two simultaneous requests only one gets the claim.
    std::lock_guard<std::mutex> lock(mCreateFileMutex);
    if (mCreatingFile) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: CreatePartialFile already running");
      if (err) *err = "another partial-file creation is in progress";
      return false;
    }
    mCreatingFile = true;
  }
  {
    // Starts the bar at zero. ReportProgress does not let the fraction fall below mLastFraction,
    // so a value left by the earlier pass would hide the progress of this file.
    std::lock_guard<std::mutex> lock(mMuxMutex);
    mLastFraction = 0.0;
    mRemuxFraction = 0;
    mRemuxTime = std::chrono::steady_clock::now();
  }
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mMuxTime = 0.0;
    mMuxTimeValid = false;
    mMuxFps = 0;
    mMuxFpsValid = false;
    mProgress = EncodeProgress{};
    mVideoProgress = EncodeProgress{0.0, -1.0, -1.0};
    mAudioProgress = EncodeProgress{0.0, -1.0, -1.0};
  }
  // Makes ReportProgress give the mux the whole bar. With mIsGif left over from an earlier pass
  // the GIF shares would be applied instead.
  mCreateFileRequested = true;
  mIsGif = false;
  mConfig = std::dynamic_pointer_cast<EncoderConfig>(config);
  // The callback captures this, so it must be removed before the session can go;
  // ExecuteCreatePartialFileBody clears it ahead of the flag.
  mMFC->SetProgressCallback([this](long long t, float f, float fps) { OnMuxProgress(t, f, fps); });
  return true;
}

// Runs on the worker, or on the stopping thread through CreatePartialFileNow. Exceptions from the
// build are caught so that the lines after it, which release the claim, are reached; the
// destructor would otherwise wait for good.
bool Exporter::ExecuteCreatePartialFileBody(std::shared_ptr<EncoderConfig> config, std::string* err) {
  bool ok = false;
  std::string path;
  try {
    ok = mMFC->CreateFileFromSegments(
        config,
        [config](int64_t endMs, ExportSubtitleFiles& files) {
          // The writer supplies the end of the partial timeline, and the subtitles are cut there
          // instead of at the end of the configured range.
          ValueKey end(static_cast<double>(endMs));
          CollectSubtitles(config, files, &end);
        },
        path);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: CreatePartialFile threw: %s", e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: CreatePartialFile threw (unknown)");
  }
  // Everything that touches the session comes before mCreatingFile is cleared, since a waiting
  // destructor goes on from that point.
  mCreateFileRequested = false;
  mMFC->SetProgressCallback(nullptr);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: CreatePartialFile %s (%s)", ok ? "succeeded" : "failed",
           path.empty() ? "(no file)" : path.c_str());
  if (!ok && err) {
    *err = mMFC->ErrorMessage();
    // A failure carries a text even when the writer has none, for example after an exception
    // caught above.
    if (err->empty()) *err = "create partial file failed";
  }
  // Notified under the lock: a destructor waiting for this may free the condition as soon as it
  // sees the flag.
  std::lock_guard<std::mutex> lock(mCreateFileMutex);
  mCreatingFile = false;
  mCreateFileCond.notify_all();
  return ok;
}

bool Exporter::CreatePartialFileNow(std::shared_ptr<EncoderConfig> config, std::string* err) {
  if (!PrepareCreatePartialFile(config, err)) return false;
  // Passes mConfig, the config that PrepareCreatePartialFile has just stored.
  return ExecuteCreatePartialFileBody(mConfig, err);
}

void Exporter::NotifyPartialFileResult(bool ok, const std::string& err) {
  if (mResultCallback) mResultCallback(Outcome(ok, err));
}

// Returns true once the worker has started; the outcome then comes through the result callback on
// the worker's thread. A request refused by the tests is reported through the callback as well as
// by false.
bool Exporter::CreatePartialFile(std::shared_ptr<IEncoderConfig> config) {
  // The worker runs the result callback with this marker still set. A request made from inside
  // that callback gets false and no further callback, which would run nested in the first.
  if (tCreateFileSession == this) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: CreatePartialFile called from its own worker thread, ignored");
    return false;
  }
  std::string err;
  if (!PrepareCreatePartialFile(config, &err)) {
    NotifyPartialFileResult(false, err);
    return false;
  }
  // An earlier worker has already given up its claim but may still be in its callback. Assigning
  // to a thread object that is still joinable would end the process, so it is detached first.
  if (mCreateFileThread.joinable()) mCreateFileThread.detach();
  try {
    // The thread gets copies of the config and the callback, because the session may be destroyed
    // while the callback runs. The session pointer itself is good until mCreatingFile is cleared.
    mCreateFileThread = std::thread(&Exporter::CreatePartialFileWorker, this, mConfig, mResultCallback);
  } catch (const std::exception& e) {
    {
      // No worker will release the claim now, so it is undone here, along with the request flag
      // and the progress callback that PrepareCreatePartialFile set.
      std::lock_guard<std::mutex> lock(mCreateFileMutex);
      mCreatingFile = false;
    }
    mCreateFileCond.notify_all();
    mCreateFileRequested = false;
    mMFC->SetProgressCallback(nullptr);
    std::string text = std::string("cannot start create-file thread: ") + e.what();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: %s", text.c_str());
    NotifyPartialFileResult(false, text);
    return false;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: CreatePartialFile started (async)");
  return true;
}

void Exporter::CreatePartialFileWorker(Exporter* session, std::shared_ptr<EncoderConfig> config,
                                       std::function<void(EncoderResult)> resultCallback) {
  tCreateFileSession = session;
  SetCurrentThreadName("CreatePartialFile");
  std::string err;
  bool ok = false;
  try {
    ok = session->ExecuteCreatePartialFileBody(config, &err);
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: create-file worker threw: %s", e.what());
    err = e.what();
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: create-file worker threw (unknown)");
  }
  // From here on the session may be gone: only the worker's own copies are touched.
  if (resultCallback) {
    // An exception that leaves a thread's function ends the process, so whatever the listener
    // throws is logged and dropped.
    try {
      resultCallback(Outcome(ok, err));
    } catch (const std::exception& e) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: create-file finish callback threw: %s", e.what());
    } catch (...) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: create-file finish callback threw (unknown)");
    }
  }
  tCreateFileSession = nullptr;
}

// ---- start and run ----

namespace {

// A path that is empty or cannot be opened or probed counts as having no video, so Start encodes
// the first GIF stage and does not try to convert such a file. The context is owned from the
// moment it opens, so each later return closes it.
bool HasVideoStream(const std::string& path) {
  if (path.empty()) return false;
  AVFormatContext* opened = nullptr;
  if (OpenLocalMediaInput(&opened, path) < 0) return false;
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> context(opened);
  if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return true;
  }
  return false;
}

}  // namespace

// Prepares the pass on the caller's thread and starts the export thread as the last step. When it
// returns false, Run has not started and Start has not called the result callback, so the caller
// must act on the return value.
bool Exporter::Start(std::shared_ptr<IEncoderConfig> config, const ExportModels& models) {
  if (IsRunning()) return false;
  // An earlier thread that has ended still needs its join before the fields it used are reset.
  Join();
  auto src = config ? std::dynamic_pointer_cast<VEEncodeTarget>(config->GetSource()) : nullptr;
  if (!src) return false;
  mVideoResumeFrom.reset();
  mAudioResumeFrom.reset();
  mConfig.reset();
  // The number goes into the decoder requests and the producer targets alike, so the two ends of
  // one pass agree on it.
  ++mStartIndex;
  // JoinExportThread left this set; without the reset a hold on the audio side would have no
  // effect in the new pass.
  g_audioSideStartHold.SetStopWaits(&mStopWaits, false);

  KeepStageEffect(src->aiEffect);
  if (mEffect) {
    // A stage with an effect needs exactly one entry in the map, as SetOperations makes it. A
    // stage without an effect ignores the map.
    if (models.size() != 1) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid models count for exporter");
      return false;
    }
    auto effect = std::dynamic_pointer_cast<VideoAIEffect>(mEffect);
    const auto& operations = models.begin()->second;
    if (!effect || !effect->SetModels(operations)) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid ope vec for exporter.");
      return false;
    }
    if (!operations.empty() && operations.front().key) mModelKey = *operations.front().key;
  }
  auto encoderConfig = std::dynamic_pointer_cast<EncoderConfig>(config);
  if (!encoderConfig || !encoderConfig->HasVideo()) return false;

  // Read now because the format is switched to MP4 below; from there on mIsGif is the only sign
  // that a GIF was asked for. The quality is saved here for the same reason, as SetBest changes
  // it.
  mIsGif = encoderConfig->GetFormat() == MEDIA_FORMAT_GIF;
  mGifStage1Done = false;
  mResumeComplete = false;
  mGifQuality = encoderConfig->GetQuality();
  if (mIsGif) {
    EncodeState state;
    // An earlier run finished the MP4 but not the conversion, so this one can begin with stage 2.
    if (encoderConfig->GetEncodeState(state) && state.gifPending) {
      mGifStage1Done = true;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: GIF stage1 (mp4) already done, skip encode and convert directly");
    }
  }
  // A stage that is not the last one feeds another stage, and a GIF is made from a video file;
  // neither output is the final one.
  if (!src->lastStage || mIsGif) {
    // The intermediate form; SetFormat refuses GIF, so the member is switched directly.
    encoderConfig->format = MEDIA_FORMAT_MP4;
    encoderConfig->SetVideoCodec(VIDEO_CODEC_H264);
    encoderConfig->SetBest(true);
  }
  // Looks at the path that RunGifStage2 will read. A file with a video stream there counts as a
  // finished stage 1 even when the saved state does not say so.
  if (mIsGif && !mGifStage1Done && HasVideoStream(encoderConfig->GetOutputPath())) {
    mGifStage1Done = true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: GIF stage1 mp4 complete (fallback), skip encode");
  }

  auto target = std::make_shared<PlayTarget>();
  if (src->resource) {
    target->block = src->blockAttribute ? std::make_shared<Block>(src->resource, src->blockAttribute)
                                        : std::make_shared<Block>(src->resource);
  }
  if (target->block) {
    auto blockAttribute = target->block->GetBlockAttribute();
    auto duration = blockAttribute ? blockAttribute->GetBlockDuration() : nullptr;
    // A source is made only for a stream that exists and is to be exported. A side left without
    // one is recorded by Run as successful without being started.
    if (auto video = target->block->GetVideoAttribute(); video && encoderConfig->IsExportVideo()) {
      target->videoSource = std::make_shared<SimpleSource>(target->block);
      target->videoSource->SetAttributes(video, duration);
      target->videoDuration = src->videoDuration;
      target->frameRate = src->frameRate.ToValueKey();
    }
    if (auto audio = target->block->GetAudioAttribute(); audio && encoderConfig->IsExportAudio()) {
      target->audioSource = std::make_shared<SimpleSource>(target->block);
      target->audioSource->SetAttributes(audio, duration);
      target->audioDuration = src->audioDuration;
    }
  }
  TimeKey rangeStart(0.0), rangeEnd(0.0);
  encoderConfig->GetExportRange(&rangeStart, &rangeEnd);
  target->mediaStart = rangeStart.Value();
  target->mediaEnd = rangeEnd.Value();
  mTarget = target;
  // Comes after the range is known and before the writer starts, so a first progress report finds
  // cleared state. It also stores mConfig, which the steps below use.
  ResetRun(encoderConfig, target->mediaStart, target->mediaEnd);

  if (!mGifStage1Done) {
    ExportSubtitleFiles subtitles;
    // What a killed earlier pass of this output left.
    export_subtitles::RemoveRecordedTempFiles(mConfig->GetOutputPath());
    // Must follow the cleanup above: the new files go into a record for the same output path, and
    // the cleanup would delete them if it came second.
    if (mConfig->GetFormat() < MEDIA_FORMAT_GIF) CollectSubtitles(mConfig, subtitles, nullptr);
    bool started = false;
    try {
      started = mMFC->Start(mConfig, subtitles);
    } catch (const std::exception& e) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: mMFC->Start threw: %s", e.what());
    } catch (...) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Exporter: mMFC->Start threw (unknown)");
    }
    if (!started) return false;
    mMFC->SetProgressCallback([this](long long t, float f, float fps) { OnMuxProgress(t, f, fps); });
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: progress callback registered");
    // The encode state has to outlast stage 1, so that a conversion that is stopped or fails can
    // be taken up again. RunGifStage2 clears it once the GIF exists.
    if (mIsGif) mMFC->SetPreserveEncodeStateForGif(true);
    // All streams are in the segment cache already, so Run leaves out decoding and encoding and
    // only has the writer mux.
    mResumeComplete = mMFC->CacheStreamsFinished();
    if (mResumeComplete) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: resume segments already complete, skip encode producers");
      std::lock_guard<std::mutex> lock(mStateMutex);
      mProgress = EncodeProgress{mTarget->mediaEnd, 1.0, 0.0};
    }
  }
  int64_t v = -1, a = -1;
  if (!mGifStage1Done && mMFC->ComputeResumeTimes(v, a)) {
    // The writer counts from the start of the range and the sources count from the start of the
    // block: 4000 ms into a range that begins at 2000 ms resumes at 6000 ms.
    if (v >= 0) mVideoResumeFrom = std::make_shared<ValueKey>(static_cast<double>(v) + mTarget->mediaStart.Value());
    if (a >= 0) mAudioResumeFrom = std::make_shared<ValueKey>(static_cast<double>(a) + mTarget->mediaStart.Value());
  }
  std::shared_ptr<ValueKey> r = mVideoResumeFrom ? mVideoResumeFrom : mAudioResumeFrom;
  if (r) {
    double ratio = mConfig->GetSlowMotionRatio().Value();
    if (ratio <= 0) ratio = 1;
    // The export range is in output time, so the source time done is stretched by the slow-motion
    // ratio. From 1000 to 3500 ms at ratio 2 is 5000 ms of output, which is 0.25 of a range of
    // 20000 ms.
    double done = (std::round(r->Value()) - std::round(mTarget->mediaStart.Value())) * ratio;
    double total = std::round(mConfig->GetExportRange().Value());
    if (total > 0 && done >= 0) {
      std::lock_guard<std::mutex> lock(mStateMutex);
      // Seeds the progress so that the first report from Run already shows the resumed share and
      // not zero.
      mProgress = EncodeProgress{*r, std::min(1.0, done / total), 0.0};
    }
  }
  // Everything Run reads without a lock, such as mTarget, mConfig and the resume times, has to be
  // in place before this call.
  return SecureThread::Start("Export");
}

// Takes one of three ways: GIF conversion only, mux only, or the full pass with both producers.
// Each way ends in ReportResult, and the listener has its result before the thread ends.
void Exporter::Run() {
  ReportExportInfo();
  ReportProgress();
  if (mGifStage1Done) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: skip stage1, run GIF conversion directly");
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      mVideoRet = AVEncoderRet(AVEncoderRet::kSuccess, "");
      mAudioRet = AVEncoderRet(AVEncoderRet::kSuccess, "");
      mProgress.fraction = 1.0;
    }
    RunGifStage2();
    ReportResult();
    return;
  }
  if (mResumeComplete) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: resume segments complete, skip encode producers (mux only)");
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      if (mVideoRet.state == AVEncoderRet::kRunning) mVideoRet = AVEncoderRet(AVEncoderRet::kSuccess, "");
      if (mAudioRet.state == AVEncoderRet::kRunning) mAudioRet = AVEncoderRet(AVEncoderRet::kSuccess, "");
    }
    // The null frame tells the writer that no more input will come. The join must follow it,
    // because the finalized flag and the error text are read afterwards.
    mMFC->AddFrame(nullptr);
    mMFC->Join();
  } else {
    // Starts one side and returns true if its producer now runs and has to be waited for.
    auto startSide = [&](bool video) -> bool {
      std::shared_ptr<ValueKey> resume = video ? mVideoResumeFrom : mAudioResumeFrom;
      ValueKey from = resume && resume->Value() >= 0 ? *resume : mTarget->mediaStart;
      bool exportOn = video ? mConfig->IsExportVideo() : mConfig->IsExportAudio();
      bool finished = video ? mMFC->VideoFinished() : mMFC->AudioFinished();
      auto source = video ? mTarget->videoSource : mTarget->audioSource;
      if (!exportOn || finished || from.Value() < 0 || !source) {
        std::lock_guard<std::mutex> lock(mStateMutex);
        AVEncoderRet& ret = video ? mVideoRet : mAudioRet;
        // A side that is switched off, already in the cache or without a source has nothing left
        // that could fail. A result that is already set, such as a cancel, is kept.
        if (ret.state == AVEncoderRet::kRunning) ret = AVEncoderRet(AVEncoderRet::kSuccess, "");
        return false;
      }
      SimpleDecoder::Target request;
      request.source = source;
      request.serial = mStartIndex;
      // A ratio below 1 counts as 1. Producers work in source time: at ratio 2, one source second
      // fills two output seconds, so a 30 fps output needs 60 frames for each source second.
      const double ratio = std::max(1.0, mConfig->GetSlowMotionRatio().Value());
      const double outputRate = mConfig->GetFramerate().ToValueKey().Value() * ratio;
      const ValueKey decodeFrom = video ? VideoDecodeStart(source, mEffect, from, mTarget->mediaStart, outputRate) : from;
      request.start = decodeFrom.Value();
      // The range may reach past the shorter of the two streams, so each side stops at the end of
      // its own stream.
      request.end = std::min(mTarget->mediaEnd.Value(),
                             (video ? mTarget->videoDuration : mTarget->audioDuration).Value());
      (video ? mVideoDecoder : mAudioDecoder)->Seek(request);
      std::shared_ptr<AVExporter::Target> target;
      if (video) {
        auto videoTarget = std::make_shared<VideoExporter::VideoTarget>();
        videoTarget->frameRate = outputRate;
        videoTarget->aiEffect = std::dynamic_pointer_cast<VideoAIEffect>(mEffect);
        // Set only when decoding starts early. resumeFrom stays at the restart point, so the
        // producer can tell the lead-in frames from those to be written.
        if (decodeFrom < from) videoTarget->pairFrom = decodeFrom;
        target = videoTarget;
      } else {
        target = std::make_shared<AVExporter::Target>();
      }
      target->source = source;
      target->startIndex = mStartIndex;
      target->sourceStart = mTarget->mediaStart;
      target->resumeFrom = from;
      target->sourceEnd = mTarget->mediaEnd;
      auto encodeTarget = std::dynamic_pointer_cast<VEEncodeTarget>(mConfig->GetSource());
      // Block effects belong to the first stage and final effects to the last, so a chain of
      // several stages applies each once. A single stage that is both applies both.
      target->applyBlockEffects = encodeTarget && encodeTarget->firstStage;
      target->applyFinalEffects = encodeTarget && encodeTarget->lastStage;
      // Passes at once unless a test holds the audio start, and gives way when a stop is about to
      // join this thread.
      if (!video) g_audioSideStartHold.WaitWhileHeld(&mStopWaits);
      (video ? mVideoExporter : mAudioExporter)->Start(target);
      return true;
    };
    bool videoStarted = startSide(true);
    // Both sides are started before either is waited for, so they run side by side.
    bool audioStarted = startSide(false);
    if (videoStarted) {
      mVideoExporter->Wait();
      {
        std::lock_guard<std::mutex> lock(mStateMutex);
        // Read once the producer has ended; CurrentResult passes it on with the two states.
        mSourceEndMs = mVideoExporter->SourceEndedEarlyAt();
      }
      // A producer that ended without reporting still gets a result recorded, which also sets its
      // progress to 1. A result already stored, for instance by a stop, stays.
      if (mVideoExporter->GetResult().state == AVEncoderRet::kRunning) OnVideoFinished(AVEncoderRet(0, ""));
      if (mTarget->videoSource) mTarget->videoSource->Disable();
      mVideoDecoder->Stop();
    }
    if (audioStarted) {
      mAudioExporter->Wait();
      if (mAudioExporter->GetResult().state == AVEncoderRet::kRunning) OnAudioFinished(AVEncoderRet(0, ""));
      if (mTarget->audioSource) mTarget->audioSource->Disable();
      mAudioDecoder->Stop();
    }
    // Sent only after both sides have ended, since it closes the writer's input for both of them.
    mMFC->AddFrame(nullptr);
    mMFC->Join();
  }
  if (mConfig) export_subtitles::DropFinishedRecord(mConfig->GetOutputPath());
  const std::string error = mMFC->ErrorMessage();
  if (!error.empty()) {
    // Only a side the pass wrote can have failed writing: a file without audio must not be
    // reported as an audio failure.
    const bool wroteVideo = mConfig && mConfig->IsExportVideo() && mTarget->videoSource;
    const bool wroteAudio = mConfig && mConfig->IsExportAudio() && mTarget->audioSource;
    const bool either = wroteVideo || wroteAudio;
    std::lock_guard<std::mutex> lock(mStateMutex);
    for (auto [ret, wrote] : {std::pair{&mVideoRet, wroteVideo}, std::pair{&mAudioRet, wroteAudio}}) {
      // The writer's error replaces only a success, so an earlier failure or cancel keeps its own
      // reason. If the pass wrote neither side, both carry the error, as it would otherwise go
      // unreported.
      if ((wrote || !either) && ret->state == AVEncoderRet::kSuccess) {
        *ret = AVEncoderRet(AVEncoderRet::kWritingFailed, error);
      }
    }
  }
  // The conversion needs a complete MP4, so it runs only after a finalized and error-free mux. For
  // other formats RunGifStage2 returns at once.
  if (mMFC->MuxFinalized() && error.empty()) {
    RunGifStage2();
  } else if (mIsGif) {
    // Gives the config its requested format back. When stage 2 runs, RunGifStage2 does this
    // itself.
    mConfig->format = MEDIA_FORMAT_GIF;
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: GIF stage1 incomplete, skip stage2 (muxPhase=%d finalized=%d err=%s)",
             mMFC->MuxPhase(), mMFC->MuxFinalized() ? 1 : 0, error.c_str());
  }
  ReportResult();
}

// Converts the MP4 of stage 1 into a GIF beside it, so out/clip.mp4 gives out/clip.gif. It blocks
// the export thread until the conversion is over.
void Exporter::RunGifStage2() {
  if (!mIsGif) return;
  mGifConvertor->SetCallbacks([this](float f, float fps) { OnGifProgress(f, fps); }, nullptr);
  auto task = std::make_shared<GIFConvertor::Task>();
  task->inputPath = mConfig->GetOutputPath();
  std::filesystem::path input(task->inputPath);
  task->outputPath = input.parent_path().string() + "/" + input.stem().string() + ".gif";
  // The quality chosen for the GIF, not the "best" that stage 1 switched to.
  task->level = mGifQuality;
  mGifConvertor->Start(task);
  mGifConvertor->WaitUntilIdle();
  // Read after the wait, when the convertor is done with the task.
  bool ok = task->succeeded;
  mGifConvertor->Stop();
  // A conversion cut short by a stop is not reported as a writing failure.
  if (!ok && !IsStopRequested()) mVideoRet = AVEncoderRet(AVEncoderRet::kWritingFailed, "GIF generating failed.");
  mConfig->format = MEDIA_FORMAT_GIF;
  // Cleared only on success: after a failed or stopped conversion the saved state remains, and the
  // next Start can go directly to stage 2.
  if (ok) mMFC->ClearEncodeStateForGif();
}

// ---- configuration ----

std::string Exporter::DescribeOpenFailure(const std::string& path, int ret) {
  // Taken first, because the calls below may change errno.
  const int savedErrno = errno;
  char buffer[256] = {0};
  av_strerror(ret, buffer, sizeof(buffer));
  std::string text = "avRet=" + std::to_string(ret) + " avErr=\"" + buffer + "\" errno=" + std::to_string(savedErrno);
  // The overloads with an error code are used because they report a failure without throwing. A
  // missing file gives exists=0 with a sizeErr, an empty one exists=1 and size=0.
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  text += " exists=" + std::string(exists ? "1" : "0");
  if (ec) text += " existsErr=" + std::to_string(ec.value());
  std::error_code sizeEc;
  auto size = std::filesystem::file_size(path, sizeEc);
  text += sizeEc ? " sizeErr=" + std::to_string(sizeEc.value()) : " size=" + std::to_string(size);
  return text;
}

// Lists the codec of every audio stream in file order, duplicates included; other streams are left
// out. A file that cannot be opened or probed is logged and gives an empty list.
std::vector<int> Exporter::ResourceAVCodecIDs(std::shared_ptr<Resource> resource) {
  std::vector<int> ids;
  if (!resource) return ids;
  const std::string path = resource->GetFullPath();
  AVFormatContext* opened = nullptr;
  int ret = OpenLocalMediaInput(&opened, path);
  if (ret < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter::ResourceAVCodecIDs() Could not open file: %s | %s", path.c_str(),
             DescribeOpenFailure(path, ret).c_str());
    return ids;
  }
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> context(opened);
  ret = avformat_find_stream_info(context.get(), nullptr);
  if (ret < 0) {
    char buffer[256] = {0};
    av_strerror(ret, buffer, sizeof(buffer));
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "Exporter::ResourceAVCodecIDs() Could not find stream info (file open ok): %s ret=%d (%s)", path.c_str(),
             ret, buffer);
    return ids;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ids.push_back(context->streams[i]->codecpar->codec_id);
  }
  return ids;
}

// Works on the given facts alone and opens no media, so it can be run with made-up figures. It
// fills in the output size, durations, frame rate, audio copying and range of the target.
void Exporter::CompleteTarget(const SourceFacts& f, VEEncodeTarget& target, ValueKey start, ValueKey end) {
  PairF size = f.displaySize;
  // The order matters: the size is first limited, then cropped from the limited size, and a
  // super-resolution result replaces both.
  FitSizeWithin4096(size);
  if (f.crop) size = f.crop(size);
  if (f.superResolution) size = f.superResolutionSize;
  target.outputSize = size;

  target.videoDuration = f.videoDurationMs;
  target.audioDuration = f.audioDurationMs;
  // A usable length is looked for only when the stream is a real video without one. Cover art is a
  // still picture and keeps its value.
  if (target.videoDuration.Value() <= 0 && !f.coverArt && f.videoValid) {
    const long long rawMs = std::llround(f.videoDurationMs);
    // Accepts more than 0 and up to 86400000 ms, which is 24 hours. With a video length of 0 and
    // an audio length of 61500 ms the video gets 61500; without usable audio the resource's length
    // is tried next.
    auto usable = [](double ms) { return ms > 0 && std::llround(ms) <= 86400000LL; };
    const char* label = nullptr;
    double recovered = 0;
    if (usable(f.audioDurationMs)) {
      label = "audio";
      recovered = f.audioDurationMs;
    } else if (usable(f.resourceDurationMs)) {
      label = "resource";
      recovered = f.resourceDurationMs;
    }
    if (label) {
      target.videoDuration = recovered;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "Export: video duration unusable (raw=%lld ms), recovered videoEnd=%lld ms from %s",
               rawMs, std::llround(recovered), label);
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "Export: video duration unusable (raw=%lld ms) and no usable fallback (audio=%lld ms, resource=%lld ms); "
               "keep previous behavior",
               rawMs, std::llround(f.audioDurationMs), std::llround(f.resourceDurationMs));
    }
  }
  // With slow motion the additional frames fill the longer playing time, so the rate stays that of
  // the source. Interpolating 30 to 60 fps gives 60 at normal speed and 30 in slow motion.
  target.frameRate = f.frameInterpolation && !f.slowMotion ? f.interpolatedFrameRate : f.streamFrameRate;

  target.canCopyAudio = true;
  for (int id : f.audioCodecIds) {
    // One stream in another codec is enough to rule out copying for the whole target.
    if (id != AV_CODEC_ID_MP3 && id != AV_CODEC_ID_AAC) target.canCopyAudio = false;
  }
  // Both change the sound itself, so the stored packets can no longer be used.
  if (f.denoiseOn || f.slowMotion) target.canCopyAudio = false;

  const double d = std::max(target.videoDuration.Value(), target.audioDuration.Value());
  // An end of 0 or less means the end of the longer stream.
  double e = end.Value() <= 0 ? d : end.Value();
  double s = start.Value();
  // With a length of 10000 ms, start 2000 and end 0 give 2000 to 10000, and a start of 12000 gives
  // an empty range at 10000. Without a known length both ends become 0. The clamp for the end runs
  // only when the start lies before the length, so its bounds are in order.
  double rangeStart = d > 0 ? std::clamp(s, 0.0, d) : std::min(0.0, std::max(d, s));
  double rangeEnd = rangeStart < d ? std::clamp(e, rangeStart, d) : std::min(rangeStart, std::max(d, e));
  target.rangeStart = rangeStart;
  target.rangeEnd = rangeEnd;
}

// Returns null when the target, its resource or a video stream is missing, or when the stage is
// not valid. It also writes into the target, which the config then refers to.
std::shared_ptr<IEncoderConfig> Exporter::CreateConfig(const HwEncoderCapMap& capabilities,
                                                       std::shared_ptr<VEEncodeTarget> target, std::string storagePath,
                                                       ValueKey start, ValueKey end) {
  if (!target || !target->resource) return nullptr;
  auto config = std::make_shared<EncoderConfig>();
  auto block = std::make_shared<Block>(target->resource, target->blockAttribute);
  // The block may have made its own attribute when none was given. Storing it lets Start build its
  // block on the same one.
  target->blockAttribute = block->GetBlockAttribute();
  auto videoAttribute = block->GetVideoAttribute();
  auto audioAttribute = block->GetAudioAttribute();
  std::shared_ptr<VideoStream> videoStream =
      videoAttribute ? std::dynamic_pointer_cast<VideoStream>(videoAttribute->GetStream()) : nullptr;
  if (!videoStream) videoStream = target->resource->GetVideoStream();
  if (!videoStream) return nullptr;
  std::shared_ptr<Stream> audioStream = audioAttribute ? audioAttribute->GetStream() : nullptr;
  if (!audioStream) audioStream = target->resource->GetAudioStream();

  // Without an AI effect there is nothing to split into stages, so such a target must be the first
  // and the last stage at once.
  if (!target->aiEffect && !(target->firstStage && target->lastStage)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Creating config error: invalid encoding target.");
    return nullptr;
  }
  auto sr = std::dynamic_pointer_cast<IVideoEnhancerSREffect>(target->aiEffect);
  auto fi = std::dynamic_pointer_cast<IVideoFrameInterpolation>(target->aiEffect);
  auto itm = std::dynamic_pointer_cast<IInverseTM>(target->aiEffect);

  SourceFacts facts;
  facts.videoDurationMs = videoStream->Duration().Value();
  facts.audioDurationMs = audioStream ? audioStream->Duration().Value() : 0.0;
  facts.resourceDurationMs = target->resource->GetDuration().Value();
  facts.coverArt = videoStream->IsCoverArt();
  facts.videoValid = videoStream->IsAVStream();
  facts.displaySize = videoStream->DisplaySize();
  // Only the first stage crops, in line with the block effects in Run; a later stage gets a
  // picture that is already cropped.
  if (target->firstStage && videoAttribute) {
    if (auto cropper = videoAttribute->GetEffect<SimpleCropper>(0)) {
      facts.crop = [cropper](PairF size) { return cropper->GetCroppedSize(size); };
    }
  }
  if (sr) {
    facts.superResolution = true;
    facts.superResolutionSize = sr->GetResultSize();
  }
  if (fi) {
    facts.frameInterpolation = true;
    facts.slowMotion = fi->IsSlowMotion();
    if (facts.slowMotion) facts.slowMotionRatio = fi->GetSlowMotionRatio();
    facts.interpolatedFrameRate = fi->GetTargetFps();
  }
  facts.streamFrameRate = videoStream->Framerate();
  facts.audioCodecIds = ResourceAVCodecIDs(target->resource);
  if (audioAttribute) {
    auto denoise = audioAttribute->GetEffect<AudioDenoiseEffect>(0);
    // An engine that is not installed leaves the audio as it is: nothing to re-encode for.
    facts.denoiseOn = denoise && denoise->IsDenoising();
    if (denoise && !facts.denoiseOn && denoise->GetEnableSetting()->GetValue(kTimeZero)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "Export: audio denoise engine %d is not installed; the audio is exported without denoising",
               denoise->GetTypeSetting()->GetValue(kTimeZero));
    }
  }
  // Must come before InitFromSource, which is handed the target and should find its durations,
  // size and range filled in.
  CompleteTarget(facts, *target, start, end);

  config->InitFromSource(target, capabilities, storagePath, false);
  if (facts.slowMotion) {
    ValueKey ratio(static_cast<double>(facts.slowMotionRatio));
    config->SetSlowMotionRatio(ratio);
  }
  if (itm) {
    config->SetHDR(true);
  } else {
    SetDefaultCanvasPixelFormat(2);
  }
  return config;
}

// ---- subtitles ----

void Exporter::CollectSubtitles(const std::shared_ptr<EncoderConfig>& config, ExportSubtitleFiles& files,
                                const ValueKey* clipEndMs) {
  // Each text track ends in one of three ways: copied as a stream, converted to SRT, or skipped
  // with a warning. A config without a resource or without text tracks adds nothing to the list.
  auto target = config ? std::dynamic_pointer_cast<VEEncodeTarget>(config->GetSource()) : nullptr;
  if (!target || !target->resource) return;
  std::vector<std::shared_ptr<TextStream>> tracks;
  for (const auto& stream : target->resource->GetStreams()) {
    if (auto text = std::dynamic_pointer_cast<TextStream>(stream)) tracks.push_back(text);
  }
  if (tracks.empty()) return;

  const double clipStart = target->rangeStart.Value();
  double clipEnd = target->rangeEnd.Value();
  if (clipEndMs) {
    // The given end can only shorten the range. If nothing is left of it, the file is made without
    // subtitles.
    if (clipEndMs->Value() < clipEnd) clipEnd = clipEndMs->Value();
    if (clipEnd <= clipStart) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle clip end invalid (%lld <= %lld), create file without subtitles",
               std::llround(clipEnd), std::llround(clipStart));
      return;
    }
  }
  const double clipDur = clipEnd - clipStart;
  const long long clipStartMs = std::llround(clipStart);
  double scale = config->GetSlowMotionRatio().Value();
  // Also catches a ratio that is not a number.
  if (!(scale > 0)) scale = 1;
  // This is the length in output time: a clip of 10000.4 ms at ratio 2 gives 10000 * 2 = 20000 ms.
  // When it comes to less than 1 ms, the config's own range is used.
  long long outDur = std::llround(std::round(clipDur) * scale);
  if (outDur < 1) outDur = std::llround(config->GetExportRange().Value());

  // The FFmpeg muxer name, null for formats other than these four. A null container rules out both
  // copying and SRT, so such a track is skipped.
  const char* container = nullptr;
  switch (config->GetFormat()) {
    case MEDIA_FORMAT_MP4: container = "mp4"; break;
    case MEDIA_FORMAT_MKV: container = "matroska"; break;
    case MEDIA_FORMAT_MOV: container = "mov"; break;
    case MEDIA_FORMAT_WEBM: container = "webm"; break;
    default: break;
  }
  const bool textTarget = container && FallbackTextSubtitleCodec(container) != 0;
  const std::string dir = config->GetOutputDir();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) std::filesystem::create_directories(dir, ec);
  const std::string src = target->resource->GetFullPath();
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "Exporter: subtitle collect: dir='%s' src='%s' tracks=%d container='%s' clipStart=%lld outDur=%lld scale=%.4f",
           dir.c_str(), src.c_str(), static_cast<int>(tracks.size()), container ? container : "(null)", clipStartMs,
           outDur, scale);

  // Kept apart from the muxer name because the two differ, as with matroska and mkv.
  const char* extension = "mkv";
  switch (config->GetFormat()) {
    case MEDIA_FORMAT_MP4: extension = "mp4"; break;
    case MEDIA_FORMAT_MOV: extension = "mov"; break;
    case MEDIA_FORMAT_WEBM: extension = "webm"; break;
    default: break;
  }
  // The caller's list may already have entries. Only those added from here on go into the record
  // of temporary files, so nothing else is marked for later removal.
  const size_t filesBefore = files.size();
  AVFormatContext* input = nullptr;
  // The source is opened at the first track that could be copied and then shared. After a failed
  // attempt it is not tried again, and text tracks fall back to SRT.
  bool openTried = false;
  int n = 0;
  for (const auto& track : tracks) {
    ++n;
    // The prefix is part of a contract: RemoveRecordedTempFiles removes only names that begin with
    // it. Skipped tracks count too, so the number is the track's position in the source.
    const std::string name = "Subtitle " + std::to_string(n);
    const int idx = track->Index();
    auto ffmpegTrack = std::dynamic_pointer_cast<FFmpegTextStream>(track);
    const int resourceCodec = ffmpegTrack ? ffmpegTrack->CodecId() : 0;
    if (!openTried && container && !src.empty() && idx >= 0) {
      openTried = true;
      const int ret = OpenLocalMediaInput(&input, src);
      if (ret < 0 || avformat_find_stream_info(input, nullptr) < 0) {
        // A failed probe leaves the input open, so it is closed here; null then tells the rest of
        // the loop that there is no source.
        if (input) avformat_close_input(&input);
        input = nullptr;
        LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: open source for subtitle failed: %s", src.c_str());
      }
    }
    int fileCodec = AV_CODEC_ID_NONE;
    bool foundInFile = false;
    if (input && idx >= 0 && static_cast<unsigned>(idx) < input->nb_streams && input->streams[idx]->codecpar) {
      fileCodec = input->streams[idx]->codecpar->codec_id;
      foundInFile = input->streams[idx]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    }
    // The file's own codec decides when the stream was found; otherwise the parsed track does.
    const bool bitmap = foundInFile ? IsBitmapSubtitleCodec(fileCodec) : (ffmpegTrack && ffmpegTrack->IsBitmap());
    // A mismatch needs two known codecs that differ, and then the index points to another stream
    // than the one parsed. An unknown resource codec (0) is no reason to refuse.
    const bool indexMatches = !(foundInFile && resourceCodec != 0 && resourceCodec != fileCodec);
    // A copied stream keeps its bytes as they are, so text in another encoding has to go through
    // the SRT conversion, which turns it into UTF-8. Up to 32 sections are looked at, and the
    // first that is not UTF-8 settles it. Bitmap tracks have no text to test.
    bool plainText = true;
    if (!bitmap) {
      const unsigned long long checked = std::min<unsigned long long>(track->Size(), 32);
      for (unsigned long long i = 0; i < checked && plainText; ++i) {
        const TextStream::Section* section = track->Get(i);
        if (section) plainText = export_subtitles::IsPlainUtf8(section->content.data(), section->content.size());
      }
    }
    if (!foundInFile) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle track %d (idx=%d): source stream not usable, fallback to convert",
               n, idx);
    } else if (!indexMatches) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "Exporter: subtitle track %d (idx=%d): stream index mismatch (resource=%s file=%s), fallback", n, idx,
               avcodec_get_name(static_cast<AVCodecID>(resourceCodec)), avcodec_get_name(static_cast<AVCodecID>(fileCodec)));
    } else if (!plainText) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "Exporter: subtitle track %d (idx=%d): content is not plain UTF-8, fallback to convert", n, idx);
    }
    // Copying comes first, as it keeps the track in its own codec. An empty path means that
    // nothing was written, and a text track then goes on to the conversion below.
    if (container && foundInFile && indexMatches && plainText && ContainerSupportsSubtitleCodec(container, fileCodec)) {
      const std::string path = export_subtitles::CopySubtitleTrack(input, idx, track->Language(), dir, name, extension,
                                                                   container, clipStartMs, outDur, scale);
      if (!path.empty()) {
        files.emplace_back(track->Language(), path);
        LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: copied subtitle track %d (idx=%d codec=%s) -> %s", n, idx,
                 avcodec_get_name(static_cast<AVCodecID>(fileCodec)), path.c_str());
        continue;
      }
      if (!bitmap) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: copy subtitle track %d produced nothing, fallback to convert",
                 idx);
      }
    }
    // A picture cannot become SRT, and SRT text is of use only to a container with a text subtitle
    // codec.
    if (bitmap || !textTarget) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: skip subtitle track %d (codec %s, container %s)", idx,
               foundInFile ? avcodec_get_name(static_cast<AVCodecID>(fileCodec)) : "unknown",
               container ? container : "unknown");
      continue;
    }
    std::vector<export_subtitles::Cue> cues;
    for (unsigned long long i = 0; i < track->Size(); ++i) {
      const TextStream::Section* section = track->Get(i);
      if (!section) continue;
      cues.push_back({section->start.Value(), section->duration.Value(), section->content});
    }
    // The start and length are in source time like the cues; the scale and outDur bring the result
    // to output time. An empty text means that no cue falls into the clip, and then no file is
    // made.
    const std::string srt = export_subtitles::BuildSrt(cues, track->Encoding(), clipStart, clipDur, scale, outDur);
    if (srt.empty()) continue;
    const std::string path = export_subtitles::WriteNewFile(dir, name, ".srt", srt);
    if (!path.empty()) files.emplace_back(track->Language(), path);
  }
  if (input) avformat_close_input(&input);
  // Collects only the files this call made, for the record that the next pass of the same output
  // cleans up from.
  std::vector<std::string> made;
  for (size_t i = filesBefore; i < files.size(); ++i) made.push_back(files[i].second);
  export_subtitles::RecordTempFiles(config->GetOutputPath(), made);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: subtitle files=%d", static_cast<int>(files.size()));
}
