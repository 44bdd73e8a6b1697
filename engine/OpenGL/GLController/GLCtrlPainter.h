#pragma once
// GLCtrlPainter: draws the handles, frames and markers of one on-screen control through the
// controller's GLPainter, and fixes their look (widths, lengths, colours). Points are target
// pixels with a bottom-left origin; the 2D routines flip them, the GL routines divide them by
// the target size. Scaled lengths are multiplied by the scale given to Begin.
// Threads: the owning control's Draw only, on the screen renderer's thread.

#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/PlayerColorF.h"

class GLCtrlBase;
class GLPainter;

class GLCtrlPainter {
 public:
  explicit GLCtrlPainter(GLCtrlBase* owner);

  // Makes the 2D surface current on the painter's framebuffer object and takes its size.
  void Begin(const ValueKey& scale);
  void End();
  const PairF& Size() const { return size_; }
  const ValueKey& Scale() const { return scale_; }

  void DrawLine(PairF a, PairF b, const PlayerColorF& colour);
  void DrawLineWidth(PairF a, PairF b, int width, const PlayerColorF& colour);
  void DrawDashedLine(PairF a, PairF b);
  void DrawRect(PairF centre, const PairF& size, const ValueKey& rotation, const PlayerColorF& colour);
  void DrawDashedRect(PairF centre, const PairF& size, const ValueKey& rotation);
  void DrawCircle(PairF centre, const ValueKey& radius, const PlayerColorF& colour);
  void DrawDashedCircle(PairF centre, const ValueKey& radius);
  void DrawDisc(PairF centre, const ValueKey& radius, const PlayerColorF& fill, const PlayerColorF& outline);
  void DrawDotSmall(PairF centre, const PlayerColorF& colour);
  void DrawDot(PairF centre);
  void DrawRing(PairF centre);
  void DrawRimDot(PairF centre);
  void DrawPolylines(std::vector<std::vector<PairF>> lines, const PlayerColorF& colour);
  void DrawCurve(std::vector<std::vector<PairF>> lines);
  void DrawBezier(std::vector<std::vector<PairF>> lines);
  void DrawAnchor(PairF centre);
  void DrawCross(const PairF& centre);
  void DrawDiamond(PairF centre, bool highlighted);
  void DrawSplitHandle(PairF centre);
  void DrawPointMarker(const PairF& centre, const ValueKey& rotation);
  void DrawFrameWithHandles(const PairF& centre, const PairF& size, const ValueKey& rotation,
                            const RectHandleOptions& options);
  void DrawFrameWithCorners(const PairF& centre, const PairF& size, const ValueKey& rotation);
  void DrawFrameWithEdges(const PairF& centre, const PairF& size, const ValueKey& rotation);

 private:
  bool CanDraw() const;
  void FlipY(PairF& point) const;
  ValueKey Scaled(const ValueKey& length) const { return length * scale_; }
  void Frame(const PairF& centre, const PairF& size, const ValueKey& rotation, bool edges, bool corners,
             const PlayerColorF& frameColour);

  GLCtrlBase* owner_;    // not owned; the helper's owner
  GLPainter* painter_;   // the controller's, taken at creation
  PairF size_{1920, 1080};
  ValueKey scale_{1.0};
};
