/*
 * Feeds demuxed packets of a four-stream file to AudioCopyEncoder and checks that its audio
 * reaches a new file without being encoded again. The test thread reads the source and calls
 * AddFrame, while a writer thread pops PacketQueue, rescales the stamps and muxes until the queue
 * yields null. The two threads count packets in separate maps, which are compared only after the
 * join. A second test drives Start into its failures and looks for one logged message each.
 */
#include "Encoder/AudioEnhancer/AudioCopyEncoder.h"

#include <gtest/gtest.h>

#include <thread>

#include "AudioTestSupport.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/AudioResumeInfo.h"

namespace {

using namespace audiotest;

class AudioCopyEncoderTest : public encodertest::EncoderTest {};

TEST_F(AudioCopyEncoderTest, CopiesStreamsOneAndThreeAndDropsUnmappedPackets) {
  TempFolder folder;
  const std::string path = folder / "copied.mkv";
  const std::string source = SharedSources().copySource;
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()), 0);
  AudioCopyEncoder encoder;
  EXPECT_FALSE(encoder.AddFrame(std::make_shared<FFmpegAudioPacket>()));  // not started
  EXPECT_EQ(encoder.CreateStream(nullptr, output), nullptr);
  encoder.Start(AudioConfig(source, AUDIO_CODEC_AAC, kChannelLayoutStereo), output);
  // Keys are source stream indexes and values are output indexes, numbered in the order the audio
  // streams are found: AAC at 1 becomes 0 and MP3 at 3 becomes 1.
  EXPECT_EQ(encoder.StreamMap(), (std::map<int, int>{{1, 0}, {3, 1}}));
  AudioResumeInfo info;
  encoder.GetResumeInfo(info);
  EXPECT_TRUE(info.copyMode);
  ASSERT_EQ(output->nb_streams, 2u);
  EXPECT_EQ(output->streams[0]->codecpar->codec_id, AV_CODEC_ID_AAC);
  EXPECT_EQ(output->streams[1]->codecpar->codec_id, AV_CODEC_ID_MP3);

  AVFormatContext* input = nullptr;
  ASSERT_GE(avformat_open_input(&input, source.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
  ASSERT_GE(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(output, nullptr), 0);
  // Indexed by output stream, because a popped packet already carries its output index: entry 0
  // belongs to source stream 1 and entry 1 to source stream 3.
  const AVRational sourceTimeBase[] = {input->streams[1]->time_base, input->streams[3]->time_base};
  std::map<int, int> written;
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
      ++written[packet->stream_index];
      av_packet_rescale_ts(packet, sourceTimeBase[packet->stream_index], output->streams[packet->stream_index]->time_base);
      EXPECT_GE(av_interleaved_write_frame(output, packet), 0);
      FreeAVPacket(&packet);
    }
  });
  std::map<int, int> read;
  AVPacket* packet = AllocTrackedAVPacket("AudioCopyEncoderTest");
  while (av_read_frame(input, packet) >= 0) {
    ++read[packet->stream_index];
    auto frame = std::make_shared<FFmpegAudioPacket>();
    frame->setAVPacket(packet);  // video packets too: the encoder must drop them
    EXPECT_TRUE(encoder.AddFrame(frame));
    // Each read gets a fresh packet because the previous one now belongs to the frame handed over.
    // Only the last packet, which the failed read left unfilled, is freed by this thread.
    packet = AllocTrackedAVPacket("AudioCopyEncoderTest");
  }
  FreeAVPacket(&packet);
  auto end = std::make_shared<FFmpegAudioPacket>();
  end->SetFlag();
  EXPECT_TRUE(encoder.AddFrame(end));
  // The end marker makes Pop return null, so the writer ends by itself. The trailer may be written
  // only after the join, when no more packets are being muxed.
  writer.join();
  EXPECT_GE(av_write_trailer(output), 0);
  EXPECT_TRUE(encoder.NaturalFinished());
  EXPECT_TRUE(encoder.PacketQueue()->IsNaturalFinished());
  encoder.Stop();
  EXPECT_FALSE(encoder.AddFrame(std::make_shared<FFmpegAudioPacket>()));
  avio_closep(&output->pb);
  avformat_free_context(output);

  EXPECT_EQ(written[0], read[1]);
  EXPECT_EQ(written[1], read[3]);
  // The two lookups above insert their keys if absent, so a size of 2 means that no packet came
  // out under another index.
  EXPECT_EQ(written.size(), 2u);
  int dropped = 0;
  // Calling rfind with position 0 matches only at the start of the line, so the stream number that
  // ends the message may vary. One warning is expected for each packet of video streams 0 and 2.
  for (const auto& line : encodertest::CapturedLog())
    dropped += line.level == LOG_WARN && line.text.rfind("AudioCopyEncoder::Run() dropped a packet of unmapped stream ", 0) == 0;
  EXPECT_EQ(dropped, read[0] + read[2]);
  auto copied = DecodedSamples(path);
  auto original = DecodedSamples(source);
  EXPECT_EQ(copied[0], original[1]);
  EXPECT_EQ(copied[1], original[3]);
  avformat_close_input(&input);
}

TEST_F(AudioCopyEncoderTest, StartThrowsWithoutAudioOrSource) {
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "matroska", nullptr), 0);
  auto noResource = AudioConfig(SharedSources().copySource, AUDIO_CODEC_AAC, kChannelLayoutStereo);
  // The target stays in place and loses only its resource, so Start gets as far as the resource
  // check.
  std::dynamic_pointer_cast<VEEncodeTarget>(noResource->GetSource())->resource.reset();
  const std::pair<const char*, std::shared_ptr<EncoderConfig>> cases[] = {
      {"AudioCopyEncoder::Start() Could not find audio stream\n",
       AudioConfig(SharedSources().videoOnly, AUDIO_CODEC_AAC, kChannelLayoutStereo)},
      {"AudioCopyEncoder::Start() Could not open file",
       AudioConfig("/nonexistent/zentiq.mkv", AUDIO_CODEC_AAC, kChannelLayoutStereo)},
      {"AudioCopyEncoder::Start() Resource null.", noResource},
  };
  for (const auto& [message, config] : cases) {
    SCOPED_TRACE(message);
    AudioCopyEncoder encoder;
    EXPECT_THROW(encoder.Start(config, output), std::runtime_error);
    EXPECT_FALSE(encoder.AddFrame(std::make_shared<FFmpegAudioPacket>()));
    std::string text = message;
    if (text.back() == '\n') text.pop_back();  // the log sink drops a line's own newline
    // Either level is accepted, but the message has to appear exactly once over both.
    EXPECT_EQ(CountLog(LOG_WARN, text) + CountLog(LOG_ERR, text), 1);
  }
  avformat_free_context(output);
}

}  // namespace
