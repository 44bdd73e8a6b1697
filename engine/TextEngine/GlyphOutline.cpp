/*
 * Turns FreeType outlines into lists of drawing commands, and edits, copies and prints those
 * lists. FreeTypeLoader loads a glyph into the face's slot; FreeType then walks the contours and
 * calls the On functions, each of which appends one command to the list passed through the user
 * pointer. A loader made over a font needs a successful open() before it can load. The edits on
 * Command reach coordinates through the virtual points(), so one loop serves the kinds that carry
 * points and does nothing for the rest.
 */
#include "TextEngine/GlyphOutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <ostream>

#include "TextEngine/ICharFont.h"

namespace brevanto {

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "Point(" << p.x << "x" << p.y << ")\n"; }

std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << "Size(" << s.width << "x" << s.height << ")\n";
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "Rect(" << r.origin.x << "x" << r.origin.y << "," << r.size.width << "x" << r.size.height << ")\n";
}

// Shifts first, then mirrors within the given height: with dx -1, dy 2 and height 12, the point
// (1, 10) becomes (0, 0). Control points move together with end points, so curves keep their form.
void Command::moveAndFlip(float dx, float dy, float height) {
  for (Point& p : points()) p = {p.x + dx, height - (p.y + dy)};
}

void Command::flipY() {
  for (Point& p : points()) p.y = -p.y;
}

void Command::translate(float dx, float dy) {
  for (Point& p : points()) p = {p.x + dx, p.y + dy};
}

void Command::transform(const AffineTransform& m) {
  for (Point& p : points()) {
    const glm::vec2 q = AffineTransform::ApplyToPoint({p.x, p.y}, m);
    p = {q.x, q.y};
  }
}

void DeleteCommands(CommandList& commands) { commands.clear(); }

// Null entries stay null, so the copy has the same length and indices as the source.
CommandList CloneCommands(const CommandList& commands) {
  CommandList copy;
  copy.reserve(commands.size());
  for (const auto& c : commands) copy.push_back(c ? c->clone() : nullptr);
  return copy;
}

CommandList MakeBadCharOutline(int fontSize) {
  struct P {
    bool move;
    float a, b;
  };
  static constexpr P kShape[] = {
      {true, 9.5f, 95.5f},   {false, 92.5f, 95.5f}, {false, 92.5f, 3.5f},  {false, 9.5f, 3.5f},
      {false, 9.5f, 95.5f},  {true, 20.5f, 85.5f},  {false, 82.5f, 85.5f}, {false, 82.5f, 12.5f},
      {false, 20.5f, 12.5f}, {false, 20.5f, 85.5f}, {true, 24.5f, 67.5f},  {false, 36.5f, 77.5f},
      {false, 51.5f, 60.5f}, {false, 68.5f, 76.5f}, {false, 79.5f, 65.5f}, {false, 62.5f, 49.5f},
      {false, 79.5f, 30.5f}, {false, 69.5f, 21.5f}, {false, 52.5f, 38.5f}, {false, 35.5f, 22.5f},
      {false, 24.5f, 32.5f}, {false, 41.5f, 49.5f}, {false, 24.5f, 67.5f},
  };
  const float s = static_cast<float>(fontSize) / 100.0f;
  CommandList commands;
  for (const P& p : kShape) {
    // The shape sits on a 100-unit grid, and 100 - b mirrors it vertically. At font size 50 the
    // scale is 0.5, so (9.5, 95.5) becomes (4.75, 2.25).
    const Point pt{p.a * s, (100.0f - p.b) * s};
    if (p.move)
      commands.push_back(std::make_unique<CmdMoveTo>(pt));
    else
      commands.push_back(std::make_unique<CmdLineTo>(pt));
  }
  return commands;
}

FreeTypeLoader::FreeTypeLoader(FTFace face) : face_(face) {}

// A non-null font_ marks the owning mode: open() and the destructor test it to decide whether the
// face and library are the loader's own.
FreeTypeLoader::FreeTypeLoader(const ICharFont* font, int size) : font_(font), size_(size) {}

FreeTypeLoader::~FreeTypeLoader() {
  if (font_ == nullptr) return;  // the face is borrowed
  // The face goes first, because FT_Done_FreeType also destroys the faces still open in its
  // library and would leave face_ dangling.
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

// Can be called again: an existing library and face are reused and the size is set anew. If the
// face cannot be opened, the library is kept for a later try and the destructor frees it. A
// borrowed face is neither opened nor resized here.
bool FreeTypeLoader::open() {
  if (font_ == nullptr) return face_ != nullptr;
  if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    std::fputs("ERROR::FREETYPE: Could not init FreeType Library\n", stdout);
    return false;
  }
  if (face_ == nullptr && FT_New_Face(library_, font_->path().c_str(), font_->faceIndex(), &face_) != 0) {
    face_ = nullptr;
    return false;
  }
  SetFaceCharSize(face_, size_);
  return true;
}

namespace {

Point FromVector(const FT_Vector* v) {
  // The coordinates are 26.6 fixed point and 0.015625 is 1/64, so 96 becomes 1.5.
  return {static_cast<float>(v->x) * 0.015625f, static_cast<float>(v->y) * 0.015625f};
}

int OnMove(const FT_Vector* to, void* user) {
  // The user pointer must be the CommandList given to FT_Outline_Decompose. Returning 0 continues
  // the walk; a non-zero value would abort it with an error.
  static_cast<CommandList*>(user)->push_back(std::make_unique<CmdMoveTo>(FromVector(to)));
  return 0;
}

int OnLine(const FT_Vector* to, void* user) {
  static_cast<CommandList*>(user)->push_back(std::make_unique<CmdLineTo>(FromVector(to)));
  return 0;
}

int OnConic(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<CommandList*>(user)->push_back(std::make_unique<CmdConicTo>(FromVector(control), FromVector(to)));
  return 0;
}

int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<CommandList*>(user)->push_back(
      std::make_unique<CmdCubicTo>(FromVector(c1), FromVector(c2), FromVector(to)));
  return 0;
}

}  // namespace

CommandList FreeTypeLoader::getGlyph(unsigned glyphIndex, bool& bad) {
  CommandList commands;
  bad = false;
  // Reset before loading, so that a failure does not leave the previous glyph's box behind.
  glyphSize_ = kZeroSize;
  bearing_ = kZeroPoint;
  // Drops whatever was gathered before the failure, so the caller gets a single CmdBadChar and not
  // a partial outline.
  auto fail = [&] {
    commands.clear();
    commands.push_back(std::make_unique<CmdBadChar>());
    bad = true;
    return std::move(commands);
  };
  // A null face would crash inside FreeType rather than report its invalid-face error.
  const FT_Error error =
      face_ == nullptr ? FT_Err_Invalid_Face_Handle : FT_Load_Glyph(face_, glyphIndex, FT_LOAD_NO_BITMAP);
  if (error != 0) {
    std::printf("FT_Load_Char(...) error 0x%x\n", static_cast<unsigned>(error));
    return fail();
  }
  FT_GlyphSlot slot = face_->glyph;
  // A glyph in another format, such as a bitmap, has no contours to decompose.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    std::puts("FreeTypeLoader::getGlyph : not a vector font");
    return fail();
  }
  FT_Outline_Funcs funcs{};
  funcs.move_to = OnMove;
  funcs.line_to = OnLine;
  funcs.conic_to = OnConic;
  funcs.cubic_to = OnCubic;
  funcs.shift = 0;
  funcs.delta = 0;
  // A glyph without contours, such as a typical space, succeeds with an empty list and bad stays
  // false, so an empty result is not a failure.
  if (FT_Outline_Decompose(&slot->outline, &funcs, &commands) != 0) {
    std::puts("FreeTypeLoader::get : - outline decompose failed ...");
    return fail();
  }
  glyphSize_ = {static_cast<float>(slot->bitmap.width), static_cast<float>(slot->bitmap.rows)};
  bearing_ = {static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top)};
  return commands;
}

// FreeType returns index 0 for a code the character map lacks, so such a code loads the face's
// glyph 0 and is not by itself reported as bad. With a null face, getGlyph reports the failure.
CommandList FreeTypeLoader::get(unsigned charCode, bool& bad) {
  const unsigned glyph = face_ != nullptr ? FT_Get_Char_Index(face_, charCode) : 0;
  return getGlyph(glyph, bad);
}

std::ostream& operator<<(std::ostream& out, CommandType type) {
  static const char* const kNames[] = {"Undef", "BadChar", "MoveTo", "LineTo", "ConicTo", "CubicTo", ""};
  const int v = static_cast<int>(type);
  return out << (v >= 0 && v <= 6 ? kNames[v] : "");
}

std::ostream& operator<<(std::ostream& out, const Command* command) {
  if (command == nullptr) return out << "nullptr cmd\n";
  // Points are indexed only in the cases whose kind carries them; for the other kinds this span is
  // empty.
  const auto p = command->points();
  switch (command->type()) {
    case CommandType::Undef:
      return out << "Undef cmd\n";
    case CommandType::BadChar:
      return out << "Bad char cmd\n";
    case CommandType::MoveTo:
      return out << "MoveTo:(" << p[0].x << "x" << p[0].y << ")\n";
    case CommandType::LineTo:
      return out << "LineTo:(" << p[0].x << "x" << p[0].y << ")\n";
    case CommandType::ConicTo:
      return out << "ConicTo:(" << p[0].x << "x" << p[0].y << "," << p[1].x << "x" << p[1].y << ")\n";
    case CommandType::CubicTo:
      return out << "CubicTo:(" << p[0].x << "x" << p[0].y << "," << p[1].x << "x" << p[1].y << "," << p[2].x << "x"
                 << p[2].y << ")\n";
    case CommandType::ClosePath:
      return out;
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const CommandList& commands) {
  out << "Cmd list:(\n";
  for (const auto& c : commands) out << c.get();
  return out << ")\n";
}

}  // namespace brevanto
