#pragma once
// Test hooks of Exporter. Not for production code.

#include <chrono>

namespace ExporterTesting {
// While held, every export thread waits before it starts its audio side (which asks the writer's
// audio encoder where to resume) until let go, or until a stop of its export waits for that
// thread to end: a start that comes after every step a stop takes before that wait.
void HoldAudioSideStarts(bool hold);
// Waits until an export thread waits in that hold; false when none has within timeout.
bool WaitForAHeldAudioSideStart(std::chrono::milliseconds timeout);
}  // namespace ExporterTesting
