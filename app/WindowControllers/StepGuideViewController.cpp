#include "WindowControllers/StepGuideViewController.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "WindowControllers/ZTThemeWindowController.h"

StepGuideViewController::StepGuideViewController(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  addBtn = new QPushButton(ZTLocalizedString("Add Videos"), this);
  tipLabel = new QLabel(ZTLocalizedString("Drop videos here, or add them with the button."), this);
  tipLabel->setTextFormat(Qt::PlainText);
  tipLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(addBtn, 0, Qt::AlignHCenter);
  layout->addWidget(tipLabel);
  layout->addStretch();
}

QStringList StepGuideViewController::LocalPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  return paths;
}

void StepGuideViewController::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void StepGuideViewController::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  if (dragHandler_) dragHandler_(paths);
}

void StepGuideViewController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ZTThemeColor(QStringLiteral("ResourceImportBackground"), QColor(0x26, 0x26, 0x2A)));
}
