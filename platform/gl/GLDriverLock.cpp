/*
 * Replaces libepoxy's function pointers with wrappers that make the real driver call while holding
 * one process-wide mutex. InstallCallLock looks up the driver's entries, stores them in the real_
 * pointers and then points epoxy's pointers at the Locked_ functions, so an ordinary gl* call
 * passes through the wrapper without its caller knowing. Most wrappers come from one macro and
 * hold the mutex for the whole call. The ones that may wait for drawing are written by hand: they
 * flush under the mutex, wait without it, and take it again only for the read or map itself. The
 * wrappers call through the real_ pointers unchecked, so each must be filled before its epoxy
 * pointer is changed.
 */
#include "gl/GLDriverLock.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <utility>

namespace gldriver {

// Built on the first call, which C++ makes thread-safe for a local static, so it works whatever
// the order of initialisation. The mutex is not recursive: code that holds it must call the real_
// entries, since a Locked_ function would wait for its own thread.
std::mutex& CallLock() {
  // Never destroyed: threads may still make GL calls while the process exits.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

namespace {

// Mesa's glthread would make each context's calls on a thread of its own, where the lock does
// not reach: it stays off in this process, whatever the environment asked for (a choice of
// glthread would bring back the crashes the lock is for). Mesa reads the variable when a context
// is made; it is set before main, while no other thread can be reading the environment.
const bool kGLThreadOff = setenv("mesa_glthread", "false", 1) == 0;

// The driver's own entry, and a wrapper that holds the lock around it.
#define ZT_LOCKED_CALL(name, result, parameters, arguments)   \
  decltype(epoxy_##name) real_##name = nullptr;              \
  result EPOXY_CALLSPEC Locked_##name parameters {           \
    std::lock_guard<std::mutex> lock(CallLock());            \
    return real_##name arguments;                            \
  }

// Calls that start, fill, flush or end a scene.
ZT_LOCKED_CALL(glDrawArrays, void, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
ZT_LOCKED_CALL(glDrawArraysInstanced, void, (GLenum mode, GLint first, GLsizei count, GLsizei instances),
               (mode, first, count, instances))
ZT_LOCKED_CALL(glDrawElements, void, (GLenum mode, GLsizei count, GLenum type, const void* indices),
               (mode, count, type, indices))
ZT_LOCKED_CALL(glDrawElementsInstanced, void,
               (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances),
               (mode, count, type, indices, instances))
ZT_LOCKED_CALL(glClear, void, (GLbitfield mask), (mask))
ZT_LOCKED_CALL(glClearBufferfv, void, (GLenum buffer, GLint drawbuffer, const GLfloat* value), (buffer, drawbuffer, value))
ZT_LOCKED_CALL(glClearBufferiv, void, (GLenum buffer, GLint drawbuffer, const GLint* value), (buffer, drawbuffer, value))
ZT_LOCKED_CALL(glClearBufferuiv, void, (GLenum buffer, GLint drawbuffer, const GLuint* value), (buffer, drawbuffer, value))
ZT_LOCKED_CALL(glClearBufferfi, void, (GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil),
               (buffer, drawbuffer, depth, stencil))
ZT_LOCKED_CALL(glClearTexImage, void, (GLuint texture, GLint level, GLenum format, GLenum type, const void* data),
               (texture, level, format, type, data))
ZT_LOCKED_CALL(glBlitFramebuffer, void,
               (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
                GLenum filter),
               (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))
ZT_LOCKED_CALL(glGenerateMipmap, void, (GLenum target), (target))
ZT_LOCKED_CALL(glFlush, void, (), ())
ZT_LOCKED_CALL(glFenceSync, GLsync, (GLenum condition, GLbitfield flags), (condition, flags))

// Calls that map a resource, or may copy one into its final storage (attaching or checking a
// texture given new storage since it was last drawn with).
ZT_LOCKED_CALL(glTexImage1D, void,
               (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
                GLenum type, const void* pixels),
               (target, level, internalFormat, width, border, format, type, pixels))
ZT_LOCKED_CALL(glTexImage2D, void,
               (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels),
               (target, level, internalFormat, width, height, border, format, type, pixels))
ZT_LOCKED_CALL(glTexImage3D, void,
               (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                GLint border, GLenum format, GLenum type, const void* pixels),
               (target, level, internalFormat, width, height, depth, border, format, type, pixels))
ZT_LOCKED_CALL(glTexSubImage1D, void,
               (GLenum target, GLint level, GLint x, GLsizei width, GLenum format, GLenum type, const void* pixels),
               (target, level, x, width, format, type, pixels))
ZT_LOCKED_CALL(glTexSubImage2D, void,
               (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                const void* pixels),
               (target, level, x, y, width, height, format, type, pixels))
ZT_LOCKED_CALL(glTexSubImage3D, void,
               (GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                GLenum format, GLenum type, const void* pixels),
               (target, level, x, y, z, width, height, depth, format, type, pixels))
ZT_LOCKED_CALL(glTextureSubImage1D, void,
               (GLuint texture, GLint level, GLint x, GLsizei width, GLenum format, GLenum type, const void* pixels),
               (texture, level, x, width, format, type, pixels))
ZT_LOCKED_CALL(glTextureSubImage2D, void,
               (GLuint texture, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                GLenum type, const void* pixels),
               (texture, level, x, y, width, height, format, type, pixels))
ZT_LOCKED_CALL(glTextureSubImage3D, void,
               (GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                GLenum format, GLenum type, const void* pixels),
               (texture, level, x, y, z, width, height, depth, format, type, pixels))
ZT_LOCKED_CALL(glCopyImageSubData, void,
               (GLuint source, GLenum sourceTarget, GLint sourceLevel, GLint sx, GLint sy, GLint sz, GLuint destination,
                GLenum destinationTarget, GLint destinationLevel, GLint dx, GLint dy, GLint dz, GLsizei width,
                GLsizei height, GLsizei depth),
               (source, sourceTarget, sourceLevel, sx, sy, sz, destination, destinationTarget, destinationLevel, dx, dy,
                dz, width, height, depth))
ZT_LOCKED_CALL(glCopyTexSubImage2D, void,
               (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                GLsizei height),
               (target, level, xoffset, yoffset, x, y, width, height))
ZT_LOCKED_CALL(glGetTexImage, void, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels),
               (target, level, format, type, pixels))
ZT_LOCKED_CALL(glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
               (target, size, data, usage))
ZT_LOCKED_CALL(glBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),
               (target, offset, size, data))
ZT_LOCKED_CALL(glCopyBufferSubData, void,
               (GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size),
               (readTarget, writeTarget, readOffset, writeOffset, size))
ZT_LOCKED_CALL(glFramebufferTexture2D, void,
               (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
               (target, attachment, textarget, texture, level))
ZT_LOCKED_CALL(glFramebufferTextureLayer, void,
               (GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer),
               (target, attachment, texture, level, layer))
ZT_LOCKED_CALL(glCheckFramebufferStatus, GLenum, (GLenum target), (target))

#undef ZT_LOCKED_CALL

decltype(epoxy_glFinish) real_glFinish = nullptr;
// The macro cannot serve this call, as its wrapper would keep the mutex through the whole timeout
// and stall every other thread's wrapped calls.
decltype(epoxy_glClientWaitSync) real_glClientWaitSync = nullptr;
// Has no wrapper: epoxy's own entry stays as it is, and this pointer serves the clean-up in
// FinishOutsideTheLock.
decltype(epoxy_glDeleteSync) real_glDeleteSync = nullptr;
decltype(epoxy_glReadPixels) real_glReadPixels = nullptr;
decltype(epoxy_glReadnPixels) real_glReadnPixels = nullptr;
decltype(epoxy_glMapBuffer) real_glMapBuffer = nullptr;
decltype(epoxy_glMapBufferRange) real_glMapBufferRange = nullptr;
const char* gFailure = nullptr;  // set once, by InstallCallLock

// Flushes this context under the lock and waits, outside it, for everything it was given.
void FinishOutsideTheLock() {
  // Declared outside the locked block because the wait below needs it after the mutex is released.
  GLsync sync = nullptr;
  {
    // The block ends the lock before the wait. Other contexts can go on drawing while this one's
    // work completes.
    std::lock_guard<std::mutex> lock(CallLock());
    // The fence goes in before the flush so that the flush submits it too. A fence left unflushed
    // might never signal, and the wait below asks for no flush of its own.
    sync = real_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    real_glFlush();
    // Without a fence there is nothing to wait on outside the lock, so this rare path finishes
    // while holding it: slower for the other threads, but the caller still gets its finished work.
    if (!sync) {
      real_glFinish();
      return;
    }
  }
  // One second in nanoseconds. The step only bounds a single call, not the whole wait: work that
  // takes 2.5 seconds times out twice and is seen as done in the third call.
  constexpr GLuint64 kWaitStepNs = 1000000000;
  // Only a timeout repeats the loop. GL_WAIT_FAILED ends it like a signalled fence does, so an
  // error cannot make it spin for ever.
  while (real_glClientWaitSync(sync, 0, kWaitStepNs) == GL_TIMEOUT_EXPIRED) {
  }
  real_glDeleteSync(sync);
}

// glFinish promises that all earlier commands are complete on return; the fence placed after them
// gives the same result without holding the mutex meanwhile.
void EPOXY_CALLSPEC Locked_glFinish() { FinishOutsideTheLock(); }

// Splits the call in two: the flush the caller may have asked for touches the scene lists and
// needs the mutex, the wait does not.
GLenum EPOXY_CALLSPEC Locked_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  if ((flags & GL_SYNC_FLUSH_COMMANDS_BIT) != 0) {
    std::lock_guard<std::mutex> lock(CallLock());
    real_glFlush();
  }
  // The flush bit is removed because the flush has been made above; left in, the driver could
  // flush again here, outside the mutex. Other bits pass through, so the driver still judges
  // invalid flags, and its result goes back unchanged.
  return real_glClientWaitSync(sync, flags & ~static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT), timeout);
}

// A read-back waits for the drawing it reads: that wait is made first, without the lock, so that
// the copy under it is short.
void EPOXY_CALLSPEC Locked_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                        void* pixels) {
  // Must come before the lock_guard: it takes the same mutex itself, and would deadlock if this
  // thread already held it. The mutex is free for a moment between the two, but the context is
  // current on this thread alone, so no new drawing of its own can slip in.
  FinishOutsideTheLock();
  std::lock_guard<std::mutex> lock(CallLock());
  real_glReadPixels(x, y, width, height, format, type, pixels);
}

void EPOXY_CALLSPEC Locked_glReadnPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                         GLsizei size, void* pixels) {
  // Same order as in Locked_glReadPixels. This entry is optional in the driver, and the wrapper is
  // installed only when it was found.
  FinishOutsideTheLock();
  std::lock_guard<std::mutex> lock(CallLock());
  real_glReadnPixels(x, y, width, height, format, type, size, pixels);
}

// A map waits for the drawing that uses the buffer, as a read-back does.
void* EPOXY_CALLSPEC Locked_glMapBuffer(GLenum target, GLenum access) {
  FinishOutsideTheLock();
  std::lock_guard<std::mutex> lock(CallLock());
  return real_glMapBuffer(target, access);
}

void* EPOXY_CALLSPEC Locked_glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  // A caller that passes GL_MAP_UNSYNCHRONIZED_BIT has taken on the synchronisation itself and
  // wants no wait. Write plus unsynchronised (0x2 | 0x20) goes straight to the lock, while a plain
  // write map (0x2) finishes the context's work first. The map itself is locked in both cases.
  if ((access & GL_MAP_UNSYNCHRONIZED_BIT) == 0) FinishOutsideTheLock();
  std::lock_guard<std::mutex> lock(CallLock());
  return real_glMapBufferRange(target, offset, length, access);
}

// Consulted only while InstallCallLock runs; a resolver set after that changes nothing.
EntryResolver gResolver = nullptr;

// Nothing checks that Function fits the name: the cast trusts the caller, so both must speak of
// the same GL call. Null means the entry was not found.
template <typename Function>
Function DriverEntry(const char* name) {
  // A resolver that is set replaces EGL completely: when it answers null, eglGetProcAddress is not
  // tried as a second choice.
  void* entry = gResolver ? gResolver(name) : reinterpret_cast<void*>(eglGetProcAddress(name));
  return reinterpret_cast<Function>(entry);
}

}  // namespace

const char* CallLockFailure() { return gFailure; }

void SetEntryResolver(EntryResolver resolve) { gResolver = resolve; }

void InstallCallLock() {
  // Later callers do nothing, and callers arriving during the first run wait for it to end. A run
  // that stops at a missing entry counts as done too, so it is not tried again and gFailure keeps
  // its value.
  static std::once_flag once;
  std::call_once(once, [] {
    // Asked of the driver rather than copied from epoxy's pointers, which start as stubs that look
    // the entry up on first use.
    real_glFinish = DriverEntry<decltype(real_glFinish)>("glFinish");
    real_glClientWaitSync = DriverEntry<decltype(real_glClientWaitSync)>("glClientWaitSync");
    real_glDeleteSync = DriverEntry<decltype(real_glDeleteSync)>("glDeleteSync");
    real_glReadPixels = DriverEntry<decltype(real_glReadPixels)>("glReadPixels");
    real_glFlush = DriverEntry<decltype(real_glFlush)>("glFlush");
    real_glFenceSync = DriverEntry<decltype(real_glFenceSync)>("glFenceSync");
    // The finishing wrappers need all of these; without one, nothing is wrapped at all.
    const std::pair<const char*, bool> needed[] = {
        {"glFinish", real_glFinish != nullptr},       {"glClientWaitSync", real_glClientWaitSync != nullptr},
        {"glDeleteSync", real_glDeleteSync != nullptr}, {"glReadPixels", real_glReadPixels != nullptr},
        {"glFlush", real_glFlush != nullptr},         {"glFenceSync", real_glFenceSync != nullptr},
    };
    // Reports the first gap in table order: with glDeleteSync and glFlush both missing, the
    // failure names glDeleteSync.
    for (const auto& [name, found] : needed) {
      if (!found) {
        // The names are string literals, so the pointer stays valid after this table is gone.
        gFailure = name;
        return;
      }
    }
    // From here on nothing can fail, so epoxy is never left with only some of these five replaced.
    epoxy_glFinish = Locked_glFinish;
    epoxy_glClientWaitSync = Locked_glClientWaitSync;
    epoxy_glReadPixels = Locked_glReadPixels;
    epoxy_glFlush = Locked_glFlush;
    epoxy_glFenceSync = Locked_glFenceSync;
    // The others are wrapped where the driver has them; a call the driver lacks goes nowhere.
#define ZT_WRAP(name)                                                     \
  if ((real_##name = DriverEntry<decltype(real_##name)>(#name)) != nullptr) { \
    epoxy_##name = Locked_##name;                                         \
  }
    // For this name the macro fills real_glReadnPixels and, if that is not null, points
    // epoxy_glReadnPixels at Locked_glReadnPixels. Hand-written and generated wrappers are
    // installed alike. A new wrapper needs its line here as well as its definition, or calls to it
    // stay unlocked.
    ZT_WRAP(glReadnPixels)
    ZT_WRAP(glMapBuffer)
    ZT_WRAP(glMapBufferRange)
    ZT_WRAP(glDrawArrays)
    ZT_WRAP(glDrawArraysInstanced)
    ZT_WRAP(glDrawElements)
    ZT_WRAP(glDrawElementsInstanced)
    ZT_WRAP(glClear)
    ZT_WRAP(glClearBufferfv)
    ZT_WRAP(glClearBufferiv)
    ZT_WRAP(glClearBufferuiv)
    ZT_WRAP(glClearBufferfi)
    ZT_WRAP(glClearTexImage)
    ZT_WRAP(glBlitFramebuffer)
    ZT_WRAP(glGenerateMipmap)
    ZT_WRAP(glTexImage1D)
    ZT_WRAP(glTexImage2D)
    ZT_WRAP(glTexImage3D)
    ZT_WRAP(glTexSubImage1D)
    ZT_WRAP(glTexSubImage2D)
    ZT_WRAP(glTexSubImage3D)
    ZT_WRAP(glTextureSubImage1D)
    ZT_WRAP(glTextureSubImage2D)
    ZT_WRAP(glTextureSubImage3D)
    ZT_WRAP(glCopyImageSubData)
    ZT_WRAP(glCopyTexSubImage2D)
    ZT_WRAP(glGetTexImage)
    ZT_WRAP(glBufferData)
    ZT_WRAP(glBufferSubData)
    ZT_WRAP(glCopyBufferSubData)
    ZT_WRAP(glFramebufferTexture2D)
    ZT_WRAP(glFramebufferTextureLayer)
    ZT_WRAP(glCheckFramebufferStatus)
#undef ZT_WRAP
  });
}

}  // namespace gldriver
