#pragma once
// Gives a texture a fence that no context of the engine can wait on, for the tests of what a
// failed wait does: it is made on a context that shares no objects with them. The holder keeps
// that context, and with it the sync object, alive, so that no other sync object is made at the
// same address while the texture still holds it.
//
// Threads: make it and destroy it on a thread whose current context is the engine's; the
// destructor fences the texture anew there (the texture must still be alive), which lets go of
// the foreign fence, and clears the GL error that letting go of it raises.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "OpenGL/Texture2D.h"
#include "gl/GLContext.h"

class UnwaitableFence {
 public:
  explicit UnwaitableFence(Texture2D* texture) : texture_(texture) {
    // A fence the texture holds now would be let go of on the foreign context.
    EXPECT_TRUE(texture_->FinishFence());
    stranger_ = GLContext::Create(nullptr);
    if (!stranger_) return;
    std::thread([this] {
      if (!stranger_->MakeCurrent()) return;
      texture_->SetFence();
      made_ = texture_->HasFence();
      GLContext::ReleaseCurrent();
    }).join();
  }
  ~UnwaitableFence() {
    if (!made_) return;
    texture_->SetFence();
    glGetError();
  }
  UnwaitableFence(const UnwaitableFence&) = delete;
  UnwaitableFence& operator=(const UnwaitableFence&) = delete;

  bool Made() const { return made_; }

 private:
  Texture2D* texture_;
  std::unique_ptr<GLContext> stranger_;
  bool made_ = false;
};
