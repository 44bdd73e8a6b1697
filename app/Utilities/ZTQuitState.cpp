/*
 * Keeps one process-wide atomic flag that is set and never cleared.
 */
#include "Utilities/ZTQuitState.h"

#include <atomic>

namespace {
std::atomic<bool> g_quitRequested{false};
}  // namespace

void ZTMarkQuitRequested() { g_quitRequested = true; }

bool ZTQuitRequested() { return g_quitRequested; }
