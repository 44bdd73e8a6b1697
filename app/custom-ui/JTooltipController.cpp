#include "JTooltipController.h"

#include "Base/BVException.h"

JTooltipController& JTooltipController::Instance() {
  static JTooltipController controller;
  return controller;
}

void JTooltipController::showTips(const QJsonObject&, const QRect&, QWidget*) {
  throw ApplicationException("the rich tool tip window is not available yet", "showTips", __FILE__, __LINE__);
}

void JTooltipController::hiddenTips() {
  ++hideRequests_;
  showing_ = false;
}
