// The main window's layout at the smallest supported size and a larger one: the export settings
// and the export buttons overlap nothing and cut no text, folded or unfolded.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <memory>

#include "Base/CJsonConfigurations.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTUtilities.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "support/TempFolder.h"

namespace {

using mainwindowtest::Alerts;
using mainwindowtest::PumpUntil;

// Where the widget is inside the window.
QRect InWindow(const QWidget* widget, const QWidget* window) {
  // mapTo needs window to be an ancestor of widget; the result is in the window's own coordinates,
  // so it can be held against the window's rect().
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The problems found among the visible children of a container: siblings that overlap, and
// texts whose widget is smaller than the text needs.
QStringList LayoutFaults(QWidget* container, QWidget* window, bool overlaps = true) {
  QStringList faults;
  QList<QWidget*> shown;
  // children() gives direct children only and includes layouts and other plain objects, which the
  // cast drops. Widgets that are windows themselves are left out because their geometry is not
  // relative to this container.
  for (QObject* child : container->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget && widget->isVisibleTo(window) && !widget->isWindow()) shown << widget;
  }
  // Siblings share one coordinate system, so their geometries intersect without mapping. Starting
  // j at i + 1 meets each pair once.
  for (int i = 0; overlaps && i < shown.size(); ++i) {
    for (int j = i + 1; j < shown.size(); ++j) {
      const QRect overlap = shown[i]->geometry() & shown[j]->geometry();
      // Both sides must exceed one pixel: a shared border 200x1 passes, a 2x2 overlap is reported.
      if (overlap.width() > 1 && overlap.height() > 1)
        faults << QStringLiteral("%1 overlaps %2").arg(shown[i]->objectName() + shown[i]->metaObject()->className(),
                                                       shown[j]->objectName() + shown[j]->metaObject()->className());
    }
  }
  for (QWidget* widget : shown) {
    QString text;
    auto* label = qobject_cast<QLabel*>(widget);
    // A wrapping label's need depends on its width, so its height is checked here; text stays
    // empty for it and the size-hint check below is skipped.
    if (label && label->wordWrap() && !label->text().isEmpty() && label->heightForWidth(label->width()) > label->height())
      faults << QStringLiteral("\"%1\" cut: %2 high < %3").arg(label->text()).arg(label->height()).arg(label->heightForWidth(label->width()));
    if (label && !label->wordWrap()) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (!text.isEmpty()) {
      // The width must satisfy both hints, the height only the minimum one. With a minimum hint of
      // 40x20 and a size hint of 75x24, need is 75x20, so a 70x22 button counts as cut.
      const QSize need = widget->minimumSizeHint().expandedTo(QSize(widget->sizeHint().width(), 0));
      if (widget->width() < need.width() || widget->height() < widget->minimumSizeHint().height())
        faults << QStringLiteral("\"%1\" cut: %2x%3 < %4x%5")
                      .arg(text)
                      .arg(widget->width())
                      .arg(widget->height())
                      .arg(need.width())
                      .arg(widget->minimumSizeHint().height());
    }
    // Only shown widgets are descended into, so whatever lies under a hidden one is not measured.
    faults << LayoutFaults(widget, window, overlaps);
  }
  return faults;
}

using MainWindowLayoutTest = mainwindowtest::MainWindowSuite;

}  // namespace

// One clip and one queued task give the window content; six states are then measured, two sizes
// each unfolded, folded and unfolded again.
TEST_F(MainWindowLayoutTest, NothingOverlapsOrIsCutFoldedOrUnfoldedWithAClipAndATask) {
  // A refused task would otherwise wait on its alert for good.
  Alerts alerts;
  TempFolder media;
  struct OutPathGuard {
    std::shared_ptr<CJsonConfigurations> store;
    std::string saved;
    // Restoring in a destructor also covers the early returns of the ASSERT macros. outPath is
    // declared after media, so the setting is put back before the folder object goes.
    ~OutPathGuard() { store->SetString("OutPath", saved); }
  } outPath{data_->configure(), data_->configure()->GetString("OutPath", "")};
  outPath.store->SetString("OutPath", media.Path());
  const std::string clip = media / "clip.mp4";
  ASSERT_NO_FATAL_FAILURE(mainwindowtest::MakeClip(clip, "160x90"));
  OpenWindow(1280, 720);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
  ASSERT_NO_FATAL_FAILURE(Load({QString::fromStdString(clip)}));
  controller_->mediaLoadingController()->hide();
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));

  const char* shots = std::getenv("ZENTIQ_SCREENSHOTS");
  for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
    controller_->resize(size);
    for (const bool expanded : {true, false, true}) {
      // At least one click is made in every pass, so the layout is measured after a real toggle.
      // If the settings are already unfolded and should be, the first click folds them and the
      // second unfolds them.
      QTest::mouseClick(controller_->exportContainerExpandBtn, Qt::LeftButton);
      if (controller_->exportContainerExpandBtn->isChecked() != expanded)
        QTest::mouseClick(controller_->exportContainerExpandBtn, Qt::LeftButton);
      ASSERT_EQ(controller_->exportContainerExpandBtn->isChecked(), expanded);
      // Runs the event loop so that pending layout and resize events are handled before anything
      // is measured.
      QTest::qWait(50);
      const QString where = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(expanded ? "unfolded" : "folded");
      QStringList faults;
      for (QWidget* area : {controller_->videoExportSettingContainerView, controller_->singleExportButton->parentWidget()})
        faults << LayoutFaults(area, controller_.get());
      // The option panels place their parts by hand, some over others: only their texts.
      controller_->layoutRightSidePropertyArea();
      faults << LayoutFaults(controller_->superResolutionOpt(), controller_.get(), false);
      faults << LayoutFaults(controller_->frameInsertOpt(), controller_.get(), false);
      // EXPECT rather than ASSERT, so one bad state does not hide the others.
      EXPECT_TRUE(faults.isEmpty()) << where.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
      // Every part of the window lies inside it.
      const QList<QWidget*> parts = {controller_->videoExportSettingContainerView, controller_->singleExportButton,
                                     controller_->batchExportButton, controller_->taskManagementContainerView,
                                     controller_->addTaskButton};
      for (QWidget* part : parts)
        EXPECT_TRUE(controller_->rect().contains(InWindow(part, controller_.get())))
            << where.toStdString() << " " << part->objectName().toStdString();
      // The option panels' titled buttons (their reset buttons among them) show their whole title.
      for (auto* button : controller_->videoPropertyContainerView->findChildren<MouseOverButton*>()) {
        if (button->title().isEmpty()) continue;
        // findChildren also returns hidden descendants, so buttons in folded panels are measured
        // too.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->title()))
            << where.toStdString() << " \"" << button->title().toStdString() << "\"";
      }
      // The second unfolded pass overwrites the first one's picture, for instance
      // window-1280x720-unfolded.png. replace() edits in place, hence the copy of where.
      if (shots) controller_->grab().save(QStringLiteral("%1/window-%2.png").arg(QString::fromUtf8(shots), QString(where).replace(' ', '-')));
    }
  }
}
