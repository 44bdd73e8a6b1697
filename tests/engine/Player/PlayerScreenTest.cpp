// The player's screen set: activity by comparison mode, side-by-side view sizes, pans and
// moves applied to every viewport, and the controls switched off on every screen.

#include "Player/PlayerScreen.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "ScreenTestSupport.h"
#include "engine/OpenGL/CropTestSupport.h"

namespace {

class PlayerScreenTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    ScreenEnvironment environment;
    environment.registry = registry_.get();
    screens_ = std::make_unique<PlayerScreen>(environment);
  }
  void TearDown() override {
    screens_.reset();
    GLTest::TearDown();
  }
  std::unique_ptr<PlayerScreen> screens_;
};

constexpr ScreenType kAllScreens[] = {ScreenType::Split, ScreenType::Processed, ScreenType::Primitive};

TEST_F(PlayerScreenTest, ComparisonModeSwitchesScreensAndViewSizes) {
  EXPECT_TRUE(screens_->Screen(ScreenType::Split).IsActive());
  EXPECT_FALSE(screens_->Screen(ScreenType::Processed).IsActive());
  EXPECT_FALSE(screens_->Screen(ScreenType::Primitive).IsActive());
  screentest::View(screens_->GetDevices(0, nullptr))->SetViewSize(64, 48);

  screens_->SetComparisonMode(1);
  EXPECT_FALSE(screens_->Screen(ScreenType::Split).IsActive());
  EXPECT_TRUE(screens_->Screen(ScreenType::Processed).IsActive());
  EXPECT_TRUE(screens_->Screen(ScreenType::Primitive).IsActive());
  EXPECT_TRUE(screens_->Screen(ScreenType::Processed).GetViewport().GetViewSize() == PairF(32, 48));
  EXPECT_TRUE(screens_->Screen(ScreenType::Primitive).GetViewport().GetViewSize() == PairF(32, 48));

  screentest::View(screens_->GetDevices(1, nullptr))->SetViewSize(32, 48);
  screens_->SetComparisonMode(2);  // like 0
  EXPECT_TRUE(screens_->Screen(ScreenType::Split).IsActive());
  EXPECT_FALSE(screens_->Screen(ScreenType::Processed).IsActive());
  EXPECT_TRUE(screens_->Screen(ScreenType::Split).GetViewport().GetViewSize() == PairF(64, 48));
}

TEST_F(PlayerScreenTest, PanOnOneScreenMovesEveryViewportOnce) {
  int changes = 0;
  screens_->SetViewportChangedCallback([&] { ++changes; });
  for (ScreenType type : {ScreenType::Split, ScreenType::Processed, ScreenType::Primitive}) {
    Viewport& viewport = screens_->Screen(type).GetViewport();
    viewport.SetViewSize(PairF(100, 100));
    viewport.SetFrameSize(PairF(400, 400), true);
  }
  changes = 0;
  screens_->Screen(ScreenType::Processed).GetController()->PanView(PairF(20, 30));
  EXPECT_EQ(changes, 1);
  auto expectOffsets = [&](PairF expected) {
    for (ScreenType type : kAllScreens) {
      ValueKey scale;
      PairF offset;
      screens_->Screen(type).GetViewport().GetScale(scale, offset);
      EXPECT_TRUE(offset == expected) << static_cast<int>(type) << ": " << offset.x.Value() << ", "
                                      << offset.y.Value();
    }
  };
  expectOffsets(PairF(20, 30));
  screens_->MoveViewports(PairF(15, -10));
  expectOffsets(PairF(35, 20));
  EXPECT_FALSE(screens_->SetHDR(true));
  EXPECT_FALSE(screens_->IsHDR());
}

// The player's crop editing makes the crop control current on a screen's controller; switched
// off, the controls of every screen neither draw nor edit.
TEST_F(PlayerScreenTest, ControlsSwitchedOffOnEveryScreenNeitherDrawNorEdit) {
  using screentest::Near;
  const screentest::Pixel lineColour{255, 219, 0, 255};
  for (ScreenType type : kAllScreens) {
    screentest::View(screens_->Screen(type).CurrentDevice())->SetViewSize(64, 48);
    Viewport& viewport = screens_->Screen(type).GetViewport();
    viewport.SetViewSize(PairF(64, 48));
    viewport.SetFrameSize(PairF(64, 48), true);
  }
  auto split = std::dynamic_pointer_cast<SplitEffect>(screens_->Screen(ScreenType::Split).GetSplitEffect());
  ASSERT_NE(split, nullptr);
  split->GetEnableSetting()->SetValue(TimeKey(0.0), true);
  auto key = std::make_shared<Block>(nullptr, BlockAttribute::Create(nullptr, TimeKey(4000.0), true, {}));
  // Row 2 of the split screen, away from the handle: the split line's columns.
  auto lineColumns = [&] {
    ScreenFrame frame(key, PairF(64, 48));
    frame.sourceFrame = screentest::SolidFrame(64, 48, {255, 0, 0, 255});
    frame.resultFrame = screentest::SolidFrame(64, 48, {0, 0, 255, 255});
    frame.wait = true;
    screens_->Render(frame);
    const screentest::ViewPixels pixels(screentest::View(screens_->GetDevices(0, nullptr)));
    int columns = 0;
    for (int x = 0; x < 64; ++x) columns += Near(pixels.At(x, 2), lineColour) ? 1 : 0;
    return columns;
  };
  EXPECT_EQ(lineColumns(), 1);
  screens_->SetControlsEnabled(false);
  EXPECT_EQ(lineColumns(), 0);
  screens_->SetControlsEnabled(true);
  EXPECT_EQ(lineColumns(), 1);

  struct Edited {
    AttachedCropper made;
    std::shared_ptr<Block> block;
  };
  std::vector<Edited> edited;
  for (ScreenType type : kAllScreens) {
    AttachedCropper made = MakeCropper(64, 48);
    made.cropper->SetEnabled(true, TimeKey(0.0));
    auto block = std::make_shared<Block>(nullptr, BlockAttribute::Create(nullptr, TimeKey(4000.0), true,
                                                                         {made.attribute}));
    screens_->Screen(type).GetController()->SetCurrentEffect(made.cropper, block);
    edited.push_back({made, block});
  }
  // The right edge handle dragged from x to x - 0.25 through the screen's view.
  auto dragRightEdge = [&](ScreenType type, double x) {
    GLDevice* device = screens_->Screen(type).CurrentDevice();
    device->OnMousePress(PairF(x, 0.5), 1, 0);
    device->OnMouseMove(PairF(x - 0.25, 0.5), 1, 0);
    device->OnMouseRelease(PairF(x - 0.25, 0.5), 1, 0);
  };
  // Each crop's width in percent of the picture.
  auto widths = [&] {
    std::vector<long> result;
    for (const Edited& e : edited) result.push_back(std::lround(CropRect(*e.made.cropper).size.x.Value() * 100));
    return result;
  };
  const std::vector<long> whole{100, 100, 100}, cropped{75, 75, 75};

  // A drag the crop control refuses pans the picture instead: the viewport control stays on.
  auto expectRefusedAndPanned = [&](const char* what) {
    for (ScreenType type : kAllScreens) dragRightEdge(type, 1.0);
    EXPECT_EQ(widths(), whole) << what;
    ValueKey scale;
    PairF offset;
    screens_->CurrentViewport().GetScale(scale, offset);
    EXPECT_NE(offset.x.Value(), 0.0) << what;
    screens_->SetViewportOffset(PairF(0, 0));
  };
  screens_->SetShowControls(false);
  expectRefusedAndPanned("hidden");
  screens_->SetShowControls(true);
  screens_->SetControlsEnabled(false);
  expectRefusedAndPanned("disabled");
  screens_->SetControlsEnabled(true);
  for (ScreenType type : kAllScreens) dragRightEdge(type, 1.0);
  EXPECT_EQ(widths(), cropped);
}

}  // namespace
