/*
 * Checks which subtitle codecs a container can take unchanged and which text codec replaces the
 * others, then runs a real conversion of an ASS file into MP4. That test drives SubtitleReader in
 * the order it needs: Start, header, StartThread, then the queue until it is empty, and inspects
 * the result with the ffprobe and ffmpeg command-line tools. Repeated starts with a large ASS
 * header are then measured against the glibc heap counters.
 */
#include "Exporter/SubtitleReader.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

#include "support/TempFolder.h"
#include "support/ToolOutput.h"

TEST(SubtitleReader, ContainerTablesDecidePassthroughAndFallback) {
  struct Case {
    const char* container;
    AVCodecID codec;
    bool supported;
  };
  const Case cases[] = {
      {"webm", AV_CODEC_ID_WEBVTT, true},
      {"webm", AV_CODEC_ID_ASS, false},
      // "matroska,webm" is tested as webm first.
      {"matroska,webm", AV_CODEC_ID_SUBRIP, false},
      {"matroska", AV_CODEC_ID_SUBRIP, true},
      {"matroska", AV_CODEC_ID_ASS, true},
      {"matroska", AV_CODEC_ID_HDMV_PGS_SUBTITLE, true},
      {"matroska", AV_CODEC_ID_MOV_TEXT, false},
      {"mp4", AV_CODEC_ID_MOV_TEXT, true},
      {"mov", AV_CODEC_ID_TTML, true},
      {"mp4", AV_CODEC_ID_SUBRIP, false},
      {"mp3", AV_CODEC_ID_SUBRIP, false},
      {"matroska", AV_CODEC_ID_NONE, false},
      {nullptr, AV_CODEC_ID_SUBRIP, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainerSupportsSubtitleCodec(c.container, c.codec), c.supported)
        << (c.container ? c.container : "(null)") << " " << c.codec;
  }
  // These are the text codecs to convert to when passthrough is impossible. A container without an
  // entry, or a null name, gives AV_CODEC_ID_NONE.
  EXPECT_EQ(FallbackTextSubtitleCodec("webm"), AV_CODEC_ID_WEBVTT);
  EXPECT_EQ(FallbackTextSubtitleCodec("matroska"), AV_CODEC_ID_SUBRIP);
  EXPECT_EQ(FallbackTextSubtitleCodec("mp4"), AV_CODEC_ID_MOV_TEXT);
  EXPECT_EQ(FallbackTextSubtitleCodec("ipod"), AV_CODEC_ID_NONE);
  EXPECT_EQ(FallbackTextSubtitleCodec(nullptr), AV_CODEC_ID_NONE);
}

namespace {

// An ASS file with two cues whose header carries padding lines bytes of comments.
std::string AssWithHeader(size_t padding) {
  std::string text = "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n";
  // Each line is 79 bytes, so a padding of 1 << 20 is rounded up to 13274 whole lines, or 1048646
  // bytes.
  const std::string line = "; " + std::string(76, 'x') + "\n";
  for (size_t n = 0; n < padding; n += line.size()) text += line;
  return text +
         "\n[V4+ Styles]\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
         "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
         "MarginR, MarginV, Encoding\n"
         "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
         "[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,First line\n"
         "Dialogue: 0,0:00:01.20,0:00:01.80,Default,,0,0,0,,Second line\n";
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks are mapped outside the arena and counted in hblkhd, so uordblks alone could miss
  // a leaked header.
  return info.uordblks + info.hblkhd;
}

}  // namespace

TEST(SubtitleReader, AssIntoMp4IsConvertedToMovTextWithItsTextAndNothingLeaks) {
  TempFolder folder;
  const std::string ass = folder.Write("cues.ass", AssWithHeader(1 << 20));
  const std::string target = folder / "out.mp4";
  {
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "mp4", target.c_str()), 0);
    SubtitleReader reader;
    // Start has to come before avformat_write_header, since it adds the subtitle stream to the
    // output.
    ASSERT_TRUE(reader.Start("eng", ass, output));
    EXPECT_FALSE(reader.Passthrough());
    ASSERT_GE(avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output, nullptr), 0);
    reader.StartThread();
    AVStream* stream = output->streams[reader.OutputStream()];
    while (AVPacket* packet = reader.Queue()->Pop()) {
      // Packets carry their own time base, and the muxer may have changed the stream's while
      // writing the header.
      av_packet_rescale_ts(packet, packet->time_base, stream->time_base);
      EXPECT_GE(av_interleaved_write_frame(output, packet), 0);
      // av_interleaved_write_frame takes over the packet's data but not the AVPacket itself, which
      // still has to be freed here.
      FreeAVPacket(&packet);
    }
    EXPECT_GE(av_write_trailer(output), 0);
    // avformat_free_context does not close the file, so this comes first.
    avio_closep(&output->pb);
    avformat_free_context(output);
  }
  EXPECT_EQ(ToolOutput("ffprobe -v error -show_entries stream=codec_name:stream_tags=language -of csv=p=0 '" + target +
                       "'"),
            "mov_text,eng\n");
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + target + "' -f srt - | tr -d '\\r'"),
            "1\n00:00:00,500 --> 00:00:01,000\nFirst line\n\n2\n00:00:01,200 --> 00:00:01,800\nSecond line\n\n");

  // Each start with the megabyte of header must give back all it took.
  auto startOnce = [&] {
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", target.c_str()) < 0) return false;
    bool started = false;
    {
      SubtitleReader reader;
      started = reader.Start("eng", ass, output);
    }
    avformat_free_context(output);
    return started;
  };
  // A first start outside the measurement takes the allocations that happen only once, such as
  // library tables.
  ASSERT_TRUE(startOnce());
  const size_t before = HeapInUse();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(startOnce());
  // Eight starts that each kept their header would hold over 8 MB; the 2 MB limit leaves room for
  // allocator noise.
  EXPECT_LT(HeapInUse(), before + (2u << 20)) << "bytes kept by eight starts";
}
