#include "gl/GLDriverLock.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "gl/GLContext.h"

namespace {

// What one wrapped call needs made before it, on its thread's context.
struct Objects {
  GLuint textures[2] = {};
  GLuint buffer = 0;
  GLuint framebuffer = 0;
};

struct LockedCall {
  const char* name;
  std::function<void(Objects&)> call;
};

const LockedCall kLockedCalls[] = {
    {"glFlush", [](Objects&) { glFlush(); }},
    {"glTexSubImage2D",
     [](Objects& o) {
       const GLubyte pixel[4] = {1, 2, 3, 4};
       glBindTexture(GL_TEXTURE_2D, o.textures[0]);
       glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
     }},
    {"glReadPixels",
     [](Objects&) {
       GLubyte pixel[4] = {};
       glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
     }},
    {"glMapBufferRange",
     [](Objects&) {
       glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_READ_BIT);
       glUnmapBuffer(GL_ARRAY_BUFFER);
     }},
    {"glClearTexImage",
     [](Objects& o) {
       const GLubyte pixel[4] = {9, 9, 9, 9};
       glClearTexImage(o.textures[1], 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
     }},
    {"glCopyImageSubData",
     [](Objects& o) {
       glCopyImageSubData(o.textures[0], GL_TEXTURE_2D, 0, 0, 0, 0, o.textures[1], GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);
     }},
};

// A thread that holds the lock keeps another thread's wrapped call from returning until it lets
// go: the calls that map a resource or start a scene are made one at a time across the process.
TEST(GLDriverLock, AWrappedCallDoesNotReturnWhileAnotherThreadHoldsTheLock) {
  std::string error;
  std::unique_ptr<GLContext> context = GLContext::Create(nullptr, &error);
  ASSERT_NE(context, nullptr) << error;
  ASSERT_EQ(gldriver::CallLockFailure(), nullptr);
  for (const LockedCall& c : kLockedCalls) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool go = false;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
      ASSERT_TRUE(context->MakeCurrent());
      Objects o;
      glGenTextures(2, o.textures);
      for (GLuint texture : o.textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);  // complete without mipmaps, for the copy
      }
      glGenFramebuffers(1, &o.framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.textures[0], 0);
      glGenBuffers(1, &o.buffer);
      glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
      glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
      glFinish();
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
      }
      c.call(o);
      returned = true;
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &o.framebuffer);
      glDeleteBuffers(1, &o.buffer);
      glDeleteTextures(2, o.textures);
      GLContext::ReleaseCurrent();
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ready; });
    }
    {
      std::lock_guard<std::mutex> held(gldriver::CallLock());
      {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        changed.notify_all();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      EXPECT_FALSE(returned.load()) << "the call returned while the lock was held";
    }
    caller.join();
    EXPECT_TRUE(returned.load());
  }
}

// Mesa's glthread would make the calls on a thread of its own, out of the lock's reach: it is
// off, though this test's environment asks for it (see CMakeLists.txt).
TEST(GLDriverLock, MesaGLThreadIsOffWhateverTheEnvironmentAsked) {
  const char* value = std::getenv("mesa_glthread");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "false");
}

}  // namespace
