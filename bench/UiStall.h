#pragma once
// The UI thread's longest stall: the largest overrun of a 5 ms heartbeat timer while the event
// loop runs, for the window benchmarks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The largest overrun of a 5 ms heartbeat while the loop runs for ms or until until() holds.
inline double LongestStall(int ms, const std::function<bool()>& until = {}) {
  QElapsedTimer clock;
  clock.start();
  qint64 previous = 0;
  double worst = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, double(now - previous - 5));
    previous = now;
  });
  heartbeat.start(5);
  while (clock.elapsed() < ms && !(until && until())) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return worst;
}
