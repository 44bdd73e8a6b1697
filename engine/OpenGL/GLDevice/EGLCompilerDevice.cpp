/*
 * Passes a null share, so the context starts its own group.
 */
#include "OpenGL/GLDevice/EGLCompilerDevice.h"

EGLCompilerDevice::EGLCompilerDevice(GlobalOpenGL* registry) : EGLNoneDisplayDevice(registry, nullptr) {}
