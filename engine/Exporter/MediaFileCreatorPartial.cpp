// A playable "<name>_partial" file made from the finished segments of an interrupted export,
// without any encoder: streams from the stream template, packets from the segments.
#include "Exporter/MediaFileCreator.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Base/FileNameValidation.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/EncoderConfig.h"
#include "Exporter/SubtitleReader.h"

// The suffix goes before the extension, in the same folder: /out/clip.mp4 becomes
// /out/clip_partial.mp4. A name without an extension gets no trailing dot.
std::string MediaFileCreator::PartialFilePath(const std::string& path) {
  std::string extension = FileOperations::GetExtension(FileOperations::GetFileName(path));
  std::string name = FileOperations::GetBaseName(path) + "_partial";
  if (!extension.empty()) name += "." + extension;
  return FileOperations::GetParentFolder(path) + "/" + name;
}

// Gives an empty string when the folder has no segment of this kind, which callers use as the test
// for its presence.
std::string MediaFileCreator::FirstSegmentPath(const std::string& folder, StreamKind kind) {
  std::vector<std::pair<int, std::string>> list;
  CollectSegmentPaths(folder, kind, list);
  return list.empty() ? std::string() : list.front().second;
}

// Tells whether a partial file is possible without creating anything. Video segments decide if
// there are any, audio segments otherwise. One complete segment in the unbroken run from the start
// is enough; errors and exceptions count as no.
bool MediaFileCreator::CanCreatePartialFromSegments(const std::string& path) {
  try {
    const std::string folder = path + ".segs";
    if (!FileOperations::Exists(folder)) return false;
    const StreamKind kind = FirstSegmentPath(folder, StreamKind::Video).empty() ? StreamKind::Audio : StreamKind::Video;
    std::vector<std::pair<int, std::string>> list;
    CollectSegmentPaths(folder, kind, list);
    if (list.empty()) return false;
    std::vector<bool> complete;
    for (size_t i = 0; i < list.size(); ++i) {
      SegmentFile file;
      if (!file.OpenRead(list[i].second, kind, list[i].first)) break;
      const SegmentValidation v = file.ValidateFast();
      if (!v.valid) break;
      // An unfinished segment is accepted as the last one alone. For complete, complete, damaged,
      // the loop ends with two entries and the answer is yes.
      if (!v.complete && i + 1 != list.size()) break;
      complete.push_back(v.complete);
    }
    if (complete.empty()) return false;
    for (bool c : complete) {
      if (c) return true;
    }
    // Reached when the list is a single unfinished segment, because an unfinished one ahead of
    // others ends the loop above. It is usable if the tail check finds data beyond the header.
    SegmentFile last;
    if (!last.OpenRead(list.back().second, kind, list.back().first)) return false;
    const SegmentValidation v = last.ValidateTailBoundary();
    return v.valid && !v.complete && v.dataEnd > SegmentFile::kHeaderSize;
  } catch (...) {
    return false;
  }
}

// timeBase is written on success alone, so a caller trying several files keeps its value on
// failure. An unreadable file, one with nothing after the header and an unusable time base all
// give false.
bool MediaFileCreator::ReadFirstPacketTimeBase(const std::string& path, StreamKind kind, AVRational& timeBase) {
  if (path.empty()) return false;
  try {
    SegmentFile file;
    if (!file.OpenRead(path, kind, 0)) return false;
    // Only what was written whole is read (see SegmentsAreAnnexB).
    const SegmentValidation written = file.ValidateTailBoundary();
    if (!written.valid || written.dataEnd <= SegmentFile::kHeaderSize) return false;
    if (!file.PrepareRead(written.dataEnd)) return false;
    AVPacket* packet = file.Read();
    if (packet == nullptr) return false;
    const bool ok = packet->time_base.num >= 1 && packet->time_base.den > 0;
    if (ok) timeBase = packet->time_base;
    // Freed on both outcomes, after the time base has been copied out.
    FreeAVPacket(&packet);
    return ok;
  } catch (...) {
    return false;
  }
}

// Goes from the last segment back to the first, so a last segment without a whole packet falls
// back to the one before it. The time base found is used for the whole stream.
bool MediaFileCreator::FindSegmentTimeBase(const std::string& folder, StreamKind kind, AVRational& timeBase) {
  std::vector<std::pair<int, std::string>> list;
  CollectSegmentPaths(folder, kind, list);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (ReadFirstPacketTimeBase(it->second, kind, timeBase)) return true;
  }
  return false;
}

// Returns -1 if there is no cache or it cannot be opened, 0 if the cache holds no usable video,
// and otherwise the end of the kept video in milliseconds. With vNextPts 450000 and a time base of
// 1/90000 that is 5000.
int64_t MediaFileCreator::CachedVideoEndMs(const std::string& outputPath) {
  // A read-only open still makes a missing folder: none is asked for when there is none.
  if (outputPath.empty() || !FileOperations::Exists(SegmentFolderPath(outputPath))) return -1;
  try {
    MultiSegmentContext cache;
    if (!cache.Open(outputPath, MultiSegmentContext::READ, SegmentCacheOptions())) return -1;
    const MultiSegmentContext::ResumePoint resume = cache.GetResumePoint();
    if (resume.vSeg <= 0) return 0;
    AVRational tb{0, 0};
    if (!FindSegmentTimeBase(cache.GetFolder(), StreamKind::Video, tb) || tb.num <= 0 || tb.den <= 0) return 0;
    return std::max<int64_t>(0, std::llround(static_cast<double>(resume.vNextPts) * tb.num / tb.den * 1000.0));
  } catch (...) {
    return -1;
  }
}

int64_t ExportKeptVideoMs(const std::string& outputPath) { return MediaFileCreator::CachedVideoEndMs(outputPath); }

// Unlike CachedVideoEndMs it reads the session's open segments and returns -1 for each case
// without a usable end. The mux takes a negative value as no limit.
int64_t MediaFileCreator::VideoSegmentsEndMs() {
  if (!segments) return -1;
  const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
  if (resume.vSeg <= 0) return -1;
  AVRational tb{0, 0};
  if (!FindSegmentTimeBase(segments->GetFolder(), StreamKind::Video, tb) || tb.num <= 0 || tb.den <= 0) return -1;
  return std::llround(static_cast<double>(resume.vNextPts) * tb.num / tb.den * 1000.0);
}

// End position on the source timeline for the last progress report. It takes the video end, then
// the furthest audio track, then the planned duration. With startMs 2000, a video end of 6000 and
// a ratio of 2 the result is 5000. It needs the open segments, so it has to run before
// ReleaseSession.
int64_t MediaFileCreator::TimelineEndMs() {
  double end = static_cast<double>(VideoSegmentsEndMs());
  if (end < 0 && segments) {
    const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
    AVRational tb{0, 0};
    if (resume.aSeg > 0 && !resume.trackPts.empty() && FindSegmentTimeBase(segments->GetFolder(), StreamKind::Audio, tb)) {
      int64_t largest = INT64_MIN;
      for (const auto& [track, pts] : resume.trackPts) largest = std::max(largest, pts);
      end = static_cast<double>(largest) * tb.num / tb.den * 1000.0;
    }
  }
  if (end <= 0) end = static_cast<double>(durationMs);
  return std::llround(static_cast<double>(startMs) + end / slowRatio);
}

// Blocks until the file is made or has failed, because the thread is joined right after it starts.
// It refuses to run while another pass is active, since it replaces the session's configuration
// and segments.
bool MediaFileCreator::CreateFileFromSegments(std::shared_ptr<EncoderConfig> configuration,
                                              SubtitleSourceCallback callback, std::string* createdPath) {
  if (createdPath != nullptr) createdPath->clear();
  if (!configuration) return false;
  if (!IsFinished()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: CreateFileFromSegments rejected (thread is running)");
    return false;
  }
  ReleaseSession();
  config = std::move(configuration);
  ResetForPass();
  // No encoder feeds this pass, so both streams count as finished from the start. These flags are
  // set after ResetForPass so that the reset cannot undo them.
  videoFinished = audioFinished = true;
  createFileMode = true;
  subtitleSourceCallback = std::move(callback);
  useHeaderScratch = false;
  previewWanted = false;
  previewDone = true;
  {
    std::lock_guard<std::mutex> lock(rateMutex);
    rateCounter.Reset();
    rateStart = std::chrono::steady_clock::now();
    ratePackets = 0;
    rateBegun = false;
  }
  TimeKey rangeStart;
  durationMs = std::llround(config->GetExportRange(&rangeStart).Value());
  startMs = std::llround(rangeStart.Value());
  slowRatio = config->GetSlowMotionRatio().Value();
  // Written as a negated test so that NaN is replaced as well as zero and negative values;
  // slowRatio is a divisor in the progress and timeline code.
  if (!(slowRatio > 0.0)) slowRatio = 1.0;
  outputPath = WrittenOutputPath(*config);
  // Run on both ways out after the setup, so that create-file mode does not leak into a later
  // export.
  auto finish = [this] {
    createFileMode = false;
    subtitleSourceCallback = nullptr;
    config.reset();
  };
  if (!OpenSegmentsForCreateFile(outputPath)) {
    finish();
    return false;
  }
  SecureThread::Start("MediaFileCreator CreatePartialFile");
  SecureThread::Join();
  // state alone is not enough: the path must be set and the file must be on disk before the caller
  // is given a path.
  const bool success = state.load() == 0 && !createdFilePath.empty() && FileOperations::Exists(createdFilePath);
  if (createdPath != nullptr) *createdPath = success ? createdFilePath : std::string();
  finish();
  return success;
}

// The folder is tested before opening, because even a read-only open would create a missing one.
bool MediaFileCreator::OpenSegmentsForCreateFile(const std::string& path) {
  if (!FileOperations::Exists(path + ".segs")) {
    SetErrorText("no segment folder to create file");
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: create-file no segment folder %s.segs", path.c_str());
    return false;
  }
  SegmentCacheOptions options;
  options.segmentMs = static_cast<int64_t>(segmentLengthMs.Value());
  options.checkpointIntervalMs = 5000;
  segmentOptions = options;
  outputPath = path;
  segments = std::make_unique<MultiSegmentContext>();
  if (segments->Open(path, MultiSegmentContext::READ, options)) {
    const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file segments=%s vSeg=%d aSeg=%d vNextPts=%lld",
             segments->GetFolder().c_str(), resume.vSeg, resume.aSeg, static_cast<long long>(resume.vNextPts));
    return true;
  }
  state = 3;
  // The error text is copied while the context still exists; the reset below destroys it.
  SetErrorText(segments->LastError());
  LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file open segments failed folder=%s err=%s",
           segments->GetFolder().c_str(), segments->LastError().c_str());
  segments.reset();
  return false;
}

// Path must not name an existing file that matters, because a failed open removes whatever is
// there. createdFilePath is set after a successful open alone, so later cleanup deletes nothing
// but this export's own file.
bool MediaFileCreator::OpenCreateFileOutput(const std::string& path, const SubtitleSources& subtitles) {
  ReleaseOutput();
  createdFilePath.clear();
  // Clears what an earlier attempt left behind. Without it the second name could open well and the
  // mux would still report failure, as it judges success by state being 0.
  state = 0;
  remuxFailed = false;
  SetErrorText(std::string());
  try {
    if (OpenAVFormatCtx(path, subtitles)) {
      createdFilePath = path;
      return true;
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file open output failed path=%s err=%s", path.c_str(), e.what());
    SetErrorTextIfEmpty(e.what());
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file open output failed path=%s err=unknown", path.c_str());
    SetErrorTextIfEmpty("open output file failed");
  }
  ReleaseOutput();
  createdFilePath.clear();
  if (FileOperations::Exists(path)) FileOperations::Remove(path);
  return false;
}

// Tries the plain partial name if it is free, then the name that FileCreatable puts into its
// argument.
bool MediaFileCreator::OpenCreateFileOutputWithFallback(const std::string& path, const SubtitleSources& subtitles) {
  const std::string first = PartialFilePath(path);
  // Never write over a file this export did not make: a taken name gives the next free one.
  if (!FileOperations::Exists(first) && OpenCreateFileOutput(first, subtitles)) return true;
  std::string free = first;
  const int code = FileOperations::FileCreatable(free, true, 0);
  // An unchanged name means there is no alternative to try, which also covers a first name that
  // was free but failed to open. An error text from that attempt is kept.
  if (code != 0 || free == first) {
    SetErrorTextIfEmpty("cannot create output file");
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file output not creatable path=%s (FileCreatable=%d)", first.c_str(),
             code);
    return false;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file output occupied, fallback to %s", free.c_str());
  return OpenCreateFileOutput(free, subtitles);
}

// Closes the output after a successful mux. Subtitle temporary files are removed on success and
// kept on failure.
bool MediaFileCreator::FinalizeCreateFile(bool muxed) {
  if (!muxed || outCtx == nullptr) return false;
  // Computed first, because ReleaseSession below gives up the segments it reads from.
  const int64_t end = TimelineEndMs();
  subtitleReaders.clear();
  const bool finalizedOutput = FinalizeOutput();
  ReleaseSession();
  const bool finalized = finalizedOutput && state.load() == 0;
  if (finalized) {
    progress = 1.0f;
    CallProgress(end, 1.0f, fps.load() > 0.0f ? fps.load() : EncodeSpeed());
    RemoveSubtitleTempFiles();
  } else {
    SetErrorTextIfEmpty("create file failed");
    if (!subtitleTempFiles.empty()) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preserve %zu subtitle temporary file(s) after finalization failure",
               subtitleTempFiles.size());
    }
  }
  return finalized;
}

// Opens the output, muxes and finalizes. Success returns from inside the try block; each failure,
// thrown or reported, falls through to the cleanup at the end. state becomes 3 if the output
// cannot be opened and 5 for later failures.
void MediaFileCreator::CreateFileRun() {
  const auto began = std::chrono::steady_clock::now();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file begin segments=%s",
           segments ? segments->GetFolder().c_str() : "(none)");
  SubtitleSources sources;
  try {
    if (!OpenCreateFileOutputWithFallback(outputPath, sources)) {
      state = 3;
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file cannot open output (%s)", ErrorMessage().c_str());
    } else {
      const bool muxed = MuxSegmentsToFile();
      if (muxed && FinalizeCreateFile(muxed) && state.load() == 0) {
        LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file done -> %s +%lld ms", createdFilePath.c_str(),
                 ElapsedMs(began));
        return;
      }
      // Fills in a general message if no earlier step left one, so a specific mux error survives.
      SetErrorTextIfEmpty("create file failed");
      state = 5;
    }
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file threw: %s", e.what());
    SetErrorTextIfEmpty(e.what());
    state = 5;
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file threw (unknown)");
    SetErrorTextIfEmpty("create file failed");
    state = 5;
  }
  // The readers go first, then the output, so that the file is closed before it is removed.
  subtitleReaders.clear();
  ReleaseOutput();
  // The path is empty after a failed open, so nothing is removed in that case. The second Exists
  // call also catches a removal that reported success but left the file in place.
  if (!createdFilePath.empty() && FileOperations::Exists(createdFilePath)) {
    if (!FileOperations::Remove(createdFilePath) || FileOperations::Exists(createdFilePath)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: failed to remove incomplete partial output: %s", createdFilePath.c_str());
    }
  }
  if (!subtitleTempFiles.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preserve %zu subtitle temporary file(s) after create-file failure",
             subtitleTempFiles.size());
  }
  // FinalizeCreateFile may have released the session already when it failed, so this can be the
  // second call in one run.
  ReleaseSession();
  LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file failed (%s)", ErrorMessage().c_str());
}
