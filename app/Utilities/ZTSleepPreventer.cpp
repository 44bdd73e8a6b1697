/*
 * Keeps one process-wide flag for whether prevention is in force and a count of its releases;
 * holds do not nest, so one stop ends it however many starts came before.
 */
#include "Utilities/ZTSleepPreventer.h"

#include "Utilities/ZTUtilities.h"

namespace {
bool g_held = false;
int g_releases = 0;
}  // namespace

void ZTSleepPreventer::preventSleep(const QString& reason) {
  if (g_held) return;
  g_held = true;
  ZTLogPrint(1, __FILE__, __LINE__, "Prevent sleep: %s", qPrintable(reason));
}

void ZTSleepPreventer::stopPreventingSleep() {
  if (!g_held) return;
  g_held = false;
  ++g_releases;
  ZTLogPrint(1, __FILE__, __LINE__, "Stop preventing sleep.");
}

bool ZTSleepPreventer::isPreventingSleep() { return g_held; }

int ZTSleepPreventer::releaseCount() { return g_releases; }
