// A module with thread-local storage of its own, opened at run time: each thread's copy is a block
// the dynamic linker allocates with malloc on the thread's first use (24 bytes here).

namespace {
thread_local long gValues[3];
}

extern "C" __attribute__((visibility("default"))) void* ZentiqTlsProbeTouch() {
  gValues[0] = 1;
  return &gValues[0];
}
