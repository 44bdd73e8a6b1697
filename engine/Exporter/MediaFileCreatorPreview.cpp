// The preview file: the first whole GOPs (about 7 s) of the output, written from copies of the
// packets that go into the segment cache, so it needs no encoding of its own.
#include "Exporter/MediaFileCreator.h"

#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Encoder/EncoderConfig.h"
#include "Exporter/ApngCheck.h"

namespace {

// Stands for "time unknown" in the millisecond fields. It is a sentinel, so code tests for it
// before subtracting or ordering times.
constexpr int64_t kNone = INT64_MIN;

bool PreviewValidTb(const AVRational& tb) { return tb.num > 0 && tb.den > 0; }

// Zero means endless repeat for these muxers; the APNG muxer takes it under another option name.
// For other formats the dictionary stays null, which avformat_write_header accepts.
void SetAnimationOptions(MEDIA_FORMAT format, AVDictionary** options) {
  if (format == MEDIA_FORMAT_GIF || format == MEDIA_FORMAT_WEBP || format == MEDIA_FORMAT_AVIF) {
    av_dict_set(options, "loop", "0", 0);
  } else if (format == MEDIA_FORMAT_APNG) {
    av_dict_set(options, "plays", "0", 0);
  }
}

}  // namespace

// With base name clip, extension mp4 and folder out, attempt 0 gives out/clip.preview.mp4 and
// attempt 1 gives out/clip.preview_2.mp4. An empty target gives an empty name, which callers take
// as "no preview possible".
std::string MediaFileCreator::PreviewPath(const std::string& target, int attempt) {
  if (target.empty()) return std::string();
  std::string name = FileOperations::GetBaseName(target) + ".preview";
  if (attempt > 0) name += "_" + std::to_string(attempt + 1);
  std::string extension = FileOperations::GetExtension(target);
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (!extension.empty()) name += "." + extension;
  const std::string folder = FileOperations::GetParentFolder(target);
  return folder.empty() ? name : folder + "/" + name;
}

// Success means the file is gone, so a path that never existed also returns true. The pause falls
// between tries and not after the last: three attempts sleep 200 ms at most.
bool MediaFileCreator::RemoveFileWithRetry(const std::string& path, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    bool removed = false;
    try {
      removed = FileOperations::Remove(path);
    } catch (...) {
      removed = false;
    }
    if (removed || !FileOperations::Exists(path)) return true;
    if (i + 1 < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Walks the same three names BeginPreview may choose, so the two loop bounds must change together.
// A file that cannot be removed is not counted, and an exception ends the walk with the count
// reached so far.
int MediaFileCreator::CleanupPreviews(const std::string& target) {
  int removed = 0;
  try {
    for (int n = 0; n < 3; ++n) {
      const std::string name = PreviewPath(target, n);
      if (!name.empty() && FileOperations::Exists(name) && RemoveFileWithRetry(name, 3)) ++removed;
    }
  } catch (...) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview cleanup failed target=%s", target.c_str());
  }
  if (removed > 0) LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview cleanup target=%s removed=%d", target.c_str(), removed);
  return removed;
}

// Returns 0 for a missing file, one that cannot be opened, and one that states no duration.
int64_t MediaFileCreator::PreviewDurationMs(const std::string& path) {
  if (path.empty() || !FileOperations::Exists(path)) return 0;
  AVFormatContext* input = nullptr;
  const int opened = OpenLocalMediaInput(&input, path);
  if (opened < 0) return 0;
  int64_t result = 0;
  // The container duration is in AV_TIME_BASE units, so 7000000 gives 7000 ms. An unknown duration
  // is negative and falls through to the longest stream.
  if (input->duration >= 1) {
    result = input->duration * 1000 / AV_TIME_BASE;
  } else {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVStream* stream = input->streams[i];
      if (stream->duration > 0 && PreviewValidTb(stream->time_base))
        result = std::max(result, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
    }
  }
  avformat_close_input(&input);
  return result;
}

// The queue owns its clones, so they must be freed before the container is cleared.
void MediaFileCreator::ReleasePendingPackets() {
  for (auto& entry : pendingPackets) av_packet_free(&entry.second);
  pendingPackets.clear();
}

// Takes packets from WriteVideoPackets and WriteAudioPacket after the cache has them. The caller
// keeps its packet, as only a clone is changed or queued.
void MediaFileCreator::FeedPreview(const AVPacket* packet) {
  if (!previewWanted || previewDone || packet == nullptr || outCtx == nullptr) return;
  if (packet->stream_index < 0 || static_cast<unsigned>(packet->stream_index) >= outCtx->nb_streams) return;
  const AVStream* stream = outCtx->streams[packet->stream_index];
  if (stream->codecpar == nullptr) return;
  const bool isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  // The pts is read in the output stream's time base, so packets must already be in it: 180000 at
  // 1/90000 gives 2000 ms.
  int64_t ms = kNone;
  if (packet->pts != AV_NOPTS_VALUE && PreviewValidTb(stream->time_base))
    ms = static_cast<int64_t>(static_cast<double>(packet->pts) * stream->time_base.num / stream->time_base.den * 1000.0);
  if (previewCtx == nullptr) {
    // A preview with video must open on a keyframe or its first pictures could not be decoded;
    // audio arriving earlier is dropped. A known time is required because it becomes the preview's
    // zero point.
    const bool mayStart = ((hasVideoStream && isVideo && isKey) || (!hasVideoStream && !isVideo)) && ms != kNone;
    if (!mayStart) return;
    previewStartMs = ms;
    if (!BeginPreview()) return;
  }
  const int64_t rel = ms == kNone || previewStartMs == kNone ? kNone : ms - previewStartMs;
  // The stop comes before the packet is written, so the keyframe that opens the next GOP stays
  // out. With a target of 7000 and keyframes at 0, 3000, 6000 and 9000 ms, the preview ends at
  // 9000. Without video there is no GOP to complete, and the first packet at or past the target
  // ends it.
  if (rel != kNone && rel >= previewTargetMs && (!hasVideoStream || (isVideo && isKey))) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview reach %lld ms (rel=%lld ms, gopBoundary=%d), stop",
             static_cast<long long>(previewTargetMs), static_cast<long long>(rel), hasVideoStream ? 1 : 0);
    previewCutoffMs = rel;
    FinishPreview();
    return;
  }
  if (!previewOverCap) {
    // Guards against very long GOPs: past the cap nothing more is written, and the context stays
    // open until a keyframe or the end of the run closes it.
    if (rel != kNone && rel > previewHardCapMs) {
      previewOverCap = true;
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview over hard cap %lld ms (rel=%lld ms), wait next keyframe to stop",
               static_cast<long long>(previewHardCapMs), static_cast<long long>(rel));
      return;
    }
    if (previewStreamMap.count(packet->stream_index) == 0) return;
    AVPacket* clone = av_packet_clone(packet);
    if (clone == nullptr) return;
    if (isVideo) {
      // Audio trails the newest picture by one second: video at 3000 ms releases audio below 2000.
      // What is still queued can be cut by FinishPreview to match the last picture.
      if (WritePreviewPacket(clone, true, rel) && previewLastVideoMs != kNone) FlushPreviewAudio(previewLastVideoMs - 1000);
    } else {
      pendingPackets.emplace_back(rel, clone);
      if (previewLastVideoMs != kNone) FlushPreviewAudio(previewLastVideoMs - 1000);
      // Bounds the queue when no video moves the release point, as in audio-only output. With the
      // front at 500 ms the bound is 501, so the oldest packet goes out and later ones stay.
      if (pendingPackets.size() > 200) FlushPreviewAudio(pendingPackets.front().first + 1);
    }
    return;
  }
  if (isVideo && isKey) FinishPreview();
}

// Writes queued audio in arrival order up to, but not including, the bound. A packet without a
// time cannot be compared and goes out at once.
void MediaFileCreator::FlushPreviewAudio(int64_t boundMs) {
  while (!pendingPackets.empty()) {
    auto [time, packet] = pendingPackets.front();
    if (time != kNone && time >= boundMs) return;
    // Popped before the write because WritePreviewPacket frees the packet, and on failure it also
    // runs FinishPreview, which empties this queue. For the same reason the loop must stop on
    // false.
    pendingPackets.pop_front();
    if (!WritePreviewPacket(packet, false, time)) return;
  }
}

// Takes ownership of the packet on every path. A stream with no counterpart in the preview is
// dropped but returns true, so the caller carries on; false means no preview is open or the write
// failed.
bool MediaFileCreator::WritePreviewPacket(AVPacket* packet, bool isVideo, int64_t relMs) {
  if (packet == nullptr || previewCtx == nullptr) {
    av_packet_free(&packet);
    return false;
  }
  auto mapped = previewStreamMap.find(packet->stream_index);
  if (mapped == previewStreamMap.end()) {
    av_packet_free(&packet);
    return true;
  }
  const AVStream* target = previewCtx->streams[mapped->second];
  // Read from the stream at each write, since avformat_write_header may replace the time base
  // requested in BeginPreview.
  const AVRational tb = target->time_base;
  if (PreviewValidTb(tb) && av_cmp_q(tb, packet->time_base) != 0) {
    if (PreviewValidTb(packet->time_base)) av_packet_rescale_ts(packet, packet->time_base, tb);
    packet->time_base = tb;
  }
  if (previewStartMs != kNone && PreviewValidTb(tb)) {
    // Moves the preview's start to zero: a start of 12000 ms at 1/90000 subtracts 1080000. Both
    // timestamps move equally, which keeps the gap between decoding and display order.
    const int64_t offset = av_rescale_q(previewStartMs, AVRational{1, 1000}, tb);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= offset;
  }
  if (isVideo && packet->duration < 1 && config && tb.num > 0) {
    const double rate = FrameRate();
    if (rate > 0.0) {
      // One frame's length in ticks, rounded: 25 fps at 1/90000 gives 3600.
      const int64_t d = static_cast<int64_t>(tb.den / (rate * tb.num) + 0.5);
      if (d > 0) packet->duration = d;
    }
  }
  packet->stream_index = mapped->second;
  packet->pos = -1;
  // Kept for the log, because av_interleaved_write_frame takes over the packet's data and leaves
  // it blank.
  const int64_t pts = packet->pts;
  const int64_t dts = packet->dts;
  const AVRational packetTb = packet->time_base;
  const int ret = av_interleaved_write_frame(previewCtx, packet);
  av_packet_free(&packet);
  if (ret < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "MFC: preview write packet failed (stream=%d pts=%lld dts=%lld tb=%d/%d) -> give up preview", mapped->second,
             static_cast<long long>(pts), static_cast<long long>(dts), packetTb.num, packetTb.den);
    // FinishPreview keeps a file only when this value is above 0, so it is reset before the call.
    previewLastMs = -1;
    FinishPreview();
    return false;
  }
  if (relMs != kNone && relMs > previewLastMs) previewLastMs = relMs;
  // Keeps the highest time, not the latest: with reordered frames a packet's pts can be lower than
  // the one before.
  if (isVideo && relMs != kNone && (previewLastVideoMs == kNone || relMs > previewLastVideoMs)) previewLastVideoMs = relMs;
  return true;
}

// Needs outCtx with its streams and previewStartMs already set. If no name works it sets
// previewDone, so FeedPreview ignores later packets instead of trying again for each.
bool MediaFileCreator::BeginPreview() {
  const std::string base = !targetPath.empty() ? targetPath : config ? config->GetOutputPath() : std::string();
  CleanupPreviews(base);
  const MEDIA_FORMAT format = config ? config->GetFormat() : MEDIA_FORMAT_MP4;
  for (int n = 0; n < 3 && previewCtx == nullptr; ++n) {
    const std::string name = PreviewPath(base, n);
    if (name.empty()) break;
    if (FileOperations::Exists(name) && !RemoveFileWithRetry(name, 3)) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview %s in use, try next name", name.c_str());
      continue;
    }
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, nullptr, name.c_str()) < 0 || context == nullptr) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview cannot deduce output format: %s", name.c_str());
      // Ends the loop, unlike the other failures: the remaining names have the same extension and
      // would be deduced the same way.
      break;
    }
    std::map<int, int> map;
    int videoSource = -1;
    bool copied = true;
    for (unsigned i = 0; i < outCtx->nb_streams; ++i) {
      const AVStream* source = outCtx->streams[i];
      if (source->codecpar == nullptr) continue;
      const AVMediaType type = source->codecpar->codec_type;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
      AVStream* stream = avformat_new_stream(context, nullptr);
      if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview cannot copy stream %u", i);
        copied = false;
        break;
      }
      stream->codecpar->codec_tag = OutputCodecTag(context, stream->codecpar->codec_id);
      stream->time_base = source->time_base;
      stream->avg_frame_rate = source->avg_frame_rate;
      av_dict_copy(&stream->metadata, source->metadata, 0);
      // Indexes can differ once a stream is skipped: video 0, subtitles 1 and audio 2 become 0 to
      // 0 and 2 to 1.
      map[static_cast<int>(i)] = stream->index;
      if (type == AVMEDIA_TYPE_VIDEO && videoSource < 0) videoSource = static_cast<int>(i);
    }
    if (!copied || map.empty()) {
      avformat_free_context(context);
      continue;
    }
    const bool hasFile = (context->oformat->flags & AVFMT_NOFILE) == 0;
    if (hasFile && avio_open(&context->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview cannot open output file: %s", name.c_str());
      avformat_free_context(context);
      continue;
    }
    AVDictionary* options = nullptr;
    SetAnimationOptions(format, &options);
    if (avformat_write_header(context, &options) < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview write header failed: %s", name.c_str());
      av_dict_free(&options);
      if (hasFile) avio_closep(&context->pb);
      avformat_free_context(context);
      FileOperations::Remove(name);
      continue;
    }
    av_dict_free(&options);
    // The members are set only after the header is written, so a non-null previewCtx means packets
    // can be accepted. It also ends the loop.
    previewCtx = context;
    previewFile = name;
    previewStreamMap = map;
    previewVideoSource = videoSource;
  }
  if (previewCtx != nullptr) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview begin %s (target %lld ms, base %lld ms, videoSrc=%d)",
             previewFile.c_str(), static_cast<long long>(previewTargetMs), static_cast<long long>(previewStartMs),
             previewVideoSource);
    return true;
  }
  previewDone = true;
  LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview cannot create output file for %s", base.c_str());
  return false;
}

// Run calls this after its loop too, which closes the preview of an output shorter than the
// target. previewDone is set first because a failed write during the flush below calls back into
// this method.
void MediaFileCreator::FinishPreview() {
  if (previewDone) return;
  previewDone = true;
  if (previewCtx == nullptr) return;
  // Audio at or past the last picture is left in the queue and freed. Without video the bound is
  // the time at which the target was reached.
  FlushPreviewAudio(previewLastVideoMs != kNone ? previewLastVideoMs : previewCutoffMs);
  ReleasePendingPackets();
  // A null packet drains what the muxer still holds for interleaving before the trailer.
  av_interleaved_write_frame(previewCtx, nullptr);
  const int ret = av_write_trailer(previewCtx);
  if ((previewCtx->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&previewCtx->pb);
  avformat_free_context(previewCtx);
  previewCtx = nullptr;
  previewStreamMap.clear();
  previewVideoSource = -1;
  // A preview whose packets all sit at 0 ms has no length and is removed like a failed one.
  const bool ok = ret >= 0 && previewLastMs > 0;
  // Works on the finished file, so it must follow the trailer and the close.
  if (ok && config && config->GetFormat() == MEDIA_FORMAT_APNG) ApngRepair(previewFile);
  if (ok) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview done %s (%lld ms, whole GOPs)", previewFile.c_str(),
             static_cast<long long>(previewLastMs));
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preview failed ret=%d lastMs=%lld, remove %s", ret,
             static_cast<long long>(previewLastMs), previewFile.c_str());
    RemoveFileWithRetry(previewFile, 3);
  }
  previewLastMs = -1;
  previewLastVideoMs = kNone;
  previewCutoffMs = INT64_MAX;
}
