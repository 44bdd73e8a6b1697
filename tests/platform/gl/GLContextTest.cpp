/*
 * Creates real GL contexts and checks their version and profile, the sharing of objects between
 * them, and the rule that a context is current on one thread at a time. GL calls act on the
 * calling thread's current context, so the tests make one current first and release it when done.
 */
#include "gl/GLContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Uses EXPECT because ASSERT cannot leave a function that returns a value. On failure the result
// is null, so callers assert on it before use.
std::unique_ptr<GLContext> MustCreate(const GLContext* share) {
  std::string error;
  std::unique_ptr<GLContext> context = GLContext::Create(share, &error);
  EXPECT_NE(context, nullptr) << error;
  return context;
}

TEST(GLContextTest, RootContextIsDesktopCoreProfileOfAtLeast33) {
  std::unique_ptr<GLContext> root = MustCreate(nullptr);
  ASSERT_NE(root, nullptr);
  std::string error;
  ASSERT_TRUE(root->MakeCurrent(&error)) << error;
  EXPECT_EQ(GLContext::Current(), root.get());
  EXPECT_TRUE(GLContext::HasCurrent());

  GLint major = 0;
  GLint minor = 0;
  GLint profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(major > 3 || (major == 3 && minor >= 3)) << major << "." << minor;
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(epoxy_is_desktop_gl());

  GLContext::ReleaseCurrent();
  EXPECT_EQ(GLContext::Current(), nullptr);
  EXPECT_FALSE(GLContext::HasCurrent());
}

TEST(GLContextTest, ContextOnAnotherThreadSeesObjectsOfTheContextItShares) {
  std::unique_ptr<GLContext> root = MustCreate(nullptr);
  ASSERT_NE(root, nullptr);
  std::unique_ptr<GLContext> worker = MustCreate(root.get());
  ASSERT_NE(worker, nullptr);

  ASSERT_TRUE(root->MakeCurrent());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLubyte pixel[4] = {10, 20, 30, 40};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Waits until the upload is complete, so that the other context can rely on the pixel.
  glFinish();
  GLContext::ReleaseCurrent();

  GLubyte seen[4] = {};
  bool isTexture = false;
  // A failed ASSERT leaves only this lambda; isTexture then stays false and the checks after the
  // join fail.
  std::thread thread([&] {
    ASSERT_TRUE(worker->MakeCurrent());
    isTexture = glIsTexture(texture) == GL_TRUE;
    // Framebuffer objects are not shared between contexts, unlike textures, so the worker needs
    // its own to read the pixel back.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    GLContext::ReleaseCurrent();
  });
  thread.join();
  EXPECT_TRUE(isTexture);
  EXPECT_EQ(seen[0], 10);
  EXPECT_EQ(seen[3], 40);

  ASSERT_TRUE(root->MakeCurrent());
  glDeleteTextures(1, &texture);
  GLContext::ReleaseCurrent();
}

TEST(GLContextTest, ContextCurrentOnOneThreadIsRefusedOnAnother) {
  std::unique_ptr<GLContext> root = MustCreate(nullptr);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->MakeCurrent());
  // Starts as true, so false can only come from the refused call. The main thread keeps the
  // context current until after the join.
  bool made = true;
  std::string error;
  std::thread thread([&] { made = root->MakeCurrent(&error); });
  thread.join();
  EXPECT_FALSE(made);
  EXPECT_NE(error.find("eglMakeCurrent"), std::string::npos) << error;
  GLContext::ReleaseCurrent();
}

}  // namespace
