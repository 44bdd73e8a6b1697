/*
 * Tests the two frame readers at the head of the audio graph. The render reader pops frames from a
 * target queue, lines the first ones up with the start time by trimming or by adding silence, and
 * goes on with silence when the queue ends or it is stopped. The export reader decodes one stream
 * of a file from an exact sample and returns an empty frame at the end, after an abort or after a
 * failed init. Its sample counts are held against the ffmpeg command-line tool, which must be
 * installed.
 */
#include "Audio/AudioNode/AudioNodeReadFrameExport.h"
#include "Audio/AudioNode/AudioNodeReadFrameRender.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

constexpr int kRate = 48000;

// Mono float frames whose samples count up from a start value, so a trim shows where it cut.
std::shared_ptr<MediaFrame> CountingFrame(int64_t pts, int samples, float first) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLT;
  frame->sample_rate = kRate;
  frame->nb_samples = samples;
  av_channel_layout_default(&frame->ch_layout, 1);
  av_frame_get_buffer(frame, 0);
  auto* data = reinterpret_cast<float*>(frame->data[0]);
  for (int i = 0; i < samples; ++i) data[i] = first + i;
  std::shared_ptr<MediaFrame> media = FFmpegAudioFrame::Create(frame);
  // The time base is one sample, so a pts is a sample position: 72000 is 1.5 s.
  media->SetPts(Rational(1, kRate), pts);
  return media;
}

// A scripted source. The queue and the detach counter are open to the tests, which check what the
// reader left unread and whether it let go of the target.
class QueueTarget : public AudioTargetSource::Target {
 public:
  std::deque<std::shared_ptr<MediaFrame>> frames;
  int detached = 0;

  std::shared_ptr<MediaFrame> PopFrame() override {
    if (frames.empty()) return nullptr;
    auto frame = frames.front();
    frames.pop_front();
    return frame;
  }
  void Detach() override { ++detached; }
  std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() override { return nullptr; }
};

struct Read {
  int samples;
  float first;  // first sample value; 0 for silence
};

// The caller fixes the number of reads because a render reader does not run out: once its source
// is empty it keeps returning silence.
std::vector<Read> ReadAll(AudioNodeReadFrame& reader, int count) {
  std::vector<Read> reads;
  for (int i = 0; i < count; ++i) {
    TrackedFrame frame = reader.readFrame();
    if (!frame) break;
    reads.push_back({frame->nb_samples, reinterpret_cast<float*>(frame->data[0])[0]});
  }
  return reads;
}

}  // namespace

TEST(AudioNodeReadFrameRender, AlignsTheFirstFrameToTheStartTime) {
  struct Case {
    const char* name;
    double startMs;
    std::vector<std::pair<int64_t, int>> frames;  // pts, samples
    std::vector<Read> expected;
  };
  // 24000 samples of silence come in blocks of 1024: 23 blocks make 23552, and a shorter one of
  // 448 completes them before the real frame.
  std::vector<Read> lateStart(23, Read{1024, 0.0f});
  lateStart.push_back({448, 0.0f});
  lateStart.push_back({1000, 1.0f});
  const Case cases[] = {
      // 0.5 s late: 24000 samples of silence first, then the frame unchanged.
      {"late", 1000.0, {{72000, 1000}}, lateStart},
      // 100 samples early: the first 100 go.
      {"early", 1000.0, {{47900, 1000}}, {{900, 101.0f}, {1000, 1.0f}}},
      // 1100 early with a first frame of 1000: it goes whole, 100 more from the next.
      {"dropped-whole", 1000.0, {{46900, 1000}, {47900, 1000}}, {{900, 101.0f}}},
      {"on-time", 0.0, {{0, 512}, {512, 512}}, {{512, 1.0f}, {512, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = std::make_shared<QueueTarget>();
    for (auto [pts, samples] : c.frames) target->frames.push_back(CountingFrame(pts, samples, 1.0f));
    // One more frame behind each case's own, with a pts far ahead. In the "early" case it is the
    // second read and comes through whole with no silence before it, so alignment is over once the
    // start has been reached.
    target->frames.push_back(CountingFrame(999999, 1000, 1.0f));
    AudioNodeReadFrameRender reader;
    reader.init(AudioTargetSource(target, AudioParams(AV_SAMPLE_FMT_FLT, 1, kRate), c.startMs));
    std::vector<Read> reads = ReadAll(reader, static_cast<int>(c.expected.size()));
    // Must be fatal, since the loop below indexes both lists by the same position.
    ASSERT_EQ(reads.size(), c.expected.size());
    for (size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].samples, c.expected[i].samples) << "read " << i;
      EXPECT_EQ(reads[i].first, c.expected[i].first) << "read " << i;
    }
    // The pts of the first frame popped, even when that frame was dropped whole: 46900 in that
    // case, not 47900.
    EXPECT_EQ(reader.startPts(), c.frames.front().first);
  }
}

TEST(AudioNodeReadFrameRender, EndOfSourceAndStopGiveSilence) {
  for (const bool endMarker : {false, true}) {
    SCOPED_TRACE(endMarker ? "end marker" : "no frame");
    auto target = std::make_shared<QueueTarget>();
    // The frame is mono float while the source is declared as planar 16-bit stereo at 44100 Hz, so
    // the format of the later silence shows which of the two the reader followed.
    target->frames.push_back(CountingFrame(0, 256, 1.0f));
    if (endMarker) {
      target->frames.push_back(MediaFrame::CreateEnd());
      target->frames.push_back(CountingFrame(256, 256, 1.0f));  // never read
    }
    AudioNodeReadFrameRender reader;
    reader.init(AudioTargetSource(target, AudioParams(AV_SAMPLE_FMT_S16P, 2, 44100), 0.0));
    // The first frame passes as it is (its own format), then silence in the source's format.
    EXPECT_EQ(reader.readFrame()->nb_samples, 256);
    // Read twice, because silence has to keep coming after the end and not just once.
    for (int i = 0; i < 2; ++i) {
      TrackedFrame silence = reader.readFrame();
      ASSERT_TRUE(silence);
      EXPECT_EQ(silence->nb_samples, 1024);
      EXPECT_EQ(silence->format, AV_SAMPLE_FMT_S16P);
      EXPECT_EQ(silence->ch_layout.nb_channels, 2);
      EXPECT_EQ(silence->sample_rate, 44100);
      // The last sample of the second plane: both planes must exist and be cleared to their full
      // length.
      EXPECT_EQ(reinterpret_cast<int16_t*>(silence->data[1])[1023], 0);
    }
    // The frame behind the end marker is still queued, so the reader stops popping once it has
    // seen the marker.
    EXPECT_EQ(target->frames.size(), endMarker ? 1u : 0u);
  }

  auto target = std::make_shared<QueueTarget>();
  target->frames.push_back(CountingFrame(0, 256, 1.0f));
  AudioNodeReadFrameRender reader;
  reader.init(AudioTargetSource(target, AudioParams(AV_SAMPLE_FMT_FLT, 1, kRate), 0.0));
  // Stopping detaches from the target once. From then on reads give silence even though a frame is
  // waiting.
  reader.stop();
  EXPECT_EQ(target->detached, 1);
  EXPECT_EQ(reader.readFrame()->nb_samples, 1024);
  EXPECT_EQ(target->frames.size(), 1u) << "a stopped reader pops nothing";
}

namespace {

// Samples per channel that the ffmpeg tool decodes from the file's first audio stream.
int64_t FfmpegSampleCount(const std::string& path, int channels) {
  // Writes raw 32-bit floats to a pipe and counts the bytes. The -nostdin option keeps the tool
  // from reading the test's own input.
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i \"" + path + "\" -map 0:a:0 -f f32le - | wc -c";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long long bytes = -1;
  if (fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
  pclose(pipe);
  // Each sample is 4 bytes per channel: 768000 bytes of stereo are 96000 samples. If no number
  // could be read, -1 divided here gives 0, which the caller's check for a count above 0 still
  // turns down.
  return bytes / (4 * channels);
}

// When the file's stream starts, in seconds: after the encoder delay an MP3's header says to skip,
// say, which the decoder drops and the ffmpeg tool starts after.
double StreamStartSeconds(const std::string& path, int stream) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return -1;
  double start = -1;
  // The context is open from here on, so a failure in this condition leaves start at -1 and still
  // falls through to the close below.
  if (avformat_find_stream_info(context, nullptr) >= 0 && static_cast<unsigned>(stream) < context->nb_streams) {
    const AVStream* s = context->streams[stream];
    // The start time is in ticks of the stream's time base and is turned into seconds; a stream
    // that states none is taken to start at 0.
    start = s->start_time == AV_NOPTS_VALUE ? 0.0 : s->start_time * av_q2d(s->time_base);
  }
  avformat_close_input(&context);
  return start;
}

int64_t DecodeAll(AudioNodeReadFrameExport& reader) {
  // Counts samples per channel, the same unit FfmpegSampleCount returns. The loop ends at the
  // first empty frame.
  int64_t total = 0;
  while (TrackedFrame frame = reader.readFrame()) total += frame->nb_samples;
  return total;
}

}  // namespace

TEST(AudioNodeReadFrameExport, DecodesTheSampleCountOfTheFfmpegTool) {
  struct Case {
    const char* fixture;
    int stream;
    int channels;
    int rate;
  };
  // In h264.mp4 the audio is stream 1, because stream 0 is the video.
  const Case cases[] = {{"stereo.wav", 0, 2, 48000}, {"tone.aac", 0, 1, 44100}, {"h264.mp4", 1, 1, 44100},
                        {"cover.mp3", 0, 1, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = MediaFixture(c.fixture);
    const double start = StreamStartSeconds(path, c.stream);
    ASSERT_GE(start, 0.0);
    AudioNodeReadFrameExport reader;
    ASSERT_TRUE(reader.init(path, c.stream, start));
    EXPECT_EQ(reader.format().Channels(), c.channels);
    EXPECT_EQ(reader.format().sampleRate, c.rate);
    const int64_t expected = FfmpegSampleCount(path, c.channels);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(DecodeAll(reader), expected);
    EXPECT_FALSE(reader.readFrame()) << "nothing after the end";
  }
}

TEST(AudioNodeReadFrameExport, SeekStartsAtTheExactSample) {
  const std::string path = MediaFixture("stereo.wav");
  for (const double seconds : {0.5, 1.25}) {
    AudioNodeReadFrameExport reader;
    ASSERT_TRUE(reader.init(path, 0, seconds));
    // The file has 96000 samples: starting at 0.5 s leaves 72000 and at 1.25 s leaves 36000. One
    // sample too many or too few fails, so landing near the seek point is not enough.
    EXPECT_EQ(DecodeAll(reader), 96000 - static_cast<int64_t>(seconds * 48000)) << seconds;
  }
  AudioNodeReadFrameExport aborted;
  ASSERT_TRUE(aborted.init(path, 0, 0.0));
  // One good read first, so the empty frame after abort comes from the abort and not from a reader
  // that never worked.
  ASSERT_TRUE(aborted.readFrame());
  aborted.abort();
  EXPECT_FALSE(aborted.readFrame());
}

// A playlist saved under a media file's name must not hand out another file's audio.
TEST(AudioNodeReadFrameExport, PlaylistsUnderMediaNamesAreRefused) {
  TempFolder folder;
  // The files the playlists name really exist beside them. Without them FFmpeg could not open the
  // lists either, and a refusal would prove nothing.
  std::filesystem::copy_file(MediaFixture("stereo.wav"), folder / "other.wav");
  std::filesystem::copy_file(MediaFixture("h264.ts"), folder / "segment0.ts");
  std::ofstream(folder / "innocent.wav") << "ffconcat version 1.0\nfile 'other.wav'\n";
  std::ofstream(folder / "clip.mp4") << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                        "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nsegment0.ts\n#EXT-X-ENDLIST\n";
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {{"concat list", folder / "innocent.wav"}, {"hls playlist", folder / "clip.mp4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FFmpeg's defaults open it and find audio: the refusal is the reader's.
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, c.path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
    const int audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Closed before the check on audio, so a failed assertion does not leak the context.
    avformat_close_input(&raw);
    ASSERT_GE(audio, 0);
    AudioNodeReadFrameExport reader;
    EXPECT_FALSE(reader.init(c.path, audio, 0.0));
    // After a refused init the reader stays usable and just returns an empty frame.
    EXPECT_FALSE(reader.readFrame());
  }
}

TEST(AudioNodeReadFrameExport, RefusesWhatItCannotRead) {
  const std::string wav = MediaFixture("stereo.wav");
  struct Case {
    const char* name;
    std::string path;
    int stream;
  };
  // The last two paths wrap a WAV file that does exist, so what is refused is the protocol and not
  // a missing file.
  const Case cases[] = {
      {"video-stream", MediaFixture("h264.mp4"), 0},
      {"no-such-stream", wav, 3},
      {"missing-file", wav + ".missing", 0},
      // Protocols other than plain files are refused, however the path is spelt.
      {"concat-protocol", "concat:" + wav + "|" + wav, 0},
      {"file-url-inside-subfile", "subfile,,start,0,end,0,,:" + wav, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioNodeReadFrameExport reader;
    EXPECT_FALSE(reader.init(c.path, c.stream, 0.0));
    EXPECT_FALSE(reader.readFrame());
  }
}
