// The mux: every stored packet read back from the segments, merged with the subtitle readers'
// packets in decode-time order and written into the output, with a watchdog that publishes
// progress and reports stalls.
#include "Exporter/MediaFileCreator.h"

#include <condition_variable>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/ContentLightMetadata.h"
#include "Exporter/ExportWriter.h"
#include "Exporter/SubtitleReader.h"

// Mux progress shared by the writing loop and the watchdog, guarded by tailMutex through update
// and snapshot. Times are NowNs values, and 0 in lastVideoWrite means no video packet has been
// written yet. phase is 0 before the probe, 1 while probing for the dts shift and 2 while packets
// are written. rateTime and rateFrames are the baseline of the last rate sample. stallStart holds
// the time of the last write before a stall, not the time the stall was noticed.
struct MediaFileCreator::TailProgress {
  int32_t phase = 0;
  int32_t probeDone = 0;
  int32_t probeTotal = 0;
  uint64_t bytesRead = 0;
  uint64_t bytesTotal = 0;
  int64_t mediaMs = 0;
  uint64_t videoFrames = 0;
  int64_t lastVideoWrite = 0;
  int64_t rateTime = 0;
  uint64_t rateFrames = 0;
  float rate = 0.0f;
  bool stalled = false;
  int64_t stallStart = 0;
  int64_t lastStallLog = 0;
  int32_t stalls = 0;
  int64_t stalledTotal = 0;
  int64_t worstStall = 0;
};

namespace {

// Steady time, so a change of the system clock cannot fake a stall or a jump in the frame rate.
// The values are good for differences alone.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Rejects the 0/0 and 0/1 placeholders as well as negative terms, so a later division by den or
// num is defined.
bool ValidTb(const AVRational& tb) { return tb.num > 0 && tb.den > 0; }

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// A gap of 10 s since the last video write counts as a stall. While it lasts, the warning comes
// again no sooner than 30 s after the previous one.
constexpr int64_t kStallNs = 10'000'000'000;
constexpr int64_t kStallLogNs = 30'000'000'000;

}  // namespace

// The mux calls this twice, before the first read and again after the dts probe. Without segments
// it reports failure instead of dereferencing null.
bool MediaFileCreator::PrepareSegmentsForRead() {
  if (!segments) return false;
  return segments->PrepareForRead(createFileMode, createFileMode);
}

// Success means that state is still 0 at the end. state is not reset here, so the caller has to
// enter with 0. Failures before the packet loop leave through fail, while a write error sets state
// and breaks out, so that the packets still held are freed below the loop.
bool MediaFileCreator::MuxSegmentsToFile() {
  if (outCtx == nullptr || !segments) return false;
  // Records the text, the state and remuxFailed, and returns false so that a caller can return the
  // result directly. In this function 3 marks trouble before packets are written and 5 marks
  // trouble while writing them.
  auto fail = [this](int newState, const std::string& message, bool prefixed) {
    if (prefixed) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", message.c_str());
    } else {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "%s", message.c_str());
    }
    SetErrorText(message);
    state = newState;
    remuxFailed = true;
    return false;
  };
  if (useHeaderScratch && !CreateStagedOutputAtMux()) return fail(3, "Cannot create output file at mux stage.", true);

  const auto muxStart = std::chrono::steady_clock::now();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: mux begin");
  int64_t limitMs = -1;
  if (createFileMode) {
    // A negative result, as for an export with audio segments alone, leaves the timeline
    // unlimited, so that no packet is dropped for lying past the video end.
    limitMs = VideoSegmentsEndMs();
    if (limitMs >= 0) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file timeline limited to video end %lld ms (+%lld ms slack)",
               static_cast<long long>(limitMs), 200LL);
    }
  }
  // Appends the segments' own error text when there is one, so the caller's message keeps the
  // underlying cause.
  auto withError = [this](const char* text) {
    const std::string error = segments->LastError();
    return error.empty() ? std::string(text) : std::string(text) + " " + error;
  };
  if (!PrepareSegmentsForRead()) return fail(3, withError("Cannot reopen segments for muxing."), false);
  const uint64_t totalBytes = segments->TotalBytes();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: segments prepared for read at +%lld ms", ElapsedMs(muxStart));
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: mux total bytes %llu", static_cast<unsigned long long>(totalBytes));

  std::mutex tailMutex;
  TailProgress tail;
  tail.bytesTotal = totalBytes;
  // The change runs with tailMutex held, and that mutex is not recursive: a change must not call
  // update, snapshot or report.
  auto update = [&](const std::function<void(TailProgress&)>& change) {
    std::lock_guard<std::mutex> lock(tailMutex);
    change(tail);
  };
  // Returns a copy, so fractions can be computed and log lines written without holding up the
  // other thread.
  auto snapshot = [&] {
    std::lock_guard<std::mutex> lock(tailMutex);
    return tail;
  };
  std::atomic<int64_t> lastReportNs{0};
  // The probe takes the first 3% of the bar and the packets the other 97%. With 2 of 8 segments
  // probed this gives 0.03 * 2 / 8 = 0.0075; with half the bytes read it gives 0.03 + 0.97 * 0.5 =
  // 0.515. The min keeps the result at 1.0 if the running count, which adds 64 per packet, passes
  // bytesTotal.
  auto fractionOf = [](const TailProgress& t) {
    if (t.phase == 1) return t.probeTotal > 0 ? 0.03 * t.probeDone / t.probeTotal : 0.03;
    if (t.phase == 2)
      return t.bytesTotal == 0 ? 1.0 : 0.03 + 0.97 * std::min(1.0, static_cast<double>(t.bytesRead) / t.bytesTotal);
    return 0.0;
  };
  // Called from both the writing loop and the watchdog, which is why lastReportNs is atomic.
  // Unforced calls within 30 ms of the last report are dropped, so a fast mux does not flood the
  // callback. Until phase 2 there is no write rate, so the encode speed is shown instead.
  auto report = [&](bool forced) {
    {
      // The lock covers just the test for a callback; it is released before CallProgress runs.
      std::lock_guard<std::mutex> lock(sessionMutex_);
      if (!progressCallback) return;
    }
    const int64_t now = NowNs();
    if (!forced && now - lastReportNs.load() < 30'000'000) return;
    lastReportNs = now;
    const TailProgress t = snapshot();
    const double fraction = fractionOf(t);
    const float rate = t.phase == 2 ? t.rate : EncodeSpeed();
    fps = rate;
    progress = static_cast<float>(fraction);
    // mediaMs counts output time, so it is divided by slowRatio to get back to the source
    // timeline. With startMs 1000, mediaMs 4000 and a ratio of 2 the reported position is 3000.
    CallProgress(startMs + static_cast<long long>(static_cast<double>(t.mediaMs) / slowRatio),
                 static_cast<float>(fraction), rate);
  };
  const bool gifStageOne = PreserveEncodeStateForGif();
  // Maps the mux fraction to a percentage of the whole pass for the stall messages. In the first
  // stage of a GIF export the mux covers 45% to 50%, so a fraction of 0.5 reads as 47.5%.
  auto passPercent = [&](double fraction) {
    return gifStageOne ? 100.0 * (0.45 + 0.05 * fraction) : 100.0 * (kEncodeShareOfPass + (1 - kEncodeShareOfPass) * fraction);
  };

  std::mutex stopMutex;
  std::condition_variable stopCondition;
  bool stopWatchdog = false;
  // Wakes every 300 ms to refresh the rate, publish progress and look for stalls. It runs on its
  // own thread because a blocked write would otherwise stop the reports just when they matter.
  auto watchdog = [&] {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(stopMutex);
        // The predicate is tested under stopMutex, so a stop set before the wait begins is still
        // seen and the thread ends without waiting out the interval.
        if (stopCondition.wait_for(lock, std::chrono::milliseconds(300), [&] { return stopWatchdog; })) return;
      }
      const int64_t now = NowNs();
      update([&](TailProgress& t) {
        const double dt = static_cast<double>(now - t.rateTime) / 1e9;
        // now was read before the lock was taken, so rateTime may already be newer. Such a sample
        // is skipped rather than divided by zero or a negative time.
        if (dt <= 0.0) return;
        const double instant = static_cast<double>(t.videoFrames - t.rateFrames) / dt;
        // The weight of the new sample equals its length in seconds, up to 1. At 0.3 s, an old
        // rate of 100 and an instant rate of 200 give 100 * 0.7 + 200 * 0.3 = 130.
        const double w = std::min(1.0, dt);
        // The first non-zero sample is taken as it is, otherwise the shown rate would climb slowly
        // from zero.
        if (t.rate <= 0.0f && instant > 0.0) {
          t.rate = static_cast<float>(instant);
        } else {
          t.rate = static_cast<float>(t.rate * (1.0 - w) + instant * w);
        }
        t.rateTime = now;
        t.rateFrames = t.videoFrames;
      });
      report(true);
      TailProgress copy;
      int event = 0;  // 1 stalled, 2 still stalled, 3 resumed
      int64_t stallLength = 0;
      // Decides under the lock and logs after it. Before the first video write there is nothing to
      // measure from, so the early return clears the flag and leaves event at 0, which also means
      // the empty copy is not logged.
      update([&](TailProgress& t) {
        if (t.phase != 2 || t.videoFrames == 0 || t.lastVideoWrite == 0) {
          t.stalled = false;
          return;
        }
        const int64_t gap = now - t.lastVideoWrite;
        if (!t.stalled && gap >= kStallNs) {
          t.stalled = true;
          // The stall is dated from the last write: a write at 100 s and none by 110 s gives a
          // stall that began at 100 s.
          t.stallStart = t.lastVideoWrite;
          t.lastStallLog = now;
          ++t.stalls;
          event = 1;
          stallLength = gap;
        } else if (t.stalled && gap >= kStallNs && now - t.lastStallLog >= kStallLogNs) {
          t.lastStallLog = now;
          event = 2;
          stallLength = gap;
        } else if (t.stalled && gap < kStallNs) {
          // Measured from the last write before the stall to the newest write seen, so the example
          // above with writing resumed at 125 s counts as about 25 s. A stall still open when the
          // loop ends is not in these totals; the summary line marks it instead.
          stallLength = t.lastVideoWrite - t.stallStart;
          if (stallLength > 0) t.stalledTotal += stallLength;
          t.worstStall = std::max(t.worstStall, stallLength);
          t.stalled = false;
          event = 3;
        }
        copy = t;
      });
      const double percent = passPercent(fractionOf(copy));
      if (event == 1) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "MFC: mux write stalled %.0fs (本遍约 %.2f%%) (written %.3f/%.3f GB, media %.1fs, last rate %.1f fps, "
                 "frames=%llu)",
                 stallLength / 1e9, percent, copy.bytesRead / kGiB, copy.bytesTotal / kGiB, copy.mediaMs / 1000.0,
                 static_cast<double>(copy.rate), static_cast<unsigned long long>(copy.videoFrames));
      } else if (event == 2) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "MFC: mux write still stalled %.0fs (本遍约 %.2f%%) (written %.3f/%.3f GB, media %.1fs)", stallLength / 1e9,
                 percent, copy.bytesRead / kGiB, copy.bytesTotal / kGiB, copy.mediaMs / 1000.0);
      } else if (event == 3) {
        LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: mux write resumed after %.1fs (本遍约 %.2f%%) (written %.3f/%.3f GB, stalls=%d)",
                 stallLength / 1e9, percent, copy.bytesRead / kGiB, copy.bytesTotal / kGiB, copy.stalls);
      }
    }
  };
  std::thread watchdogThread(watchdog);
  // The watchdog is joined on every way out of this function.
  struct WatchdogGuard {
    std::mutex& mutex;
    std::condition_variable& condition;
    bool& stop;
    std::thread& thread;
    ~WatchdogGuard() { End(); }
    // May run more than once: joinable is false after the first join, so the destructor does
    // nothing harmful after an explicit call. The flag is set under the mutex before the notify,
    // so the wake-up cannot be lost.
    void End() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      condition.notify_all();
      if (thread.joinable()) thread.join();
    }
  } guard{stopMutex, stopCondition, stopWatchdog, watchdogThread};

  muxPhase = 1;
  progress = 0.0f;
  // rateTime starts here rather than at 0, or the first rate sample would be spread over the whole
  // steady clock value.
  update([](TailProgress& t) {
    t.phase = 1;
    t.probeDone = t.probeTotal = 0;
    t.rateTime = NowNs();
  });
  CallProgress(startMs, 0.0f, EncodeSpeed());

  // First-GOP dts probe: a B-frame stream whose first packets have pts < dts needs its dts
  // lowered, or the muxer refuses them.
  int64_t dtsShift = 0;
  // Without a configuration the codec is -1, which is not on the intra-only list, so the probe
  // still runs.
  const int codec = config ? static_cast<int>(config->GetVideoCodec()) : -1;
  const bool intraOnly = codec == VIDEO_CODEC_PRORES || codec == VIDEO_CODEC_GIF || codec == VIDEO_CODEC_WEBP ||
                         codec == VIDEO_CODEC_PNG;
  const int videoSegmentCount = static_cast<int>(segments->VideoSegmentCount());
  if (!intraOnly && videoSegmentCount > 0) {
    const auto probeStart = std::chrono::steady_clock::now();
    update([&](TailProgress& t) {
      t.probeTotal = videoSegmentCount;
      t.probeDone = 0;
    });
    SegmentGopScan chosen;
    int probed = 0;
    // Stops at the first segment that yields packets; empty ones are passed over. The shift found
    // there is applied to the video of the whole output.
    for (int i = 0; i < videoSegmentCount && !IsStopRequested(); ++i) {
      SegmentGopScan scan = segments->ProbeFirstGop(i);
      ++probed;
      update([&](TailProgress& t) { t.probeDone = i + 1; });
      report(false);
      if (scan.packets > 0) {
        chosen = scan;
        dtsShift = scan.maxShift;
        break;
      }
    }
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: dts probe (first GOP) segs=%d/%d packets=%llu bytes=%llu shift=%lld +%lld ms",
             probed, videoSegmentCount, static_cast<unsigned long long>(chosen.packets),
             static_cast<unsigned long long>(chosen.bytes), static_cast<long long>(dtsShift), ElapsedMs(probeStart));
  } else if (intraOnly) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: dts probe skipped (intra-only codec=%d, dts==pts)", codec);
  }
  if (dtsShift > 0) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: video dts shift %lld (B-frame stream with pts<dts, e.g. videotoolbox)",
             static_cast<long long>(dtsShift));
  }
  // Prepared again so that the packet loop starts at the first packet rather than where the probe
  // left off.
  if (!PrepareSegmentsForRead()) {
    // The watchdog is joined before the error is recorded, so it sends no progress after the
    // failure.
    guard.End();
    return fail(3, withError("Cannot reset segments for muxing after scan."), false);
  }

  update([](TailProgress& t) {
    t.phase = 2;
    t.bytesRead = 0;
  });
  report(true);
  // A reader may already be running, so Started is checked first. The loop below takes packets
  // from their queues.
  for (auto& reader : subtitleReaders) {
    if (!reader->Started()) reader->StartThread();
  }
  std::vector<AVPacket*> heads(subtitleReaders.size(), nullptr);
  std::vector<bool> readerDone(subtitleReaders.size(), false);
  AVPacket* pendingVideo = nullptr;
  AVPacket* pendingAudio = nullptr;
  uint64_t runningBytes = 0;
  uint64_t written = 0, videoWritten = 0, audioWritten = 0, subtitleWritten = 0;
  int64_t firstPts = INT64_MAX, lastPts = INT64_MIN, firstDur = 0, firstDts = INT64_MAX, lastDts = INT64_MIN;
  int64_t dtsDelta = 0, lastDur = 0, previousDts = AV_NOPTS_VALUE;
  int validDtsSeen = 0;
  uint64_t dtsBad = 0;
  AVRational firstTb{0, 1}, outTb{0, 1};
  bool firstVideoSeen = false;
  const auto loopStart = std::chrono::steady_clock::now();
  const double rate = FrameRate();
  // HEVC carries the light levels in its key frames too (see ContentLightMetadata.h).
  const bool hdr = config && config->IsHDR();
  const ContentLightLevels light = hdr ? OutputLightLevels() : ContentLightLevels{};

  // Also checks the range, so a true result means that streams[index] may be used.
  auto isStreamType = [this](int index, AVMediaType type) {
    return index >= 0 && static_cast<unsigned>(index) < outCtx->nb_streams &&
           outCtx->streams[index]->codecpar->codec_type == type;
  };
  for (;;) {
    if (IsStopRequested()) break;
    // One video and one audio packet are held back for the merge, and a slot is refilled once its
    // packet has been taken. Bytes are counted on reading, so a packet dropped later still moves
    // the progress on.
    if (pendingVideo == nullptr) {
      pendingVideo = segments->ReadVideo();
      if (pendingVideo != nullptr) runningBytes += static_cast<uint64_t>(pendingVideo->size) + 64;
    }
    if (pendingAudio == nullptr) {
      pendingAudio = segments->ReadAudio();
      if (pendingAudio != nullptr) runningBytes += static_cast<uint64_t>(pendingAudio->size) + 64;
    }
    // Finds the subtitle reader whose head has the earliest dts. Time bases may differ between
    // readers, so the comparison goes through av_compare_ts. On equal times the later reader in
    // the list wins.
    int candidate = -1;
    for (size_t r = 0; r < subtitleReaders.size(); ++r) {
      if (readerDone[r]) continue;
      if (heads[r] == nullptr) {
        heads[r] = subtitleReaders[r]->Queue()->Pop();
        // A null packet is taken as the end of that reader, and its queue is not asked again.
        if (heads[r] == nullptr) {
          readerDone[r] = true;
          continue;
        }
      }
      if (candidate < 0 || av_compare_ts(heads[r]->dts, heads[r]->time_base, heads[candidate]->dts,
                                         heads[candidate]->time_base) <= 0) {
        candidate = static_cast<int>(r);
      }
    }
    // True for equal times and for an empty slot b. The order of the tests below therefore settles
    // ties: with all three heads at 1000 ms the subtitle goes first, then the video, then the
    // audio.
    auto notLater = [](const AVPacket* a, const AVPacket* b) {
      return b == nullptr || av_compare_ts(a->dts, a->time_base, b->dts, b->time_base) <= 0;
    };
    AVPacket* packet = nullptr;
    bool isSubtitle = false;
    if (candidate >= 0 && notLater(heads[candidate], pendingVideo) && notLater(heads[candidate], pendingAudio)) {
      packet = heads[candidate];
      heads[candidate] = nullptr;
      isSubtitle = true;
    } else if (pendingVideo != nullptr && notLater(pendingVideo, pendingAudio)) {
      packet = pendingVideo;
      pendingVideo = nullptr;
    } else if (pendingAudio != nullptr) {
      packet = pendingAudio;
      pendingAudio = nullptr;
    }
    // Nothing was chosen, so both segment streams and all the subtitle readers have run out.
    if (packet == nullptr) break;

    const int index = packet->stream_index;
    AVRational streamTb{0, 0};
    if (index >= 0 && static_cast<unsigned>(index) < outCtx->nb_streams) streamTb = outCtx->streams[index]->time_base;
    const AVRational ownTb = packet->time_base;
    if (ValidTb(streamTb) && av_cmp_q(streamTb, ownTb) != 0) {
      av_packet_rescale_ts(packet, ownTb, streamTb);
      packet->time_base = ownTb;  // the packet keeps the time base it was stored with
    }
    const bool isVideo = isStreamType(index, AVMEDIA_TYPE_VIDEO);
    if (isVideo && packet->dts != AV_NOPTS_VALUE) packet->dts -= dtsShift;
    if (isVideo && packet->duration <= 0 && ValidTb(packet->time_base) && rate > 0.0) {
      packet->duration =
          std::max<int64_t>(1, static_cast<long>(packet->time_base.den / (rate * packet->time_base.num) + 0.5));
    }
    // Audio and subtitles that start more than 200 ms past the video end are dropped. With a limit
    // of 60000 ms a packet at 60200 stays and one at 60201 goes. Video is exempt, since it defines
    // the limit.
    if (limitMs >= 0 && packet->pts != AV_NOPTS_VALUE && ValidTb(streamTb) && !isVideo) {
      const long long ms = std::llround(static_cast<double>(packet->pts) * streamTb.num / streamTb.den * 1000.0);
      if (ms > limitMs + 200) {
        FreeAVPacket(&packet);
        continue;
      }
    }
    int64_t packetMs = -1;
    if (isVideo) {
      // The first and last values, and the dts figures below, are gathered for the closing log
      // line; the packets are not changed by them.
      if (packet->pts != AV_NOPTS_VALUE) {
        firstPts = std::min(firstPts, packet->pts);
        lastPts = std::max(lastPts, packet->pts);
        if (ValidTb(streamTb))
          packetMs = static_cast<int64_t>(static_cast<double>(packet->pts) * streamTb.num / streamTb.den * 1000.0);
      }
      if (firstDur == 0 && packet->duration > 0) firstDur = packet->duration;
      if (packet->duration > 0) lastDur = packet->duration;
      if (!firstVideoSeen) {
        firstVideoSeen = true;
        firstTb = packet->time_base;
        outTb = streamTb;
      }
      if (packet->dts != AV_NOPTS_VALUE) {
        firstDts = std::min(firstDts, packet->dts);
        lastDts = std::max(lastDts, packet->dts);
        if (previousDts != AV_NOPTS_VALUE && packet->dts <= previousDts) ++dtsBad;
        // Taken at the second video packet with a valid dts, so it is the step between the first
        // two.
        if (validDtsSeen == 1) dtsDelta = packet->dts - previousDts;
        ++validDtsSeen;
        previousDts = packet->dts;
      }
    }
    // Has to happen before the write, which hands the packet's data to the muxer. isVideo also
    // guarantees that the index is in range.
    if (hdr && isVideo && (packet->flags & AV_PKT_FLAG_KEY) != 0) {
      const AVCodecID codecId = outCtx->streams[index]->codecpar->codec_id;
      if (codecId == AV_CODEC_ID_HEVC) RewriteHevcContentLight(packet, light);
      if (codecId == AV_CODEC_ID_AV1) RewriteAv1ContentLight(packet, light);
    }
    // The write takes over the packet's reference and leaves the packet blank, so the values for
    // the error message are copied first.
    const int64_t pts = packet->pts;
    const int64_t dts = packet->dts;
    const AVRational tb = packet->time_base;
    const int flags = packet->flags;
    const int ret = av_interleaved_write_frame(outCtx, packet);
    FreeAVPacket(&packet);
    if (ret < 0) {
      char text[512] = {0};
      av_strerror(ret, text, sizeof(text));
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Media File Muxing Error: %s (stream=%d pts=%lld dts=%lld tb=%d/%d flags=%d)", text,
               index, static_cast<long long>(pts), static_cast<long long>(dts), tb.num, tb.den, flags);
      // A pts below its dts although no shift was applied means the probe, which looks at one GOP,
      // did not meet the case. The extra line tells this apart from other muxer errors.
      if (dtsShift == 0 && pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE && pts < dts) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "MFC: pts<dts at mux time although the first GOP probe found none (pts=%lld dts=%lld) -> segments kept "
                 "for retry",
                 static_cast<long long>(pts), static_cast<long long>(dts));
      }
      SetErrorText(text);
      state = 5;
      remuxFailed = true;
      break;
    }
    ++written;
    if (isVideo) {
      ++videoWritten;
    } else if (isStreamType(index, AVMEDIA_TYPE_AUDIO)) {
      ++audioWritten;
    }
    // A packet from a subtitle reader counts even if its stream is not of subtitle type. The
    // member counter grows during the loop, while the other totals are stored after it.
    if (isSubtitle || isStreamType(index, AVMEDIA_TYPE_SUBTITLE)) {
      ++subtitleWritten;
      ++subtitlePacketsWritten;
    }
    const int64_t now = NowNs();
    // bytesRead is published after a successful write, so during a blocked write the watchdog
    // shows the state before it. mediaMs keeps its old value for a video packet without a pts.
    update([&](TailProgress& t) {
      t.bytesRead = runningBytes;
      if (isVideo) {
        ++t.videoFrames;
        t.lastVideoWrite = now;
        if (packetMs >= 0) t.mediaMs = packetMs;
      }
    });
    report(false);
  }

  // After the join this thread alone uses the progress state, so the summary and the final report
  // cannot mix with a watchdog report.
  guard.End();
  const TailProgress final = snapshot();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
  const double gigabytes = final.bytesRead / kGiB;
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "MFC: mux packet pass %.1fs, read %.3f GB from segments (avg %.1f MB/s), videoFrames=%llu, subtitlePackets=%llu, "
           "stalls=%d stalledTotal=%.1fs worst=%.1fs%s",
           seconds, gigabytes, seconds < 0.001 ? 0.0 : 1024.0 * gigabytes / seconds,
           static_cast<unsigned long long>(final.videoFrames), static_cast<unsigned long long>(subtitleWritten),
           final.stalls, final.stalledTotal / 1e9, final.worstStall / 1e9, final.stalled ? " [ended while stalled]" : "");
  // After an error or a stop request, packets can still wait in the slots and reader heads; they
  // belong to this function and are released here.
  FreeAVPacket(&pendingVideo);
  FreeAVPacket(&pendingAudio);
  for (AVPacket*& head : heads) FreeAVPacket(&head);
  packetsWritten = written;
  videoPacketsWritten = videoWritten;
  audioPacketsWritten = audioWritten;
  // An empty result from non-empty segments is an error. Segments of zero total bytes pass this
  // test.
  if (state.load() == 0 && totalBytes != 0 && written == 0) {
    fail(5, "Mux wrote no packets although segments contain data", false);
  }
  // Skipped if the check above has just set state to 5. The value of 0.98 leaves room for
  // finalizing, and the position is the end of the range on the source timeline.
  if (state.load() == 0) {
    muxPhase = 2;
    progress = 0.98f;
    const float speed = fps.load() > 0.0f ? fps.load() : EncodeSpeed();
    CallProgress(startMs + static_cast<long long>(static_cast<double>(durationMs) / slowRatio), 0.98f, speed);
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: mux done, read %llu/%llu bytes at +%lld ms",
           static_cast<unsigned long long>(runningBytes), static_cast<unsigned long long>(totalBytes), ElapsedMs(muxStart));
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "MFC: mux written packets=%llu video=%llu firstPts=%lld lastPts=%lld firstDur=%lld firstDts=%lld lastDts=%lld "
           "dtsDelta=%lld dtsBad=%llu lastDur=%lld firstTb=%d/%d outTb=%d/%d",
           static_cast<unsigned long long>(written), static_cast<unsigned long long>(videoWritten),
           static_cast<long long>(firstPts == INT64_MAX ? 0 : firstPts), static_cast<long long>(lastPts == INT64_MIN ? 0 : lastPts),
           static_cast<long long>(firstDur), static_cast<long long>(firstDts == INT64_MAX ? 0 : firstDts),
           static_cast<long long>(lastDts == INT64_MIN ? 0 : lastDts), static_cast<long long>(dtsDelta),
           static_cast<unsigned long long>(dtsBad), static_cast<long long>(lastDur), firstTb.num, firstTb.den, outTb.num,
           outTb.den);
  return state.load() == 0;
}
