#pragma once
// EGLCompilerDevice: the registry's root device. Its context shares with nothing; every later
// context of the process shares with it, and housekeeping runs on it. Unlike a context that
// stays current where it was made, it is current only while bound (EGL lets a context be
// current on one thread at a time, and housekeeping binds it on the timer's thread).

#include "OpenGL/GLDevice/EGLNoneDisplayDevice.h"

class EGLCompilerDevice : public EGLNoneDisplayDevice {
 public:
  explicit EGLCompilerDevice(GlobalOpenGL* registry);
};
