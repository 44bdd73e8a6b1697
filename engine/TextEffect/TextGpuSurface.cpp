/*
 * Records canvas drawing for one pass and blends the result over a framebuffer as a textured quad,
 * and also keeps a separate CPU canvas for thumbnails. MakeSurface saves the GL state and starts
 * recording, and Finish calls Compose and then puts the state back. Compose compares the recording
 * with the last one, and only a changed one is drawn and sent to the texture by Upload. The GL
 * program, quad and texture are made on the first pass that has something to blend.
 */
#include "TextEffect/TextGpuSurface.h"

#include <epoxy/gl.h>

#include <cmath>

#include "canvas/Image.h"

namespace {

// The quad's top left corner (-1, 1) gives f = (0, 0) and so the left and top of area; the flip in
// y is needed because clip space runs upwards.
const char* const kVertex =
    "#version 330\n"
    "layout(location = 0) in vec2 position;\n"
    "uniform vec4 area;\n"  // the drawn box in the layer texture: left, top, right, bottom (0..1)
    "out vec2 uv;\n"
    "void main() {\n"
    "  gl_Position = vec4(position, 0.0, 1.0);\n"
    "  vec2 f = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);\n"  // canvas rows run downwards
    "  uv = mix(area.xy, area.zw, f);\n"
    "}\n";

// The canvas holds premultiplied BGRA, uploaded as BGRA so the sampler sees RGBA.
const char* const kFragment =
    "#version 330\n"
    "in vec2 uv;\n"
    "uniform sampler2D layer;\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(layer, uv); }\n";

// Returns 0 after deleting a shader that failed to compile, so the caller has nothing to free in
// that case.
GLuint Compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

TextGpuSurface::TextGpuSurface() = default;

TextGpuSurface::~TextGpuSurface() {
  // GL names belong to the context they were made on; the owner destroys the effect there or
  // with the context gone, where deleting is harmless.
  if (_texture) glDeleteTextures(1, &_texture);
  if (_vbo) glDeleteBuffers(1, &_vbo);
  if (_vao) glDeleteVertexArrays(1, &_vao);
  if (_program) glDeleteProgram(_program);
}

// The state is saved before the arguments are checked, so Finish can restore it even when this
// returns false.
bool TextGpuSurface::MakeSurface(uint32_t fbo, int width, int height, int formatIndex) {
  GLStateSnapshot& s = _savedGL;
  glGetIntegerv(GL_SCISSOR_TEST, &s.scissorTest);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
  glGetIntegerv(GL_BLEND, &s.blend);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.framebuffer);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  // Compose binds its texture on unit 0, so that unit's binding is the one to save. The caller's
  // active unit is selected again right after.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D);
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.unpackSkipPixels);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.unpackSkipRows);

  // Cleared before the early returns, so that after a failure Finish skips Compose and only
  // restores state.
  _canvas = nullptr;
  if (width <= 0 || height <= 0 || formatIndex < 0 || formatIndex > 3) return false;
  if (!_surface || _surface->Width() != width || _surface->Height() != height) {
    _surface = std::make_unique<canvas::Canvas2D>(width, height);
    if (!_surface->Valid()) {
      _surface.reset();
      return false;
    }
  }
  // The surface may be left from the previous pass, so its dirty area and matrix have to start
  // afresh.
  _surface->ClearDirty();
  _surface->SetMatrix(canvas::Matrix());
  // Recorded, not drawn: Finish draws only when the pass differs from the previous one.
  _surface->BeginDeferred();
  _fbo = fbo;
  _width = width;
  _height = height;
  _canvas = _surface.get();
  return true;
}

// A failed build is remembered, so later passes give up at once instead of compiling again for
// every frame.
bool TextGpuSurface::EnsureProgram() {
  if (_program) return true;
  if (_programFailed) return false;
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Shaders attached to a linked program live on until the program is deleted, so these calls only
  // drop our own hold on them.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (program == 0) {
    _programFailed = true;
    return false;
  }
  _program = program;
  // The corners run round the square from the bottom left, the order that the triangle fan in
  // Compose needs.
  const GLfloat quad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
  glGenVertexArrays(1, &_vao);
  glBindVertexArray(_vao);
  glGenBuffers(1, &_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Attribute 0 matches the location in the vertex shader. The vertex array remembers the buffer
  // and format, so Compose binds only the array.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenTextures(1, &_texture);
  return true;
}

void TextGpuSurface::Compose() {
  canvas::Canvas2D& surface = *_canvas;
  // The hash describes the recording, so it is taken before EndDeferred closes it.
  const uint64_t hash = surface.DeferredHash();
  const bool same = _reusable && surface.Cacheable() && hash == _lastHash && _width == _lastWidth &&
                    _height == _lastHeight;
  surface.EndDeferred(!same);
  // An equal pass draws nothing, so the surface has no new dirty area and the box of the earlier
  // upload is used.
  canvas::Box box = same ? _lastBox : surface.Dirty();
  // Stays false if the next line returns, so the following pass draws and uploads in full rather
  // than trusting older texture contents.
  _reusable = false;
  if (box.Empty() || !EnsureProgram()) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _texture);
  if (!same) Upload(surface, box);
  _lastHash = hash;
  _lastBox = box;
  _lastWidth = _width;
  _lastHeight = _height;
  _reusable = surface.Cacheable();
  // A sampler object bound by the caller would override the filter and wrap settings of the layer
  // texture.
  glBindSampler(0, 0);
  // The viewport covers only the box: in a pass 1080 high, a box at y 100 with height 50 gets
  // viewport y 930.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _fbo);
  // The canvas's top row is the framebuffer's top.
  glViewport(box.x, _height - box.y - box.height, box.width, box.height);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // The colours are already multiplied by alpha, so the source factor is one: half-transparent red
  // (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5).
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(_program);
  glUniform1i(glGetUniformLocation(_program, "layer"), 0);
  // Box edges become texture fractions: x from 100 to 300 in a texture 1000 wide gives 0.1 to 0.3.
  // Viewport and box have the same size, so texels meet pixels one to one.
  glUniform4f(glGetUniformLocation(_program, "area"), float(box.x) / _textureWidth, float(box.y) / _textureHeight,
              float(box.x + box.width) / _textureWidth, float(box.y + box.height) / _textureHeight);
  glBindVertexArray(_vao);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  if (!same) surface.ClearDirty();
}

// Expects _texture to be bound on the active unit, as Compose leaves it.
void TextGpuSurface::Upload(canvas::Canvas2D& surface, const canvas::Box& box) {
  // The layer texture has the canvas's size and keeps it; only the drawn box is replaced.
  if (_textureWidth != surface.Width() || _textureHeight != surface.Height()) {
    _textureWidth = surface.Width();
    _textureHeight = surface.Height();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _textureWidth, _textureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // No mipmaps are made, and the default minifying filter needs them; without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Row length counts pixels of 4 bytes. Together with the two skips it lets GL pick the box out
  // of the whole canvas, so the pointer passed below is the start of the pixels.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface.Stride() / 4);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, box.x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, box.y);
  glTexSubImage2D(GL_TEXTURE_2D, 0, box.x, box.y, box.width, box.height, GL_BGRA, GL_UNSIGNED_BYTE, surface.Pixels());
}

void TextGpuSurface::Finish() {
  if (_canvas) Compose();
  _canvas = nullptr;
  const GLStateSnapshot& s = _savedGL;
  glBindVertexArray(static_cast<GLuint>(s.vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
  glUseProgram(static_cast<GLuint>(s.program));
  // The saved texture goes back on unit 0, where it was read, before the caller's active unit is
  // restored.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture2D));
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.framebuffer));
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.unpackSkipPixels);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, s.unpackSkipRows);
  if (s.scissorTest) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  if (s.blend) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
  glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb), static_cast<GLenum>(s.blendEquationAlpha));
  for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
}

// The old surface is dropped first, so after a failure Canvas returns null.
bool TextRasterSurface::Create(int width, int height) {
  _width = width;
  _height = height;
  _surface.reset();
  if (width <= 0 || height <= 0) return false;
  auto surface = std::make_unique<canvas::Canvas2D>(width, height);
  if (!surface->Valid()) return false;
  _surface = std::move(surface);
  return true;
}

void TextRasterSurface::SaveThumbnail(const std::string& path) {
  if (!_surface || path.empty()) return;
  // A zero side would divide by zero below; Create refuses such sizes, so nothing is written.
  if (_width <= 0 || _height <= 0) return;
  // Taking the surface out of the member releases it on return even if no image is made; a second
  // call then writes nothing until Create succeeds again.
  std::unique_ptr<canvas::Canvas2D> surface = std::move(_surface);
  // 1920 by 1080 gives k = 5.4 and an image of 355 by 200; smaller surfaces are enlarged, 100 by
  // 50 to 400 by 200. Rounding to float first keeps a quotient just under 200 from being cut to
  // 199.
  const double k = std::min(_width / 200.0, _height / 200.0);
  const int w = static_cast<int>(static_cast<float>(_width / k));
  const int h = static_cast<int>(static_cast<float>(_height / k));
  std::shared_ptr<canvas::Image> image = surface->ScaledSnapshot(w, h);
  if (image) image->WritePng(path);
}
