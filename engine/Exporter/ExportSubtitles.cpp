/*
 * Produces the subtitles of an exported clip, as SRT text built from cues or as a track copied
 * packet by packet into a new file. Both ways move times to the clip start and multiply them by a
 * scale. CopySubtitleTrack reserves its file through WriteNewFile and writes cues through
 * SubtitleGroup, which holds back packets until their end is known. A record file beside the
 * output lists temporary files for later removal, and all access to it goes through one mutex.
 */
#include "Exporter/ExportSubtitles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Base/FileNameValidation.h"
#include "Base/LogSink.h"

namespace export_subtitles {

// Takes a time that is not negative. 3723004 ms gives 1 hour, 62 - 60 = 2 minutes, 3723 - 3720 = 3
// seconds: 01:02:03,004.
std::string FormatSrtTime(long long ms) {
  const long long hours = ms / 3600000;
  const long long minutes = ms / 60000 - hours * 60;
  const long long seconds = ms / 1000 - (ms / 60000) * 60;
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%02lld:%02lld:%02lld,%03lld", hours, minutes, seconds, ms % 1000);
  return buffer;
}

std::string ConvertSubtitleText(const std::string& encoding, const std::vector<uint8_t>& bytes) {
  std::string raw(bytes.begin(), bytes.end());
  // Sections read from a file hold UTF-8 already (the decoder converts other sets), while the
  // encoding name of a saved track may be a guess from its plain-ASCII first line: converting
  // such text "from ASCII" would stop at its first other letter.
  if (encoding.empty() || IsPlainUtf8(bytes.data(), bytes.size())) return raw;
  iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  // An encoding name iconv does not know leaves the bytes as they are rather than losing the cue.
  if (converter == reinterpret_cast<iconv_t>(-1)) return raw;
  std::vector<char> out((bytes.size() + 1) * 4, 0);
  char* in = raw.data();
  size_t inLeft = raw.size();
  char* outPtr = out.data();
  size_t outLeft = out.size() - 1;  // keeps a terminating zero
  // A byte the set does not define becomes U+FFFD and the rest is still converted. Every input
  // byte gives at most 4 output bytes, so the buffer always has room.
  while (inLeft > 0 && iconv(converter, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    // EILSEQ is an invalid sequence and EINVAL one cut off at the end of the input. In both cases
    // iconv has already stored what came before and left the pointers at the offending byte.
    if (errno != EILSEQ && errno != EINVAL) break;
    if (outLeft < 3) break;
    std::memcpy(outPtr, "\xEF\xBF\xBD", 3);
    outPtr += 3;
    outLeft -= 3;
    // Only one byte is skipped, so the bytes after it get their own chance to convert.
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  iconv_close(converter);
  return std::string(out.data());
}

// Clips each cue to the range, then scales it. With clipStart 10000, clipDur 5000 and scale 0.5, a
// cue at 9000 lasting 3000 is cut to 0 - 2000 and written as 0 - 1000. An outDur of 0 or less sets
// no limit on the output side.
std::string BuildSrt(const std::vector<Cue>& cues, const std::string& encoding, double clipStart, double clipDur,
                     double scale, long long outDur) {
  std::string srt;
  int counter = 0;
  for (const Cue& cue : cues) {
    const double sectionEnd = cue.startMs + cue.durationMs;
    const double relStart = cue.startMs - clipStart > 0 ? cue.startMs - clipStart : 0.0;
    const double relEnd = sectionEnd - clipStart < clipDur ? sectionEnd - clipStart : clipDur;
    // Drops cues that end by the clip start or begin after its end. One that begins exactly at the
    // end passes here but has no length left, so the check of start against end drops it.
    if (relEnd <= 0 || relStart > clipDur) continue;
    // Rounded to whole source milliseconds before scaling: 100.4 at scale 2 gives 200, not 201.
    const long long startMs = std::llround(std::round(relStart) * scale);
    long long endMs = std::llround(std::round(relEnd) * scale);
    if (outDur > 0) {
      if (startMs >= outDur) continue;
      if (endMs > outDur) endMs = outDur;
    }
    // Rounding can use up a short cue: 0 - 1 ms at scale 0.4 becomes 0 - 0.
    if (startMs >= endMs) continue;
    const std::string text = ConvertSubtitleText(encoding, cue.text);
    if (text.empty()) continue;
    // The separator and the number depend on cues actually written, so skipped ones leave no gap
    // in the numbering and no blank lines at the start.
    if (counter > 0) srt += "\n\n";
    ++counter;
    srt += std::to_string(counter) + "\n" + FormatSrtTime(startMs) + " --> " + FormatSrtTime(endMs) + "\n" + text;
  }
  return srt;
}

// Returns the path of a newly made file holding the whole text, or an empty string. An empty text
// is valid and just reserves the name.
std::string WriteNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::string& text) {
  std::string name = base;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = folder + "/" + name + extension;
    // O_EXCL makes the check and the creation one step. A file that appears after MakeUniqueName
    // found the name free gives EEXIST and another round instead of being overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      // Other errors, such as a missing folder, would not be cured by another name.
      if (errno != EEXIST) return std::string();
      // Taken (perhaps by the user): find the next free numbered name and try again.
      if (!FileOperations::MakeUniqueName(folder, name, 255, extension, [](const std::string& p) {
            struct stat info;
            return ::lstat(p.c_str(), &info) == 0;  // a dangling link is taken too
          })) {
        return std::string();
      }
      continue;
    }
    size_t written = 0;
    while (written < text.size()) {
      // A write may take fewer bytes than offered, so the loop goes on from where the last one
      // stopped.
      ssize_t n = ::write(fd, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::close(fd);
    if (written != text.size()) {
      ::unlink(path.c_str());  // ours: made above
      return std::string();
    }
    return path;
  }
  return std::string();
}

// The lead byte tells how many continuation bytes (0x80 to 0xBF) must follow. E2 82 AC passes with
// two; a lone E9 at the end fails because two are missing. Empty input passes.
bool IsPlainUtf8(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = data[i];
    int following = 0;
    if (lead < 0x80) following = 0;
    else if (lead >= 0xC2 && lead <= 0xDF) following = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) following = 2;
    else if (lead >= 0xF0 && lead <= 0xF4) following = 3;
    else return false;
    if (size - i - 1 < static_cast<size_t>(following)) return false;
    for (int k = 1; k <= following; ++k) {
      if (data[i + k] < 0x80 || data[i + k] > 0xBF) return false;
    }
    i += 1 + following;
  }
  return true;
}

namespace {

constexpr AVRational kMs{1, 1000};

// Packets of one source time, written together once a later time (or the end) is known.
class SubtitleGroup {
 public:
  // The output context is borrowed: it must outlive the group, and its header must be written
  // before the first Flush.
  SubtitleGroup(AVFormatContext* out, long long clipStartMs, long long outDurMs, double scale)
      : out_(out), clipStartMs_(clipStartMs), outDurMs_(outDurMs), scale_(scale) {}
  ~SubtitleGroup() { Clear(); }
  SubtitleGroup(const SubtitleGroup&) = delete;
  SubtitleGroup& operator=(const SubtitleGroup&) = delete;

  bool Empty() const { return packets_.empty(); }
  long long Time() const { return timeMs_; }
  int Written() const { return written_; }

  // Takes ownership of the packet. The first packet sets the time of the group and the longest
  // duration counts for all of it, so the caller must flush before adding a later time.
  void Add(AVPacket* packet, long long timeMs, long long durationMs) {
    if (packets_.empty()) {
      timeMs_ = timeMs;
      durationMs_ = durationMs;
    } else {
      durationMs_ = std::max(durationMs_, durationMs);
    }
    packets_.push_back(packet);
  }

  // Writes the group as lasting until t when its packets carry no duration.
  void Flush(long long t) {
    if (packets_.empty()) return;
    long long dur = durationMs_;
    if (dur <= 0) {
      // Without a duration the cue lasts until t: one at 4000 with t 6500 gets 2500 ms. If t is
      // not later it gets 2000 ms, and a long gap is capped at 600000 ms.
      dur = timeMs_ < t ? t - timeMs_ : 2000;
      dur = std::min<long long>(dur, 600000);
    }
    if (timeMs_ + dur > clipStartMs_) {
      // For a clip start of 10000 and scale 0.5, a cue at 9000 lasting 3000 gives start -500 and
      // length 1500. The part before the clip is then taken off the length, leaving 0 and 1000.
      long long outStart = std::llround(static_cast<double>(timeMs_ - clipStartMs_) * scale_);
      long long outLen = std::llround(static_cast<double>(dur) * scale_);
      if (outStart < 0) {
        outLen += outStart;
        outStart = 0;
      }
      // The 500 ms of slack matches the margin CopySubtitleTrack adds to its reading end.
      if (outDurMs_ <= 0 || outStart < outDurMs_ + 500) {
        for (AVPacket* packet : packets_) {
          if (Write(packet, outStart, outLen > 0 ? outLen : 1)) ++written_;
        }
      }
    }
    Clear();
  }

  void Clear() {
    // Write has already released the data of packets it handled; this frees the packet objects,
    // and also the data of those that were never written.
    for (AVPacket* packet : packets_) av_packet_free(&packet);
    packets_.clear();
    timeMs_ = 0;
    durationMs_ = 0;
  }

 private:
  bool Write(AVPacket* packet, long long outStartMs, long long outLenMs) {
    AVStream* stream = out_->streams[0];
    // The time base is read from the stream each time because writing the header may have changed
    // the one that was asked for.
    int64_t pts = av_rescale_q(outStartMs, kMs, stream->time_base);
    // Timestamps strictly increase, also for cues of one time.
    if (anyWritten_ && lastPts_ >= pts) pts = lastPts_ + 1;
    packet->pts = pts;
    packet->dts = pts;
    packet->duration = outLenMs >= 1 ? av_rescale_q(outLenMs, kMs, stream->time_base) : 0;
    packet->time_base = stream->time_base;
    // The byte position belonged to the source file and means nothing in the new one.
    packet->pos = -1;
    packet->stream_index = 0;
    lastPts_ = pts;
    anyWritten_ = true;
    const int ret = av_interleaved_write_frame(out_, packet);
    av_packet_unref(packet);
    return ret >= 0;
  }

  AVFormatContext* out_;
  const long long clipStartMs_;
  const long long outDurMs_;
  const double scale_;
  std::vector<AVPacket*> packets_;
  long long timeMs_ = 0;
  long long durationMs_ = 0;
  bool anyWritten_ = false;
  int64_t lastPts_ = 0;
  int written_ = 0;
};

}  // namespace

// Returns the new file's path, or an empty string if no packet was written or a step failed. The
// source is left at another read position with its other streams discarded, so whoever reads it
// next must set both again.
std::string CopySubtitleTrack(AVFormatContext* source, int idx, const std::string& language,
                              const std::string& folder, const std::string& base, const std::string& extension,
                              const char* container, long long clipStartMs, long long outDurMs, double scale) {
  if (source == nullptr || container == nullptr || idx < 0 || static_cast<unsigned>(idx) >= source->nb_streams)
    return std::string();
  AVStream* in = source->streams[idx];
  if (in->codecpar == nullptr || in->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) return std::string();
  const AVRational tb = in->time_base;
  if (tb.num < 1 || tb.den < 1) return std::string();
  // Written as a negation so that NaN is caught as well; the scale is a divisor further down.
  if (!(scale > 0)) scale = 1;

  // The container's start is preferred, so cues are measured from the zero shared by all its
  // streams. The track's own start, which may be that of a late first cue, is only the fallback.
  int64_t startOffset = 0;
  if (source->start_time != AV_NOPTS_VALUE) {
    startOffset = av_rescale_q(source->start_time, AV_TIME_BASE_Q, tb);
  } else if (in->start_time != AV_NOPTS_VALUE) {
    startOffset = in->start_time;
  }

  // Made exclusively here, so the muxer below only ever truncates a file of this export.
  const std::string path = WriteNewFile(folder, base, "." + extension, std::string());
  if (path.empty()) return std::string();

  AVFormatContext* out = nullptr;
  bool ok = false;
  int written = 0;
  if (avformat_alloc_output_context2(&out, nullptr, container, path.c_str()) >= 0 && out != nullptr) {
    AVStream* stream = avformat_new_stream(out, nullptr);
    bool ready = stream != nullptr && avcodec_parameters_copy(stream->codecpar, in->codecpar) >= 0;
    if (ready) {
      // A tag from the source container may not be valid in this one; zero lets the muxer choose.
      stream->codecpar->codec_tag = 0;
      stream->time_base = tb;
      if (!language.empty()) av_dict_set(&stream->metadata, "language", language.c_str(), 0);
      const AVDictionaryEntry* title = av_dict_get(in->metadata, "title", nullptr, 0);
      if (title != nullptr && title->value != nullptr && title->value[0] != '\0')
        av_dict_set(&stream->metadata, "title", title->value, 0);
      ready = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    if (ready) ready = avformat_write_header(out, nullptr) >= 0;
    if (ready) {
      // Spares the demuxer from delivering packets nobody wants. The loop still checks the stream
      // index of what arrives.
      for (unsigned i = 0; i < source->nb_streams; ++i) {
        if (static_cast<int>(i) != idx) source->streams[i]->discard = AVDISCARD_ALL;
      }
      // Starts 5000 ms early to find cues that begin before the clip and last into it; Flush drops
      // those that end too soon.
      int64_t target = startOffset + av_rescale_q(clipStartMs, kMs, tb) - av_rescale_q(5000, kMs, tb);
      if (target < 0) target = 0;
      // Each fallback is coarser: a position no later than the target, the older seek call, then
      // the beginning of the file.
      if (avformat_seek_file(source, idx, INT64_MIN, target, target, 0) < 0 &&
          av_seek_frame(source, idx, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(source, -1, 0, AVSEEK_FLAG_BACKWARD);
      }
      // Dividing by the scale turns output time back into source time: clip start 10000, output
      // 5000 and scale 0.5 give 10000 + 10000 + 1000 = 21000.
      const long long endMs = clipStartMs + std::llround(static_cast<double>(outDurMs) / scale) +
                              std::llround(500.0 / scale);
      SubtitleGroup group(out, clipStartMs, outDurMs, scale);
      AVPacket* packet = av_packet_alloc();
      while (packet != nullptr && av_read_frame(source, packet) >= 0) {
        if (packet->stream_index != idx) {
          av_packet_unref(packet);
          continue;
        }
        // A packet with neither timestamp cannot be placed and is dropped.
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time == AV_NOPTS_VALUE) {
          av_packet_unref(packet);
          continue;
        }
        const long long relMs = av_rescale_q(time - startOffset, tb, kMs);
        // The first packet beyond the end is not written, but its time still serves as the end of
        // a waiting cue that has no duration.
        if (relMs >= endMs) {
          group.Flush(relMs);
          av_packet_unref(packet);
          break;
        }
        const long long durationMs = packet->duration > 0 ? av_rescale_q(packet->duration, tb, kMs) : 0;
        // Packets of one time stay together, so that each of them lasts until the next different
        // time and not until its neighbour.
        if (!group.Empty() && relMs > group.Time()) group.Flush(relMs);
        // The group keeps packets across reads while the loop reuses its own, so each needs its
        // own reference.
        AVPacket* copy = av_packet_alloc();
        if (copy == nullptr || av_packet_ref(copy, packet) < 0) {
          av_packet_free(&copy);
          av_packet_unref(packet);
          group.Clear();
          break;
        }
        av_packet_unref(packet);
        group.Add(copy, relMs, durationMs);
      }
      av_packet_free(&packet);
      // Writes the last group at the end of the file. After the break at endMs the group is
      // already empty and this does nothing.
      group.Flush(endMs);
      written = group.Written();
      const int ret = av_write_trailer(out);
      if (ret < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle temp write_trailer failed path=%s ret=%d",
                 path.c_str(), ret);
      }
      ok = written > 0 && ret >= 0;
    }
    if (out->pb != nullptr) {
      // Closing writes out buffered data, so an error here can mean an incomplete file even after
      // a good trailer.
      const int ret = avio_closep(&out->pb);
      if (ret < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle temp close failed path=%s ret=%d", path.c_str(),
                 ret);
        ok = false;
      }
    }
    avformat_free_context(out);
  }
  if (!ok) {
    ::unlink(path.c_str());  // ours: made above
    return std::string();
  }
  return path;
}

namespace {

constexpr std::streamsize kRecordLimit = 64 * 1024;
// IsOwnTempFile accepts only names that begin with this. A temporary file named otherwise would
// stay behind even when it is recorded.
constexpr const char* kTempPrefix = "Subtitle ";

// The record is read and written by a pass and by the partial-file builder of the same export.
std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

// One path per line. Empty lines are skipped and the last line needs no line break; a record that
// cannot be opened gives an empty list.
std::vector<std::string> ReadRecord(const std::string& record) {
  std::vector<std::string> paths;
  std::ifstream in(record, std::ios::binary);
  if (!in) return paths;
  std::string text(static_cast<size_t>(kRecordLimit), '\0');
  in.read(text.data(), kRecordLimit);
  text.resize(static_cast<size_t>(in.gcount()));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

// A listed path this export may remove: a regular file (not a link) directly in the output's
// folder, named like the temporary files.
bool IsOwnTempFile(const std::filesystem::path& folder, const std::string& listed) {
  const std::filesystem::path path(listed);
  // The comparison is of text only: for an output in /out, a file in /out/sub is refused, and so
  // is a relative spelling of the same folder.
  if (path.parent_path().lexically_normal() != folder.lexically_normal()) return false;
  if (path.filename().string().rfind(kTempPrefix, 0) != 0) return false;
  std::error_code ec;
  // symlink_status looks at the link itself, not its target. A file already gone is not regular
  // either, so it drops out of the list.
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

// The listed files that are still our temp files beside the output; none without a regular record
// file (a record that is a link or folder is not ours to read or remove). RecordMutex is held.
std::optional<std::vector<std::string>> RecordedOwnTempFilesLocked(const std::string& outputPath) {
  std::error_code ec;
  const std::string record = TempRecordPath(outputPath);
  // No value means there is no record to touch, while an empty list means a record whose files are
  // all gone. DropFinishedRecord depends on the difference.
  if (std::filesystem::symlink_status(record, ec).type() != std::filesystem::file_type::regular) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
  std::vector<std::string> own;
  for (std::string& path : ReadRecord(record)) {
    if (IsOwnTempFile(folder, path)) own.push_back(std::move(path));
  }
  return own;
}

}  // namespace

std::string TempRecordPath(const std::string& outputPath) { return outputPath + ".subtitles"; }

void RecordTempFiles(const std::string& outputPath, const std::vector<std::string>& paths) {
  if (outputPath.empty() || paths.empty()) return;
  std::lock_guard<std::mutex> lock(RecordMutex());
  // Appending keeps the paths of earlier passes, whose files may still be there.
  std::ofstream out(TempRecordPath(outputPath), std::ios::binary | std::ios::app);
  for (const std::string& path : paths) out << path << '\n';
  out.flush();
  if (!out) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle temp record not written: %s",
             TempRecordPath(outputPath).c_str());
  }
}

void RemoveRecordedTempFiles(const std::string& outputPath) {
  if (outputPath.empty()) return;
  std::lock_guard<std::mutex> lock(RecordMutex());
  const auto own = RecordedOwnTempFilesLocked(outputPath);
  if (!own) return;
  std::error_code ec;
  for (const std::string& path : *own) {
    // For a file that is already gone remove returns false without an error, so only real failures
    // are logged.
    if (std::filesystem::remove(path, ec)) {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "Exporter: removed subtitle temp file of an earlier pass: %s",
               path.c_str());
    } else if (ec) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Exporter: subtitle temp file of an earlier pass not removed: %s (%s)",
               path.c_str(), ec.message().c_str());
    }
  }
  std::filesystem::remove(TempRecordPath(outputPath), ec);
}

void DropFinishedRecord(const std::string& outputPath) {
  if (outputPath.empty()) return;
  // Held over both the check and the removal, so a path recorded by another thread cannot be lost
  // between them.
  std::lock_guard<std::mutex> lock(RecordMutex());
  const auto own = RecordedOwnTempFilesLocked(outputPath);
  // One remaining temporary file is enough to keep the record, since it is what a later removal
  // finds that file by.
  if (!own || !own->empty()) return;
  std::error_code ec;
  std::filesystem::remove(TempRecordPath(outputPath), ec);
}

}  // namespace export_subtitles
