#pragma once
// What tests of a resumed export compare it with an uninterrupted one by, and where they kill the
// export they resume.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ToolOutput.h"

// The MD5 of every decoded picture of file's first video stream, in order.
inline std::vector<std::string> PictureHashes(const std::string& file) {
  std::vector<std::string> hashes;
  const std::string text = ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -map 0:v:0 -f framemd5 -");
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
    start = end + 1;
  }
  return hashes;
}

// Bytes the video packets before second `seconds` of file take in a segment file (each packet's
// record has a 56-byte head besides its data).
inline uintmax_t SegmentBytesBefore(const std::string& file, double seconds) {
  uintmax_t bytes = 0;
  const std::string text = ToolOutput("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of "
                                      "csv=p=0 '" + file + "'");
  double time = 0;
  unsigned long long size = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (std::sscanf(text.c_str() + start, "%lf,%llu", &time, &size) == 2 && time < seconds) bytes += 56 + size;
    start = end + 1;
  }
  return bytes;
}
