/*
 * Checks how media files are opened through FFmpeg and how an open container is then queried. The
 * opening tests hand real, missing, misleading and fast-changing paths to
 * FFmpegFileHandle::OpenFile() or OpenLocalMediaInput() and look at the context or the refusal
 * that comes back. The handle test walks one object through Init(), Open(), Clone() and Close(),
 * since a handle has no native stream until it is opened. The container query tests use fixtures
 * and also hand-built contexts, so that format flags can be tried one by one, and they end with
 * the packing of rationals.
 */
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Base/Rational.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "engine/Decoder/FFmpegDecoder/DecoderTestUtil.h"
#include "Decoder/VideoStream.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// A stream that knows nothing but its container index, which is what the handle needs to pick its
// native stream. index_ belongs to the base class, so it is assigned in the body and cannot go in
// the initializer list.
class IndexedVideoStream : public VideoStream {
 public:
  explicit IndexedVideoStream(int index) { index_ = index; }
  bool IsAVStream() const override { return true; }
};

// The unnamed ofstream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller opens it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FFmpegFileHandleTest, MissingFileFailsWithADescribedWarning) {
  TempFolder folder;
  const std::string path = folder / "missing.mp4";
  ffmpegtest::LogCapture log;
  EXPECT_EQ(FFmpegFileHandle::OpenFile(path), nullptr);
  const std::string line = log.Find("FFmpegFileHandle::OpenFile() file open failed: ");
  // An empty line means that nothing was logged, and the searches below would then say nothing
  // useful, so the test stops here.
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find(path + " | avRet="), std::string::npos) << line;
  EXPECT_NE(line.find(" exists=0"), std::string::npos) << line;
  EXPECT_NE(line.find(" sizeErr="), std::string::npos) << line;

  const std::string existing = MediaFixture("still.png");
  const std::string description = DescribeOpenError(existing, AVERROR_INVALIDDATA);
  // rfind() with position 0 can match only at the very start, so a result of 0 means that the
  // description begins with this text.
  EXPECT_EQ(description.rfind("avRet=" + std::to_string(AVERROR_INVALIDDATA) + " avErr=\"", 0), 0u) << description;
  EXPECT_NE(description.find(" exists=1 size=" + std::to_string(std::filesystem::file_size(existing))),
            std::string::npos)
      << description;
}

TEST(FFmpegFileHandleTest, NameWithSequencePatternOpensAsThatOneFile) {
  TempFolder folder;
  // FFmpeg's image reader can take %03d as a frame number pattern and look for frame000.png and so
  // on. No such files exist here, so the open succeeds only if the name is taken literally.
  const std::string path = folder / "frame%03d.png";
  std::filesystem::copy_file(MediaFixture("still.png"), path);
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(path));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->nb_streams, 1u);
}

// A file must never make FFmpeg read other files or the network. Each refused input is first
// shown to open with FFmpeg's defaults, so the refusal is ours.
TEST(FFmpegFileHandleTest, InputsThatOpenOtherFilesOrTheNetworkAreRefused) {
  TempFolder folder;
  std::filesystem::copy_file(MediaFixture("h264-video.mp4"), folder / "inner.mp4");
  // The playlist names this segment, so it has to exist beside it, or the default open below would
  // fail for a reason that has nothing to do with the refusal.
  std::filesystem::copy_file(MediaFixture("h264.ts"), folder / "segment0.ts");
  WriteText(folder / "list.ffconcat", "ffconcat version 1.0\nfile 'inner.mp4'\n");
  WriteText(folder / "list.txt", "ffconcat version 1.0\nfile 'inner.mp4'\n");
  const std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXTINF:2.0,\nsegment0.ts\n#EXT-X-ENDLIST\n";
  WriteText(folder / "play.m3u8", playlist);
  // The same playlist text under a video extension: FFmpeg probes the content, so a rule that
  // looked at the name alone would let this through.
  WriteText(folder / "clip.mp4", playlist);
  WriteText(folder / "innocent.wav", "ffconcat version 1.0\nfile 'inner.mp4'\n");
  struct Case {
    const char* name;
    std::string path;
    // False only for the network address, which nothing is expected to serve. That row checks the
    // refusal without first showing that a default open works.
    bool opensWithDefaults;
  };
  const Case cases[] = {
      {"concat list", folder / "list.ffconcat", true},
      {"concat list under another extension", folder / "list.txt", true},
      {"hls playlist", folder / "play.m3u8", true},
      {"concat list named innocent.wav", folder / "innocent.wav", true},
      {"hls playlist named clip.mp4", folder / "clip.mp4", true},
      {"concat protocol", "concat:" + (folder / "inner.mp4") + "|" + (folder / "inner.mp4"), true},
      {"network", "http://127.0.0.1:9/clip.mp4", false},
  };
  ffmpegtest::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.opensWithDefaults) {
      AVFormatContext* raw = nullptr;
      ASSERT_EQ(avformat_open_input(&raw, c.path.c_str(), nullptr, nullptr), 0);
      avformat_close_input(&raw);
    }
    EXPECT_EQ(FFmpegFileHandle::OpenFile(c.path), nullptr);
    // Every other reader of media files opens them through the same rule.
    AVFormatContext* refused = nullptr;
    EXPECT_LT(OpenLocalMediaInput(&refused, c.path), 0);
    // The pointer starts null and has to be null after the failure too, so a refused caller has
    // nothing to close.
    EXPECT_EQ(refused, nullptr);
  }
  // The clip that the lists above pointed to opens when it is named directly, so those refusals
  // were about the indirection and not about the clip.
  ffmpegtest::InputContext plain(FFmpegFileHandle::OpenFile(folder / "inner.mp4"));
  EXPECT_NE(plain, nullptr);
  AVFormatContext* opened = nullptr;
  ASSERT_GE(OpenLocalMediaInput(&opened, folder / "inner.mp4"), 0);
  ffmpegtest::InputContext plainInput(opened);
  EXPECT_EQ(plainInput->nb_streams, 1u);
}

// A clip swapped for a FIFO while it is opened is refused at once, whenever the swap comes: its
// open would wait for a writer for good. The path flips between the clip and one FIFO as fast as
// renames go while it is opened again and again; a watchdog stands in for the writer a stuck
// open waits for (through the FIFO's other name, which stays) and counts how often it had to.
TEST(FFmpegFileHandleTest, AClipSwappedForAFifoWhileItOpensNeverHoldsTheOpen) {
  TempFolder folder;
  const std::string path = folder / "clip.mp4";
  // A second hard link to the clip. It keeps the clip's data alive while the FIFO holds the main
  // name, and is then renamed back over it.
  const std::string clip = folder / "clip.copy";
  const std::string fifo = folder / "clip.fifo";
  const std::string fifoInPlace = folder / "clip.fifo.link";
  std::filesystem::copy_file(MediaFixture("h264-video.mp4"), path);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::atomic<int> released{0};
  std::thread swapper([&] {
    // Each round gives both files a spare name, renames the FIFO's spare over path, then the
    // clip's spare over path. A rename replaces its target in one step, so path exists throughout
    // and is either the clip or the FIFO.
    while (!done) {
      ::link(path.c_str(), clip.c_str());
      ::link(fifo.c_str(), fifoInPlace.c_str());
      ::rename(fifoInPlace.c_str(), path.c_str());
      ::rename(clip.c_str(), path.c_str());
    }
  });
  std::thread watchdog([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Succeeds only while a reader waits in the FIFO's open.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // Opening the write end lets the stuck reader go on, and closing it at once gives that
      // reader end of file. Without this a blocked open would hang the test instead of failing it.
      if (writer >= 0) {
        ::close(writer);
        ++released;
      }
    }
  });
  int opened = 0;
  // One release is enough to fail the test, so the loop stops at the first. Otherwise it makes
  // 20000 attempts to hit the moment of a swap.
  for (int i = 0; i < 20000 && released == 0; ++i) {
    AVFormatContext* context = nullptr;
    // A failed open is expected whenever path is the FIFO at that moment, so only the successes
    // are counted.
    if (OpenLocalMediaInput(&context, path) >= 0) {
      ++opened;
      avformat_close_input(&context);
    }
  }
  // Both threads loop until this is set, so it comes before the joins. No ASSERT stands between
  // starting and joining the threads: its early return would destroy a joinable thread, which ends
  // the process.
  done = true;
  swapper.join();
  watchdog.join();
  EXPECT_EQ(released, 0) << "opens that waited for a FIFO's writer";
  // Guards against an empty pass, in which each attempt was refused and the swap was not really
  // tested.
  EXPECT_GT(opened, 0) << "the clip never opened between the swaps";
}

TEST(FFmpegFileHandleTest, MissingAacParametersComeFromTheFirstAdtsHeader) {
  ffmpegtest::InputContext context(FFmpegFileHandle::OpenFile(MediaFixture("tone.aac")));
  ASSERT_NE(context, nullptr);
  AVCodecParameters* parameters = context->streams[0]->codecpar;
  EXPECT_EQ(parameters->ch_layout.nb_channels, 1);
  EXPECT_EQ(parameters->sample_rate, 44100);

  // Blanks the values that were just checked, so that the same numbers further down can come only
  // from CompleteAacParameters().
  av_channel_layout_uninit(&parameters->ch_layout);
  parameters->sample_rate = 0;
  // Goes back to the start of the file, where the first header is. With stream index -1 the time
  // is in FFmpeg's global units, and 0 is the same in any unit.
  ASSERT_GE(av_seek_frame(context.get(), -1, 0, AVSEEK_FLAG_BACKWARD), 0);
  CompleteAacParameters(context.get(), context->streams[0]);
  EXPECT_EQ(parameters->ch_layout.nb_channels, 1);
  EXPECT_EQ(parameters->sample_rate, 44100);

  // The argument is the sampling frequency index of an ADTS header, not a rate. Index 13 is
  // reserved in that table and gives 0.
  EXPECT_EQ(AdtsSampleRate(0), 96000);
  EXPECT_EQ(AdtsSampleRate(4), 44100);
  EXPECT_EQ(AdtsSampleRate(11), 8000);
  EXPECT_EQ(AdtsSampleRate(13), 0);
}

TEST(FFmpegFileHandleTest, HandleOpensClosesAndClonesClosed) {
  auto handle = std::make_shared<FFmpegFileHandle>();
  const std::string path = MediaFixture("h264.mp4");
  auto stream = std::make_shared<IndexedVideoStream>(0);
  ASSERT_TRUE(handle->Init(path, stream));
  // Init() alone does not open the file, so there is no native stream yet and the query helper
  // answers null as well.
  EXPECT_EQ(handle->NativeStream(), nullptr);
  EXPECT_EQ(GetAVStream(handle), nullptr);
  ASSERT_TRUE(handle->Open());
  // Opening a handle that is already open succeeds again.
  ASSERT_TRUE(handle->Open());
  AVStream* native = handle->NativeStream();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->index, 0);
  EXPECT_EQ(handle->GetNativeStream(), native);
  EXPECT_EQ(GetFormatContext(handle), handle->FormatContext());
  EXPECT_EQ(GetAVStream(handle), native);
  EXPECT_EQ(GetCodecParameters(handle), native->codecpar);

  // A clone shares the stream object and copies path and kind, but starts closed even though its
  // source is open at this point.
  auto clone = std::dynamic_pointer_cast<FFmpegFileHandle>(handle->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->FormatContext(), nullptr);
  EXPECT_EQ(clone->GetPath(), path);
  EXPECT_EQ(clone->GetStream(), stream);
  EXPECT_EQ(clone->GetKind(), handle->GetKind());

  handle->Close();
  // A second Close() has nothing left to release and must do no harm.
  handle->Close();
  EXPECT_EQ(handle->FormatContext(), nullptr);
  EXPECT_EQ(GetCodecParameters(handle), nullptr);

  auto beyond = std::make_shared<FFmpegFileHandle>();
  // Index 7 lies past the end of this container. Open() still succeeds, and the mismatch shows
  // only as a null native stream and null codec parameters.
  ASSERT_TRUE(beyond->Init(path, std::make_shared<IndexedVideoStream>(7)));
  ASSERT_TRUE(beyond->Open());
  EXPECT_EQ(beyond->NativeStream(), nullptr);
  EXPECT_EQ(GetCodecParameters(beyond), nullptr);
}

TEST(ContainerQueriesTest, TransportStreamsAndUnreliableTimestampsAnswerTrue) {
  ffmpegtest::InputContext ts(FFmpegFileHandle::OpenFile(MediaFixture("h264.ts")));
  ffmpegtest::InputContext mp4(FFmpegFileHandle::OpenFile(MediaFixture("h264.mp4")));
  ASSERT_NE(ts, nullptr);
  ASSERT_NE(mp4, nullptr);
  EXPECT_TRUE(IsMpegTsContainer(ts.get()));
  EXPECT_FALSE(IsMpegTsContainer(mp4.get()));
  EXPECT_FALSE(IsMpegTsContainer(nullptr));

  struct Case {
    const char* name;
    int flags;
    bool expected;
  };
  // The name mpegts, in either case, or one of the three timestamp flags is enough for true. A
  // flag that rules out byte seeking or asks for seeking by PTS turns the answer to false, as in
  // the rows that combine them.
  const Case cases[] = {
      {"mpegts", 0, true},
      {"MPEGTS", 0, true},
      {"mpegts", AVFMT_NO_BYTE_SEEK, false},
      {"mpegts", AVFMT_SEEK_TO_PTS, false},
      {"other", AVFMT_TS_DISCONT, true},
      {"other", AVFMT_TS_NONSTRICT, true},
      {"other", AVFMT_TS_NEGATIVE, true},
      {"other", AVFMT_TS_DISCONT | AVFMT_NO_BYTE_SEEK, false},
      {"other", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    AVInputFormat format{};
    format.name = c.name;
    format.flags = c.flags;
    // Both structs live on the stack and the context merely points at the format, so neither may
    // be handed to an FFmpeg function that frees it.
    AVFormatContext context{};
    context.iformat = &format;
    EXPECT_EQ(IsMpegTsContainer(&context), c.expected);
  }
  AVFormatContext noFormat{};
  EXPECT_FALSE(IsMpegTsContainer(&noFormat));
}

TEST(ContainerQueriesTest, EmptyHandlesAnswerNullAndRationalsPackLowNumerator) {
  EXPECT_EQ(GetFormatContext(nullptr), nullptr);
  EXPECT_EQ(GetAVStream(nullptr), nullptr);
  EXPECT_EQ(GetCodecParameters(nullptr), nullptr);

  // The numerator sits in the low 32 bits and the denominator in the high 32, so 30000/1001 is
  // packed as 1001 * 2^32 + 30000.
  const int64_t packed = Rational(30000, 1001).ToAVRational();
  EXPECT_EQ(packed & 0xFFFFFFFF, 30000);
  EXPECT_EQ(packed >> 32, 1001);
  // The minus sign has to stay with the numerator and leave the denominator of 25 untouched.
  const AVRational rational = ToFFmpegRational(Rational(-1, 25));
  EXPECT_EQ(rational.num, -1);
  EXPECT_EQ(rational.den, 25);
}

}  // namespace
