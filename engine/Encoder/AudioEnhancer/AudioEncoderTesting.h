#pragma once
// Test hooks of AudioEncoder. Not for production code.

namespace AudioEncoderTesting {
// While held, every audio encoder's close waits on its own thread until let go: an encoder
// library that never returns from its close.
void HoldCloses(bool hold);
}  // namespace AudioEncoderTesting
