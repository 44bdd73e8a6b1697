#pragma once
// LTagListView: an ordered strip of short text tags (LTagItemLabel) joined by separators, whose
// middle tags the user reorders by dragging. The first and last tags are fixed (the product
// name and the extension placeholder); user tags always lie between them. Geometry is in the
// upward system (y from the bottom edge).
// Threads: main thread only.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QParallelAnimationGroup;

class LTagItemLabel : public QLabel {
  Q_OBJECT

 public:
  // A 16-point-high label fitted to the title; removable tags take the user colours.
  static LTagItemLabel* tagLabelWithTitle(const QString& title, const QColor& colour, bool removable,
                                          QWidget* parent = nullptr);

  QString tagTitle() const { return tagTitle_; }
  bool isDraggable() const { return draggable_; }
  void setDraggable(bool draggable) { draggable_ = draggable; }
  QColor backgroundColor() const { return backgroundColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using QLabel::QLabel;
  QString tagTitle_;
  bool draggable_ = false;
  QColor backgroundColor_;
};

class LTagListView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNotFound = -1;
  static constexpr int kSlideMs = 250;
  // The private drag type: only tags dragged from a tag list are accepted.
  static const char* const kDragType;

  explicit LTagListView(QWidget* parent = nullptr);

  // Inserts the title before the fixed last tag.
  void appendTag(const QString& title, bool canRemoved);
  void removeTag(const QString& title);
  void clearTags();
  QStringList currentSelectedLists() const { return selectedTags_; }
  QColor tagColor(bool removable) const;
  // The first cached label with that text.
  LTagItemLabel* labelWithTitle(const QString& title) const;
  QColor backgroundColor() const { return backgroundColor_; }

  // Source index, insertion gap (gap k lies before the tag at index k).
  void moveItemAt(int source, int gap, bool animated);
  bool isAnimating() const;

  // Dragging, split from the platform's drag loop so each step can be driven alone.
  // Starts a drag from the draggable tag under an upward point; answers whether one started.
  bool BeginDragging(const QPointF& upward);
  // The pointer moved over the strip during a drag started here.
  void draggingUpdated(const QPointF& upward);
  // The drag finished, dropped or not.
  void draggingEnded();
  bool isDragging() const { return isDragging_; }
  LTagItemLabel* curDraggingItem() const { return curDraggingItem_; }
  int flagIndex() const { return flagIndex_; }
  QRectF flagRect() const { return flagRect_; }
  int dragIndex() const { return dragIndex_; }
  // The insertion gap and marker for an upward point; kNotFound and an empty marker off every gap.
  std::pair<int, QRectF> flagPositionAtIndex(const QPointF& upward) const;

  // A label's frame in the upward system.
  QRectF LabelFrame(const LTagItemLabel* label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void layoutTags();
  bool IsFixedTitle(const QString& title) const;
  bool InView(const LTagItemLabel* label) const;
  void SetLabelOrigin(LTagItemLabel* label, const QPointF& upward);

  QStringList selectedTags_;
  QList<LTagItemLabel*> tagLabels_;  // every label ever made, children of the view
  QColor backgroundColor_;
  bool isDragging_ = false;
  LTagItemLabel* curDraggingItem_ = nullptr;
  int dragIndex_ = kNotFound;
  int flagIndex_ = kNotFound;
  QRectF flagRect_;
  QPointer<QParallelAnimationGroup> slide_;
};
