#include "TextEngine/TextLayout.h"

#include <algorithm>
#include <cstdio>

#include "TextEngine/CharSegmenter.h"
#include "TextEngine/FontManager.h"

namespace brevanto {

TextLayoutBase::~TextLayoutBase() {
  for (LineObject* line : lines_) delete line;
}

Direction DetectDirection(const std::vector<GlyphSegment*>& runs) {
  bool l = false, r = false;
  for (const GlyphSegment* s : runs) {
    l = l || s->direction == 1;
    r = r || s->direction == 2;
  }
  if (l && !r) return 1;
  if (r && !l) return 2;
  return 0;
}

TextLayoutBase* TextLayoutBase::CreateFrom(const std::vector<CharData>& chars, Direction direction,
                                           Alignment alignment, int charSpace, int lineSpace) {
  if (direction < 0 || direction > 5) direction = 0;
  FontManager& fonts = FontManager::Instance();
  const FontFallback fallback = [&fonts](const ICharFont* font, char32_t codepoint) {
    return fonts.FindFontWithGlyph(font, codepoint);
  };
  std::vector<CharSegment> segments = BuildCharSegments(chars, fallback, fonts.DefaultFont());
  TextMetaInfo* context = CreateTextMetaInfo(segments, direction);
  std::vector<GlyphSegment*> runs = CaptureMetaInfo(context, segments);
  DestroyTextMetaInfo(context);
  const Direction d = direction != 0 ? direction : DetectDirection(runs);
  TextLayoutBase* layout = nullptr;
  switch (d) {
    case 1:
      layout = new TextLayoutL2R(direction, alignment, charSpace, lineSpace);
      break;
    case 2:
      layout = new TextLayoutR2L(direction, alignment, charSpace, lineSpace);
      break;
    case 3:
    case 4:
      layout = new TextLayoutT2B(direction, alignment, charSpace, lineSpace);
      break;
    case 5:
      layout = new TextLayoutB2T(direction, alignment, charSpace, lineSpace);
      break;
    default:
      layout = new TextLayoutDefault(direction, alignment, charSpace, lineSpace);
      break;
  }
  layout->_capture_meta_info(runs);
  layout->_adjust_with_attribute();
  layout->CollectGlyphs();
  DestroyGlyphSegments(runs);
  return layout;
}

bool TextLayoutBase::Relayout(int alignment, int charSpace, int lineSpace) {
  if (alignment == alignment_ && charSpace == charSpace_ && lineSpace == lineSpace_) return false;
  alignment_ = alignment;
  charSpace_ = charSpace;
  lineSpace_ = lineSpace;
  _adjust_with_attribute();
  return true;
}

bool TextLayoutBase::SetAlignment(int alignment) {
  if (alignment == alignment_) return false;
  alignment_ = alignment;
  _adjust_with_attribute();
  return true;
}

bool TextLayoutBase::SetCharSpace(int charSpace) {
  if (charSpace == charSpace_) return false;
  charSpace_ = charSpace;
  _adjust_with_attribute();
  return true;
}

bool TextLayoutBase::SetLineSpace(int lineSpace) {
  if (lineSpace == lineSpace_) return false;
  lineSpace_ = lineSpace;
  if (lines_.size() < 2) return false;
  _adjust_with_attribute();
  return true;
}

void TextLayoutBase::RefreshUnderlines() {
  for (LineObject* line : lines_) line->UpdateUnderline();
  _adjust_with_attribute();
}

std::vector<LineInfo> TextLayoutBase::GetLineInfos() const {
  std::vector<LineInfo> infos;
  infos.reserve(lines_.size());
  for (const LineObject* line : lines_)
    infos.push_back({line->rect, line->glyphCount, line->underlineThickness, line->BoldExtraMax(), line->isEmptyLine()});
  return infos;
}

void TextLayoutBase::CollectGlyphs() {
  glyphs_.clear();
  for (const LineObject* line : lines_)
    for (const LineFrag* f : line->frags) glyphs_.insert(glyphs_.end(), f->glyphs.begin(), f->glyphs.end());
}

void TextLayoutBase::ReverseFragments() {
  for (LineObject* line : lines_) std::reverse(line->frags.begin(), line->frags.end());
}

void TextLayoutBase::SizeEmptyLines(bool horizontal) {
  const float defaultExtent = static_cast<float>(DefaultCharSize);
  auto setExtent = [horizontal](LineObject* line, float extent) {
    if (horizontal)
      line->setEmptyLineSize(0, extent);
    else
      line->setEmptyLineSize(extent, 0);
  };
  auto extentOf = [horizontal](const LineObject* line) { return horizontal ? line->height : line->width; };
  int k = -1;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!lines_[i]->isEmptyLine()) {
      k = static_cast<int>(i);
      break;
    }
  if (k < 0) {
    for (LineObject* line : lines_) setExtent(line, defaultExtent);
    return;
  }
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    if (!lines_[i]->isEmptyLine()) continue;
    float extent = defaultExtent;
    if (i < k) {
      extent = extentOf(lines_[k]);
    } else {
      for (int j = i - 1; j >= 0; --j)
        if (!lines_[j]->isEmptyLine()) {
          extent = extentOf(lines_[j]);
          break;
        }
      std::fprintf(stderr, "--->find empty for size:%f\n", extent);
    }
    setExtent(lines_[i], extent);
  }
}

// ---- horizontal ----

float TextLayoutHorizontal::PlaceLine(LineObject* line, int y) {
  float x = 0;
  for (LineFrag* f : line->frags) {
    for (CharGlyph* g : f->glyphs) {
      g->lineOrigin = {x, 0};
      g->fragOrigin = {x, static_cast<float>(y)};
    }
    f->position = {x, 0};
    x += f->width();
  }
  return line->height;
}

void TextLayoutHorizontal::_capture_meta_info(const std::vector<GlyphSegment*>& runs) {
  lines_ = BuildLines(runs);
  finishOrder();
  for (LineObject* line : lines_) {
    line->LayoutFragments();
    line->Measure(true);
    line->AlignFragments(true);
  }
  SizeEmptyLines(true);
  int y = 0;
  for (LineObject* line : lines_) y = static_cast<int>(static_cast<float>(y) + PlaceLine(line, y));
}

namespace {

// Halves away from zero.
float Nearest(float x) {
  const float half = x < 0 ? -0.49999997f : 0.49999997f;
  return static_cast<float>(static_cast<int>(x + half));
}

}  // namespace

void TextLayoutHorizontal::_adjust_with_attribute() {
  const float cs = static_cast<float>(charSpace_);
  const float ls = static_cast<float>(lineSpace_);
  float maxWidth = 0;
  for (const LineObject* line : lines_) maxWidth = std::max(maxWidth, line->Width(true, cs));
  float W = static_cast<float>(static_cast<int>(maxWidth));
  int yShift = 0;
  float total = 0;
  // Not reset between lines: a line can open with the gap the previous line's last run called for.
  bool afterSpace = false;
  for (LineObject* line : lines_) {
    const float u = line->underlineThickness;
    const float b = line->BoldExtraMax();
    float s = 0;
    if (alignment_ == 1 || alignment_ == 2) {
      s = W - line->width - line->BoldExtraTotal() - static_cast<float>(charSpace_ * (line->glyphCount - 1));
      if (alignment_ == 1) s /= 2;
    }
    for (LineFrag* f : line->frags) {
      if (afterSpace && !f->glyphs.empty()) {
        const float e = static_cast<float>(static_cast<int>(0.6f * f->glyphs.front()->glyphSize.width));
        s += e;
        W += e;
      }
      for (CharGlyph* g : f->glyphs) {
        if (g->IsSyntheticBold()) {
          const float e = g->BoldExtraWidth();
          g->layoutOffset.x = static_cast<float>(double(g->fragOrigin.x + s) + 0.5 * double(e));
          s += e;
        } else {
          g->layoutOffset.x = g->fragOrigin.x + s;
        }
        g->layoutOffset.y = g->fragOrigin.y + static_cast<float>(yShift);
        s += cs;
      }
      afterSpace = f->glyphs.size() >= 2 && f->glyphs.back()->codepoint == 32;
    }
    yShift = static_cast<int>(static_cast<float>(yShift + lineSpace_) + u);
    yShift = static_cast<int>(static_cast<float>(yShift) + b);
    total = total + line->height;
    total = total + ls;
    total = total + u;
    total = total + b;
  }
  setSize(lines_.empty() ? brevanto::Size{} : brevanto::Size{W, total - ls});

  float y = 0;
  for (LineObject* line : lines_) {
    const float w = line->Width(true, cs);
    float x = 0;
    if (alignment_ == 1) x = Nearest((W - w) * 0.5f);
    if (alignment_ == 2) x = Nearest(W - w);
    line->rect = brevanto::Rect(x, y, w, line->height);
    y = y + line->rect.size.height;
    y = y + ls;
    y = y + line->underlineThickness;
    y = y + line->BoldExtraMax();
  }
}

// ---- vertical ----

float TextLayoutVertical::PlaceColumn(LineObject* line, int x) {
  float y = 0;
  for (LineFrag* f : line->frags) {
    for (CharGlyph* g : f->glyphs) {
      g->lineOrigin = {static_cast<float>(x), 0};
      g->fragOrigin = {static_cast<float>(x), y};
    }
    f->position = {static_cast<float>(x), 0};
    y += f->height();
  }
  return line->width;
}

void TextLayoutVertical::RotateSidewaysRuns() {
  for (LineObject* line : lines_) {
    std::vector<LineFrag*> turned;
    turned.reserve(line->frags.size());
    for (LineFrag* f : line->frags) {
      const bool horizontalRun = f->direction == 1 || f->direction == 2;
      if (f->isHolder()) {
        if (horizontalRun) std::swap(f->size.width, f->size.height);
        turned.push_back(f);
      } else if (horizontalRun) {
        auto* v = new LineFrag_VFake(f->beginsLine, direction_, f->glyphs);
        v->InitRotated(*f);
        f->glyphs.clear();
        delete f;
        turned.push_back(v);
      } else {
        turned.push_back(f);
      }
    }
    line->frags = std::move(turned);
  }
}

void TextLayoutVertical::_capture_meta_info(const std::vector<GlyphSegment*>& runs) {
  lines_ = BuildLines(runs);
  finishOrder();
  if (isTopToBottom()) {
    for (LineObject* line : lines_) line->LayoutFragments();
    RotateSidewaysRuns();
    for (LineObject* line : lines_) {
      line->Measure(false);
      line->AlignFragments(false);
    }
  } else {
    for (LineObject* line : lines_) {
      line->LayoutFragments();
      line->Measure(false);
      line->AlignFragments(false);
    }
  }
  SizeEmptyLines(false);
  int x = 0;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    x = static_cast<int>(static_cast<float>(x) + PlaceColumn(*it, x));
}

void TextLayoutVertical::_adjust_with_attribute() {
  const float cs = static_cast<float>(charSpace_);
  const float ls = static_cast<float>(lineSpace_);
  float maxHeight = 0;
  for (const LineObject* line : lines_) maxHeight = std::max(maxHeight, line->Height(true, cs));
  const float H = static_cast<float>(static_cast<int>(maxHeight));
  int xShift = 0;
  float total = 0;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    LineObject* line = *it;
    const float u = line->underlineThickness;
    const float b = line->BoldExtraMax();
    float s = 0;
    if (alignment_ == 1 || alignment_ == 2) {
      s = H - (line->height + line->BoldExtraTotal()) - static_cast<float>(charSpace_ * (line->glyphCount - 1));
      if (alignment_ == 1) s /= 2;
    }
    for (LineFrag* f : line->frags) {
      for (CharGlyph* g : f->glyphs) {
        if (g->IsSyntheticBold()) {
          const float e = g->BoldExtraWidth();
          g->layoutOffset.x = g->fragOrigin.x + static_cast<float>(xShift) + b;
          g->layoutOffset.y = g->fragOrigin.y + s + 0.5f * e;
          s += e;
        } else {
          g->layoutOffset.x = g->fragOrigin.x + static_cast<float>(xShift);
          g->layoutOffset.y = g->fragOrigin.y + s;
        }
        s += cs;
      }
    }
    xShift = static_cast<int>(static_cast<float>(xShift + lineSpace_) + u);
    xShift = static_cast<int>(static_cast<float>(xShift) + b);
    total = total + line->width;
    total = total + ls;
    total = total + u;
    total = total + b;
  }
  setSize(lines_.empty() ? brevanto::Size{} : brevanto::Size{total - ls, H});

  float x = 0;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    LineObject* line = *it;
    const float h = line->Height(true, cs);
    float y = 0;
    if (alignment_ == 1) y = Nearest((H - h) * 0.5f);
    if (alignment_ == 2) y = Nearest(H - h);
    line->rect = brevanto::Rect(x, y, line->width, h);
    x = x + line->rect.size.width;
    x = x + ls;
    x = x + line->underlineThickness;
    x = x + line->BoldExtraMax();
  }
}

}  // namespace brevanto
