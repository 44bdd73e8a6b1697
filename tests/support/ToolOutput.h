#pragma once
// What a command-line tool prints, for tests that check their output with ffmpeg and ffprobe.

#include <cstdio>
#include <map>
#include <string>

// The standard output of command run by the shell; empty when it could not be started.
inline std::string ToolOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  pclose(pipe);
  return text;
}

// The standard output of command, bytes as they come (decoded raw pictures, say); empty when it
// could not be started.
inline std::string ToolBytes(const std::string& command) {
  std::string bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  char buffer[1 << 16];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) bytes.append(buffer, read);
  pclose(pipe);
  return bytes;
}

// ffprobe's values of one stream selector (empty: all streams), repeated keys joined by ";".
inline std::map<std::string, std::string> ProbeValues(const std::string& path, const std::string& select) {
  std::map<std::string, std::string> values;
  const std::string text = ToolOutput("ffprobe -v error -count_frames " +
                                      (select.empty() ? std::string() : "-select_streams " + select) +
                                      " -show_entries stream=codec_name,codec_type,width,height,nb_read_frames:"
                                      "format=duration -of default=nw=1 '" + path + "'");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      std::string& slot = values[line.substr(0, equals)];
      slot += (slot.empty() ? "" : ";") + line.substr(equals + 1);
    }
    start = end + 1;
  }
  return values;
}
