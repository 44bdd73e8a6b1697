#pragma once
// GLTransformCtrl: the transform effect's on-screen control and the controller's default main
// control. It keeps the base's defaults until the transform effect is built: it takes no event
// and draws nothing.

#include <memory>
#include <string>

#include "OpenGL/GLController/GLCtrlBase.h"

class GLTransformCtrl : public GLCtrlBase {
 public:
  std::string GetName() const override { return "GLTransformer"; }
  void AttachEffect(std::shared_ptr<Effect> effect) override { BindEffect(std::move(effect)); }
};
