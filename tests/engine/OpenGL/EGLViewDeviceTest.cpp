// The preview view's device: a draw framebuffer whose texture follows the view size set by its
// owner, and the frame-changed callback on each change of size.

#include "OpenGL/GLDevice/EGLViewDevice.h"

#include <epoxy/gl.h>

#include <memory>

#include "GLTestSupport.h"
#include "OpenGL/GLDevice/GenGLDevice.h"

namespace {

class EGLViewDeviceTest : public GLTest {};

PairF TextureSize(unsigned int texture) {
  GLint width = 0, height = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, 0);
  return PairF(width, height);
}

TEST_F(EGLViewDeviceTest, DrawFramebufferFollowsTheViewSize) {
  std::unique_ptr<GLDevice> made(GenGLDevice(registry_.get(), false, false));
  auto* view = dynamic_cast<EGLViewDevice*>(made.get());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsReady());
  int changes = 0;
  view->SetFrameChangedCallback([&] { ++changes; });
  {
    GLEnvironment binding(view);
    EXPECT_EQ(view->CurrentDrawFBO(), 0u);  // no area yet
  }

  view->SetViewSize(32, 24);
  view->SetViewSize(32, 24);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view->ViewWidth(), 32);
  EXPECT_EQ(view->ViewHeight(), 24);
  {
    GLEnvironment binding(view);
    const unsigned int fbo = view->CurrentDrawFBO();
    ASSERT_NE(fbo, 0u);
    EXPECT_TRUE(TextureSize(view->ViewTexture()) == PairF(32, 24));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, 32, 24);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(31, 23, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);

    view->SetViewSize(16, 8);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(view->CurrentDrawFBO(), fbo);
    EXPECT_TRUE(TextureSize(view->ViewTexture()) == PairF(16, 8));
  }
  // The texture is shared with the other contexts of the registry: the test's device sees it.
  EXPECT_TRUE(TextureSize(view->ViewTexture()) == PairF(16, 8));

  EXPECT_NE(view->LockContext(), 0u);
  view->UnlockContext();
}

}  // namespace
