// Painter operations whose programs are not built yet: each throws.

#include "Base/BVException.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

// Gives the painter operations below a body that fails loudly: each stub hands its own name to
// NotBuilt, which throws a BVException, for Blend with the text "GLPainter operation not built
// yet: Blend". __LINE__ is expanded in the stub, so the exception receives the stub's line and not
// that of the throw. The parameters have no names because the stubs read none of them, and nothing
// is drawn before the throw.
[[noreturn]] void NotBuilt(const char* function, int line) {
  throw BVException(std::string("GLPainter operation not built yet: ") + function, function,
                    "OpenGL/GLPainter/GLPainter", line);
}

}  // namespace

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
