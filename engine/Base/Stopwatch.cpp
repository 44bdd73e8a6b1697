#include "Base/Stopwatch.h"

#include "Base/LogSink.h"

void Stopwatch::Start() {
  if (paused_) {
    Resume();
  } else {
    startMark_ = NowMilliseconds();
  }
}

void Stopwatch::Resume() {
  if (!paused_) return;
  startMark_ += NowMilliseconds() - pauseMark_;
  paused_ = false;
}

void Stopwatch::Pause() {
  if (paused_) return;
  pauseMark_ = NowMilliseconds();
  paused_ = true;
}

void Stopwatch::ClearPause() { paused_ = false; }

void Stopwatch::SetElapsed(int64_t elapsedMs) {
  if (paused_) {
    pauseMark_ = startMark_ + elapsedMs;
  } else {
    pauseMark_ = NowMilliseconds();
    startMark_ = pauseMark_ - elapsedMs;
  }
}

int64_t Stopwatch::Elapsed() const { return paused_ ? pauseMark_ - startMark_ : NowMilliseconds() - startMark_; }
