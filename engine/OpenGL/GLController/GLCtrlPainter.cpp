/*
 * Draws the frames, handles and markers of a control into the frame buffer of a GLPainter, between
 * Begin and End. Begin records the buffer's size and the scale, drawing calls check them through
 * CanDraw, and End sets them to -1 so that later calls return without drawing. Callers give pixel
 * positions with y pointing up. Skia shapes flip y and negate the rotation, while GL shapes keep y
 * up and normalize points by the buffer size. Markers made of several parts are painted from back
 * to front.
 */
#include "OpenGL/GLController/GLCtrlPainter.h"

#include <cmath>

#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;

// Passed as the second colour when a shape has just one. The dashed shapes pass black and white
// instead.
const PlayerColorF kUnset(-1, -1, -1, -1);
const PlayerColorF kBlack(0, 0, 0, 1);
const PlayerColorF kWhite(1, 1, 1, 1);
const PlayerColorF kClearWhite(1, 1, 1, 0);
const PlayerColorF kHandleOrange(1, 0.741176486f, 0, 1);
const PlayerColorF kCornerGreen(0, 1, 0, 1);
const PlayerColorF kFrameCyan(0.5f, 1, 1, 1);
const PlayerColorF kDotYellow(1, 0.8f, 0.098f, 1);
const PlayerColorF kRingWhite(1, 1, 1, 0.4f);
const PlayerColorF kCurveYellow(0.9961f, 0.9961f, 0.0627f, 1);
const PlayerColorF kAnchorYellow(1, 0.9882f, 0, 1);
const PlayerColorF kAnchorGold(0.945f, 0.7529f, 0.0902f, 1);
const PlayerColorF kAnchorBrown(0.498f, 0.3686f, 0, 0.8f);
const PlayerColorF kDiamondGrey(0.2627f, 0.2196f, 0.2118f, 1);
const PlayerColorF kSplitBlue(0.051f, 0.451f, 0.9059f, 1);

// The point turned about the centre by the angle (radians).
PairF Turn(const PairF& point, const PairF& centre, const ValueKey& angle) {
  // A standard rotation: with the centre at the origin, (1, 0) turned by half pi lands on (0, 1).
  // Where y points up that is counter-clockwise, but on flipped points it looks clockwise, so
  // callers working on flipped points pass the negated angle.
  const double c = std::cos(angle.Value()), s = std::sin(angle.Value());
  const double dx = (point.x - centre.x).Value(), dy = (point.y - centre.y).Value();
  return PairF(centre.x + (dx * c - dy * s), centre.y + (dx * s + dy * c));
}

// A length no longer than the frame side, pointing the way the side runs.
ValueKey HandleLength(const ValueKey& length, const ValueKey& side) {
  // With a length of 18, a side of 10 gives 10, so a handle never overshoots a small frame. A side
  // of -40 gives -18, which keeps the handle inside a frame whose size is negative.
  ValueKey l = side.Abs() < length ? side.Abs() : length;
  return side >= 0.0 ? l : -l;
}

}  // namespace

// The GL painter is empty if the owner has no controller yet; Begin asks for it again.
GLCtrlPainter::GLCtrlPainter(GLCtrlBase* owner) : owner_(owner), painter_(owner ? owner->GetGLPainter() : nullptr) {}

void GLCtrlPainter::Begin(const ValueKey& scale) {
  if (!painter_ && owner_) painter_ = owner_->GetGLPainter();
  // Returning here leaves size_ and scale_ as End last set them, so the drawing calls that follow
  // are skipped by CanDraw.
  if (!painter_ || !painter_->FBO()) return;
  FrameBufferObject* fbo = painter_->FBO();
  painter_->InitSkia(nullptr);
  // A control draws the same shapes frame after frame: one layer, kept between frames.
  painter_->BeginSkiaLayer(owner_);
  size_ = PairF(fbo->Width(), fbo->Height());
  scale_ = scale;
}

// Tests only for a painter, so the layer and surface calls are made even when Begin returned early
// for lack of a frame buffer.
void GLCtrlPainter::End() {
  size_ = PairF(-1, -1);
  scale_ = -1;
  if (painter_) {
    painter_->EndSkiaLayer();
    painter_->ReleaseSurface();
  }
}

bool GLCtrlPainter::CanDraw() const {
  if (!painter_) return false;
  if (size_ <= PairF(1, 1)) return false;
  // The scale must be positive: zero or the -1 left by End stops all drawing.
  return scale_ > 0.0;
}

// In a buffer 1080 high, y = 100 becomes 980. Flipping twice restores the original, so each point
// must be flipped exactly once. The drawing methods take their points by value so that the
// caller's copies keep y up.
void GLCtrlPainter::FlipY(PairF& point) const { point.y = size_.y - point.y; }

void GLCtrlPainter::DrawLine(PairF a, PairF b, const PlayerColorF& colour) { DrawLineWidth(a, b, 1, colour); }

// The width is handed on as given, without Scaled, so it does not follow the scale.
void GLCtrlPainter::DrawLineWidth(PairF a, PairF b, int width, const PlayerColorF& colour) {
  if (!CanDraw()) return;
  FlipY(a);
  FlipY(b);
  painter_->SkiaDrawLine(a, b, width, colour, kUnset);
}

void GLCtrlPainter::DrawDashedLine(PairF a, PairF b) {
  if (!CanDraw()) return;
  FlipY(a);
  FlipY(b);
  painter_->SkiaDrawLine(a, b, 1, kBlack, kWhite);
}

void GLCtrlPainter::DrawRect(PairF centre, const PairF& size, const ValueKey& rotation, const PlayerColorF& colour) {
  if (!CanDraw()) return;
  FlipY(centre);
  // The centre becomes the corner with the smallest x and y, which is the top left after the flip.
  // In a buffer 1080 high, centre (200, 100) with size 40 x 20 flips to (200, 980) and gives
  // corner (180, 970). The rotation is negated because the flip mirrors the direction of turning.
  ValueKey x = centre.x - size.x / 2;
  painter_->SkiaDrawRect(x, centre.y - size.y / 2, size.x, size.y, -rotation, colour, kUnset, 1, 10, 5);
}

void GLCtrlPainter::DrawDashedRect(PairF centre, const PairF& size, const ValueKey& rotation) {
  if (!CanDraw()) return;
  FlipY(centre);
  ValueKey x = centre.x - size.x / 2;
  painter_->SkiaDrawRect(x, centre.y - size.y / 2, size.x, size.y, -rotation, kBlack, kWhite, 1, 10, 5);
}

void GLCtrlPainter::DrawCircle(PairF centre, const ValueKey& radius, const PlayerColorF& colour) {
  if (!CanDraw()) return;
  FlipY(centre);
  painter_->SkiaDrawCircle(centre, Scaled(radius), colour, kUnset);
}

void GLCtrlPainter::DrawDashedCircle(PairF centre, const ValueKey& radius) {
  if (!CanDraw()) return;
  FlipY(centre);
  painter_->SkiaDrawCircle(centre, Scaled(radius), kBlack, kWhite);
}

// The radius is used as given, whereas DrawCircle passes its radius through Scaled. A caller that
// wants a disc to follow the scale must multiply beforehand.
void GLCtrlPainter::DrawDisc(PairF centre, const ValueKey& radius, const PlayerColorF& fill,
                             const PlayerColorF& outline) {
  if (!CanDraw()) return;
  FlipY(centre);
  painter_->SkiaDrawDisc(centre, radius, fill, outline);
}

void GLCtrlPainter::DrawDotSmall(PairF centre, const PlayerColorF& colour) {
  if (!CanDraw()) return;
  FlipY(centre);
  painter_->SkiaDrawDisc(centre, Scaled(4), colour, kUnset);
}

void GLCtrlPainter::DrawDot(PairF centre) {
  if (!CanDraw()) return;
  FlipY(centre);
  // The smaller black disc goes on top and leaves a yellow rim 2 units wide (4.5 - 2.5). In the
  // other order the yellow would hide it.
  painter_->SkiaDrawDisc(centre, Scaled(4.5), kDotYellow, kUnset);
  painter_->SkiaDrawDisc(centre, Scaled(2.5), kBlack, kUnset);
}

void GLCtrlPainter::DrawRing(PairF centre) {
  if (!CanDraw()) return;
  FlipY(centre);
  painter_->SkiaDrawCircle(centre, Scaled(50), kRingWhite, kUnset);
}

void GLCtrlPainter::DrawRimDot(PairF centre) {
  if (!CanDraw()) return;
  FlipY(centre);
  // Both radii are fixed pixel values outside Scaled, so the black rim stays one pixel wide at any
  // scale.
  painter_->SkiaDrawDisc(centre, 4, kBlack, kUnset);
  painter_->SkiaDrawDisc(centre, 3, kWhite, kUnset);
}

void GLCtrlPainter::DrawPolylines(std::vector<std::vector<PairF>> lines, const PlayerColorF& colour) {
  if (!CanDraw()) return;
  // The list is this method's own copy, so it can be flipped in place.
  for (auto& line : lines) {
    for (PairF& p : line) FlipY(p);
  }
  painter_->SkiaDrawPolylines(lines, 1, colour, kUnset);
}

// Must not flip the points itself, because DrawPolylines does.
void GLCtrlPainter::DrawCurve(std::vector<std::vector<PairF>> lines) { DrawPolylines(std::move(lines), kCurveYellow); }

void GLCtrlPainter::DrawBezier(std::vector<std::vector<PairF>> lines) {
  if (!CanDraw()) return;
  // The same flip as in DrawPolylines, but the points then go to the Bezier renderer instead of
  // being joined by straight lines.
  for (auto& line : lines) {
    for (PairF& p : line) FlipY(p);
  }
  painter_->SkiaRenderBezier(lines, kCurveYellow, kUnset);
}

void GLCtrlPainter::DrawAnchor(PairF centre) {
  if (!CanDraw()) return;
  FlipY(centre);
  // The arms reach 11.5 units and the largest disc 8.5, so 3 units of each arm show outside it.
  // The brown disc is partly transparent and lets the gold beneath show through; one unit of pure
  // gold remains as a rim.
  const ValueKey a = Scaled(11.5);
  painter_->SkiaDrawLine(PairF(centre.x - a, centre.y), PairF(centre.x + a, centre.y), 1, kAnchorYellow, kUnset);
  painter_->SkiaDrawLine(PairF(centre.x, centre.y - a), PairF(centre.x, centre.y + a), 1, kAnchorYellow, kUnset);
  painter_->SkiaDrawDisc(centre, Scaled(8.5), kAnchorGold, kUnset);
  painter_->SkiaDrawDisc(centre, Scaled(7.5), kAnchorBrown, kUnset);
  painter_->SkiaDrawDisc(centre, Scaled(1.5), kWhite, kUnset);
}

void GLCtrlPainter::DrawCross(const PairF& centre) {
  if (!CanDraw()) return;
  painter_->EndSkiaLayer();  // GL lines: what was drawn before stays underneath
  struct Pass {
    double arm;
    double width;
    PlayerColorF colour;
  };
  // The black pass is wider and its arms one unit longer than the white one. With the white line
  // on top, a dark outline remains on all sides, so the cross stays visible on light and dark
  // pictures.
  for (const Pass& pass : {Pass{8.5, 3, kBlack}, Pass{7.5, 1, kWhite}}) {
    const ValueKey a = Scaled(pass.arm);
    // No FlipY here: the GL calls take points with y up, normalized by the buffer size.
    painter_->DrawLine(PairF(centre.x - a, centre.y).normalize(size_), PairF(centre.x + a, centre.y).normalize(size_),
                       pass.width, 0, size_, pass.colour);
    painter_->DrawLine(PairF(centre.x, centre.y - a).normalize(size_), PairF(centre.x, centre.y + a).normalize(size_),
                       pass.width, 0, size_, pass.colour);
  }
}

void GLCtrlPainter::DrawDiamond(PairF centre, bool highlighted) {
  if (!CanDraw()) return;
  FlipY(centre);
  // A square with sides of 9 units, turned by 45 degrees, reaches about 6.4 units from its centre.
  // The inner one, with sides of 6, reaches about 4.2, so a white border stays visible around the
  // grey or green.
  painter_->SkiaFillRect(centre.x - Scaled(4.5), centre.y - Scaled(4.5), Scaled(9), Scaled(9), kQuarterPi, kWhite,
                         kUnset);
  painter_->SkiaFillRect(centre.x - Scaled(3), centre.y - Scaled(3), Scaled(6), Scaled(6), kQuarterPi,
                         highlighted ? kCornerGreen : kDiamondGrey, kUnset);
}

void GLCtrlPainter::DrawSplitHandle(PairF centre) {
  if (!CanDraw()) return;
  FlipY(centre);
  int d = static_cast<int>(Scaled(23).Value());
  if (d % 2 == 0) d += 1;  // odd, so the line sits on the middle pixel
  // If Scaled(23) comes to 46, d is raised to 47 and k is 24, so the oval runs from 24 pixels
  // before the centre to 23 after it.
  const int k = d / 2 + 1;
  painter_->SkiaDrawOval(centre.x - k, centre.y - k, d, d, kWhite, kUnset);
  painter_->SkiaDrawLine(PairF(centre.x, centre.y - Scaled(6)), PairF(centre.x, centre.y + Scaled(6)), 1, kSplitBlue,
                         kUnset);
  const ValueKey four = Scaled(4), eight = Scaled(8);
  // Each arrow has its base 4 units from the dividing line and its tip 8 units away, pointing
  // outwards.
  std::vector<PairF> left{centre + PairF(-four, -four), centre + PairF(-four, four), centre + PairF(-eight, 0)};
  std::vector<PairF> right{centre + PairF(four, -four), centre + PairF(four, four), centre + PairF(eight, 0)};
  painter_->SkiaDrawPolyline(left, kSplitBlue, kUnset);
  painter_->SkiaDrawPolyline(right, kSplitBlue, kUnset);
}

void GLCtrlPainter::DrawPointMarker(const PairF& centre, const ValueKey& rotation) {
  if (!CanDraw()) return;
  painter_->EndSkiaLayer();  // it mixes 2D and GL drawing
  // Two copies of the centre are needed: q is flipped for the Skia discs, while the GL shapes
  // below use the original with y up.
  PairF q = centre;
  FlipY(q);
  painter_->SkiaDrawDisc(q, Scaled(11.5), kWhite, kUnset);
  // After the flip, plus 3 in y points down the screen, so the small dot sits below the centre
  // when the rotation is 0. The negated angle makes it turn the same way as the GL parts, which
  // use the plain rotation.
  painter_->SkiaDrawDisc(Turn(q + PairF(0, Scaled(3)), q, -rotation), Scaled(1), kBlack, kUnset);
  const ValueKey s = scale_;
  const PairF& p = centre;
  painter_->DrawRectColorSeparation(Turn(p + PairF(s * -6.5, s * 0.5), p, rotation).normalize(size_),
                                    (s * 4.6).ToFloat(), (s * 4.6).ToFloat(), rotation, 0, size_, kBlack, kClearWhite);
  // Mirrors the previous piece to the other side of the centre, at +6.5 instead of -6.5, and turns
  // it back by a quarter circle.
  painter_->DrawRectColorSeparation(Turn(p + PairF(s * 6.5, s * 0.5), p, rotation).normalize(size_),
                                    (s * 4.6).ToFloat(), (s * 4.6).ToFloat(), rotation - kHalfPi, 0, size_, kBlack,
                                    kClearWhite);
  painter_->DrawArc(Turn(p + PairF(s * -6, s * -0.5), p, rotation).normalize(size_), (s * 6).ToFloat(),
                    (s * 6).ToFloat(), PairF(s * 9, s * 9), (s * 8.5).ToFloat(), rotation, size_, kBlack);
  painter_->DrawArc(Turn(p + PairF(s * 6, s * -0.5), p, rotation).normalize(size_), (s * 6).ToFloat(),
                    (s * 6).ToFloat(), PairF(s * -3, s * 9), (s * 8.5).ToFloat(), rotation, size_, kBlack);
}

// Does not call CanDraw; its three callers do so first, and a new caller must do the same.
void GLCtrlPainter::Frame(const PairF& centre, const PairF& size, const ValueKey& rotation, bool edges, bool corners,
                          const PlayerColorF& frameColour) {
  PairF c = centre;
  FlipY(c);
  ValueKey x = c.x - size.x / 2;
  const ValueKey y = c.y - size.y / 2, w = size.x, h = size.y;
  painter_->SkiaDrawRect(x, y, w, h, -rotation, frameColour, kWhite, 1, 10, 5);
  // SkiaDrawRect may have moved x off 0; the handles follow the frame as drawn.
  const ValueKey t = Scaled(3);
  const ValueKey length = Scaled(18);
  // The signs follow the frame's size. With centre x 100 and width -40, x is 120 and the other
  // side 80; a length of 18 becomes -18, so the handle runs from 120 to 102, still inside the
  // frame.
  const ValueKey lx = HandleLength(length, w), ly = HandleLength(length, h);
  // Computed from x after the rectangle is drawn, so that the handles turn about the same centre
  // as the frame. Taking c.x here would ignore an adjustment of x.
  const PairF pivot(x + w / 2, y + h / 2);
  auto r = [&](const PairF& p) { return Turn(p, pivot, -rotation); };
  if (edges) {
    std::vector<std::vector<PairF>> bars;
    // The bars on the left and right edges run along y and use ly; those on the other two edges
    // run along x and use lx. Each is centred on the middle of its edge and turned with the frame.
    for (const PairF& m : {PairF(x, y + h / 2), PairF(x + w, y + h / 2)}) {
      bars.push_back({r(m + PairF(0, -ly / 2)), r(m + PairF(0, ly / 2))});
    }
    for (const PairF& m : {PairF(x + w / 2, y), PairF(x + w / 2, y + h)}) {
      bars.push_back({r(m + PairF(-lx / 2, 0)), r(m + PairF(lx / 2, 0))});
    }
    painter_->SkiaDrawPolylines(bars, t, kWhite, kUnset);
  }
  if (corners) {
    std::vector<std::vector<PairF>> ls{
        {r(PairF(x + lx, y)), r(PairF(x, y)), r(PairF(x, y + ly))},
        {r(PairF(x + w - lx, y)), r(PairF(x + w, y)), r(PairF(x + w, y + ly))},
        {r(PairF(x + w - lx, y + h)), r(PairF(x + w, y + h)), r(PairF(x + w, y + h - ly))},
    };
    painter_->SkiaDrawPolylines(ls, t, kHandleOrange, kUnset);
    // The corner at (x, y + h) is drawn apart from the other three and gets a green disc on top.
    // For a positive size and no rotation it is the bottom left corner on screen, so the disc
    // shows which way a turned frame is facing.
    std::vector<PairF> last{r(PairF(x + lx, y + h)), r(PairF(x, y + h)), r(PairF(x, y + h - ly))};
    painter_->SkiaStrokePolyline(last, t, kHandleOrange, kUnset);
    painter_->SkiaDrawDisc(r(PairF(x, y + h)), Scaled(2.5), kCornerGreen, kUnset);
  }
}

void GLCtrlPainter::DrawFrameWithHandles(const PairF& centre, const PairF& size, const ValueKey& rotation,
                                         const RectHandleOptions& options) {
  if (!CanDraw()) return;
  Frame(centre, size, rotation, options.edges, options.corners, kBlack);
}

void GLCtrlPainter::DrawFrameWithCorners(const PairF& centre, const PairF& size, const ValueKey& rotation) {
  if (!CanDraw()) return;
  Frame(centre, size, rotation, false, true, kBlack);
}

void GLCtrlPainter::DrawFrameWithEdges(const PairF& centre, const PairF& size, const ValueKey& rotation) {
  if (!CanDraw()) return;
  // The variant with edge bars alone has a cyan frame; the other two use black.
  Frame(centre, size, rotation, true, false, kFrameCyan);
}
