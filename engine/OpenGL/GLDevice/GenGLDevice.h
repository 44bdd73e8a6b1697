#pragma once
// GenGLDevice: makes the GL devices of the process, each on its own GL context (EGL,
// surfaceless, desktop GL core profile 3.3 or later):
// - registry null: the root device (EGLCompilerDevice), whose context shares with nothing;
//   the registry makes its first device this way and every later context shares with it;
// - registry set, off-screen: an off-screen device (EGLOfflineDevice) sharing objects with the
//   registry's root context;
// - registry set, on-screen: a preview view's device (EGLViewDevice), drawing off screen into
//   a texture of the view's size that the view shows.
// The caller owns the device. A context that cannot be made is logged; the device is still
// returned and answers IsReady false. A registry without a root context cannot make devices
// (throws BVException).

class GLDevice;
class GlobalOpenGL;

GLDevice* GenGLDevice(GlobalOpenGL* registry, bool offscreen, bool hdr);
