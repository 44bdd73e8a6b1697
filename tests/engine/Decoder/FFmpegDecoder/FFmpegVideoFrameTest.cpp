// The decoded frames: ownership of their AVFrame, the pixel-format table, the host pictures
// compared with the ffmpeg tool's own conversion, and the moves between host and texture on
// the surfaceless EGL device.

#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <string>

#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "DecodeTestSupport.h"
#include "engine/Decoder/DecoderTestKinds.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "support/MediaFixtures.h"

namespace {

// The largest difference between two pictures of the same layout, in samples of T.
template <typename T>
int MaxDifference(const cv::Mat& picture, const std::string& reference) {
  // The row length is counted from the picture alone, width times bytes per pixel, because the
  // reference is a tightly packed string of rows without padding.
  const size_t rowBytes = picture.cols * picture.elemSize();
  if (reference.size() != rowBytes * picture.rows) {
    ADD_FAILURE() << "reference holds " << reference.size() << " bytes, picture " << rowBytes * picture.rows;
    // A size mismatch returns 1048576, above the 65535 that two 16-bit samples can differ by at
    // most, so the caller's limit check fails as well and no byte past the reference is read.
    return 1 << 20;
  }
  int worst = 0;
  for (int row = 0; row < picture.rows; ++row) {
    // The picture's row is fetched through ptr because a cv::Mat may pad its rows, while the
    // reference row is found by plain multiplication.
    const T* mine = picture.ptr<T>(row);
    const T* theirs = reinterpret_cast<const T*>(reference.data() + row * rowBytes);
    // The loop runs over samples, not pixels: a 64 pixel row of CV_16UC3 has 384 bytes and so 192
    // samples. Widening to int keeps the difference signed before abs.
    for (size_t i = 0; i < rowBytes / sizeof(T); ++i) worst = std::max(worst, std::abs(int(mine[i]) - int(theirs[i])));
  }
  return worst;
}

// Checks both directions of the table and what happens outside it. The image formats are written
// as plain numbers, so renumbering an entry fails here even if both directions still agree with
// each other.
TEST(FFmpegVideoFrameTest, PixelFormatsTranslateThroughTheTable) {
  struct Case {
    int av;
    int image;
  };
  // Several FFmpeg formats may share one image format: YUV420P and its full-range twin YUVJ420P
  // both give 9. The range is therefore lost in the number and has to come from elsewhere.
  const Case forwards[] = {{AV_PIX_FMT_RGB24, 0},      {AV_PIX_FMT_RGBA, 2},         {AV_PIX_FMT_NV12, 7},
                           {AV_PIX_FMT_YUV420P, 9},    {AV_PIX_FMT_YUVJ420P, 9},     {AV_PIX_FMT_YUVJ422P, 10},
                           {AV_PIX_FMT_YUVJ444P, 11},  {AV_PIX_FMT_YUV420P10LE, 12}, {AV_PIX_FMT_YUVA444P12LE, 25},
                           {AV_PIX_FMT_P210LE, 27},    {AV_PIX_FMT_AYUV64LE, 29}};
  for (const Case& c : forwards) {
    SCOPED_TRACE(c.av);
    EXPECT_EQ(AVPixelFormatToImagePixelFormat(c.av), c.image);
  }
  // The way back has to pick one of the formats that share a number: 9, 10 and 11 return the plain
  // YUV formats, not the YUVJ ones.
  const Case backwards[] = {{AV_PIX_FMT_YUV420P, 9}, {AV_PIX_FMT_YUV422P, 10}, {AV_PIX_FMT_YUV444P, 11},
                            {AV_PIX_FMT_P010LE, 8},  {AV_PIX_FMT_P410LE, 28},  {AV_PIX_FMT_BGRA, 4}};
  for (const Case& c : backwards) {
    SCOPED_TRACE(c.image);
    EXPECT_EQ(ImagePixelFormatToAVPixelFormat(c.image), c.av);
  }

  // The Find functions report a missing entry as -1, whereas the converting functions fall back to
  // RGBA. A caller that must refuse unknown formats needs the Find variant, since the fallback
  // looks like a valid answer.
  LogCapture log;
  EXPECT_EQ(FindImagePixelFormat(AV_PIX_FMT_GRAY8), -1);
  EXPECT_EQ(AVPixelFormatToImagePixelFormat(AV_PIX_FMT_GRAY8), PIXEL_FORMAT_RGBA);
  EXPECT_TRUE(log.Contains("Wrong AVFrame format for ImagePixelFormat.", LOG_WARN));
  // These numbers have no FFmpeg counterpart, including 6 and 26, which lie between numbers that
  // do have one.
  for (int image : {6, 26, 30, -1}) {
    SCOPED_TRACE(image);
    EXPECT_EQ(FindAVPixelFormat(image), -1);
    EXPECT_EQ(ImagePixelFormatToAVPixelFormat(image), AV_PIX_FMT_RGBA);
  }
}

TEST(FFmpegVideoFrameTest, KeyFrameStatusComesFromThePictureType) {
  struct Case {
    AVPictureType type;
    int keyFlag;
    bool key;
  };
  const Case cases[] = {{AV_PICTURE_TYPE_I, 0, true},
                        {AV_PICTURE_TYPE_NONE, 1, true},
                        {AV_PICTURE_TYPE_P, 1, false},
                        {AV_PICTURE_TYPE_NONE, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " key " << c.keyFlag);
    AVFrame* picture = AllocTrackedAVFrame("FFmpegVideoFrameTest");
    picture->pict_type = c.type;
    picture->key_frame = c.keyFlag;
    // Create takes over the AVFrame, so the picture is not freed here; it goes away with the
    // temporary frame at the end of the statement.
    EXPECT_EQ(FFmpegVideoFrame::Create(picture)->IsKeyFrame(), c.key);
  }
}

// Ownership is checked by counting: each tracked AVFrame raises the count until it is freed, so a
// leak or a missed release shows as a difference from the starting value.
TEST(FFmpegVideoFrameTest, FramesOwnTheirAVFrameUntilItIsGivenUp) {
  const int64_t before = TrackedFrameCount();
  {
    std::shared_ptr<MediaFrame> video = FFmpegVideoFrame::Create(NewPicture(16, 8, AV_PIX_FMT_YUV420P));
    std::shared_ptr<MediaFrame> audio = FFmpegAudioFrame::Create(AllocTrackedAVFrame("FFmpegVideoFrameTest"));
    std::shared_ptr<MediaFrame> plain = std::make_shared<VideoFrame>();
    // Two, not three: the plain VideoFrame carries no AVFrame.
    EXPECT_EQ(TrackedFrameCount(), before + 2);
    EXPECT_TRUE(FFmpegFrame::FrameHasAVFrame(video));
    EXPECT_TRUE(FFmpegFrame::FrameHasAVFrame(audio));
    EXPECT_FALSE(FFmpegFrame::FrameHasAVFrame(plain));
    EXPECT_EQ(FFmpegFrame::FrameAVFrame(plain), nullptr);
    FFmpegFrame::SetFrameAVFrame(plain, FFmpegFrame::FrameAVFrame(video));  // ignored: no FFmpegFrame
    // The cast goes by the frame's real kind, so an audio frame gives null although it holds an
    // AVFrame too.
    EXPECT_EQ(FFmpegVideoFrame::FromMediaFrame(audio), nullptr);

    auto frame = FFmpegVideoFrame::FromMediaFrame(video);
    EXPECT_EQ(frame->Width(), 16);
    EXPECT_EQ(frame->Height(), 8);
    auto other = std::make_shared<FFmpegVideoFrame>();
    // Swapping with an empty frame moves the picture over: the 16 wide picture ends up in the
    // other frame and this one is left with none. No AVFrame is created or freed by it.
    frame->SwapAVFrame(*other);
    EXPECT_FALSE(frame->HasAVFrame());
    EXPECT_EQ(other->Width(), 16);

    // After the release the caller owns the AVFrame and has to free it; without the next free the
    // final count would be one too high.
    AVFrame* taken = FFmpegFrame::FromMediaFrame(audio)->ReleaseAVFrame(true);
    EXPECT_FALSE(FFmpegFrame::FrameHasAVFrame(audio));
    FreeTrackedAVFrame(&taken);
  }
  // Compared only after the inner scope has closed, when the shared pointers have dropped their
  // frames.
  EXPECT_EQ(TrackedFrameCount(), before);
}

// Render converts with the frame's own colour description: full-range 4:2:2 and 4:4:4 and
// 10-bit frames come out as the ffmpeg tool converts them, not with a fixed BT.2020
// limited-range matrix.
TEST(FFmpegVideoFrameTest, RenderMatchesTheFFmpegToolsConversion) {
  struct Case {
    const char* fixture;
    int type;  // of the matrix Render gives
  };
  const Case cases[] = {
      {"h264.mp4", CV_8UC3},       // 4:2:0, untagged
      {"yuvj444p.mkv", CV_16UC3},  // full range, BT.709
      {"yuvj422p.mkv", CV_16UC3},
      {"yuv420p10.mkv", CV_16UC3},  // limited range, BT.709
      {"hevc-pq10.mkv", CV_16UC3},  // limited range, BT.2020
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = MediaFixture(c.fixture);
    DecodedFrames decoded = DecodeVideo(path, 1);
    ASSERT_EQ(decoded.frames.size(), 1u);
    // Take hands the decoded AVFrame over to Create, and the cast then gives access to the
    // FFmpeg-specific methods.
    auto frame = FFmpegVideoFrame::FromMediaFrame(FFmpegVideoFrame::Create(decoded.Take(0)));
    // A frame on the host renders without a GL device, and a requested size of 0 by 0 leaves the
    // picture at its own size, here 64 by 48.
    std::shared_ptr<cv::Mat> picture = frame->Render(nullptr, PairF(0.0, 0.0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->type(), c.type);
    EXPECT_EQ(picture->cols, 64);
    EXPECT_EQ(picture->rows, 48);
    // The matrix type selects the sample type and the reference format together; 8-bit and 16-bit
    // data must not be compared through the wrong one, as the byte counts would differ.
    if (c.type == CV_8UC3) {
      EXPECT_LE(MaxDifference<uint8_t>(*picture, FFmpegFirstPicture(path, "rgb24", "bilinear")), 1);
    } else {
      // A difference of 257 on the 16-bit scale is the same share as 1 on the 8-bit scale, since
      // 65535 / 255 = 257.
      EXPECT_LE(MaxDifference<uint16_t>(*picture, FFmpegFirstPicture(path, "rgb48le", "bilinear+accurate_rnd")), 257);
    }
  }
}

// A side of 0 or below is free and follows the aspect ratio; with both sides free the picture
// keeps its size. With both given it fits inside: 1920 x 1080 into 1000 x 1000 is limited by the
// width, and 1000 * 1080 / 1920 = 562.5 becomes 562.
TEST(FFmpegVideoFrameTest, RenderFitsTheRequestedSize) {
  struct Case {
    AVPixelFormat format;
    PairF requested;
    int width, height, type;
  };
  const Case cases[] = {
      {AV_PIX_FMT_YUV420P, PairF(0.0, 0.0), 1920, 1080, CV_8UC3},
      {AV_PIX_FMT_YUV420P, PairF(-1.0, -1.0), 1920, 1080, CV_8UC3},
      {AV_PIX_FMT_YUV420P, PairF(960.0, 0.0), 960, 540, CV_8UC3},
      {AV_PIX_FMT_YUV420P, PairF(1000.0, 1000.0), 1000, 562, CV_8UC3},
      {AV_PIX_FMT_YUV420P10LE, PairF(960.0, 0.0), 1920, 1080, CV_16UC3},  // always its own size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.requested.x.Value() << "x" << c.requested.y.Value());
    auto frame = FFmpegVideoFrame::FromMediaFrame(FFmpegVideoFrame::Create(NewPicture(1920, 1080, c.format, 0x40)));
    std::shared_ptr<cv::Mat> picture = frame->Render(nullptr, c.requested);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->cols, c.width);
    EXPECT_EQ(picture->rows, c.height);
    EXPECT_EQ(picture->type(), c.type);
  }
  // A stream whose alpha is valid gets RGBA.
  auto stream = std::make_shared<TestVideoStream>();
  stream->alpha_ = true;
  auto frame = FFmpegVideoFrame::FromMediaFrame(FFmpegVideoFrame::Create(NewPicture(64, 48, AV_PIX_FMT_YUVA420P)));
  // The stream has to be attached before Render, which takes the alpha decision from it and then
  // gives four channels instead of three.
  frame->SetVideoStream(stream);
  EXPECT_EQ(frame->Render(nullptr, PairF(0.0, 0.0))->type(), CV_8UC4);
}

// Gives the GL tests a fixed starting point: BT.709 as the SDR output colours and an RGBA canvas.
// Expected pixel values and formats below depend on both.
class FFmpegVideoFrameGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  }
  void TearDown() override {
    // The canvas format outlives a single test, and one test below changes it. Resetting it here
    // also covers a test that leaves early on a failed ASSERT.
    SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
    GLTest::TearDown();
  }

  // A 64 x 48 stream with BT.709 limited-range colours, rows top first as FFmpeg decodes them.
  static std::shared_ptr<TestVideoStream> Stream() {
    auto stream = std::make_shared<TestVideoStream>();
    stream->vflip_ = true;
    stream->width_ = 64;
    stream->height_ = 48;
    stream->codecWidth_ = 64;
    stream->codecHeight_ = 48;
    auto colours = std::make_unique<TestColorParameter>();
    colours->colorSpace_ = 1;
    colours->colorRange_ = 1;
    colours->colorPrimaries_ = 1;
    colours->transferCharacteristic_ = 1;
    stream->colorParams_ = std::move(colours);
    return stream;
  }

  std::shared_ptr<FFmpegVideoFrame> FirstFrame(const char* fixture) {
    DecodedFrames decoded = DecodeVideo(MediaFixture(fixture), 1);
    // ASSERT macros need a function returning void, so a failed decode is recorded with EXPECT and
    // reported as null, which the callers check before going on.
    EXPECT_EQ(decoded.frames.size(), 1u);
    if (decoded.frames.empty()) return nullptr;
    return FFmpegVideoFrame::FromMediaFrame(FFmpegVideoFrame::Create(decoded.Take(0)));
  }
};

// Without a stream the planes are uploaded in their own format instead of being converted to the
// canvas, so reading them back must give the same bytes.
TEST_F(FFmpegVideoFrameGLTest, UploadWithoutAStreamKeepsThePlanesExactly) {
  auto frame = FirstFrame("h264.mp4");
  ASSERT_NE(frame, nullptr);
  // A recognisable timestamp is set before the upload to show that the texture frame takes it
  // over.
  frame->SetPts(Rational(1, 12800), 512);
  std::shared_ptr<VideoFrame> uploaded = frame->ToTextureFrame(device_, true);
  ASSERT_NE(uploaded, nullptr);
  EXPECT_TRUE(frame->HasAVFrame());  // a copy leaves the frame as it was
  EXPECT_FALSE(frame->IsTexture());
  EXPECT_EQ(uploaded->Texture()->PixelFormat(), PIXEL_FORMAT_YUV420P);
  EXPECT_EQ(uploaded->GetPts(), 512);

  std::shared_ptr<FFmpegVideoFrame> back = FFmpegVideoFrame::exportToHost(device_, uploaded);
  ASSERT_NE(back, nullptr);
  const AVFrame* original = frame->GetAVFrame();
  const AVFrame* read = back->GetAVFrame();
  // Format and size are asserted first because the plane loop below relies on them for its
  // pointers and row lengths.
  ASSERT_EQ(read->format, AV_PIX_FMT_YUV420P);
  ASSERT_EQ(read->width, 64);
  ASSERT_EQ(read->height, 48);
  for (int plane = 0; plane < 3; ++plane) {
    // In 4:2:0 the two chroma planes have half the width and height, 32 by 24 here.
    const int width = plane == 0 ? 64 : 32;
    const int height = plane == 0 ? 48 : 24;
    for (int row = 0; row < height; ++row) {
      // Rows are compared one at a time and only over their visible width, since the two frames
      // may have different line sizes and the padding carries no picture.
      ASSERT_EQ(std::memcmp(original->data[plane] + row * original->linesize[plane],
                            read->data[plane] + row * read->linesize[plane], width),
                0)
          << "plane " << plane << " row " << row;
    }
  }
}

TEST_F(FFmpegVideoFrameGLTest, CanvasPictureMatchesTheFFmpegToolsConversion) {
  auto frame = FirstFrame("h264.mp4");
  ASSERT_NE(frame, nullptr);
  // Attaching the stream is what switches the upload from keeping the YUV planes to drawing an
  // RGBA canvas with the stream's colours.
  frame->SetVideoStream(Stream());
  std::shared_ptr<VideoFrame> canvas = frame->ToTextureFrame(device_, true);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA);
  EXPECT_EQ(canvas->GetVideoStream(), frame->GetVideoStream());
  std::shared_ptr<CVFrame> host = CVFrame::Download(device_, canvas);
  ASSERT_NE(host, nullptr);
  cv::Mat rgb;
  cv::Mat channels[4];
  // The alpha channel is dropped by splitting all four channels and merging the first three, which
  // leaves the same layout as the rgb24 reference.
  cv::split(*host->GetMat(), channels);
  cv::merge(channels, 3, rgb);
  // The input matrix and range are named explicitly because the fixture is untagged; they have to
  // agree with what Stream() declares, or the two conversions would differ by more than rounding.
  const std::string reference = FFmpegFirstPicture(MediaFixture("h264.mp4"), "rgb24", "bilinear",
                                                   "scale=in_color_matrix=bt709:in_range=limited");
  ASSERT_EQ(reference.size(), 64u * 48u * 3u);
  // The chroma is interpolated by the GPU, not by swscale: sharp colour edges differ more.
  cv::Mat theirs(48, 64, CV_8UC3, const_cast<char*>(reference.data()));
  cv::Mat difference;
  cv::absdiff(rgb, theirs, difference);
  // The limit is on the average, not the worst sample: the three channel means together may reach
  // 4.5, which is 1.5 per channel.
  EXPECT_LE(cv::mean(difference)[0] + cv::mean(difference)[1] + cv::mean(difference)[2], 3 * 1.5);
}

// An in-place move returns null even when it succeeds, as there is no second frame to hand out.
// Success has to be read from the state of the frame, which the checks after each move do.
TEST_F(FFmpegVideoFrameGLTest, InPlaceMovesGoToTheTextureAndBack) {
  auto frame = FirstFrame("h264.mp4");
  ASSERT_NE(frame, nullptr);
  frame->SetVideoStream(Stream());
  EXPECT_EQ(frame->ToTextureFrame(device_, false), nullptr);
  EXPECT_TRUE(frame->IsTexture());
  EXPECT_TRUE(frame->HasTexture());
  EXPECT_FALSE(frame->HasAVFrame());
  EXPECT_EQ(frame->ToTextureFrame(device_, true), nullptr);  // already in texture

  EXPECT_EQ(frame->ToHostFrame(device_, false), nullptr);
  EXPECT_FALSE(frame->IsTexture());
  EXPECT_FALSE(frame->HasTexture());
  ASSERT_TRUE(frame->HasAVFrame());
  // The picture comes back as RGBA, not as the original YUV420P, because the upload had already
  // converted it to the canvas.
  EXPECT_EQ(frame->GetAVFrame()->format, AV_PIX_FMT_RGBA);
  EXPECT_EQ(frame->Width(), 64);
  EXPECT_EQ(frame->Height(), 48);

  auto end = std::make_shared<FFmpegVideoFrame>(NewPicture(64, 48, AV_PIX_FMT_YUV420P));
  // A frame with this flag set is not uploaded in either mode, and the refused in-place move
  // leaves its AVFrame untouched.
  end->SetFlag();
  EXPECT_EQ(end->ToTextureFrame(device_, true), nullptr);
  EXPECT_EQ(end->ToTextureFrame(device_, false), nullptr);
  EXPECT_TRUE(end->HasAVFrame());
}

// A pixel format outside the texture table is refused: uploading its planes as RGBA with
// their own line sizes would read past them.
TEST_F(FFmpegVideoFrameGLTest, AFormatOutsideTheTableIsRefusedAndTheFrameKeepsItsPicture) {
  LogCapture log;
  for (AVPixelFormat format : {AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV410P, AV_PIX_FMT_NV21}) {
    SCOPED_TRACE(format);
    auto frame = std::make_shared<FFmpegVideoFrame>(NewPicture(64, 48, format));
    // All three ways to the texture have to refuse the format; the in-place one matters most,
    // since it would otherwise give up the host picture.
    EXPECT_EQ(FFmpegVideoFrame::Upload(device_, frame), nullptr);
    EXPECT_EQ(frame->ToTextureFrame(device_, true), nullptr);
    EXPECT_EQ(frame->ToTextureFrame(device_, false), nullptr);
    EXPECT_FALSE(frame->IsTexture());
    EXPECT_TRUE(frame->HasAVFrame());
  }
  EXPECT_TRUE(log.Contains("Wrong AVFrame format for ImagePixelFormat.", LOG_WARN));
}

// The half-float canvas has no host frame format: its read-back fails, and an in-place move
// keeps the texture rather than leaving the frame with no picture at all.
TEST_F(FFmpegVideoFrameGLTest, AFailedReadBackLeavesTheFrameInItsTexture) {
  // Has to be set before the upload, which creates the texture in the canvas format of that
  // moment.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA_HALF);
  auto frame = FirstFrame("h264.mp4");
  ASSERT_NE(frame, nullptr);
  frame->SetVideoStream(Stream());
  ASSERT_EQ(frame->ToTextureFrame(device_, false), nullptr);
  ASSERT_TRUE(frame->IsTexture());
  // The pointer is kept to show that the failed moves leave this very texture in place rather than
  // a replacement.
  Texture2D* texture = frame->Texture();
  ASSERT_EQ(texture->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);

  // Export, copy and in-place move all return null here. For the last one null is also the answer
  // on success, hence the state checks that follow.
  EXPECT_EQ(FFmpegVideoFrame::exportToHost(device_, frame), nullptr);
  EXPECT_EQ(frame->ToHostFrame(device_, true), nullptr);
  EXPECT_EQ(frame->ToHostFrame(device_, false), nullptr);
  EXPECT_TRUE(frame->IsTexture());
  EXPECT_EQ(frame->Texture(), texture);
  EXPECT_FALSE(frame->HasAVFrame());
  // The picture is still there to draw.
  EXPECT_NE(frame->Render(device_, PairF(0.0, 0.0)), nullptr);
}

// With neither a picture nor a stream there is no size to create a texture from, so the upload
// logs an error and returns null. Once a stream is attached its size is used.
TEST_F(FFmpegVideoFrameGLTest, AFrameWithoutAPictureUploadsBlankAtItsStreamsSize) {
  auto frame = std::make_shared<FFmpegVideoFrame>();
  {
    LogCapture log;
    EXPECT_EQ(FFmpegVideoFrame::Upload(device_, frame), nullptr);
    EXPECT_TRUE(log.Contains("Got empty first frame with none size.", LOG_ERR));
  }
  frame->SetVideoStream(Stream());
  std::shared_ptr<VideoFrame> blank = FFmpegVideoFrame::Upload(device_, frame);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Width(), 64);
  EXPECT_EQ(blank->Height(), 48);
  std::vector<uint8_t> pixels = ReadPlane(blank->Texture(), 0, 64 * 48 * 4);
  // Blank means zero in all four channels, so the alpha is 0 as well and the picture is
  // transparent, not opaque black.
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
