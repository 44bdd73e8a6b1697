/*
 * Replaces the alert hook for the object's lifetime, so overlapping instances must end in reverse
 * order.
 */
#pragma once
// Alerts answered without a window, recorded for the test.

#include <QString>
#include <QStringList>

#include "Utilities/ZTUtilities.h"

struct RecordedAlerts {
  struct Alert {
    QString message, informative;
    QStringList buttons;
  };
  QList<Alert> alerts;
  ZTRunAlertHook previous;
  RecordedAlerts() {
    // The hook captures this, so the object must stay at its address while installed.
    previous = ZTSetRunAlertHook([this](const QString& m, const QString& i, const QStringList& b) {
      alerts.push_back({m, i, b});
      return kZTAlertFirstButtonReturn;
    });
  }
  ~RecordedAlerts() { ZTSetRunAlertHook(previous); }
};
