/*
 * Sets and clears the current program without saving an earlier one.
 */
#include "OpenGL/GLPainter/GLProgramScope.h"

#include <epoxy/gl.h>

GLProgramScope::GLProgramScope(unsigned int program) { glUseProgram(program); }

GLProgramScope::~GLProgramScope() { glUseProgram(0); }
