// Starting a pass: the resume fingerprint, the archive of an incompatible cache, the cache
// opening and the checks that decide whether a resumed cache is believable.
#include "Exporter/MediaFileCreator.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/ContentLightMeter.h"
#include "Exporter/DecodedLight.h"
#include "Exporter/SubtitleReader.h"

namespace {

// Ticks become a double before the multiplication, so a large position cannot overflow an integer.
// With a time base of 1/90000, 180000 ticks give 2000.0; a zero denominator gives 0.
double StartToMs(int64_t ticks, const AVRational& timeBase) {
  if (timeBase.den == 0) return 0.0;
  return static_cast<double>(ticks) * timeBase.num / timeBase.den * 1000.0;
}

// With several audio tracks, the one that reaches least far sets the position. An empty map gives
// INT64_MAX, which is no usable time, so callers test trackPts for being empty first.
int64_t SmallestPts(const std::map<int32_t, int64_t>& pts) {
  int64_t smallest = INT64_MAX;
  for (const auto& [track, value] : pts) smallest = std::min(smallest, value);
  return smallest;
}

// The parameter-set NAL units of H.264 / HEVC extradata in either form, each without its start
// code; SEI and other units are left out, since encoders put version strings there.
std::vector<std::vector<uint8_t>> ParameterSets(const AVCodecParameters* parameters) {
  std::vector<std::vector<uint8_t>> units;
  if (parameters->extradata == nullptr || parameters->extradata_size < 1) return units;
  std::vector<uint8_t> annexB;
  const uint8_t* data = parameters->extradata;
  size_t size = static_cast<size_t>(parameters->extradata_size);
  // Both forms are brought to start-code data before the walk, so the same parameter sets give the
  // same units whichever way they were stored. annexB owns the converted bytes and has to outlive
  // data, which then points into it.
  if (!IsAnnexBStart(data, size)) {
    if (!MediaFileCreator::ConvertExtradataToAnnexB(parameters, annexB)) return units;
    data = annexB.data();
    size = annexB.size();
  }
  const bool hevc = parameters->codec_id == AV_CODEC_ID_HEVC;
  size_t pos = 0;
  // Finds the next 00 00 01 at or after `from`. When there is none it returns size, which closes
  // the last unit and also ends the loop below.
  auto nextStart = [&](size_t from, size_t& codeLength) {
    for (size_t i = from; i + 3 <= size; ++i) {
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
        codeLength = 3;
        return i;
      }
    }
    codeLength = 0;
    return size;
  };
  size_t codeLength = 0;
  pos = nextStart(0, codeLength);
  // A unit runs from behind its start code to the next one. In 00 00 01 67 AA 00 00 00 01 68 the
  // first unit begins at 3, the next code is found at 6, and trimming the zero at 5 leaves 67 AA.
  while (pos < size) {
    const size_t begin = pos + codeLength;
    size_t nextLength = 0;
    size_t end = nextStart(begin, nextLength);
    size_t unitEnd = end;
    while (unitEnd > begin && data[unitEnd - 1] == 0) --unitEnd;  // the zero of a 4-byte start code
    if (unitEnd > begin) {
      // HEVC has the unit type in bits 1 to 6 of the first byte, H.264 in the low five bits. So
      // 0x40 gives 32, a VPS, and 0x67 gives 7, an SPS; the kept ranges add the SPS and PPS of
      // HEVC and the PPS of H.264.
      const int type = hevc ? (data[begin] >> 1) & 0x3F : data[begin] & 0x1F;
      const bool keep = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
      if (keep) units.emplace_back(data + begin, data + unitEnd);
    }
    pos = end;
    codeLength = nextLength;
  }
  return units;
}

// Why two streams' codec parameters cannot be spliced, or empty when they can.
std::string CodecDifference(const AVCodecParameters* old, const AVCodecParameters* now) {
  if (old->codec_type != now->codec_type) return "type";
  if (old->codec_id != now->codec_id) return "codec";
  // An unknown profile, like a negative format below, is missing information and not a difference;
  // counting it as one would set aside a usable cache.
  if (old->profile != now->profile && old->profile != FF_PROFILE_UNKNOWN && now->profile != FF_PROFILE_UNKNOWN)
    return "profile";
  if (old->format != now->format && old->format >= 0 && now->format >= 0) return "format";
  if (old->codec_type == AVMEDIA_TYPE_VIDEO && (old->width != now->width || old->height != now->height)) return "size";
  if (old->codec_type == AVMEDIA_TYPE_AUDIO &&
      (old->sample_rate != now->sample_rate || old->ch_layout.nb_channels != now->ch_layout.nb_channels))
    return "audio layout";
  if (old->codec_id == AV_CODEC_ID_H264 || old->codec_id == AV_CODEC_ID_HEVC) {
    if (ParameterSets(old) != ParameterSets(now)) return "extradata";
  } else if (old->codec_id == AV_CODEC_ID_AV1) {
    // The stored template gives back its av1C record, the encoder its bare sequence header.
    std::vector<uint8_t> oldHeader;
    std::vector<uint8_t> newHeader;
    // The headers are compared when both sides have extradata. If either then yields no sequence
    // header, that counts as a difference, since nothing shows that the streams match.
    if (old->extradata_size > 0 && now->extradata_size > 0 &&
        (!Av1SequenceHeader(old->extradata, static_cast<size_t>(old->extradata_size), oldHeader) ||
         !Av1SequenceHeader(now->extradata, static_cast<size_t>(now->extradata_size), newHeader) ||
         oldHeader != newHeader))
      return "extradata";
  } else if (old->codec_type == AVMEDIA_TYPE_VIDEO) {
    const bool oldHas = old->extradata_size > 0;
    const bool newHas = now->extradata_size > 0;
    if (oldHas && newHas &&
        (old->extradata_size != now->extradata_size ||
         std::memcmp(old->extradata, now->extradata, static_cast<size_t>(old->extradata_size)) != 0))
      return "extradata";
  }
  return std::string();
}

}  // namespace

// Copies the payload of the first sequence header OBU, without the OBU's own header and size
// field, so that differently wrapped copies compare equal. On false, payload is empty: the data
// was malformed or held no such OBU.
bool Av1SequenceHeader(const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
  constexpr int kSequenceHeaderObu = 1;
  payload.clear();
  if (data == nullptr || size < 1) return false;
  // An OBU header starts with its forbidden bit, always 0; an av1C record with its marker, 1.
  if ((data[0] & 0x80) != 0) {
    if (size < 4) return false;
    data += 4;
    size -= 4;
  }
  size_t pos = 0;
  while (pos < size) {
    // A header of 0x0A has type 1 and the size flag set, so a length follows and the payload is
    // taken. 0x12 0x00 is type 2 with length 0 and is stepped over. Without the size flag, the OBU
    // reaches to the end of the data.
    const uint8_t header = data[pos++];
    if ((header & 0x80) != 0) return false;
    const int type = (header >> 3) & 0x0F;
    if ((header & 0x04) != 0) ++pos;  // the extension byte
    if (pos > size) return false;
    size_t length = size - pos;
    if ((header & 0x02) != 0) {
      uint64_t value = 0;  // leb128, at most 8 bytes
      bool ended = false;
      for (int i = 0; i < 8 && pos < size && !ended; ++i) {
        const uint8_t byte = data[pos++];
        // Seven bits per byte, lowest first: 0x8A 0x01 gives 10 + (1 << 7) = 138.
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        ended = (byte & 0x80) == 0;
      }
      // An unterminated value, or one larger than the bytes left, is refused before it becomes a
      // length; the copy below relies on that to stay inside the data.
      if (!ended || value > size - pos) return false;
      length = static_cast<size_t>(value);
    }
    if (type == kSequenceHeaderObu) {
      payload.assign(data + pos, data + pos + length);
      return true;
    }
    pos += length;
  }
  return false;
}

// An APNG export to clip.png is written to clip.apng. Start keeps the result in outputPath, from
// which the segment folder, template and preview paths are built, so a change here also moves
// where an earlier cache is looked for.
std::string MediaFileCreator::WrittenOutputPath(EncoderConfig& configuration) {
  std::string path = configuration.GetOutputPath();
  if (configuration.GetFormat() == MEDIA_FORMAT_APNG) {
    const std::string extension = FileOperations::GetExtension(path);
    if (extension == "png" || extension == ".png") path = path.substr(0, path.size() - 4) + ".apng";
  }
  return path;
}

// Start compares this text as a whole with the stored one. A new field, another order or another
// number format therefore makes earlier breakpoints mismatch, and their caches are archived. The
// range is rounded to whole milliseconds, so tiny differences do not count.
std::string MediaFileCreator::BuildFingerprint() {
  if (!config) return std::string();
  std::ostringstream out;
  int width = 0;
  int height = 0;
  config->GetCropSize(width, height);
  TimeKey start;
  TimeKey end;
  config->GetExportRange(&start, &end);
  out << "fmt=" << static_cast<int>(config->GetFormat()) << ";codec=" << static_cast<int>(config->GetVideoCodec())
      << ";dev=" << static_cast<int>(config->GetGPUEncodeDevice())
      << ";fps=" << config->GetFramerate().ToValueKey().Value()
      << ";slow=" << config->GetSlowMotionRatio().Value() << ";res=" << width << "x" << height
      << ";chroma=" << static_cast<int>(config->GetChromaFormat()) << ";range=" << std::llround(start.Value()) << "-"
      << std::llround(end.Value());
  // The text ends here without audio, so a changed sample rate or bitrate does not invalidate a
  // cache that holds video alone.
  if (!config->IsExportAudio()) {
    out << ";audio=0";
    return out.str();
  }
  out << ";audio=1;copy=" << (config->IsExportCopyMode() ? 1 : 0) << ";sr=" << config->GetSampleRate()
      << ";ch=" << config->GetChannelLayout() << ";br=" << config->GetAudioBitrate();
  return out.str();
}

// Renames the segment folder instead of deleting it. For clip.mp4 the names tried are
// clip.mp4.segs.incompatible, then the same with .2, .3 and so on. True with an empty archivePath
// means there was nothing to move; false means the rename failed and error tells why.
bool MediaFileCreator::ArchiveIncompatibleCache(const std::string& path, std::string& archivePath, std::string& error) {
  archivePath.clear();
  error.clear();
  const std::string folder = path + ".segs";
  std::error_code code;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, code))) return true;
  std::string candidate = folder + ".incompatible";
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, code)); ++n) {
    candidate = folder + ".incompatible." + std::to_string(n);
  }
  std::filesystem::rename(folder, candidate, code);
  if (code) {
    error = "cannot archive incompatible segment cache: " + code.message();
    return false;
  }
  archivePath = candidate;
  return true;
}

// Start reads the state back from the configuration, so the member and that copy have to change
// together. A default EncodeState clears the breakpoint in both.
void MediaFileCreator::SaveEncodeState(const EncodeState& stateToSave) {
  encodeState = stateToSave;
  if (config) config->SetEncodeState(encodeState);
}

// Start calls this after ReleaseSession and before it fills in anything from the new
// configuration. A field that belongs to one pass has to be reset here, or a second pass on the
// same object would begin with the value of the first.
void MediaFileCreator::ResetForPass() {
  segmentLengthMs = ValueKey(60000.0);
  lightMeter_ = std::make_shared<ContentLightMeter>();
  decodedLight_.reset();
  lightLevelsIncomplete_ = false;
  storedStateBeforeRun = false;
  state = 0;
  muxPhase = 0;
  packetsWritten = videoPacketsWritten = audioPacketsWritten = subtitlePacketsWritten = 0;
  outputFinalized = false;
  progress = 0.0f;
  fps = 0.0f;
  SetErrorText(std::string());
  {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    preserveEncodeStateForGif = false;
  }
  headerScratchPath.clear();
  targetPath.clear();
  createdFilePath.clear();
  preserveSegments = createFileMode = remuxFailed = false;
  webpDirectWrite = directWriteFinalized = firstVideoLogged = false;
  videoFinished = audioFinished = encodePassDone = false;
  audioInputEnded_ = false;
  lastMs = 0;
  sourceEndMs_ = -1.0;
  encodedPackets = 0;
  videoDrainMs_ = 0;
  videoResumeTime.reset();
  audioResumeTime.reset();
  previewTargetMs = 7000;
  previewHardCapMs = 14000;
  previewStartMs = INT64_MIN;
  previewOverCap = false;
  previewDone = false;
  previewLastMs = -1;
  previewLastVideoMs = INT64_MIN;
  previewCutoffMs = INT64_MAX;
  previewFile.clear();
  previewStreamMap.clear();
  previewVideoSource = -1;
  hasVideoStream = false;
  ReleasePendingPackets();
  templateSaved = false;
  templateSaveFailures = 0;
  FreeTemplatePackets();
}

// Does all preparation on the calling thread and starts the worker last. The order is fixed:
// compare the fingerprint, open the cache, open the output, then judge the cache against the
// streams that output has. False means that no thread was started.
bool MediaFileCreator::Start(std::shared_ptr<EncoderConfig> configuration, const SubtitleSources& subtitles) {
  if (!IsFinished()) {
    // A programming error of the caller; refusing keeps the running pass intact.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SegmentCreator::Start Error: Thread is not finished yet.");
    return false;
  }
  if (!configuration) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: Start without configuration");
    return false;
  }
  ReleaseSession();
  config = std::move(configuration);
  ResetForPass();
  previewWanted = config->IsPreview();
  config->GetEncodeState(encodeState);
  outputPath = WrittenOutputPath(*config);

  const std::string current = BuildFingerprint();
  // Type 0 without a pending GIF means there is no breakpoint. A breakpoint that stored no
  // fingerprint is not compared here and is left to the checks in the loop below.
  if ((encodeState.type != 0 || encodeState.gifPending) && !encodeState.resumeFingerprint.empty() &&
      encodeState.resumeFingerprint != current) {
    std::string archive;
    std::string error;
    if (!ArchiveIncompatibleCache(outputPath, archive, error)) {
      // Going on would let OpenSegments find the folder still in place and append to packets made
      // with other settings.
      SetErrorText(error);
      state = 3;
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: breakpoint fingerprint mismatch and cache archive failed: %s",
               error.c_str());
      return false;
    }
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "MFC: breakpoint fingerprint mismatch, archive old cache and export fresh (stored=%s current=%s archive=%s)",
             encodeState.resumeFingerprint.c_str(), current.c_str(), archive.empty() ? "(none)" : archive.c_str());
    // With the folder moved and the state type back at 0, OpenSegments chooses WRITE on the first
    // pass.
    SaveEncodeState(EncodeState());
  }

  TimeKey rangeStart;
  durationMs = std::llround(config->GetExportRange(&rangeStart).Value());
  startMs = std::llround(rangeStart.Value());
  slowRatio = config->GetSlowMotionRatio().Value();
  // The negated test also catches NaN, which `slowRatio <= 0.0` would let through.
  if (!(slowRatio > 0.0)) slowRatio = 1.0;

  webpDirectWrite = config->GetFormat() == MEDIA_FORMAT_WEBP;
  if (webpDirectWrite) SaveEncodeState(EncodeState());
  useHeaderScratch = !webpDirectWrite;
  headerScratchPath.clear();

  // Pass 0 tries to continue the cache. Pass 1 is reached when pass 0 found the cache unusable; it
  // opens with forceWrite and leaves the loop before the checks, because a cache it has just
  // emptied has nothing to compare.
  for (int pass = 0; pass < 2; ++pass) {
    if (!webpDirectWrite) {
      const auto began = std::chrono::steady_clock::now();
      if (!OpenSegments(outputPath, pass == 1)) return false;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: OpenSegments took %lld ms (resume scan)", ElapsedMs(began));
      if (segments) {
        // Taken over before the cache has been judged, so both branches that reject it must clear
        // these flags again; otherwise the fresh export would treat its streams as already done.
        const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
        videoFinished = resume.valid && resume.vFinished;
        audioFinished = resume.valid && resume.aFinished;
      }
    }
    try {
      if (!OpenAVFormatCtx(outputPath, subtitles)) return false;
    } catch (const std::exception& e) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: Start OpenAVFormatCtx failed: %s", e.what());
      SetErrorTextIfEmpty(e.what());
      return false;
    } catch (...) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: Start OpenAVFormatCtx failed (unknown)");
      SetErrorTextIfEmpty("Open output failed");
      return false;
    }
    ConfigureSegmentStreams();
    if (pass == 1 || webpDirectWrite) break;

    // The fingerprint leaves out quality, bitrate, GOP, profile, HDR and alpha: the stream
    // template of the cache says what the old segments really hold. Splicing different codec
    // parameters gives an undecodable file, so such a cache is set aside like a changed setting.
    std::string difference = TemplateDifference();
    if (!difference.empty()) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: cached streams differ from this pass (%s), archive old cache and export fresh",
               difference.c_str());
      subtitleReaders.clear();
      ReleaseSession();
      std::string archive;
      std::string error;
      if (!ArchiveIncompatibleCache(outputPath, archive, error)) {
        SetErrorText(error);
        state = 3;
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: breakpoint fingerprint mismatch and cache archive failed: %s",
                 error.c_str());
        return false;
      }
      SaveEncodeState(EncodeState());
      videoFinished = audioFinished = false;
      continue;
    }
    // This cache is not archived: pass 1 opens it in WRITE mode, where MultiSegmentContext removes
    // a folder that holds nothing but cache entries.
    if (!ResumeFinishedStampInvalid()) break;
    LogPrint(LOG_ERR, __FILE__, __LINE__,
             "MFC: resume finished stamp invalid (last pts << expected duration), discard breakpoint and export fresh");
    subtitleReaders.clear();
    ReleaseSession();
    SaveEncodeState(EncodeState());
    videoFinished = audioFinished = false;
  }

  targetPath = outputPath;
  hasVideoStream = false;
  for (unsigned i = 0; outCtx != nullptr && i < outCtx->nb_streams; ++i) {
    if (outCtx->streams[i]->codecpar != nullptr && outCtx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      hasVideoStream = true;
  }
  // previewDone means that no preview has to be written. That holds without segments, when none is
  // wanted, or when a resumed export finds one of at least 3000 ms among its three candidate
  // paths. A fresh export clears the earlier previews instead.
  if (!segments || !previewWanted) {
    previewDone = true;
  } else if (segments->GetResumePoint().valid) {
    for (int k = 0; k < 3 && !previewDone; ++k) {
      const std::string candidate = PreviewPath(outputPath, k);
      if (PreviewDurationMs(candidate) >= 3000) {
        LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview kept from previous session: %s", candidate.c_str());
        previewDone = true;
      }
    }
    if (!previewDone) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: preview too short on resume, will rewrite from first GOP of this run");
    }
  } else {
    CleanupPreviews(outputPath);
  }
  SeedLightLevels();
  // The writer records this run's state as it begins; what a resume may take is what was stored.
  storedStateBeforeRun = encodeState.type != 0;
  // The worker may read any of the fields set above, so nothing it uses should be assigned after
  // this call.
  SecureThread::Start("MediaFileCreator");
  return true;
}

// An empty result also stands for having nothing to compare: no resume point, no template, or a
// template that cannot be opened. The cache is then kept. Otherwise the text names the first
// difference, for example "size of stream 0".
std::string MediaFileCreator::TemplateDifference() {
  if (!segments || outCtx == nullptr || !segments->GetResumePoint().valid) return std::string();
  const std::string path = StreamTemplatePath(outputPath);
  if (path.empty() || !FileOperations::Exists(path)) return std::string();
  AVFormatContext* old = nullptr;
  const int opened = OpenLocalMediaInput(&old, path);
  if (opened < 0) return std::string();
  avformat_find_stream_info(old, nullptr);
  std::vector<AVCodecParameters*> now;
  AVCodecParameters* encoderVideo = nullptr;
  for (unsigned i = 0; i < outCtx->nb_streams; ++i) {
    AVCodecParameters* parameters = outCtx->streams[i]->codecpar;
    if (parameters == nullptr) continue;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && videoEncoder && encoderVideo == nullptr) {
      // The encoder's own parameters are preferred for the first video stream, and the output
      // stream's are used if the copy fails. `now` merely borrows its pointers, so encoderVideo
      // may be freed only after the comparison.
      encoderVideo = avcodec_parameters_alloc();
      if (encoderVideo != nullptr && videoEncoder->CopyCodecParameters(encoderVideo)) {
        now.push_back(encoderVideo);
        continue;
      }
    }
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO || parameters->codec_type == AVMEDIA_TYPE_AUDIO)
      now.push_back(parameters);
  }
  std::string difference;
  if (now.size() != old->nb_streams) {
    difference = "stream count";
  } else {
    for (unsigned i = 0; i < old->nb_streams && difference.empty(); ++i) {
      difference = CodecDifference(old->streams[i]->codecpar, now[i]);
      if (!difference.empty()) difference += " of stream " + std::to_string(i);
    }
  }
  avcodec_parameters_free(&encoderVideo);
  avformat_close_input(&old);
  return difference;
}

// Without forceWrite, an existing folder is continued even if no breakpoint is stored, and a
// stored breakpoint asks for APPEND even if the folder is gone. On failure segments is null again
// and state is 3, with the cause in the error text.
bool MediaFileCreator::OpenSegments(const std::string& path, bool forceWrite) {
  const std::string folder = path + ".segs";
  const bool exists = FileOperations::Exists(folder);
  const bool append = !forceWrite && (exists || encodeState.type != 0);
  const char* modeName = append ? "APPEND" : "WRITE";
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: OpenSegments cache probe folder=%s exists=%d segments=%d stateType=%d mode=%s",
           folder.c_str(), exists ? 1 : 0, exists ? 1 : 0, encodeState.type, modeName);
  SegmentCacheOptions options;
  options.segmentMs = static_cast<int64_t>(segmentLengthMs.Value());
  options.checkpointIntervalMs = 5000;
  outputPath = path;
  segmentOptions = options;
  segments = std::make_unique<MultiSegmentContext>();
  if (segments->Open(path, append ? MultiSegmentContext::APPEND : MultiSegmentContext::WRITE, options)) {
    encodeState.segsPath = segments->GetFolder();
    const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: resume valid=%d vSeg=%d aSeg=%d vNextPts=%lld vFinished=%d aFinished=%d",
             resume.valid ? 1 : 0, resume.vSeg, resume.aSeg, static_cast<long long>(resume.vNextPts),
             resume.vFinished ? 1 : 0, resume.aFinished ? 1 : 0);
    return true;
  }
  state = 3;
  const std::string error = segments->LastError();
  SetErrorText(error);
  LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: OpenSegments failed mode=%s folder=%s err=%s", modeName, folder.c_str(),
           error.c_str());
  segments.reset();
  return false;
}

// Needs the encoders' stream indices and time bases, so it runs after the output is open. A
// missing stream is passed as -1, a channel count outside 1 to 64 as 0.
void MediaFileCreator::ConfigureSegmentStreams() {
  if (!segments) return;
  int sampleRate = 0;
  int channels = 0;
  int frameSize = 1024;
  if (audioEncoder) {
    AudioResumeInfo info;
    audioEncoder->GetResumeInfo(info);
    sampleRate = info.sampleRate;
    const int count = info.channelLayout.nb_channels;
    channels = count >= 1 && count <= 64 ? count : 0;
    frameSize = info.frameSize > 0 ? info.frameSize : 1024;
  }
  segments->SetStreamParams(videoEncoder ? videoEncoder->StreamIndex() : -1,
                            audioEncoder ? audioEncoder->StreamIndex() : -1, sampleRate, channels, frameSize, 0);
  const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
  const int64_t length = static_cast<int64_t>(segmentLengthMs.Value());
  if (videoEncoder && resume.valid) {
    // Opening the cache left the boundary one segment length from zero. A resume at 90000 ms
    // already lies past 60000, so the end moves to 150000; the audio end below follows the track
    // that is furthest behind.
    segments->SetVideoSegmentEnd(static_cast<int64_t>(StartToMs(resume.vNextPts, *videoEncoder->StreamTimeBase())) + length);
  }
  if (audioEncoder && !resume.trackPts.empty()) {
    segments->SetAudioSegmentEnd(
        static_cast<int64_t>(StartToMs(SmallestPts(resume.trackPts), *audioEncoder->StreamTimeBase())) + length);
  }
}

// Takes the smallest of the export range, the declared video length after the start and the real
// source end, the last two stretched by slowRatio. With startMs 10000, ratio 2, a range of 80000
// and a video of 40000 the result is 60000; a real end at 25000 lowers it to 30000.
double MediaFileCreator::ExpectedVideoEndMs() {
  double expected = static_cast<double>(durationMs);
  if (config) {
    const double d = (std::llround(config->GetVideoDuration().Value()) - startMs) * slowRatio;
    if (d > 0.0) expected = std::min(d, expected);
  }
  // A source that ends early is exported whole when its video reaches its real end; the end its
  // header declares can never be reached.
  const double sourceEnd = sourceEndMs_.load();
  if (sourceEnd >= 0.0) expected = std::min(expected, std::max(0.0, (sourceEnd - startMs) * slowRatio));
  return expected;
}

// Finds a cache whose finished mark contradicts its length. Both limits must be missed, so a
// stream that is merely short passes: with 60000 expected and a slack of 11000, an end at 20000 is
// invalid, but 35000 is more than half and is accepted.
bool MediaFileCreator::ResumeFinishedStampInvalid() {
  if (!segments || durationMs <= 0) return false;
  const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
  if (!resume.valid) return false;
  double last = 0.0;
  if (videoEncoder) {
    if (!resume.vFinished) return false;
    last = static_cast<double>(static_cast<int64_t>(StartToMs(resume.vNextPts, *videoEncoder->StreamTimeBase())));
  } else {
    if (!audioEncoder || !resume.aFinished || resume.trackPts.empty()) return false;
    last = StartToMs(SmallestPts(resume.trackPts), *audioEncoder->StreamTimeBase());
  }
  double slack = 1000.0;
  const double rate = FrameRate();
  // One GOP plus a second of tolerance: 250 frames at 25 fps give 10000 + 1000 ms.
  if (videoEncoder && config && rate > 0.0) slack = config->GetGop() / rate * 1000.0 + 1000.0;
  double expected = ExpectedVideoEndMs();
  if (!videoEncoder && audioEncoder && config) {
    const double product = (std::llround(config->GetAudioDuration().Value()) - startMs) * slowRatio;
    if (product > 0.0) expected = std::min(static_cast<double>(durationMs), product);
  }
  if (expected - slack > last && last < expected / 2.0) return true;
  // The audio is tested on its own even when the video has passed, with a fixed slack of 1500 ms.
  // Copied audio is exempt.
  if (audioEncoder && config && !config->IsExportCopyMode() && resume.aFinished && !resume.trackPts.empty()) {
    const double a = StartToMs(SmallestPts(resume.trackPts), *audioEncoder->StreamTimeBase());
    const double ea = std::min(static_cast<double>(durationMs),
                               std::max<double>(std::llround(config->GetAudioDuration().Value()) - startMs, 0) * slowRatio);
    if (ea > 0.0 && a < ea - 1500.0 && a < ea / 2.0) return true;
  }
  return false;
}

// Gives the source times, counted from the export's start, at which each stream goes on; -1 marks
// a stream that needs no more input. The first return leaves both arguments untouched, so the
// caller has to set them beforehand. False means there is nothing to resume.
bool MediaFileCreator::ComputeResumeTimes(ValueKey& video, ValueKey& audio) {
  videoResumeTime.reset();
  audioResumeTime.reset();
  if (!storedStateBeforeRun || !segments || (!videoEncoder && !audioEncoder)) return false;
  video = ValueKey(-1.0);
  audio = ValueKey(-1.0);
  const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
  if (!resume.valid) return false;
  const double ratio = config ? config->GetSlowMotionRatio().Value() : 1.0;
  // Cached positions are in output time, and dividing by the ratio gives source time: 30000 ms of
  // output at ratio 2 stand for 15000 ms of source.
  const double divisor = ratio > 0.0 ? ratio : 1.0;
  bool ran = false;
  if (!videoFinished && videoEncoder) {
    const double outputMs = StartToMs(resume.vNextPts, *videoEncoder->StreamTimeBase());
    segments->SetVideoSegmentEnd(static_cast<int64_t>(outputMs + segmentLengthMs.Value()));
    // The resumed encoder counts its restart points from the export's first frame.
    videoEncoder->SetFirstFrame(VideoFrameAt(resume.vNextPts));
    video = ValueKey(outputMs / divisor);
    videoResumeTime = std::make_shared<ValueKey>(video);
    ran = true;
  }
  if (!audioFinished && audioEncoder) {
    // Re-encoded audio goes through its encoder again from the export's start (AudioEncoder keeps
    // only its packets from the cached end on); copied audio goes on where the cache ends.
    const bool copies = config && config->IsExportCopyMode();
    // The track that is furthest behind decides where copying goes on, so that none of the tracks
    // gets a gap.
    double smallest = 0.0;
    bool any = false;
    for (const auto& [track, pts] : resume.trackPts) {
      const double t = StartToMs(pts, *audioEncoder->StreamTimeBase()) / divisor;
      if (!any || t < smallest) smallest = t;
      any = true;
    }
    audio = ValueKey(any && copies ? smallest : 0.0);
    audioResumeTime = std::make_shared<ValueKey>(audio);
    ran = true;
  }
  return ran;
}

// A stream without an encoder does not count, so an audio-only export depends on its audio alone.
// Without a valid resume point the answer is no, whatever the two flags say.
bool MediaFileCreator::CacheStreamsFinished() {
  if (!segments || !segments->GetResumePoint().valid) return false;
  if (videoEncoder && !videoFinished) return false;
  if (audioEncoder && !audioFinished) return false;
  return true;
}
