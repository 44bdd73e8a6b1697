#pragma once
// The system sleep assertion held while tasks run.
// Threads: main thread.
//
// This platform has no sleep assertion layer yet: the preventer keeps only whether one is held,
// so the task list's release points can be seen and tested.

#include <QString>

class ZTSleepPreventer {
 public:
  // Takes the assertion for the reason given; a second call while held changes nothing.
  static void preventSleep(const QString& reason);
  // Releases the assertion if one is held.
  static void stopPreventingSleep();
  static bool isPreventingSleep();
  // How many times a held assertion was released (tests).
  static int releaseCount();
};
