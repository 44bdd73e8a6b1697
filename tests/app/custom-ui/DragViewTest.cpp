/*
 * Sends synthesized drops, clicks and context menu requests to small widgets and checks what comes
 * out at the other end: a path list at a handler, a signal, painted pixels or a delegate's menu.
 * The drop tests share Drop, which plays enter and drop in that order. The menu test goes through
 * MenuDelegate, which records the index it is asked about and hands back a menu the test chooses.
 */
#include "custom-ui/DragView.h"
#include "custom-ui/LCollectionView.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include "ControlTestSupport.h"

namespace {

// Delivers a drop as the platform does: enter, then drop, at a point of the target.
bool Drop(QWidget& target, const QMimeData& data, QPoint at) {
  // Qt offers the enter event to the target and then to its parents until an enabled widget with
  // acceptDrops takes it, and it delivers the drop to that widget. Without an accepted enter the
  // drop would reach nobody.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return drop.isAccepted();
}

TEST(DragViewTest, ThreeFilesReachTheHandlerOnceInOrderAndOnlyLocalFilesArePaths) {
  DragView zone;
  zone.setAcceptDrops(true);
  zone.resize(100, 100);
  // One entry per call, so a handler run once per file would leave three entries here instead of
  // one.
  std::vector<QStringList> calls;
  zone.setDragHandler([&](const QStringList& paths) { calls.push_back(paths); });
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/clips/a.mp4"), QUrl::fromLocalFile("/clips/b b.mov"),
                 QUrl(QStringLiteral("https://example.com/c.mp4")), QUrl::fromLocalFile("/clips/c.mkv")});
  EXPECT_TRUE(Drop(zone, files, {50, 50}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (QStringList{"/clips/a.mp4", "/clips/b b.mov", "/clips/c.mkv"}));

  // Drops without a local file are accepted, yet the handler is not run with an empty list: the
  // count stays at the one call from above.
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  EXPECT_TRUE(Drop(zone, text, {50, 50}));  // taken, but nothing to hand over
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.com/x.mp4"))});
  EXPECT_TRUE(Drop(zone, remote, {50, 50}));
  EXPECT_EQ(calls.size(), 1u);
}

TEST(DragViewTest, PassThroughViewsTakeNoDropsSoItReachesTheZone) {
  DragView zone;
  zone.setAcceptDrops(true);
  PassDraggingMouseOverButton button(&zone);
  PassDraggingImageView image(&zone);
  button.awakeFromNib();
  EXPECT_FALSE(button.acceptDrops());
  EXPECT_FALSE(image.acceptDrops());
  int drops = 0;
  zone.setDragHandler([&](const QStringList& paths) { drops += int(paths.size()); });
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile("/clips/a.mp4")});
  // Both children refuse drops, so Qt passes the enter event up to the zone. drops adds up paths,
  // one from each drop, hence 2.
  Drop(button, file, {2, 2});
  Drop(image, file, {2, 2});
  EXPECT_EQ(drops, 2);
}

TEST(ClickEventViewTest, ReportsTheClickOnlyToAListenerAndFillsRounded) {
  QWidget parent;
  ZTClickEventView view(&parent);
  view.resize(30, 20);
  view.backgroundColor = Qt::red;
  view.cornerRadius = 5;
  const QImage picture = controltest::Paint(view);
  EXPECT_EQ(picture.pixelColor(15, 10), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  QTest::mouseClick(&view, Qt::LeftButton);  // nobody listens: a plain widget's release
  // The spy connects to clicked and so is the listener; the earlier click is not in its count.
  QSignalSpy clicks(&view, &ZTClickEventView::clicked);
  QTest::mouseClick(&view, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST(SeparatorLineTest, TwoGreysAtTheTopEdge) {
  ZTTwoLine two;
  two.resize(20, 6);
  ZTOptionSplitLine split;
  split.resize(20, 6);
  QImage picture = controltest::Paint(two);
  EXPECT_EQ(picture.pixelColor(5, 0), ZTTwoLine::FirstGrey());
  EXPECT_EQ(picture.pixelColor(5, 1), ZTTwoLine::SecondGrey());
  EXPECT_EQ(picture.pixelColor(5, 2).alpha(), 0);
  picture = controltest::Paint(split);
  EXPECT_EQ(picture.pixelColor(5, 0), QColor(16, 16, 16));
  EXPECT_EQ(picture.pixelColor(5, 1), QColor(64, 64, 64));
}

struct MenuDelegate : LCollectionViewDelegate {
  std::vector<QModelIndex> asked;
  QMenu* menu = nullptr;
  QMenu* collectionViewMenuForItem(LCollectionView*, const QModelIndex& item) override {
    asked.push_back(item);
    return menu;
  }
};

TEST(LCollectionViewTest, ContextMenuAsksTheDelegateForTheItemUnderThePointerOrNone) {
  QStandardItemModel model;
  for (const char* name : {"a.mp4", "b.mp4"}) model.appendRow(new QStandardItem(QString::fromLatin1(name)));
  LCollectionView view;
  view.setModel(&model);
  view.resize(200, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The event goes to the viewport, whose coordinates visualRect also uses.
  auto menuAt = [&](QPoint p) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, view.viewport()->mapToGlobal(p));
    QApplication::sendEvent(view.viewport(), &event);
  };
  menuAt(view.visualRect(model.index(1, 0)).center());  // no delegate: nothing happens
  MenuDelegate delegate;
  view.setDelegate(&delegate);
  menuAt(view.visualRect(model.index(1, 0)).center());
  // Below the two rows in a 200 high view: the delegate is still asked, with an invalid index.
  menuAt(QPoint(100, 190));
  ASSERT_EQ(delegate.asked.size(), 2u);
  EXPECT_EQ(delegate.asked[0], model.index(1, 0));
  EXPECT_FALSE(delegate.asked[1].isValid());
  QMenu menu;
  menu.addAction(QStringLiteral("Remove"));
  delegate.menu = &menu;
  menuAt(view.visualRect(model.index(0, 0)).center());
  // Visible as soon as sendEvent returns, so the view must open the menu without waiting for it to
  // close.
  EXPECT_TRUE(menu.isVisible());
  menu.close();
}

}  // namespace
