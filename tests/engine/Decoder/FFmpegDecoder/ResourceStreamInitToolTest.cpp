/*
 * Opens media files stream by stream and checks what probing finds in them: start values, and a
 * picture for stills. Open describes one stream and puts it behind a file handle, the tool reads
 * through that handle and writes its results into the stream, and Pixels copies the returned image
 * for comparison. Moving video gets a picture only from init, which picks among three candidate
 * frames; the last cases check that choice by scores alone and with files cut short. A stub
 * resource answers only whether there is video and audio.
 */
#include "Decoder/FFmpegDecoder/ResourceStreamInitTool.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "support/StubResource.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// Only what the tool asks of its resource.
class ProbedResource : public StubResource {
 public:
  // False means video alone, since HasVideo is true either way.
  explicit ProbedResource(bool videoAndAudio) : videoAndAudio_(videoAndAudio) {}
  bool HasVideoAndAudio() const override { return videoAndAudio_; }
  bool HasVideo() const override { return true; }
  bool HasAudio() const override { return videoAndAudio_; }

 private:
  bool videoAndAudio_;
};

// One stream of a file, described and behind an open handle, as the resource prepares it.
struct OpenStream {
  // Null when opening failed at any step; the tests assert it before they touch the stream.
  std::shared_ptr<FFmpegFileHandle> handle;
  std::shared_ptr<Stream> stream;
};

// Takes the first stream of the wanted type that can be initialised and skips those that cannot.
// Without such a stream, or when the handle refuses it, the result is empty.
OpenStream Open(const std::string& path, AVMediaType type) {
  OpenStream result;
  AVFormatContext* context = FFmpegFileHandle::OpenFile(path);
  if (context == nullptr) return result;
  auto handle = std::make_shared<FFmpegFileHandle>(context);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* raw = context->streams[i];
    if (raw->codecpar->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_VIDEO) {
      auto video = std::make_shared<FFmpegVideoStream>();
      if (!video->InitFromStream(context, raw)) continue;
      result.stream = video;
    } else {
      auto audio = std::make_shared<FFmpegAudioStream>();
      if (!audio->InitFromStream(context, raw)) continue;
      result.stream = audio;
    }
    break;
  }
  if (!result.stream || !handle->Init(path, result.stream)) return {};
  // Opening may already have read into the file, so it goes back to the start for the tool to meet
  // the first packets.
  av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
  result.handle = handle;
  return result;
}

// Null when there is no image or its pixels cannot be had. The inner Mat only wraps the image's
// memory, row by row with its stride.
std::shared_ptr<cv::Mat> Pixels(const std::shared_ptr<HostImage>& image) {
  if (!image) return nullptr;
  HostImageInfo info;
  void* data = image->Request(&info, nullptr, nullptr);
  if (data == nullptr) return nullptr;
  // A copy: the pixels live only as long as the image.
  return std::make_shared<cv::Mat>(cv::Mat(info.height, info.width, CV_8UC4, data, info.stride).clone());
}

TEST(ResourceStreamInitToolTest, ProbeCompletesStreamsAndGivesPicturesOnlyForStills) {
  struct Case {
    const char* fixture;
    AVMediaType type;
    bool thumbnail;
    bool startValues;
  };
  // The cover picture in the mp3 is a video stream that yields an image but no first packet, start
  // time or start frame, and it does not become fully initialised. The png and jpg yield both the
  // image and the start values.
  const Case cases[] = {
      {"h264.mp4", AVMEDIA_TYPE_VIDEO, false, true},   {"h264.mp4", AVMEDIA_TYPE_AUDIO, false, true},
      {"h264.ts", AVMEDIA_TYPE_VIDEO, false, true},    {"vp9.webm", AVMEDIA_TYPE_VIDEO, false, true},
      {"still.png", AVMEDIA_TYPE_VIDEO, true, true},   {"still.jpg", AVMEDIA_TYPE_VIDEO, true, true},
      {"cover.mp3", AVMEDIA_TYPE_VIDEO, true, false},
  };
  // Read before anything is opened and compared after the loop, when each handle, stream and image
  // has gone out of scope, so a frame or packet still held shows as a difference.
  const int64_t frames = TrackedFrameCount();
  const int64_t packets = SettledPacketCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.type == AVMEDIA_TYPE_VIDEO ? " video" : " audio"));
    OpenStream open = Open(MediaFixture(c.fixture), c.type);
    ASSERT_NE(open.handle, nullptr);
    auto resource = std::make_shared<ProbedResource>(true);
    std::shared_ptr<HostImage> image =
        ResourceStreamInitTool(resource, open.handle, PairF(ValueKey(300), ValueKey(200))).Probe();
    EXPECT_EQ(image != nullptr, c.thumbnail);
    if (image) {
      auto pixels = Pixels(image);
      ASSERT_NE(pixels, nullptr);
      EXPECT_EQ(pixels->cols, 512);
      EXPECT_EQ(pixels->rows, 384);
    }
    EXPECT_EQ(open.stream->FirstPacket() != nullptr, c.startValues);
    EXPECT_EQ(open.stream->StartInfo() != nullptr, c.startValues);
    EXPECT_EQ(open.stream->StartFrame() != nullptr, c.startValues);
    if (auto video = std::dynamic_pointer_cast<FFmpegVideoStream>(open.stream)) {
      EXPECT_EQ(video->IsFullyInited(), c.startValues);
    } else {
      EXPECT_TRUE(std::dynamic_pointer_cast<FFmpegAudioStream>(open.stream)->IsFullyInited());
    }
  }
  EXPECT_EQ(TrackedFrameCount(), frames);
  EXPECT_EQ(SettledPacketCount(), packets);
}

// The container's start time is the stream's start only for a resource with video and audio;
// otherwise the first decoded frame's time stamp is.
TEST(ResourceStreamInitToolTest, StartValueComesFromTheContainerOnlyWithVideoAndAudio) {
  // The same file is probed twice; only the resource's answer about audio differs.
  for (bool videoAndAudio : {true, false}) {
    SCOPED_TRACE(videoAndAudio);
    OpenStream open = Open(MediaFixture("h264.ts"), AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(open.handle, nullptr);
    AVStream* raw = open.handle->NativeStream();
    const int64_t containerStart = raw->start_time;
    // Without a start time in the container the first pass would have nothing to compare with.
    ASSERT_NE(containerStart, AV_NOPTS_VALUE);
    ResourceStreamInitTool(std::make_shared<ProbedResource>(videoAndAudio), open.handle, PairF()).Probe();
    ASSERT_NE(open.stream->StartInfo(), nullptr);
    ASSERT_NE(open.stream->StartFrame(), nullptr);
    ASSERT_NE(open.stream->FirstPacket(), nullptr);
    if (videoAndAudio) {
      EXPECT_EQ(*open.stream->StartInfo(), containerStart);
    } else {
      // The first frame shown follows the first packet read (B-frames come later).
      EXPECT_GE(*open.stream->StartInfo(), *open.stream->FirstPacket());
      // The first decoded frame is itself the origin here, so its offset is 0; measured from the
      // container's start it may lie later, hence the weaker check below.
      EXPECT_EQ(*open.stream->StartFrame(), 0);
    }
    EXPECT_GE(*open.stream->StartFrame(), 0);
  }
}

TEST(ResourceStreamInitToolTest, ThumbnailsAreUprightAndAtMost512) {
  struct Case {
    const char* fixture;
    int width;
    int height;
  };
  // The longer side becomes 512. The quarter turn swaps 512 by 384 into 384 by 512, and
  // sar16x15.mp4 comes out lower than the others, close to 384 * 15 / 16 = 360. h264-video.mp4 has
  // to stay ahead of rotate90.mp4, which is compared with its picture.
  const Case cases[] = {
      {"h264-video.mp4", 512, 384}, {"h264.mkv", 512, 384},     {"h264.mov", 512, 384}, {"h264.ts", 512, 384},
      {"hevc.mp4", 512, 384},       {"vp9.webm", 512, 384},     {"rotate90.mp4", 384, 512},
      {"sar16x15.mp4", 512, 361},   {"interlaced.mkv", 512, 384}, {"still.png", 512, 384},
      {"cover.mp3", 512, 384},      {"hevc-pq10.mkv", 512, 384},
  };
  std::shared_ptr<cv::Mat> unrotated;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    OpenStream open = Open(MediaFixture(c.fixture), AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(open.handle, nullptr);
    auto resource = std::make_shared<ProbedResource>(false);
    // init gives a picture for moving streams too, whereas Probe returns one only for stills.
    auto pixels = Pixels(ResourceStreamInitTool(resource, open.handle, PairF()).init());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->cols, c.width);
    EXPECT_EQ(pixels->rows, c.height);
    if (std::string(c.fixture) == "h264-video.mp4") unrotated = std::make_shared<cv::Mat>(pixels->clone());
    if (std::string(c.fixture) == "rotate90.mp4") {
      // The same pictures turned a quarter clockwise: 270 degrees, read as a quarter
      // counter-clockwise, is undone by turning them back.
      ASSERT_NE(unrotated, nullptr);
      cv::Mat expected;
      cv::rotate(*unrotated, expected, cv::ROTATE_90_COUNTERCLOCKWISE);
      cv::Mat difference;
      cv::absdiff(expected, *pixels, difference);
      // Compares the first colour channel only, and leaves room for the loss of separate
      // encodings.
      EXPECT_LT(cv::mean(difference)[0], 12.0);
      cv::Mat wrong;
      // The opposite turn has the same size, so the dimensions alone cannot tell the two apart;
      // this one must differ clearly.
      cv::rotate(*unrotated, wrong, cv::ROTATE_90_CLOCKWISE);
      cv::absdiff(wrong, *pixels, difference);
      EXPECT_GT(cv::mean(difference)[0], 20.0);
    }
  }
  OpenStream audio = Open(MediaFixture("h264.mp4"), AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio.handle, nullptr);
  // An audio stream has no picture, even when the resource says it has video.
  EXPECT_EQ(ResourceStreamInitTool(std::make_shared<ProbedResource>(true), audio.handle, PairF()).init(), nullptr);
}

TEST(ResourceStreamInitToolTest, CandidateChoiceIgnoresFramesThatDidNotDecode) {
  struct Case {
    const char* name;
    double scores[3];
    int chosen;
  };
  // A score of -1 marks a candidate that did not decode, while 0 is a real score of a one-colour
  // picture: {0, -1, -1} gives 0, not the middle. When all three are equal the middle one wins,
  // and -1 comes back only when none decoded.
  const Case cases[] = {
      {"all equal", {5, 5, 5}, 1},
      {"first best of two", {7, 5, 6}, 0},
      {"third best", {5, 6, 9}, 2},
      {"one colour", {0, 0, 0}, 1},
      {"only the first decoded", {0, -1, -1}, 0},
      {"only the third decoded", {-1, -1, 0}, 2},
      {"second failed", {3, -1, 2}, 0},
      {"none decoded", {-1, -1, -1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseThumbnailCandidate(c.scores), c.chosen);
  }
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t white[3] = {255, 255, 255};
  EXPECT_DOUBLE_EQ(ColorDistance(black, black), 0);
  // The mean of the first channel is (0 + 255) / 2 = 127.5, so the weights are about 2.498, 4 and
  // 2.498. Their sum of about 8.996, times 255 squared, has a root of about 764.83.
  EXPECT_NEAR(ColorDistance(black, white), std::sqrt((2 + 127.5 / 256 + 4 + 2 + 127.5 / 256) * 255 * 255), 1e-9);
}

// A one-colour video (every frame scores 0) whose data ends early: only some candidates
// decode. The open must take a decoded one, and fail only when none decodes.
TEST(ResourceStreamInitToolTest, ThumbnailComesFromADecodedCandidateOrNotAtAll) {
  TempFolder folder;
  const std::string whole = folder / "blue.mp4";
  // Needs an ffmpeg program with libx264 that the shell can find. The faststart flag puts the
  // index ahead of the picture data, so a file cut at its end can still be opened and described.
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                              "-i color=c=blue:size=64x48:rate=25:duration=2 -c:v libx264 -preset ultrafast "
                              "-g 12 -pix_fmt yuv420p -movflags +faststart -fflags +bitexact \"" + whole + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Where each key frame's data begins (a key frame every 12 frames: 0, 0.48, 0.96, 1.44 s).
  std::vector<int64_t> keyFrames;
  {
    AVFormatContext* context = FFmpegFileHandle::OpenFile(whole);
    ASSERT_NE(context, nullptr);
    av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
      // The packet's pos is its byte offset in the file, which serves below as the length to keep.
      if ((packet->flags & AV_PKT_FLAG_KEY) != 0) keyFrames.push_back(packet->pos);
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
  }
  // 25 frames a second for 2 s make 50 frames, so key frames fall on frames 0, 12, 24, 36 and 48.
  ASSERT_EQ(keyFrames.size(), 5u);
  struct Case {
    const char* name;
    int64_t keptBytes;
    bool thumbnail;
  };
  // Cutting at keyFrames[2] keeps frames 0 to 23, which is 0.96 s; a quarter of 2 s is 0.5 s and
  // lies inside that. Cutting at keyFrames[0] leaves the header and index without a single
  // picture.
  const Case cases[] = {
      // The candidate at a quarter decodes from the key frame at 0.48 s; the other two seek past
      // the end of the data.
      {"up to the second key frame", keyFrames[2], true},
      {"no sample data", keyFrames[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string("cut-") + std::to_string(c.keptBytes) + ".mp4");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Open reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(c.keptBytes));
    OpenStream open = Open(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(open.handle, nullptr);
    // Makes sure the cut file still counts as moving video, so that the candidates are tried and
    // not the path for stills.
    ASSERT_FALSE(std::dynamic_pointer_cast<VideoStream>(open.stream)->IsStatic());
    auto image = ResourceStreamInitTool(std::make_shared<ProbedResource>(false), open.handle, PairF()).init();
    EXPECT_EQ(image != nullptr, c.thumbnail);
  }
}

}  // namespace
