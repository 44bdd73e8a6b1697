// Subtitle files through the export's subtitle reader: the first byte picks the source form
// (SubRip, ASS, WebVTT) and the output container (MP4, MOV, Matroska, WebM), so both the copy and
// the re-encoding into the container's text codec run; the reader's thread is drained to its end.
extern "C" {
#include <libavformat/avformat.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Exporter/SubtitleReader.h"
#include "FuzzTarget.h"

ZENTIQ_FUZZ_TARGET(subtitles) {
  if (size < 1) return 0;
  static const char* const kSources[] = {"srt", "ass", "vtt", "ssa"};
  static const char* const kOutputs[] = {"mp4", "mov", "matroska", "webm"};
  const std::string path = fuzz::Scratch() + "/input." + kSources[data[0] & 3];
  fuzz::WriteFile(path, data + 1, size - 1);
  AVFormatContext* output = nullptr;
  if (avformat_alloc_output_context2(&output, nullptr, kOutputs[(data[0] >> 2) & 3], nullptr) < 0) return 0;
  {
    SubtitleReader reader;
    if (reader.Start("eng", path, output)) {
      reader.StartThread();
      for (int i = 0; i < 100000; ++i) {
        AVPacket* packet = reader.Queue()->Pop();
        if (!packet) break;
        FreeAVPacket(&packet);
      }
    }
  }
  avformat_free_context(output);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(subtitles) {
  const std::string srt = "1\n00:00:00,000 --> 00:00:01,500\nHello <i>there</i>\n\n2\n00:00:02,000 --> 00:00:03,000\n"
                          "Second line\nwith a break\n";
  fuzz::WriteFile(folder + "/srt-to-mp4", std::string(1, char(0 | 0 << 2)) + srt);
  fuzz::WriteFile(folder + "/srt-to-mkv", std::string(1, char(0 | 2 << 2)) + srt);
  const std::string vtt = "WEBVTT\n\n00:00.000 --> 00:01.000\n<b>bold</b> cue\n\n00:01.500 --> 00:02.000 align:start\nnext\n";
  fuzz::WriteFile(folder + "/vtt-to-webm", std::string(1, char(2 | 3 << 2)) + vtt);
  // ASS as the ffmpeg tool writes it, to MP4 (re-encoded to mov_text) and to Matroska (copied).
  const std::string ass = fuzz::ProcessFolder() + "/seed.ass";
  fuzz::WriteFile(fuzz::ProcessFolder() + "/seed.srt", srt);
  if (fuzz::Ffmpeg("-i '" + fuzz::ProcessFolder() + "/seed.srt' '" + ass + "'")) {
    const std::string text = fuzz::ReadFile(ass);
    fuzz::WriteFile(folder + "/ass-to-mp4", std::string(1, char(1 | 0 << 2)) + text);
    fuzz::WriteFile(folder + "/ass-to-mkv", std::string(1, char(1 | 2 << 2)) + text);
  }
}
