/*
 * Checks the audio readers against one generated M4A with two streams: packets rebased to a cut,
 * one stream decoded into frames from a resume point, and all streams read in turns. The file is
 * made by the ffmpeg tool on first use and shared by the tests. Expected counts follow from the
 * sample rate, the speed and frames of 1024 samples, so another clip length or rate means working
 * them out again.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Exporter/AudioExporter/AudioReadAllStreamFrame.h"
#include "Exporter/AudioExporter/AudioReadAllStreamPacket.h"
#include "support/TempFolder.h"

namespace {

// Two AAC streams (48 kHz and 44.1 kHz, 3 s) in one M4A, made once per process.
const std::string& TwoStreamFile() {
  // The folder must be constructed before the path, whose initializer names a file in it. Both are
  // static, so the returned reference stays valid from test to test.
  static TempFolder folder;
  static std::string path = [] {
    std::string p = folder / "two.m4a";
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
        "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=3 -map 0 -map 1 -c:a aac -b:a 64k '" +
        p + "'";
    // An empty path marks a failed command. As the initializer runs once, later callers get the
    // same empty path and the tool is not run again.
    return std::system(cmd.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

// startPts maps a stream index to the output sample at which that stream goes on. A stream left
// out of the map counts as not encoded, which the refusal of track 1 below relies on.
AudioResumeInfo FloatStereo48k(std::map<int, int64_t> startPts) {
  AudioResumeInfo info;
  av_channel_layout_default(&info.channelLayout, 2);
  info.sampleFormat = AV_SAMPLE_FMT_FLTP;
  info.sampleRate = 48000;
  info.frameSize = 1024;
  info.startPts = std::move(startPts);
  return info;
}

}  // namespace

TEST(AudioReadAllStreamPacket, InterleavesStreamsByTimeAndRebasesToTheCutStart) {
  const std::string& path = TwoStreamFile();
  ASSERT_FALSE(path.empty());
  AudioReadAllStreamPacket reader;
  // Cut 0.5 .. 2.0 s, reading from 1.0 s (a resume point).
  ASSERT_TRUE(reader.open(path, 0.5, 2.0, 0.0, 1.0));
  ASSERT_EQ(reader.readers.size(), 2u);

  std::vector<double> seconds;  // pts of each packet, back on the source timeline
  // -1 means no packet yet, and it lets a first pts of 0 pass the strictly increasing check.
  int64_t firstPts[2] = {-1, -1};
  int64_t lastPts[2] = {-1, -1};
  int count[2] = {0, 0};
  while (auto packet = reader.readPacket()) {
    int s = packet->stream_index;
    ASSERT_TRUE(s == 0 || s == 1);
    EXPECT_EQ(packet->dts, packet->pts);
    // curSampleRate has to follow the packet just read, 48000 or 44100, because the conversion to
    // seconds below divides by it.
    EXPECT_EQ(packet->time_base.den, reader.curSampleRate);
    if (firstPts[s] < 0) firstPts[s] = packet->pts;
    EXPECT_GT(packet->pts, lastPts[s]) << "stream " << s;
    lastPts[s] = packet->pts;
    ++count[s];
    // The pts counts samples from the cut start: 24000 at 48000 Hz is 0.5 s behind it, which is
    // 1.0 s in the source.
    seconds.push_back(0.5 + static_cast<double>(packet->pts) / reader.curSampleRate);
  }
  // Reading starts about 1.0 s into the source, i.e. 0.5 s after the cut start, per stream rate.
  EXPECT_NEAR(firstPts[0], 24000, 1100);
  // An AAC packet holds 1024 samples, so a tolerance of 1100 lets the start fall one packet to
  // either side.
  EXPECT_NEAR(firstPts[1], 22050, 1100);
  // Both streams stop just past the cut end: the first packet past it is still delivered.
  EXPECT_NEAR(0.5 + lastPts[0] / 48000.0, 2.0, 0.05);
  EXPECT_NEAR(0.5 + lastPts[1] / 44100.0, 2.0, 0.05);
  EXPECT_GT(count[0], 10);
  EXPECT_GT(count[1], 10);
  // Interleaved in time order across the streams (within one packet of each other).
  for (size_t i = 1; i < seconds.size(); ++i) EXPECT_GE(seconds[i] + 0.03, seconds[i - 1]) << i;
  // Once reading is over the time is exactly the cut end in source seconds, although the last
  // packets may lie a little past it.
  EXPECT_DOUBLE_EQ(reader.getCurrentTime(), 2.0);
  EXPECT_FALSE(reader.failed());
}

TEST(AudioReadAllStreamPacket, RefusesFilesWithoutAudio) {
  TempFolder folder;
  std::string text = folder.Write("not-media.txt", "hello");
  AudioReadAllStreamPacket reader;
  EXPECT_FALSE(reader.open(text, 0, 1, 0, 0));
  EXPECT_FALSE(reader.open(folder / "missing.m4a", 0, 1, 0, 0));
  // A file that cannot be opened gives an empty list, the same answer as one without audio streams
  // would.
  EXPECT_TRUE(AudioReadPacket::getFileAudioStreamIndexs(folder / "missing.m4a").empty());
  EXPECT_EQ(AudioReadPacket::getFileAudioStreamIndexs(TwoStreamFile()), (std::vector<int>{0, 1}));
}

// The count needed is cut length / speed * 48000 less the samples already made; the seek time is
// the cut start plus those samples' time * speed. At half speed a 1 s cut needs 96000 samples.
// With 48000 of them made, 1 s of output has used 0.5 s of source, so reading goes on at 1.5 s
// with 48000 to go.
TEST(AudioReadSingleStreamFrame, ResumeArithmeticFollowsTheWorkedExamples) {
  const std::string& path = TwoStreamFile();
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* name;
    double cutStart, cutEnd;
    float speed;
    int64_t breakPts;
    double seek;
    int64_t need;
    // True only when the resume point lies past the end, as 60000 of 48000 samples does: init
    // still succeeds, but seek time and count stay 0 and no frame comes. At exactly 48000 the
    // reader is not ended yet.
    bool endedAtOnce;
  };
  // Rate 48000 for every case; the file is 3 s long, so the cuts stay inside it.
  const Case cases[] = {
      {"fresh, half speed", 1.0, 2.0, 0.5f, 0, 1.0, 96000, false},
      {"resumed half way, half speed", 1.0, 2.0, 0.5f, 48000, 1.5, 48000, false},
      {"normal speed", 0.5, 2.5, 1.0f, 0, 0.5, 96000, false},
      {"resume beyond the end", 1.0, 2.0, 1.0f, 60000, 0.0, 0, true},
      {"resume exactly at the end", 1.0, 2.0, 1.0f, 48000, 2.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioReadSingleStreamFrame::AudioReadParametersInfo p;
    p.breakPacketPts = c.breakPts;
    p.streamIndex = 0;
    p.outParams = AudioParams(AV_SAMPLE_FMT_FLTP, 2, 48000);
    p.srcCutStartTime = c.cutStart;
    p.srcCutEndtime = c.cutEnd;
    p.speed = c.speed;
    p.srcFile = path;
    AudioReadSingleStreamFrame reader;
    ASSERT_TRUE(reader.init(p));
    EXPECT_NEAR(reader.seekTime(), c.seek, 1e-9);
    EXPECT_EQ(reader.needSamples(), c.need);
    EXPECT_EQ(reader.ended(), c.endedAtOnce);
    // Whole frames, the last one holding what is left, until the count is reached; a count of
    // exactly 0 still yields one frame.
    int frames = 0;
    int64_t samples = 0;
    bool sawShort = false;
    while (auto frame = reader.readFrame()) {
      EXPECT_FALSE(sawShort) << "a frame after a short one";
      // Only the last frame may be short, so any frame that follows a short one fails the check
      // above.
      sawShort = frame->nb_samples < 1024;
      samples += frame->nb_samples;
      ++frames;
    }
    // Rounds up to whole frames: 96000 samples make 94, the last holding 768, and 48000 make 47,
    // the last holding 896.
    int expected = c.endedAtOnce ? 0 : (c.need == 0 ? 1 : static_cast<int>((c.need + 1023) / 1024));
    EXPECT_EQ(frames, expected);
    // The one frame given for a count of 0 is a full one, not an empty one.
    EXPECT_EQ(samples, c.endedAtOnce ? 0 : (c.need == 0 ? 1024 : c.need));
  }
}

TEST(AudioReadAllStreamFrame, ReadsEveryEncodedStreamAndRefusesBadSetups) {
  const std::string& path = TwoStreamFile();
  ASSERT_FALSE(path.empty());
  AudioReadSource source;
  source.srcFile = path;

  {
    SCOPED_TRACE("two streams at different resume points");
    AudioReadAllStreamFrame reader;
    // Stream 1 resumed 0.5 s in: it ends earlier, so turns carry two frames, then one.
    ASSERT_TRUE(reader.init(FloatStereo48k({{0, 0}, {1, 24000}}), source, 1000, 2000, false, 1.0f));
    std::vector<size_t> perTurn;
    double lastTime = 0;
    while (true) {
      auto frames = reader.readFrame();
      // Read before the test for an empty turn, so lastTime ends up as the time reported after the
      // last frame.
      double t = reader.getCurrentTime();
      EXPECT_GE(t + 1e-9, lastTime);
      lastTime = t;
      if (frames.empty()) break;
      for (auto& f : frames) EXPECT_EQ(f->GetFlag(), false);
      perTurn.push_back(frames.size());
      if (frames.size() == 2) {
        // Frames of one turn come in stream order. The cast is unchecked and relies on the reader
        // handing out FFmpegAudioFrame objects.
        EXPECT_EQ(static_cast<FFmpegAudioFrame*>(frames[0].get())->streamIndex, 0);
        EXPECT_EQ(static_cast<FFmpegAudioFrame*>(frames[1].get())->streamIndex, 1);
      }
    }
    ASSERT_EQ(perTurn.size(), 47u);  // ceil(48000 / 1024)
    EXPECT_EQ(perTurn.front(), 2u);
    EXPECT_EQ(perTurn[23], 2u);  // stream 1 needs ceil(24000 / 1024) = 24 frames
    // The 25th turn: stream 1 has used up its 24 frames and stream 0 goes on alone.
    EXPECT_EQ(perTurn[24], 1u);
    // The range was given in milliseconds, 1000 to 2000, while the time is reported in seconds of
    // the source.
    EXPECT_DOUBLE_EQ(lastTime, 2.0);
    EXPECT_FALSE(reader.failed());
  }
  struct Refusal {
    const char* name;
    float speed;
    bool applyBlockEffects;
    bool useDefault;
    std::vector<int> used;
    std::string file;
  };
  const Refusal refusals[] = {
      {"speed below 0.05", 0.049f, false, true, {}, path},
      {"chosen track the encoder does not encode", 1.0f, true, false, {1}, path},
      {"graph cannot open the file", 1.0f, false, true, {}, path + ".missing"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // A copy for each case, so that one refusal's settings do not carry over into the next.
    AudioReadSource s = source;
    s.useDefaultTracks = r.useDefault;
    s.usedIndexes = r.used;
    s.srcFile = r.file;
    AudioReadAllStreamFrame reader;
    EXPECT_FALSE(reader.init(FloatStereo48k({{0, 0}}), s, 0, 1000, r.applyBlockEffects, r.speed));
  }
  // The limit itself is accepted; 0.049 above lies just below it.
  AudioReadAllStreamFrame atLimit;
  EXPECT_TRUE(atLimit.init(FloatStereo48k({{0, 0}}), source, 0, 1000, false, 0.05f));
}
