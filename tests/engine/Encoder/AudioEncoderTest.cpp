/*
 * Runs AudioEncoder from generated sine frames to muxed files and compares the outcome with the
 * ffmpeg tool, with an uninterrupted run and with its own stop rules. Encode is the shared path:
 * it starts the encoder, writes the header, feeds frames from the calling thread and lets a writer
 * thread record and mux the packets. The recorded packets show stamps and bytes, and the finished
 * files are decoded again to count samples. Other tests cover failed starts, a close that does not
 * return, and the blocking behaviour of AudioFrameQueue.
 */
#include "Encoder/AudioEnhancer/AudioEncoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../support/StubResource.h"
#include "../../support/TempFolder.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "AudioTestSupport.h"
#include "EncoderTestSupport.h"
#include "Encoder/AudioEnhancer/AudioEncoderTesting.h"
#include "Encoder/AudioResumeInfo.h"

namespace {

using namespace audiotest;
// One packet as it left the encoder, with its stamps still in the packet's own time base. The
// defaulted comparison includes the payload, so equal records mean identical bytes as well as
// equal stamps.
struct PacketRecord {
  int stream;
  int64_t pts;
  int64_t duration;
  std::string data;
  bool operator==(const PacketRecord&) const = default;
};

// What a run leaves behind once its encoder is gone. The error starts at -1, so a 0 can only have
// come from ErrorCode, and the padding is that of output stream 0.
struct EncodeRun {
  AudioResumeInfo info;
  std::vector<PacketRecord> packets;
  int padding = 0;
  bool natural = false;
  int error = -1;
};

// Builds a frame in the format the encoder reported. The phase comes from the absolute sample
// number first + i, so consecutive frames join into one unbroken tone: with 1024 samples a frame,
// the second begins at sample 1024 of the wave.
std::shared_ptr<MediaFrame> SineFrame(const AudioResumeInfo& info, int sourceIndex, int64_t first, int samples) {
  AVFrame* frame = AllocTrackedAVFrame("AudioEncoderTest");
  frame->format = info.sampleFormat;
  av_channel_layout_copy(&frame->ch_layout, &info.channelLayout);
  frame->sample_rate = info.sampleRate;
  frame->nb_samples = samples;
  // The format, layout and sample count have to be set before this call, since it sizes the planes
  // from them.
  EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
  const int channels = info.channelLayout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
  for (int i = 0; i < samples; ++i) {
    double value = 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(first + i) / info.sampleRate);
    for (int c = 0; c < channels; ++c) {
      // Planar formats hold one plane per channel, while packed ones interleave the channels in
      // plane 0. In packed stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7.
      int plane = planar ? c : 0;
      int index = planar ? i : i * channels + c;
      // Mapping to the packed format lets one case serve both arrangements, for example FLT and
      // FLTP. For S16 the peak is 0.3 * 32767, stored as 9830.
      switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format))) {
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->extended_data[plane])[index] = static_cast<float>(value); break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(frame->extended_data[plane])[index] = static_cast<int32_t>(value * INT32_MAX); break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->extended_data[plane])[index] = static_cast<int16_t>(value * INT16_MAX); break;
        default: ADD_FAILURE() << "sample format " << frame->format; break;
      }
    }
  }
  auto media = FFmpegAudioFrame::Create(frame);
  std::static_pointer_cast<FFmpegAudioFrame>(media)->streamIndex = sourceIndex;
  return media;
}

// The writer's side: start, header, packets muxed as they come, trailer. Every source stream gets
// frames full frames of the encoder's size, interleaved.
EncodeRun Encode(std::shared_ptr<IEncoderConfig> config, const std::string& path, int frames,
                 const std::map<int, int64_t>& resume = {}) {
  EncodeRun run;
  AVFormatContext* output = nullptr;
  EXPECT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()), 0);
  AudioEncoder encoder;
  // The resume stamps are handed over before Start, and an empty map leaves the call out
  // altogether.
  if (!resume.empty()) encoder.SetAudioResumePts(resume, true);
  encoder.Start(config, output);
  encoder.GetResumeInfo(run.info);
  if (output->nb_streams > 0) run.padding = output->streams[0]->codecpar->initial_padding;
  EXPECT_GE(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(avformat_write_header(output, nullptr), 0);
  std::thread writer([&] {
    while (AVPacket* packet = encoder.PacketQueue()->Pop()) {
      // The payload is copied here because av_interleaved_write_frame takes over the packet's
      // reference and leaves the packet blank. Recording before the rescale also keeps the stamps
      // independent of the container.
      const std::string data(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
      run.packets.push_back({packet->stream_index, packet->pts, packet->duration, data});
      // Writing the header may change a stream's time base, so the stamps are converted to the one
      // in force now. In a millisecond time base, a stamp of 1024 at 48000 Hz becomes 21.
      av_packet_rescale_ts(packet, packet->time_base, output->streams[packet->stream_index]->time_base);
      EXPECT_GE(av_interleaved_write_frame(output, packet), 0);
      FreeAVPacket(&packet);
    }
  });
  for (int i = 0; i < frames; ++i) {
    for (const auto& [source, start] : run.info.startPts)
      EXPECT_TRUE(encoder.AddFrame(SineFrame(run.info, source, start + int64_t{i} * run.info.frameSize, run.info.frameSize)));
  }
  // A frame object without an AVFrame but with its flag set marks the end of input, upon which the
  // encoder flushes and the writer's Pop finally returns null.
  auto end = FFmpegAudioFrame::Create(nullptr);
  end->SetFlag();
  EXPECT_TRUE(encoder.AddFrame(end));
  writer.join();
  EXPECT_GE(av_write_trailer(output), 0);
  run.natural = encoder.NaturalFinished();
  run.error = encoder.ErrorCode();
  encoder.Stop();
  avio_closep(&output->pb);
  avformat_free_context(output);
  return run;
}

class AudioEncoderTest : public encodertest::EncoderTest {};

TEST_F(AudioEncoderTest, EveryCodecEncodesAsTheToolDoesWithStampsRisingByTheFrameSize) {
  struct Case {
    const char* file;
    AUDIO_CODEC codec;
    int layout;
    const char* toolCodec;
    const char* toolLayout;
  };
  const Case cases[] = {
      {"aac.m4a", AUDIO_CODEC_AAC, kChannelLayoutStereo, "aac", "stereo"},
      {"mp3.mka", AUDIO_CODEC_MP3, kChannelLayoutStereo, "libmp3lame", "stereo"},
      {"wav.mka", AUDIO_CODEC_WAV, kChannelLayoutMono, "pcm_s16le", "mono"},
      {"flac.mka", AUDIO_CODEC_FLAC, kChannelLayoutStereo, "flac", "stereo"},
      {"opus.mka", AUDIO_CODEC_OPUS, kChannelLayoutStereo, "libopus", "stereo"},
      {"opus4.mka", AUDIO_CODEC_OPUS, kChannelLayout4Point0, "libopus -mapping_family 255", "4.0"},
      {"ac3.mka", AUDIO_CODEC_AC3, kChannelLayout5Point1Back, "ac3", "5.1"},
  };
  TempFolder folder;
  // The reference tone lasts 2 s, or 96000 samples, so 12 frames fit only while a codec's frame
  // size is at most 8000. Raising this count may call for a longer tone.
  const int kFrames = 12;
  std::vector<int> frameSizes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder / c.file;
    EncodeRun run = Encode(AudioConfig(SharedSources().twoAudio, c.codec, c.layout), path, kFrames);
    EXPECT_TRUE(run.natural);
    EXPECT_EQ(run.error, 0);
    EXPECT_EQ(run.info.sampleRate, 48000);
    // The layout is a bit mask with one bit per channel, so the number of set bits is the channel
    // count: two for stereo, six for 5.1.
    EXPECT_EQ(run.info.channelLayout.nb_channels, av_popcount(c.layout));
    ASSERT_EQ(run.info.startPts.size(), 2u);
    std::map<int, int64_t> next;
    for (int stream = 0; stream < 2; ++stream) next[stream] = -run.padding;  // no resume: both start at 0
    // Each packet has to begin where the previous one of its stream ended, without gap or overlap.
    // With a padding of 1024 and packets of 1024, the stamps run -1024, 0, 1024 and so on.
    for (const auto& packet : run.packets) {
      EXPECT_EQ(packet.pts, next[packet.stream]) << "stream " << packet.stream;
      next[packet.stream] = packet.pts + packet.duration;
    }
    ASSERT_EQ(next.size(), 2u);
    // Adding the padding back gives the total duration that came out, which has to cover all the
    // input: 12 frames of 1024 need at least 12288 samples.
    for (const auto& [stream, end] : next) EXPECT_GE(end + run.padding, int64_t{kFrames} * run.info.frameSize);

    frameSizes.push_back(run.info.frameSize);
  }

  // The tool, given the same samples in the same layouts (all in one run), decodes to as many.
  std::string toolArguments = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2";
  // One command produces every reference file, as ffmpeg applies the options before each output
  // name to that output alone. The trim gives the tool exactly as many samples as our encoder
  // received, such as 12 * 1024 = 12288.
  for (size_t i = 0; i < std::size(cases); ++i) {
    toolArguments += " -af atrim=end_sample=" + std::to_string(kFrames * frameSizes[i]) +
                     ",aformat=channel_layouts=" + cases[i].toolLayout + " -c:a " + cases[i].toolCodec + " '" +
                     folder / (std::string("tool-") + cases[i].file) + "'";
  }
  ASSERT_TRUE(RunTool(toolArguments));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto counts = DecodedSamples(folder / c.file);
    auto reference = DecodedSamples(folder / (std::string("tool-") + c.file));
    ASSERT_EQ(counts.size(), 2u);
    ASSERT_EQ(reference.size(), 1u);
    // Both output streams were fed the same number of samples, so the tool's single stream serves
    // as the reference for each.
    EXPECT_EQ(counts[0], reference[0]);
    EXPECT_EQ(counts[1], reference[0]);
  }
}

TEST_F(AudioEncoderTest, AResumedStreamGivesTheUninterruptedPacketsFromItsStampAndShortClipsKeepTheirAudio) {
  TempFolder folder;
  // Output stream 1 resumed at its third packet: it is encoded again from the start, so from its
  // stamp on its packets are those of an uninterrupted run, byte for byte; stream 0 loses nothing.
  const int64_t kResume = 2048;
  EncodeRun full = Encode(AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo),
                          folder / "full.m4a", 6);
  EncodeRun resumed = Encode(AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo),
                             folder / "resumed.m4a", 6, {{1, kResume}});
  // These keys are source streams 1 and 2, whereas the resume map's key 1 is an output stream, the
  // one fed from source 2. Its start stays 0 because the samples before the resume stamp are still
  // needed to bring the codec to the same state.
  EXPECT_EQ(resumed.info.startPts, (std::map<int, int64_t>{{1, 0}, {2, 0}}));
  EXPECT_EQ(CountLog(LOG_WARN, "AudioEncoder::SetAudioResumePts true"), 1);
  // The default lower bound is the smallest int64_t, so packets with negative stamps, which hold
  // the encoder's priming, are included unless a start is given.
  auto streamPackets = [](const EncodeRun& run, int stream, int64_t from = INT64_MIN) {
    std::vector<PacketRecord> packets;
    for (const auto& packet : run.packets)
      if (packet.stream == stream && packet.pts >= from) packets.push_back(packet);
    return packets;
  };
  EXPECT_EQ(streamPackets(resumed, 0), streamPackets(full, 0));
  const std::vector<PacketRecord> resumedOne = streamPackets(resumed, 1);
  ASSERT_FALSE(resumedOne.empty());
  EXPECT_EQ(resumedOne.front().pts, kResume);
  EXPECT_TRUE(resumedOne == streamPackets(full, 1, kResume)) << "the resumed packets differ from the uninterrupted";

  // One frame is less than the AAC encoder's delay: only the end-of-input flush gets it out.
  EncodeRun shortClip = Encode(AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo),
                               folder / "short.m4a", 1);
  EXPECT_TRUE(shortClip.natural);
  EXPECT_FALSE(streamPackets(shortClip, 0).empty());
  auto counts = DecodedSamples(folder / "short.m4a");
  // Exactly the one AAC frame that went in: neither the priming nor the padding of the last packet
  // may show in the count.
  EXPECT_EQ(counts[0], 1024);
}

TEST_F(AudioEncoderTest, StartThrowsWithoutAudioOrEncoderAndAFrameIsRefusedWhenNotRunning) {
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "matroska", nullptr), 0);
  struct Case {
    const char* name;
    std::shared_ptr<EncoderConfig> config;
  };
  auto badLayout = AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo);
  badLayout->audio.channelLayout = 0;
  auto noResource = AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo);
  std::dynamic_pointer_cast<VEEncodeTarget>(noResource->GetSource())->resource.reset();
  const Case cases[] = {
      {"video only", AudioConfig(SharedSources().videoOnly, AUDIO_CODEC_AAC, kChannelLayoutStereo)},
      {"missing file", AudioConfig("/nonexistent/zentiq.mkv", AUDIO_CODEC_AAC, kChannelLayoutStereo)},
      {"no resource", noResource},
      {"invalid layout", badLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioEncoder encoder;
    EXPECT_THROW(encoder.Start(c.config, output), std::runtime_error);
    // A failed Start must leave the encoder refusing input, even a frame object that holds no
    // AVFrame.
    EXPECT_FALSE(encoder.AddFrame(FFmpegAudioFrame::Create(nullptr)));
  }
  int openFailures = 0;
  for (const auto& line : encodertest::CapturedLog())
    openFailures += line.text.rfind("AudioEncoder::Start() Could not open source file: /nonexistent/zentiq.mkv | avRet=", 0) == 0 &&
                    line.text.find(" exists=0 existsErr=") == std::string::npos && line.text.find(" sizeErr=") != std::string::npos;
  // Only one case uses that path, so its failure has to be logged exactly once.
  EXPECT_EQ(openFailures, 1);
  avformat_free_context(output);
}

// An audio encoder whose library never returns from its close holds its stop for the stop wait
// only: then it is stuck, says so naming itself, and its owner keeps it, undestroyed, while its
// thread stays inside; once the library returns, that thread ends.
TEST_F(AudioEncoderTest, AnEncoderThatNeverClosesHoldsItsStopForTheStopWaitOnly) {
  // The stop wait is a static setting that outlives this test's encoder. The destructor sets 20000
  // ms even when an ASSERT leaves the test early, so later tests do not run with 400 ms.
  struct StopWait {
    explicit StopWait(int64_t ms) { AudioEncoder::SetStopWaitMs(ms); }
    ~StopWait() { AudioEncoder::SetStopWaitMs(20000); }
  } wait(400);
  auto since = [](std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  TempFolder folder;
  AVFormatContext* output = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, nullptr, (folder / "clip.m4a").c_str()), 0);
  std::unique_ptr<AVEncoder> encoder = std::make_unique<AudioEncoder>();
  encoder->Start(AudioConfig(SharedSources().twoAudio, AUDIO_CODEC_AAC, kChannelLayoutStereo), output);
  AudioResumeInfo info;
  encoder->GetResumeInfo(info);
  // A frame and the end: the thread flushes and closes, and its close does not return.
  AudioEncoderTesting::HoldCloses(true);
  // Declared after the encoder, so it is destroyed first: on an early exit the held close is let
  // go before the encoder's destructor runs.
  struct Release {
    ~Release() { AudioEncoderTesting::HoldCloses(false); }
  } release;
  for (const auto& [source, start] : info.startPts)
    ASSERT_TRUE(encoder->AddFrame(SineFrame(info, source, start, info.frameSize)));
  auto end = FFmpegAudioFrame::Create(nullptr);
  end->SetFlag();
  // The stop wait counts from the end of input, when the flush and close begin.
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(encoder->AddFrame(end));
  // Stop runs on another thread so that a stop which never returns fails the test after 5 s.
  auto stop = std::async(std::launch::async, [&] { encoder->Stop(); });
  const bool returned = stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The close has to be released before get, which would otherwise wait on a Stop that is itself
  // waiting for the close.
  if (!returned) AudioEncoderTesting::HoldCloses(false);
  stop.get();
  ASSERT_TRUE(returned) << "the stop waited for the close";
  const double stopped = since(began);
  EXPECT_GE(stopped, 0.4);
  EXPECT_LT(stopped, 3.0);
  ASSERT_TRUE(encoder->IsStuck());
  EXPECT_EQ(encoder->StuckMessage(),
            "The audio encoder aac did not stop within 0.4 s and is left running until the application quits.");
  // A second stop of the session does not wait again.
  const auto again = std::chrono::steady_clock::now();
  encoder->Stop();
  EXPECT_LT(since(again), 0.2);

  // The raw pointer and the message are taken now because DropStoppedEncoder leaves the unique_ptr
  // null. The pointer remains usable afterwards since a stuck encoder is kept and not destroyed.
  auto* thread = static_cast<AudioEncoder*>(encoder.get());
  const std::string message = encoder->StuckMessage();
  EXPECT_EQ(DropStoppedEncoder(encoder), message);
  EXPECT_EQ(encoder, nullptr);
  AudioEncoderTesting::HoldCloses(false);
  // Kept for good, the encoder's thread ends once its close returns.
  const auto ending = std::chrono::steady_clock::now();
  while (!thread->IsFinished() && since(ending) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(thread->IsFinished());
  avformat_free_context(output);
}

TEST(AudioFrameQueueTest, DisablingWakesABlockedPushAndPopsNothing) {
  AudioFrameQueue<int> queue;
  // Fifty items fill the queue, so the 51st push, of value 50, has to wait for room.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(queue.wait_and_push(std::make_shared<int>(i)));
  std::thread pusher([&] { EXPECT_FALSE(queue.wait_and_push(std::make_shared<int>(50))); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.setEnable(false);
  pusher.join();
  // While disabled, the queue gives null at once although it still holds fifty items. Enabling it
  // again shows that they were kept in order, with 0 first.
  EXPECT_EQ(queue.wait_and_pop(), nullptr);
  queue.setEnable(true);
  EXPECT_EQ(*queue.wait_and_pop(), 0);
  // Emptying the queue makes the next pop block, which sets up the opposite case: disabling has to
  // wake a waiting reader with null.
  queue.clear();
  std::thread popper([&] { EXPECT_EQ(queue.wait_and_pop(), nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.setEnable(false);
  popper.join();
}

}  // namespace
