/*
 * Exercises a family of state-driven buttons by giving them solid-colour images, borders and
 * titles, changing state, enabled flag or pointer, and comparing what they then report or paint.
 * Where a test calls awakeFromNib, the look is configured first, because that call fixes which
 * images and title belong to the on state. State is 1 for on, 0 for off and -1 for mixed. Pointer
 * events come from the shared Enter and Leave helpers and from QTest, and click counts are read
 * through QSignalSpy. The repeat tests run in real time, so they depend on the event loop being
 * turned.
 */
#include "custom-ui/MouseOverButton.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "ControlTestSupport.h"

namespace {

using controltest::Enter;
using controltest::Filled;
using controltest::Leave;

// Owns a shown top-level window that a button under test can be parented to. Declare it before the
// button, so that the child is destroyed first and the window does not try to delete a stack
// object.
struct SwitchButtonActiveWindow {
  SwitchButtonActiveWindow() {
    top.resize(120, 60);
    top.show();
    top.activateWindow();
    // The wait gives false on a timeout, which lets the test stop at its ASSERT instead of failing
    // later on a hover check.
    active = QTest::qWaitForWindowActive(&top);
  }
  QWidget top;
  bool active = false;
};

// awakeFromNib captures the image, mouse-over image and title as the on look. The off look comes
// from its own setters, and its title is empty here because no alternate title was given.
TEST(MouseOverSwitchButtonTest, ConfiguredLookIsOnAndMixedCountsAsOff) {
  MouseOverSwitchButton button;
  const QImage on = Filled(Qt::green), onOver = Filled(Qt::yellow), off = Filled(Qt::red), offOver = Filled(Qt::magenta);
  button.setImage(on);
  button.setMouseoverImage(onOver);
  button.setTitle(QStringLiteral("On"));
  button.setOffStateNormalImage(off);
  button.setOffStateOverImage(offOver);
  button.awakeFromNib();  // no alternate title: the off state has none
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  button.resize(30, 20);
  // Without a position QTest clicks the centre of the widget, (15, 10) here, so the button needs a
  // real size first.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(button.state(), 0);  // a click changes nothing by itself

  // This button has two looks, so -1 selects the off images and the off title.
  button.setState(-1);
  EXPECT_EQ(button.image(), off);
  EXPECT_EQ(button.mouseoverImage(), offOver);
  EXPECT_EQ(button.title(), QString());
  button.setImage(Filled(Qt::blue));  // later changes are not the on state
  // Returning to 1 must bring back the captured green image and not the blue one set while the
  // button was off.
  button.setState(1);
  EXPECT_EQ(button.image(), on);
  EXPECT_EQ(button.normalImage(), on);
  EXPECT_EQ(button.mouseoverImage(), onOver);
  EXPECT_EQ(button.title(), QStringLiteral("On"));
}

// Each of the three states has its own image, but a state's title is replaced only if there is one
// to show. The mixed title is left empty at first, so the title from the previous state stays.
TEST(MixedStateMouseOverSwitchButtonTest, ThreeSetsAndAnEmptyMixedTitleKeepsTheTitle) {
  MixedStateMouseOverSwitchButton button;
  const QImage on = Filled(Qt::green), off = Filled(Qt::red), mixed = Filled(Qt::gray);
  button.setImage(on);
  button.setTitle(QStringLiteral("All"));
  button.setAlternateTitle(QStringLiteral("None"));
  button.setOffStateNormalImage(off);
  button.setMixStateNormalImage(mixed);
  button.awakeFromNib();
  button.setState(0);
  EXPECT_EQ(button.image(), off);
  EXPECT_EQ(button.title(), QStringLiteral("None"));
  // Coming from state 0 the title is "None", and the empty mixed title leaves it there while the
  // image still changes to grey.
  button.setState(-1);
  EXPECT_EQ(button.image(), mixed);
  EXPECT_EQ(button.title(), QStringLiteral("None"));
  button.setMixStateTitle(QStringLiteral("Some"));
  // The state is already -1, so this call must apply the look again even though the value does not
  // change. It also shows that a mixed title set after awakeFromNib is used.
  button.setState(-1);
  EXPECT_EQ(button.title(), QStringLiteral("Some"));
  button.setState(1);
  EXPECT_EQ(button.image(), on);
  EXPECT_EQ(button.title(), QStringLiteral("All"));
}

TEST(MouseOverSimpleSwitchButtonTest, StateChoosesTheImageAndThereIsNoPressedImage) {
  MouseOverSimpleSwitchButton button;
  const QImage off = Filled(Qt::red), on = Filled(Qt::green);
  button.setImage(off);
  button.setAlternateImage(on);
  // Takes the alternate image over as the on image and clears the alternate slot, so the on image
  // no longer appears as a pressed look.
  button.awakeFromNib();
  EXPECT_TRUE(button.alternateImage().isNull());
  button.setState(1);
  EXPECT_EQ(button.image(), on);
  EXPECT_EQ(button.normalImage(), on);
  button.setState(0);
  EXPECT_EQ(button.image(), off);
}

// A click flips the state on release, and the release position decides whether it counts. The
// hover background is shown in the off state; the on background stays as it is under the pointer.
TEST(MultiStateImageBGMouseOverButtonTest, TogglesOnlyWhenReleasedInside) {
  SwitchButtonActiveWindow window;
  ASSERT_TRUE(window.active);
  MultiStateImageBGMouseOverButton button(&window.top);
  button.resize(40, 20);
  const QImage off = Filled(Qt::red), on = Filled(Qt::green), hover = Filled(Qt::yellow);
  button.setOffStateBG(off);
  button.setOnStateBG(on);
  button.setHoverBG(hover);
  button.awakeFromNib();
  Enter(button);
  EXPECT_EQ(button.currentBackground(), hover);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.state(), 1);
  EXPECT_EQ(button.currentBackground(), on);
  Enter(button);
  EXPECT_EQ(button.currentBackground(), on);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  // The button is 40 wide, so x = 60 is past its right edge and the state stays 1.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));  // outside
  EXPECT_EQ(button.state(), 1);
  // A click from the mixed state leads to 0, not to 1.
  button.setState(-1);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.state(), 0);
  // The pointer has to leave before the off background is expected, since an entered button in
  // state 0 shows the hover one.
  Leave(button);
  EXPECT_EQ(button.currentBackground(), off);
}

TEST(ColoredBorderButtonTest, OutlineByStateAndPointer) {
  ColoredBorderButton button;
  button.setAttribute(Qt::WA_TranslucentBackground);
  button.setFocusPolicy(Qt::NoFocus);
  button.resize(40, 20);
  // Renders the button onto a transparent image and samples the middle of its top edge, two pixels
  // down. Passing DrawChildren alone leaves out the window background, so alpha 0 means that the
  // button painted nothing there.
  auto top = [&] {
    QImage picture(button.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    button.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture.pixelColor(20, 2);
  };
  // The on-state colour is a pointer-over variant of borderColor and draws nothing by itself. With
  // both set, red shows at rest and yellow under the pointer; the green channel, 0 against 255,
  // tells them apart.
  button.setOnStateBorderColor(Qt::yellow);
  button.setState(1);
  EXPECT_EQ(top().alpha(), 0);  // on without borderColor: none
  button.setBorderColor(Qt::red);
  EXPECT_EQ(top().red(), 255);
  EXPECT_EQ(top().green(), 0);
  Enter(button);
  EXPECT_EQ(top().green(), 255);  // yellow under the pointer
  Leave(button);
  button.setState(0);
  EXPECT_EQ(top().alpha(), 0);  // off with neither outline nor image
  button.setOffStateBorderColor(Qt::blue);
  EXPECT_EQ(top().blue(), 255);
}

// The press runs as the event loop turns; each case waits real time, as a user holds the button.
struct RepeatCase {
  // Time in milliseconds between the press and the release.
  int holdMs;
  bool releaseInside;
  int expectedClicks;
};

TEST(RepeatActionButtonTest, RepeatsFromOneSecondEveryFifthUntilReleaseWhereverThePointerIs) {
  // Repeats come at 1000 ms and then every 200 ms, and a release inside adds one click. A 900 ms
  // hold gives only the release click, 1; 1100 ms gives one repeat and the release, 2; 1500 ms
  // gives repeats at 1000, 1200 and 1400, and no release click because the pointer is outside, 3.
  for (const RepeatCase& c : {RepeatCase{900, true, 1}, RepeatCase{1100, true, 2}, RepeatCase{1500, false, 3}}) {
    // Each hold ends 100 ms from the nearest repeat: on a machine busy enough to hold the event
    // loop back that long a hold can miss one, so a case gets three tries. A wrong delay or
    // interval misses every time.
    int clicked = -1;
    // The count starts at -1, which matches no case, so the first attempt is sure to run. Every
    // attempt has its own button and spy, so counts do not add up across tries.
    for (int attempt = 0; attempt < 3 && clicked != c.expectedClicks; ++attempt) {
      RepeatActionButton button;
      button.resize(30, 20);
      QSignalSpy clicks(&button, &QAbstractButton::clicked);
      QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
      // Moves out before the hold, so the repeats must go on while the pointer is away from the
      // button.
      if (!c.releaseInside) QTest::mouseMove(&button, QPoint(80, 10));
      QTest::qWait(c.holdMs);
      QTest::mouseRelease(&button, Qt::LeftButton, {}, c.releaseInside ? QPoint(10, 10) : QPoint(80, 10));
      // The wait is longer than one 200 ms interval, so a timer that survived the release would
      // add a click before the count is read.
      QTest::qWait(250);  // nothing fires after the release
      clicked = int(clicks.count());
      EXPECT_EQ(button.timer(), nullptr);
      EXPECT_TRUE(button.mouseUpFlag());
    }
    EXPECT_EQ(clicked, c.expectedClicks) << c.holdMs;
  }
}

// Disabling must drop the timer at once, without waiting for a release. The count of 0 also shows
// that the press itself emits no click.
TEST(RepeatActionButtonTest, DisablingDuringThePressStopsTheRepeats) {
  RepeatActionButton button;
  button.resize(30, 20);
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_NE(button.timer(), nullptr);
  button.setEnabled(false);
  EXPECT_EQ(button.timer(), nullptr);
  EXPECT_EQ(clicks.count(), 0);
}

// The disabled images are used as a pair. With just one of them set, disabling keeps the normal
// images, so the on and off looks never come from different sets.
TEST(EnableDisableButtonTest, ImagePairsFollowTheEnabledStateOnlyWhenComplete) {
  EnableDisableButton button;
  const QImage on = Filled(Qt::green), off = Filled(Qt::red), disOn = Filled(Qt::darkGreen), disOff = Filled(Qt::darkRed);
  button.setImage(off);
  button.setAlternateImage(on);
  button.awakeFromNib();
  button.setDisableOnImage(disOn);
  button.setEnabled(false);  // only one disabled image: kept
  EXPECT_EQ(button.image(), off);
  // Enabled again first, so that the next setEnabled(false) is a real transition with both
  // disabled images in place.
  button.setEnabled(true);
  button.setDisableOffImage(disOff);
  button.setEnabled(false);
  EXPECT_EQ(button.image(), disOff);
  EXPECT_EQ(button.alternateImage(), disOn);
  button.setEnabled(true);
  EXPECT_EQ(button.image(), off);
  EXPECT_EQ(button.alternateImage(), on);
}

TEST(EnableDisableTrackingButtonTest, TitleGreysFollowPointerAndPressOnlyWhileEnabled) {
  EnableDisableTrackingButton button;
  button.resize(40, 20);
  button.setTitle(QStringLiteral("Clear"));
  // Reads one channel, which is enough for a grey. The title colour must be set, since it is
  // dereferenced without a check.
  auto grey = [&] { return button.attributedTitle().colour->red(); };
  EXPECT_EQ(grey(), 178);
  Enter(button);
  EXPECT_EQ(grey(), 255);
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(grey(), 204);
  // The pointer is still inside, so the release goes back to the hover grey 255 and not to the
  // resting 178.
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(grey(), 255);
  Leave(button);
  EXPECT_EQ(grey(), 178);
  button.setEnabled(false);
  EXPECT_EQ(grey(), 76);
  // A full enter, press, release and leave on a disabled button must leave the grey at 76.
  Enter(button);
  QTest::mousePress(&button, Qt::LeftButton);
  QTest::mouseRelease(&button, Qt::LeftButton);
  Leave(button);
  EXPECT_EQ(grey(), 76);
}

}  // namespace
