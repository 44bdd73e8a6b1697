#include "custom-ui/ZTPathField.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include "Utilities/ZTFileNames.h"

ZTPathField::ZTPathField(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

void ZTPathField::setPath(const QString& path) {
  path_ = path;
  setToolTip(QDir::toNativeSeparators(ZTShownPath(path)));
  refresh();
}

QString ZTPathField::ShownPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const QString ellipsis = QString(QChar(0x2026));
  // The shortest head to drop is the one that leaves the most folders readable.
  for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash >= 0; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
    const QString candidate = ellipsis + path.mid(slash);
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  // Not even the last folder's name fits: its end, as much as there is room for.
  return metrics.elidedText(path, Qt::ElideLeft, width);
}

void ZTPathField::refresh() {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  // The line edit keeps two pixels free on either side of its text.
  const int room = contents.width() - margins.left() - margins.right() - 4;
  const QString shown = ZTShownPath(path_);
  setText(room > 0 ? ShownPath(shown, fontMetrics(), room) : shown);
  setCursorPosition(0);
}

void ZTPathField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  refresh();
}

void ZTPathField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}
