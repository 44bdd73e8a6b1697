/*
 * Builds the painter's fixed programs on first use, feeds them uniforms and textures, and works
 * out the matrices that place a frame. SlotProgram takes its shaders from the registry or compiles
 * them, and its result is what the setters and binders expect as their program. They look a name
 * up in the program passed in, but glUniform calls write to whichever program is current, so the
 * caller must make that same program current first. Texture bindings stay in GL state until
 * UnbindUnits or a later bind replaces them.
 */
#include "OpenGL/GLPainter/GLPainterShared.h"

#include <epoxy/gl.h>

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>
#include <utility>

#include "Base/LogSink.h"
#include "Decoder/FrameOrientation.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLShader.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

namespace painter {

// The product applies right to left: model places the vertex, view moves it into camera space,
// projection comes last. Vertex arrays must feed positions at location 0 and texture coordinates
// at location 1.
const char* const kVertexTransformSource =
    "#version 330\n"
    "layout(location = 0) in vec4 vertexIn;\n"
    "layout(location = 1) in vec2 textureIn;\n"
    "uniform mat4 projection;\n"
    "uniform mat4 view;\n"
    "uniform mat4 model;\n"
    "out vec2 texuv;\n"
    "void main() {\n"
    "  gl_Position = projection * view * model * vertexIn;\n"
    "  texuv = textureIn;\n"
    "}\n";

void SetInt(unsigned int program, const char* name, int value) {
  const GLint location = glGetUniformLocation(program, name);
  // The location is -1 also for a uniform that is declared but unused, since the linker may drop
  // it.
  if (location >= 0) glUniform1i(location, value);
}

void SetFloat(unsigned int program, const char* name, float value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1f(location, value);
}

void SetVec2(unsigned int program, const char* name, float x, float y) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform2f(location, x, y);
}

void SetVec3(unsigned int program, const char* name, const float* values) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform3fv(location, 1, values);
}

void SetVec4(unsigned int program, const char* name, const float* values) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform4fv(location, 1, values);
}

// Pass transpose as true for row-major values; GL expects column-major ones.
void SetMat3(unsigned int program, const char* name, const float* values, bool transpose) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniformMatrix3fv(location, 1, transpose ? GL_TRUE : GL_FALSE, values);
}

void SetMat4(unsigned int program, const char* name, const float* values) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

namespace {
void LogMissingSampler(const char* label, const char* sampler) {
  LogPrint(LOG_DEBUG, "OpenGL/GLPainter/GLPainter", __LINE__, "Binding program texture failed: program %s, locname %s.",
           label, sampler);
}
}  // namespace

bool BindSampler(unsigned int program, const char* label, const char* sampler, int unit, unsigned int texture) {
  const GLint location = glGetUniformLocation(program, sampler);
  if (location < 0) {
    LogMissingSampler(label, sampler);
    return false;
  }
  // The unit must be selected before the bind, and it stays active afterwards. The sampler itself
  // takes the plain index, such as 2, not GL_TEXTURE2.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(location, unit);
  return true;
}

bool BindTextureSampler(unsigned int program, const char* label, const char* sampler, int unit, Texture2D* texture) {
  // This lookup only decides whether to log with the label; BindToSampler receives the name, not
  // the location. The texture must not be null once the sampler exists.
  if (glGetUniformLocation(program, sampler) < 0) {
    LogMissingSampler(label, sampler);
    return false;
  }
  return texture->BindToSampler(program, sampler, unit, 0, GL_TEXTURE_2D);
}

void UnbindUnits(int count) {
  // A count of 3 clears units 2, 1, 0 in that order. A count of 0 touches nothing, so the active
  // unit then stays as it was.
  for (int unit = count - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void Camera(float aspect, std::array<float, 16>& projection, std::array<float, 16>& view) {
  GLMatrix matrices;
  SetCameraMatrices(matrices, aspect);
  std::memcpy(projection.data(), glm::value_ptr(matrices.projection), sizeof(float) * 16);
  std::memcpy(view.data(), glm::value_ptr(matrices.view), sizeof(float) * 16);
}

}  // namespace painter

namespace {

// The lookup uses the key alone, so a key must always stand for the same type and source. A failed
// compile is not stored and is tried again on the next call; without a registry each call
// compiles.
GLuint SlotShader(GlobalOpenGL* registry, GLenum type, const char* key, const char* source) {
  if (std::shared_ptr<unsigned int> handle = registry ? registry->FindShader(key) : nullptr) return *handle;
  const GLuint shader = CompileShader(type, source, key);
  if (shader != 0 && registry) registry->StoreShader(key, std::make_shared<unsigned int>(shader));
  return shader;
}

}  // namespace

unsigned int GLPainter::SlotProgram(int slot, const char* label, const char* vertexKey, const char* vertexSource,
                                    const char* fragmentKey, const char* fragmentSource) {
  // A reference, so the assignment below fills the slot. Once filled, the slot wins and later keys
  // and sources are ignored; after a failure it stays 0 and the next call starts over.
  unsigned int& program = programSlots_[static_cast<size_t>(slot)];
  if (program != 0) return program;
  const GLuint vertexShader = SlotShader(registry_, GL_VERTEX_SHADER, vertexKey, vertexSource);
  const GLuint fragmentShader = SlotShader(registry_, GL_FRAGMENT_SHADER, fragmentKey, fragmentSource);
  if (vertexShader == 0 || fragmentShader == 0) return 0;
  program = CreateProgram(vertexShader, fragmentShader, label);
  return program;
}

void GLPainter::SetProjectionView(unsigned int program, float aspect) {
  std::array<float, 16> projection, view;
  painter::Camera(aspect, projection, view);
  // No check is needed here, because GL silently ignores a location of -1.
  glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection.data());
  glUniformMatrix4fv(glGetUniformLocation(program, "view"), 1, GL_FALSE, view.data());
}

void GLPainter::ApplyFrameGeometry(unsigned int program, FrameOrientation* geometry) {
  GLMatrix matrices;
  if (geometry) {
    float scaleX = 1.0f, scaleY = 1.0f;
    if (geometry->rotation % 180 != 0) {
      // The swap is written to the caller's geometry, which afterwards holds the turned size.
      std::swap(geometry->width, geometry->height);
      scaleX = static_cast<float>(geometry->height) / static_cast<float>(geometry->width);
      scaleY = static_cast<float>(geometry->width) / static_cast<float>(geometry->height);
    }
    // For 1920x1080 at 90 degrees the swapped size gives aspect 0.5625, scaleX 1.778 and scaleY
    // 0.5625. The quad is scaled by 1 and 0.5625, and the turn then makes it 0.5625 wide and 1
    // high, matching the aspect.
    const float aspect = static_cast<float>(geometry->width) / static_cast<float>(geometry->height);
    glm::mat4 model = glm::rotate(glm::mat4(1.0f), glm::radians(-static_cast<float>(geometry->rotation)),
                                  glm::vec3(0.0f, 0.0f, 1.0f));
    // The scale is multiplied on the right, so it acts before the rotation and vflip mirrors the
    // picture along its own vertical axis.
    model = glm::scale(model, glm::vec3(scaleX * aspect, scaleY * (geometry->vflip ? -1.0f : 1.0f), 1.0f));
    matrices.model = model;
    SetCameraMatrices(matrices, aspect);
  }
  ApplyMVPUniforms(matrices, program);
}
