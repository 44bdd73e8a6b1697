#pragma once
// The benchmarks' media, made once with the ffmpeg tool in a cache folder (ZENTIQ_BENCH_CACHE,
// else the temporary folder) and kept for later runs:
// - BenchFile: a minute of 1080p H.264 (video only, MP4);
// - LongBenchFile: ten minutes of 1080p30 H.264 with 48 kHz AAC (MP4), about 1.2 GB;
// - ExportBenchFile: a given length of 1080p25 H.264 with AAC (MP4), the exports' source.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The file's path in the cache folder, made with the ffmpeg tool's inputs and outputs given;
// empty when ffmpeg could not make it.
inline std::string CachedBenchFile(const char* name, const std::string& ffmpegArguments) {
  namespace fs = std::filesystem;
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache";
  fs::path file = folder / name;
  std::error_code ec;
  if (fs::exists(file, ec)) return file.string();
  fs::create_directories(folder, ec);
  fs::path part = folder / ("part-" + std::to_string(::getpid()) + ".mp4");
  std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArguments + " \"" + part.string() + "\"";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(part, file, ec);
  return ec ? std::string() : file.string();
}

inline std::string BenchFile() {
  return CachedBenchFile("demux-1080p-60s.mp4",
                         "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 "
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

inline std::string LongBenchFile() {
  return CachedBenchFile("demux-1080p30-h264-aac-600s.mp4",
                         "-f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                         "-t 600 -c:v libx264 -preset ultrafast -threads 3 -pix_fmt yuv420p -c:a aac -b:a 128k");
}

inline std::string ExportBenchFile(int seconds) {
  const std::string length = std::to_string(seconds);
  return CachedBenchFile(("testsrc2-1080p25-aac-" + length + "s.mp4").c_str(),
                         "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" + length +
                             " -f lavfi -i sine=frequency=440:duration=" + length +
                             " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest");
}
