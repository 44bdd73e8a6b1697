/*
 * Puts one 256-entry curve table on a texture unit and points a program's sampler at it, uploading
 * the entries just when asked.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorCurveFilter.h"

#include <epoxy/gl.h>

#include <string>

#include "Base/BVException.h"
#include "OpenGL/GLDevice/GLDevice.h"

void ColorCurveFilter(Effect*, bool update, GLDevice* device, unsigned int program,
                      const std::array<uint8_t, 256>* table, const char* samplerName, const char* textureName,
                      int unit, bool enabled) {
  // A null device takes the same path as a missing texture, so both throw before the program or
  // the unit is touched.
  const unsigned int texture = device ? device->GetNamedTexture(textureName) : 0;
  if (texture == 0) {
    throw BVException("ColorCurveFilter Got Empty SpecificTexture", "ColorCurveFilter", __FILE__, __LINE__);
  }
  if (!table) throw BVException("ColorCurveFilter Got Empty Curve", "ColorCurveFilter", __FILE__, __LINE__);
  const std::string enabledName = std::string(samplerName) + "Enabled";
  const GLint enabledLocation = glGetUniformLocation(program, enabledName.c_str());
  if (enabledLocation >= 0) glUniform1i(enabledLocation, enabled ? 1 : 0);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_1D, texture);
  // Without update the texture keeps the entries and filtering of its last upload, so the first
  // use needs update set.
  if (update) {
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_R8, 256, 0, GL_RED, GL_UNSIGNED_BYTE, table->data());
  }
  const GLint samplerLocation = glGetUniformLocation(program, samplerName);
  // The location is -1 when the linked program has no active uniform of that name.
  if (samplerLocation >= 0) glUniform1i(samplerLocation, unit);
}
