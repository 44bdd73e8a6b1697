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
// finished work (glFinish, glClientWaitSync, the wait of a read-back) are made outside the lock.
//
// Installed once, when the EGL display opens, by pointing libepoxy's entries for those calls at
// locking wrappers; every caller keeps calling gl* as before.

#include <mutex>

namespace gldriver {

// Points libepoxy's entries at the locking wrappers. Idempotent; called before the first context
// exists, while no other thread makes GL calls.
void InstallCallLock();

// Held by the wrappers, and by the context switches and deletions of GLContext (a switch flushes
// the context it leaves).
std::mutex& CallLock();

}  // namespace gldriver
