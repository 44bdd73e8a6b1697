#pragma once
// Glyph outlines as drawing commands, and the loader that reads them from a FreeType face.
//
// Outline coordinates are pixels at the face's character size with FreeType's orientation (y
// upwards, origin at the glyph origin on the baseline). A contour starts at its MoveTo and is
// closed implicitly; the loader never emits ClosePath. A glyph that cannot be loaded becomes one
// CmdBadChar, which consumers skip.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "TextEngine/AffineTransform.h"
#include "TextEngine/FreeTypeUtils.h"
#include "TextEngine/TextGeometry.h"

namespace brevanto {

class ICharFont;

enum class CommandType : int32_t { Undef = 0, BadChar = 1, MoveTo = 2, LineTo = 3, ConicTo = 4, CubicTo = 5, ClosePath = 6 };

class Command {
 public:
  Command() = default;
  virtual ~Command() = default;

  CommandType type() const { return type_; }
  int32_t tag() const { return tag_; }
  void setTag(int32_t tag) { tag_ = tag; }

  // Every point (x, y) becomes (x + dx, height - (y + dy)).
  virtual void moveAndFlip(float dx, float dy, float height);
  virtual void flipY();
  virtual void translate(float dx, float dy);
  virtual void transform(const AffineTransform& m);
  // A copy of the same kind; null for a bare Command.
  virtual std::unique_ptr<Command> clone() const { return nullptr; }

  // The command's points in field order (none for the base, ClosePath and BadChar).
  virtual std::span<Point> points() { return {}; }
  std::span<const Point> points() const { return const_cast<Command*>(this)->points(); }

 protected:
  explicit Command(CommandType type) : type_(type) {}

 private:
  CommandType type_ = CommandType::Undef;
  int32_t tag_ = 0;
};

class CmdMoveTo : public Command {
 public:
  explicit CmdMoveTo(Point to) : Command(CommandType::MoveTo), pts_{to} {}
  const Point& to() const { return pts_[0]; }
  std::span<Point> points() override { return pts_; }
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdMoveTo>(*this); }

 private:
  Point pts_[1];
};

class CmdLineTo : public Command {
 public:
  explicit CmdLineTo(Point to) : Command(CommandType::LineTo), pts_{to} {}
  const Point& to() const { return pts_[0]; }
  std::span<Point> points() override { return pts_; }
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdLineTo>(*this); }

 private:
  Point pts_[1];
};

class CmdConicTo : public Command {
 public:
  CmdConicTo(Point control, Point to) : Command(CommandType::ConicTo), pts_{control, to} {}
  const Point& control() const { return pts_[0]; }
  const Point& to() const { return pts_[1]; }
  std::span<Point> points() override { return pts_; }
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdConicTo>(*this); }

 private:
  Point pts_[2];
};

class CmdCubicTo : public Command {
 public:
  CmdCubicTo(Point control1, Point control2, Point to) : Command(CommandType::CubicTo), pts_{control1, control2, to} {}
  const Point& control1() const { return pts_[0]; }
  const Point& control2() const { return pts_[1]; }
  const Point& to() const { return pts_[2]; }
  std::span<Point> points() override { return pts_; }
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdCubicTo>(*this); }

 private:
  Point pts_[3];
};

class CmdClosePath : public Command {
 public:
  CmdClosePath() : Command(CommandType::ClosePath) {}
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdClosePath>(); }
};

class CmdBadChar : public Command {
 public:
  CmdBadChar() : Command(CommandType::BadChar) {}
  std::unique_ptr<Command> clone() const override { return std::make_unique<CmdBadChar>(); }
};

using CommandList = std::vector<std::unique_ptr<Command>>;

void DeleteCommands(CommandList& commands);
CommandList CloneCommands(const CommandList& commands);
// The placeholder for a missing character: an outer square, an inner square and a cross.
CommandList MakeBadCharOutline(int fontSize);

// Loads glyph outlines. A loader made over a face borrows it (the face must already be sized);
// a loader made over a font opens its own library and face in open() and closes them itself.
// Threads: one thread at a time, as its face.
class FreeTypeLoader {
 public:
  explicit FreeTypeLoader(FTFace face);
  FreeTypeLoader(const ICharFont* font, int size);
  ~FreeTypeLoader();
  FreeTypeLoader(const FreeTypeLoader&) = delete;
  FreeTypeLoader& operator=(const FreeTypeLoader&) = delete;

  bool open();
  // bad is set when the list holds a CmdBadChar instead of an outline. glyphSize and bearing
  // then describe the glyph's pixel box (zero for a failed or empty glyph).
  CommandList getGlyph(unsigned glyphIndex, bool& bad);
  CommandList get(unsigned charCode, bool& bad);

  const Size& glyphSize() const { return glyphSize_; }
  const Point& bearing() const { return bearing_; }

 private:
  const ICharFont* font_ = nullptr;
  int size_ = 0;
  Size glyphSize_;
  Point bearing_;
  FTFace face_ = nullptr;
  FTLibrary library_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, CommandType type);
std::ostream& operator<<(std::ostream& out, const Command* command);
std::ostream& operator<<(std::ostream& out, const CommandList& commands);

}  // namespace brevanto
