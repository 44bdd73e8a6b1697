#pragma once
// ZEPreviewLayoutView: the preview area of the main window. It holds the player's panes (one,
// or source left and result right with a 2-point black gap), lays them out whenever its size
// changes, paints black with optional shadow images along its right and bottom edges, and hands
// the Paste command to a handler.
//
// Geometry follows the view's own y-up convention: pane frames are given from the bottom left
// and turned into Qt's top-left coordinates when applied.
// Threads: main thread only. Ownership: panes become children while held; a pane replaced or
// cleared is only detached (its owner, the player's device, deletes it).

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class ZEPreviewLayoutView : public QWidget {
  Q_OBJECT

 public:
  explicit ZEPreviewLayoutView(QWidget* parent = nullptr);

  // The widget the panes live in (the player wrapper's layout host asks for it).
  QWidget* layoutWidget() { return this; }
  QWidget* leftView() const { return leftView_; }
  // Detaches the old pane, keeps the new one (possibly none) as a child; lays nothing out.
  void setLeftView(QWidget* view);
  QWidget* rightView() const { return rightView_; }
  void setRightView(QWidget* view);
  // Two panes: half = floor(w / 2) - 1 wide each, at 0 and half + 2; one: the whole width less
  // one point, one point up from the bottom. w and h are the size less one.
  void layoutSubviews();
  // Sets the geometry and lays out at once, shown or not (a hidden widget gets its resize event
  // only when shown).
  void setFrame(const QRect& frame);

  const QImage& bottomShadow() const { return bottomShadow_; }
  void setBottomShadow(const QImage& image) { bottomShadow_ = image; }
  const QImage& rightShadow() const { return rightShadow_; }
  void setRightShadow(const QImage& image) { rightShadow_ = image; }
  const QImage& rightBottomShadow() const { return rightBottomShadow_; }
  void setRightBottomShadow(const QImage& image) { rightBottomShadow_ = image; }
  // Only when all three images are set; public for tests. Rectangles are in Qt coordinates.
  void drawRect(QPainter& painter);

  using PasteHandler = std::function<void(QObject* sender)>;
  void setPasteHandler(PasteHandler handler) { pasteHandler_ = std::move(handler); }
  const PasteHandler& pasteHandler() const { return pasteHandler_; }
  void paste(QObject* sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Sets a pane's frame given y up.
  void placeFromBottom(QWidget* view, double x, double y, double width, double height);

  QPointer<QWidget> leftView_;
  QPointer<QWidget> rightView_;
  QImage bottomShadow_;
  QImage rightShadow_;
  QImage rightBottomShadow_;
  PasteHandler pasteHandler_;
};
