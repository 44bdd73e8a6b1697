// The ADTS header reader, on every offset of the input and through the probe over a demuxer
// that reads the input as an AAC stream (MPEG-TS when it starts with a sync byte 0x47).
extern "C" {
#include <libavformat/avformat.h>
}

#include "Audio/AudioBasics/AdtsParser.h"
#include "FuzzTarget.h"

ZENTIQ_FUZZ_TARGET(adts_parser) {
  AdtsParser parser;
  for (size_t i = 0; i + 6 <= size && i < 4096; ++i) {
    AdtsHeader header;
    if (parser.ParseAdtsHeader(data + i, header)) parser.AdtsSampleRate(header.samplingFrequencyIndex);
  }
  const std::string path = fuzz::Scratch() + "/input.aac";
  fuzz::WriteFile(path, data, size);
  const AVInputFormat* format = av_find_input_format(size > 0 && data[0] == 0x47 ? "mpegts" : "aac");
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), format, nullptr) < 0) return 0;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_id != AV_CODEC_ID_AAC) continue;
    int channels = 0, rate = 0;
    parser.ProbeAdtsAudioParams(context, static_cast<int>(i), channels, rate);
    break;
  }
  avformat_close_input(&context);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(adts_parser) {
  fuzz::Ffmpeg("-f lavfi -i sine=d=0.3 -c:a aac -b:a 24k -f adts '" + folder + "/mono.aac'");
  fuzz::Ffmpeg("-f lavfi -i sine=d=0.2 -ac 2 -ar 22050 -c:a aac -b:a 24k -f adts '" + folder + "/stereo-22k.aac'");
  fuzz::Ffmpeg("-f lavfi -i sine=d=0.2 -c:a aac -b:a 24k -f mpegts '" + folder + "/in-ts.ts'");
}
