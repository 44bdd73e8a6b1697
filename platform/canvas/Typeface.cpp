/*
 * Finds a font file for a family name through fontconfig, wraps the match in a Cairo font face,
 * and measures text with it. Both measuring functions take the same path: they build a temporary
 * scaled font, let Cairo turn the UTF-8 into positioned glyphs, ask for extents and free the glyph
 * array. A failure on that path gives zero results, not an exception. The default face is the one
 * object kept between calls.
 */
#include "canvas/Typeface.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <vector>

namespace canvas {

std::shared_ptr<Typeface> Typeface::FromFamily(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  // FcFontMatch expects a pattern that has been through both substitutions: the first applies the
  // user's and system's configuration rules, the second fills in what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  // The strings read from the match belong to it, so they are copied into the typeface before the
  // match is destroyed.
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    FcPatternDestroy(match);
    return nullptr;
  }
  std::shared_ptr<Typeface> typeface(new Typeface());
  typeface->filePath_ = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) typeface->faceIndex_ = index;
  FcChar8* name = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
    typeface->family_ = reinterpret_cast<const char*>(name);
  // Cairo keeps its own reference on the pattern.
  typeface->face_ = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  // Cairo reports failure through an error face, not a null pointer. Returning here drops the
  // typeface, whose destructor releases that face.
  if (cairo_font_face_status(typeface->face_) != CAIRO_STATUS_SUCCESS) return nullptr;
  return typeface;
}

std::shared_ptr<Typeface> Typeface::Default() {
  // The static's initialisation runs once even when several threads arrive together. A null result
  // is kept too, so a failed lookup is not repeated.
  static const std::shared_ptr<Typeface> typeface = FromFamily("");
  return typeface;
}

Typeface::~Typeface() {
  if (face_ != nullptr) cairo_font_face_destroy(face_);
}

namespace {

// A scaled font in canvas pixels with unhinted outlines and metrics.
struct ScaledFont {
  ScaledFont(const Typeface* typeface, double size) {
    // The raw pointer stays valid because the static in Default() keeps its reference.
    if (typeface == nullptr) typeface = Typeface::Default().get();
    if (typeface == nullptr) return;
    cairo_matrix_t fontMatrix, ctm;
    // With the size in the font matrix and an identity transform, one unit is one pixel, so
    // extents come back in pixels.
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    font = cairo_scaled_font_create(typeface->Face(), &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    // A failed creation also yields an error object; turning it into null leaves callers a single
    // test.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(font);
      font = nullptr;
    }
  }
  ~ScaledFont() {
    if (font != nullptr) cairo_scaled_font_destroy(font);
  }
  cairo_scaled_font_t* font = nullptr;
};

}  // namespace

TextBounds MeasureTextBounds(const std::string& utf8, double size, const Typeface* typeface) {
  ScaledFont scaled(typeface, size);
  if (scaled.font == nullptr || utf8.empty()) return {};
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  // A null glyph array makes Cairo allocate one, which is why cairo_glyph_free follows.
  if (cairo_scaled_font_text_to_glyphs(scaled.font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return {};
  cairo_text_extents_t extents;
  cairo_scaled_font_glyph_extents(scaled.font, glyphs, count, &extents);
  cairo_glyph_free(glyphs);
  // Ink above the baseline has negative y: a text reaching 10 pixels up and 2 down gives y = -10
  // and height = 12.
  return {extents.x_bearing, extents.y_bearing, extents.width, extents.height};
}

double TextAdvance(const std::string& utf8, double size, const Typeface* typeface) {
  ScaledFont scaled(typeface, size);
  if (scaled.font == nullptr || utf8.empty()) return 0;
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled.font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return 0;
  // Glyph by glyph in text order, as floats: the whole text, however long.
  float sum = 0;
  for (int k = 0; k < count; ++k) {
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(scaled.font, &glyphs[k], 1, &e);
    // Advances, unlike ink bounds, count spaces. Each is narrowed before it is added, so the
    // returned double carries float precision.
    sum += static_cast<float>(e.x_advance);
  }
  cairo_glyph_free(glyphs);
  return sum;
}

}  // namespace canvas
