#pragma once
// Typefaces of the canvas layer and text measuring: a face is fontconfig's best match for a
// family (the default sans when none is given), opened by Cairo through FreeType.
//
// Text is UTF-8, set one glyph per code point from the face's character map (no shaping), with
// unhinted metrics so that widths scale with the size. Invalid UTF-8 measures and draws nothing.
// Threads: a Typeface is immutable once made and may be shared; measuring needs no canvas.

#include <memory>
#include <string>

struct _cairo_font_face;

namespace canvas {

class Typeface {
 public:
  // Null when fontconfig has no font at all.
  static std::shared_ptr<Typeface> FromFamily(const std::string& family);
  // The default sans face, looked up once per process.
  static std::shared_ptr<Typeface> Default();

  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;

  const std::string& Family() const { return family_; }
  const std::string& FilePath() const { return filePath_; }
  int FaceIndex() const { return faceIndex_; }
  _cairo_font_face* Face() const { return face_; }

 private:
  Typeface() = default;

  _cairo_font_face* face_ = nullptr;
  std::string family_;
  std::string filePath_;
  int faceIndex_ = 0;
};

// Ink bounds of a text set at the origin on its baseline, y downwards.
struct TextBounds {
  double x = 0, y = 0, width = 0, height = 0;
};

// Null typeface: the default one. Sizes are pixels.
double TextAdvance(const std::string& utf8, double size, const Typeface* typeface);
TextBounds MeasureTextBounds(const std::string& utf8, double size, const Typeface* typeface);

}  // namespace canvas
