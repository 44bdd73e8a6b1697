/*
 * Checks the tooltip from its geometry up to its life on screen: where the window goes around a
 * control, how title, text and link are measured and stacked, which links open, and when the tip
 * hides. Placement, bubble and entry rectangles have y running upwards, while Qt's events, images
 * and window geometry run downwards. The controller tests share one instance, so its state
 * outlives a test and is put back after each one.
 */
#include "custom-ui/JTooltipController.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QJsonObject>
#include <QTest>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"

namespace {

// One control position and the expected result. pointer is the side of the tip that carries the
// arrow: 0 top, 1 bottom, 2 left, 3 right. pointerPos is the arrow's place along that side.
struct PlacementCase {
  const char* name;
  QRectF control;
  QRectF frame;
  int pointer;
  double pointerPos;
};

// A 1440 x 900 screen and a 260 x 80 text area: the window is 270 x 100.
TEST(JTooltipPlacementTest, PlacesTheTipAboveBelowOrBesideByTheScreensRoom) {
  const QRectF screen(0, 0, 1440, 900);
  // In the first row the control's centre is x 120, so a 270 wide tip would start at 120 - 135 =
  // -15; it is pushed to 0 and the arrow stays over the centre at 120. In the second the centre is
  // 1320 and the tip would end at 1455, so it starts at 1170 and the arrow moves to 150.
  const PlacementCase cases[] = {
      {"above, pushed right at the screen's left", {100, 400, 40, 20}, {0, 420, 270, 100}, 1, 120},
      {"above, pulled left at the right", {1300, 400, 40, 20}, {1170, 420, 270, 100}, 1, 150},
      {"below near the top", {700, 860, 40, 20}, {585, 760, 270, 100}, 0, 135},
      {"within 10 of the right side: beside, on the left", {1400, 400, 30, 20}, {1130, 360, 270, 100}, 3, 50},
      {"within 10 of the left side: beside, on the right", {5, 400, 30, 20}, {35, 360, 270, 100}, 2, 50},
      {"no room above or below: the right", {100, 50, 40, 800}, {140, 400, 270, 100}, 2, 50},
      {"no room above, below or right: the left", {1200, 50, 40, 800}, {930, 400, 270, 100}, 3, 50},
  };
  // Beside the control the tip is centred on it vertically: a control from y 50 to 850 has its
  // centre at 450, so the frame starts at 400 and the arrow sits at 50.
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZTTipPlacement p = JTooltipController::CalculatorTooltipWindowFrame(c.control, screen, {260, 80});
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.pointer, c.pointer);
    EXPECT_DOUBLE_EQ(p.pointerPos, c.pointerPos);
  }
}

QJsonObject Tip(const QString& title, const QString& link = {}, const QString& linkTitle = {}) {
  QJsonObject tip{{"title", title}, {"content", QStringLiteral("Upscales each frame with the chosen model.")}};
  if (!link.isEmpty()) tip.insert(QStringLiteral("link_mac"), link);
  if (!linkTitle.isEmpty()) tip.insert(QStringLiteral("link_title"), linkTitle);
  return tip;
}

TEST(JTooltipViewTest, TextAreaIs240To300WideAndEntriesStack) {
  JTooltipView view;
  view.setTipsContent(Tip(QStringLiteral("Scale")));
  ASSERT_EQ(view.entries().size(), 2);
  // The least text width of 240 plus 20; the long title below reaches the cap, 300 plus 20.
  EXPECT_EQ(view.bestStrSize().width(), 260);
  const double heights = view.entries()[0].size.height() + view.entries()[1].size.height();
  // Two entries have one gap of 7 between them, and 20 more is added around them.
  EXPECT_DOUBLE_EQ(view.bestStrSize().height(), heights + 7 + 20);

  const QString longTitle = QStringLiteral("A very long title that goes on and on well past three hundred points of text");
  view.setTipsContent(Tip(longTitle));
  EXPECT_EQ(view.bestStrSize().width(), 320);
  EXPECT_GT(view.entries()[0].size.height(), QFontMetricsF(QFont()).height());  // wrapped

  // An unparsable link shows no line, yet its text still widens the tip.
  view.setTipsContent(Tip(QStringLiteral("Scale"), QStringLiteral("http://exa mple.com"), longTitle));
  EXPECT_EQ(view.entries().size(), 2);
  EXPECT_EQ(view.bestStrSize().width(), 320);
  view.setTipsContent(Tip(QStringLiteral("Scale"), QStringLiteral("https://example.com/help"), QStringLiteral("More")));
  ASSERT_EQ(view.entries().size(), 3);
  EXPECT_EQ(view.entries()[2].url, QUrl(QStringLiteral("https://example.com/help")));
}

// Stands in for the system's browser. QDesktopServices calls open by its name, which needs a slot
// known to the meta-object system; the class sits in a .cpp file, hence the moc include at the
// end.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

TEST(JTooltipViewTest, OnlyWebLinksOpen) {
  // The refused schemes get a handler too, so a link that slipped past the check would show up in
  // opened instead of being launched by the system.
  LinkCatcher catcher;
  for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  EXPECT_TRUE(ZTOpenTrackedLinkClick(QStringLiteral("https://example.com/a"), QStringLiteral("tips")));
  EXPECT_TRUE(ZTOpenTrackedLinkClick(QStringLiteral("http://example.com/b"), QStringLiteral("tips")));
  EXPECT_FALSE(ZTOpenTrackedLinkClick(QStringLiteral("file:///etc/passwd"), QStringLiteral("tips")));
  EXPECT_FALSE(ZTOpenTrackedLinkClick(QStringLiteral("javascript:alert(1)"), QStringLiteral("tips")));
  EXPECT_FALSE(ZTOpenTrackedLinkClick(QStringLiteral("ftp://example.com/c"), QStringLiteral("tips")));
  // The shell's tracking parameters cannot turn a web link into another kind.
  ZTSetLinkTrackingHook([](const QString& url, const QString& tag, const QString& event) {
    // The scheme has to be checked on what the hook returns: for the tag bad an https link goes
    // in, a file link comes out and the call must return false.
    return tag == QLatin1String("bad") ? QStringLiteral("file:///tmp/x") : url + "?from=" + tag + "&e=" + event;
  });
  EXPECT_TRUE(ZTOpenTrackedLinkClick(QStringLiteral("https://example.com/d"), QStringLiteral("tips")));
  EXPECT_FALSE(ZTOpenTrackedLinkClick(QStringLiteral("https://example.com/e"), QStringLiteral("bad")));
  // The hook stays set until it is replaced; left in place it would add its parameters to the link
  // clicked below.
  ZTSetLinkTrackingHook({});
  const QList<QUrl> expected = {QUrl(QStringLiteral("https://example.com/a")), QUrl(QStringLiteral("http://example.com/b")),
                                QUrl(QStringLiteral("https://example.com/d?from=tips&e=licl"))};
  EXPECT_EQ(catcher.opened, expected);

  // A click on the link line opens it; a click on the title does not.
  catcher.opened.clear();
  JTooltipView view;
  view.setTipsContent(Tip(QStringLiteral("Scale"), QStringLiteral("https://example.com/help"), QStringLiteral("More")));
  view.resize(int(view.bestStrSize().width() + 10), int(view.bestStrSize().height() + 20));
  view.setPointer(JTooltipView::kBottom, 50);
  const QList<QRectF> rects = view.EntryRects();
  auto clickAt = [&](const QRectF& upward) {
    // Turns an upward y into Qt's: in a view 100 high a centre at 30 lies at 70.
    const QPoint qt(int(upward.center().x()), int(view.height() - upward.center().y()));
    QTest::mouseClick(&view, Qt::LeftButton, {}, qt);
  };
  clickAt(rects[0]);
  EXPECT_TRUE(catcher.opened.isEmpty());
  clickAt(rects[2]);
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/help"))});
  for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(JTooltipViewTest, BubbleLeavesRoomForTheArrowOnItsSide) {
  JTooltipView view;
  view.resize(270, 100);
  // The side with the arrow gives up 15 and the others 5: an arrow on top leaves 100 - 15 - 5 = 80
  // of height, an arrow on the left 270 - 15 - 5 = 250 of width.
  const struct {
    int pointer;
    QRectF bubble;
  } cases[] = {{0, {5, 5, 260, 80}}, {1, {5, 15, 260, 80}}, {2, {15, 5, 250, 90}}, {3, {5, 5, 250, 90}}};
  for (const auto& c : cases) {
    view.setPointer(c.pointer, 50);
    EXPECT_EQ(view.getDisplayStrRect(), c.bubble) << c.pointer;
  }
  // The arrow on the left: its tip at x 5, 50 up; the bubble's colour just right of it.
  view.setTipsContent(Tip(QStringLiteral("Scale")));
  view.setPointer(2, 50);
  view.setAttribute(Qt::WA_TranslucentBackground);
  // The bubble starts at x 15, so x 10 is inside the arrow at the arrow's height and empty
  // elsewhere.
  const QImage image = view.grab().toImage();
  const QColor bubble = ZTNamedColor(QStringLiteral("CommonTooltipBG"));
  EXPECT_NEAR(image.pixelColor(10, 50).alpha(), bubble.alpha(), 2);
  EXPECT_NEAR(image.pixelColor(10, 50).red(), bubble.red(), 2);
  EXPECT_EQ(image.pixelColor(10, 20).alpha(), 0);  // beside the arrow: outside the bubble
}

class JTooltipControllerTest : public ::testing::Test {
 protected:
  // A button left by an earlier suite still has its 300 ms hide pending on the shared controller
  // (never cancelled, by design): let it fire before a tip is timed here.
  static void SetUpTestSuite() { QTest::qWait(350); }

  // hiddenTips leaves the tip up while the pointer counts as being on the control or in the
  // bubble, so both marks must be cleared before it is called.
  void TearDown() override {
    auto& c = JTooltipController::Instance();
    c.mouseInControlView(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.GetTooltipsView(), &leave);
    c.hiddenTips();
  }
};

TEST_F(JTooltipControllerTest, ShowsAFramelessTipWithoutActivationAndKeepsItWhileThePointerIsNear) {
  auto& controller = JTooltipController::Instance();
  QWidget owner;
  owner.setGeometry(300, 300, 80, 30);
  controller.showTips({}, QRect(300, 300, 80, 30), &owner);
  EXPECT_FALSE(controller.isShowing());

  controller.showTips(Tip(QStringLiteral("Scale")), QRect(300, 300, 80, 30), &owner);
  controller.mouseInControlView(true);
  JTooltipView* view = controller.GetTooltipsView();
  ASSERT_TRUE(controller.isShowing());
  EXPECT_EQ(view->windowType(), Qt::ToolTip);
  EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(view->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(view->size(), QSize(270, int(view->bestStrSize().height() + 20)));
  // Room above the control: Qt's global y runs downwards, so the tip ends where the control begins.
  EXPECT_EQ(view->geometry().bottom() + 1, 300);
  EXPECT_EQ(view->pointer(), JTooltipView::kBottom);

  controller.hiddenTips();
  EXPECT_TRUE(controller.isShowing());  // on the control
  // The pointer enters the bubble before it leaves the control, so one of the two marks is set at
  // each hiddenTips call.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(view, &enter);
  controller.mouseInControlView(false);
  controller.hiddenTips();
  EXPECT_TRUE(controller.isShowing());  // in the bubble

  // Leaving the bubble hides it half a second later.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  EXPECT_TRUE(controller.isShowing());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isShowing(); }, 1000));
}

TEST_F(JTooltipControllerTest, LeavingTheBubbleBackOntoTheControlKeepsTheTip) {
  auto& controller = JTooltipController::Instance();
  controller.showTips(Tip(QStringLiteral("Scale")), QRect(300, 300, 80, 30), nullptr);
  JTooltipView* view = controller.GetTooltipsView();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(view, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  // Marking the control again before the delay ends is what saves the tip; 650 ms is past the half
  // second, so a hide that still went ahead would be seen.
  controller.mouseInControlView(true);
  QTest::qWait(650);
  EXPECT_TRUE(controller.isShowing());
}

TEST_F(JTooltipControllerTest, AnotherWindowClosingHidesTheTip) {
  auto& controller = JTooltipController::Instance();
  controller.showTips(Tip(QStringLiteral("Scale")), QRect(300, 300, 80, 30), nullptr);
  QWidget other;
  other.show();
  // No event loop is run before the check, so the hide has to happen during close itself.
  other.close();
  EXPECT_FALSE(controller.isShowing());
}

}  // namespace

#include "JTooltipControllerTest.moc"
