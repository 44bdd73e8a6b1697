// Frames on a real GL device: host pictures uploaded into textures and read back, the
// device's temporary frames, and framebuffers bound to frames.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <opencv2/core.hpp>

#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "common/RenderTarget.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

// Every byte of the picture differs from its neighbours, so a lost row, column or channel
// shows.
std::shared_ptr<cv::Mat> Pattern(int rows, int cols, int type) {
  auto mat = std::make_shared<cv::Mat>(rows, cols, type);
  const size_t rowBytes = static_cast<size_t>(cols) * mat->elemSize();
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = mat->ptr<uint8_t>(r);
    // The cast wraps at 256. Neighbouring bytes differ by 11 and the same byte in the next row by
    // 37: row 0 starts 1, 12, 23 and row 1 starts 38.
    for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(r * 37 + i * 11 + 1);
  }
  return mat;
}

// Half floats from small exact values (no NaN or infinity bit patterns).
std::shared_ptr<cv::Mat> HalfPattern(int rows, int cols) {
  cv::Mat values(rows, cols, CV_32FC4);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // For small pictures these multiples of 1/8 fit a half float exactly, so they can be
      // compared without a tolerance. Row 2, column 3 gives 1.0, 0.75, -7.5, 0.75.
      values.at<cv::Vec4f>(r, c) = cv::Vec4f(r * 0.5f, c * 0.25f, -(r + c) * 1.5f, 1.0f - r * 0.125f);
    }
  }
  auto half = std::make_shared<cv::Mat>();
  // Changes the depth alone; the four channels stay, so the result is CV_16FC4.
  values.convertTo(*half, CV_16F);
  return half;
}

// Size and type are compared first, which makes the row length valid for both matrices. Going row
// by row leaves out padding that a matrix may have between rows.
bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const size_t rowBytes = static_cast<size_t>(a.cols) * a.elemSize();
  for (int r = 0; r < a.rows; ++r) {
    if (std::memcmp(a.ptr(r), b.ptr(r), rowBytes) != 0) return false;
  }
  return true;
}

using FrameTextureTest = GLTest;

// Uploads, reads the raw texture, then downloads, so a flip missing in one direction cannot be
// hidden by the other. The RGB case has rows of 5 * 3 = 15 bytes, not a multiple of 4, which would
// show a wrong GL row alignment.
TEST_F(FrameTextureTest, HostPicturesSurviveUploadAndDownloadWithTheRowsFlippedInTheTexture) {
  struct Case {
    const char* name;
    std::shared_ptr<cv::Mat> mat;
    int format;
    size_t pixelBytes;
  } cases[] = {
      {"8-bit RGB, odd width", Pattern(3, 5, CV_8UC3), PIXEL_FORMAT_RGB24, 3},
      {"8-bit RGBA", Pattern(4, 7, CV_8UC4), PIXEL_FORMAT_RGBA, 4},
      {"half-float RGBA", HalfPattern(3, 6), PIXEL_FORMAT_RGBA_HALF, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = CVFrame::Create(c.mat);
    // The true argument asks for a new frame; with false the frame itself is converted, as the
    // in-place test below shows.
    std::shared_ptr<VideoFrame> uploaded = host->ToTextureFrame(device_, true);
    ASSERT_NE(uploaded, nullptr);
    ASSERT_TRUE(uploaded->HasTexture());
    EXPECT_TRUE(host->HasMat());  // a new frame: the source keeps its picture
    EXPECT_EQ(uploaded->Width(), c.mat->cols);
    EXPECT_EQ(uploaded->Height(), c.mat->rows);
    EXPECT_EQ(uploaded->Texture()->PixelFormat(), c.format);

    // The texture holds the bottom row first.
    const size_t rowBytes = c.pixelBytes * c.mat->cols;
    std::vector<uint8_t> raw = ReadPlane(uploaded->Texture(), 0, rowBytes * c.mat->rows);
    for (int r = 0; r < c.mat->rows; ++r) {
      // With 3 rows, texture row 0 must equal picture row 2, and row 2 picture row 0.
      EXPECT_EQ(std::memcmp(raw.data() + r * rowBytes, c.mat->ptr(c.mat->rows - 1 - r), rowBytes), 0) << "row " << r;
    }

    std::shared_ptr<CVFrame> downloaded = CVFrame::Download(device_, uploaded);
    ASSERT_NE(downloaded, nullptr);
    ASSERT_TRUE(downloaded->HasMat());
    // The download turns the rows back, so the result matches the source from the top down.
    EXPECT_TRUE(SameBytes(*downloaded->GetMat(), *c.mat));
  }
}

// One texture uploaded again and again, as a pooled frame is: whether its storage is kept (same
// size and format) or made anew, it holds the latest picture in the latest format. A picture
// held bottom-up goes in as it is.
TEST_F(FrameTextureTest, ReuploadsShowTheLatestPictureWhetherTheStorageIsKeptOrRemade) {
  struct Case {
    const char* name;
    std::shared_ptr<cv::Mat> mat;
    bool bottomUp;
    int format;
  } cases[] = {
      {"first RGBA", Pattern(4, 7, CV_8UC4), false, PIXEL_FORMAT_RGBA},
      {"RGBA of the same size", Pattern(4, 7, CV_8UC4), false, PIXEL_FORMAT_RGBA},
      {"RGB of the same size", Pattern(4, 7, CV_8UC3), false, PIXEL_FORMAT_RGB24},
      {"RGBA again", Pattern(4, 7, CV_8UC4), false, PIXEL_FORMAT_RGBA},
      {"RGBA one column wider", Pattern(4, 8, CV_8UC4), false, PIXEL_FORMAT_RGBA},
      {"RGBA held bottom-up", Pattern(4, 8, CV_8UC4), true, PIXEL_FORMAT_RGBA},
      {"half-float RGBA of the same size", HalfPattern(4, 8), false, PIXEL_FORMAT_RGBA_HALF},
  };
  // Each picture differs from the one before it.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Without the offset, repeated patterns would be identical and an upload that did nothing
    // would pass. The half-float picture is left as it is, since its format already differs from
    // the one before.
    if (cases[i].mat->depth() == CV_8U) *cases[i].mat += cv::Scalar::all(static_cast<double>(i));
  }
  // One texture for all cases, and the order of the cases matters: each one meets the storage left
  // by the previous one.
  Texture2D* texture = NewTexture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVFrame::UploadToTexture(c.mat, texture, c.bottomUp);
    ASSERT_EQ(texture->PixelFormat(), c.format);
    ASSERT_EQ(texture->Width(), c.mat->cols);
    const size_t rowBytes = c.mat->elemSize() * c.mat->cols;
    std::vector<uint8_t> raw = ReadPlane(texture, 0, rowBytes * c.mat->rows);
    for (int r = 0; r < c.mat->rows; ++r) {
      // Texture rows run from the bottom, so a picture held bottom-up matches row for row, while a
      // top-down one matches in reverse.
      const int row = c.bottomUp ? r : c.mat->rows - 1 - r;
      EXPECT_EQ(std::memcmp(raw.data() + r * rowBytes, c.mat->ptr(row), rowBytes), 0) << "row " << r;
    }
  }
  texture->Reset();
}

// A bottom-up host picture is the top-down one with its rows reversed: both make one texture.
TEST_F(FrameTextureTest, APictureHeldBottomUpUploadsAsItsTopDownTwin) {
  std::shared_ptr<cv::Mat> topDown = Pattern(5, 6, CV_8UC4);
  auto reversed = std::make_shared<cv::Mat>();
  // Flip code 0 turns the picture upside down: the rows are reversed, the columns stay.
  cv::flip(*topDown, *reversed, 0);
  auto host = std::make_shared<CVFrame>();
  host->SetMatBottomUp(reversed);
  ASSERT_TRUE(host->IsBottomUp());
  std::shared_ptr<VideoFrame> uploaded = host->ToTextureFrame(device_, true);
  ASSERT_NE(uploaded, nullptr);
  std::shared_ptr<CVFrame> back = CVFrame::Download(device_, uploaded);
  ASSERT_NE(back, nullptr);
  // The bottom-up layout belongs to the source matrix and is not carried through the texture; a
  // download comes back top-down.
  EXPECT_FALSE(back->IsBottomUp());
  EXPECT_TRUE(SameBytes(*back->GetMat(), *topDown));
}

TEST_F(FrameTextureTest, FloatPicturesAreUploadedAsHalfFloatRGBAWithOpaqueAlpha) {
  cv::Mat values(2, 3, CV_32FC3);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) values.at<cv::Vec3f>(r, c) = cv::Vec3f(r * 0.5f, c * 0.25f, 2.0f);
  }
  // Full and half floats with three channels must end in the same four-channel texture, with alpha
  // filled in as 1.0.
  for (int type : {CV_32FC3, CV_16FC3}) {
    SCOPED_TRACE(type);
    auto mat = std::make_shared<cv::Mat>();
    // convertTo wants a depth, not a full type; the channel count of 3 comes from the source.
    values.convertTo(*mat, CV_MAT_DEPTH(type));
    std::shared_ptr<VideoFrame> uploaded = CVFrame::Upload(device_, CVFrame::Create(mat));
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->Texture()->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);
    std::shared_ptr<cv::Mat> back = CVFrame::Download(device_, uploaded)->GetMat();
    ASSERT_EQ(back->type(), CV_16FC4);
    // Widened to 32-bit floats for reading. The test values are exact in half precision, so plain
    // equality works.
    cv::Mat widened;
    back->convertTo(widened, CV_32F);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(widened.at<cv::Vec4f>(r, c), cv::Vec4f(r * 0.5f, c * 0.25f, 2.0f, 1.0f)) << r << "," << c;
      }
    }
  }
}

TEST_F(FrameTextureTest, InPlaceConversionsMoveThePictureBetweenHostAndTexture) {
  std::shared_ptr<cv::Mat> mat = Pattern(4, 6, CV_8UC4);
  // The frame gets its own copy, so the reference for the final comparison shares no pixels with
  // it.
  auto frame = CVFrame::Create(std::make_shared<cv::Mat>(mat->clone()));
  frame->SetPts(Rational(1, 25), 7);

  // Null is the expected answer here, not a failure: in-place conversion changes the frame itself
  // and has no new frame to return.
  EXPECT_EQ(frame->ToTextureFrame(device_, false), nullptr);
  EXPECT_FALSE(frame->HasMat());
  ASSERT_TRUE(frame->HasTexture());
  // Size is width first, while the pattern was made as 4 rows by 6 columns.
  EXPECT_EQ(frame->Size(), PairF(6.0, 4.0));
  EXPECT_EQ(frame->GetPts(), 7);

  // The way back follows the same rule: null is returned, the texture is gone and the host picture
  // is there again.
  EXPECT_EQ(frame->ToHostFrame(device_, false), nullptr);
  EXPECT_FALSE(frame->HasTexture());
  ASSERT_TRUE(frame->HasMat());
  EXPECT_TRUE(SameBytes(*frame->GetMat(), *mat));
}

TEST_F(FrameTextureTest, UploadCopiesTheFramePropertiesOntoAPooledFrame) {
  auto host = CVFrame::Create(Pattern(2, 2, CV_8UC3));
  host->SetPts(Rational(1, 30), 90);
  // A custom flag is set next to the pts to show that both kinds of property reach the pooled
  // frame.
  host->SetFlag<bool>("LastValidFrame", true);
  std::shared_ptr<VideoFrame> uploaded = CVFrame::Upload(device_, host);
  ASSERT_NE(uploaded, nullptr);
  EXPECT_EQ(uploaded->GetPts(), 90);
  EXPECT_TRUE(uploaded->Flag<bool>("LastValidFrame", false));

  // Dropped by its user, the pooled frame serves the next upload.
  VideoFrame* first = uploaded.get();
  // The raw pointer above is kept for an identity check and not dereferenced after this release.
  uploaded.reset();
  std::shared_ptr<VideoFrame> again = CVFrame::Upload(device_, CVFrame::Create(Pattern(3, 3, CV_8UC4)));
  // Reuse works even though the second upload differs in size and format from the first.
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->Size(), PairF(3.0, 3.0));
}

TEST_F(FrameTextureTest, TextureFramesRenderToHostMatricesThroughADownload) {
  std::shared_ptr<cv::Mat> mat = Pattern(4, 8, CV_8UC4);
  std::shared_ptr<VideoFrame> frame = device_->CreateFrame(PairF(8.0, 4.0), PIXEL_FORMAT_RGBA, "render");
  ASSERT_NE(frame, nullptr);
  // Guards the purpose of the test: a CVFrame could hold a host picture of its own, while this
  // frame has just a texture, so Render must download.
  ASSERT_EQ(std::dynamic_pointer_cast<CVFrame>(frame), nullptr);  // a plain texture frame
  CVFrame::UploadToTexture(mat, frame->Texture());

  std::shared_ptr<cv::Mat> native = frame->Render(device_, PairF(-1.0, -1.0));
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(SameBytes(*native, *mat));
  // Width 4 with a free height scales the 8x4 picture to 4x2.
  std::shared_ptr<cv::Mat> half = frame->Render(device_, PairF(4.0, 0.0));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->size(), cv::Size(4, 2));
  // Without a device there is no way to the texture.
  EXPECT_EQ(frame->Render(nullptr, PairF(-1.0, -1.0)), nullptr);
}

TEST_F(FrameTextureTest, TemporaryFramesAreReusedOnlyOnceTheirUserLetsGo) {
  std::shared_ptr<VideoFrame> held = device_->GetTempFrame(PairF(16.0, 8.0), PIXEL_FORMAT_RGBA);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->HasTexture());
  EXPECT_EQ(held->Size(), PairF(16.0, 8.0));

  // The first frame is still held, so the pool has to hand out a different one.
  std::shared_ptr<VideoFrame> other = device_->GetTempFrame(PairF(4.0, 4.0), PIXEL_FORMAT_RGBA_HALF);
  EXPECT_NE(other, held);
  VideoFrame* released = other.get();
  other.reset();
  // Re-created at the new size and format.
  std::shared_ptr<VideoFrame> reused = device_->GetTempFrame(PairF(6.0, 2.0), PIXEL_FORMAT_RGB24);
  // The same object comes back, although it was last 4x4 in half floats.
  EXPECT_EQ(reused.get(), released);
  EXPECT_EQ(reused->Size(), PairF(6.0, 2.0));
  EXPECT_EQ(reused->Texture()->PixelFormat(), PIXEL_FORMAT_RGB24);

  // A frame handed to the pool is lent out once its holder drops it.
  std::shared_ptr<VideoFrame> added = device_->CreateFrame(PairF(2.0, 2.0), PIXEL_FORMAT_RGBA, "added");
  auto addedHost = std::make_shared<CVFrame>();
  // Moves the texture into a new CVFrame, giving the test an object whose address it can recognise
  // when the pool lends it out.
  addedHost->SetTexture(added->TakeTexture());
  device_->AddTempFrame(addedHost);
  device_->AddTempFrame(std::make_shared<CVFrame>());  // no texture: ignored
  VideoFrame* addedRaw = addedHost.get();
  // The three releases leave the added frame and the two temporary ones free together.
  addedHost.reset();
  held.reset();
  reused.reset();
  int seen = 0;
  std::vector<std::shared_ptr<VideoFrame>> lent;
  // Each lent frame stays in the list, so the pool cannot give the same one out twice. Three
  // requests against three free frames must therefore include the added one exactly once.
  for (int i = 0; i < 3; ++i) {
    lent.push_back(device_->GetTempFrame(PairF(2.0, 2.0), PIXEL_FORMAT_RGBA));
    if (lent.back().get() == addedRaw) ++seen;
  }
  EXPECT_EQ(seen, 1);
}

TEST_F(FrameTextureTest, PoolNeitherPinsAFrameAddedTwiceNorKeepsEntriesWhoseTextureWasTakenInPlace) {
  // Handed back although it is already pooled: still lent out again once released.
  std::shared_ptr<VideoFrame> twice = device_->GetTempFrame(PairF(4.0, 4.0), PIXEL_FORMAT_RGBA);
  VideoFrame* twiceRaw = twice.get();
  // A second entry for the same frame would hold an extra reference, so the frame would never look
  // released. Getting the same object back below rules that out.
  device_->AddTempFrame(twice);
  twice.reset();
  std::shared_ptr<VideoFrame> again = device_->GetTempFrame(PairF(4.0, 4.0), PIXEL_FORMAT_RGBA);
  EXPECT_EQ(again.get(), twiceRaw);
  again.reset();

  // In-place uploads take the pooled frame's texture; the pool must not grow with each one.
  std::vector<std::shared_ptr<CVFrame>> uploaded;
  // The hosts are kept in a list, so their eight textures are in use at the same time.
  for (int i = 0; i < 8; ++i) {
    auto host = CVFrame::Create(Pattern(2, 2, CV_8UC4));
    EXPECT_EQ(host->ToTextureFrame(device_, false), nullptr);
    ASSERT_TRUE(host->HasTexture());
    uploaded.push_back(host);
  }
  // Taken while the hosts are alive, as the baseline for the second round.
  const size_t afterUploads = device_->TempFrameCount();
  uploaded.clear();
  // Here each host dies at the end of its pass. Eight more uploads may add at most one pool entry;
  // growth by one per upload would mean entries without a texture are kept.
  for (int i = 0; i < 8; ++i) {
    auto host = CVFrame::Create(Pattern(2, 2, CV_8UC4));
    host->ToTextureFrame(device_, false);
  }
  EXPECT_LE(device_->TempFrameCount(), afterUploads + 1);
}

TEST_F(FrameTextureTest, TheFramebufferDrawsIntoABoundFrameAndHoldsItUntilUnbound) {
  std::shared_ptr<VideoFrame> frame = device_->GetTempFrame(PairF(4.0, 2.0), PIXEL_FORMAT_RGBA);
  ASSERT_NE(device_->Painter(), nullptr);
  FrameBufferObject* fbo = device_->Painter()->FBO();
  ASSERT_NE(fbo, nullptr);

  // Set before Bind, because nothing is drawn in this test: the green read back further down comes
  // from the clear alone.
  fbo->SetClearColor(PlayerColorF(0.0f, 1.0f, 0.0f, 1.0f));
  ASSERT_TRUE(fbo->Bind(frame));
  EXPECT_EQ(fbo->BoundFrame(), frame);
  EXPECT_EQ(fbo->Width(), 4);
  EXPECT_EQ(fbo->Height(), 2);
  fbo->Unbind(true);
  // The framebuffer belongs to the device's painter, so the colour is put back for whoever uses it
  // next.
  fbo->SetClearColor(PlayerColorF(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(fbo->BoundFrame(), nullptr);
  EXPECT_TRUE(frame->Texture()->HasContent());

  // Download happens after Unbind, once the frame is no longer a render target. Checking all eight
  // pixels shows that the clear covered the full 4x2 area.
  std::shared_ptr<cv::Mat> mat = CVFrame::Download(device_, frame)->GetMat();
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mat->at<cv::Vec4b>(r, c), cv::Vec4b(0, 255, 0, 255));
  }
  // A frame without a texture cannot be a target.
  EXPECT_EQ(CVFrame::Download(device_, std::make_shared<VideoFrame>()), nullptr);
}

TEST_F(FrameTextureTest, ConversionsOfMediaFramesReachTheTextureAndBack) {
  std::shared_ptr<cv::Mat> mat = Pattern(2, 3, CV_8UC4);
  // Goes through the general MediaFrame entry points instead of the CVFrame calls, and has to give
  // the same picture after both steps.
  std::shared_ptr<VideoFrame> texture = VideoFrame::FromMediaFrame(device_, CVFrame::Create(mat), true);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->HasTexture());
  std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device_, texture, true);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(SameBytes(*host->GetMat(), *mat));

  // A target that holds no picture at all gets a blank pooled frame and keeps it.
  auto target = std::make_shared<RenderTarget>();
  std::shared_ptr<VideoFrame> blank = VideoFrame::FromMediaFrame(device_, target, true);
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->HasTexture());
  // Asking the target again returns the same object, so whatever is drawn into the blank frame is
  // seen by later users of the target.
  EXPECT_EQ(target->Render(device_, true), blank);
}

}  // namespace
