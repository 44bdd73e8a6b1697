#pragma once
// One process-wide lock around the GL calls through which Mesa's software rasteriser (Debian
// 12's llvmpipe) reads or writes the draw lists of other contexts.
//
// Mapping a texture or a buffer (an upload, a read-back, a copy, some framebuffer checks) makes
// llvmpipe walk the lists of resources held by the pending scenes of every context in the
// process, without the locks those contexts' threads write them under. A thread starting a new
// scene in its own context at that moment (a draw, a clear, a flush) publishes a list block
// before clearing it, or frees the blocks of a finished scene, and the walker runs off into
// memory that is not there: the export's threads each draw in a context of their own, and one of
// them crashed now and then. The calls of both kinds are therefore made one at a time; waits for
// finished work (glFinish, glClientWaitSync, the wait of a read-back or a map) are made outside
// the lock.
//
// Installed once, when the EGL display opens, by pointing libepoxy's entries for those calls at
// locking wrappers; every caller keeps calling gl* as before. A gl* call the sources make that is
// not wrapped must be on the reviewed list of state-only calls beside this file
// (StateOnlyGLCalls.txt), which a test of the build checks. Mesa's glthread is kept off in the
// process: it would move the calls onto threads of their own, out of the lock's reach.

#include <mutex>

namespace gldriver {

// Points libepoxy's entries at the locking wrappers. Idempotent; called before the first context
// exists, while no other thread makes GL calls.
void InstallCallLock();
// Null once the lock is installed (or before InstallCallLock ran); else the name of the driver
// entry whose absence left every call unwrapped. The platform has no log: its user tells it.
const char* CallLockFailure();

// Where InstallCallLock looks the driver's entries up: eglGetProcAddress unless set. For a test
// process that stands for a driver lacking an entry; set before the display opens.
using EntryResolver = void* (*)(const char* name);
void SetEntryResolver(EntryResolver resolve);

// Held by the wrappers, and by the context switches and deletions of GLContext (a switch flushes
// the context it leaves).
std::mutex& CallLock();

}  // namespace gldriver
