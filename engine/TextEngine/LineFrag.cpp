/*
 * Turns glyph segments into fragments, groups these into lines and computes their geometry.
 * BuildLines makes one fragment per segment and starts a new line at a fragment whose beginsLine
 * is set; the lines come back without layout. For each line LayoutFragments has to place the glyph
 * boxes first, Measure then combines the fragment sizes, and AlignFragments shifts the fragments
 * to the common ascent. Objects travel as raw pointers: a line deletes its fragments, and a
 * fragment deletes its glyphs.
 */
#include "TextEngine/LineFrag.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "TextEngine/AffineTransform.h"

namespace brevanto {

LineFrag::~LineFrag() {
  for (CharGlyph* g : glyphs) delete g;
}

// Only the box moves; PlaceGlyph has made the outline relative to its box, so the commands need no
// change.
void LineFrag::OffsetX(float dx) {
  for (CharGlyph* g : glyphs) g->box.origin.x += dx;
}

void LineFrag::OffsetY(float dy) {
  for (CharGlyph* g : glyphs) g->box.origin.y += dy;
}

void LineFrag::Offset(float dx, float dy) {
  OffsetX(dx);
  OffsetY(dy);
}

namespace {

// The glyph's outline box with y upwards, the pen on the baseline; advances the pen and maps the
// outline into the box with y downwards.
Rect PlaceGlyph(CharGlyph* g, Point& pen) {
  // With the pen at (0, 0), no offset, bearing (1, 10) and size 8 x 12, the box starts at (1, -2)
  // and reaches up to y = 10.
  const Rect box(pen.x + g->glyphOffset.x + g->bearing.x, pen.y + g->glyphOffset.y + g->bearing.y - g->glyphSize.height,
                 g->glyphSize.width, g->glyphSize.height);
  pen.x += g->advance.x;
  pen.y += g->advance.y;
  // For the same glyph this maps the outline's top, y = 10, to 0 and its bottom, y = -2, to 12.
  // The commands are edited in place, so laying out a glyph twice would flip it again.
  for (auto& c : g->commands) c->moveAndFlip(-g->bearing.x, g->glyphSize.height - g->bearing.y, g->glyphSize.height);
  return box;
}

}  // namespace

void LineFrag_L2R::layoutGlyphs() {
  Point pen;
  // The extremes start far outside real coordinates so that the first glyph replaces them. With no
  // glyphs, highest - lowest is negative and the height below comes out as 0.
  float lowest = 1e8f, highest = -1e8f, maxRight = 0, maxAscent = 0, maxDescent = 0;
  for (CharGlyph* g : glyphs) {
    const Point bearing = g->bearing;
    const Size gs = g->glyphSize;
    g->box = PlaceGlyph(g, pen);
    const Rect& box = g->box;
    lowest = std::min(lowest, box.origin.y);
    highest = std::max(highest, box.origin.y + box.size.height);
    maxRight = std::max(maxRight, box.origin.x + box.size.width);
    maxAscent = std::max(maxAscent, bearing.y);
    maxDescent = std::max(maxDescent, gs.height - bearing.y);
  }
  const float h = std::max(maxAscent, highest - lowest);
  size = {maxRight, h > 0.0002f ? h + 4 : 0};
  ascent = maxAscent;
  descent = maxDescent;
  for (CharGlyph* g : glyphs) {
    Rect& box = g->box;
    // Turns the box to y downwards once the ascent of the whole fragment is known, which is why it
    // needs a second pass. A box from y = -2 to 10 with ascent 10 lands at y = 2 and ends at 14;
    // the fragment is 12 + 4 = 16 high, so 2 stay free on both sides.
    box.origin.y = static_cast<float>(-1.0 * double(box.origin.y + box.size.height)) + ascent + 2;
  }
}

void LineFrag_T2B::layoutGlyphs() {
  Point pen;
  // lowest starts at 0, so the column is measured from the pen's start: a lowest edge of -24 gives
  // a height of 28, including the 4 added below.
  float minLeft = 1e8f, maxRight = -1e8f, lowest = 0, farLeft = 0, farRight = 0;
  for (CharGlyph* g : glyphs) {
    g->box = PlaceGlyph(g, pen);
    const Rect& box = g->box;
    minLeft = std::min(minLeft, box.origin.x);
    maxRight = std::max(maxRight, box.origin.x + box.size.width);
    lowest = std::min(lowest, box.origin.y);
    farLeft = std::max(farLeft, std::fabs(minLeft));
    farRight = std::max(farRight, std::fabs(maxRight));
  }
  size = {std::max(farRight, maxRight - minLeft), std::fabs(lowest) + 4.0f};
  ascent = farLeft + farRight;
  descent = 0;
  for (CharGlyph* g : glyphs) {
    Rect& box = g->box;
    box.origin.x = box.origin.x + farLeft + 2;
    // A box at y = -24 with height 20 has its top edge at -4 and so lands at y = 4, measured
    // downwards.
    box.origin.y = -(box.origin.y + box.size.height);
  }
}

// Sizes blank text from the first glyph's font size, not from advances: three glyphs of size 20
// take 9 each, giving 27 x 9 on a horizontal line and 9 x 27 on a vertical one. Without glyphs the
// size is left as it was.
void LineEmptyFragHolder::layoutGlyphs() {
  if (glyphs.empty()) return;
  const float s = static_cast<float>(glyphs.front()->size) * 0.45f;
  const float n = static_cast<float>(glyphs.size());
  size = IsVerticalDirection(direction) ? Size{s, s * n} : Size{s * n, s};
  ascent = s;
  descent = 0;
}

void LineFrag_VFake::InitRotated(const LineFrag& f) {
  ascent = f.ascent;
  descent = f.descent;
  size = {f.size.height, f.size.width};
  position = f.position;
  const AffineTransform r = AffineTransform::MakeRotation(DegreesToRadians(90));
  for (CharGlyph* g : glyphs) {
    Rect& box = g->box;
    for (auto& c : g->commands) {
      c->transform(r);
      c->translate(box.size.height + descent, 0);
    }
    // Width and height swap, the old x becomes y, and the new x is counted back from the ascent:
    // with ascent 20, a box at (5, 4) sized 10 x 12 moves to (4, 5) sized 12 x 10. The boxes must
    // already be laid out, and a second call would turn them again.
    box = Rect(ascent - (box.origin.y + box.size.height), box.origin.x, box.size.height, box.size.width);
  }
}

LineObject::~LineObject() { Clear(); }

void LineObject::Clear() {
  for (LineFrag* f : frags) delete f;
  frags.clear();
}

void LineObject::LayoutFragments() {
  for (LineFrag* f : frags) f->layoutGlyphs();
}

// Sizes add up along the line and the largest counts across it. All totals are reset first, so the
// line can be measured again after its fragments change.
void LineObject::Measure(bool horizontal) {
  glyphCount = 0;
  width = height = ascent = descent = underlineThickness = 0;
  for (const LineFrag* f : frags) {
    glyphCount += static_cast<int32_t>(f->glyphs.size());
    ascent = std::max(ascent, f->ascent);
    descent = std::max(descent, f->descent);
    if (horizontal) {
      width += f->width();
      height = std::max(height, f->height());
    } else {
      height += f->height();
      width = std::max(width, f->width());
    }
  }
  if (horizontal)
    height = EnsureCrossSize(height);
  else
    width = EnsureCrossSize(width);
  UpdateUnderline();
}

// Needs the ascent from Measure: with a line ascent of 30, a fragment of ascent 20 moves by 10.
// The fragment's own ascent is not updated, so a repeated call would add the same shift again.
void LineObject::AlignFragments(bool horizontal) {
  for (LineFrag* f : frags) {
    const float d = ascent - f->ascent;
    if (horizontal)
      f->OffsetY(d);
    else
      f->OffsetX(d);
  }
}

float LineObject::UpdateUnderline() {
  bool any = false;
  for (const LineFrag* f : frags)
    for (const CharGlyph* g : f->glyphs) any = any || g->underline;
  // The formula yields odd whole numbers: size 20 gives 1 and size 100 gives 3. One underlined
  // glyph is enough, and the largest font on the line sets the thickness even if that glyph is not
  // underlined.
  underlineThickness = any ? 2.0f * std::floor(MaxFontSize() * 0.03f / 2.0f) + 1.0f : 0.0f;
  return underlineThickness;
}

// Spacing goes between glyphs, so five glyphs at 2 add 8 and a single glyph adds nothing.
// glyphCount has to be current from Measure.
float LineObject::SpacingExtra(bool withBold, float charSpace) const {
  float extra = glyphCount >= 2 ? static_cast<float>(glyphCount) * charSpace - charSpace : 0.0f;
  if (withBold) extra += BoldExtraTotal();
  return extra;
}

// Width and Height add the same extra without checking which way the line runs, so it fits only
// the axis along the line.
float LineObject::Width(bool withBold, float charSpace) const { return width + SpacingExtra(withBold, charSpace); }

float LineObject::Height(bool withBold, float charSpace) const { return height + SpacingExtra(withBold, charSpace); }

float LineObject::BoldExtraTotal() const {
  float total = 0;
  for (const LineFrag* f : frags)
    for (const CharGlyph* g : f->glyphs) total += g->BoldExtraWidth();
  return total;
}

float LineObject::BoldExtraMax() const {
  float best = 0;
  for (const LineFrag* f : frags)
    for (const CharGlyph* g : f->glyphs) best = std::max(best, g->BoldExtraWidth());
  return best;
}

float LineObject::MaxFontSize() const {
  uint32_t best = 0;
  for (const LineFrag* f : frags)
    for (const CharGlyph* g : f->glyphs) best = std::max(best, g->size);
  return static_cast<float>(best);
}

// Gives a line without visible extent a usable cross size, such as 24 for font size 20. With no
// glyphs at all the result is 4.
float LineObject::EnsureCrossSize(float extent) const { return extent > 0.2f ? extent : MaxFontSize() + 4; }

// The assert catches misuse in debug builds; with asserts disabled, the call on a non-empty line
// is ignored.
void LineObject::setEmptyLineSize(float w, float h) {
  assert(_isEmtpyline);
  if (!_isEmtpyline) return;
  glyphCount = 0;
  width = w;
  height = h;
  underlineThickness = 0;
}

// A segment without glyphs counts as blank. A glyph holding a CmdBadChar does not, because its
// command list is not empty.
bool IsBlankSegment(const GlyphSegment& segment) {
  for (const CharGlyph* g : segment.glyphs)
    if (!g->commands.empty()) return false;
  return true;
}

LineFrag* CreateLineFrag(bool beginsLine, Direction direction, const GlyphSegment& segment) {
  switch (direction) {
    case 1:
      return new LineFrag_L2R(beginsLine, direction, segment.glyphs);
    case 2:
      return new LineFrag_R2L(beginsLine, direction, segment.glyphs);
    case 3:
      return new LineFrag_T2B(beginsLine, direction, segment.glyphs);
    case 5:
      return new LineFrag_B2T(beginsLine, direction, segment.glyphs);
    default:
      assert(false && "run direction without a fragment kind");
      // Release builds keep the glyphs on a line rather than lose them.
      return new LineFrag_L2R(beginsLine, direction, segment.glyphs);
  }
}

LineFrag* MakeLineFrag(const GlyphSegment& segment) {
  // Tested before the blank check, because a break without outlines would pass that check too and
  // become an ordinary empty holder.
  if (segment.beginsLine && segment.isBreak) return new LineBreakFragHolder();
  if (IsBlankSegment(segment)) return new LineEmptyFragHolder(false, segment.direction, segment.glyphs);
  return CreateLineFrag(segment.beginsLine, segment.direction, segment);
}

std::vector<LineFrag*> BuildFragments(const std::vector<GlyphSegment*>& segments) {
  std::vector<LineFrag*> frags;
  frags.reserve(segments.size());
  for (const GlyphSegment* s : segments) frags.push_back(MakeLineFrag(*s));
  return frags;
}

// Returns the index of the line's last fragment, inclusive. With beginsLine set on fragments 0 and
// 3 of four, start 0 gives 2 and start 3 gives 3. The list must not be empty, or size() - 1 would
// wrap around.
size_t FindLineEnd(const std::vector<LineFrag*>& frags, size_t start) {
  for (size_t k = start + 1; k < frags.size(); ++k)
    if (frags[k]->beginsLine) return k - 1;
  return frags.size() - 1;
}

// Takes over the fragments: each one either moves into a line or is deleted here. The caller owns
// the returned lines.
std::vector<LineObject*> GroupLines(std::vector<LineFrag*> frags) {
  std::vector<LineObject*> lines;
  size_t i = 0;
  while (i < frags.size()) {
    const size_t e = FindLineEnd(frags, i);
    // A holder alone on its line is replaced by an empty LineObject without fragments; a holder
    // that shares a line with other fragments stays as one of them.
    if (e == i && frags[i]->isHolder()) {
      lines.push_back(new LineObject(true));
      delete frags[i];
    } else {
      auto* line = new LineObject(false);
      line->frags.assign(frags.begin() + static_cast<std::ptrdiff_t>(i), frags.begin() + static_cast<std::ptrdiff_t>(e) + 1);
      lines.push_back(line);
    }
    i = e + 1;
  }
  return lines;
}

std::vector<LineObject*> BuildLines(const std::vector<GlyphSegment*>& segments) {
  return GroupLines(BuildFragments(segments));
}

}  // namespace brevanto
