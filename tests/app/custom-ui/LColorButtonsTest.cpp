/*
 * Drives the pull-down, bordered, state, swatch, gradient and colour well buttons through pointer
 * events, enabled changes and setters, then reads back their current arrow, colours or painted
 * pixels. The tests that call awakeFromNib do so after setting the colours and images and before
 * the first check. Translucent widgets are used where a test must tell an unpainted pixel, alpha
 * 0, from a painted one.
 */
#include "ControlTestSupport.h"
#include "custom-ui/LColorButtons.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "Utilities/ZTAssets.h"

namespace {

using controltest::Enter;
using controltest::Filled;
using controltest::Leave;

TEST(LPPUButtonTest, ArrowFollowsPointerAndEnabledStateAndTheImageIsFitted) {
  LPPUButton button;
  button.resize(120, 20);
  const QImage nor = Filled(Qt::gray), on = Filled(Qt::white), down = Filled(Qt::blue), dis = Filled(Qt::black);
  button.setPullDownNorImage(nor);
  button.pullDownOnImage = on;
  button.pullDownDownImage = down;
  button.pullDownDisImage = dis;
  button.awakeFromNib();
  EXPECT_EQ(button.currentArrow(), nor);
  Enter(button);
  EXPECT_EQ(button.currentArrow(), on);
  Leave(button);
  EXPECT_EQ(button.currentArrow(), nor);
  button.setEnabled(false);
  EXPECT_EQ(button.currentArrow(), dis);
  QTest::mousePress(&button, Qt::LeftButton);  // disabled: the arrow stays
  EXPECT_EQ(button.currentArrow(), dis);
  // Width is capped at 34 and height at 17, each on its own, so 50 x 10 becomes 34 x 10. The
  // result is centred on x 20 and on half the height: (20 - 10) / 2 = 5, and (20 - 17) / 2 = 1.5.
  EXPECT_EQ(LPPUButton::ImageRect({50, 10}, 20), QRectF(3, 5, 34, 10));
  EXPECT_EQ(LPPUButton::ImageRect({16, 24}, 20), QRectF(12, 1.5, 16, 17));
}

TEST(LPPUButtonTest, EmptyTitleWithoutSelectionAndTheChosenItemIsChecked) {
  LPPUButton button;
  button.resize(120, 20);
  button.setBackgroundColor(Qt::darkBlue);
  EXPECT_EQ(controltest::Paint(button).pixelColor(60, 10), QColor(Qt::darkBlue));  // no item: no title
  button.addItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
  button.setCurrentIndex(1);
  // The picture is dropped; the check marks are read after the button has drawn itself.
  controltest::Paint(button);
  EXPECT_EQ(button.itemData(1, Qt::CheckStateRole).toInt(), int(Qt::Checked));
  EXPECT_EQ(button.itemData(0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST(LColorBorderButtonTest, BorderAndTitleFollowTheHooks) {
  LColorBorderButton button;
  button.resize(60, 20);
  button.setTitle(QStringLiteral("Apply"));
  button.borderColorNor = Qt::gray;
  button.titleColorNor = Qt::lightGray;
  button.titleColorOn = Qt::white;
  button.borderColorDis = Qt::darkGray;
  button.titleColorDis = Qt::darkGray;
  button.awakeFromNib();
  struct Hooks : LColorBorderButton {
    using LColorBorderButton::handleMouseEnter;
    using LColorBorderButton::handleMouseUp;
  };
  static_cast<Hooks&>(button).handleMouseEnter(nullptr);  // no pointer-over border: kept
  EXPECT_EQ(button.currentBorder(), QColor(Qt::gray));
  // The title does have a pointer-over colour and changes, though the border stays: each colour is
  // looked up on its own.
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));
  button.setEnabled(false);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::darkGray));
  // Releasing the mouse while the button is disabled must not bring the normal border back.
  static_cast<Hooks&>(button).handleMouseUp();
  EXPECT_EQ(button.currentBorder(), QColor(Qt::darkGray));
  EXPECT_EQ(controltest::Paint(button).pixelColor(1, 10).rgb(), QColor(Qt::darkGray).rgb());  // a half-covered line
}

TEST(StateButtonsTest, ClicksToggleAndTheLooksFollowTheState) {
  LStateButton state;
  state.setAttribute(Qt::WA_TranslucentBackground);
  state.setFocusPolicy(Qt::NoFocus);
  state.resize(40, 20);
  state.borderColor = Qt::red;
  // The state starts at 0, where the middle stays unpainted; one click makes it 1.
  EXPECT_EQ(controltest::Paint(state).pixelColor(20, 10).alpha(), 0);
  QTest::mouseClick(&state, Qt::LeftButton);
  EXPECT_EQ(state.state(), 1);
  EXPECT_EQ(controltest::Paint(state).pixelColor(20, 3), QColor(Qt::red));

  LLineStateButton line;
  line.setAttribute(Qt::WA_TranslucentBackground);
  line.setFocusPolicy(Qt::NoFocus);
  line.resize(40, 20);
  line.stateLinePosition = LLineStateButton::kBottom;
  EXPECT_EQ(controltest::Paint(line).pixelColor(20, 19).alpha(), 0);
  line.setState(1);
  QImage picture = controltest::Paint(line);
  // No line colour was set, so this is the default; the top row stays empty because the line lies
  // on the chosen edge alone.
  EXPECT_EQ(picture.pixelColor(20, 19), ZTSystemRedColor());
  EXPECT_EQ(picture.pixelColor(20, 0).alpha(), 0);

  LRGBButton rgb;
  rgb.setAttribute(Qt::WA_TranslucentBackground);
  rgb.setFocusPolicy(Qt::NoFocus);
  rgb.resize(40, 20);
  rgb.mainColor = Qt::green;
  EXPECT_EQ(controltest::Paint(rgb).pixelColor(20, 10).alpha(), 0);  // off: outlined only
  EXPECT_EQ(controltest::Paint(rgb).pixelColor(20, 1).rgb(), QColor(Qt::green).rgb());
  rgb.setState(-1);  // any non-zero state is on
  EXPECT_EQ(controltest::Paint(rgb).pixelColor(5, 10), QColor(Qt::green));
}

TEST(SwatchButtonTest, PackedColourAndAFaintFillKeptUntilTheColourIsSetAgain) {
  LGCGradientPoint red{QColor(Qt::red), 0};
  EXPECT_EQ(red.c_color(), 0xFFFF0000u);
  LGCGradientPoint half{QColor::fromRgbF(0, 0.5f, 1, 0.5f), 0};
  // Packed as alpha, red, green, blue, one byte each. Half is cut down, not rounded: 0.5 x 255 =
  // 127.5 gives 0x7F for alpha and green.
  EXPECT_EQ(half.c_color(), 0x7F007FFFu);

  LPureColorButton swatch;
  swatch.setAttribute(Qt::WA_TranslucentBackground);
  swatch.setFocusPolicy(Qt::NoFocus);
  swatch.resize(20, 20);
  swatch.enableBorded = true;
  swatch.setEnabled(false);
  // Set while disabled, the colour shows at a tenth of its opacity. Enabling turns the border
  // white but leaves the fill faint; it takes another setPureColor on the enabled button to make
  // it opaque.
  swatch.setPureColor(Qt::red);
  QImage picture = controltest::Paint(swatch);
  EXPECT_NEAR(picture.pixelColor(10, 10).alphaF(), 0.1, 0.01);
  EXPECT_EQ(picture.pixelColor(0, 10).rgb(), QColor::fromRgbF(0.302f, 0.302f, 0.302f).rgb());
  swatch.setEnabled(true);
  picture = controltest::Paint(swatch);
  EXPECT_EQ(picture.pixelColor(0, 10), QColor(Qt::white));
  EXPECT_NEAR(picture.pixelColor(10, 10).alphaF(), 0.1, 0.01);
  swatch.setPureColor(Qt::red);
  EXPECT_EQ(controltest::Paint(swatch).pixelColor(10, 10), QColor(Qt::red));

  LGradientButton gradient;
  gradient.resize(40, 10);
  // Black at 0 and white at 1 run left to right by default; 180 degrees swaps the ends.
  gradient.setGradients({{QColor(Qt::black), 0}, {QColor(Qt::white), 1}});
  picture = controltest::Paint(gradient);
  EXPECT_LT(picture.pixelColor(1, 5).red(), picture.pixelColor(38, 5).red());
  gradient.setGradientAngle(180);
  picture = controltest::Paint(gradient);
  EXPECT_GT(picture.pixelColor(1, 5).red(), picture.pixelColor(38, 5).red());
}

TEST(ColorWellPopupTest, SwatchShowsTheCurrentColour) {
  ColorWellPopup popup;
  popup.resize(60, 24);
  EXPECT_EQ(popup.currentColor(), QColor(Qt::black));
  popup.setCurrentWellColor(Qt::red);
  EXPECT_EQ(popup.currentColor(), QColor(Qt::red));
  popup.setFocusPolicy(Qt::NoFocus);
  // x 15 lies in the left half of the 60 wide button, on the swatch.
  EXPECT_EQ(controltest::Paint(popup).pixelColor(15, 12), QColor(Qt::red));
}

}  // namespace
