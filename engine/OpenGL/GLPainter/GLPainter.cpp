/*
 * Manages a painter's GL objects and draws the plain texture copy. Vertex buffers and shaders are
 * looked up in the registry by key and shared between painters, while vertex arrays, framebuffer
 * objects and linked programs are kept per painter. GetProgram joins the two: it links shared
 * shaders into a program cached by name, which DrawTexture then uses with the quad's vertex array.
 * The constructor, the destructor and the drawing all issue GL calls, so the context must be
 * current for each.
 */
#include "OpenGL/GLPainter/GLPainter.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/GLPainter/GLShaderSources.h"
#include "OpenGL/GLShader.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

namespace {

constexpr const char* kGLPainterTag = "OpenGL/GLPainter/GLPainter";
// Must match the number of owned entries at the front of programSlots_; the entries after them are
// copies.
constexpr size_t kOwnedProgramSlots = 16;

const float kLineVertices[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
// Four corners, then their texture coordinates; (0, 0) is the target's bottom-left corner.
const float kRectVertices[16] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f,
                                 0.0f,  0.0f,  0.0f,  1.0f, 1.0f, 1.0f, 1.0f, 0.0f};

// The process-wide buffer stored under the key, made (and stored) on first use.
GLuint SharedBuffer(GlobalOpenGL* registry, const char* key, const void* data, GLsizeiptr bytes) {
  // A hit ignores data and bytes, so one key must always stand for the same contents.
  if (std::shared_ptr<unsigned int> handle = registry ? registry->FindShader(key) : nullptr) return *handle;
  auto handle = std::make_shared<unsigned int>(0);
  glGenBuffers(1, handle.get());
  glBindBuffer(GL_ARRAY_BUFFER, *handle);
  glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (registry) registry->StoreShader(key, handle);
  return *handle;
}

// The shader stored under the key, compiled (and stored) when absent; 0 when it does not compile.
GLuint SharedShader(GlobalOpenGL* registry, GLenum type, const char* key, const char* source) {
  if (std::shared_ptr<unsigned int> handle = registry ? registry->FindShader(key) : nullptr) return *handle;
  const GLuint shader = CompileShader(type, source, key);
  // A failed compile is not stored, so a later request for the key compiles again.
  if (shader != 0 && registry) registry->StoreShader(key, std::make_shared<unsigned int>(shader));
  return shader;
}

}  // namespace

const char* const GLPainter::kVertexTexSource =
    "#version 330\n"
    "layout(location = 0) in vec4 vertexIn;\n"
    "layout(location = 1) in vec2 textureIn;\n"
    "out vec2 texuv;\n"
    "void main() {\n"
    "  gl_Position = vertexIn;\n"
    "  texuv = textureIn;\n"
    "}\n";

const char* const GLPainter::kFragmentTexSource =
    "#version 330\n"
    "in vec2 texuv;\n"
    "uniform sampler2D TexSrc;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = texture(TexSrc, texuv);\n"
    "}\n";

// Declared here because OpenCLInfo is an incomplete type in this file; a shared_ptr can hold it,
// but something else has to create it.
std::shared_ptr<OpenCLInfo> NewOpenCLInfo();

GLPainter::GLPainter(GlobalOpenGL* registry) : registry_(registry), openCL_(NewOpenCLInfo()) {
  const GLuint lineVbo = SharedBuffer(registry_, "lineVbo", kLineVertices, sizeof kLineVertices);
  const GLuint rectVbo = SharedBuffer(registry_, "rectVbo", kRectVertices, sizeof kRectVertices);

  glGenVertexArrays(1, &lineVAO_);
  glBindVertexArray(lineVAO_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  glEnableVertexAttribArray(0);
  // Each vertex is two floats, hence the stride of 8 bytes; GL fills the missing z and w of
  // vertexIn with 0 and 1.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_TRUE, 8, nullptr);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  glGenVertexArrays(1, &rectVAO_);
  glBindVertexArray(rectVAO_);
  glBindBuffer(GL_ARRAY_BUFFER, rectVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_TRUE, 8, nullptr);
  glEnableVertexAttribArray(1);
  // Texture coordinates start after four corners of two 4-byte floats: 4 x 2 x 4 = 32 bytes.
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_TRUE, 8, reinterpret_cast<const void*>(32));
  glBindVertexArray(0);
  // The vertex array recorded its buffer at glVertexAttribPointer, so clearing this binding does
  // not detach it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  fbo_ = new FrameBufferObject();
}

GLPainter::~GLPainter() {
  ReleaseOpenCLContext();
  DestroySkia();
  glDeleteVertexArrays(1, &rectVAO_);
  glDeleteVertexArrays(1, &lineVAO_);
  for (auto& entry : namedVAOs_) glDeleteVertexArrays(1, &entry.second);
  for (auto& entry : namedFBOs_) delete entry.second;
  for (auto& entry : tempFBOs_) delete entry.first;
  // Slots past the sixteenth repeat programs held by name, so deleting them here would hit
  // programs this loop does not own.
  for (size_t i = 0; i < kOwnedProgramSlots; ++i) {
    if (programSlots_[i] != 0) glDeleteProgram(programSlots_[i]);
  }
  delete fbo_;
}

unsigned int GLPainter::GetProgram(const std::string& name, const char* vertexKey, const char* vertexSource,
                                   const char* fragmentKey, const char* fragmentSource) {
  // The name alone decides a hit: keys and sources passed with a known name are ignored.
  auto it = programs_.find(name);
  if (it != programs_.end()) return it->second;
  if (!vertexKey || !vertexSource || !fragmentKey || !fragmentSource) return 0;
  const GLuint vertexShader = SharedShader(registry_, GL_VERTEX_SHADER, vertexKey, vertexSource);
  const GLuint fragmentShader = SharedShader(registry_, GL_FRAGMENT_SHADER, fragmentKey, fragmentSource);
  // The shaders stay shared by every painter; CreateProgram only detaches them.
  const GLuint program = CreateProgram(vertexShader, fragmentShader, name.c_str());
  // A 0 is stored too, so the name then counts as taken and SetSpecificProgram would abort on it.
  programs_.emplace(name, program);
  return program;
}

void GLPainter::SetSpecificProgram(const std::string& name, unsigned int program) {
  if (program == 0 || programs_.count(name) != 0) {
    LogPrint(LOG_ERR, kGLPainterTag, __LINE__, "setSpecialTex: program %u for \"%s\" is 0 or the name is taken.", program,
             name.c_str());
    std::abort();
  }
  programs_.emplace(name, program);
}

void GLPainter::DrawTexture(Texture2D* texture, bool linear) {
  if (!texture) return;
  const GLuint program = GetProgram("direct", "vsrc_tex", kVertexTexSource, "fsrc_tex", kFragmentTexSource);
  if (program == 0) return;
  // glUniform1i acts on the program in use, so the scope has to open before the sampler is set.
  GLProgramScope scope(program);
  const GLint location = glGetUniformLocation(program, "TexSrc");
  if (location >= 0) glUniform1i(location, 0);
  glActiveTexture(GL_TEXTURE0);
  // Unit 0 here must agree with the value given to TexSrc above.
  texture->BindTarget(0, GL_TEXTURE_2D);
  if (linear) {
    SetLinearSampling(GL_TEXTURE_2D);
  } else {
    SetNearestSampling(GL_TEXTURE_2D);
  }
  glBindVertexArray(rectVAO_);
  // The fan turns corners 0 to 3 into triangles 0-1-2 and 0-2-3, covering the whole viewport.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  texture->UnbindSampler(false);
  glBindVertexArray(0);
}

unsigned int GLPainter::NamedVAO(const std::string& name) {
  auto it = namedVAOs_.find(name);
  if (it != namedVAOs_.end()) return it->second;
  GLuint vao = 0;
  // A new array has no attributes set up; the first caller to use the name must configure it, and
  // later callers get the same one.
  glGenVertexArrays(1, &vao);
  namedVAOs_.emplace(name, vao);
  return vao;
}

FrameBufferObject* GLPainter::NamedFBO(const std::string& name) {
  auto it = namedFBOs_.find(name);
  if (it != namedFBOs_.end()) return it->second;
  FrameBufferObject* fbo = new FrameBufferObject();
  namedFBOs_.emplace(name, fbo);
  return fbo;
}

FrameBufferObject* GLPainter::NewTempFBO() {
  FrameBufferObject* fbo = new FrameBufferObject();
  // False means still in use, so PurgeTempFBOs skips it.
  tempFBOs_.emplace(fbo, false);
  return fbo;
}

bool GLPainter::ReleaseTempFBO(FrameBufferObject* fbo) {
  // Null and unknown objects give false; releasing the same object twice before a purge gives true
  // both times.
  auto it = fbo ? tempFBOs_.find(fbo) : tempFBOs_.end();
  if (it == tempFBOs_.end()) return false;
  it->second = true;
  return true;
}

void GLPainter::PurgeTempFBOs() {
  for (auto it = tempFBOs_.begin(); it != tempFBOs_.end();) {
    if (it->second) {
      delete it->first;
      // The map compares keys by address only, so erasing after the delete is fine, and erase
      // returns the next entry to visit.
      it = tempFBOs_.erase(it);
    } else {
      ++it;
    }
  }
}
