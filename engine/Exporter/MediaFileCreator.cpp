/*
 * Opens the muxer contexts of an export and carries stream descriptions from one context to the
 * next. OpenAVFormatCtx fills outCtx either from a stream template saved beside the segments or by
 * starting the encoders, then writes the header, possibly into a scratch file only. While packets
 * pass, TapStreamTemplatePacket collects the first one of each video and audio stream and saves
 * them as that template, which LoadStreamTemplate later turns back into streams without an
 * encoder. At the mux stage CreateStagedOutputAtMux swaps outCtx for a context with the same
 * streams that writes the staged file. outCtx is shared by all these steps, and ReleaseOutput
 * frees it together with the encoders.
 */
#include "Exporter/MediaFileCreator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/AudioEnhancer/AudioCopyEncoder.h"
#include "Encoder/AudioEnhancer/AudioEncoder.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/VideoEncoder.h"
#include "Encoder/Video/VideoEncoderToolBox.h"
#include "Exporter/DecodedLight.h"
#include "Exporter/MultiSegmentContext.h"
#include "Exporter/SubtitleReader.h"

namespace {

// The characters h, v, c, 1 as bytes 0x68, 0x76, 0x63, 0x31, with the first in the lowest byte,
// which is how FFmpeg packs a codec tag.
constexpr uint32_t kHvc1Tag = 0x31637668;

// The extension of the file name only: a dot in a folder name is no extension.
std::string FileExtension(const std::string& path) {
  std::string name = FileOperations::GetFileName(path);
  // The last dot counts, so "movie.part.mp4" gives "mp4". A name ending in a dot gives an empty
  // string, just like a name without one.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The stream's own side data (an HDR stream's mastering display and light levels) lives beside
// its codec parameters: a rebuilt stream takes both.
void CopyStreamSideData(const AVStream* from, AVStream* to) {
  for (int i = 0; i < from->nb_side_data; ++i) {
    const AVPacketSideData& item = from->side_data[i];
    // The new buffer belongs to the destination stream and is freed with it. An item that cannot
    // be allocated is skipped, and the remaining items are still copied.
    uint8_t* copy = av_stream_new_side_data(to, item.type, item.size);
    if (copy != nullptr && item.size > 0) std::memcpy(copy, item.data, item.size);
  }
}

// Formats flagged AVFMT_NOFILE do their own I/O or need none, so pb is opened and closed only for
// contexts that pass this test.
bool WritesFile(const AVFormatContext* context) {
  return context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0;
}

// A count of 0 means endless repetition in these muxers; only the option's name differs for APNG.
// av_dict_set allocates the dictionary, so the caller has to free it.
void SetMuxerOptions(MEDIA_FORMAT format, AVDictionary** options) {
  switch (format) {
    case MEDIA_FORMAT_GIF:
    case MEDIA_FORMAT_WEBP:
    case MEDIA_FORMAT_AVIF:
      av_dict_set(options, "loop", "0", 0);
      break;
    case MEDIA_FORMAT_APNG:
      av_dict_set(options, "plays", "0", 0);
      break;
    default:
      break;
  }
}

// Reads a 16-bit big-endian length and that many bytes at pos; false when either does not fit.
bool ReadUnit(const uint8_t* data, size_t length, size_t& pos, const uint8_t*& unit, size_t& unitLength) {
  // Both length bytes must lie inside the record. For the bytes 00 03 67 64 00 at pos 0 with
  // length 5, unitLength becomes 3, unit points at 67 and pos ends at 5.
  if (pos + 2 > length) return false;
  unitLength = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
  pos += 2;
  // pos is at most length here, so the subtraction cannot wrap around. An empty unit is refused as
  // malformed.
  if (unitLength == 0 || unitLength > length - pos) return false;
  unit = data + pos;
  pos += unitLength;
  return true;
}

void AppendWithStartCode(std::vector<uint8_t>& out, const uint8_t* unit, size_t unitLength) {
  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  out.insert(out.end(), kStartCode, kStartCode + 4);
  out.insert(out.end(), unit, unit + unitLength);
}

}  // namespace

// avcC and hvcC records start with the version byte 1, so they never match either pattern; that is
// what lets NeedsAnnexBExtradata tell the two forms apart.
bool IsAnnexBStart(const uint8_t* data, size_t length) {
  if (data == nullptr || length < 4) return false;
  if (data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
  return data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

bool AvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  out.clear();
  // Six fixed bytes plus the PPS count byte are the least an avcC record can have, and byte 0 is
  // its version.
  if (data == nullptr || length < 7 || data[0] != 1) return false;
  // The upper three bits are reserved, so a byte of 0xE1 means one SPS.
  const int spsCount = data[5] & 0x1F;
  size_t pos = 6;
  int spsAppended = 0;
  const uint8_t* unit = nullptr;
  size_t unitLength = 0;
  for (int i = 0; i < spsCount; ++i) {
    // The comma expression empties out before returning false, so a caller never sees the units
    // appended before the failure.
    if (!ReadUnit(data, length, pos, unit, unitLength)) return out.clear(), false;
    AppendWithStartCode(out, unit, unitLength);
    ++spsAppended;
  }
  // The PPS count byte has to follow the last SPS. The count itself may be 0: only a missing SPS
  // makes the record unusable.
  if (pos >= length) return out.clear(), false;
  const int ppsCount = data[pos++];
  for (int i = 0; i < ppsCount; ++i) {
    if (!ReadUnit(data, length, pos, unit, unitLength)) return out.clear(), false;
    AppendWithStartCode(out, unit, unitLength);
  }
  // The high profiles' extension fields after the PPS are not needed for Annex B.
  if (spsAppended == 0 || out.empty()) return out.clear(), false;
  return true;
}

bool HvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  out.clear();
  // An hvcC record has 22 fixed bytes, then the number of arrays in byte 22, so the first array
  // starts at byte 23.
  if (data == nullptr || length < 23 || data[0] != 1) return false;
  const int arrays = data[22];
  size_t pos = 23;
  bool spsSeen = false;
  for (int a = 0; a < arrays; ++a) {
    if (pos + 3 > length) return out.clear(), false;
    // Each array starts with three bytes: the unit type in the low six bits, then a 16-bit
    // big-endian count. A first byte of 0xA1 gives type 33.
    const int nalType = data[pos] & 0x3F;
    const int count = (data[pos + 1] << 8) | data[pos + 2];
    pos += 3;
    if (count == 0) return out.clear(), false;
    for (int n = 0; n < count; ++n) {
      const uint8_t* unit = nullptr;
      size_t unitLength = 0;
      if (!ReadUnit(data, length, pos, unit, unitLength)) return out.clear(), false;
      // Types 32, 33 and 34 are VPS, SPS and PPS. Units of other types, such as SEI, are still
      // read so that pos moves past them, but they are left out of the result.
      if (nalType == 32 || nalType == 33 || nalType == 34) AppendWithStartCode(out, unit, unitLength);
      if (nalType == 33) spsSeen = true;
    }
  }
  // Zero bytes after the last array are accepted as padding. Anything else means that the arrays
  // did not account for the whole record, so the result is discarded.
  for (; pos < length; ++pos) {
    if (data[pos] != 0) return out.clear(), false;
  }
  if (!spsSeen || out.empty()) return out.clear(), false;
  return true;
}

void SetCodecExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& bytes) {
  // av_freep also nulls the pointer, and the size is zeroed with it, so the early returns leave a
  // consistent empty pair. bytes must not alias the old extradata, which is gone from here on.
  av_freep(&parameters->extradata);
  parameters->extradata_size = 0;
  if (bytes.empty()) return;
  // FFmpeg's bitstream readers may read past the end of the data, so extradata needs this zeroed
  // padding. extradata_size does not include it.
  parameters->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (parameters->extradata == nullptr) return;
  std::memcpy(parameters->extradata, bytes.data(), bytes.size());
  parameters->extradata_size = static_cast<int>(bytes.size());
}

uint32_t OutputCodecTag(const AVFormatContext* context, int codecId) {
  if (context == nullptr || context->oformat == nullptr || context->oformat->name == nullptr) return 0;
  const char* name = context->oformat->name;
  // The test is on the muxer's name, not the file's extension, and looks for a substring because a
  // format name may list several formats separated by commas.
  if (codecId == AV_CODEC_ID_HEVC && (std::strstr(name, "mp4") != nullptr || std::strstr(name, "mov") != nullptr)) {
    return kHvc1Tag;
  }
  return 0;
}

void CollectSegmentPaths(const std::string& folder, StreamKind kind, std::vector<std::pair<int, std::string>>& out) {
  out.clear();
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A missing or unreadable folder gives an empty list, the same result as a folder without
  // segments.
  if (error) return;
  for (const auto& entry : it) {
    // Regular files only, links not followed: a segment is never read through a link.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    StreamKind found{};
    int32_t segNo = 0;
    if (!ParseSegmentFileName(entry.path().filename().string(), found, segNo) || found != kind) continue;
    out.emplace_back(segNo, entry.path().string());
  }
  // Pairs compare by number first, so segment 10 comes after segment 9, which sorting by file name
  // would not give.
  std::sort(out.begin(), out.end());
}

// "/out/movie.mp4" gives "/out/movie.mp4.segs/streams.mp4". The extension is repeated because
// libavformat picks the muxer from it. Without an extension the path is empty, which
// SaveStreamTemplate and LoadStreamTemplate treat as having no template.
std::string MediaFileCreator::StreamTemplatePath(const std::string& path) {
  std::string extension = FileExtension(path);
  if (extension.empty()) return std::string();
  return path + ".segs/streams." + extension;
}

// "/out/movie.mp4" gives "/out/movie.writing.mp4". The mark goes before the extension because
// CreateStagedOutputAtMux lets libavformat choose the muxer from this name, and the file stays in
// the target's folder.
std::string MediaFileCreator::StagedOutputPath(const std::string& target) {
  std::string name = FileOperations::GetFileName(target);
  std::string extension = FileExtension(target);
  std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  std::string staged = base + ".writing" + (extension.empty() ? std::string() : "." + extension);
  return FileOperations::GetParentFolder(target) + "/" + staged;
}

bool MediaFileCreator::CheckOutputWritable(const std::string& path, std::string& error) {
  error.clear();
  const std::string folder = path + ".segs";
  std::error_code ignored;
  // The error code is ignored because the is_directory check below decides: a folder that already
  // exists is as good as one just made. The folder stays in place after the check.
  std::filesystem::create_directories(folder, ignored);
  if (!std::filesystem::is_directory(folder, ignored)) {
    error = "cannot create output segment directory";
    return false;
  }
  std::string extension = FileExtension(path);
  const std::string probe = folder + "/_write_probe" + (extension.empty() ? std::string(".tmp") : extension);
  // Clears a probe that an earlier run may have left behind.
  FileOperations::Remove(probe);
  AVIOContext* io = nullptr;
  int ret = avio_open(&io, probe.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    error = "output path not writable: " + AVErrorText(ret);
    return false;
  }
  // Closing flushes the buffered data, so a write error can surface here even though opening
  // succeeded.
  ret = avio_closep(&io);
  if (ret < 0) {
    error = "cannot close output probe: " + AVErrorText(ret);
    FileOperations::Remove(probe);
    return false;
  }
  FileOperations::Remove(probe);
  // Being able to delete is part of the proof: a folder in which files can be created but not
  // removed is reported as an error.
  if (FileOperations::Exists(probe)) {
    error = "cannot remove output write probe file";
    return false;
  }
  return true;
}

void MediaFileCreator::ReleaseOutput() {
  outputFileOpened_ = false;
  // Also runs on half-opened contexts, from the failure path of OpenAVFormatCtx, so each part is
  // tested first. avformat_free_context does not close pb, which therefore has to be closed before
  // it. No trailer is written here.
  if (outCtx != nullptr) {
    if (WritesFile(outCtx) && outCtx->pb != nullptr) avio_closep(&outCtx->pb);
    avformat_free_context(outCtx);
    outCtx = nullptr;
  }
  if (videoEncoder) videoEncoder->Stop();
  if (audioEncoder) audioEncoder->Stop();
  DropEncoders();
}

void MediaFileCreator::DropEncoders() {
  for (std::unique_ptr<AVEncoder>* encoder : {&videoEncoder, &audioEncoder}) {
    // A message comes back only for an encoder that was left running. The lock is taken after this
    // call returns, which keeps sessionMutex_ from being held across a call out.
    const std::string message = DropStoppedEncoder(*encoder);
    if (message.empty()) continue;
    std::lock_guard<std::mutex> lock(sessionMutex_);
    leftRunning_ += (leftRunning_.empty() ? "" : " ") + message;
  }
}

std::string MediaFileCreator::TakeEncodersLeftRunning() {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  // Reading and emptying under one lock means that a message added at the same moment is either in
  // this result or kept for the next call.
  return std::exchange(leftRunning_, std::string());
}

// The video encoder is built anew on each call, while an audio encoder that already exists is kept
// and started again. An exception from here reaches OpenAVFormatCtx, which turns it into state 4.
void MediaFileCreator::CreateEncoders() {
  if (config->IsExportVideo()) {
    if (config->GetGPUEncodeDevice() == HW_DEVICE_VIDEOTOOLBOX) {
      videoEncoder = std::make_unique<VideoEncoderToolBox>();
    } else {
      videoEncoder = std::make_unique<VideoEncoder>();
    }
    videoEncoder->Start(config, outCtx);
  } else {
    videoEncoder.reset();
  }
  if (!config->IsExportAudio()) {
    audioEncoder.reset();
    return;
  }
  if (!audioEncoder) {
    if (config->IsExportCopyMode()) {
      audioEncoder = std::make_unique<AudioCopyEncoder>();
    } else {
      audioEncoder = std::make_unique<AudioEncoder>();
    }
  }
  // With a segment cache open, the audio encoder gets each track's resume position and whether
  // audio had already finished. This has to come before Start, so that it starts out knowing where
  // to go on.
  if (segments) {
    MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
    std::map<int, int64_t> pts(resume.trackPts.begin(), resume.trackPts.end());
    audioEncoder->SetAudioResumePts(pts, resume.aFinished);
  }
  audioEncoder->Start(config, outCtx);
}

void MediaFileCreator::AttachSubtitles(const SubtitleSources& subtitles) {
  // Files are noted before the format check below, so even those that no reader is made for are
  // recorded. A path appears in the list once, however many languages name it.
  for (const auto& [language, path] : subtitles) {
    if (path.empty() || !FileOperations::Exists(path)) continue;
    if (std::find(subtitleTempFiles.begin(), subtitleTempFiles.end(), path) == subtitleTempFiles.end()) {
      subtitleTempFiles.push_back(path);
    }
  }
  subtitleReaders.clear();
  if (!config || !config->IsVideoFormat()) return;
  std::unique_ptr<SubtitleReader> reader;
  for (const auto& [language, path] : subtitles) {
    // A reader that refused its file is tried again with the next one. After an accepted file the
    // pointer has been moved from and is null, so a fresh reader is made.
    if (!reader) reader = std::make_unique<SubtitleReader>();
    if (reader->Start(language, path, outCtx)) subtitleReaders.push_back(std::move(reader));
  }
  reader.reset();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: subtitles requested=%d accepted=%d", static_cast<int>(subtitles.size()),
           static_cast<int>(subtitleReaders.size()));
}

bool MediaFileCreator::OpenAVFormatCtx(const std::string& path, const SubtitleSources& subtitles) {
  // Records state and text before anything is torn down, then throws, so no statement after a call
  // of fail runs. State 4 is used for encoder failures and 3 for the rest.
  auto fail = [this](int newState, const std::string& message, const std::string& thrown) {
    state = newState;
    SetErrorText(message);
    ReleaseOutput();
    throw std::runtime_error(thrown);
  };
  if (!config) fail(3, "no encoder configuration", "no encoder configuration");
  if (avformat_alloc_output_context2(&outCtx, nullptr, nullptr, path.c_str()) < 0 || outCtx == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Could not deduce output format from file name: %s", path.c_str());
    fail(3, "Could not deduce output format from file name", "Could not deduce output format from file name.");
  }
  if (WritesFile(outCtx)) {
    std::error_code ignored;
    std::filesystem::create_directories(FileOperations::GetParentFolder(path), ignored);
    std::string openPath = path;
    // With a header scratch the muxer is set up for path, but its header goes into a throwaway
    // file, "/out/movie.mp4.segs/_hdr.mp4" for "/out/movie.mp4". Nothing appears under the
    // output's own name during encoding. CheckOutputWritable comes first because it also creates
    // the folder that the scratch file needs.
    if (useHeaderScratch) {
      std::string error;
      if (!CheckOutputWritable(path, error)) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: %s", error.c_str());
        fail(3, error, error);
      }
      headerScratchPath = path + ".segs/_hdr." + FileExtension(path);
      openPath = headerScratchPath;
    }
    int ret = avio_open(&outCtx->pb, openPath.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
      std::string text = AVErrorText(ret);
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Could not open output media file: %s", text.c_str());
      fail(3, "Could not open output media file: " + text, "Could not open output media file: " + text);
    }
    // True only when the file opened is path itself and not the scratch file.
    outputFileOpened_ = headerScratchPath.empty();
  }
  bool streamsReady = false;
  // A partial file is made from finished segments, so its streams come from the template if
  // possible. Encoders are started only as a fallback to describe the streams, and that needs a
  // source in the configuration.
  if (createFileMode) {
    streamsReady = LoadStreamTemplate(outCtx);
    if (streamsReady) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: create-file output streams rebuilt from segment template");
    } else if (!config->GetSource()) {
      const std::string text = "stream template unusable and config has no encode target";
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: create-file cannot rebuild streams (%s)", text.c_str());
      fail(3, text, text);
    }
  }
  if (!streamsReady) {
    try {
      CreateEncoders();
    } catch (const std::exception& error) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s", error.what());
      fail(4, "Encoder init failed", "start encoder failed");
    }
  }
  const MEDIA_FORMAT format = config->GetFormat();
  // Relies on the order of the enum: formats from MEDIA_FORMAT_GIF on get no subtitles. Subtitles
  // are attached before avformat_write_header because a muxer's set of streams is fixed once its
  // header is written.
  if (format < MEDIA_FORMAT_GIF) {
    if (subtitleSourceCallback) {
      SubtitleSources sources;
      subtitleSourceCallback(TimelineEndMs(), sources);
      AttachSubtitles(sources);
    } else {
      AttachSubtitles(subtitles);
    }
  }
  // A partial file's header is written here, so it takes the levels the resume state kept.
  if (createFileMode) ApplyLightLevels(outCtx);
  AVDictionary* options = nullptr;
  SetMuxerOptions(format, &options);
  av_dump_format(outCtx, 0, path.c_str(), 1);
  int ret = avformat_write_header(outCtx, &options);
  // avformat_write_header leaves the options it did not recognize in the dictionary, so it is
  // freed whether the call succeeded or not.
  av_dict_free(&options);
  if (ret < 0) {
    std::string text = AVErrorText(ret);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "avformat_write_header error: %s", text.c_str());
    fail(3, text, "could not write output file header");
  }
  // Writing the header may change the streams' time bases, so the encoders are updated only after
  // it.
  if (videoEncoder) videoEncoder->UpdateStreamInfo();
  if (audioEncoder) audioEncoder->UpdateStreamInfo();
  // The scratch path is also empty when the muxer opens no file of its own; then there is nothing
  // to close or remove.
  if (!useHeaderScratch || headerScratchPath.empty()) return true;

  // avio_closep nulls pb, so outCtx lives on as a description of the streams with no file behind
  // it. CreateStagedOutputAtMux later copies those streams into a context that can be written to.
  ret = avio_closep(&outCtx->pb);
  if (ret < 0) {
    std::string message = "cannot close header scratch: " + AVErrorText(ret);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s (%s)", message.c_str(), headerScratchPath.c_str());
    fail(3, message, message);
  }
  FileOperations::Remove(headerScratchPath);
  if (FileOperations::Exists(headerScratchPath)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: %s (%s)", "cannot remove header scratch file", headerScratchPath.c_str());
    fail(3, "cannot remove header scratch file", "cannot remove header scratch file");
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: header scratch removed, output file deferred to mux: %s",
           headerScratchPath.c_str());
  headerScratchPath.clear();
  return true;
}

// With packets given, every copied stream must have a template packet, and the pointers pushed are
// borrowed from templatePackets, not cloned. Their order follows the destination's indexes: with
// video, subtitle and audio at 0, 1 and 2 and allStreams false, packets holds slots 0 and 2 for
// destination streams 0 and 1.
bool MediaFileCreator::CopyStreamsToContext(AVFormatContext* destination, std::vector<AVPacket*>* packets,
                                            bool allStreams) {
  if (destination == nullptr || outCtx == nullptr) return false;
  for (unsigned i = 0; i < outCtx->nb_streams; ++i) {
    AVStream* source = outCtx->streams[i];
    if (source->codecpar == nullptr) return false;
    const AVMediaType type = source->codecpar->codec_type;
    if (!allStreams && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    if (packets != nullptr && (i >= templatePackets.size() || templatePackets[i] == nullptr)) return false;
    AVStream* stream = avformat_new_stream(destination, nullptr);
    if (stream == nullptr) return false;
    bool copied = false;
    // The video encoder's own parameters are preferred; the stream's are the fallback when there
    // is no encoder or it has none to give.
    if (type == AVMEDIA_TYPE_VIDEO && videoEncoder) copied = videoEncoder->CopyCodecParameters(stream->codecpar);
    if (!copied && avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) return false;
    CopyStreamSideData(source, stream);
    // The copied tag belongs to the source's container and may be refused by another muxer, so it
    // is replaced by one that fits the destination, or by 0.
    stream->codecpar->codec_tag = OutputCodecTag(destination, stream->codecpar->codec_id);
    if (source->time_base.num > 0 && source->time_base.den > 0) stream->time_base = source->time_base;
    if (source->avg_frame_rate.num > 0 && source->avg_frame_rate.den > 0) stream->avg_frame_rate = source->avg_frame_rate;
    if (packets != nullptr) packets->push_back(templatePackets[i]);
  }
  return destination->nb_streams > 0;
}

bool MediaFileCreator::CreateStagedOutputAtMux() {
  if (outputPath.empty() || !config || outCtx == nullptr) return false;
  const std::string staged = StagedOutputPath(outputPath);
  FileOperations::Remove(staged);
  AVFormatContext* rebuilt = nullptr;
  if (avformat_alloc_output_context2(&rebuilt, nullptr, nullptr, staged.c_str()) < 0 || rebuilt == nullptr) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: rebuild output ctx alloc failed path=%s", staged.c_str());
    return false;
  }
  bool opened = false;
  bool written = false;
  // All streams are copied, subtitles included, so stream indexes stay the same and packets
  // addressed to the old context fit the new one.
  if (CopyStreamsToContext(rebuilt, nullptr, true)) {
    ApplyLightLevels(rebuilt);
    AVDictionary* options = nullptr;
    SetMuxerOptions(config->GetFormat(), &options);
    bool ready = true;
    if (WritesFile(rebuilt)) {
      ready = avio_open(&rebuilt->pb, staged.c_str(), AVIO_FLAG_WRITE) >= 0;
      // Remembers that this call created the staged file, so that only then is it removed after a
      // failure.
      opened = ready;
      if (!ready) LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: rebuild output ctx cannot open %s", staged.c_str());
    }
    if (ready) {
      written = avformat_write_header(rebuilt, &options) >= 0;
      if (!written) LogPrint(LOG_ERR, __FILE__, __LINE__, "MFC: rebuild output ctx write_header failed %s", staged.c_str());
    }
    av_dict_free(&options);
  }
  if (written) {
    // outCtx is replaced only after the new header is written, so a failure leaves the old context
    // in use. The subtitle readers are moved over before the old context is freed, or they would
    // keep a dangling pointer.
    AVFormatContext* old = outCtx;
    outputFileOpened_ = true;
    outCtx = rebuilt;
    for (auto& reader : subtitleReaders) reader->UpdateOutputContext(outCtx);
    if (WritesFile(old) && old->pb != nullptr) avio_closep(&old->pb);
    avformat_free_context(old);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: staged output created at mux stage: %s -> %s (%u streams)",
             staged.c_str(), outputPath.c_str(), outCtx->nb_streams);
    return true;
  }
  if (rebuilt->pb != nullptr) avio_closep(&rebuilt->pb);
  avformat_free_context(rebuilt);
  if (opened && FileOperations::Exists(staged)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: remove incomplete output shell after rebuild failure: %s", staged.c_str());
    FileOperations::Remove(staged);
  }
  return false;
}

bool MediaFileCreator::NeedsAnnexBExtradata(const AVCodecParameters* parameters) {
  if (parameters == nullptr || parameters->codec_type != AVMEDIA_TYPE_VIDEO) return false;
  if (parameters->codec_id != AV_CODEC_ID_H264 && parameters->codec_id != AV_CODEC_ID_HEVC) return false;
  if (parameters->extradata == nullptr || parameters->extradata_size < 1) return false;
  return !IsAnnexBStart(parameters->extradata, static_cast<size_t>(parameters->extradata_size));
}

bool MediaFileCreator::ConvertExtradataToAnnexB(const AVCodecParameters* parameters, std::vector<uint8_t>& out) {
  if (parameters == nullptr || parameters->extradata == nullptr || parameters->extradata_size < 1) return false;
  const size_t size = static_cast<size_t>(parameters->extradata_size);
  if (parameters->codec_id == AV_CODEC_ID_HEVC) return HvccToAnnexB(parameters->extradata, size, out);
  // Every codec other than HEVC is read as an avcC record, so callers check with
  // NeedsAnnexBExtradata first.
  return AvccToAnnexB(parameters->extradata, size, out);
}

bool MediaFileCreator::RestoreTemplateExtradata(AVCodecParameters* parameters) {
  std::vector<uint8_t> converted;
  // Converting into a separate vector leaves the parameters untouched on failure. It is also
  // needed on success, because SetCodecExtradata frees the old bytes that the conversion reads
  // from.
  if (!ConvertExtradataToAnnexB(parameters, converted)) return false;
  const int oldSize = parameters->extradata_size;
  SetCodecExtradata(parameters, converted);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: template video extradata restored to annex-b (%d -> %d bytes)", oldSize,
           parameters->extradata_size);
  return true;
}

void MediaFileCreator::FreeTemplatePackets() {
  // Slots may still be null; av_packet_free accepts that and nulls the others after freeing them.
  for (AVPacket*& packet : templatePackets) av_packet_free(&packet);
  templatePackets.clear();
}

void MediaFileCreator::TapStreamTemplatePacket(const AVPacket* packet) {
  if (templateSaved || packet == nullptr || outCtx == nullptr || !config || config->IsAnimatedImageFormat()) return;
  if (packet->stream_index < 0 || static_cast<unsigned>(packet->stream_index) >= outCtx->nb_streams) return;
  // Saving is tried at most three times in a pass: with 0, 1 or 2 failures counted the tap goes
  // on, with 3 it stops.
  if (templateSaveFailures > 2) return;
  if (templatePackets.size() < outCtx->nb_streams) templatePackets.resize(outCtx->nb_streams, nullptr);
  const AVMediaType type = outCtx->streams[packet->stream_index]->codecpar->codec_type;
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) return;
  AVPacket*& slot = templatePackets[packet->stream_index];
  // Only the first packet of a stream is kept; later ones leave the filled slot alone. The clone
  // is owned by templatePackets until FreeTemplatePackets.
  if (slot == nullptr) {
    slot = av_packet_clone(packet);
    if (slot != nullptr) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: stream template tap stream=%d (pts=%lld)", packet->stream_index,
               static_cast<long long>(packet->pts));
    }
  }
  // Waits until every video and audio stream has a packet. Subtitle streams are not waited for,
  // since the template leaves them out.
  for (unsigned i = 0; i < outCtx->nb_streams; ++i) {
    const AVMediaType t = outCtx->streams[i]->codecpar->codec_type;
    if ((t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_AUDIO) && templatePackets[i] == nullptr) return;
  }
  if (SaveStreamTemplate()) {
    templateSaved = true;
  } else {
    ++templateSaveFailures;
  }
  // Emptied after a failure too, so the next attempt starts over with the packets that follow.
  FreeTemplatePackets();
}

bool MediaFileCreator::SaveStreamTemplate() {
  const std::string path = StreamTemplatePath();
  if (path.empty() || !config || outCtx == nullptr || config->IsAnimatedImageFormat()) return false;
  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, nullptr, nullptr, path.c_str()) < 0 || context == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template alloc failed path=%s", path.c_str());
    return false;
  }
  std::vector<AVPacket*> packets;
  bool ok = false;
  bool trailerWritten = false;
  bool opened = false;
  if (CopyStreamsToContext(context, &packets, false) && !packets.empty()) {
    bool ready = true;
    if (WritesFile(context)) {
      ready = avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
      opened = ready;
      if (!ready) LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template cannot open %s", path.c_str());
    }
    if (ready && avformat_write_header(context, nullptr) < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template write_header failed %s", path.c_str());
      ready = false;
    }
    bool allWritten = ready;
    for (size_t i = 0; ready && i < packets.size(); ++i) {
      // av_interleaved_write_frame takes over the packet's reference, so a clone is written and
      // the original stays intact for FreeTemplatePackets.
      AVPacket* clone = av_packet_clone(packets[i]);
      if (clone == nullptr) {
        allWritten = false;
        break;
      }
      clone->stream_index = static_cast<int>(i);
      // Read after the header was written, since the muxer may have chosen another time base. A
      // pts of 3 in 1/30 becomes 9000 in 1/90000.
      const AVRational target = context->streams[i]->time_base;
      if (clone->time_base.num > 0 && clone->time_base.den > 0 && av_cmp_q(clone->time_base, target) != 0) {
        av_packet_rescale_ts(clone, clone->time_base, target);
        clone->time_base = target;
      }
      const int ret = av_interleaved_write_frame(context, clone);
      av_packet_free(&clone);
      if (ret < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template write packet failed stream=%d ret=%d",
                 static_cast<int>(i), ret);
        allWritten = false;
        break;
      }
    }
    if (allWritten) {
      // Muxers such as MP4 normally write their index in the trailer, so a template without one
      // could not be opened again. Success therefore depends on this call and on the close below.
      trailerWritten = av_write_trailer(context) >= 0;
      if (!trailerWritten) LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template write_trailer failed %s", path.c_str());
    }
    ok = trailerWritten;
  }
  if (WritesFile(context) && context->pb != nullptr) {
    const int ret = avio_closep(&context->pb);
    if (ret < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template close failed path=%s ret=%d", path.c_str(), ret);
      ok = false;
    }
  }
  avformat_free_context(context);
  if (!ok) {
    // A file that could not be opened is left alone. One that was opened has already been
    // overwritten, so it is removed rather than left for a later LoadStreamTemplate to find.
    if (opened) FileOperations::Remove(path);
    return false;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: stream template saved: %s (%d streams)", path.c_str(),
           static_cast<int>(packets.size()));
  return true;
}

bool MediaFileCreator::SegmentsAreAnnexB(const std::string& folder) {
  std::vector<std::pair<int, std::string>> list;
  CollectSegmentPaths(folder, StreamKind::Video, list);
  // The first video packet that can be read decides for the whole folder. A segment that is
  // damaged, empty or throws is passed over, and with none readable the answer is false.
  for (const auto& [number, path] : list) {
    try {
      SegmentFile file;
      if (!file.OpenRead(path, StreamKind::Video, number)) continue;
      // Only what was written whole is read: a finished segment ends in its trailer, and one
      // without a packet is nothing but header and trailer.
      const SegmentValidation written = file.ValidateTailBoundary();
      if (!written.valid || written.dataEnd <= SegmentFile::kHeaderSize || !file.PrepareRead(written.dataEnd)) continue;
      AVPacket* packet = file.Read();
      if (packet == nullptr) continue;
      const bool annexB = IsAnnexBStart(packet->data, static_cast<size_t>(packet->size));
      FreeAVPacket(&packet);
      return annexB;
    } catch (...) {
      continue;
    }
  }
  return false;
}

bool MediaFileCreator::LoadStreamTemplate(AVFormatContext* destination) {
  const std::string path = StreamTemplatePath();
  if (destination == nullptr || path.empty() || !FileOperations::Exists(path)) return false;
  AVFormatContext* input = nullptr;
  const int opened = OpenLocalMediaInput(&input, path);
  if (opened < 0) return false;
  // The template lies in the segment folder, so cutting off its file name gives the folder to
  // examine.
  const bool annexB = SegmentsAreAnnexB(path.substr(0, path.rfind('/')));
  if (annexB) {
    // All streams are checked before any is added, so a refusal leaves destination without streams
    // from the template.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVCodecParameters* parameters = input->streams[i]->codecpar;
      std::vector<uint8_t> scratch;
      if (NeedsAnnexBExtradata(parameters) && !ConvertExtradataToAnnexB(parameters, scratch)) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "MFC: stream template video extradata unusable (codec=%d, %d bytes) -> refuse to create partial file",
                 static_cast<int>(parameters->codec_id), parameters->extradata_size);
        avformat_close_input(&input);
        return false;
      }
    }
  }
  // The result is not checked: if probing fails, the streams are still copied with what opening
  // the file gave.
  avformat_find_stream_info(input, nullptr);
  int added = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* source = input->streams[i];
    const AVMediaType type = source->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* stream = avformat_new_stream(destination, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) break;
    CopyStreamSideData(source, stream);
    stream->codecpar->codec_tag = OutputCodecTag(destination, stream->codecpar->codec_id);
    // A muxer such as MP4 looks at the extradata to decide whether packets need converting from
    // start codes to length prefixes. Annex B segments beside an avcC or hvcC record would be
    // written unconverted and could not be decoded, so the extradata is put into the packets'
    // form.
    if (annexB && NeedsAnnexBExtradata(stream->codecpar)) RestoreTemplateExtradata(stream->codecpar);
    stream->time_base = source->time_base;
    stream->avg_frame_rate = source->avg_frame_rate;
    stream->r_frame_rate = source->r_frame_rate;
    ++added;
  }
  avformat_close_input(&input);
  // A template without a video or audio stream is of no use to a later attempt either, so it is
  // deleted, after the input has been closed.
  if (added == 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: stream template unusable, remove: %s", path.c_str());
    FileOperations::Remove(path);
    return false;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: stream template loaded: %s (%d streams, segments annex-b=%d)", path.c_str(),
           added, annexB ? 1 : 0);
  return true;
}
