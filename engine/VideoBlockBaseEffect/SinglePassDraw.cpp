/*
 * Gathers the GL steps around one full-target draw. PrepareCanvasDraw finds the painter and
 * framebuffer and then gets an output from NewCanvasFrame, EdgeClampedInput holds the input on a
 * texture unit, the setters fill in uniforms and DrawPainterQuad draws. The setters write to the
 * program in use, so glUseProgram comes before them, and an EdgeClampedInput must still be alive
 * at the draw call.
 */
#include "VideoBlockBaseEffect/SinglePassDraw.h"

#include <epoxy/gl.h>

#include "Base/PairF.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"

std::shared_ptr<VideoFrame> NewCanvasFrame(GLDevice* device, const VideoFrame& input) {
  Texture2D* source = input.Texture();
  if (device == nullptr || source == nullptr) return nullptr;
  std::shared_ptr<VideoFrame> output = device->GetTempFrame(input.Size(), PIXEL_FORMAT_RGBA);
  if (!output || !output->HasTexture()) return nullptr;
  // The canvas takes the texture's pixel size, which need not equal the frame's Size() used for
  // the request above.
  if (!output->Texture()->CreateCanvas(source->Width(), source->Height(), 0)) return nullptr;
  return output;
}

CanvasDraw PrepareCanvasDraw(GLDevice* device, const VideoFrame& input) {
  CanvasDraw draw;
  if (device == nullptr || input.Texture() == nullptr) return draw;
  draw.painter = device->Painter();
  draw.fbo = draw.painter ? draw.painter->FBO() : nullptr;
  // Requested last, so a missing painter or framebuffer takes no temporary frame from the device.
  if (draw.fbo != nullptr) draw.output = NewCanvasFrame(device, input);
  return draw;
}

EdgeClampedInput::EdgeClampedInput(const VideoFrame& input, bool linear, int unit) : unit_(unit) {
  texture_ = input.Texture() ? input.Texture()->TextureId(4) : 0;
  glActiveTexture(GL_TEXTURE0 + unit_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // With id 0 there is no texture whose sampling could be saved; the destructor tests the same id
  // and then restores nothing.
  if (texture_ == 0) return;
  // Sampling parameters belong to the texture object, not to the unit, so without saving them the
  // changes below would reach later users of this texture.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &saved_[0]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &saved_[1]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &saved_[2]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &saved_[3]);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

EdgeClampedInput::~EdgeClampedInput() {
  glActiveTexture(GL_TEXTURE0 + unit_);
  if (texture_ != 0) {
    // glTexParameteri acts on whatever is bound, and the draw may have bound something else to
    // this unit since.
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, saved_[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, saved_[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, saved_[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, saved_[3]);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

void SetProgramInt(unsigned int program, const char* name, int value) {
  const GLint location = glGetUniformLocation(program, name);
  // glUniform1i writes to the program in use, so program must be the current one.
  if (location >= 0) glUniform1i(location, value);
}

void SetProgramFloat(unsigned int program, const char* name, float value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1f(location, value);
}

void SetProgramVec2(unsigned int program, const char* name, float x, float y) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform2f(location, x, y);
}

void DrawPainterQuad(GLPainter& painter) {
  glBindVertexArray(painter.VAO());
  // Four vertices give two triangles, 0-1-2 and 0-2-3.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
}
