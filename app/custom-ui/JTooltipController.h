#pragma once
// JTooltipController: the one rich tool tip of the application: a speech bubble with a bold
// title, a paragraph and an optional link, in a frameless tip window shown without activation
// beside the control it explains, its arrow pointing at the control. The tip stays while the
// pointer is on the control or in the bubble, and goes when both are left, when the
// application loses focus, or when a window closes or takes the focus.
//
// Placement is computed in the upward screen system (y from the bottom of the primary screen),
// as its rules are written; JTooltipView draws in its own upward system.
// Threads: main thread only.

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

class QTimer;

// The bubble: lays out, draws and hit-tests the tip's texts.
class JTooltipView : public QWidget {
  Q_OBJECT

 public:
  // The side that carries the arrow.
  enum Pointer { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
  struct Entry {
    QString text;
    bool bold = false;
    QSizeF size;
    QUrl url;  // the link only
  };

  explicit JTooltipView(QWidget* parent = nullptr);

  // Sets the tip and builds its entries.
  void setTipsContent(const QJsonObject& tip);
  QJsonObject tipsContent() const { return tipsContent_; }
  const QList<Entry>& entries() const { return entries_; }
  QSizeF bestStrSize() const { return bestStrSize_; }
  int pointer() const { return pointer_; }
  double pointerPos() const { return pointerPos_; }
  void setPointer(int side, double position);
  bool isMouseEntered() const { return mouseEntered_; }

  // The bubble body inside the view, upward.
  QRectF getDisplayStrRect() const;
  // Each entry's rectangle, upward, in display order.
  QList<QRectF> EntryRects() const;

 signals:
  // The pointer left the bubble.
  void mouseExited();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildTips();
  QFont EntryFont(bool bold) const;

  QJsonObject tipsContent_;
  QList<Entry> entries_;
  bool mouseEntered_ = false;
  int pointer_ = kLeft;
  double pointerPos_ = 0;
  QSizeF bestStrSize_;
  double textWidth_ = 0;
};

// Where a tip goes: the window's frame (upward screen terms) and its arrow.
struct ZTTipPlacement {
  QRectF frame;
  int pointer = JTooltipView::kLeft;
  double pointerPos = 0;
};

class JTooltipController : public QObject {
  Q_OBJECT

 public:
  static JTooltipController& Instance();

  // The window frame for a control frame and the main screen's visible frame (both upward
  // screen terms) and the bubble's text size.
  static ZTTipPlacement CalculatorTooltipWindowFrame(const QRectF& control, const QRectF& visible,
                                                     const QSizeF& bestStrSize);

  // Shows the tip beside the control (its frame in Qt's global coordinates). An empty tip does
  // nothing.
  void showTips(const QJsonObject& entry, const QRect& screenFrame, QWidget* responder);
  // Hides the tip unless the pointer is in the bubble or on the control.
  void hiddenTips();
  void mouseInControlView(bool inside) { mouseInControl_ = inside; }
  bool isMouseInControlView() const { return mouseInControl_; }
  bool isShowing() const;
  JTooltipView* GetTooltipsView() const { return view_; }
  void tipsOwnerLostFocus() { hiddenTips(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  JTooltipController();
  void mouseExitNotification();

  // A top-level window; deleted with the application's last windows.
  QPointer<JTooltipView> view_;
  QTimer* autoHiddenTimer_ = nullptr;
  bool mouseInControl_ = false;
};
