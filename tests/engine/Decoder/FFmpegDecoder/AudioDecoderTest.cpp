// The audio decoder thread: it decodes as many samples as the ffmpeg tool does, drops what lies
// before the run's start, and opens a codec whose layout is unspecified with the default one.

#include "Decoder/FFmpegDecoder/Audio/AudioDecoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdio>
#include <sstream>
#include <string>

#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "DecoderRunSupport.h"
#include "support/MediaFixtures.h"

namespace {

using decodetest::OpenFile;

// The samples of the file's first audio stream as the ffmpeg tool decodes them.
int64_t ReferenceSampleCount(const std::string& path) {
  std::string command = "ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(output);
  int64_t total = 0;
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) total += std::stoll(line);
  }
  return total;
}

struct Decoded {
  int64_t samples = 0;
  int64_t firstPts = -1;
  bool ordered = true;
};

Decoded DecodeRun(AudioDecoder& decoder, decodetest::OpenedFile& file, int64_t startPts) {
  Decoded result;
  EXPECT_TRUE(file.demuxer->Start(ValueKey(0.0)));
  decoder.Start(startPts, -1);
  int64_t last = -1;
  while (auto frame = decoder.PopFrame()) {
    EXPECT_TRUE(std::dynamic_pointer_cast<FFmpegAudioFrame>(frame));
    result.samples += FFmpegFrame::FrameAVFrame(frame)->nb_samples;
    if (result.firstPts < 0) result.firstPts = frame->GetPts();
    if (frame->GetPts() <= last) result.ordered = false;
    last = frame->GetPts();
  }
  return result;
}

// The ac3.mp4 case: the samples the file says to skip are skipped, and the frame that held them
// still starts at 0, neither dropped as early nor late by the skipped part.
TEST(AudioDecoderTest, DecodesTheSampleCountOfTheFFmpegToolAndDropsWhatPrecedesTheStart) {
  for (const char* fixture : {"tone.aac", "h264.mp4", "h264.mkv", "stereo.wav", "ac3.mp4"}) {
    SCOPED_TRACE(fixture);
    const std::string path = MediaFixture(fixture);
    auto file = OpenFile(path, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(file);
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 4));
    EXPECT_EQ(decoder.ThreadCount(), 1);

    Decoded whole = DecodeRun(decoder, *file, 0);
    EXPECT_EQ(whole.samples, ReferenceSampleCount(path));
    EXPECT_TRUE(whole.ordered);
    EXPECT_EQ(whole.firstPts, 0);

    // From one second on: every frame starts at or after it.
    const Rational timeBase = file->handle->GetStream()->TimeBase();
    const int64_t oneSecond = timeBase.Numerator() > 0 ? timeBase.Denominator() / timeBase.Numerator() : 0;
    Decoded later = DecodeRun(decoder, *file, oneSecond);
    EXPECT_GE(later.firstPts, oneSecond);
    EXPECT_GT(later.samples, 0);
    EXPECT_LT(later.samples, whole.samples);
    decoder.Stop(true);
    file->demuxer->Close();
  }
}

TEST(AudioDecoderTest, AnUnspecifiedLayoutOpensWithTheDefaultOne) {
  // PCM: a decoder that keeps whatever layout it is given.
  auto file = OpenFile(MediaFixture("stereo.wav"), AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->handle->Open());
  AVStream* stream = GetAVStream(file->handle);
  ASSERT_NE(stream, nullptr);
  const int channels = stream->codecpar->ch_layout.nb_channels;
  av_channel_layout_uninit(&stream->codecpar->ch_layout);
  stream->codecpar->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
  stream->codecpar->ch_layout.nb_channels = channels;

  AudioDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  ASSERT_NE(decoder.CodecContext(), nullptr);
  ASSERT_EQ(channels, 2);
  AVChannelLayout expected = AV_CHANNEL_LAYOUT_STEREO;
  EXPECT_EQ(av_channel_layout_compare(&decoder.CodecContext()->ch_layout, &expected), 0);
  decoder.Stop(true);
  file->demuxer->Close();
}

// Packets made by hand for the PCM decoder, so that their times can be left out.
class HandFedDecoder : public AudioDecoder {
 public:
  using AudioDecoder::Flush;
  void SetStartPts(int64_t pts) { startPts = pts; }
  // The pts of the frame decoded from 1024 stereo samples sent with pts, or the receive result.
  int64_t Decode(int64_t pts) {
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(av_new_packet(packet, 1024 * 2 * 2), 0);
    packet->pts = packet->dts = pts;
    EXPECT_EQ(sendPacket(packet), 0);
    av_packet_free(&packet);
    std::shared_ptr<MediaFrame> out;
    const int result = receiveDecodedFrame(out);
    return result == 0 ? out->GetPts() : result;
  }
};

TEST(AudioDecoderTest, FramesWithoutPtsFollowThePreviousFrameOrTheStart) {
  auto file = OpenFile(MediaFixture("stereo.wav"), AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->handle->GetStream()->TimeBase().Denominator(), 48000);
  HandFedDecoder decoder;
  ASSERT_TRUE(decoder.Init(file->settings, file->handle, file->demuxer.get(), 1));
  decoder.SetStartPts(48000);
  decoder.Flush();
  EXPECT_EQ(decoder.Decode(AV_NOPTS_VALUE), 48000);
  EXPECT_EQ(decoder.Decode(AV_NOPTS_VALUE), 49024);
  EXPECT_EQ(decoder.Decode(60000), 60000);
  decoder.Flush();
  EXPECT_EQ(decoder.Decode(46976), -1);  // before the start: dropped, nothing else waits
  EXPECT_EQ(decoder.Decode(AV_NOPTS_VALUE), 48000);
  decoder.Stop(true);
  file->demuxer->Close();
}

}  // namespace
