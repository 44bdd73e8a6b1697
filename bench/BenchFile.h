#pragma once
// The benchmarks' media: a minute of 1080p H.264 (video only, MP4) made once with the ffmpeg tool
// in a cache folder (ZENTIQ_BENCH_CACHE, else the temporary folder) and kept for later runs.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The file's path, or empty when ffmpeg could not make it.
inline std::string BenchFile() {
  namespace fs = std::filesystem;
  const char* cache = std::getenv("ZENTIQ_BENCH_CACHE");
  fs::path folder = cache != nullptr ? fs::path(cache) : fs::temp_directory_path() / "zentiq-bench-cache";
  fs::path file = folder / "demux-1080p-60s.mp4";
  std::error_code ec;
  if (fs::exists(file, ec)) return file.string();
  fs::create_directories(folder, ec);
  fs::path part = folder / ("part-" + std::to_string(::getpid()) + ".mp4");
  std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 "
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p \"" + part.string() + "\"";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(part, file, ec);
  return ec ? std::string() : file.string();
}
