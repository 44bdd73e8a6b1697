/*
 * Tests the button family: image swaps on hover, press and disabling, the order of the press and
 * hover hooks, title styling, tool tips and gradient painting. Enter and Leave act on a button
 * directly, so the real pointer position plays no part. Hover images change only inside the active
 * window, which is why the image test first shows and activates a real one, whereas callbacks and
 * title colours are tested without it.
 */
#include "custom-ui/MouseOverButton.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ControlTestSupport.h"
#include "custom-ui/JTooltipController.h"

namespace {

using controltest::Enter;
using controltest::Filled;
using controltest::Leave;

// The window that holds the button is made the active one: only there does hovering change images.
struct Window {
  Window() {
    top.resize(120, 60);
    top.show();
    top.activateWindow();
    // Activation is asynchronous, so the result is kept for the test to assert before it relies on
    // hover images.
    active = QTest::qWaitForWindowActive(&top);
  }
  QWidget top;
  bool active = false;
};

TEST(MouseOverButtonTest, ImagesFollowPointerAndEnabledState) {
  Window window;
  ASSERT_TRUE(window.active);
  const QImage normal = Filled(Qt::red), over = Filled(Qt::green), disabled = Filled(Qt::gray);
  // As a child of the active window the button qualifies for hover images without being shown
  // itself.
  MouseOverButton button(&window.top);
  button.setImage(normal);
  button.setMouseoverImage(over);
  int entered = 0, exited = 0;
  button.setEnteredBlock([&](MouseOverButton*) { ++entered; });
  button.setExitedBlock([&](MouseOverButton*) { ++exited; });

  Enter(button);
  EXPECT_EQ(button.image(), over);
  const QImage replaced = Filled(Qt::blue);
  button.setImage(replaced);  // shown at once, over the pointer-over image
  EXPECT_EQ(button.image(), replaced);
  // The image set while hovering has also become the normal one, so leaving shows it and not the
  // red one.
  Leave(button);
  EXPECT_EQ(button.image(), replaced);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(exited, 1);

  button.setEnabled(false);  // no disabled image: the image stays
  EXPECT_EQ(button.image(), replaced);
  button.setDisStateImage(disabled);
  button.setEnabled(true);
  button.setEnabled(false);
  EXPECT_EQ(button.image(), disabled);
  Enter(button);  // disabled: no pointer-over image, the callback still runs
  EXPECT_EQ(button.image(), disabled);
  EXPECT_EQ(entered, 2);
  button.setEnabled(true);
  // The pointer entered and has not left, yet enabling brings back the normal image, not the
  // pointer-over one.
  EXPECT_EQ(button.image(), replaced);
}

TEST(MouseOverButtonTest, OutsideTheActiveWindowHoverRunsTheCallbackOnly) {
  MouseOverButton button;  // never shown: not in the active window
  button.setImage(Filled(Qt::red));
  button.setMouseoverImage(Filled(Qt::green));
  int entered = 0;
  button.setEnteredBlock([&](MouseOverButton*) { ++entered; });
  Enter(button);
  EXPECT_EQ(button.image(), button.normalImage());
  EXPECT_EQ(entered, 1);
}

// Counts the hooks of the bare button, which installs no pointer tracking.
class HookButton : public TrackingButton {
 public:
  using TrackingButton::TrackingButton;
  // Zero means no tracking; public so that a test can switch tracking on after construction.
  unsigned options = 0;
  // One list for hooks and signal alike, so their relative order can be compared.
  std::vector<std::string> calls;

 protected:
  unsigned trackingOptions() const override { return options; }
  void handleMouseEnter(QEvent*) override { calls.push_back("enter"); }
  void handleMouseExit(QEvent*) override { calls.push_back("exit"); }
  void handleMouseDown() override { calls.push_back("down"); }
  void handleMouseUp() override { calls.push_back("up"); }
};

TEST(TrackingButtonTest, HooksFollowTheTrackingMaskAndBracketThePress) {
  HookButton button;
  button.resize(40, 20);
  QObject::connect(&button, &QAbstractButton::clicked, [&] { button.calls.push_back("clicked"); });
  Enter(button);
  Leave(button);
  QTest::mouseClick(&button, Qt::LeftButton);
  // The enter and leave before the click left no trace because the mask is 0; the press hooks do
  // not depend on it. The up hook runs after clicked, so a click handler still sees the button
  // before its release hook.
  EXPECT_EQ(button.calls, (std::vector<std::string>{"down", "clicked", "up"}));
  button.calls.clear();
  // Takes effect without rebuilding the button, which means the mask is consulted as events
  // arrive.
  button.options = 0x181;
  Enter(button);
  Leave(button);
  EXPECT_EQ(button.calls, (std::vector<std::string>{"enter", "exit"}));
}

TEST(TrackingButtonTest, TitleStylingIndentsLeftTitlesAndKeepsWhatIsNotGiven) {
  TrackingButton button;
  button.setupTitle(QStringLiteral("Centred"), QColor(Qt::red));
  EXPECT_EQ(button.attributedTitle().firstLineIndent, 0);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::red));
  button.setAlignment(Qt::AlignLeft);
  ZTAttributedTitle own = ZTAttributedTitle::Plain(QStringLiteral("Left"));
  own.colour = QColor(Qt::blue);
  QFont big;
  big.setPixelSize(20);
  own.font = big;
  // Neither a colour nor a font is passed, so the title's own blue and 20-pixel font must survive;
  // the left alignment set earlier adds the indent of 5.
  button.setupAttributedTitle(own, std::nullopt, std::nullopt);
  EXPECT_EQ(button.attributedTitle().firstLineIndent, 5);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::blue));
  EXPECT_EQ(button.attributedTitle().font->pixelSize(), 20);
  EXPECT_EQ(button.accessibleName(), QStringLiteral("Left"));

  TrackingButton iconOnly;
  iconOnly.setToolTip(QStringLiteral("Start all"));
  // With no title to read out, the tool tip serves as the accessible name.
  EXPECT_EQ(iconOnly.accessibleName(), QStringLiteral("Start all"));
}

TEST(TrackingButtonTest, RichTipIdentifiersShowNoPlainTip) {
  TrackingButton button;
  button.resize(40, 20);
  button.setToolTip(QStringLiteral("plain"));
  button.setIdentifier(QStringLiteral("##export"));
  // Sent directly, which avoids waiting for the hover delay. With the identifier ##export the
  // plain tip is held back although its text is set.
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&button, &help);
  EXPECT_FALSE(QToolTip::isVisible());
  EXPECT_FALSE(JTooltipController::Instance().isShowing());
}

TEST(ColoredMouseOverButtonTest, TitleColoursFollowPointerAndPress) {
  ColoredMouseOverButton button;
  button.resize(60, 20);
  button.setTitle(QStringLiteral("Go"));
  button.setTitleColor(Qt::white);
  Enter(button);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));  // no hover colour: kept
  button.setOnTitleColor(Qt::yellow);
  button.setDownTitleColor(Qt::red);
  // A second enter, with no leave between, picks up the hover colour set since the first.
  Enter(button);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::yellow));
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::red));
  QTest::mouseRelease(&button, Qt::LeftButton);
  // Release goes back to the normal colour, not the hover one, even though the pointer has not
  // left.
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));
  Leave(button);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));
  EXPECT_EQ(button.title(), QStringLiteral("Go"));
}

TEST(ColoredMouseOverButton2Test, FontGrowsUnderThePointerAndComesBack) {
  ColoredMouseOverButton2 button;
  QFont font;
  font.setPixelSize(12);
  button.setFont(font);
  button.setNorTitleColor(Qt::gray);
  button.setOnTitleColor(Qt::white);
  button.setFontSizeChange(true);
  button.setTitle(QStringLiteral("Tab"));
  Enter(button);
  // Growth is one pixel, 12 to 13, and leaving has to undo exactly that, or the font would creep
  // with each pass of the pointer.
  EXPECT_EQ(button.font().pixelSize(), 13);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::white));
  Leave(button);
  EXPECT_EQ(button.font().pixelSize(), 12);
  EXPECT_EQ(button.attributedTitle().colour, QColor(Qt::gray));
}

TEST(ButtonDrawingTest, ImageThenAlternateWhileHeldAndGradientNeedsBothStops) {
  MouseOverButton button;
  button.resize(16, 16);
  button.setImagePosition(TrackingButton::kImageOnly);
  button.setImage(Filled(Qt::red, 16));
  button.setAlternateImage(Filled(Qt::green, 16));
  EXPECT_EQ(button.grab().toImage().pixelColor(8, 8), QColor(Qt::red));
  // Sets the held state without a mouse event, which is enough to paint the alternate image.
  button.setDown(true);
  EXPECT_EQ(button.grab().toImage().pixelColor(8, 8), QColor(Qt::green));

  GradienBGMouseOverButton gradient;
  gradient.resize(40, 10);
  gradient.setAttribute(Qt::WA_TranslucentBackground);
  gradient.enableGradient = true;
  gradient.startColor = Qt::black;
  QImage picture(40, 10, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground keeps the widget background out of the picture, so
  // any opaque pixel comes from the button's own painting. With only the start colour set there is
  // none.
  gradient.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(picture.pixelColor(20, 5).alpha(), 0);
  gradient.endColor = Qt::white;
  // Wiped again so that the second rendering is judged on its own.
  picture.fill(Qt::transparent);
  gradient.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  // Black to white over 40 pixels gives about 1.5 / 40 * 255 = 10 at x 1 and about 245 at x 38,
  // well within both limits.
  EXPECT_LT(picture.pixelColor(1, 5).red(), 30);
  EXPECT_GT(picture.pixelColor(38, 5).red(), 225);
}

TEST(LinkButtonTest, UnderlinesOnlyWhenAsked) {
  LinkButton link;
  link.setTitleColor(Qt::cyan);
  link.setTitle(QStringLiteral("guide"));
  EXPECT_FALSE(link.attributedTitle().underline);
  link.setUnderline(true);
  // The title is set again after the switch, so the check covers a title styled with underlining
  // on; the link colour must come through as well.
  link.setTitle(QStringLiteral("guide"));
  EXPECT_TRUE(link.attributedTitle().underline);
  EXPECT_EQ(link.attributedTitle().colour, QColor(Qt::cyan));
}

}  // namespace
