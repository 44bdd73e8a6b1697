#pragma once
// The UI thread's longest stall: the largest overrun of a 5 ms heartbeat timer while the event
// loop runs, for the window benchmarks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The largest overrun of a 5 ms heartbeat while the loop runs for ms or until until() holds (and
// one more beat has come);
// onStall hears of every overrun above 40 ms (ms late, ms since the start).
inline double LongestStall(int ms, const std::function<bool()>& until = {},
                           const std::function<void(double, qint64)>& onStall = {}) {
  QElapsedTimer clock;
  clock.start();
  qint64 previous = 0;
  double worst = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const double late = double(now - previous - 5);
    worst = std::max(worst, late);
    if (late > 40 && onStall) onStall(late, now);
    previous = now;
  });
  heartbeat.start(5);
  // Once until() holds, one more beat: work that ended in one long stretch is counted too.
  qint64 endAt = -1;
  while (clock.elapsed() < ms) {
    if (endAt < 0 && until && until()) endAt = previous;
    if (endAt >= 0 && previous != endAt) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return worst;
}
