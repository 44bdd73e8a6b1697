#pragma once
// Small shared views: the file drop zone and the views that let drops through to it, a clickable
// coloured panel, two-tone separator lines and a text field carrying two times for its owner.
// Threads: main thread only.

#include <QLineEdit>
#include <QStringList>

#include <functional>

#include "LColorView.h"
#include "MouseOverButton.h"
#include "ZTImageView.h"

// Files dropped here reach dragHandler as local paths, in the dragged order. Its owner makes it
// accept drops (setAcceptDrops); any drop is taken, even one without files.
class DragView : public LColorView {
  Q_OBJECT

 public:
  using DragHandler = std::function<void(const QStringList& paths)>;
  using LColorView::LColorView;
  DragHandler dragHandler() const { return dragHandler_; }
  void setDragHandler(DragHandler handler) { dragHandler_ = std::move(handler); }
  // Only local file URLs name a path: remote and other URLs are dropped.
  static QStringList LocalPaths(const QList<QUrl>& urls);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  DragHandler dragHandler_;
};

// Take no drops themselves, so a drop on them reaches the view behind.
class PassDraggingMouseOverButton : public MouseOverButton {
  Q_OBJECT

 public:
  explicit PassDraggingMouseOverButton(QWidget* parent = nullptr);
  void awakeFromNib() override;
};

class PassDraggingImageView : public ZTImageView {
  Q_OBJECT

 public:
  explicit PassDraggingImageView(QWidget* parent = nullptr);
  void awakeFromNib() { setAcceptDrops(false); }
};

// A rounded coloured panel that reports clicked() on release when someone listens.
class ZTClickEventView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)

 public:
  explicit ZTClickEventView(QWidget* parent = nullptr);
  QColor backgroundColor;
  double cornerRadius = 0;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One-point lines at the top edge: the first grey above the second.
class ZTTwoLine : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  static QColor FirstGrey() { return QColor(46, 46, 46); }
  static QColor SecondGrey() { return QColor(84, 84, 84); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZTOptionSplitLine : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  static QColor FirstGrey() { return QColor(16, 16, 16); }
  static QColor SecondGrey() { return QColor(64, 64, 64); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZTTimeTextField : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(qint64 firstTime MEMBER firstTime)
  Q_PROPERTY(qint64 secTime MEMBER secTime)

 public:
  using QLineEdit::QLineEdit;
  qint64 firstTime = 0;
  qint64 secTime = 0;
};
