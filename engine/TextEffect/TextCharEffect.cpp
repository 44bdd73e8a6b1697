#include "TextEffect/TextCharEffect.h"

#include <algorithm>
#include <vector>

#include "Attribute/CopyColorPriv.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "TextEffect/TextDrawUtils.h"
#include "TextEffect/TextPreset.h"
#include "canvas/Image.h"
#include "plugin_base/TitleSettings.h"

namespace {

constexpr const char* kPatternId = "char-color-option-9b4233eadde9";

// Stroke and fill of width 0 fills only (a hairline would widen thin glyphs).
void SetStrokeAndFill(canvas::Paint& paint, double width) {
  paint.strokeWidth = width > 0 ? width : 0;
  paint.style = width > 0 ? canvas::PaintStyle::kStrokeAndFill : canvas::PaintStyle::kFill;
}

void DrawGlyph(const TextDrawState& state, const TextPathEntity& glyph, const canvas::Paint& paint) {
  state.canvas->Save();
  state.canvas->Concat(state.holder->CanvasMatrix(glyph.matrix));
  state.canvas->DrawPath(glyph.path, paint);
  state.canvas->Restore();
}

canvas::Path Segment(const TextULSegment& s) {
  canvas::Path path;
  path.MoveTo(s.from.x, s.from.y);
  path.LineTo(s.to.x, s.to.y);
  return path;
}

canvas::RectF LineRect(const TextDataHolder& holder, const brevanto::LineInfo& line) {
  const canvas::RectF& box = holder.ItemRect();
  return canvas::RectF::XYWH(box.left + line.rect.left(), box.top + line.rect.top(), line.rect.size.width,
                             line.rect.size.height);
}

}  // namespace

TextCharEffect::TextCharEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : TextChildEffect(std::move(resource), owner), info_(std::make_unique<TextFillInfo>()) {}

TextCharEffect::TextCharEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
    : TextChildEffect(std::move(resource), parent), info_(std::make_unique<TextFillInfo>()) {}

TextCharEffect::~TextCharEffect() = default;

std::shared_ptr<Effect> TextCharEffect::Clone(MediaAttribute* owner) {
  auto copy = std::make_shared<TextCharEffect>(GetResource(), owner);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextCharEffect::Copy(std::shared_ptr<Effect> source) {
  const bool copied = Effect::Copy(source);
  if (copied) {
    if (auto layer = std::dynamic_pointer_cast<TextCharEffect>(source)) *info_ = *layer->info_;
  }
  return copied;
}

bool TextCharEffect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  const bool copied = Effect::ValueCopy(source, sourceDuration);
  if (copied) {
    if (auto layer = std::dynamic_pointer_cast<TextCharEffect>(source)) *info_ = *layer->info_;
  }
  return copied;
}

void TextCharEffect::initSettings(PluginOptions* option, const TimeKey& duration, int n) {
  const auto* colours = dynamic_cast<const PluginOptionsTitleColors*>(option);
  const bool main = colours && colours->mMain;
  SetVisible(main);
  SetTitle("Color");
  settings.clear();
  if (main) {
    info_->follow = true;
    return;
  }
  TitlePattern pattern;
  if (colours) CopyPatternPriv::Copy(pattern, colours);
  auto setting = std::make_shared<EffectSetting<TitlePattern>>(REFERENCE_SOURCE_BLOCK_TIME, duration, pattern,
                                                               nullptr, nullptr, nullptr, this);
  setting->SetBaseInfo(kPatternId + IndexSuffix(n), "Color", "");
  AddSetting(setting);
  SetFillFromPattern(pattern);
  info_->follow = false;
  info_->strokeWidth = colours ? colours->mExpand : 0.0f;
  info_->offset = colours ? brevanto::Point{colours->mOffX, colours->mOffY} : brevanto::Point{};
}

void TextCharEffect::SetFillFromPattern(const TitlePattern& pattern) {
  info_->kind = pattern.ctype;
  info_->stops = pattern.gradient;
  info_->angle = pattern.angle;
  if (info_->kind == 2 && (!info_->image || info_->imagePath != pattern.image)) {
    info_->imagePath = pattern.image;
    info_->image = LoadImageFile(pattern.image);
  }
  info_->follow = false;
}

void TextCharEffect::applyAtTime(const TimeKey& time) {
  if (GetSettings().empty()) {
    info_->follow = true;
    return;
  }
  SetFillFromPattern(PatternAtTime(time));
}

void TextCharEffect::applyBaseChars(const TitleData& chars, const std::string& texturePath) {
  info_->kind = chars.ctype;
  info_->stops = chars.gradient;
  info_->angle = chars.angle;
  if (texturePath != info_->imagePath) {
    info_->imagePath = texturePath;
    if (!texturePath.empty()) info_->image = LoadImageFile(texturePath);
  }
  info_->follow = true;
}

TitlePattern TextCharEffect::PatternAtTime(const TimeKey& time) {
  return getSettingValueAtTime<TitlePattern>(*this, time, 0);
}

void TextCharEffect::ApplyPreset(int ctype, const std::string& gradient, float angle) {
  info_->kind = ctype;
  info_->stops = ParseGradientPoints(gradient);
  info_->angle = angle;
  // Written into the setting too: the next applyAtTime reads the pattern back from there.
  auto setting = GetSettings().empty() ? nullptr : getSettingObject<TitlePattern>(*this, 0);
  if (!setting) return;
  TitlePattern pattern = setting->GetValue(TimeKey(0.0));
  pattern.ctype = ctype;
  pattern.gradient = info_->stops;
  pattern.angle = angle;
  setting->SetValue(TimeKey(0.0), pattern);
}

void TextCharEffect::ApplyPreset(TextPresetAttris* part, const TimeKey&) {
  if (part) ApplyPreset(part->ctype(), part->gradient(), part->angle());
}

void TextCharEffect::draw(const TextDrawState& state) {
  if (!state.holder || !state.canvas) return;
  if (info_->kind == 0 && info_->follow) {
    DrawCharGlyphs(state);
    DrawCharOutlines(state);
    DrawCharUnderlines(state);
  } else if (info_->kind == 1) {
    DrawFillStrokes(state);
    DrawFillGlyphs(state);
    DrawFillUnderlines(state);
  } else if (info_->kind == 2) {
    DrawTexture(state);
  }
}

void TextCharEffect::DrawCharGlyphs(const TextDrawState& state) {
  ComposeItemMatrix(info_->offset, *state.holder);
  int count = 0;
  TextPathEntity* glyphs = state.holder->PathEntities(count);
  for (int i = 0; i < count; ++i) {
    if (glyphs[i].outline) continue;
    canvas::Paint paint = MakeTextPaint();
    SetStrokeAndFill(paint, glyphs[i].boldExtra);
    paint.colour = glyphs[i].color;
    DrawGlyph(state, glyphs[i], paint);
  }
}

void TextCharEffect::DrawCharOutlines(const TextDrawState& state) {
  ComposeItemMatrix(info_->offset, *state.holder);
  int count = 0;
  TextPathEntity* glyphs = state.holder->PathEntities(count);
  for (int i = 0; i < count; ++i) {
    if (!glyphs[i].outline) continue;
    canvas::Paint paint = MakeTextPaint();
    paint.style = canvas::PaintStyle::kStroke;
    paint.strokeWidth = glyphs[i].outlineSize;
    paint.colour = glyphs[i].color;
    DrawGlyph(state, glyphs[i], paint);
  }
}

void TextCharEffect::DrawCharUnderlines(const TextDrawState& state) {
  ComposeItemMatrix(info_->offset, *state.holder);
  state.canvas->Save();
  state.canvas->Concat(state.holder->CanvasMatrix(canvas::Matrix()));
  for (const TextUnderline& run : state.holder->Underlines()) {
    for (const TextULSegment& segment : run.segments) {
      canvas::Paint paint = MakeTextPaint();
      paint.style = canvas::PaintStyle::kStroke;
      paint.join = canvas::Join::kMiter;
      paint.cap = canvas::Cap::kSquare;
      paint.strokeWidth = run.thickness;
      paint.colour = segment.color;
      state.canvas->DrawPath(Segment(segment), paint);
    }
  }
  state.canvas->Restore();
}

void TextCharEffect::DrawFillStrokes(const TextDrawState& state) {
  ComposeItemMatrix(info_->offset, *state.holder);
  int count = 0;
  TextPathEntity* glyphs = state.holder->PathEntities(count);
  int next = 0;
  for (const brevanto::LineInfo& line : state.holder->LineInfos()) {
    ComputeLinearGradient(info_->stops, *info_, LineRect(*state.holder, line));
    const canvas::Paint base = MakeFillPaint(*info_, true);
    for (int k = 0; k < line.glyphCount && next < count; ++k, ++next) {
      if (glyphs[next].outline) continue;
      canvas::Paint paint = base;
      SetStrokeAndFill(paint, info_->strokeWidth + glyphs[next].boldExtra);
      DrawGlyph(state, glyphs[next], paint);
    }
  }
}

void TextCharEffect::DrawFillGlyphs(const TextDrawState& state) {
  if (!info_->follow) return;
  ComposeItemMatrix(info_->offset, *state.holder);
  int count = 0;
  TextPathEntity* glyphs = state.holder->PathEntities(count);
  int next = 0;
  for (const brevanto::LineInfo& line : state.holder->LineInfos()) {
    ComputeLinearGradient(info_->stops, *info_, LineRect(*state.holder, line));
    const canvas::Paint base = MakeFillPaint(*info_, true);
    for (int k = 0; k < line.glyphCount && next < count; ++k, ++next) {
      if (!glyphs[next].outline) continue;
      canvas::Paint paint = base;
      paint.style = canvas::PaintStyle::kStroke;
      paint.strokeWidth = glyphs[next].outlineSize;
      DrawGlyph(state, glyphs[next], paint);
    }
  }
}

void TextCharEffect::DrawFillUnderlines(const TextDrawState& state) {
  const auto& lines = state.holder->LineInfos();
  const auto& runs = state.holder->Underlines();
  state.canvas->Save();
  state.canvas->Concat(state.holder->CanvasMatrix(canvas::Matrix()));
  for (size_t i = 0; i < lines.size() && i < runs.size(); ++i) {
    if (runs[i].segments.empty()) continue;
    ComputeLinearGradient(info_->stops, *info_, LineRect(*state.holder, lines[i]));
    for (const TextULSegment& segment : runs[i].segments) {
      canvas::Paint paint = MakeFillPaint(*info_, false);
      paint.strokeWidth = runs[i].thickness;
      paint.style = canvas::PaintStyle::kStroke;
      paint.colour = segment.color;  // with a gradient only its alpha counts
      state.canvas->DrawPath(Segment(segment), paint);
    }
  }
  state.canvas->Restore();
}

// The picture stretched over the text box, kept where the glyphs (and underlines) cover: the
// coverage and the picture are drawn on two scratch surfaces of the canvas's size and combined
// pixel by pixel, then laid over the canvas.
void TextCharEffect::DrawTexture(const TextDrawState& state) {
  if (!info_->image || !info_->image->Decode()) return;
  const int w = state.canvas->Width(), h = state.canvas->Height();
  canvas::Canvas2D mask(w, h), picture(w, h);
  if (!mask.Valid() || !picture.Valid()) return;
  const canvas::Matrix device = state.canvas->GetMatrix();
  ComposeItemMatrix(info_->offset, *state.holder);
  int count = 0;
  TextPathEntity* glyphs = state.holder->PathEntities(count);
  canvas::Paint white = MakeTextPaint();
  white.colour = 0xFFFFFFFFu;
  for (int i = 0; i < count; ++i) {
    canvas::Paint paint = white;
    if (glyphs[i].outline) {
      paint.style = canvas::PaintStyle::kStroke;
      paint.strokeWidth = glyphs[i].outlineSize;
    } else {
      SetStrokeAndFill(paint, info_->strokeWidth + glyphs[i].boldExtra);
    }
    mask.SetMatrix(device * state.holder->CanvasMatrix(glyphs[i].matrix));
    mask.DrawPath(glyphs[i].path, paint);
  }
  mask.SetMatrix(device * state.holder->CanvasMatrix(canvas::Matrix()));
  for (const TextUnderline& run : state.holder->Underlines()) {
    for (const TextULSegment& segment : run.segments) {
      canvas::Paint paint = white;
      paint.style = canvas::PaintStyle::kStroke;
      paint.strokeWidth = run.thickness;
      paint.cap = canvas::Cap::kSquare;
      paint.join = canvas::Join::kMiter;
      mask.DrawPath(Segment(segment), paint);
    }
  }
  picture.SetMatrix(device * state.holder->CanvasMatrix(canvas::Matrix()));
  picture.DrawImageRect(*info_->image, state.holder->ItemRect(), false);

  const canvas::Box box = mask.Dirty();
  if (box.Empty()) return;
  const uint8_t* m = mask.Pixels();
  const uint8_t* p = picture.Pixels();
  std::vector<uint8_t> out(static_cast<size_t>(box.width) * box.height * 4);
  for (int y = 0; y < box.height; ++y) {
    const uint8_t* mr = m + static_cast<size_t>(box.y + y) * mask.Stride() + box.x * 4;
    const uint8_t* pr = p + static_cast<size_t>(box.y + y) * picture.Stride() + box.x * 4;
    uint8_t* o = out.data() + static_cast<size_t>(y) * box.width * 4;
    for (int x = 0; x < box.width * 4; ++x) o[x] = static_cast<uint8_t>((pr[x] * mr[(x & ~3) + 3] + 127) / 255);
  }
  auto combined = canvas::Image::FromPixels(box.width, box.height, out.data(), box.width * 4);
  if (!combined) return;
  state.canvas->Save();
  state.canvas->SetMatrix(canvas::Matrix());
  state.canvas->DrawImageRect(*combined, canvas::RectF::XYWH(box.x, box.y, box.width, box.height), true);
  state.canvas->Restore();
}
