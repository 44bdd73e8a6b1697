/*
 * Compiles GLSL text into shader objects and links them into programs. CompileProgram runs the
 * whole path: a vertex and a fragment shader through CompileShader, then CreateProgram, then the
 * release of both shaders. An id of 0 means failure at each step and is passed on to the caller,
 * while compile and link errors are logged. A GL context must be current on the calling thread.
 */
#include "OpenGL/GLShader.h"

#include <epoxy/gl.h>

#include <cstring>

#include "Base/LogSink.h"

namespace {

constexpr const char* kGLShaderTag = "OpenGL/GLShader";
// Longer logs are cut here; the buffers hold one more zeroed byte, so the text stays terminated.
constexpr GLsizei kInfoLogSize = 1024;

}  // namespace

unsigned int CompileShader(unsigned int type, const char* source, const char* moduleName) {
  if (!source) return 0;
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const GLint length = static_cast<GLint>(std::strlen(source));
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;

  char infoLog[kInfoLogSize + 1] = {};
  glGetShaderInfoLog(shader, kInfoLogSize, nullptr, infoLog);
  LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "\nError fragment shader module name: %s\n", moduleName ? moduleName : "");
  LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "%s\n", infoLog);
  glDeleteShader(shader);
  return 0;
}

// The caller keeps ownership of both shaders. They are detached before the status is checked, so
// they can be deleted freely whether or not linking worked.
unsigned int CreateProgram(unsigned int vertexShader, unsigned int fragmentShader, const char* moduleName) {
  if (vertexShader == 0 || fragmentShader == 0) return 0;
  GLuint program = glCreateProgram();
  if (program == 0) return 0;
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  glDetachShader(program, vertexShader);
  glDetachShader(program, fragmentShader);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return program;

  char infoLog[kInfoLogSize + 1] = {};
  glGetProgramInfoLog(program, kInfoLogSize, nullptr, infoLog);
  LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "\nOpengl program link error module name: %s\n", moduleName ? moduleName : "");
  LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "%s", infoLog);
  glDeleteProgram(program);
  return 0;
}

// The caller owns the returned program and must delete it; the shaders are only temporary.
unsigned int CompileProgram(const char* vertexSource, const char* fragmentSource, const char* moduleName) {
  const char* name = moduleName ? moduleName : "";
  GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource, "");
  if (vertexShader == 0) {
    LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "\nOpengl program link error module name: %s\n", name);
    return 0;
  }
  GLuint fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, "");
  if (fragmentShader == 0) {
    // This return skips the deletes below, so the vertex shader would leak without it.
    glDeleteShader(vertexShader);
    LogPrint(LOG_WARN, kGLShaderTag, __LINE__, "\nOpengl program link error module name: %s\n", name);
    return 0;
  }
  GLuint program = CreateProgram(vertexShader, fragmentShader, name);
  // The program keeps the shaders alive as long as it needs them.
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  return program;
}
