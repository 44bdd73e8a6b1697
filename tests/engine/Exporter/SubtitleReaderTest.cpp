#include "Exporter/SubtitleReader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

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
  EXPECT_EQ(FallbackTextSubtitleCodec("webm"), AV_CODEC_ID_WEBVTT);
  EXPECT_EQ(FallbackTextSubtitleCodec("matroska"), AV_CODEC_ID_SUBRIP);
  EXPECT_EQ(FallbackTextSubtitleCodec("mp4"), AV_CODEC_ID_MOV_TEXT);
  EXPECT_EQ(FallbackTextSubtitleCodec("ipod"), AV_CODEC_ID_NONE);
  EXPECT_EQ(FallbackTextSubtitleCodec(nullptr), AV_CODEC_ID_NONE);
}
