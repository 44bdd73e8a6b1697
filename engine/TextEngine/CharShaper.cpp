/*
 * Turns the runs cut by the segmenter into glyphs that carry style, metrics and outlines. One
 * layout call goes through CreateTextMetaInfo, CaptureMetaInfo and DestroyTextMetaInfo in that
 * order, sharing one context of opened faces. For each run CaptureMetaInfo first sizes the face,
 * then shapes, then loads outlines; shaping finds no HarfBuzz font before the first sizing, and
 * outlines come out at whatever size the face has at that moment. Two things are shared by the
 * whole process, each behind its own mutex: the opening and closing of FreeType faces, and the
 * store of loaded outlines.
 */
#include "TextEngine/CharShaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cassert>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "Base/LogSink.h"
#include "TextEngine/ICharFont.h"

namespace brevanto {

// Depends on the outline commands, so it gives 0 until LoadGlyphOutlines has run, and also for
// glyphs without an outline such as a lone space. A bold glyph of size 40 gives 0.035 * 40 = 1.4,
// rounded up to 2.
float CharGlyph::BoldExtraWidth() const {
  if (!IsSyntheticBold()) return 0;
  const float product = 0.035f * static_cast<float>(size);
  return std::ceil(product);
}

FTLibrary SharedFreeTypeLibrary() {
  static FreeTypeLibrary library;
  return library.Get();
}

namespace {

// FreeType allows faces of one library to be opened and closed on one thread at a time; layouts
// of different text items may run on different render threads. Taken with no other lock held.
std::mutex& SharedLibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void TextMetaInfo::addFont(ICharFont* font) {
  if (font == nullptr) return;
  assert(!font->path().empty());
  FTLibrary library = SharedFreeTypeLibrary();
  FT_Face face = nullptr;
  // Starts as a failure so that a missing library takes the same log-and-skip path as a file that
  // cannot be opened.
  FT_Error error = FT_Err_Invalid_Library_Handle;
  if (library != nullptr) {
    std::lock_guard<std::mutex> lock(SharedLibraryMutex());
    error = FT_New_Face(library, font->path().c_str(), font->faceIndex(), &face);
  }
  if (error != 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "text: cannot open font '%s' face %d; its runs are left out",
             font->path().c_str(), font->faceIndex());
    return;
  }
  // The size of -1 and the null HarfBuzz font make the first setFontSize for a real size do its
  // work.
  items.push_back({nullptr, face, font, -1});
}

namespace {

// Returns the first entry for the font. If a font is listed more than once, sizing and both
// lookups still settle on the same entry.
TextMetaInfo::MyItem* FirstItem(std::vector<TextMetaInfo::MyItem>& items, const ICharFont* font) {
  if (font == nullptr) return nullptr;
  for (auto& item : items)
    if (item.font == font) return &item;
  return nullptr;
}

}  // namespace

void TextMetaInfo::setFontSize(const ICharFont* font, int32_t size) {
  MyItem* item = FirstItem(items, font);
  if (item == nullptr || item->face == nullptr || item->size == size) return;
  // The face is sized before the HarfBuzz font is made, because hb_ft_font_create takes its scale
  // from the face's current size. That is also why a size change replaces the HarfBuzz font
  // instead of keeping it.
  SetFaceCharSize(item->face, size);
  if (item->hbFont != nullptr) hb_font_destroy(item->hbFont);
  // With no destroy callback the HarfBuzz font does not own the face, so DestroyTextMetaInfo
  // closes the face itself.
  item->hbFont = hb_ft_font_create(item->face, nullptr);
  item->size = size;
}

// Null for an unknown font and also for one that setFontSize has not sized yet. The cast only lets
// the lookup be shared; nothing is changed through it.
hb_font_t* TextMetaInfo::hbFontOf(const ICharFont* font) const {
  const MyItem* item = FirstItem(const_cast<std::vector<MyItem>&>(items), font);
  return item ? item->hbFont : nullptr;
}

FTFace TextMetaInfo::faceOf(const ICharFont* font) const {
  const MyItem* item = FirstItem(const_cast<std::vector<MyItem>&>(items), font);
  return item ? item->face : nullptr;
}

TextMetaInfo* CreateTextMetaInfo(const std::vector<CharSegment>& segments, Direction direction) {
  auto* context = new TextMetaInfo();
  context->textdir = direction;
  for (const CharSegment& s : segments) context->addFont(s.font);
  return context;
}

void DestroyTextMetaInfo(TextMetaInfo* context) {
  if (context == nullptr) return;
  for (auto& item : context->items) {
    // The HarfBuzz font refers to the face, so it goes first.
    if (item.hbFont != nullptr) hb_font_destroy(item.hbFont);
    if (item.face != nullptr) {
      std::lock_guard<std::mutex> lock(SharedLibraryMutex());
      FT_Done_Face(item.face);
    }
  }
  delete context;
}

namespace {

// Codes 3 and 4 both become top-to-bottom, so DirectionFromHb can give back 3 but not 4. Code 0
// and unknown codes become invalid.
hb_direction_t HbDirection(Direction d) {
  switch (d) {
    case 1:
      return HB_DIRECTION_LTR;
    case 2:
      return HB_DIRECTION_RTL;
    case 3:
    case 4:
      return HB_DIRECTION_TTB;
    case 5:
      return HB_DIRECTION_BTT;
    default:
      return HB_DIRECTION_INVALID;
  }
}

Direction DirectionFromHb(hb_direction_t d) {
  switch (d) {
    case HB_DIRECTION_LTR:
      return 1;
    case HB_DIRECTION_RTL:
      return 2;
    case HB_DIRECTION_TTB:
      return 3;
    case HB_DIRECTION_BTT:
      return 5;
    default:
      return 0;
  }
}

// Whether a run of this script stands upright in sideways vertical text. No script is treated
// so: every run of such a text is shaped horizontally and then turned.
bool IsVerticalScript(hb_script_t) { return false; }

// Needs both flags. A segment with isBreak alone is handled as an ordinary run, and
// CaptureMetaInfo drops it if it has no characters.
bool IsBreakSegment(const CharSegment& s) { return s.beginsLine && s.isBreak; }

}  // namespace

GlyphSegment* ShapeGlyphRun(TextMetaInfo* context, const CharSegment& segment) {
  hb_font_t* font = context->hbFontOf(segment.font);
  if (font == nullptr || segment.chars.empty()) return nullptr;
  const Direction d = context->textdir;
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<uint32_t> text;
  text.reserve(segment.chars.size());
  for (const PrivCharData& c : segment.chars) text.push_back(c.codepoint);
  hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  // Sets script and language from the text, which shaping needs even when the direction is
  // replaced below.
  hb_buffer_guess_segment_properties(buffer);
  Direction runDirection;
  // Direction 0 leaves the choice to the guess from the script, and so does 4 for scripts that do
  // not stand upright. The other codes override the guess.
  if (d == 0 || (d == 4 && !IsVerticalScript(hb_buffer_get_script(buffer)))) {
    runDirection = DirectionFromHb(hb_buffer_get_direction(buffer));
  } else {
    hb_buffer_set_direction(buffer, HbDirection(d));
    runDirection = d;
  }
  hb_shape(font, buffer, nullptr, 0);
  unsigned length = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  std::vector<CharGlyph*> glyphs;
  glyphs.reserve(length);
  for (unsigned k = 0; k < length; ++k) {
    // HarfBuzz numbers clusters by position in the added text, so a cluster indexes the run's
    // characters directly. A ligature keeps the lowest cluster of its characters and so takes the
    // style and index of the first one.
    const PrivCharData& c = segment.chars.at(infos[k].cluster);
    auto* g = new CharGlyph();
    g->index = c.index;
    g->color = c.color;
    g->size = c.size;
    g->outlineSize = c.outlineSize;
    g->outline = c.outline;
    g->bold = c.bold;
    g->italic = c.italic;
    g->underline = c.underline;
    g->codepoint = c.codepoint;
    g->cluster = infos[k].cluster;
    g->glyphId = infos[k].codepoint;
    // HarfBuzz reports 1/64 pixel units over a FreeType face: an advance of 640 becomes 10 pixels.
    g->advance = {static_cast<float>(positions[k].x_advance) * 0.015625f,
                  static_cast<float>(positions[k].y_advance) * 0.015625f};
    g->glyphOffset = {static_cast<float>(positions[k].x_offset) * 0.015625f,
                      static_cast<float>(positions[k].y_offset) * 0.015625f};
    glyphs.push_back(g);
  }
  // The info and position arrays belong to the buffer, so it can go only after the loop has copied
  // from them.
  hb_buffer_destroy(buffer);
  if (glyphs.empty()) return nullptr;
  auto* out = new GlyphSegment();
  out->glyphs = std::move(glyphs);
  out->font = segment.font;
  out->direction = runDirection;
  out->beginsLine = segment.beginsLine;
  out->isBreak = false;
  return out;
}

namespace {

struct LoadedOutline {
  CommandList commands;
  Size glyphSize;
  Point bearing;
};

// Outlines depend only on the face, the size and the (fixed) load flags. Bounded: past the limit
// the store starts again.
class OutlineStore {
 public:
  using Key = std::tuple<std::string, int, uint32_t, unsigned>;  // file, face index, size, glyph
  std::shared_ptr<const LoadedOutline> Find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = outlines_.find(key);
    return found == outlines_.end() ? nullptr : found->second;
  }
  std::shared_ptr<const LoadedOutline> Add(const Key& key, std::shared_ptr<const LoadedOutline> outline) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing cannot pull an outline from under another thread, since each user holds its own
    // shared pointer.
    if (outlines_.size() >= kLimit) outlines_.clear();
    // If two threads loaded the same glyph at once, emplace keeps the first entry and both callers
    // get that one.
    return outlines_.emplace(key, std::move(outline)).first->second;
  }

 private:
  static constexpr size_t kLimit = 4096;
  std::mutex mutex_;
  std::map<Key, std::shared_ptr<const LoadedOutline>> outlines_;
};

OutlineStore& Outlines() {
  static OutlineStore store;
  return store;
}

}  // namespace

void LoadGlyphOutlines(TextMetaInfo* context, GlyphSegment* segment) {
  if (segment->glyphs.empty() || segment->font == nullptr) return;
  FreeTypeLoader loader(context->faceOf(segment->font));
  // Covers only a run that is a single space; spaces inside longer runs go through the store. The
  // width is made up from the size: 30 gives 0.45 * 30 = 13.5, so 13 pixels.
  if (segment->glyphs.size() == 1 && segment->glyphs[0]->codepoint == 32) {
    CharGlyph* g = segment->glyphs[0];
    g->commands.clear();
    g->glyphSize = {std::floor(0.45f * static_cast<float>(g->size)), 1.0f};
    g->bearing = {0, 0};
    return;
  }
  OutlineStore& store = Outlines();
  for (CharGlyph* g : segment->glyphs) {
    // The key takes its size from the glyph while the outline comes from the face as currently
    // sized. The two must agree, or a wrong outline would be stored for later layouts.
    const OutlineStore::Key key(segment->font->path(), segment->font->faceIndex(), g->size, g->glyphId);
    std::shared_ptr<const LoadedOutline> outline = store.Find(key);
    if (!outline) {
      bool bad = false;
      auto loaded = std::make_shared<LoadedOutline>();
      loaded->commands = loader.getGlyph(g->glyphId, bad);
      loaded->glyphSize = loader.glyphSize();
      loaded->bearing = loader.bearing();
      outline = store.Add(key, std::move(loaded));
    }
    // Fragments move the commands in place: each glyph gets its own copy.
    g->commands = CloneCommands(outline->commands);
    g->glyphSize = outline->glyphSize;
    g->bearing = outline->bearing;
  }
}

std::vector<GlyphSegment*> CaptureMetaInfo(TextMetaInfo* context, const std::vector<CharSegment>& segments) {
  // A run is sized by its first character alone, so its characters must share one size. The loop
  // only checks this, and does nothing where asserts are compiled out.
  for ([[maybe_unused]] const CharSegment& s : segments) {
    if (IsBreakSegment(s)) continue;
    for ([[maybe_unused]] const PrivCharData& c : s.chars) assert(c.size == s.chars.front().size);
  }
  std::vector<GlyphSegment*> out;
  for (const CharSegment& s : segments) {
    if (IsBreakSegment(s)) {
      // Breaks keep their place among the runs as segments without glyphs or font.
      auto* brk = new GlyphSegment();
      brk->beginsLine = true;
      brk->isBreak = true;
      out.push_back(brk);
      continue;
    }
    // A run without a usable font (no fonts at all, or its file is gone) is left out.
    if (s.chars.empty() || context->faceOf(s.font) == nullptr) continue;
    context->setFontSize(s.font, static_cast<int32_t>(s.chars.front().size));
    GlyphSegment* run = ShapeGlyphRun(context, s);
    if (run == nullptr) continue;
    LoadGlyphOutlines(context, run);
    out.push_back(run);
  }
  return out;
}

// Needed before DestroyGlyphSegments when no line fragment has taken the glyphs; afterwards the
// pointers to them are gone.
void DeleteSegmentGlyphs(GlyphSegment* segment) {
  for (CharGlyph* g : segment->glyphs) delete g;
  segment->glyphs.clear();
}

void DestroyGlyphSegments(std::vector<GlyphSegment*>& segments) {
  for (GlyphSegment* s : segments) delete s;
  segments.clear();
}

}  // namespace brevanto
