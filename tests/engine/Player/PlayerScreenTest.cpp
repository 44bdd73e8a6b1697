// The player's screen set: activity by comparison mode, side-by-side view sizes, and pans
// applied to every viewport.

#include "Player/PlayerScreen.h"

#include <memory>

#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "ScreenTestSupport.h"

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
  for (ScreenType type : {ScreenType::Split, ScreenType::Processed, ScreenType::Primitive}) {
    ValueKey scale;
    PairF offset;
    screens_->Screen(type).GetViewport().GetScale(scale, offset);
    EXPECT_TRUE(offset == PairF(20, 30)) << static_cast<int>(type);
  }
  EXPECT_FALSE(screens_->SetHDR(true));
  EXPECT_FALSE(screens_->IsHDR());
}

}  // namespace
