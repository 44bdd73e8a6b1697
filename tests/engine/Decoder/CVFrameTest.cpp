/*
 * Checks a frame that holds its picture either as a host matrix or as a GL texture: what it
 * accepts, what it reports and how it converts between the two. The plain tests need matrices
 * only, while the fixture tests add textures of a real device. Matrices are compared by pointer,
 * so a test sees whether the very same picture moved. Refusals take two forms: an exception for a
 * picture that cannot be used, and a null result for a missing device or source.
 */
#include "Decoder/CVFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>

#include "Decoder/FrameException.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

// Rows come first, as in OpenCV, so MakeMat(3, 5, type) is 5 wide and 3 high.
std::shared_ptr<cv::Mat> MakeMat(int rows, int cols, int type) {
  return std::make_shared<cv::Mat>(rows, cols, type, cv::Scalar::all(0));
}

TEST(CVFrameTest, CreateTakesANullMatrixButRefusesAnEmptyOne) {
  std::shared_ptr<CVFrame> none = CVFrame::Create(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->HasMat());
  // An empty image is what a failed read or model run yields: an error, not a stop.
  try {
    CVFrame::Create(std::make_shared<cv::Mat>());
    FAIL() << "an empty matrix was accepted";
  } catch (const FrameException& e) {
    EXPECT_STREQ(e.what(), "CVFrame::Create Build with none mat.");
  }
}

TEST(CVFrameTest, AnEmptyMatrixCountsAsNoneAndIsReleased) {
  // Built with the constructor, because Create throws on an empty matrix.
  auto frame = std::make_shared<CVFrame>(std::make_shared<cv::Mat>());
  EXPECT_FALSE(frame->IsTexture());  // a matrix pointer is still held
  // This query itself drops the empty matrix, which is why IsTexture differs before and after it;
  // the order of these checks matters.
  EXPECT_FALSE(frame->HasMat());
  EXPECT_TRUE(frame->IsTexture());
  EXPECT_EQ(frame->GetMat(), nullptr);

  frame->SetMat(std::make_shared<cv::Mat>());
  EXPECT_TRUE(frame->IsTexture());
}

TEST(CVFrameTest, SizeComesFromTheMatrix) {
  auto frame = CVFrame::Create(MakeMat(3, 5, CV_8UC3));
  EXPECT_EQ(frame->Width(), 5);
  EXPECT_EQ(frame->Height(), 3);
  EXPECT_FALSE(frame->IsTexture());
  EXPECT_FALSE(frame->IsDeepColour());
  // Without a picture the width is -1, not 0.
  frame->Reset();
  EXPECT_EQ(frame->Width(), -1);
  EXPECT_FALSE(frame->HasMat());
}

TEST(CVFrameTest, DeepColourMeansMoreThanEightBitsPerComponent) {
  // The size of one component decides, not that of the pixel: CV_8UC4 has 32 bits per pixel and is
  // still not deep.
  struct Case {
    int type;
    bool deep;
  } cases[] = {{CV_8UC3, false}, {CV_8UC4, false}, {CV_16UC3, true}, {CV_16FC4, true}, {CV_32FC3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CVFrame::Create(MakeMat(2, 2, c.type))->IsDeepColour(), c.deep);
  }
}

TEST(CVFrameTest, TakeAndSwapMoveMatrices) {
  auto a = MakeMat(1, 1, CV_8UC3);
  auto b = MakeMat(2, 2, CV_8UC4);
  auto left = CVFrame::Create(a);
  auto right = CVFrame::Create(b);
  left->SwapMats(right);
  EXPECT_EQ(left->GetMat(), b);
  EXPECT_EQ(right->GetMat(), a);
  EXPECT_EQ(right->TakeMat(), a);
  EXPECT_FALSE(right->HasMat());

  // A row order travels with its matrix and ends with it.
  left->SetMatBottomUp(a);
  // Left now holds a bottom-up and right holds b in the default order, so the swap has to move the
  // mark along with the matrix.
  right->SetMat(b);
  left->SwapMats(right);
  EXPECT_FALSE(left->IsBottomUp());
  EXPECT_TRUE(right->IsBottomUp());
  EXPECT_EQ(right->TakeMat(), a);
  EXPECT_FALSE(right->IsBottomUp());
  // Replacing the matrix through plain SetMat clears the mark, just as taking it did.
  right->SetMatBottomUp(a);
  right->SetMat(b);
  EXPECT_FALSE(right->IsBottomUp());
}

// CVFrames next to real textures of a lent device.
class CVFrameGLTest : public GLTest {
 protected:
  Texture2D* Texture(int width, int height) {
    // The EXPECT below does not stop the test, so the pointer is returned even if creation failed.
    Texture2D* texture = NewTexture();
    EXPECT_TRUE(texture->Create(width, height, PIXEL_FORMAT_RGBA));
    return texture;
  }
};

TEST_F(CVFrameGLTest, ATextureArrivingDropsTheMatrix) {
  auto frame = CVFrame::Create(MakeMat(4, 4, CV_8UC4));
  frame->SetTexture(Texture(4, 4));
  EXPECT_FALSE(frame->HasMat());
  EXPECT_TRUE(frame->HasTexture());
  EXPECT_EQ(frame->Width(), 4);
}

using CVFrameGLDeathTest = CVFrameGLTest;

TEST_F(CVFrameGLDeathTest, SettingAMatrixWhileHoldingATextureStops) {
  // The threadsafe style runs the test binary again for the dying statement instead of continuing
  // in a bare fork, which matters where a GL driver may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto frame = std::make_shared<CVFrame>();
  frame->SetTexture(Texture(4, 4));
  EXPECT_DEATH(frame->SetMat(MakeMat(4, 4, CV_8UC4)), "");
  // The statement died in the child process, so this looks at the parent's frame, which never ran
  // SetMat.
  EXPECT_TRUE(frame->HasTexture());
}

TEST_F(CVFrameGLTest, PicturesWithoutATextureFormatAreRefusedBeforeUpload) {
  Texture2D* texture = NewTexture();
  // Grey, 16-bit and 2-channel pictures come from files and models; they have no texture format.
  for (int type : {CV_8UC1, CV_16UC3, CV_16UC4, CV_8UC2, CV_64FC3}) {
    SCOPED_TRACE(type);
    auto mat = MakeMat(2, 2, type);
    EXPECT_FALSE(CVFrame::IsUploadableType(type));
    EXPECT_THROW(CVFrame::UploadToTexture(mat, texture), FrameException);
    EXPECT_THROW(CVFrame::Upload(device_, CVFrame::Create(mat)), FrameException);
    // A named frame, so that its matrix can still be examined after the throw.
    auto frame = CVFrame::Create(mat);
    EXPECT_THROW(frame->ToTextureFrame(device_, false), FrameException);
    EXPECT_EQ(frame->GetMat(), mat);  // the frame keeps its picture
  }
  EXPECT_EQ(texture->Width(), 0);  // never created
  // Three or four channels of 8-bit, half float or float components pass; 16-bit integers and
  // doubles above fail whatever their channel count.
  for (int type : {CV_8UC3, CV_8UC4, CV_16FC4, CV_32FC4, CV_32FC3, CV_16FC3}) {
    EXPECT_TRUE(CVFrame::IsUploadableType(type)) << type;
  }
  texture->Reset();
}

TEST_F(CVFrameGLTest, ConversionsWithoutADeviceOrPictureGiveNothing) {
  auto frame = CVFrame::Create(MakeMat(2, 2, CV_8UC3));
  EXPECT_EQ(frame->ToTextureFrame(nullptr, true), nullptr);
  EXPECT_EQ(frame->ToTextureFrame(nullptr, false), nullptr);
  EXPECT_TRUE(frame->HasMat());
  EXPECT_EQ(frame->ToHostFrame(device_, true), nullptr);  // no texture to download
  EXPECT_EQ(std::make_shared<CVFrame>()->ToTextureFrame(device_, true), nullptr);
  EXPECT_EQ(CVFrame::Upload(nullptr, frame), nullptr);
  EXPECT_EQ(CVFrame::Upload(device_, std::make_shared<VideoFrame>()), nullptr);
  EXPECT_EQ(CVFrame::Download(nullptr, frame), nullptr);
  EXPECT_EQ(CVFrame::Download(device_, frame), nullptr);
  EXPECT_EQ(std::make_shared<VideoFrame>()->ToTextureFrame(device_, true), nullptr);
  EXPECT_EQ(std::make_shared<VideoFrame>()->ToHostFrame(device_, true), nullptr);
  // No expectation is needed: the test passes if two nulls return without an exception, unlike a
  // picture of an unsupported type.
  CVFrame::UploadToTexture(nullptr, nullptr);
}

}  // namespace
