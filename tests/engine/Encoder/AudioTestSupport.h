/*
 * Gives the audio tests their input files, their encoder settings and an independent way to
 * measure results. The source files are generated by running ffmpeg through the shell when
 * SharedSources is first called, and later calls reuse them. AudioConfig wraps one such path in a
 * stub resource and target, and DecodedSamples reads a finished file back through libavcodec. The
 * tests therefore need an ffmpeg on the path with the encoders they name.
 */
#pragma once
// Shared pieces of the audio encoder tests: the ffmpeg tool, sources made once per process, a
// decoded-sample count per stream and an audio export configuration on a source file.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "../../support/StubResource.h"
#include "../../support/TempFolder.h"
#include "../../support/ToolOutput.h"
#include "EncoderTestSupport.h"
#include "EnhanceTask/EncodeTarget.h"

namespace audiotest {


// The arguments go through the shell, so callers put file names in single quotes. Existing outputs
// are overwritten, and only an exit status of 0 counts as success.
inline bool RunTool(const std::string& arguments) {
  return std::system(("ffmpeg -v error -y -nostdin " + arguments).c_str()) == 0;
}

// Decoded samples per audio stream of the file, counted as a player would (priming trimmed).
inline std::map<int, long> DecodedSamples(const std::string& path) {
  std::map<int, long> counts;
  AVFormatContext* input = nullptr;
  // A file that cannot be opened gives an empty map, so callers tell it from a silent stream by
  // the map's size or keys.
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return counts;
  avformat_find_stream_info(input, nullptr);
  std::map<int, AVCodecContext*> decoders;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* parameters = input->streams[i]->codecpar;
    if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    avcodec_parameters_to_context(decoder, parameters);
    // The decoder needs this time base to correct frame stamps when it skips priming samples.
    decoder->pkt_timebase = input->streams[i]->time_base;
    avcodec_open2(decoder, nullptr, nullptr);
    decoders[static_cast<int>(i)] = decoder;
    // The entry is made up front so that an audio stream that decodes to nothing is still
    // reported, with 0.
    counts[static_cast<int>(i)] = 0;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](int index) {
    while (avcodec_receive_frame(decoders[index], frame) >= 0) {
      // The count is per channel: a stereo frame of 1024 samples adds 1024, not 2048.
      counts[index] += frame->nb_samples;
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    if (decoders.count(packet->stream_index)) {
      avcodec_send_packet(decoders[packet->stream_index], packet);
      drain(packet->stream_index);
    }
    av_packet_unref(packet);
  }
  for (auto& [index, decoder] : decoders) {
    // A null packet starts the flush, without which frames still delayed inside the decoder would
    // be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    drain(index);
    avcodec_free_context(&decoder);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&input);
  return counts;
}

// Sources made once per process: one with two audio streams (1 and 2 after the video), one with
// video only.
struct Sources {
  // Has to stay the first member, because the paths below are initialised from it in declaration
  // order.
  TempFolder folder;
  std::string twoAudio = folder / "two-audio.mkv";
  std::string videoOnly = folder / "video.mkv";
  // Video at 0 and 2, AAC at 1, MP3 at 3.
  std::string copySource = folder / "copy.mkv";
  Sources() {
    EXPECT_TRUE(RunTool("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
                        "-f lavfi -i sine=frequency=880:duration=1 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast "
                        "-c:a pcm_s16le '" + twoAudio + "'"));
    EXPECT_TRUE(RunTool("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v libx264 -preset ultrafast '" +
                        videoOnly + "'"));
    EXPECT_TRUE(RunTool("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
                        "-map 0 -map 1 -map 0 -map 1 -c:v libx264 -preset ultrafast -c:a:0 aac -c:a:1 libmp3lame '" +
                        copySource + "'"));
  }
};

// The function-local static is built on the first call, so a failed ffmpeg run is reported in
// whichever test gets here first.
inline Sources& SharedSources() {
  static Sources sources;
  return sources;
}

inline std::shared_ptr<EncoderConfig> AudioConfig(const std::string& source, AUDIO_CODEC codec, int channelLayout,
                                           int sampleRate = 48000) {
  auto target = encodertest::MakeTarget(1000.0, 1000.0, 64, 48);
  auto resource = std::make_shared<StubResource>();
  resource->SetRelativePath(source);
  target->resource = resource;
  auto config = std::make_shared<EncoderConfig>();
  EXPECT_TRUE(config->InitFromSource(target, {}, "", false));
  // The audio settings follow InitFromSource so that these values are the ones that stand. The
  // same bitrate, level and quality are set for every codec, and tests change single fields
  // afterwards to provoke failures.
  config->audio.codec = codec;
  config->audio.channelLayout = channelLayout;
  config->audio.sampleRate = sampleRate;
  config->audio.bitrate = 128000;
  config->audio.compressionLev = 5;
  config->audio.quality = 4;
  config->audio.btmode = BITRATE_MODE_CBR;
  return config;
}

}  // namespace audiotest
