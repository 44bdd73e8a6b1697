// A 200-character, four-line title in DejaVu Sans at size 64 rendered by TextMainEffect::Render
// over a 1920x1080 frame on the EGL context: the same text every frame, and a text that changes
// one character every frame (a new layout each time). Beside it, HarfBuzz shaping the same lines,
// Cairo drawing the glyphs and one upload of the drawn area into a GL texture. The title's parts
// are the tests' stand-ins: a characters part that fills each glyph path with its colour.

#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/ImagePixelFormat.h"
#include "BenchGL.h"
#include "BenchTitle.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextBaseInfoEffect.h"
#include "TextEffect/TextPartEffects.h"
#include "TextEngine/FontManager.h"
#include "engine/TextEffect/TextItemTestSupport.h"

using namespace texttest;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSize = 64;

BenchGL& Gl() {
  static BenchGL gl("TextRenderBench");
  return gl;
}

std::u32string TitleText() {
  std::u32string text;
  const auto lines = BenchTitleLines();
  for (size_t l = 0; l < lines.size(); ++l) {
    for (char c : lines[l]) text.push_back(static_cast<unsigned char>(c));
    text.push_back(l + 1 < lines.size() ? U'\n' : U'!');
  }
  return text;
}

void RenderTitle(benchmark::State& state, bool changing) {
  GLDevice* device = Gl().DeviceOrSkip(state);
  if (!device) return;
  auto item = MakeTitle();
  auto chars = Part<StandInBaseInfo>(item, 0);
  chars->chars.chars = Text(TitleText(), kSize);
  // Only the characters stand-in draws.
  for (size_t i = 3; i < item->GetChildren().size(); ++i) {
    auto part = Part<StandInPart>(item, i);
    if (part) part->fill = i == 3;
  }
  auto input = device->GetTempFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  int n = 0;
  for (auto _ : state) {
    if (changing) {
      chars->chars.chars[n % 40].codepoint = U'a' + (n % 26);
      ++n;
    }
    auto out = item->Render(info, {input});
    glFinish();
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["chars"] = static_cast<double>(chars->chars.chars.size());
}

void TitleUnchanged(benchmark::State& state) { RenderTitle(state, false); }
void TitleChangingEveryFrame(benchmark::State& state) { RenderTitle(state, true); }

// The same title made by the text part module's own parts from a title item (characters in one
// colour, border and shadow options present, no background).
void RenderPartsTitle(benchmark::State& state, bool changing) {
  GLDevice* device = Gl().DeviceOrSkip(state);
  if (!device) return;
  if (brevanto::FontManager::Instance().fontCount() == 0) brevanto::FontManager::Instance().Init("en", {}, nullptr);
  RegisterTextPartEffects();
  auto root = std::make_unique<PluginItemRoot>();
  auto* tab = new PluginItemTab();
  auto* item = new TextResItem();
  item->mName = "title";
  item->mTab = tab;
  auto* title = new PluginOptionsTitle();
  title->mType = kOptionTitle;
  title->mValue = "@{\\fnDejaVu Sans\\fs64\\fc#FFFFFFFF}x";
  auto* attr = new PluginOptionsTitleAttr();
  attr->mType = kOptionTitleAttr;
  auto* colours = new PluginOptionsTitleColors();
  colours->mType = kOptionTitleColors;
  colours->mMain = true;
  item->mOptions = {title, attr, colours};
  tab->mItems = {item};
  root->mTabs.push_back(tab);
  SetTextItemRoot(std::move(root));
  auto effect = std::make_shared<TextMainEffect>(TitleResource("title"), nullptr, TimeKey(4000.0));
  auto chars = std::dynamic_pointer_cast<TextBaseInfoEffect>(effect->GetChildren().at(0));
  if (!chars) {
    state.SkipWithError("no characters part");
    return;
  }
  TitleData data = chars->CharsAtTime(TimeKey(0.0));
  const brevanto::CharData style = data.chars.empty() ? brevanto::CharData{} : data.chars.front();
  data.chars.clear();
  for (char32_t c : TitleText()) {
    brevanto::CharData d = style;
    d.codepoint = c;
    data.chars.push_back(d);
  }
  chars->SetCharsAtTime(data, TimeKey(0.0));
  auto input = device->GetTempFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA);
  auto info = std::make_shared<UniversalInfo>(device, PairF(kWidth, kHeight));
  int n = 0;
  for (auto _ : state) {
    if (changing) {
      data.chars[n % 40].codepoint = U'a' + (n % 26);
      ++n;
      chars->SetCharsAtTime(data, TimeKey(0.0));
    }
    auto out = effect->Render(info, {input});
    glFinish();
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["chars"] = static_cast<double>(data.chars.size());
}

void PartsTitleUnchanged(benchmark::State& state) { RenderPartsTitle(state, false); }
void PartsTitleChangingEveryFrame(benchmark::State& state) { RenderPartsTitle(state, true); }

void HarfBuzzCairoAndUpload(benchmark::State& state) {
  if (!Gl().DeviceOrSkip(state)) return;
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
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  const std::vector<std::string> lines = BenchTitleLines();
  const int drawnHeight = static_cast<int>(40 + 5 * kSize * 1.2);
  for (auto _ : state) {
    const std::vector<cairo_glyph_t> glyphs = ShapeBenchTitle(font, lines, kSize);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_surface_flush(surface);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, cairo_image_surface_get_stride(surface) / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, drawnHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                    cairo_image_surface_get_data(surface));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glFinish();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 0, 0, kWidth, drawnHeight);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  glDeleteTextures(1, &texture);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(cairoFace);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(TitleUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(TitleChangingEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PartsTitleUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(PartsTitleChangingEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(HarfBuzzCairoAndUpload)->Unit(benchmark::kMillisecond);
