#pragma once
// JTooltipController: the one rich tool tip of the application (a title, a text and a link in a
// frameless tip window). Buttons hide it as the pointer moves; the tip window itself is not built
// yet, so showing a tip fails loudly. Nothing asks for one while rich tips are switched off
// (ZTShowAdvanceToolTip).
// Threads: main thread only.

#include <QJsonObject>
#include <QRect>

class QWidget;

class JTooltipController {
 public:
  static JTooltipController& Instance();

  // Throws ApplicationException: the rich tip window is not available yet.
  void showTips(const QJsonObject& entry, const QRect& screenFrame, QWidget* responder);
  void hiddenTips();
  void mouseInControlView(bool inside) { mouseInControl_ = inside; }
  bool isMouseInControlView() const { return mouseInControl_; }
  bool isShowing() const { return showing_; }
  int hideRequests() const { return hideRequests_; }

 private:
  bool mouseInControl_ = false;
  bool showing_ = false;
  int hideRequests_ = 0;
};
