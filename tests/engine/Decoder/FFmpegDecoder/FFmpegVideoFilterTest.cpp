// The video filter stage: which graph it builds, that every picture a deinterlacer holds comes
// out (also at the end of input and before an earlier reverse chunk), with the times of the
// frame it came from, and that the graph takes each frame's own size and aspect.

#include "Decoder/FFmpegDecoder/Video/Processors/FFmpegVideoFilter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "DecodeTestSupport.h"
#include "engine/Decoder/DecoderTestKinds.h"
#include "support/MediaFixtures.h"

namespace {

using Frames = std::vector<std::shared_ptr<MediaFrame>>;

class TestFileHandle : public FileHandle {
 public:
  bool Open() override { return false; }
  void Close() override {}
  void* GetNativeStream() override { return nullptr; }
  std::shared_ptr<FileHandle> Clone() override { return nullptr; }
};

// 25 fps in 1/12800 ticks; fieldOrder 2 (top field first) marks it interlaced.
std::shared_ptr<TestVideoStream> MakeInterlaceTestStream(int width, int height, bool interlaced) {
  auto stream = std::make_shared<TestVideoStream>();
  stream->width_ = stream->codecWidth_ = width;
  stream->height_ = stream->codecHeight_ = height;
  stream->timeBase_ = Rational(1, 12800);
  stream->framerate_ = Rational(25, 1);
  stream->fieldOrder_ = interlaced ? 2 : 1;
  return stream;
}

std::shared_ptr<MediaFrame> Frame(AVFrame* picture, const std::shared_ptr<VideoStream>& stream) {
  std::shared_ptr<MediaFrame> frame = FFmpegVideoFrame::Create(picture);
  frame->SetPts(Rational(1, 12800), picture->pts);
  std::static_pointer_cast<VideoFrame>(frame)->SetVideoStream(stream);
  return frame;
}

const AVFrame* PictureOf(const std::shared_ptr<MediaFrame>& frame) { return FFmpegFrame::FrameAVFrame(frame); }

TEST(FFmpegVideoFilterTest, BuildsOnlyTheGraphTheFramesNeed) {
  struct Case {
    const char* name;
    AVPixelFormat format;
    int maxWidth, maxHeight;
    bool force, need;
    int outputFormat;
    const char* text;
    int width, height, graphFormat;
  };
  const Case cases[] = {
      {"progressive, no limits", AV_PIX_FMT_YUV420P, -1, -1, false, false, -1, "", 1920, 1080, -1},
      {"limits", AV_PIX_FMT_YUV420P, 1280, 720, false, false, -1, "scale=1280:720", 1280, 720, AV_PIX_FMT_YUV420P},
      {"interlaced stream", AV_PIX_FMT_YUV420P, -1, -1, false, true, -1,
       "yadif=mode=0:parity=-1:deint=1,scale=1920:1080", 1920, 1080, AV_PIX_FMT_YUV420P},
      {"forced deinterlacing", AV_PIX_FMT_YUV420P, -1, -1, true, true, -1,
       "yadif=mode=0:parity=-1:deint=0,scale=1920:1080", 1920, 1080, AV_PIX_FMT_YUV420P},
      {"format the engine does not take", AV_PIX_FMT_YUV410P, -1, -1, false, false, -1, "scale=1920:1080", 1920, 1080,
       AV_PIX_FMT_RGBA},
      {"forced output format", AV_PIX_FMT_YUV444P, -1, -1, false, false, AV_PIX_FMT_YUV420P, "scale=1920:1080", 1920,
       1080, AV_PIX_FMT_YUV420P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FFmpegVideoFilter filter;
    filter.Configure(c.maxWidth, c.maxHeight, c.force, c.need, c.outputFormat, "");
    auto stream = MakeInterlaceTestStream(1920, 1080, c.need);
    Frames out;
    std::shared_ptr<MediaFrame> first = Frame(NewPicture(1920, 1080, c.format), stream);
    const AVFrame* firstPicture = PictureOf(first);
    int result = filter.Process(first, out);
    EXPECT_EQ(filter.FilterText(), c.text);
    EXPECT_EQ(filter.GraphOutputFormat(), c.graphFormat);
    if (c.graphFormat < 0) {
      // Passed on as it is: the same frame with the same picture.
      EXPECT_EQ(result, 0);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0], first);
      EXPECT_EQ(PictureOf(out[0]), firstPicture);
      continue;
    }
    AVFrame* second = NewPicture(1920, 1080, c.format);
    second->pts = 512;
    result = filter.Process(Frame(second, stream), out);
    EXPECT_EQ(result, 0);
    filter.Process(nullptr, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], first);  // the first picture comes back in its own frame
    EXPECT_EQ(out[2], nullptr);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(PictureOf(out[i]), nullptr);
      EXPECT_EQ(PictureOf(out[i])->width, c.width);
      EXPECT_EQ(PictureOf(out[i])->height, c.height);
      EXPECT_EQ(PictureOf(out[i])->format, c.graphFormat);
    }
  }
}

// Every picture a deinterlacer holds comes out: at the end of input the graph is drained. Each
// comes out in the frame it was decoded into, so times run as they went in, and the pictures
// are the ffmpeg tool's own deinterlacing of the file.
TEST(FFmpegVideoFilterTest, ADeinterlacedRangeKeepsEveryFrameWithItsTime) {
  const std::string path = MediaFixture("interlaced.mkv");
  DecodedFrames decoded = DecodeVideo(path);
  ASSERT_GT(decoded.frames.size(), 5u);
  auto stream = MakeInterlaceTestStream(64, 48, true);
  FFmpegVideoFilter filter;
  filter.Configure(-1, -1, false, true, -1, "");
  Frames in, out;
  for (size_t i = 0; i < decoded.frames.size(); ++i) {
    in.push_back(Frame(decoded.Take(i), stream));
    int result = filter.Process(in.back(), out);
    EXPECT_TRUE(result == 0 || result == -1) << result;
  }
  EXPECT_EQ(filter.Process(nullptr, out), -3);
  ASSERT_EQ(out.size(), in.size() + 1);
  EXPECT_EQ(out.back(), nullptr);
  out.pop_back();

  const std::string reference = FFmpegOutput("-i \"" + path +
                                             "\" -vf yadif=mode=0:parity=-1:deint=1,scale=64:48 -f rawvideo "
                                             "-pix_fmt yuv420p -");
  const size_t pictureBytes = 64 * 48 * 3 / 2;
  ASSERT_EQ(reference.size(), pictureBytes * in.size()) << "the ffmpeg tool gives as many frames";
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i], in[i]);
    EXPECT_EQ(out[i]->GetPts(), PictureOf(out[i])->pts);
    const AVFrame* picture = PictureOf(out[i]);
    std::string mine;
    for (int plane = 0; plane < 3; ++plane) {
      const int width = plane == 0 ? 64 : 32;
      const int height = plane == 0 ? 48 : 24;
      for (int row = 0; row < height; ++row) {
        mine.append(reinterpret_cast<const char*>(picture->data[plane] + row * picture->linesize[plane]), width);
      }
    }
    EXPECT_TRUE(mine == reference.substr(i * pictureBytes, pictureBytes)) << "picture differs from the ffmpeg tool's";
  }
}

// An earlier reverse chunk first drains what the deinterlacer holds of the later one.
TEST(FFmpegVideoFilterTest, AnEarlierReverseChunkFirstFlushesTheDeinterlacer) {
  DecodedFrames decoded = DecodeVideo(MediaFixture("interlaced.mkv"), 15);
  ASSERT_EQ(decoded.frames.size(), 15u);
  auto stream = MakeInterlaceTestStream(64, 48, true);
  FFmpegVideoFilter filter;
  filter.Configure(-1, -1, true, true, -1, "");
  filter.SetReverse(true);
  std::vector<int64_t> order;
  for (size_t i = 10; i < 15; ++i) order.push_back(decoded.frames[i]->pts);
  for (size_t i = 5; i < 10; ++i) order.push_back(decoded.frames[i]->pts);
  Frames out;
  for (size_t i : {10, 11, 12, 13, 14, 5, 6, 7, 8, 9}) filter.Process(Frame(decoded.Take(i), stream), out);
  filter.Process(nullptr, out);
  ASSERT_EQ(out.size(), order.size() + 1);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(out[i]->GetPts(), order[i]) << i;
}

// A new request starts clean: what the deinterlacer held of the previous one is dropped, never
// passed into the new request.
TEST(FFmpegVideoFilterTest, ConfigureDropsWhatThePreviousRequestLeftInTheGraph) {
  DecodedFrames decoded = DecodeVideo(MediaFixture("interlaced.mkv"), 6);
  ASSERT_EQ(decoded.frames.size(), 6u);
  auto stream = MakeInterlaceTestStream(64, 48, true);
  FFmpegVideoFilter filter;
  filter.Configure(-1, -1, true, true, -1, "");
  Frames old, out;
  for (size_t i = 0; i < 3; ++i) filter.Process(Frame(decoded.Take(i), stream), old);
  filter.Configure(-1, -1, true, true, -1, "");
  Frames fresh;
  for (size_t i = 3; i < 6; ++i) {
    fresh.push_back(Frame(decoded.Take(i), stream));
    filter.Process(fresh.back(), out);
  }
  filter.Process(nullptr, out);
  ASSERT_EQ(out.size(), fresh.size() + 1);
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(out[i], fresh[i]) << i;
}

// The buffer source is described by each frame: a frame smaller than the stream's coded size
// is taken as it is, and its sample aspect ratio (not the stream's width and height) is kept.
TEST(FFmpegVideoFilterTest, TheGraphTakesEachFramesOwnSizeAndAspect) {
  auto stream = MakeInterlaceTestStream(64, 48, false);
  FFmpegVideoFilter filter;
  filter.Configure(16, 12, false, false, -1, "");
  Frames out;
  for (auto [width, height] : {std::pair{32, 24}, std::pair{64, 48}, std::pair{32, 24}}) {
    SCOPED_TRACE(width);
    AVFrame* picture = NewPicture(width, height, AV_PIX_FMT_YUV420P);
    picture->sample_aspect_ratio = AVRational{16, 15};
    out.clear();
    ASSERT_EQ(filter.Process(Frame(picture, stream), out), 0);
    EXPECT_EQ(filter.FilterText(), "scale=16:12");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(PictureOf(out[0])->width, 16);
    EXPECT_EQ(PictureOf(out[0])->height, 12);
    EXPECT_EQ(PictureOf(out[0])->sample_aspect_ratio.num, 16);
    EXPECT_EQ(PictureOf(out[0])->sample_aspect_ratio.den, 15);
  }
}

TEST(FFmpegVideoFilterTest, MarkersProcessedFramesAndBrokenInputs) {
  auto stream = MakeInterlaceTestStream(64, 48, false);
  FFmpegVideoFilter filter;
  filter.Configure(32, 24, false, false, -1, "");
  Frames out;
  std::shared_ptr<MediaFrame> marker = VideoFrame::CreateEnd();
  EXPECT_EQ(filter.Process(marker, out), -1);
  auto processed = std::make_shared<FFmpegVideoFrame>(NewPicture(64, 48, AV_PIX_FMT_YUV420P));
  processed->MarkProcessed();
  EXPECT_EQ(filter.Process(processed, out), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], marker);
  EXPECT_EQ(out[1], processed);
  EXPECT_EQ(PictureOf(out[1])->width, 64);  // not scaled
  EXPECT_FALSE(filter.HasGraph());

  out.clear();
  EXPECT_EQ(filter.Process(std::make_shared<FFmpegVideoFrame>(), out), -5);
  EXPECT_EQ(filter.Process(std::make_shared<VideoFrame>(), out), -5);

  // A graph that cannot be built fails every frame instead of passing it on unfiltered.
  filter.Configure(-1, -1, false, false, 100000, "");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(filter.Process(Frame(NewPicture(64, 48, AV_PIX_FMT_YUV420P), stream), out), -5);
    EXPECT_FALSE(filter.HasGraph());
  }
  EXPECT_TRUE(out.empty());
}

// Run as a stage: frames pushed into its thread arrive in the request's queue, marked
// processed, followed by the end of the request; pushes after the end or an abort are refused.
TEST(FFmpegVideoFilterTest, AsAStageItDeliversEveryFrameAndTheEnd) {
  DecodedFrames decoded = DecodeVideo(MediaFixture("interlaced.mkv"));
  ASSERT_GT(decoded.frames.size(), 5u);
  const size_t count = decoded.frames.size();
  auto stream = MakeInterlaceTestStream(64, 48, true);
  auto handle = std::make_shared<TestFileHandle>();
  ASSERT_TRUE(handle->Init("interlaced.mkv", stream));
  auto queue = std::make_shared<SourceFrameQueue>(100);
  FrameSink output;
  output.SetQueue(7, queue);

  FFmpegVideoFilter filter;
  filter.Configure(32, 24, false, stream->NeedDeinterlacing(), -1, "");
  ASSERT_TRUE(filter.Start(handle, 0, 0, 0, &output));
  for (size_t i = 0; i < count; ++i) {
    AVFrame* picture = decoded.Take(i);
    std::shared_ptr<MediaFrame> frame = FFmpegVideoFrame::Create(picture);
    frame->SetPts(Rational(1, 12800), picture->pts);
    ASSERT_EQ(filter.InputSink()->Deliver(frame), 0);
  }
  filter.Stop(false);
  EXPECT_EQ(filter.Push(std::make_shared<FFmpegVideoFrame>()), -3);

  size_t received = 0;
  for (;;) {
    std::shared_ptr<MediaFrame> frame = queue->Pop(7ULL);
    if (!frame || frame->GetFlag()) break;
    auto video = FFmpegVideoFrame::FromMediaFrame(frame);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->IsProcessed());
    EXPECT_EQ(video->Width(), 32);
    ++received;
  }
  EXPECT_EQ(received, count);

  // Aborted: the input refuses frames.
  filter.Configure(-1, -1, false, false, -1, "");
  ASSERT_TRUE(filter.Start(handle, 0, 0, 0, &output));
  filter.Stop(true);
  filter.JoinChain();
  EXPECT_EQ(filter.Push(std::make_shared<FFmpegVideoFrame>(NewPicture(64, 48, AV_PIX_FMT_YUV420P))), -5);
}

}  // namespace
