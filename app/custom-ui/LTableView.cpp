#include "LTableView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "MouseOverButton.h"
#include "Utilities/ZTAssets.h"
#include "ZTViewGeometry.h"

namespace {

constexpr int kHeaderHeight = 20;
const QColor kLightEdge = QColor::fromRgbF(0.243f, 0.243f, 0.251f);
const QColor kDarkEdge = QColor::fromRgbF(0.078f, 0.078f, 0.082f);

// A hard shadow: the shape in the shadow colour, moved by the offset, under the shape itself.
// Offsets are given y up, as shadows are on either kind of view.
void FillWithShadow(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& shadow,
                    QPointF upwardOffset) {
  painter.fillPath(path.translated(upwardOffset.x(), -upwardOffset.y()), shadow);
  painter.fillPath(path, fill);
}

}  // namespace

// ---- header ----

LTableHeaderView::LTableHeaderView(QWidget* parent) : QWidget(parent) {
  resize(width(), kHeaderHeight);
  setupInterface();
}

void LTableHeaderView::setupInterface() {
  informationLabel_ = new QLabel(this);
  QFont font = informationLabel_->font();
  font.setPixelSize(12);
  informationLabel_->setFont(font);
  informationLabel_->setTextFormat(Qt::PlainText);
  informationLabel_->setTextInteractionFlags(Qt::NoTextInteraction);

  const QColor text = ZTNamedColor(QStringLiteral("TaskHeaderOperationButtonText"));
  auto makeButton = [&](const char* title, const char* normal, const char* down, const char* over) {
    auto* button = new MouseOverButton(this);
    button->setImagePosition(TrackingButton::kImageLeading);
    button->setImagesNamed(QString::fromLatin1(normal), QString::fromLatin1(over), QString::fromLatin1(down));
    button->setupTitle(ZTLocalizedString(title), text.isValid() ? std::optional<QColor>(text) : std::nullopt);
    return button;
  };
  clearAllButton_ = makeButton("Clear All", "VETaskClearAllNor", "VETaskClearAllDown", "VETaskClearAllOn");
  // This one's asset names are the other way round from its neighbours': "On" is the pressed look.
  deleteCompletedButton_ = makeButton("Clear completed tasks", "VETaskClearSelectedNor", "VETaskClearSelectedOn",
                                      "VETaskClearSelectedDown");
  sepLine_ = new QLabel(this);
  sepLine_->setPixmap(QPixmap::fromImage(ZTNamedImage(QStringLiteral("VETaskOperatonSeperateLine"), devicePixelRatioF())));
  sepLine_->resize(3, 13);
  stopAllButton_ = makeButton("Pause all", "VETaskStopNor", "VETaskStopDown", "VETaskStopOn");
  startAllButton_ = makeButton("Start all", "VETaskStartAllNor", "VETaskStartAllDown", "VETaskStartAllOn");
  LayoutButtons();
}

void LTableHeaderView::LayoutButtons() {
  const double h = height();
  const QRectF label(5, 2, width() - 100, h - 4);
  informationLabel_->setGeometry(ZTToQtRect(label, h).toAlignedRect());
  double x = width();
  auto place = [&](QWidget* widget, double fittedWidth, double buttonHeight) {
    x = x - 8 - fittedWidth;
    const QRectF frame(x, (h - buttonHeight) / 2, fittedWidth, buttonHeight);
    widget->setGeometry(ZTToQtRect(frame, h).toAlignedRect());
  };
  for (QWidget* widget : std::initializer_list<QWidget*>{clearAllButton_, deleteCompletedButton_}) {
    const QSize fitted = widget->sizeHint();
    place(widget, fitted.width() + 5, fitted.height());
  }
  place(sepLine_, 3, 13);
  for (QWidget* widget : std::initializer_list<QWidget*>{stopAllButton_, startAllButton_}) {
    const QSize fitted = widget->sizeHint();
    place(widget, fitted.width() + 5, fitted.height());
  }
}

QPainterPath LTableHeaderView::PanelPath() const {
  const double w = width() - 1, t = height() - 1;
  QPainterPath path;
  path.moveTo(0, t);
  path.lineTo(w - 4, t);
  path.cubicTo(w - 1.6, t, w, t - 1.6, w, t - 4);
  path.lineTo(w, 0);
  path.lineTo(0, 0);
  path.lineTo(0, t);
  path.closeSubpath();
  // Built y up; Qt's y grows down.
  return QTransform(1, 0, 0, -1, 0, height()).map(path);
}

void LTableHeaderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor fill = ZTNamedColor(QStringLiteral("TaskMainBackgroundColor"));
  const QPainterPath path = PanelPath();
  FillWithShadow(painter, path, fill, kDarkEdge, {0, 1});
  FillWithShadow(painter, path, fill, kLightEdge, {1, 0});
  if (!knobImg_.isNull()) {
    const QSizeF size = knobImg_.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF(width() / 2.0 - size.width() / 2, 0), size), knobImg_);
  }
}

void LTableHeaderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutButtons();
}

// Clicks on the toolbar itself select and sort nothing; only its buttons react.
void LTableHeaderView::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- table ----

LTableView::LTableView(QWidget* parent) : QTableView(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->setAutoFillBackground(false);
}

bool LTableView::HasRows() const { return model() && model()->rowCount(rootIndex()) > 0; }

QPainterPath LTableView::PanelPath(bool rows) const {
  const double e = rows ? 0 : 1;
  const double w = viewport()->width() - 1;
  const double y = viewport()->height() - e;
  QPainterPath path;
  path.moveTo(0, e);
  path.lineTo(0, y);
  path.lineTo(w - 4, y);
  path.cubicTo(w - 1.6, y, w, y - 1.6, w, y - 4);
  if (rows) {
    path.lineTo(w, e);
  } else {
    path.lineTo(w, e + 4);
    path.cubicTo(w, e + 1.6, w - 1.6, e, w - 4, e);
  }
  path.lineTo(0, e);
  path.closeSubpath();
  return path;
}

void LTableView::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(viewport());
    const bool rows = HasRows();
    const QColor fill = ZTNamedColor(QStringLiteral("TaskMainBackgroundColor"));
    const QPainterPath path = PanelPath(rows);
    FillWithShadow(painter, path, fill, kLightEdge, rows ? QPointF(1, 0) : QPointF(1, -1));
    FillWithShadow(painter, path, fill, kDarkEdge, {-1, rows ? 0.0 : 1.0});
  }
  // The rows paint themselves over the panel.
  QTableView::paintEvent(event);
}

void LTableView::contextMenuEvent(QContextMenuEvent* event) {
  const int row = rowAt(event->pos().y());
  if (!menuDelegate_) return;
  if (QMenu* menu = menuDelegate_->tableviewMenuForRow(this, row)) menu->popup(event->globalPos());
}

void LTableView::setBackgroundView(QWidget* view) {
  if (!view) {
    if (backgroundView_) {
      backgroundView_->hide();
      backgroundView_->setParent(nullptr);
    }
    backgroundView_ = nullptr;
    return;
  }
  backgroundView_ = view;
  view->setParent(viewport());
  view->setGeometry(viewport()->rect());
  view->lower();
  view->show();
}

void LTableView::setHeaderView(LTableHeaderView* header) {
  header_ = header;
  if (!header) {
    horizontalHeader()->hide();
    return;
  }
  header->setParent(this);
  // The table lays its rows out below its own column header and resets any other margin on every
  // layout: an empty column header, as tall as the toolbar (as its owner sized it) and covered by
  // it, keeps the rows below the toolbar.
  horizontalHeader()->setFixedHeight(HeaderHeight());
  horizontalHeader()->show();
  PlaceHeader();
  header->show();
  header->raise();
}

int LTableView::HeaderHeight() const { return header_ ? std::max(kHeaderHeight, header_->minimumHeight()) : 0; }

void LTableView::PlaceHeader() {
  if (!header_) return;
  // As wide as the rows: a vertical scroll bar runs up beside the header instead of over its
  // right-hand buttons.
  header_->setGeometry(0, 0, viewport()->geometry().right() + 1, HeaderHeight());
}

void LTableView::invalidateLayout() {
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void LTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Also called when the viewport alone changes, as a scroll bar comes or goes.
  PlaceHeader();
  if (backgroundView_ && backgroundView_->parent() == viewport()) backgroundView_->setGeometry(viewport()->rect());
}
