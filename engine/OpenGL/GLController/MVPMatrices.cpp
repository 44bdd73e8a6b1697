/*
 * Builds the matrices that place a quad on the GL canvas and uploads them to a shader program.
 * CalcBlockMVP starts from identity matrices, sets the camera for the canvas aspect and composes
 * the model matrix; ApplyMVPUniforms then writes all three. A record marked invalid makes no GL
 * call.
 */
#include "OpenGL/GLController/MVPMatrices.h"

#include <epoxy/gl.h>

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "OpenGL/GLPainter/CanvasInfo.h"

namespace {

void Store(std::array<float, 16>& target, const glm::mat4& matrix) {
  std::memcpy(target.data(), glm::value_ptr(matrix), sizeof(float) * 16);
}

}  // namespace

MVPMatrices::MVPMatrices() : valid(true) {
  Store(projection, glm::mat4(1.0f));
  Store(view, glm::mat4(1.0f));
  Store(model, glm::mat4(1.0f));
}

bool ApplyMVPUniforms(const MVPMatrices& matrices, unsigned int program) {
  if (!matrices.valid) return false;
  const std::pair<const char*, const float*> uniforms[] = {
      {"projection", matrices.projection.data()}, {"view", matrices.view.data()}, {"model", matrices.model.data()}};
  for (const auto& [name, values] : uniforms) {
    // The location is looked up in program, but glUniformMatrix4fv writes to the program in use,
    // so program must be current. A uniform the shader lacks gives -1 and is skipped.
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, values);
  }
  return true;
}

void SetCameraMatrices(MVPMatrices& matrices, float aspect) {
  Store(matrices.view, glm::lookAt(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  // The near plane at distance 1 is the plane z = 0 itself, where tan(45 degrees) gives a half
  // height of 1.
  Store(matrices.projection, glm::perspective(glm::radians(90.0f), aspect, 1.0f, 100.0f));
}

MVPMatrices CalcBlockMVP(const CanvasInfo& canvas, const PairF& centre, const PairF& size, const ValueKey& rotation,
                         bool inverseOrder) {
  MVPMatrices matrices;
  if (!canvas.IsValid() || size.x == 0.0 || size.y == 0.0) {
    matrices.valid = false;
    return matrices;
  }
  const float aspect = canvas.aspectOverride.Value() > 0.0 ? static_cast<float>(canvas.aspectOverride.Value())
                                                           : static_cast<float>(canvas.width) / canvas.height;
  SetCameraMatrices(matrices, aspect);
  // Centre x 0.75 at aspect 2 gives 0.25 * 2 * 2 = 1, halfway to the right border at 2.
  const glm::mat4 translate = glm::translate(
      glm::mat4(1.0f), glm::vec3((static_cast<float>(centre.x.Value()) - 0.5f) * 2.0f * aspect,
                                 (static_cast<float>(centre.y.Value()) - 0.5f) * 2.0f, 0.0f));
  const glm::mat4 rotate =
      glm::rotate(glm::mat4(1.0f), -static_cast<float>(rotation.Value()), glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::mat4 scale =
      glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(size.x.Value()) * aspect, static_cast<float>(size.y.Value()), 1.0f));
  // Scaling before turning keeps the block rectangular; the inverse order also turns and scales
  // the block's offset from the canvas centre.
  Store(matrices.model, inverseOrder ? scale * rotate * translate : translate * rotate * scale);
  return matrices;
}
