// Host pictures brought into the engine's canvas on a real GL device: the colour conversion
// with identity colours keeps every pixel, the stream's orientation turns the picture, and a
// conversion that cannot run leaves the painter's framebuffer unbound.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>

#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "DecoderTestKinds.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

// Opaque pixels, every one different from its neighbours in every colour channel.
std::shared_ptr<cv::Mat> Opaque(int rows, int cols) {
  auto mat = std::make_shared<cv::Mat>(rows, cols, CV_8UC4);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // The first channel steps by column, the second by row and the third by pixel, so a wrong
      // turn or flip shows in the values. In a 4 by 6 picture the last pixel's third value is 200
      // - 9 * 23 = -7, which the cast wraps to 249, still far from its neighbours 2 and 47.
      mat->at<cv::Vec4b>(r, c) = cv::Vec4b(static_cast<uint8_t>(20 + 30 * c), static_cast<uint8_t>(15 + 40 * r),
                                           static_cast<uint8_t>(200 - 9 * (r * cols + c)), 255);
    }
  }
  return mat;
}

// Width and height are those before rotation: the tests pass 6 by 4 even when the picture is to be
// turned by 90.
std::shared_ptr<TestVideoStream> CanvasFrameStream(int width, int height, int rotation, bool vflip) {
  auto stream = std::make_shared<TestVideoStream>();
  stream->width_ = width;
  stream->height_ = height;
  stream->rotation_ = rotation;
  stream->vflip_ = vflip;
  return stream;
}

int BoundFramebuffer() {
  // Starting from -1 keeps a query that wrote nothing from passing as 0, the default framebuffer.
  GLint name = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
  return name;
}

class CanvasFrameTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    // ThroughCanvas checks for this format, and the CV_8UC4 readback depends on it.
    SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  }

  // The host picture uploaded, converted to the canvas and read back.
  std::shared_ptr<cv::Mat> ThroughCanvas(std::shared_ptr<cv::Mat> picture, std::shared_ptr<VideoStream> stream) {
    std::shared_ptr<VideoFrame> uploaded = CVFrame::Create(picture)->ToTextureFrame(device_, true);
    EXPECT_NE(uploaded, nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and the caller's ASSERT_NE ends the test.
    if (!uploaded) return nullptr;
    std::shared_ptr<VideoFrame> canvas = VideoFrame::ToCanvasFrame(device_, uploaded, stream);
    // Getting the same frame back would mean that no conversion took place.
    EXPECT_NE(canvas, uploaded);
    EXPECT_EQ(canvas->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA);
    EXPECT_EQ(device_->Painter()->FBO()->BoundTexture(), nullptr);
    std::shared_ptr<CVFrame> host = CVFrame::Download(device_, canvas);
    return host ? host->GetMat() : nullptr;
  }
};

TEST_F(CanvasFrameTest, HostPictureKeepsItsPixelsWithTheStreamsOrientationApplied) {
  const std::shared_ptr<cv::Mat> picture = Opaque(4, 6);
  cv::Mat turnedClockwise, turnedBack, flipped;
  // The expected pictures are made on the host by OpenCV, independently of the GL path. A quarter
  // turn makes 4 rows by 6 columns into 6 rows by 4 columns, so the size check below also tells
  // turned from upright.
  cv::rotate(*picture, turnedClockwise, cv::ROTATE_90_CLOCKWISE);
  cv::rotate(*picture, turnedBack, cv::ROTATE_90_COUNTERCLOCKWISE);
  // Flip code 0 reverses the order of the rows.
  cv::flip(*picture, flipped, 0);
  struct Case {
    const char* name;
    int rotation;
    bool vflip;
    cv::Mat expected;
  } cases[] = {
      {"upright", 0, false, *picture},
      {"turned by 90", 90, false, turnedClockwise},
      {"turned by 270", 270, false, turnedBack},
      {"flipped", 0, true, flipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<cv::Mat> result = ThroughCanvas(picture, CanvasFrameStream(6, 4, c.rotation, c.vflip));
    ASSERT_NE(result, nullptr);
    // Type and size are asserted before the loops, since at() with a wrong type or index would
    // read the wrong memory.
    ASSERT_EQ(result->type(), CV_8UC4);
    ASSERT_EQ(result->size(), c.expected.size());
    for (int r = 0; r < result->rows; ++r) {
      for (int col = 0; col < result->cols; ++col) {
        const cv::Vec4b got = result->at<cv::Vec4b>(r, col);
        const cv::Vec4b want = c.expected.at<cv::Vec4b>(r, col);
        for (int i = 0; i < 4; ++i) {
          // One step of difference is allowed for rounding on the way through the GPU. The bytes
          // are promoted to int, so a negative difference does not wrap.
          EXPECT_LE(std::abs(got[i] - want[i]), 1) << "row " << r << " column " << col << " channel " << i;
        }
      }
    }
  }
}

TEST_F(CanvasFrameTest, ConversionThatCannotRunReturnsTheFrameAndLeavesNothingBound) {
  std::shared_ptr<VideoFrame> uploaded = CVFrame::Create(Opaque(4, 6))->ToTextureFrame(device_, true);
  ASSERT_NE(uploaded, nullptr);
  auto empty = std::make_shared<VideoFrame>();
  struct Case {
    const char* name;
    std::shared_ptr<VideoFrame> frame;
    std::shared_ptr<VideoStream> stream;
  } cases[] = {
      {"frame without a texture", empty, CanvasFrameStream(6, 4, 0, false)},
      {"stream without a size", uploaded, CanvasFrameStream(0, 0, 0, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same pointer coming back is the sign that nothing was converted.
    EXPECT_EQ(VideoFrame::ToCanvasFrame(device_, c.frame, c.stream), c.frame);
    EXPECT_EQ(device_->Painter()->FBO()->BoundTexture(), nullptr);
    // Asks GL itself as well, because the painter's own record could differ from the real binding.
    EXPECT_EQ(BoundFramebuffer(), 0);
  }
  // A null stream or device also hands back the frame, whereas ToTextureFrame answers a null
  // device with null.
  EXPECT_EQ(VideoFrame::ToCanvasFrame(device_, uploaded, nullptr), uploaded);
  EXPECT_EQ(VideoFrame::ToCanvasFrame(nullptr, uploaded, CanvasFrameStream(6, 4, 0, false)), uploaded);
}

}  // namespace
