// How the task rows read in the window's table: their texts light on their dark card whatever
// happens around them, and their parameter boxes' texts apart at every width the window takes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <vector>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/support/TextContrast.h"
#include "custom-ui/LShadowRoundCornerColorView.h"
#include "custom-ui/ZTProgressLabel.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"

namespace {

using namespace mainwindowtest;

int Luma(QRgb pixel) { return (2126 * qRed(pixel) + 7152 * qGreen(pixel) + 722 * qBlue(pixel)) / 10000; }

class TaskRowLooksTest : public MainWindowTest {
 protected:
  ZTVideoTaskItemDelegate* Rows() const { return controller_->taskRowDelegate(); }
  QWidget* Viewport() const { return controller_->taskProcessingTableView->viewport(); }
  QModelIndex Row(int row) const { return controller_->taskListModel()->index(row, 0); }
  void Settle() {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  // Where a row's part is drawn in the table.
  QRect InTable(int row, const QWidget* part) {
    ZTVideoTaskView* view = Rows()->rowView(Row(row));
    return QRect(part->mapTo(view, QPoint()) + controller_->taskProcessingTableView->visualRect(Row(row)).topLeft(),
                 part->size());
  }
  // The lightest pixel of each text of a row's card, as the table draws it.
  std::vector<int> TextLightness(int row) {
    ZTVideoTaskView* view = Rows()->rowView(Row(row));
    const QImage picture = Viewport()->grab().toImage();
    std::vector<int> lightest;
    for (QLabel* label : {view->taskFileNameLabel, view->taskBeforeFormatLabel, view->taskBeforeResolutionLabel,
                          view->taskBeforeFramerateLabel, view->taskBeforeTrimStartLabel, view->taskBeforeTrimEndLabel,
                          view->taskOutputNameLabel, view->taskAfterFormatLabel, view->taskAfterFramerateLabel,
                          view->taskAfterDurationLabel}) {
      const QRect area = InTable(row, label) & picture.rect();
      int most = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) most = std::max(most, Luma(picture.pixel(x, y)));
      lightest.push_back(most);
    }
    return lightest;
  }
};

// The texts a row draws in its own colour (the source's and the unchanged output's parameters,
// names, times) read light on the card from the first paint on, and stay so through what a
// user does around the row: pointing at rows, choosing one, other rows pausing, finishing or
// failing, scrolling, another window in front, a change of the desktop's colours.
TEST_F(TaskRowLooksTest, RowTextsStayLightOnTheirCardWhateverHappensAround) {
  Load({Clip("light-a.mp4"), Clip("light-b.mp4"), Clip("light-c.mp4")});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddTask(i));
  Settle();
  // The top row, and the rows under it.
  const int row = 0;
  std::vector<ZTVideoTaskPtr> tasks;
  for (int i = 0; i < 3; ++i) tasks.push_back(controller_->taskListModel()->taskAt(i));
  const std::vector<int> first = TextLightness(row);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_GT(first[i], 170) << "text " << i << " dark on the card";

  const QRect rowRect = controller_->taskProcessingTableView->visualRect(Row(row));
  const QRect other = controller_->taskProcessingTableView->visualRect(Row(RowOf(tasks[1])));
  QWidget* away = controller_->videoPropertyBackgroundView->viewport();
  const struct {
    const char* step;
    std::function<void()> take;
  } steps[] = {
      {"the pointer over another row, this one, then away",
       [&] {
         QTest::mouseMove(Viewport(), other.center());
         Settle();
         QTest::mouseMove(Viewport(), QPoint(rowRect.left() + 10, rowRect.center().y()));
         Settle();
         QTest::mouseMove(away, QPoint(away->width() - 4, away->height() - 4));
       }},
      {"another row chosen, then this one",
       [&] {
         QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(other.center().x(), other.top() + 5));
         Settle();
         QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rowRect.center().x(), rowRect.top() + 5));
       }},
      {"the other rows paused, finished and failed",
       [&] {
         controller_->notifyVideoTaskStatusDidChange(tasks[1], kZTTaskPaused, QString());
         Settle();
         controller_->notifyVideoTaskStatusDidChange(tasks[1], kZTTaskFinished, QString());
         controller_->notifyVideoTaskStatusDidChange(tasks[2], kZTTaskFailed, QStringLiteral("No space left"));
       }},
      {"the list scrolled down and back",
       [&] {
         auto wheel = [&](int delta) {
           QWheelEvent event(QPointF(other.center()), Viewport()->mapToGlobal(QPointF(other.center())), QPoint(),
                             QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(Viewport(), &event);
           Settle();
         };
         QScrollBar* bar = controller_->taskProcessingTableView->verticalScrollBar();
         wheel(-240);
         EXPECT_GT(bar->value(), 0) << "three rows scroll";
         wheel(240);
         EXPECT_EQ(bar->value(), 0);
       }},
      {"another window in front",
       [&] {
         QWidget front;
         front.resize(200, 100);
         ASSERT_TRUE(MakeActive(&front));
         Settle();
         EXPECT_EQ(TextLightness(row), first) << "under another window";
         ASSERT_TRUE(MakeActive(controller_->window()));
       }},
      {"the desktop's colours changed",
       [&] {
         const QPalette before = QApplication::palette();
         QPalette light = before;
         light.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
         light.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
         QApplication::setPalette(light);
         Settle();
         EXPECT_EQ(TextLightness(row), first) << "with dark text in the desktop's palette";
         QApplication::setPalette(before);
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.take();
    Settle();
    EXPECT_EQ(TextLightness(row), first);
  }
  // The rows whose states changed read as light as the first.
  EXPECT_EQ(TextLightness(RowOf(tasks[1])), first);
}

// The model chips say which stages a task runs: a chip of a stage the task runs reads clearly on
// the row, the chip of a stage it skips is drawn dimmed.
TEST_F(TaskRowLooksTest, ModelChipsShowWhichStagesRun) {
  Load({Clip("chips.mp4")});
  ASSERT_TRUE(AddTask(0));
  Settle();
  ZTVideoTaskView* view = Rows()->rowView(Row(0));
  ASSERT_TRUE(view->videoTask()->isSuperResolutionEnabled());
  ASSERT_FALSE(view->videoTask()->isInterpolationEabled());
  const QImage picture = Viewport()->grab().toImage();
  const double runs = TextContrast(picture, InTable(0, view->taskSuperResolutionModelLabel));
  const double skipped = TextContrast(picture, InTable(0, view->taskInterpolationModelLabel));
  EXPECT_GE(runs, 4.5) << "\"Super Resolution\" reads on its chip";
  EXPECT_GT(skipped, 1.5) << "\"Frame Interpolation\" is drawn";
  EXPECT_LT(skipped, runs);
}

// The pixels of a box that one of its parts draws, as the part draws itself alone.
std::vector<bool> Ink(QWidget* box, QWidget* part) {
  QImage alone(part->size(), QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  part->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());
  std::vector<bool> ink(size_t(box->width()) * box->height());
  for (int y = 0; y < alone.height(); ++y)
    for (int x = 0; x < alone.width(); ++x) {
      const QPoint at = part->geometry().topLeft() + QPoint(x, y);
      if (qAlpha(alone.pixel(x, y)) > 0 && box->rect().contains(at)) ink[size_t(at.y()) * box->width() + at.x()] = true;
    }
  return ink;
}

// From the narrowest window to 1280, each text and icon of a row's parameter boxes is drawn apart
// from the others and inside its box, whole: a narrow row's output box takes room in front of it
// or a third line instead of laying the resolution over the format, and its source box moves the
// resolution under the format.
TEST_F(TaskRowLooksTest, ParameterBoxesKeepTheirTextsApartAtEveryWindowWidth) {
  const QString longName = "a-holiday-clip-with-a-name-much-longer-than-its-row-has-room-for.mp4";
  Load({Clip(longName.toStdString(), "1920x1080"), Clip("wide-small.mp4", "160x90"), Clip("wide-third.mp4", "96x54")});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddTask(i));
  QWidget* window = controller_->window();
  const int narrowest = window->minimumSizeHint().width();
  ASSERT_LT(narrowest, 1200);
  const QSize was = window->size();
  for (int width : {narrowest, 1180, 1220, 1280}) {
    window->resize(width, 800);
    Settle();
    ASSERT_EQ(window->width(), width);
    for (int row : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "window " << width << ", row " << row);
      ZTVideoTaskView* view = Rows()->rowView(Row(row));
      ASSERT_TRUE(view);
      ASSERT_EQ(view->width(), Viewport()->width());
      const QImage whole = view->grab().toImage();
      for (QWidget* box : {static_cast<QWidget*>(view->taskBeforeParamsContainer),
                           static_cast<QWidget*>(view->taskAfterParamsContainerView)}) {
        // What the table shows of the box is the row view's picture that is checked.
        const QRect boxInRow(box->mapTo(view, QPoint()), box->size());
        EXPECT_EQ(Viewport()->grab(InTable(row, box)).toImage().convertToFormat(QImage::Format_RGB32),
                  whole.copy(boxInRow).convertToFormat(QImage::Format_RGB32));
        std::vector<QWidget*> parts;
        for (QWidget* part : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
          if (part->isVisibleTo(view)) parts.push_back(part);
        std::vector<std::vector<bool>> inks;
        for (QWidget* part : parts) {
          EXPECT_TRUE(box->rect().contains(part->geometry())) << part->metaObject()->className() << " out of its box";
          if (auto* label = qobject_cast<QLabel*>(part)) {
            EXPECT_TRUE(label->toolTip().isEmpty()) << label->text().toStdString() << " cut";
          }
          inks.push_back(Ink(box, part));
        }
        for (size_t i = 0; i < parts.size(); ++i)
          for (size_t j = i + 1; j < parts.size(); ++j) {
            int shared = 0;
            for (size_t p = 0; p < inks[i].size(); ++p) shared += inks[i][p] && inks[j][p];
            auto name = [](QWidget* w) {
              auto* label = qobject_cast<QLabel*>(w);
              const QRect g = w->geometry();
              return QStringLiteral("%1 at %2,%3 %4x%5")
                  .arg(label ? label->text() : QStringLiteral("an icon"))
                  .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                  .toStdString();
            };
            EXPECT_EQ(shared, 0) << name(parts[i]) << " and " << name(parts[j]) << " drawn over each other";
          }
      }
    }
  }
  // A name longer than the source box is cut, and the pointer resting on it shows it whole.
  QString name;
  for (int r = 0; r < 3; ++r) {
    ZTVideoTaskView* view = Rows()->rowView(Row(r));
    if (!view->taskFileNameLabel->text().startsWith("a-holiday")) continue;
    const QPoint at = InTable(r, view->taskFileNameLabel).center();
    QHelpEvent help(QEvent::ToolTip, at, Viewport()->mapToGlobal(at));
    QApplication::sendEvent(Viewport(), &help);
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 2000));
    name = QToolTip::text();
    QToolTip::hideText();
  }
  EXPECT_TRUE(longName.startsWith(name) && name.size() > 40) << name.toStdString();
  window->resize(was);
}

}  // namespace
