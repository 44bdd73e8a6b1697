#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <set>
#include <sstream>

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

}  // namespace

int OpenLocalMediaInput(AVFormatContext** context, const std::string& path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "pattern_type", "none", 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", AllowedDemuxers().c_str(), 0);
  const int result = avformat_open_input(context, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  return result;
}

