// The Cropper's two render passes on the EGL runtime, against CPU references on small frames.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "Attribute/UniversalInfo.h"
#include "Decoder/CVFrame.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "engine/OpenGL/GLTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace {

// Both sides divide evenly by the fractions used below: 0.125 of 64 is 8 and 0.25 of 48 is 12.
// Crops therefore fall on whole pixels and can be compared with plain sub-rectangles of the
// source.
constexpr int kCropperRenderWidth = 64;
constexpr int kCropperRenderHeight = 48;

// Every pixel a different colour, alpha opaque; seeded so failures repeat.
cv::Mat RandomPicture(int width, int height) {
  cv::Mat image(height, width, CV_8UC4);
  cv::RNG random(7);
  // The upper bound of a uniform fill is exclusive, so 256 lets 255 occur.
  random.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at<cv::Vec4b>(y, x)[3] = 255;
  return image;
}

// Owns the source picture, a Cropper without a video attribute and the render info, and swaps the
// global output colour space for the length of each test.
class CropperRenderTest : public GLTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the render info below is built on device_.
    GLTest::SetUp();
    // Mode 1 converts to the canvas, which needs the process's output colour space.
    previousOutput_ = GLPainter::SDROutputColorParameter();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    cropper_ = std::make_shared<Cropper>(TimeKey(0.0), TimeKey(5000.0), std::make_shared<CropperResource>());
    info_ = std::make_shared<UniversalInfo>(device_, PairF(kCropperRenderWidth, kCropperRenderHeight));
  }

  void TearDown() override {
    // The cropper and the render info are dropped before the base class tears down the GL
    // environment they were used with. The colour space is global to the process, so it is put
    // back for later tests.
    cropper_.reset();
    info_.reset();
    GLPainter::SetSDROutputColorParameter(previousOutput_);
    GLTest::TearDown();
  }

  void SetInsets(double left, double right, double top, double bottom) {
    // The settings have no keys, so a value set at time 0 holds throughout and replaces that of
    // the previous case.
    const TimeKey t(0.0);
    cropper_->GetLeftSetting()->SetValue(t, left);
    cropper_->GetRightSetting()->SetValue(t, right);
    cropper_->GetTopSetting()->SetValue(t, top);
    cropper_->GetBottomSetting()->SetValue(t, bottom);
  }

  // The frame gets its own copy of the pixels, which keeps source_ usable as the reference after
  // rendering.
  std::shared_ptr<MediaFrame> Input() { return std::make_shared<CVFrame>(std::make_shared<cv::Mat>(source_.clone())); }

  // Brings a rendered frame back to host memory. The clone lets the picture outlive the frame; a
  // failed transfer gives an empty Mat, which MaxDifference then reports as a size mismatch.
  cv::Mat Read(std::shared_ptr<VideoFrame> frame) {
    std::shared_ptr<CVFrame> host = CVFrame::FromMediaFrame(device_, std::move(frame), true);
    EXPECT_TRUE(host && host->HasMat());
    return host && host->HasMat() ? host->GetMat()->clone() : cv::Mat();
  }

  // The largest channel difference between two pictures of one size and type.
  static int MaxDifference(const cv::Mat& a, const cv::Mat& b, bool withAlpha = true) {
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.type(), b.type());
    // 256 is more than two 8-bit channels can differ by, so a mismatch fails every tolerance, and
    // the return keeps the loop from reading outside the smaller picture. The loop itself expects
    // four 8-bit channels.
    if (a.size() != b.size() || a.type() != b.type()) return 256;
    int worst = 0;
    const int channels = withAlpha ? a.channels() : 3;
    for (int y = 0; y < a.rows; ++y) {
      for (int x = 0; x < a.cols; ++x) {
        for (int c = 0; c < channels; ++c) {
          worst = std::max(worst, std::abs(int(a.at<cv::Vec4b>(y, x)[c]) - int(b.at<cv::Vec4b>(y, x)[c])));
        }
      }
    }
    return worst;
  }

  cv::Mat source_ = RandomPicture(kCropperRenderWidth, kCropperRenderHeight);
  ColorParameter* previousOutput_ = nullptr;
  std::shared_ptr<Cropper> cropper_;
  std::shared_ptr<UniversalInfo> info_;
};

TEST_F(CropperRenderTest, AnUncroppedOrSwitchedOffCropperReturnsItsInput) {
  std::shared_ptr<MediaFrame> input = Input();
  std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {input});
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(MaxDifference(Read(out), source_), 0);
  // Either no stage or an inactive one is accepted, so code that reads the stage has to check
  // both.
  EXPECT_FALSE(cropper_->GetStage() && cropper_->GetStage()->active);

  // Half the width would be cut away here, so an output still 64 wide proves that the switch wins
  // over the insets.
  SetInsets(0.25, 0.25, 0.0, 0.0);
  cropper_->GetEnableSetting()->SetValue(TimeKey(0.0), false);
  out = cropper_->Render(info_, {input});
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Size().x.Value(), kCropperRenderWidth);
  // An empty input list gives a null frame rather than an exception.
  EXPECT_EQ(cropper_->Render(info_, {}), nullptr);
}

TEST_F(CropperRenderTest, TheCropPassCopiesThePixelsUnderTheFrame) {
  // Picture rows count from the top; the insets' y runs upwards.
  struct Case {
    const char* name;
    double left, right, top, bottom;
  };
  // In pixels the cases are 32 by 48 at (0, 0), 32 by 12 at (16, 12) and 56 by 12 at (8, 36). The
  // uneven top and bottom insets would expose a picture cropped upside down.
  for (const Case& c : {Case{"left half", 0.0, 0.5, 0.0, 0.0}, Case{"corner", 0.25, 0.25, 0.25, 0.5},
                        Case{"strip", 0.125, 0.0, 0.75, 0.0}}) {
    SCOPED_TRACE(c.name);
    SetInsets(c.left, c.right, c.top, c.bottom);
    std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {Input()});
    ASSERT_NE(out, nullptr);
    // lround guards against a product such as 31.999 being cut to 31 by the integer conversion.
    const cv::Rect area(int(std::lround(c.left * kCropperRenderWidth)), int(std::lround(c.top * kCropperRenderHeight)),
                        int(std::lround((1 - c.left - c.right) * kCropperRenderWidth)),
                        int(std::lround((1 - c.top - c.bottom) * kCropperRenderHeight)));
    auto stage = cropper_->GetStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_DOUBLE_EQ(stage->outputSize.x.Value(), area.width);
    EXPECT_DOUBLE_EQ(stage->outputSize.y.Value(), area.height);
    EXPECT_NE(stage->preparedFrame, nullptr) << "mode 0 at a right angle prepares the source";
    // One step per channel is allowed for rounding on the way through the GPU.
    EXPECT_LE(MaxDifference(Read(out), source_(area)), 1);
  }
}

TEST_F(CropperRenderTest, AHalfTurnTurnsThePictureUnderTheFrame) {
  cropper_->GetRotateSetting()->SetValue(TimeKey(0.0), Angle(180.0f));
  cropper_->GetModeSetting()->SetValue(TimeKey(0.0), int(CROP_PROCESSING_CROPPED));
  std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {Input()});
  ASSERT_NE(out, nullptr);
  cv::Mat turned;
  // Flip code -1 mirrors both axes, which equals a turn of 180 degrees.
  cv::flip(source_, turned, -1);
  EXPECT_LE(MaxDifference(Read(out), turned), 1);
  // This has to be checked before RenderStage, which takes the stage away.
  EXPECT_EQ(cropper_->GetStage()->preparedFrame, nullptr) << "mode 1 never prepares a frame";
  // The second pass of mode 1 draws its frame over the whole crop-size output.
  std::shared_ptr<VideoFrame> back = cropper_->RenderStage(info_, out);
  ASSERT_NE(back, nullptr);
  EXPECT_LE(MaxDifference(Read(back), turned), 1);
}

TEST_F(CropperRenderTest, EditingPreparesTheVeiledSourceAndPlaceDrawsTheCropBack) {
  SetInsets(0.25, 0.25, 0.25, 0.25);
  cropper_->SetCropEditing(true);
  std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {Input()});
  ASSERT_NE(out, nullptr);
  const cv::Rect area(16, 12, 32, 24);
  // Holding the stage by shared pointer keeps it readable here, although RenderStage clears it
  // from the cropper.
  std::shared_ptr<Cropper::FilterStage> stage = cropper_->GetStage();
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(stage->preparedFrame, nullptr);
  cv::Mat veiled;
  // Scaling by 0.7 dims alpha as well, while the veil is only meant to darken colour; the
  // comparison below therefore leaves alpha out.
  source_.convertTo(veiled, CV_8UC4, 0.7);

  // The second pass draws the cropped frame at its place over the prepared one, the whole
  // source under a 30 per cent black veil.
  std::shared_ptr<VideoFrame> back = cropper_->RenderStage(info_, out);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(cropper_->GetStage(), nullptr);
  EXPECT_LE(MaxDifference(Read(out), source_(area)), 1) << "editing still crops";
  const cv::Mat placed = Read(back);
  ASSERT_EQ(placed.size(), source_.size());
  EXPECT_LE(MaxDifference(placed(area), source_(area)), 1);
  // The smooth draw softens a one-pixel rim around the crop; beyond it lies the veiled source.
  for (const cv::Rect& outside : {cv::Rect(0, 0, 15, 48), cv::Rect(49, 0, 15, 48), cv::Rect(0, 0, 64, 11)}) {
    EXPECT_LE(MaxDifference(placed(outside), veiled(outside), false), 2) << outside;
  }
  // The stage was taken: a second call passes its frame through.
  std::shared_ptr<VideoFrame> again = cropper_->RenderStage(info_, out);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Size().x.Value(), 32);
}

TEST_F(CropperRenderTest, PlaceModeAtRotationZeroKeepsTheSourceColoursTransparentAroundTheCrop) {
  SetInsets(0.25, 0.25, 0.25, 0.25);
  std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {Input()});
  ASSERT_NE(out, nullptr);
  // No mode is set, so this runs in mode 0, and without editing the surroundings are cleared
  // instead of veiled.
  ASSERT_NE(cropper_->GetStage()->preparedFrame, nullptr);
  std::shared_ptr<VideoFrame> back = cropper_->RenderStage(info_, out);
  ASSERT_NE(back, nullptr);
  const cv::Mat placed = Read(back);
  const cv::Rect area(16, 12, 32, 24);
  EXPECT_LE(MaxDifference(placed(area), source_(area)), 1);
  EXPECT_EQ(placed.at<cv::Vec4b>(0, 0)[3], 0) << "outside the crop the prepared frame is transparent";

  // An unknown mode consumes the stage and passes the frame through.
  cropper_->GetModeSetting()->SetValue(TimeKey(0.0), 3);
  out = cropper_->Render(info_, {Input()});
  ASSERT_NE(out, nullptr);
  std::shared_ptr<VideoFrame> through = cropper_->RenderStage(info_, out);
  ASSERT_NE(through, nullptr);
  // The width of 32 is that of the crop; a frame placed back on the source would be 64 wide.
  EXPECT_EQ(through->Size().x.Value(), 32);
  EXPECT_EQ(cropper_->GetStage(), nullptr);
}

TEST_F(CropperRenderTest, CentredModeWithTheCropCentreOnAnEdgeDrawsNothingInvalid) {
  // Left 0 and right 1 put an empty frame on the left edge: its centre x is 0.
  SetInsets(0.0, 1.0, 0.0, 0.0);
  // Centred mode has to work with a centre at x = 0, where a division by the distance to the
  // nearest edge would break down.
  cropper_->GetModeSetting()->SetValue(TimeKey(0.0), int(CROP_PROCESSING_CENTERED));
  std::shared_ptr<MediaFrame> input = Input();
  std::shared_ptr<VideoFrame> out = cropper_->Render(info_, {input});
  ASSERT_NE(out, nullptr);
  std::shared_ptr<Cropper::FilterStage> stage = cropper_->GetStage();
  ASSERT_NE(stage, nullptr);
  EXPECT_DOUBLE_EQ(stage->centre.x.Value(), 0.0);
  // The empty crop is widened to one pixel so that there is a texture to render into, and the size
  // follows as 1 / 64.
  EXPECT_DOUBLE_EQ(stage->outputSize.x.Value(), 1.0);
  EXPECT_DOUBLE_EQ(stage->size.x.Value(), 1.0 / kCropperRenderWidth);
  ASSERT_NE(stage->preparedFrame, nullptr);
  const cv::Mat prepared = Read(stage->preparedFrame);
  cv::Mat clear(kCropperRenderHeight, kCropperRenderWidth, CV_8UC4, cv::Scalar::all(0));
  // Alpha is compared too, so the prepared frame must be fully transparent black.
  EXPECT_EQ(MaxDifference(prepared, clear), 0);
}

}  // namespace
