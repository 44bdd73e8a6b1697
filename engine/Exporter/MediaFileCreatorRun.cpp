// The writer's lifecycle, intake, thread body and encode-loop steps.
#include "Exporter/MediaFileCreator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "Base/LogSink.h"
#include "Decoder/AudioFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/VideoFrame.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/EncoderCloseHold.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/VideoRestartPoints.h"
#include "Exporter/SubtitleReader.h"

namespace {

// Example: 45000 ticks at 1/90000 are 500 ms. A zero denominator gives 0 instead of a division by
// zero.
double ToMs(int64_t ticks, const AVRational& timeBase) {
  if (timeBase.den == 0) return 0.0;
  return static_cast<double>(ticks) * timeBase.num / timeBase.den * 1000.0;
}

// Adds the segment cache's own reason, when it has one, to the general message.
std::string WithCacheError(const std::string& message, const MultiSegmentContext* segments) {
  if (segments == nullptr || segments->LastError().empty()) return message;
  return message + " " + segments->LastError();
}

}  // namespace

MediaFileCreator::MediaFileCreator() = default;

// Stop joins the thread before anything is released, since Run uses the encoders, the segments and
// outCtx. The last ReleaseSession finds those pointers already cleared.
MediaFileCreator::~MediaFileCreator() {
  Stop();
  Release();
  SecureThread::Exit(true);
  ReleaseSession();
}

// Returns a copy made under the lock, as the writer thread may be replacing the text.
std::string MediaFileCreator::ErrorMessage() const {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  return errorMessage;
}

void MediaFileCreator::SetErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  errorMessage = text;
}

// Keeps the first error, so a later failure that follows from it does not hide the cause.
void MediaFileCreator::SetErrorTextIfEmpty(const std::string& text) {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  if (errorMessage.empty()) errorMessage = text;
}

void MediaFileCreator::SetProgressCallback(ProgressCallback callback) {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  progressCallback = std::move(callback);
}

void MediaFileCreator::SetPreserveEncodeStateForGif(bool preserve) {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  preserveEncodeStateForGif = preserve;
}

bool MediaFileCreator::PreserveEncodeStateForGif() {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  return preserveEncodeStateForGif;
}

// The callback is copied under the lock and run outside it. It may therefore call ErrorMessage or
// SetProgressCallback, which take the same non-recursive mutex, without a deadlock. A callback
// replaced meanwhile can still get one more call.
void MediaFileCreator::CallProgress(long long positionMs, float fraction, float rate) {
  ProgressCallback callback;
  {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    callback = progressCallback;
  }
  if (callback) callback(positionMs, fraction, rate);
}

AudioResumeInfo MediaFileCreator::GetAudioResumeInfo() {
  AudioResumeInfo info;
  if (audioEncoder) audioEncoder->GetResumeInfo(info);
  return info;
}

long long MediaFileCreator::ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Gives 0 without a config, so callers check for a positive rate before dividing by it.
double MediaFileCreator::FrameRate() {
  return config ? config->GetFramerate().ToValueKey().Value() : 0.0;
}

// Returns the failure state if one is set, 0 for a frame taken or skipped, 1 for a frame with no
// matching encoder, and -1 once an end has been signalled.
int MediaFileCreator::AddFrame(std::shared_ptr<MediaFrame> frame) {
  const int failure = state.load();
  if (failure != 0) return failure;
  if (!frame) {
    // A null frame ends both streams and then blocks until the writer thread is done, muxing
    // included.
    if (videoEncoder && !videoFinished) videoEncoder->AddFrame(VideoFrame::CreateEnd());
    if (audioEncoder && !audioFinished && audioEncoder->AddFrame(AudioFrame::CreateEnd())) audioInputEnded_ = true;
    SecureThread::Join();
    return -1;
  }
  const bool isVideo = dynamic_cast<VideoFrame*>(frame.get()) != nullptr;
  const bool isAudio = !isVideo && dynamic_cast<AudioFrame*>(frame.get()) != nullptr;
  AVEncoder* encoder = isVideo ? videoEncoder.get() : isAudio ? audioEncoder.get() : nullptr;
  if (encoder == nullptr) return 1;
  if ((isVideo ? videoFinished : audioFinished).load()) return 0;
  // A flagged frame ends its own stream only and does not wait for the thread, so the other stream
  // can go on.
  if (frame->GetFlag()) {
    // audioInputEnded_ is set only if the encoder took the end frame. WriteAudioPackets relies on
    // it to put a limit on its wait.
    if (encoder->AddFrame(isVideo ? VideoFrame::CreateEnd() : AudioFrame::CreateEnd()) && isAudio) audioInputEnded_ = true;
    return -1;
  }
  const std::shared_ptr<ValueKey>& resume = isVideo ? videoResumeTime : audioResumeTime;
  const TimeKey time = frame->GetTime();
  // Skips frames before the resume time; the comparison is strict, so a frame exactly at that time
  // is encoded.
  if (resume && ValueKey(time.Value()) < *resume) return 0;
  if (isVideo && webpDirectWrite) {
    // The WebP encoder emits its one packet at the end, so progress follows the frames fed in.
    const int64_t delta = std::llround(time.Value()) - startMs;
    // lastMs counts output time: a frame at 5000 with startMs 1000 and slowRatio 2 gives 8000.
    // ReportProgress divides by the ratio again.
    if (delta >= 0) lastMs = static_cast<int64_t>(static_cast<double>(delta) * slowRatio);
    std::lock_guard<std::mutex> lock(rateMutex);
    CountRatePacketLocked();
  }
  encoder->AddFrame(frame);
  return 0;
}

// The state is set first, so AddFrame refuses new frames and Run skips the mux. The encoders must
// be stopped before the join, because Run may be waiting for a packet in one of their queues.
void MediaFileCreator::Stop() {
  SecureThread::Stop(false);
  preserveSegments = true;
  state = 2;
  if (videoEncoder) videoEncoder->Stop();
  if (audioEncoder) audioEncoder->Stop();
  SecureThread::Join();
}

void MediaFileCreator::Release() { ReleaseSession(); }

// Must not run while the thread is still working, as it frees what Run uses. Members are reset as
// they are freed, so a repeated call is harmless.
void MediaFileCreator::ReleaseSession() {
  subtitleReaders.clear();
  outputFileOpened_ = false;
  if (outCtx != nullptr) {
    // The file is closed before the context is freed, because the context holds the only pointer
    // to it. Formats flagged AVFMT_NOFILE do their own I/O and have nothing to close here.
    if (outCtx->oformat != nullptr && (outCtx->oformat->flags & AVFMT_NOFILE) == 0 && outCtx->pb != nullptr) {
      avio_closep(&outCtx->pb);
    }
    avformat_free_context(outCtx);
    outCtx = nullptr;
  }
  if (!headerScratchPath.empty()) {
    std::remove(headerScratchPath.c_str());
    headerScratchPath.clear();
  }
  if (videoEncoder) videoEncoder->Stop();
  if (audioEncoder) audioEncoder->Stop();
  DropEncoders();
  if (segments) {
    segments->CloseAll();
    segments.reset();
  }
  FreeTemplatePackets();
}

// The caller must hold rateMutex. The first packet starts the clock and is not counted: 11 packets
// with 2 s between first and last leave ratePackets at 10, or 5 a second.
void MediaFileCreator::CountRatePacketLocked() {
  // The measure starts at the first packet: the encoder holds its first ones back for its
  // look-ahead, and a window that took in that wait would report a fraction of the speed.
  if (!rateBegun) {
    rateBegun = true;
    rateCounter.Reset();
    rateStart = std::chrono::steady_clock::now();
    ratePackets = 0;
    return;
  }
  rateCounter.Tick();
  ++ratePackets;
}

float MediaFileCreator::EncodeSpeed() {
  std::lock_guard<std::mutex> lock(rateMutex);
  double rate = rateCounter.Rate();
  // While the counter has no rate yet, the average since the first packet stands in: 10 packets in
  // 0.5 s give 20. Below 0.05 s the quotient would be too erratic, so 0 is returned.
  if (rate <= 0.0) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rateStart).count();
    if (seconds >= 0.05 && ratePackets > 0) rate = static_cast<double>(ratePackets) / seconds;
  }
  return rate > 0.0 ? static_cast<float>(rate) : 0.0f;
}

// Checks for a callback under the lock but calls it through CallProgress, which locks again; the
// inner scope must end first.
void MediaFileCreator::ReportProgress(RunContext& run, bool final) {
  {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    if (!progressCallback) return;
  }
  if (final) {
    // durationMs is output time and the callback expects source time: startMs 1000, duration 8000
    // and ratio 2 report 5000. The final report is not held back by the interval below.
    CallProgress(startMs + static_cast<long long>(static_cast<double>(durationMs) / slowRatio), 1.0f, EncodeSpeed());
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // At most one report in 200 ms, however fast packets arrive.
  if (now - run.lastReport < std::chrono::milliseconds(200)) return;
  const int64_t last = lastMs.load();
  // A last packet beyond the planned duration is capped at 1, and an unknown duration reports 0.
  double fraction = durationMs > 0 ? std::min(1.0, static_cast<double>(last) / static_cast<double>(durationMs)) : 0.0;
  run.lastReport = now;
  CallProgress(startMs + static_cast<long long>(static_cast<double>(last) / slowRatio), static_cast<float>(fraction),
               EncodeSpeed());
}

// The thread body. It restores the position of a resumed job, moves packets from the encoders to
// the segment cache until both streams end, then muxes the segments into the output. A stop or an
// error skips the mux but still reaches ProcessEnd.
void MediaFileCreator::Run() {
  if (createFileMode) {
    CreateFileRun();
    return;
  }
  RunContext run;
  run.runStart = std::chrono::steady_clock::now();
  lastMs = 0;
  if (segments) {
    const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
    if (resume.valid) {
      if (videoEncoder) {
        // Starts progress where the cached segments end, so a resumed job does not begin again at
        // zero.
        lastMs = static_cast<int64_t>(ToMs(resume.vNextPts, *videoEncoder->StreamTimeBase()));
      } else if (audioEncoder && !resume.trackPts.empty()) {
        int64_t smallest = INT64_MAX;
        // With several audio tracks the one furthest behind sets the position.
        for (const auto& [track, pts] : resume.trackPts) smallest = std::min(smallest, pts);
        lastMs = static_cast<int64_t>(ToMs(smallest, *audioEncoder->StreamTimeBase()));
      }
    }
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: Run start, output duration %lld ms", static_cast<long long>(durationMs));
  encodeState.type = 1;
  encodeState.resumeFingerprint = BuildFingerprint();
  if (!webpDirectWrite && config) config->SetEncodeState(encodeState);

  // A seam only where video was written: a segment left with none (a stop while the encoder's
  // first packets were still in its look-ahead) holds no point to join, and joining "nothing"
  // shifted the whole video by the encoder's delay.
  const MultiSegmentContext::ResumePoint resumeAt = segments ? segments->GetResumePoint() : MultiSegmentContext::ResumePoint();
  run.resumeSeam = resumeAt.vSeg > 0 && resumeAt.vNextPts > 0;
  run.lastReport = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(rateMutex);
    rateCounter.Reset();
    rateStart = std::chrono::steady_clock::now();
    ratePackets = 0;
    rateBegun = false;
  }
  // A stream without an encoder counts as done, so video-only and audio-only jobs end too.
  auto streamsDone = [this] {
    return (!videoEncoder || videoFinished.load()) && (!audioEncoder || audioFinished.load());
  };
  // When the cache already holds both streams in full, the loop is skipped and the mux starts at
  // once.
  const bool skip = segments && segments->GetResumePoint().valid && streamsDone();
  if (skip) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: resume segments already complete (video=%d audio=%d), skip encode pass",
             videoFinished.load() ? 1 : 0, audioFinished.load() ? 1 : 0);
  } else {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: encode pass begin");
  }
  // Each pass takes at most one video packet and then the audio that is waiting, so the two
  // advance together.
  while (!skip && !IsStopRequested()) {
    try {
      if (webpDirectWrite) {
        WriteWebpPacket(run);
      } else {
        WriteVideoPackets(run);
      }
      // Runs after the video step, whose result decides whether audio is only drained or waited
      // for.
      WriteAudioPackets(run);
    } catch (...) {
      // A segment that cannot be opened sets state to 3 before it throws, so the mux below is
      // skipped for it.
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Get packet error.");
      break;
    }
    if (streamsDone()) break;
    if (state.load() != 0) break;
  }
  FinishPreview();
  if (streamsDone()) encodePassDone = true;
  // A segment set is muxed only if no stop was requested and no error recorded. The 100% reported
  // here is for encoding; muxing follows it.
  if (!IsStopRequested() && state.load() == 0) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: encode pass done at +%lld ms, entering mux", ElapsedMs(run.runStart));
    ReportProgress(run, true);
    if (webpDirectWrite) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: webp direct-write done, skip remux");
    } else {
      MuxSegmentsToFile();
    }
  }
  if (videoEncoder && !webpDirectWrite) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: encode done packets=%lld lastMs=%lld durationMs=%lld",
             static_cast<long long>(encodedPackets), static_cast<long long>(lastMs.load()),
             static_cast<long long>(durationMs));
  }
  ProcessEnd();
}

// Moves the packet from the encoder's time base to the stream's: pts 3 at 1/25 becomes 10800 at
// 1/90000. The later steps expect this unit.
void MediaFileCreator::PrepareVideoPacket(AVPacket* packet) {
  packet->stream_index = videoEncoder->StreamIndex();
  const AVRational streamTb = *videoEncoder->StreamTimeBase();
  av_packet_rescale_ts(packet, *videoEncoder->CodecTimeBase(), streamTb);
  packet->time_base = streamTb;
  if (packet->duration < 1 && streamTb.num > 0 && streamTb.den > 0) {
    const double rate = FrameRate();
    if (rate > 0.0) {
      // At least one tick: 60 fps at 1/10 would round to 0, while 25 fps at 1/90000 gives 3600.
      packet->duration = std::max<int64_t>(1, static_cast<int64_t>(streamTb.den / (rate * streamTb.num) + 0.5));
    }
  }
}

// Uses the inverse frame rate as a time base: at 30000/1001 fps a frame lasts 3003 ticks of
// 1/90000, so pts 9009 is frame 3. Without a usable rate it returns 0, which OpensVideoGroup
// treats as the first frame.
int64_t MediaFileCreator::VideoFrameAt(int64_t pts) {
  if (!config || !videoEncoder) return 0;
  Rational rate = config->GetFramerate();
  if (rate.Numerator() <= 0 || rate.Denominator() <= 0) return 0;
  return av_rescale_q(pts, *videoEncoder->StreamTimeBase(), AVRational{rate.Denominator(), rate.Numerator()});
}

// Decides whether the cache may begin a new group at this packet. Where restart points apply, a
// keyframe alone is not enough: its frame number must also be one at which an encoder opens.
bool MediaFileCreator::OpensVideoGroup(const AVPacket* packet) {
  if ((packet->flags & AV_PKT_FLAG_KEY) == 0) return false;
  if (!config || !VideoRestartPoints::Apply(*config)) return true;
  Rational rate = config->GetFramerate();
  const int64_t frame = VideoFrameAt(packet->pts);
  return frame == 0 || VideoRestartPoints::OpensEncoder(frame, rate.Numerator(), rate.Denominator());
}

// Handles at most one packet per call. A null packet is then sorted into three cases: a stop, an
// encoder error, or the end of the stream.
void MediaFileCreator::WriteVideoPackets(RunContext& run) {
  if (!videoEncoder || videoFinished) return;
  if (!run.videoOpened) {
    run.videoOpened = true;
    if (segments && !segments->BeginVideo()) {
      const std::string message = WithCacheError("Cannot open video segment file.", segments.get());
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", message.c_str());
      SetErrorText(message);
      state = 3;
      // The throw ends the loop in Run at once, before the audio step of the same pass.
      throw std::runtime_error(message);
    }
  }
  EncodePacketQueue* queue = videoEncoder->PacketQueue();
  AVPacket* packet = queue->Pop();
  if (packet != nullptr) {
    PrepareVideoPacket(packet);
    TapStreamTemplatePacket(packet);
    if (run.resumeSeam) {
      if (!run.seamLogged) {
        run.seamLogged = true;
        // A restarted encoder numbers its packets afresh, so the first one fixes an offset for the
        // rest. If the cache expects dts 90000 and the packet has 86400, 3600 is added to each
        // packet of this run. It must be taken before the packet is shifted.
        run.seamOffset = segments->GetResumePoint().vNextDts - packet->dts;
        LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: resume seam first pkt pts=%lld dts=%lld nextDts=%lld offset=%lld",
                 static_cast<long long>(packet->pts), static_cast<long long>(packet->dts),
                 static_cast<long long>(segments->GetResumePoint().vNextDts), static_cast<long long>(run.seamOffset));
      }
      // pts and dts get the same offset, which keeps their distance and so the frame reordering.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += run.seamOffset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += run.seamOffset;
    }
    if (!firstVideoLogged) {
      firstVideoLogged = true;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: first video packet written at +%lld ms", ElapsedMs(run.runStart));
    }
    // Set before OpensVideoGroup and FeedPreview look at the flag, so both treat each APNG packet
    // as a keyframe.
    if (config && config->GetFormat() == MEDIA_FORMAT_APNG) packet->flags |= AV_PKT_FLAG_KEY;
    // The levels saved must cover every picture a group the cache commits holds.
    const bool opensGroup = OpensVideoGroup(packet);
    // Comes before MeasureLight sees this packet, so the levels kept end with the group just
    // closed.
    if (opensGroup) KeepLightLevels();
    if (segments && !segments->WriteVideo(packet, opensGroup)) {
      const std::string message = WithCacheError("Write video segment failed.", segments.get());
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", message.c_str());
      SetErrorText(message);
      state = 5;
      FreeAVPacket(&packet);
      return;
    }
    // Reached only when the cache took the packet. The packet is still owned here and is freed
    // below, after the preview and the counters have used it.
    MeasureLight(packet);
    FeedPreview(packet);
    // Follows the pts of the newest packet, so with reordered frames it can step back a little.
    lastMs = static_cast<int64_t>(ToMs(packet->pts, packet->time_base));
    ++encodedPackets;
    videoDrainMs_ = videoEncoder ? videoEncoder->PendingDrainMs() : 0.0;
    {
      std::lock_guard<std::mutex> lock(rateMutex);
      CountRatePacketLocked();
    }
    ReportProgress(run, false);
    FreeAVPacket(&packet);
    return;
  }
  if (!queue->IsNaturalFinished()) return;  // disabled by a stop
  // Checked before the end is accepted, so a failed encoder is not recorded as a finished stream.
  if (videoEncoder->ErrorCode() != 0) {
    const std::string text = videoEncoder->ErrorMessage();
    SetErrorText(text);
    state = videoEncoder->ErrorCode();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: video encoder failed: %s", text.c_str());
    videoFinished = true;
    return;
  }
  double tolerance = 1000.0;
  const double rate = FrameRate();
  // Allows one second plus one GOP. With a GOP of 250 at 25 fps that is 11000 ms, so an expected
  // end of 60000 fails only if lastMs is below 49000. An expected end of 0 or less turns the check
  // off.
  if (config && rate > 0.0) tolerance = 1000.0 + config->GetGop() / rate * 1000.0;
  const double expected = ExpectedVideoEndMs();
  if (expected > 0.0 && expected - tolerance > static_cast<double>(lastMs.load())) {
    const std::string text = "video encoder finished prematurely (last pts << expected duration)";
    SetErrorText(text);
    state = 5;
    videoFinished = true;
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s (lastMs=%lld expected=%.0f)", text.c_str(),
             static_cast<long long>(lastMs.load()), expected);
    return;
  }
  videoFinished = true;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: video finished (EOS) at +%lld ms", ElapsedMs(run.runStart));
  // Saves the levels of the last group, which no later keyframe would trigger, before the null
  // packet tells the cache that video has ended.
  KeepLightLevels();
  if (segments) segments->WriteVideo(nullptr);
}

// Leaves the packet to the caller, which frees it on success and failure alike. A packet the cache
// refused does not reach the preview.
bool MediaFileCreator::WriteAudioPacket(AVPacket* packet) {
  TapStreamTemplatePacket(packet);
  if (segments && !segments->WriteAudio(packet)) {
    const std::string message = WithCacheError("Write audio segment failed.", segments.get());
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", message.c_str());
    SetErrorText(message);
    state = 5;
    return false;
  }
  FeedPreview(packet);
  return true;
}

// Works in two ways: while video is running it takes what is queued without waiting; once video is
// done or absent it waits for one packet per call.
void MediaFileCreator::WriteAudioPackets(RunContext& run) {
  if (!audioEncoder || audioFinished) return;
  if (!run.audioOpened) {
    run.audioOpened = true;
    if (segments && !segments->BeginAudio()) {
      const std::string message = WithCacheError("Cannot open audio segment file.", segments.get());
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", message.c_str());
      SetErrorText(message);
      state = 3;
      throw std::runtime_error(message);
    }
  }
  EncodePacketQueue* queue = audioEncoder->PacketQueue();
  if (videoEncoder && !videoFinished) {
    // Video paces the loop; audio only drains what is already waiting.
    while (!queue->Empty()) {
      AVPacket* packet = queue->Pop();
      if (packet == nullptr) break;
      const bool ok = WriteAudioPacket(packet);
      FreeAVPacket(&packet);
      if (!ok) return;
    }
  } else {
    // Once its input ended, the encoder's flush and close are owed within its stop wait: one the
    // library never returns from fails the pass in words, instead of holding it for good.
    const int64_t boundMs = audioInputEnded_.load() ? audioEncoder->StopWaitMs() : 0;
    bool timedOut = false;
    AVPacket* packet = boundMs > 0 ? queue->PopFor(std::chrono::milliseconds(boundMs), &timedOut) : queue->Pop();
    if (timedOut) {
      const std::string name = audioEncoder->EncoderName();
      const std::string text = "The audio encoder " + (name.empty() ? std::string("?") : name) +
                               " did not finish within " + EncoderStopWaitText(boundMs) +
                               " of the last sound and is left running until the application quits.";
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", text.c_str());
      SetErrorText(text);
      // The error state ends the loop in Run. audioFinished stays false, so the encode pass is not
      // marked as done.
      state = 3;
      return;
    }
    if (packet != nullptr) {
      const bool ok = WriteAudioPacket(packet);
      if (ok) {
        // With video out of the way, audio moves the progress; in the branch above lastMs is left
        // to the video.
        lastMs = static_cast<int64_t>(ToMs(packet->pts, *audioEncoder->StreamTimeBase()));
        ReportProgress(run, false);
      }
      FreeAVPacket(&packet);
      if (!ok) return;
    }
  }
  // Reached from both branches, so audio may end before the video or after it.
  if (!queue->IsNaturalFinished()) return;
  if (audioEncoder->ErrorCode() != 0) {
    const std::string text = audioEncoder->ErrorMessage();
    SetErrorText(text);
    state = audioEncoder->ErrorCode();
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: audio encoder failed: %s", text.c_str());
    audioFinished = true;
    return;
  }
  audioFinished = true;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: audio finished (EOS) at +%lld ms", ElapsedMs(run.runStart));
  // Sent only after a clean end; the error path above returns without it.
  if (segments) segments->WriteAudio(nullptr);
}

// Stays in this call until the encoder delivers its packet, fails or is stopped, then writes
// straight to the output file. The segment cache and the preview are not involved.
void MediaFileCreator::WriteWebpPacket(RunContext& run) {
  if (!videoEncoder || videoFinished) return;
  EncodePacketQueue* queue = videoEncoder->PacketQueue();
  AVPacket* packet = nullptr;
  while (!IsStopRequested() && state.load() == 0 && !videoFinished) {
    // Polls instead of blocking in Pop, so progress from the frames being fed can be reported
    // about every 50 ms.
    if (!queue->Empty()) {
      packet = queue->Pop();
      if (packet != nullptr) break;
    }
    // Asked only after the queue gave no packet, so a packet waiting at the end is still written.
    if (queue->IsNaturalFinished()) {
      if (videoEncoder->ErrorCode() != 0) {
        const std::string text = videoEncoder->ErrorMessage();
        state = videoEncoder->ErrorCode();
        SetErrorText(text);
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: webp video encoder failed: %s", text.c_str());
      } else {
        videoFinished = true;
        LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: webp video finished (EOS) at +%lld ms", ElapsedMs(run.runStart));
      }
      break;
    }
    if (!queue->Enabled()) break;  // stopped
    ReportProgress(run, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (packet == nullptr) return;
  PrepareVideoPacket(packet);
  // The muxer's stream may use another time base than the encoder's, so the timestamps are
  // converted once more. The index is checked before it is used on the stream array.
  if (outCtx != nullptr && packet->stream_index >= 0 && static_cast<unsigned>(packet->stream_index) < outCtx->nb_streams) {
    const AVRational target = outCtx->streams[packet->stream_index]->time_base;
    if (target.num > 0 && target.den > 0 && av_cmp_q(target, packet->time_base) != 0) {
      av_packet_rescale_ts(packet, packet->time_base, target);
      packet->time_base = target;
    }
  }
  // Read now for the error log, since the muxer empties the packet during the write.
  const int64_t pts = packet->pts;
  const int64_t dts = packet->dts;
  const AVRational timeBase = packet->time_base;
  const int flags = packet->flags;
  // Without an output context the error takes the same path as a failed write.
  const int ret = outCtx != nullptr ? av_interleaved_write_frame(outCtx, packet) : AVERROR(EINVAL);
  if (ret < 0) {
    char text[512] = {0};
    av_strerror(ret, text, sizeof(text));
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Media File Muxing Error (webp): %s (pts=%lld dts=%lld tb=%d/%d flags=%d)", text,
             static_cast<long long>(pts), static_cast<long long>(dts), timeBase.num, timeBase.den, flags);
    SetErrorText(text);
    state = 5;
    remuxFailed = true;
  } else {
    packetsWritten = 1;
    videoPacketsWritten = 1;
    audioPacketsWritten = 0;
    // The output counts as finished, and 100% is reported, only if FinalizeOutput succeeds.
    if (FinalizeOutput()) {
      directWriteFinalized = true;
      muxPhase = 2;
      progress = 1.0f;
      CallProgress(startMs + static_cast<long long>(static_cast<double>(durationMs) / slowRatio), 1.0f, EncodeSpeed());
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: webp packet written + finalized at +%lld ms", ElapsedMs(run.runStart));
    }
  }
  // Set after a failed write as well: there is no second packet to try, and a further call returns
  // at the top.
  videoFinished = true;
  FreeAVPacket(&packet);
}
