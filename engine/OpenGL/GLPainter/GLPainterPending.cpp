// Painter operations whose programs are not built yet: each throws.

#include "Base/BVException.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

[[noreturn]] void NotBuilt(const char* function, int line) {
  throw BVException(std::string("GLPainter operation not built yet: ") + function, function,
                    "OpenGL/GLPainter/GLPainter", line);
}

}  // namespace

bool GLPainter::RenderTextureMatrix(Texture2D*, const PairF&, const PairF&, const ValueKey&, const CanvasInfo&,
                                    const ValueKey&, bool) {
  NotBuilt("RenderTextureMatrix", __LINE__);
}
unsigned int GLPainter::ScaleProgram(int) { NotBuilt("ScaleProgram", __LINE__); }
unsigned int GLPainter::ScaleProgramFor(bool, float) { NotBuilt("ScaleProgramFor", __LINE__); }
bool GLPainter::RenderTransform(Texture2D*, bool, bool, int) { NotBuilt("RenderTransform", __LINE__); }
bool GLPainter::RenderCropper(Texture2D*, int, int, int, int, bool) { NotBuilt("RenderCropper", __LINE__); }
bool GLPainter::RenderCropperRect(Texture2D*, const PairF&, const PairF&, const ValueKey&, bool) {
  NotBuilt("RenderCropperRect", __LINE__);
}
bool GLPainter::RenderAffineTransform(Texture2D*, const float[9], int) { NotBuilt("RenderAffineTransform", __LINE__); }
void GLPainter::Blend(Texture2D*, Texture2D*, int, const ValueKey&) { NotBuilt("Blend", __LINE__); }
void GLPainter::BlendMask1(unsigned int, unsigned int, unsigned int) { NotBuilt("BlendMask1", __LINE__); }
void GLPainter::BlendMask2(unsigned int, unsigned int, bool) { NotBuilt("BlendMask2", __LINE__); }
void GLPainter::BlendMask3(unsigned int, unsigned int, bool, const float[4]) { NotBuilt("BlendMask3", __LINE__); }
void GLPainter::MergeRGBA(Texture2D*, Texture2D*) { NotBuilt("MergeRGBA", __LINE__); }
void GLPainter::SplitToAlpha(Texture2D*, bool) { NotBuilt("SplitToAlpha", __LINE__); }
void GLPainter::DrawAlphaGrid(int, const float[4], const float[4]) { NotBuilt("DrawAlphaGrid", __LINE__); }
void GLPainter::DrawAlphaGrid2(const PairF&, const PairF&, int, const float[4], const float[4]) {
  NotBuilt("DrawAlphaGrid2", __LINE__);
}
void GLPainter::DrawPixelLine(Texture2D*, const PairF&, const PairF&, const ValueKey&) {
  NotBuilt("DrawPixelLine", __LINE__);
}
