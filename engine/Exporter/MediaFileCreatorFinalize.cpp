// The end of a pass: trailer, close, validation by reopening, the staged commit, and whether the
// segment cache is removed or kept for a later resume.
#include "Exporter/MediaFileCreator.h"

#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/EncoderConfig.h"
#include "Exporter/ApngCheck.h"
#include "Exporter/SubtitleReader.h"

namespace {

// Ends an export pass and decides what survives it. ProcessEnd sets the order: stop the encoders,
// stamp late ends into the segment cache, finalize and reopen the output, free the context, rename
// the file onto its target, then keep or drop the cache. The steps share state, where 0 and 2
// count as not failed and 5 marks a failure, along with remuxFailed and outputFinalized. A failed
// step records its error and lets the remaining closing work run, so handles are still released.
// ClearEncodeStateForGif later drops what a GIF first stage left behind.
bool HasFile(const AVFormatContext* context) {
  return context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0;
}

// Each comparison adds 0 or 1; other types, such as data streams, count nowhere. It runs on the
// muxing context and on the reopened file, which makes the two sets of numbers comparable.
void CountStreams(const AVFormatContext* context, int& video, int& audio, int& subtitle) {
  video = audio = subtitle = 0;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* parameters = context->streams[i]->codecpar;
    if (parameters == nullptr) continue;
    video += parameters->codec_type == AVMEDIA_TYPE_VIDEO;
    audio += parameters->codec_type == AVMEDIA_TYPE_AUDIO;
    subtitle += parameters->codec_type == AVMEDIA_TYPE_SUBTITLE;
  }
}

}  // namespace

// The result is a copy, so it outlives the context: ProcessEnd removes or renames the file after
// avformat_free_context.
std::string MediaFileCreator::WrittenPath() const {
  // Before the staged output exists the context carries the target's name but wrote nothing
  // there: a file at that name is not ours to verify or remove.
  if (outCtx == nullptr || outCtx->url == nullptr || !outputFileOpened_) return std::string();
  return outCtx->url;
}

// Does not stop the caller, so one run may record several failures, each logged. The text goes
// through SetErrorTextIfEmpty so that a first cause is not replaced by its consequences. A
// negative code appends FFmpeg's description.
void MediaFileCreator::FinalizeFailed(const std::string& message, int code) {
  std::string text = message;
  if (code < 0) {
    char error[64] = {0};
    av_strerror(code, error, sizeof(error));
    if (error[0] != '\0') text += std::string(": ") + error;
  }
  SetErrorTextIfEmpty(text);
  state = 5;
  remuxFailed = true;
  LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: output finalize failed: %s", text.c_str());
}

// A second call after success returns at once, because a context takes its trailer only once. The
// result comes from state, not from a single step, so a failure recorded before the call also
// gives false.
bool MediaFileCreator::FinalizeOutput() {
  if (outputFinalized) return true;
  if (outCtx == nullptr) {
    FinalizeFailed("no output context", 0);
    return false;
  }
  const std::string written = WrittenPath();
  const bool hasFile = HasFile(outCtx);
  int videoStreams = 0;
  int audioStreams = 0;
  int subtitleStreams = 0;
  CountStreams(outCtx, videoStreams, audioStreams, subtitleStreams);
  bool packetsOk = true;
  if (packetsWritten == 0) {
    FinalizeFailed("mux wrote no packets", 0);
    packetsOk = false;
  } else {
    // A declared stream that received nothing fails the output even when others are full: 500
    // video packets beside 0 audio packets for a declared audio stream turn packetsOk false.
    if (videoStreams > 0 && videoPacketsWritten == 0) {
      FinalizeFailed("output has a video stream but no video packet was written", 0);
      packetsOk = false;
    }
    if (audioStreams > 0 && audioPacketsWritten == 0) {
      FinalizeFailed("output has an audio stream but no audio packet was written", 0);
      packetsOk = false;
    }
    if (subtitleStreams > 0 && subtitlePacketsWritten == 0) {
      FinalizeFailed("output has a subtitle stream but no subtitle packet was written", 0);
      packetsOk = false;
    }
  }
  if (packetsOk) {
    // The null packet makes the interleaver write what it still holds, which must precede the
    // trailer. The trailer is attempted even if this flush fails.
    int ret = av_interleaved_write_frame(outCtx, nullptr);
    if (ret < 0) FinalizeFailed("mux flush failed", ret);
    ret = av_write_trailer(outCtx);
    if (ret < 0) FinalizeFailed("mux write trailer failed", ret);
  }
  if (hasFile) {
    // Closing writes out buffered bytes and can itself fail, so the size on disk is read only
    // afterwards. avio_closep also nulls pb, which keeps ProcessEnd from closing it twice.
    if (outCtx->pb != nullptr) {
      const int ret = avio_closep(&outCtx->pb);
      if (ret < 0) FinalizeFailed("output close failed", ret);
    } else {
      FinalizeFailed("output file handle is missing", 0);
    }
    try {
      if (written.empty() || !std::filesystem::exists(written)) {
        FinalizeFailed("output file was not created", 0);
      } else if (std::filesystem::file_size(written) == 0) {
        FinalizeFailed("output file is empty", 0);
      }
    } catch (const std::filesystem::filesystem_error& e) {
      FinalizeFailed(std::string("cannot verify output file: ") + e.what(), 0);
    } catch (...) {
      FinalizeFailed("cannot verify output file", 0);
    }
  }
  // Formats with AVFMT_NOFILE have nothing to reopen and are judged by their packets and trailer
  // alone.
  if (hasFile && (state.load() == 0 || state.load() == 2)) {
    std::string reason;
    if (!ValidateOutput(written, videoStreams, audioStreams, subtitleStreams, videoPacketsWritten, audioPacketsWritten,
                        subtitlePacketsWritten, reason)) {
      FinalizeFailed(reason, 0);
    }
  }
  outputFinalized = state.load() == 0 || state.load() == 2;
  if (outputFinalized) {
    const long long size = hasFile ? static_cast<long long>(FileOperations::GetFileSize(written)) : -1;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: output finalized packets=%llu video=%llu audio=%llu size=%lld path=%s",
             static_cast<unsigned long long>(packetsWritten), static_cast<unsigned long long>(videoPacketsWritten),
             static_cast<unsigned long long>(audioPacketsWritten), size, written.c_str());
  }
  return outputFinalized;
}

// Losing all video or all audio fails the check; other differences in the counts are only logged.
// Expected V/A/S 1/2/1 with 1/1/0 found passes with a warning, while expected 1/1/0 with 1/0/0
// found fails. Each false return sets reason.
bool MediaFileCreator::ValidateOutput(const std::string& path, int videoStreams, int audioStreams, int subtitleStreams,
                                      uint64_t videoPackets, uint64_t audioPackets, uint64_t subtitlePackets,
                                      std::string& reason) {
  reason.clear();
  if (path.empty()) {
    reason = "output validation failed: empty path";
    return false;
  }
  try {
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) {
      reason = "output validation failed: file missing or empty";
      return false;
    }
  } catch (const std::filesystem::filesystem_error& e) {
    reason = std::string("output validation failed: ") + e.what();
    return false;
  }
  if (videoStreams > 0 && videoPackets == 0) {
    reason = "output validation failed: expected video packets were not written";
    return false;
  }
  if (audioStreams > 0 && audioPackets == 0) {
    reason = "output validation failed: expected audio packets were not written";
    return false;
  }
  if (subtitleStreams > 0 && subtitlePackets == 0) {
    reason = "output validation failed: expected subtitle packets were not written";
    return false;
  }
  AVFormatContext* input = nullptr;
  const int opened = OpenLocalMediaInput(&input, path);
  if (opened < 0) {
    reason = "output validation failed: cannot reopen container";
    return false;
  }
  // From here input is open and each exit has to close it. The streams belong to it, so they are
  // counted before the close.
  if (avformat_find_stream_info(input, nullptr) < 0) {
    avformat_close_input(&input);
    reason = "output validation failed: cannot read stream information";
    return false;
  }
  int video = 0;
  int audio = 0;
  int subtitle = 0;
  CountStreams(input, video, audio, subtitle);
  avformat_close_input(&input);
  if (videoStreams > 0 && video == 0) {
    reason = "output validation failed: expected video stream is missing";
    return false;
  }
  if (audioStreams > 0 && audio == 0) {
    reason = "output validation failed: expected audio stream is missing";
    return false;
  }
  if (video != videoStreams || audio != audioStreams || subtitle != subtitleStreams) {
    const std::string text = "output stream count differs from declared streams expected V/A/S=" +
                             std::to_string(videoStreams) + "/" + std::to_string(audioStreams) + "/" +
                             std::to_string(subtitleStreams) + " actual=" + std::to_string(video) + "/" +
                             std::to_string(audio) + "/" + std::to_string(subtitle);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: %s; keep output because required media streams exist", text.c_str());
  }
  return true;
}

// The error_code overload reports failure without throwing. An empty path, or equal paths with
// nothing there, returns false with error left empty. An existing file at target is replaced; a
// move between file systems fails, as rename does not copy.
bool MediaFileCreator::RenamePath(const std::string& source, const std::string& target, std::string& error) {
  error.clear();
  if (source.empty() || target.empty()) return false;
  if (source == target) return FileOperations::Exists(source);
  std::error_code code;
  std::filesystem::rename(source, target, code);
  if (code) {
    error = code.message();
    return false;
  }
  return true;
}

// ProcessEnd calls this only for a committed output. A file that cannot be deleted is logged
// without failing the export, and the list is cleared regardless, so it is not tried again.
void MediaFileCreator::RemoveSubtitleTempFiles() {
  for (const std::string& path : subtitleTempFiles) {
    if (!FileOperations::Exists(path)) continue;
    if (!FileOperations::Remove(path) || FileOperations::Exists(path)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: remove finalized subtitle source failed path=%s", path.c_str());
    }
  }
  subtitleTempFiles.clear();
}

// Serves failures found after FinalizeOutput succeeded. outputFinalized is already true by then
// and must be taken back, or another FinalizeOutput call would return true at its first line.
void MediaFileCreator::MarkCommitFailed(const std::string& message) {
  SetErrorText(message);
  state = 5;
  remuxFailed = true;
  outputFinalized = false;
}

// The local finalized carries the verdict through the method: the later output steps need it true
// and clear it on failure, so a file that fails the APNG check is not renamed onto the target.
void MediaFileCreator::ProcessEnd() {
  const auto began = std::chrono::steady_clock::now();
  FinishPreview();
  const bool muxCompleted = muxPhase.load() == 2;
  if (!directWriteFinalized && !muxCompleted) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: ProcessEnd skip output finalize (muxPhase=%d state=%d)", muxPhase.load(),
             state.load());
  }
  if (videoEncoder) videoEncoder->Stop();
  if (audioEncoder) audioEncoder->Stop();
  // An encoder that ended on its own before the stop may still have had packets queued for this
  // thread: its end is only stamped when every packet reached the cache, otherwise the resume
  // encodes the tail again.
  auto endedWhole = [](AVEncoder& encoder, const char* kind) {
    if (encoder.ErrorCode() != 0 || !encoder.NaturalFinished()) return false;
    if (encoder.UndeliveredPackets() == 0) return true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ProcessEnd %s end not stamped: %lld packets were not written", kind,
             static_cast<long long>(encoder.UndeliveredPackets()));
    return false;
  };
  // Covers a pass that ends in a nonzero state although the encoder had finished by itself. The
  // null packet marks the end in the cache, and audioFinished then counts towards workDone below.
  if (!audioFinished && audioEncoder && segments && state.load() != 0 && endedWhole(*audioEncoder, "audio")) {
    segments->WriteAudio(nullptr);
    audioFinished = true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ProcessEnd stamp late audio EOS (natural finished before stop)");
  }
  if (!videoFinished && videoEncoder && segments && state.load() != 0 && endedWhole(*videoEncoder, "video")) {
    // The last written time must come within one second plus one GOP of the expected end. A GOP of
    // 250 at 25 fps gives 1000 + 10000 = 11000 ms, so an expected end of 60000 needs lastMs of at
    // least 49000. An expected end of 0 or less skips the test.
    double margin = 1000.0;
    const double rate = FrameRate();
    if (rate > 0.0 && config) margin += config->GetGop() / rate * 1000.0;
    const double expected = ExpectedVideoEndMs();
    if (expected <= 0.0 || static_cast<double>(lastMs.load()) >= expected - margin) {
      // Levels are saved before the end is stamped, so a cache marked as ended already has the
      // light of its last pictures in the state.
      KeepLightLevels();
      segments->WriteVideo(nullptr);
      videoFinished = true;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ProcessEnd stamp late video EOS (natural finished before stop, lastMs=%lld)",
               static_cast<long long>(lastMs.load()));
    }
  }
  subtitleReaders.clear();

  // A direct write brings its own verdict. Otherwise a mux that did not complete counts as not
  // finalized, gets no trailer and is open to removal below.
  bool finalized = directWriteFinalized ? outputFinalized.load() : muxCompleted ? FinalizeOutput() : false;
  if (finalized && !directWriteFinalized && state.load() == 0) {
    progress = 1.0f;
    // The reported position is the start plus the duration divided by slowRatio: 5000 + 10000 /
    // 0.5 = 25000. State 2 can also be finalized but gets no closing report.
    CallProgress(startMs + static_cast<long long>(static_cast<double>(durationMs) / slowRatio), 1.0f,
                 fps.load() > 0.0f ? fps.load() : EncodeSpeed());
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: finalize (flush+trailer+close) +%lld ms (muxCompleted=%d state=%d)",
           ElapsedMs(began), muxCompleted ? 1 : 0, state.load());
  std::string written = WrittenPath();
  if (finalized && !directWriteFinalized && config && config->GetFormat() == MEDIA_FORMAT_APNG) {
    // The repair may change the file, so the check follows it. Both need the closed file and come
    // before the rename.
    ApngRepair(written);
    if (!ApngSelfCheck(written)) {
      MarkCommitFailed("apng final validation failed");
      finalized = false;
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: apng final validation failed path=%s", written.c_str());
    }
  }
  if (outCtx != nullptr) {
    // pb is still open when FinalizeOutput did not run. It is closed before the context is freed
    // and before the file is removed or renamed, which some platforms refuse for open files.
    if (HasFile(outCtx) && outCtx->pb != nullptr) avio_closep(&outCtx->pb);
    avformat_free_context(outCtx);
    outCtx = nullptr;
  }
  if (!finalized && !createFileMode && !written.empty() && FileOperations::Exists(written)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: output not finalized, remove partial output: %s", written.c_str());
    if (!FileOperations::Remove(written) || FileOperations::Exists(written)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: failed to remove unfinalized output: %s", written.c_str());
    }
  }
  const std::string target = config ? config->GetOutputPath() : outputPath;
  if (finalized && !outputPath.empty() && outputPath != written) {
    std::string error;
    // If this rename fails, the staged file stays on disk, because the removal step above has
    // already passed.
    if (RenamePath(written, outputPath, error)) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: staged output committed from %s to %s", written.c_str(),
               outputPath.c_str());
      written = outputPath;
    } else {
      const std::string message = "cannot commit validated staged output: " + error;
      MarkCommitFailed(message);
      finalized = false;
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s staged=%s target=%s", message.c_str(), written.c_str(),
               outputPath.c_str());
    }
  }
  // written now names the committed file. Only a different extension triggers this second move,
  // for example out.mkv for a target out.mp4.
  if (finalized && FileOperations::GetExtension(written) != FileOperations::GetExtension(target)) {
    std::string error;
    if (RenamePath(written, target, error)) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: output moved from %s to %s", written.c_str(), target.c_str());
    } else {
      const std::string message = "cannot move finalized output to target path: " + error;
      MarkCommitFailed(message);
      finalized = false;
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s source=%s target=%s", message.c_str(), written.c_str(),
               target.c_str());
    }
  }
  if (finalized) {
    RemoveSubtitleTempFiles();
  } else if (!subtitleTempFiles.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: preserve %zu subtitle temporary file(s) after formal output failure",
             subtitleTempFiles.size());
  }

  const int current = state.load();
  const bool failed = current != 0 && current != 2;
  const bool clean = current == 0 && !remuxFailed;
  // Settles the cache in state 2: once encoding is finished or the mux has begun, the segments are
  // kept. A pass in state 2 that stops mid-encode loses them unless preserveSegments, remuxFailed
  // or a GIF first stage keeps them. An absent encoder counts as finished.
  const bool workDone =
      muxPhase.load() >= 1 || ((!videoEncoder || videoFinished.load()) && (!audioEncoder || audioFinished.load()));
  const bool gifStageOne = PreserveEncodeStateForGif();
  if (gifStageOne && clean) {
    // A fresh state holding just the folder and the pending flag replaces what was stored. The
    // segments are left in place for the second stage.
    EncodeState pending;
    pending.segsPath = segments ? segments->GetFolder() : std::string();
    pending.gifPending = true;
    if (config) config->SetEncodeState(pending);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ProcessEnd GIF stage1 done, preserve state (gifPending) for stage2");
  } else if (gifStageOne) {
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "MFC: ProcessEnd GIF stage1 NOT done (state=%d remuxFailed=%d), preserve segments for resume-encode", current,
             remuxFailed ? 1 : 0);
  } else if (preserveSegments || remuxFailed || failed || (current != 0 && workDone)) {
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "MFC: ProcessEnd preserve segments (preserve=%d remuxFailed=%d failed=%d state=%d workDone=%d)",
             preserveSegments ? 1 : 0, remuxFailed ? 1 : 0, failed ? 1 : 0, current, workDone ? 1 : 0);
  } else {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ProcessEnd cleanup segments (preserve=%d remuxFailed=%d failed=%d workDone=%d)",
             preserveSegments ? 1 : 0, remuxFailed ? 1 : 0, failed ? 1 : 0, workDone ? 1 : 0);
    // The state is reset before the folder goes, so it does not point at a removed cache.
    if (config) config->SetEncodeState(EncodeState());
    if (segments) segments->Cleanup();
  }
  // Resets only the member; what was stored through config remains for a later resume.
  encodeState = EncodeState();
}

// The folder is settled before the state is overwritten, since one of its three sources is the
// stored state itself.
void MediaFileCreator::ClearEncodeStateForGif() {
  SetPreserveEncodeStateForGif(false);
  std::string folder;
  if (segments) {
    folder = segments->GetFolder();
  } else if (outputPath.empty()) {
    EncodeState stored;
    if (config && config->GetEncodeState(stored)) folder = stored.segsPath;
  } else {
    folder = outputPath + ".segs";
  }
  if (config) config->SetEncodeState(EncodeState());
  if (segments) {
    segments->Cleanup();
  } else if (!folder.empty()) {
    // A stored segsPath comes from a file: only the cache folder of this output is ever removed,
    // and only when it holds nothing but cache entries.
    const std::string expected = config ? WrittenOutputPath(*config) + ".segs" : folder;
    // Without a config both names are equal and the test passes. With one, an output written to
    // a.gif accepts only a.gif.segs, and another folder is left untouched.
    if (folder != expected) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif remove orphan folder failed=%s err=%s",
               folder.c_str(), "not the segment folder of this output");
    } else if (FileOperations::Exists(folder)) {
      if (!IsSegmentCacheFolder(folder)) {
        const std::string aside = SetAsideSegmentFolder(folder);
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif remove orphan folder failed=%s err=%s",
                 folder.c_str(), aside.empty() ? "not a segment cache" : ("set aside as " + aside).c_str());
      } else {
        try {
          std::filesystem::remove_all(folder);
          LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif removed orphan folder=%s", folder.c_str());
        } catch (const std::filesystem::filesystem_error& e) {
          LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif remove orphan folder failed=%s err=%s",
                   folder.c_str(), e.what());
        } catch (...) {
          LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif remove orphan folder failed=%s err=unknown",
                   folder.c_str());
        }
      }
    }
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: ClearEncodeStateForGif (GIF stage2 done)");
}
