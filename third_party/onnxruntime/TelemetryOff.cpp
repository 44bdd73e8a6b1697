// Linked into every executable that links ONNX Runtime (the imported target carries this object),
// so that none of them can start the library's telemetry.
//
// ONNX Runtime 1.29 starts its telemetry with the process's first environment: an uploader to its
// vendor's collector, a device id and an event store under the account's cache folder, a log file
// in TMPDIR, and a match of /proc/self/cmdline with a std::regex that recurses once per byte and
// overflows a thread's stack on a command line of some 32 KB. `DisableTelemetryEvents` comes too
// late to stop any of it: only ORT_DISABLE_TELEMETRY, read as that first environment is made,
// keeps it from starting. It is set here, before main, while the process has one thread (setenv
// beside threads that may call getenv is a data race; every library constructor has run and none
// starts a thread). It overrides a value the user set: this program sends nothing anywhere
// unasked, and "0" would bring the crash back as well.

#include <cstdlib>

namespace {

// Priority 101: before the executable's own static initialisers, any of which could make an
// environment.
__attribute__((constructor(101))) void TurnOnnxRuntimeTelemetryOff() {
  setenv("ORT_DISABLE_TELEMETRY", "1", 1);
}

}  // namespace
