/*
 * Checks which GL objects a painter keeps for itself, which it shares with other painters through
 * the registry, and how long they live. Vertex arrays, framebuffers and programs are looked up by
 * name and made on first use, while shaders and the quad and line buffers are found in the
 * registry. All of this needs a current context, held by the fixture's environment_ or by a
 * GLEnvironment on another thread.
 */
#include "OpenGL/GLPainter/GLPainter.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <thread>

#include "GLTestSupport.h"

namespace {

using GLPainterTest = GLTest;

TEST_F(GLPainterTest, NamedVertexArraysAndFramebuffersAreMadeOncePerName) {
  GLPainter* painter = device_->Painter();
  ASSERT_NE(painter, nullptr);
  EXPECT_EQ(device_->Painter(), painter);
  ASSERT_NE(painter->FBO(), nullptr);
  // GL reports a vertex array only after its name has been bound once, so this also shows that the
  // painter has already set both up.
  EXPECT_TRUE(glIsVertexArray(painter->VAO()));
  EXPECT_TRUE(glIsVertexArray(painter->LineVAO()));

  const unsigned int grid = painter->NamedVAO("grid");
  EXPECT_EQ(painter->NamedVAO("grid"), grid);
  EXPECT_NE(painter->NamedVAO("guides"), grid);
  FrameBufferObject* mask = painter->NamedFBO("mask");
  EXPECT_EQ(painter->NamedFBO("mask"), mask);
  EXPECT_NE(painter->NamedFBO("blend"), mask);
}

TEST_F(GLPainterTest, TemporaryFramebuffersLiveUntilThePurgeAfterTheirRelease) {
  GLPainter* painter = device_->Painter();
  painter->PurgeTempFBOs();  // an empty pool: nothing happens
  FrameBufferObject* released = painter->NewTempFBO();
  FrameBufferObject* kept = painter->NewTempFBO();
  const unsigned int releasedId = released->Id();
  const unsigned int keptId = kept->Id();
  // A name becomes a framebuffer once bound.
  for (unsigned int id : {releasedId, keptId}) {
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  EXPECT_TRUE(painter->ReleaseTempFBO(released));
  // A second release still succeeds, because the framebuffer stays in the pool until the purge.
  // Null and framebuffers from outside the pool are refused.
  EXPECT_TRUE(painter->ReleaseTempFBO(released));
  EXPECT_FALSE(painter->ReleaseTempFBO(nullptr));
  EXPECT_FALSE(painter->ReleaseTempFBO(painter->FBO()));
  EXPECT_TRUE(glIsFramebuffer(releasedId));  // released, not yet destroyed

  // The device purges when an environment is entered.
  environment_.reset();
  environment_ = std::make_unique<GLEnvironment>(device_);
  // Entering the environment removed the released framebuffer and left the one still in use.
  EXPECT_FALSE(glIsFramebuffer(releasedId));
  EXPECT_TRUE(glIsFramebuffer(keptId));
  painter->PurgeTempFBOs();
  EXPECT_TRUE(glIsFramebuffer(keptId));
  // After the purge the pointer is only a key for the lookup, which no longer finds it; it must
  // not be dereferenced here.
  EXPECT_FALSE(painter->ReleaseTempFBO(released));
}

TEST_F(GLPainterTest, ProgramsAreLookedUpByNameAndBuiltOnlyWithSources) {
  GLPainter* painter = device_->Painter();
  // Without sources an unknown name gives 0, and this miss is not remembered: the next call builds
  // a program under the same name.
  EXPECT_EQ(painter->GetProgram("direct", nullptr, nullptr, nullptr, nullptr), 0u);
  const unsigned int program = painter->GetProgram("direct", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_tex",
                                                   GLPainter::kFragmentTexSource);
  ASSERT_NE(program, 0u);
  EXPECT_EQ(painter->GetProgram("direct", nullptr, nullptr, nullptr, nullptr), program);

  // A failed link is remembered for the name.
  LogCapture log;
  const unsigned int broken =
      painter->GetProgram("broken", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_broken", "#version 330\nnot glsl");
  EXPECT_EQ(broken, 0u);
  // Valid sources no longer help, since the name already stands for a failure.
  EXPECT_EQ(painter->GetProgram("broken", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_tex",
                                GLPainter::kFragmentTexSource),
            0u);
  EXPECT_EQ(registry_->FindShader("fsrc_broken"), nullptr);

  const GLuint external = glCreateProgram();
  painter->SetSpecificProgram("external", external);
  EXPECT_EQ(painter->GetProgram("external", nullptr, nullptr, nullptr, nullptr), external);
  // The program was created by the test, which also deletes it.
  glDeleteProgram(external);
}

TEST_F(GLPainterTest, PaintersOfTwoDevicesShareShadersAndBuffersButNotVertexArrays) {
  GLPainter* first = device_->Painter();
  ASSERT_NE(first->GetProgram("direct", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_tex",
                              GLPainter::kFragmentTexSource),
            0u);
  // Held until the end, so that the registry's entries can be compared after the second device is
  // gone.
  const std::shared_ptr<unsigned int> shader = registry_->FindShader("vsrc_tex");
  const std::shared_ptr<unsigned int> quad = registry_->FindShader("rectVbo");
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(quad, nullptr);
  ASSERT_NE(registry_->FindShader("lineVbo"), nullptr);

  GLDevice* other = registry_->CreateDevice("other", true);
  // A context is current per thread, so the second device gets a thread of its own while the first
  // stays current here.
  std::thread thread([&] {
    GLEnvironment environment(other);
    GLPainter* second = other->Painter();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetProgram("direct", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_tex",
                                 GLPainter::kFragmentTexSource),
              0u);
    EXPECT_TRUE(glIsVertexArray(second->VAO()));
    // Runs inside the thread, while the context that owns the second painter's vertex arrays is
    // still current.
    other->DestroyPainter();
  });
  thread.join();
  other->Recycle();
  EXPECT_EQ(registry_->FindShader("vsrc_tex"), shader);
  EXPECT_EQ(registry_->FindShader("rectVbo"), quad);
}

}  // namespace
