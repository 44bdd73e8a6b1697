#include "OpenGL/GLPainter/GLPainter.h"

#include "OpenGL/GLRuntimePending.h"

GLPainter::GLPainter() = default;

GLPainter::~GLPainter() = default;

FrameBufferObject* GLPainter::FBO() { ThrowGLRuntimeNotBuilt("FBO", __FILE__, __LINE__); }

void GLPainter::ConvertColor(Texture2D*, const FrameOrientation*, ColorParameter*, bool) {
  ThrowGLRuntimeNotBuilt("ConvertColor", __FILE__, __LINE__);
}

void GLPainter::MergeRGBA(Texture2D*, Texture2D*) { ThrowGLRuntimeNotBuilt("MergeRGBA", __FILE__, __LINE__); }

bool GLPainter::RenderCropper(Texture2D*, int, int, int, int, bool) {
  ThrowGLRuntimeNotBuilt("RenderCropper", __FILE__, __LINE__);
}

bool GLPainter::RenderTransform(Texture2D*, bool, bool, int) {
  ThrowGLRuntimeNotBuilt("RenderTransform", __FILE__, __LINE__);
}

bool GLPainter::RenderTextureMatrix(Texture2D*, const PairF&, const PairF&, const ValueKey&, const CanvasInfo&,
                                    const ValueKey&, bool) {
  ThrowGLRuntimeNotBuilt("RenderTextureMatrix", __FILE__, __LINE__);
}
