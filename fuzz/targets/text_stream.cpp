// Text streams of a media file: every subtitle stream the demuxer finds becomes a text stream
// and the one-time read pass decodes them into sections (character-set detection included).
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"
#include "FuzzTarget.h"

// Writes the input under a name whose extension comes from the first byte, opens it with FFmpeg
// and gathers a text stream for each subtitle stream that initialises. A single call then reads
// the container for all of them together. The seeds carry the same leading byte.
ZENTIQ_FUZZ_TARGET(text_stream) {
  if (size < 1) return 0;
  // The low two bits index this table, so a first byte of 3 or 7 gives input.mkv.
  static const char* const kNames[] = {"input.srt", "input.ass", "input.vtt", "input.mkv"};
  const std::string path = fuzz::Scratch() + "/" + kNames[data[0] & 3];
  fuzz::WriteFile(path, data + 1, size - 1);
  AVFormatContext* container = nullptr;
  // On failure avformat_open_input frees the context itself, so there is nothing to close here.
  if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) return 0;
  if (avformat_find_stream_info(container, nullptr) >= 0) {
    std::vector<std::shared_ptr<FFmpegTextStream>> streams;
    for (unsigned i = 0; i < container->nb_streams && i < 16; ++i) {
      if (container->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
      auto stream = std::make_shared<FFmpegTextStream>();
      if (stream->InitFromStream(container, container->streams[i])) streams.push_back(stream);
    }
    ReadSubtitleStreams(container, streams);
  }
  // The text streams were set up from this container; their vector has gone out of scope by now,
  // before the container closes.
  avformat_close_input(&container);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(text_stream) {
  // The literal is split before the "e" because a hex escape takes every hex digit that follows:
  // "\x9fe" would be read as one number.
  const std::string srt = "1\n00:00:00,000 --> 00:00:01,500\n<font color=\"#ff0000\">Gr\xc3\xbc\xc3\x9f" "e</font>\n\n"
                          "2\n00:00:02,000 --> 00:00:03,000\n{\\an8}top\n";
  fuzz::WriteFile(folder + "/utf8.srt", std::string(1, '\0') + srt);
  // The same text in Latin-1, which the reader must detect and convert.
  fuzz::WriteFile(folder + "/latin1.srt",
                  std::string(1, '\0') + "1\n00:00:00,000 --> 00:00:01,000\nGr\xfc\xdf" "e aus K\xf6ln\n");
  const std::string source = fuzz::ProcessFolder() + "/text-seed.srt";
  fuzz::WriteFile(source, srt);
  const std::string ass = fuzz::ProcessFolder() + "/text-seed.ass";
  if (fuzz::Ffmpeg("-i '" + source + "' '" + ass + "'")) fuzz::WriteFile(folder + "/styled.ass", std::string(1, '\1') + fuzz::ReadFile(ass));
  const std::string mkv = fuzz::ProcessFolder() + "/text-seed.mkv";
  // The file also holds a video stream, which the codec type test in the target has to skip.
  if (fuzz::Ffmpeg("-f lavfi -i testsrc2=s=32x24:r=5:d=1 -i '" + source + "' -c:v mpeg4 -c:s ass '" + mkv + "'"))
    fuzz::WriteFile(folder + "/in-matroska.mkv", std::string(1, '\3') + fuzz::ReadFile(mkv));
}
