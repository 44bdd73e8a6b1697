#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Demuxers that open further inputs named inside the file (other files, network streams) or
// run scripts.
const std::set<std::string>& RefusedDemuxers() {
  static const std::set<std::string> names = {
      "concat", "hls", "dash", "imf", "sdp", "rtsp", "rtp", "sap", "lavfi", "avisynth", "vapoursynth",
  };
  return names;
}

// Every demuxer of this FFmpeg build except the refused ones, as libavformat's
// "format_whitelist" option wants it. The check runs after probing and before the demuxer
// reads its header, so a refused demuxer never opens anything.
const std::string& AllowedDemuxers() {
  static const std::string list = [] {
    std::string names;
    void* opaque = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&opaque)) {
      std::stringstream parts(format->name);
      std::string part;
      while (std::getline(parts, part, ',')) {
        if (part.empty() || RefusedDemuxers().count(part) != 0) continue;
        if (!names.empty()) names += ',';
        names += part;
      }
    }
    return names;
  }();
  return list;
}

bool IsRefused(const AVInputFormat* format) {
  std::stringstream parts(format->name);
  std::string part;
  while (std::getline(parts, part, ',')) {
    if (RefusedDemuxers().count(part) != 0) return true;
  }
  return false;
}

constexpr size_t kProbeBytes = 1 << 20;

// libavformat's own opener, which every context starts with.
using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
IoOpen DefaultIoOpen() {
  static const IoOpen opener = [] {
    AVFormatContext* context = avformat_alloc_context();
    const IoOpen found = context != nullptr ? context->io_open : nullptr;
    avformat_free_context(context);
    return found;
  }();
  return opener;
}

// Opening a FIFO waits for a writer, and a device reads without end: a saved document naming
// one would hold its reader for good. The file is opened without waiting and judged by what was
// opened, and FFmpeg reads that same file through the descriptor's name, so a swap of the path in
// between changes nothing.
int OpenRegularFile(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  const IoOpen opener = DefaultIoOpen();
  if ((flags & AVIO_FLAG_WRITE) != 0 || context->url == nullptr || std::strcmp(url, context->url) != 0)
    return opener(context, pb, url, flags, options);
  const int fd = ::open(url, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return AVERROR(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return AVERROR(error);
  }
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  const int result = opener(context, pb, opened.c_str(), flags, options);
  ::close(fd);
  return result;
}

}  // namespace

int OpenLocalMediaInput(AVFormatContext** context, const std::string& path) {
  // At once, also where FFmpeg would pick a demuxer by the name alone and open the file later.
  struct stat info {};
  const bool regular = ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
  if (*context == nullptr && regular) *context = avformat_alloc_context();
  if (!regular || *context == nullptr || DefaultIoOpen() == nullptr) {
    avformat_free_context(*context);
    *context = nullptr;
    return AVERROR(!regular ? (S_ISDIR(info.st_mode) ? EISDIR : EINVAL) : ENOMEM);
  }
  (*context)->io_open = OpenRegularFile;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "pattern_type", "none", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", AllowedDemuxers().c_str(), 0);
  const int result = avformat_open_input(context, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  return result;
}

std::string DescribeMediaOpenFailure(const std::string& path) {
  static const std::string kMissing = "the file does not exist";
  static const std::string kUnreadable = "the file cannot be read";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? kMissing : kUnreadable;
  if (S_ISDIR(info.st_mode)) return kUnreadable;
  if (!S_ISREG(info.st_mode)) return "the file is not a regular file";
  if (info.st_size == 0) return "the file is empty";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUnreadable;
  std::vector<uint8_t> head(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
  size_t filled = 0;
  bool readError = false;
  while (filled < kProbeBytes) {
    const ssize_t n = ::read(fd, head.data() + filled, kProbeBytes - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = true;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  if (readError || filled == 0) return kUnreadable;
  // By content alone: a name such as "x.mp4" would make FFmpeg guess from the extension.
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = head.data();
  probe.buf_size = static_cast<int>(filled);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  if (format == nullptr || score < AVPROBE_SCORE_RETRY || IsRefused(format)) return "not a supported media format";
  return "the file is damaged or incomplete";
}
