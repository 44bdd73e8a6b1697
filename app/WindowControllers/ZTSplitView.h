#pragma once
// ZTSplitView: a splitter whose dividers are drawn as a line of a chosen colour and thickness,
// with a gradient while the pointer is over one and a small image at the bottom end of each
// vertical divider; its delegate learns when the pointer enters or leaves a divider and keeps
// the dividers within limits.
//
// Divider i lies between widget i and widget i + 1 (QSplitter's handle i + 1). A horizontal
// QSplitter (widgets side by side) has vertical dividers.
// Threads: main thread.

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSplitter>

#include <optional>

class ZTSplitView;

class ZTSplitViewDelegate {
 public:
  virtual ~ZTSplitViewDelegate() = default;
  virtual void splitViewMouseOverDivider(ZTSplitView* splitView, const QSet<int>& indexes) {
    (void)splitView;
    (void)indexes;
  }
  virtual void splitViewMouseExitDivider(ZTSplitView* splitView) { (void)splitView; }
  // Limits of divider index's position (its widget's far edge, in the split view's coordinates).
  virtual double constrainMinCoordinate(ZTSplitView* splitView, double proposedMinimum, int index) {
    (void)splitView;
    (void)index;
    return proposedMinimum;
  }
  virtual double constrainMaxCoordinate(ZTSplitView* splitView, double proposedMaximum, int index) {
    (void)splitView;
    (void)index;
    return proposedMaximum;
  }
  virtual void splitViewDidResizeSubviews(ZTSplitView* splitView) { (void)splitView; }
};

class ZTSplitView : public QSplitter {
  Q_OBJECT

 public:
  explicit ZTSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  std::optional<QColor> splitlineColor() const { return splitlineColor_; }
  void setSplitlineColor(std::optional<QColor> colour);
  double splitlineThickness() const { return splitlineThickness_; }
  void setSplitlineThickness(double thickness);
  std::optional<QColor> splitlineHoverColor() const { return splitlineHoverColor_; }
  void setSplitlineHoverColor(std::optional<QColor> colour);
  const QSet<int>& mouseOverIndexes() const { return mouseOverIndexes_; }
  bool drawKnob() const { return drawKnob_; }
  ZTSplitViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ZTSplitViewDelegate* delegate) { delegate_ = delegate; }

  double dividerThickness() const { return splitlineThickness_; }
  // Widgets side by side.
  bool isVertical() const { return orientation() == Qt::Horizontal; }
  int dividerCount() const { return count() < 2 ? 0 : count() - 1; }
  // The divider's rectangle; index count() - 1 gives the one after the last widget; anything
  // else out of range gives the zero rectangle.
  QRect dividerRectAtIndex(int index) const;
  // The divider whose rectangle equals rect, or -1.
  int rectForDividerIndex(const QRect& rect) const;
  // The area in which the pointer counts as over the divider: its rectangle grown by 5 points
  // at both ends.
  QRect dividerTrackingRect(int index) const;

  // Pointer events of the divider index at point (split view coordinates).
  void mouseEnteredDivider(int index, const QPoint& point);
  void mouseExitedDivider(int index);

  // Where divider index may sit when proposed there: the delegate's limits within the room the
  // neighbouring widgets leave.
  int constrainedPosition(int index, int proposed);
  // Moves divider index to the nearest allowed position.
  void moveDivider(int index, int proposed);
  // Puts every divider back within its limits (after a resize).
  void applyConstraints();

  // The colours a divider is drawn with: one colour, or the gradient's four stops.
  struct DividerFill {
    bool baseDrawing = false;  // no line colour: the style draws it
    QColor plain;
    bool gradient = false;
    QColor edge, centre;
    bool endImage = false;
  };
  DividerFill dividerFill(int index) const;

 protected:
  QSplitterHandle* createHandle() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<QColor> splitlineColor_;
  double splitlineThickness_ = 1;
  std::optional<QColor> splitlineHoverColor_;
  QSet<int> mouseOverIndexes_;
  bool drawKnob_ = false;
  ZTSplitViewDelegate* delegate_ = nullptr;
  bool constraining_ = false;
};
