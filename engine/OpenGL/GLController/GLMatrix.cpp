/*
 * Composes the camera and model matrices of a block draw and uploads them to a shader program.
 * CalcBlockMVP takes view and projection from SetCameraMatrices, then builds the model matrix;
 * ApplyMVPUniforms later sends the three. The valid flag joins these steps: once it is false, the
 * upload is skipped.
 */
#include "OpenGL/GLController/GLMatrix.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "OpenGL/GLPainter/CanvasInfo.h"

bool ApplyMVPUniforms(const GLMatrix& matrices, unsigned int program) {
  if (!matrices.valid) return false;
  const std::pair<const char*, const glm::mat4*> uniforms[] = {
      {"projection", &matrices.projection}, {"view", &matrices.view}, {"model", &matrices.model}};
  for (const auto& [name, matrix] : uniforms) {
    const GLint location = glGetUniformLocation(program, name);
    // A name the program does not use has location -1 and is skipped. glUniformMatrix4fv writes to
    // the program in use, so program must be bound before the call.
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(*matrix));
  }
  return true;
}

void SetCameraMatrices(GLMatrix& matrices, float aspect) {
  matrices.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  matrices.projection = glm::perspective(glm::radians(90.0f), aspect, 1.0f, 100.0f);
}

GLMatrix CalcBlockMVP(const CanvasInfo& canvas, const PairF& centre, const PairF& size, const ValueKey& rotation,
                      bool inverse) {
  GLMatrix result;
  if (!canvas.Valid()) {
    result.valid = false;
    return result;
  }
  const ValueKey a = canvas.AspectRatio();
  result.valid = size.x.Abs() > 0.0 && size.y.Abs() > 0.0;
  if (!result.valid) return result;

  const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);
  glm::mat4 model(1.0f);
  if (!inverse) {
    SetCameraMatrices(result, a.ToFloat());
    // Calls compose on the right, so a vertex is scaled, then rotated, then moved; scaling x by
    // the aspect first keeps a rotated block from shearing. With aspect 2, centre (0.75, 0.5) and
    // size (0.5, 0.5), the quad spans x 0..2, the right half of the view.
    model = glm::translate(model, MakeVec3((centre.x - 0.5) * a * 2.0, (centre.y - 0.5) * 2.0, 0.0));
    model = glm::rotate(model, rotation.ToFloat(), zAxis);
    model = glm::scale(model, MakeVec3(size.x * a, size.y, 1.0));
  } else {
    // The projection takes the block's own proportions, so the block rectangle fills the viewport.
    SetCameraMatrices(result, ((a * size.x) / size.y).Abs().ToFloat());
    const double mirror = size.x >= 0.0 ? 1.0 : -1.0;
    const ValueKey inverseHeight = 1.0 / size.y;
    // Here the move comes first, then the scale, then the opposite rotation. With aspect 2, centre
    // (0.5, 0.5) and size (0.5, 0.5), the scale is (4, 2), so canvas point (0.5, 0.5) of the quad
    // lands on (2, 1), the corner of the view.
    model = glm::rotate(model, -rotation.ToFloat(), zAxis);
    model = glm::scale(model, MakeVec3(a / size.y * mirror, inverseHeight, 1.0));
    model = glm::translate(model, MakeVec3(-(centre.x - 0.5) * 2.0, -(centre.y - 0.5) * 2.0, 0.0));
  }
  result.model = model;
  return result;
}

float ValueKeyToFloat(const ValueKey& value) { return value.ToFloat(); }

float ValueKeyToRadians(const ValueKey& degrees) { return glm::radians(degrees.ToFloat()); }

glm::vec2 MakeVec2(const ValueKey& x, const ValueKey& y) { return glm::vec2(x.ToFloat(), y.ToFloat()); }

glm::vec3 MakeVec3(const ValueKey& x, const ValueKey& y, const ValueKey& z) {
  return glm::vec3(x.ToFloat(), y.ToFloat(), z.ToFloat());
}

glm::vec4 MakeVec4(const ValueKey& x, const ValueKey& y, const ValueKey& z, const ValueKey& w) {
  return glm::vec4(x.ToFloat(), y.ToFloat(), z.ToFloat(), w.ToFloat());
}

bool PointsWithinTolerance(const PairF& scale, const ValueKey& tolerance, const PairF& a, const PairF& b) {
  const ValueKey limit = tolerance * 5.0;
  return (b.x - a.x).Abs() * scale.x < limit && (b.y - a.y).Abs() * scale.y < limit;
}
