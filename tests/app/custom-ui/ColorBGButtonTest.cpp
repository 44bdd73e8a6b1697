/*
 * Checks the fills, outlines, title colours and shapes of the mouse-over buttons by sending them
 * pointer events and reading pixels back from a transparent picture. Each test sets colours or
 * radii, moves the button into a state with enter, press, release or leave, and then compares the
 * stored colour, the painted one or both. Pixel positions count from the top left, while the arrow
 * path is tested with y going up. Some values are read only after painting, so the order of the
 * lines matters.
 */
#include "custom-ui/MouseOverButton.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QGuiApplication>
#include <QTest>

#include "ControlTestSupport.h"
#include "Utilities/ZTAssets.h"

namespace {

using controltest::Enter;
using controltest::Leave;

// Buttons that track only while the application is active live in the active window.
struct ActiveWindow {
  // The wait gives up after a timeout, so tests assert the flag before they rely on pointer-over
  // colours.
  ActiveWindow() {
    top.resize(120, 60);
    top.show();
    top.activateWindow();
    active = QTest::qWaitForWindowActive(&top);
  }
  QWidget top;
  bool active = false;
};

// Without a focus policy, the simulated clicks do not give the button the keyboard focus.
template <class Button>
void Prepare(Button& b, QSize size) {
  b.setAttribute(Qt::WA_TranslucentBackground);
  b.setFocusPolicy(Qt::NoFocus);
  b.resize(size);
}

// An unset colour means no change: with only the normal red set, entering and pressing both leave
// red. Once green and blue are set, the same events show them.
TEST(MouseOverColorBGButtonTest, FillFollowsPointerAndPressAndUnsetColoursKeepTheCurrentOne) {
  MouseOverColorBGButton button;
  Prepare(button, {40, 20});
  button.setNorBGColor(Qt::red);
  button.awakeFromNib();
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 10), QColor(Qt::red));
  Enter(button);  // no pointer-over colour
  EXPECT_EQ(button.privColor(), QColor(Qt::red));
  QTest::mousePress(&button, Qt::LeftButton);  // no pressed colour
  EXPECT_EQ(button.privColor(), QColor(Qt::red));
  QTest::mouseRelease(&button, Qt::LeftButton);
  button.setOnBGColor(Qt::green);
  button.setDownBGColor(Qt::blue);
  Enter(button);
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 10), QColor(Qt::green));
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 10), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton);
  // Release goes back to the normal colour even though no leave event was sent, so the next step
  // has to enter again.
  EXPECT_EQ(button.privColor(), QColor(Qt::red));
  Enter(button);
  Leave(button);
  EXPECT_EQ(button.privColor(), QColor(Qt::red));
}

TEST(ArrowMouseOverButtonTest, DirectionsOutsideOneToFourDrawThePlainFill) {
  for (int direction : {0, 5}) {
    ArrowMouseOverButton button;
    Prepare(button, {40, 20});
    button.setNorBGColor(Qt::red);
    button.setDirection(direction);
    button.awakeFromNib();
    EXPECT_TRUE(button.inherits());
    const QImage picture = controltest::Paint(button);
    // The flag is true after awakeFromNib and false once the button has painted, so it has to be
    // read on both sides of Paint.
    EXPECT_FALSE(button.inherits());
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::red)) << direction;  // an arrow leaves the corners empty
  }
  // Pointing left: the tip at the left middle, the left corners empty, square corners at maxX.
  ArrowMouseOverButton left;
  Prepare(left, {40, 20});
  left.setNorBGColor(Qt::red);
  left.setDirection(1);
  left.awakeFromNib();
  // With direction 1, the left edge is filled only around mid-height: in a button 20 high, row 10
  // is red at x 1 while row 1 is empty.
  const QImage picture = controltest::Paint(left);
  EXPECT_EQ(picture.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(1, 10), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(39, 0), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(39, 19), QColor(Qt::red));
  // Pointing up (upward y): the top corners are empty, the bottom ones full.
  const QPainterPath up = ArrowMouseOverButton::ArrowPath(QRectF(0, 0, 40, 20), 2, 0);
  EXPECT_TRUE(up.contains(QPointF(1, 1)));
  EXPECT_FALSE(up.contains(QPointF(1, 19)));
}

TEST(ColorBGButtonTest, OneRoundedSideIsClampedToHalfTheHeightAndStoredBack) {
  ColorBGButton button;
  Prepare(button, {40, 12});
  button.setBgColor(Qt::red);
  button.setLeftCornerRadius(10);
  const QImage picture = controltest::Paint(button);
  // Half of the 12-point height is 6, so the 10 that was set reads back as 6 after painting. The
  // centre of pixel (2, 2) is about 4.9 from the curve's centre at (6, 6), hence inside the fill.
  EXPECT_EQ(button.leftCornerRadius(), 6);
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::red));  // a radius of 10 would leave this empty
  EXPECT_EQ(picture.pixelColor(39, 0), QColor(Qt::red));  // the right side is square
}

TEST(ColorBGButtonTest, BothSidesUseTheSmallerRadiusAndPressOrDisableFades) {
  ColorBGButton button;
  Prepare(button, {40, 20});
  button.setBgColor(Qt::red);
  button.setLeftCornerRadius(4);
  button.setRightCornerRadius(8);
  QImage picture = controltest::Paint(button);
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  // With radius 4 the pixel's outer corner is 2.8 from the curve's centre, so the pixel is fully
  // covered. With radius 8 that distance would be 8.5, and the alpha would fall below 255.
  EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 255);    // radius 4, not 8, at the right too
  EXPECT_EQ(picture.pixelColor(37, 2).alpha(), 255);
  // Using the smaller radius for both sides does not overwrite the larger one that was set.
  EXPECT_EQ(button.rightCornerRadius(), 8);
  QTest::mousePress(&button, Qt::LeftButton);
  // The fade multiplies the fill's alpha: 0.6 when pressed and 0.4 when disabled. The tolerance
  // absorbs rounding to 8-bit channels.
  EXPECT_NEAR(controltest::Paint(button).pixelColor(20, 10).alphaF(), 0.6, 0.01);
  QTest::mouseRelease(&button, Qt::LeftButton);
  button.setEnabled(false);
  EXPECT_NEAR(controltest::Paint(button).pixelColor(20, 10).alphaF(), 0.4, 0.01);
}

TEST(MouseOverTitledColorBGButtonTest, PointerColoursOnlyWhileTheApplicationIsActive) {
  MouseOverTitledColorBGButton button;
  Prepare(button, {40, 20});
  button.setBgColor(Qt::red);
  button.setHoverColor(Qt::green);
  button.setDownColor(Qt::blue);
  button.setBorderColor(Qt::white);
  button.awakeFromNib();
  // Whether the application is already active depends on the surroundings, so the inactive case is
  // checked only when it really holds.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
    Enter(button);  // mask 0x41: no hooks while another application is in front
    EXPECT_EQ(button.bgColor(), QColor(Qt::red));
  }
  ActiveWindow window;
  ASSERT_TRUE(window.active);
  button.setParent(&window.top);
  Enter(button);
  EXPECT_EQ(button.bgColor(), QColor(Qt::green));
  EXPECT_EQ(button.borderColor(), QColor(Qt::white));  // no pointer-over outline: kept
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_NEAR(controltest::Paint(button).pixelColor(20, 10).alphaF(), 0.6, 0.01);  // the pressed fill, faded
  // The stored colour is the plain blue; the fade seen in the picture is applied only in painting.
  EXPECT_EQ(button.bgColor(), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton);
  // Release restores the normal fill, not the pointer-over one, although the pointer has not left.
  EXPECT_EQ(button.bgColor(), QColor(Qt::red));
  Leave(button);
  EXPECT_EQ(button.bgColor(), QColor(Qt::red));
  // The window was declared after the button and is destroyed before it. A parent widget deletes
  // its children, which would be fatal for a button on the stack.
  button.setParent(nullptr);  // the window goes first
}

TEST(TitledColorBGMouseOverbuttonTest, RadiusClampsToHalfTheInsetHeight) {
  TitledColorBGMouseOverbutton button;
  Prepare(button, {60, 22});
  button.setNorBGColor(Qt::red);
  button.setCornerRadius(20);
  const QImage picture = controltest::Paint(button);
  // The height of 22 less 1 point at each side leaves 20, so a radius of 20 is cut to 10. The
  // curve's centre is then (11, 11), and pixel (2, 2) lies more than 11 points from it.
  EXPECT_EQ(button.cornerRadius(), 10);
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);   // outside the 1-point inset
  EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 0);   // inside the corner's curve
  EXPECT_EQ(picture.pixelColor(13, 1), QColor(Qt::red));  // the straight top edge starts at 1 + 10
  EXPECT_EQ(picture.pixelColor(30, 11), QColor(Qt::red));
}

TEST(TitledColorBGMouseOverbuttonTest, FillAndTitleFollowTheFourStatesAndDisabledKeepsItsOwn) {
  ActiveWindow window;
  ASSERT_TRUE(window.active);
  // Declared after the window, the button is destroyed first and leaves its parent by itself, so
  // it needs no detaching at the end.
  TitledColorBGMouseOverbutton button(&window.top);
  Prepare(button, {60, 22});
  button.setTitle(QStringLiteral("Export"));
  button.setNorBGColor(Qt::red);
  button.setOnBGColor(Qt::green);
  button.setDownBGColor(Qt::blue);
  button.setDisBGColor(Qt::gray);
  button.setNorTitleColor(Qt::white);
  button.setOnTitleColor(Qt::yellow);
  button.setDownTitleColor(Qt::cyan);
  button.setDisTitleColor(Qt::darkGray);
  button.awakeFromNib();
  QCoreApplication::processEvents();  // the first title colour arrives on the next turn
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));
  Enter(button);
  // The fill is sampled near the corner, where the title is less likely to cover it than in the
  // middle.
  EXPECT_EQ(controltest::Paint(button).pixelColor(3, 3), QColor(Qt::green));
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::yellow));
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(controltest::Paint(button).pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::cyan));
  QTest::mouseRelease(&button, Qt::LeftButton);
  // Here release returns to the pointer-over title colour, because the pointer is still taken to
  // be inside.
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::yellow));
  button.setEnabled(false);
  QCoreApplication::processEvents();
  // Pointer events on a disabled button must not replace the disabled fill and title colour.
  Enter(button);
  Leave(button);
  EXPECT_EQ(controltest::Paint(button).pixelColor(3, 3), QColor(Qt::gray));
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::darkGray));
}

TEST(ColoredBGMouseOverButtonTest, AClickLeavesTheNormalFillUntilThePointerComesBack) {
  ColoredBGMouseOverButton button;
  Prepare(button, {40, 20});
  button.setBgColor(Qt::red);
  button.setOnBGColor(Qt::green);
  button.setDownBGColor(Qt::blue);
  // These two classes react to the pointer without awakeFromNib and without an active window.
  Enter(button);
  EXPECT_EQ(button.currentFill(), QColor(Qt::green));
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 10), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(button.currentFill(), QColor(Qt::red));
  EXPECT_EQ(controltest::Paint(button).pixelColor(0, 10).alpha(), 0);  // inset by 1.5

  ColoredBorderMouseOverButton border;
  Prepare(border, {40, 20});
  border.setBorderColor(Qt::red);
  Enter(border);  // no pointer-over outline: kept
  EXPECT_EQ(border.currentBorder(), QColor(Qt::red));
  border.setDownBorderColor(Qt::blue);
  QTest::mousePress(&border, Qt::LeftButton);
  EXPECT_EQ(border.currentBorder(), QColor(Qt::blue));
  QTest::mouseRelease(&border, Qt::LeftButton);
  EXPECT_EQ(border.currentBorder(), QColor(Qt::red));
  const QImage picture = controltest::Paint(border);
  // Only a lower bound is checked, since a thin antialiased line may cover the pixel in part. The
  // middle must stay empty: this class draws an outline and no fill.
  EXPECT_GT(picture.pixelColor(20, 2).alpha(), 100);  // the outline's top at y 2.5
  EXPECT_EQ(picture.pixelColor(20, 10).alpha(), 0);
}

TEST(BackgroundMouseOverButtonTest, PlateOnlyWhenBorderedWithTheNamedDefaults) {
  BackgroundMouseOverButton button;
  Prepare(button, {40, 30});
  EXPECT_EQ(button.cornerRadius(), 8.0);
  EXPECT_EQ(button.fillColor(), ZTNamedColor(QStringLiteral("BackgroundMouseOverButtonDefaultBG")));
  // Without this check the comparison above would also pass if the named colour were missing and
  // both sides were invalid.
  EXPECT_TRUE(button.fillColor().isValid());
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 15).alpha(), 0);
  button.setEnableBordered(true);
  EXPECT_EQ(controltest::Paint(button).pixelColor(20, 15), button.fillColor());
}

}  // namespace
