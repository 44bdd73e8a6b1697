/*
 * Builds candidate tile grids for a frame by solving width and height separately and then
 * combining them. CoverSide turns one side, tile size and overlap into a tile count and an
 * overhang; the two generate_perfect forms run it over a range of overlaps for each tile size and
 * gather the accepted coverings per side. The two layout generators first widen very small frames,
 * pair width coverings with height coverings, turn each pair into rectangles and hand the lot to
 * SortDistinct. The order coverings are found in matters, because the filters keep the first one
 * that qualifies.
 */
#include "common/ImageAIEffects/SuperResolution/TileRects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kEpsilon = 0.00001;

enum class Side { Width, Height };

// Which coverings of one side the two generate_perfect forms accept. The list form rounds the
// tile count up past a whole ratio and treats a ratio of exactly epsilon as neither case.
enum class CountRule { Nearest, ListNext };

// Appends at most one covering per call, and none when this tile and overlap cannot reach the end
// of the side. Callers must keep overlap at or below tile, or the step between tiles turns
// negative.
void CoverSide(int32_t length, int32_t tile, int32_t overlap, Side side, CountRule rule,
               std::vector<TilePerfectInfo>& infos) {
  if (tile == overlap) {
    // The ratio is unbounded: a longer side is never covered, a shorter one fits in one tile.
    if (length < overlap && tile > length) infos.push_back({overlap, 1, tile - length});
    return;
  }
  // The first tile covers the overlap plus one step and each further tile adds a step, so r is the
  // tile count as a fraction. Side 1920, tile 512, overlap 32 gives 1888 / 480 = 3.93.
  const double r = static_cast<double>(length - overlap) / static_cast<double>(tile - overlap);
  if (std::fabs(r - 1.0) < kEpsilon) {
    // The side equals the tile, so there is no neighbour to overlap and the overlap is recorded as
    // 0 whatever was tried.
    infos.push_back({0, 1, 0});
    return;
  }
  const bool manyTiles = (rule == CountRule::ListNext && side == Side::Height) ? r > kEpsilon : r >= kEpsilon;
  if (manyTiles) {
    // Nearest can round down to a count that falls short, which the next check refuses. For side
    // 1920 and tile 512, overlap 32 gives 4 tiles reaching 1952 (offset 32), while overlap 64
    // gives r = 4.14, 4 tiles reaching 1856, and is dropped.
    const int32_t n = rule == CountRule::Nearest ? static_cast<int32_t>(std::lround(r))
                                                 : static_cast<int32_t>(std::floor(r + 1.0));
    const int32_t covered = (tile - overlap) * n + overlap;
    if (std::fabs(r - n) < kEpsilon || covered > length) infos.push_back({overlap, n, covered - length});
    return;
  }
  // A side shorter than the overlap still fits in one tile. A side equal to the overlap (r = 0) is
  // accepted here for heights but not for widths.
  const bool shorterThanOverlap = side == Side::Height ? r < kEpsilon : r < -kEpsilon;
  if (shorterThanOverlap && tile > length) infos.push_back({overlap, 1, tile - length});
}

// The preference must run before the cut to one entry, which would otherwise leave nothing to
// choose from. Side 960 with tile 512 fits exactly at overlap 64 and also matches the tenth at
// overlap 51; 64 wins because larger overlaps come first.
void Filter(TilePerfect& perfect) {
  keep_offset_overlap_better(perfect, 0, static_cast<int32_t>(perfect.tileSize * 0.1));
  keep_offset_overlap_only_one_better(perfect);
}

void FillRects(TileRects& layout, int32_t width, int32_t height) {
  int32_t y = 0;
  // A tile that would start at or past the frame edge is left out, so rects can hold fewer entries
  // than countX * countY. With ListNext, side 1024, tile 512 and overlap 0 count 3 tiles, but the
  // third would start at 1024.
  for (int32_t row = 0; row < layout.countY && y < height; ++row) {
    int32_t x = 0;
    for (int32_t column = 0; column < layout.countX && x < width; ++column) {
      layout.rects.push_back({x, y, layout.tileWidth, layout.tileHeight});
      x += layout.tileWidth - layout.overlapX;
    }
    y += layout.tileHeight - layout.overlapY;
  }
}

TileRects MakeLayout(const TilePerfect& pw, const TilePerfectInfo& cw, const TilePerfect& ph,
                     const TilePerfectInfo& ch, int32_t width, int32_t height) {
  TileRects layout;
  layout.tileWidth = pw.tileSize;
  layout.tileHeight = ph.tileSize;
  layout.countX = cw.count;
  layout.countY = ch.count;
  layout.overlapX = cw.overlap;
  layout.overlapY = ch.overlap;
  FillRects(layout, width, height);
  return layout;
}

// Sorts best first and drops layouts whose rectangles repeat an earlier one.
std::vector<TileRects> SortDistinct(std::vector<TileRects> all, bool firstOnly) {
  // Sorting first means that, of several layouts with the same rectangles, the best ranked one is
  // kept.
  std::sort(all.begin(), all.end(), tile_rects_less);
  std::vector<TileRects> kept;
  for (auto& layout : all) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const TileRects& k) { return equal_tile_rects(k, layout); });
    if (seen) continue;
    kept.push_back(std::move(layout));
    if (firstOnly) break;
  }
  return kept;
}

// Frames narrower or lower than 32 pixels are handled as 32 with an overlap up to the real
// side. Answers false when the frame fits one 32 x 32 tile (result filled).
bool AdjustSmallFrame(int32_t& width, int32_t& height, int32_t& minOverlap, int32_t& maxOverlap,
                      std::vector<TileRects>& result) {
  if (width < 32 && height < 32) {
    TileRects one;
    one.tileWidth = 32;
    one.tileHeight = 32;
    one.countX = 1;
    one.countY = 1;
    one.rects.push_back({0, 0, 32, 32});
    result.push_back(std::move(one));
    return false;
  }
  // At most one of these two branches runs, since both sides below 32 returned above. The new
  // overlap range then applies to both sides: a 20 x 100 frame becomes 32 x 100 with overlaps 0 to
  // 20.
  if (width < 32) {
    minOverlap = 0;
    maxOverlap = width;
    width = 32;
  }
  if (height < 32) {
    minOverlap = 0;
    maxOverlap = height;
    height = 32;
  }
  return true;
}

}  // namespace

// Rounds up to a multiple of a power of two by clearing the low bits; 1080 becomes 1088 and 1920
// stays as it is.
int32_t align32(int32_t value) { return (value + 31) & ~31; }
int32_t align16(int32_t value) { return (value + 15) & ~15; }
int32_t align8(int32_t value) { return (value + 7) & ~7; }

int32_t alignTilePad(int32_t value, int32_t step) {
  switch (step) {
    case 16:
      return align16(value);
    case 8:
      return align8(value);
    default:
      return align32(value);
  }
}

int32_t alignTileByScale(int32_t value, int32_t scale) { return alignTilePad(value, alignStepByScale(scale)); }

int32_t alignStepByScale(int32_t scale) {
  switch (scale) {
    case 2:
      return 16;
    case 4:
      return 8;
    default:
      return 32;
  }
}

bool generate_perfect(int32_t width, int32_t height, int32_t step, int32_t maxTileSize,
                      std::vector<TilePerfect>& widthList, std::vector<TilePerfect>& heightList, int32_t minOverlap,
                      int32_t maxOverlap, bool unfiltered) {
  widthList.clear();
  heightList.clear();
  // A step of 0 or less would never leave the size loop; no caller passes one.
  if (step <= 0) return true;
  // An overlap limit above the largest tile drops to a tenth of that tile: 600 with a maximum of
  // 512 becomes 51. If minOverlap is above the result, no overlap is tried and both lists stay
  // empty.
  if (maxOverlap > maxTileSize) maxOverlap = std::min(maxOverlap, static_cast<int32_t>(maxTileSize * 0.1));
  const int32_t longSide = std::max(width, height);
  const int32_t shortSide = std::min(width, height);
  const int32_t first = std::min(alignTilePad(longSide, step), maxTileSize);
  // For 1920 x 1080, step 32 and maximum 768, first is 768 and last is min(320, 1056) = 320, so 15
  // sizes are tried. Sizes count down from first, so when the maximum caps it they are aligned
  // only if the maximum is.
  const int32_t last = std::min(alignTilePad(first - static_cast<int32_t>(first * 0.6), step),
                                alignTilePad(std::abs(shortSide - step), step));
  for (int32_t t = first; t >= last; t -= step) {
    TilePerfect pw{t, {}};
    TilePerfect ph{t, {}};
    for (int32_t v = maxOverlap; v >= minOverlap; --v) {
      if (v > t) continue;
      CoverSide(width, t, v, Side::Width, CountRule::Nearest, pw.infos);
      CoverSide(height, t, v, Side::Height, CountRule::Nearest, ph.infos);
    }
    if (!pw.infos.empty()) {
      if (!unfiltered) Filter(pw);
      widthList.push_back(std::move(pw));
    }
    if (!ph.infos.empty()) {
      if (!unfiltered) Filter(ph);
      heightList.push_back(std::move(ph));
    }
  }
  return true;
}

bool generate_perfect(int32_t width, int32_t height, int32_t /*step*/, const std::vector<TileResolution>& resolutions,
                      std::vector<TilePerfect>& widthList, std::vector<TilePerfect>& heightList, int32_t minOverlap,
                      int32_t maxOverlap) {
  widthList.clear();
  heightList.clear();
  for (const auto& [w, h] : resolutions) {
    TilePerfect pw{w, {}};
    TilePerfect ph{h, {}};
    for (int32_t v = maxOverlap; v >= minOverlap; --v) {
      // An overlap larger than either side of the listed pair is skipped for both sides, so a 512
      // x 256 entry tries no overlap above 256 for its width either.
      if (w < v || h < v) continue;
      CoverSide(width, w, v, Side::Width, CountRule::ListNext, pw.infos);
      CoverSide(height, h, v, Side::Height, CountRule::ListNext, ph.infos);
    }
    if (!pw.infos.empty()) {
      Filter(pw);
      widthList.push_back(std::move(pw));
    }
    if (!ph.infos.empty()) {
      Filter(ph);
      heightList.push_back(std::move(ph));
    }
  }
  return true;
}

bool has_expect_offset(const std::vector<TilePerfectInfo>& infos, int32_t offset, int32_t overlap) {
  return std::any_of(infos.begin(), infos.end(),
                     [&](const TilePerfectInfo& i) { return i.offset == offset || i.overlap == overlap; });
}

void keep_expect_offset(std::vector<TilePerfectInfo>& infos, int32_t offset, int32_t overlap) {
  // Matching either value is enough to stay. With no match this empties the list, which is why
  // keep_offset_overlap_better checks has_expect_offset first.
  std::erase_if(infos, [&](const TilePerfectInfo& i) { return i.offset != offset && i.overlap != overlap; });
}

void keep_expect_offset_only_one(std::vector<TilePerfectInfo>& infos) {
  if (infos.size() > 1) infos.resize(1);
}

void keep_offset_overlap_better(TilePerfect& perfect, int32_t offset, int32_t overlap) {
  if (has_expect_offset(perfect.infos, offset, overlap)) keep_expect_offset(perfect.infos, offset, overlap);
}

void keep_offset_overlap_only_one_better(TilePerfect& perfect) { keep_expect_offset_only_one(perfect.infos); }

// Single-tile layouts found with different overlaps have the same rectangle and so count as equal.
bool equal_tile_rects(const TileRects& a, const TileRects& b) { return a.rects == b.rects; }

// Each criterion decides only when the earlier ones tie, and a full tie answers false, as
// std::sort requires of a strict ordering.
bool tile_rects_less(const TileRects& a, const TileRects& b) {
  const int32_t countA = a.countX * a.countY;
  const int32_t countB = b.countX * b.countY;
  if (countA != countB) return countA < countB;

  // Area from the frame origin to the furthest tile edges; a smaller one means less overhang past
  // the frame.
  auto reach = [](const TileRects& l) {
    int32_t right = 0;
    int32_t bottom = 0;
    for (const auto& r : l.rects) {
      right = std::max(right, r[0] + r[2]);
      bottom = std::max(bottom, r[1] + r[3]);
    }
    return right * bottom;
  };
  const int32_t reachA = reach(a);
  const int32_t reachB = reach(b);
  if (reachA != reachB) return reachA < reachB;

  auto overlapDistance = [](const TileRects& l) {
    return std::abs(l.overlapX - static_cast<int32_t>(l.tileWidth * 0.1)) +
           std::abs(l.overlapY - static_cast<int32_t>(l.tileHeight * 0.1));
  };
  const int32_t distanceA = overlapDistance(a);
  const int32_t distanceB = overlapDistance(b);
  if (distanceA != distanceB) return distanceA < distanceB;

  // Widened to 64 bits before multiplying so that the product cannot overflow.
  return static_cast<int64_t>(a.overlapX) * a.overlapY < static_cast<int64_t>(b.overlapX) * b.overlapY;
}

std::vector<TileRects> generate_tile_rects(int32_t width, int32_t height, int32_t step, int32_t maxTileSize,
                                           int32_t minOverlap, int32_t maxOverlap, bool squareOnly, bool firstOnly) {
  std::vector<TileRects> result;
  if (!AdjustSmallFrame(width, height, minOverlap, maxOverlap, result)) return result;

  std::vector<TilePerfect> widths;
  std::vector<TilePerfect> heights;
  // squareOnly is passed as unfiltered, so square layouts are ranked over all accepted overlaps,
  // while free pairing gets one covering per size and side. With overlaps 0 to 128 that is up to
  // 129 x 129 combinations per square size, all built before firstOnly takes effect.
  generate_perfect(width, height, step, maxTileSize, widths, heights, minOverlap, maxOverlap, squareOnly);
  for (const auto& pw : widths) {
    for (const auto& cw : pw.infos) {
      for (const auto& ph : heights) {
        if (squareOnly && ph.tileSize != pw.tileSize) continue;
        for (const auto& ch : ph.infos) result.push_back(MakeLayout(pw, cw, ph, ch, width, height));
      }
    }
  }
  return SortDistinct(std::move(result), firstOnly);
}

std::vector<TileRects> generate_tile_rects_for_resolutions(int32_t width, int32_t height, int32_t step,
                                                           std::vector<TileResolution> resolutions,
                                                           int32_t minOverlap, int32_t maxOverlap) {
  std::vector<TileRects> result;
  if (!AdjustSmallFrame(width, height, minOverlap, maxOverlap, result)) return result;

  std::vector<TilePerfect> widths;
  std::vector<TilePerfect> heights;
  generate_perfect(width, height, step, resolutions, widths, heights, minOverlap, maxOverlap);
  for (const auto& pw : widths) {
    for (const auto& cw : pw.infos) {
      for (const auto& ph : heights) {
        const TileResolution pair{pw.tileSize, ph.tileSize};
        // The two lists no longer record which width came with which height, so each combination
        // is checked against the request. With 512 x 256 and 256 x 512 listed, 512 x 512 is
        // rejected here.
        if (std::find(resolutions.begin(), resolutions.end(), pair) == resolutions.end()) continue;
        for (const auto& ch : ph.infos) result.push_back(MakeLayout(pw, cw, ph, ch, width, height));
      }
    }
  }
  return SortDistinct(std::move(result), false);
}
