#pragma once
// The text benchmarks' 200-character title and its baseline: HarfBuzz shaping the same lines
// into Cairo glyphs, one line every 1.2 sizes from (40, 40 + size).

#include <cairo.h>
#include <hb.h>

#include <string>
#include <vector>

// 4 x 49 characters + 3 line breaks = 199; the last line ends with "!" to make 200.
inline std::vector<std::string> BenchTitleLines() {
  const std::string words = "The quick brown fox jumps over the lazy dog, again. ";
  return std::vector<std::string>(4, words.substr(0, 49));
}

inline std::vector<cairo_glyph_t> ShapeBenchTitle(hb_font_t* font, const std::vector<std::string>& lines, int size) {
  std::vector<cairo_glyph_t> glyphs;
  double y = 40 + size;
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string text = lines[l] + (l + 1 < lines.size() ? "" : "!");
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    double x = 40;
    for (unsigned k = 0; k < count; ++k) {
      glyphs.push_back({info[k].codepoint, x + pos[k].x_offset / 64.0, y - pos[k].y_offset / 64.0});
      x += pos[k].x_advance / 64.0;
    }
    hb_buffer_destroy(buffer);
    y += size * 1.2;
  }
  return glyphs;
}
