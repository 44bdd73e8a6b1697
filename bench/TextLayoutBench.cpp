// A 200-character, four-line title in DejaVu Sans at size 64 laid out by the text engine and its
// glyph outlines filled on a 1920x1080 canvas, beside HarfBuzz shaping the same lines and Cairo
// drawing the same glyphs from the same face. Both include shaping and clearing the drawn area.

#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchTitle.h"
#include "TextEngine/CharFontFT.h"
#include "TextEngine/TextLayout.h"
#include "canvas/AlphaMask.h"
#include "canvas/Canvas2D.h"

using namespace brevanto;

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSize = 64;

std::vector<CharData> TitleChars(CharFontFT* font) {
  std::vector<CharData> chars;
  const std::vector<std::string> lines = BenchTitleLines();
  for (size_t l = 0; l < lines.size(); ++l) {
    std::string text = lines[l] + (l + 1 < lines.size() ? "\n" : "!");
    for (char ch : text) {
      CharData d;
      d.codepoint = static_cast<unsigned char>(ch);
      d.font = font;
      d.size = kSize;
      chars.push_back(d);
    }
  }
  return chars;
}

// The layout alone (segmentation, shaping, outlines, lines, alignment): what the drawing adds is
// the difference to EngineLayoutAndDraw.
void EngineLayoutOnly(benchmark::State& state) {
  FreeTypeLibrary library;
  std::vector<CharFontFT*> fonts = CharFontFTHelper::GetFontFromPath(library.Get(), kSans);
  const std::vector<CharData> chars = TitleChars(fonts.at(0));
  for (auto _ : state) {
    std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(chars, 1, 1, 0, 0));
    benchmark::DoNotOptimize(layout->glyphs().data());
  }
  for (CharFontFT* f : fonts) delete f;
}

// A glyph's outline, moved by (ox, oy), appended to the path.
void AppendOutline(const CharGlyph& g, float ox, float oy, canvas::Path& path) {
  for (const auto& c : g.commands) {
    const auto p = c->points();
    switch (c->type()) {
      case CommandType::MoveTo:
        path.MoveTo(ox + p[0].x, oy + p[0].y);
        break;
      case CommandType::LineTo:
        path.LineTo(ox + p[0].x, oy + p[0].y);
        break;
      case CommandType::ConicTo:
        path.QuadTo(ox + p[0].x, oy + p[0].y, ox + p[1].x, oy + p[1].y);
        break;
      case CommandType::CubicTo:
        path.CubicTo(ox + p[0].x, oy + p[0].y, ox + p[1].x, oy + p[1].y, ox + p[2].x, oy + p[2].y);
        break;
      default:
        break;
    }
  }
}

// Every glyph outline filled as one path, every frame.
void EngineLayoutAndDraw(benchmark::State& state) {
  FreeTypeLibrary library;
  std::vector<CharFontFT*> fonts = CharFontFTHelper::GetFontFromPath(library.Get(), kSans);
  const std::vector<CharData> chars = TitleChars(fonts.at(0));
  canvas::Canvas2D canvas(kWidth, kHeight);
  const canvas::Colour white{1, 1, 1, 1};
  for (auto _ : state) {
    std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(chars, 1, 1, 0, 0));
    canvas::Path path;
    for (const CharGlyph* g : layout->glyphs()) AppendOutline(*g, 40 + g->Left(), 40 + g->Top(), path);
    canvas.FillPath(path, white, true);
    benchmark::DoNotOptimize(canvas.Pixels());
    canvas.ClearDirty();
  }
  state.counters["chars"] = static_cast<double>(chars.size());
  for (CharFontFT* f : fonts) delete f;
}

// Each glyph's outline filled once into a coverage mask (per glyph, size, style and quarter-pixel
// phase), as a glyph cache does, and composited at its place every frame.
void EngineLayoutAndDrawCached(benchmark::State& state) {
  FreeTypeLibrary library;
  std::vector<CharFontFT*> fonts = CharFontFTHelper::GetFontFromPath(library.Get(), kSans);
  const std::vector<CharData> chars = TitleChars(fonts.at(0));
  canvas::Canvas2D canvas(kWidth, kHeight);
  canvas::AlphaMaskCache masks;
  const canvas::Colour white{1, 1, 1, 1};
  for (auto _ : state) {
    std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(chars, 1, 1, 0, 0));
    for (const CharGlyph* g : layout->glyphs()) {
      const float ox = 40 + g->Left(), oy = 40 + g->Top();
      const int ix = static_cast<int>(std::floor(ox)), iy = static_cast<int>(std::floor(oy));
      const int qx = static_cast<int>((ox - ix) * 4.0f) & 3, qy = static_cast<int>((oy - iy) * 4.0f) & 3;
      const uint64_t key = (static_cast<uint64_t>(g->glyphId) << 24) | (static_cast<uint64_t>(g->size & 0xFFFF) << 8) |
                           (g->bold ? 0x20 : 0) | (g->italic ? 0x10 : 0) | (qx << 2) | qy;
      std::shared_ptr<canvas::AlphaMask> mask = masks.Get(key, [&] {
        canvas::Path path;
        AppendOutline(*g, qx * 0.25f, qy * 0.25f, path);
        return path;
      });
      if (mask) canvas.FillMask(mask, ix, iy, white);
    }
    benchmark::DoNotOptimize(canvas.Pixels());
    canvas.ClearDirty();
  }
  state.counters["chars"] = static_cast<double>(chars.size());
  state.counters["masks"] = static_cast<double>(masks.Size());
  for (CharFontFT* f : fonts) delete f;
}

void HarfBuzzAndCairo(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  FT_New_Face(library, kSans, 0, &face);
  FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, cairoFace);
  cairo_set_font_size(cr, kSize);
  const std::vector<std::string> lines = BenchTitleLines();
  for (auto _ : state) {
    const std::vector<cairo_glyph_t> glyphs = ShapeBenchTitle(font, lines, kSize);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 0, 0, kWidth, 40 + 5 * kSize * 1.2);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(cairoFace);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(EngineLayoutOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLayoutAndDrawCached)->Unit(benchmark::kMillisecond);
BENCHMARK(HarfBuzzAndCairo)->Unit(benchmark::kMillisecond);
