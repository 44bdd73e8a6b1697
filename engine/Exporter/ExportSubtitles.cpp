#include "Exporter/ExportSubtitles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "Base/FileNameValidation.h"

namespace export_subtitles {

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
  if (encoding.empty()) return raw;
  iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return raw;
  std::vector<char> out((bytes.size() + 1) * 4, 0);
  char* in = raw.data();
  size_t inLeft = raw.size();
  char* outPtr = out.data();
  size_t outLeft = out.size() - 1;  // keeps a terminating zero
  iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  return std::string(out.data());
}

std::string BuildSrt(const std::vector<Cue>& cues, const std::string& encoding, double clipStart, double clipDur,
                     double scale, long long outDur) {
  std::string srt;
  int counter = 0;
  for (const Cue& cue : cues) {
    const double sectionEnd = cue.startMs + cue.durationMs;
    const double relStart = cue.startMs - clipStart > 0 ? cue.startMs - clipStart : 0.0;
    const double relEnd = sectionEnd - clipStart < clipDur ? sectionEnd - clipStart : clipDur;
    if (relEnd <= 0 || relStart > clipDur) continue;
    const long long startMs = std::llround(std::round(relStart) * scale);
    long long endMs = std::llround(std::round(relEnd) * scale);
    if (outDur > 0) {
      if (startMs >= outDur) continue;
      if (endMs > outDur) endMs = outDur;
    }
    if (startMs >= endMs) continue;
    const std::string text = ConvertSubtitleText(encoding, cue.text);
    if (text.empty()) continue;
    if (counter > 0) srt += "\n\n";
    ++counter;
    srt += std::to_string(counter) + "\n" + FormatSrtTime(startMs) + " --> " + FormatSrtTime(endMs) + "\n" + text;
  }
  return srt;
}

std::string WriteNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::string& text) {
  std::string name = base;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = folder + "/" + name + extension;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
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

}  // namespace export_subtitles
