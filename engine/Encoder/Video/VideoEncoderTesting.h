#pragma once
// Test hooks of VideoEncoder. Not for production code.

namespace VideoEncoderTesting {
// While held, every encoder's close waits on its own thread until let go: an encoder library
// that never returns from its close.
void HoldCloses(bool hold);
}  // namespace VideoEncoderTesting
