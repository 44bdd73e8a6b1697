#pragma once
// Tile layouts for super-resolution models: where tiles of one size go to cover a frame, with a
// fixed overlap between neighbours. Tiles start at the left and top edges and follow at a
// constant step (tile - overlap), so the last one of a row or column may reach past the frame
// by a few pixels (the offset).
//
// Everything here is pure integer (and double ratio) arithmetic on the caller's thread; no state
// survives a call. Sizes are in pixels of the frame handed to the model, before upscaling.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// One way to cover one frame side with tiles of one size.
struct TilePerfectInfo {
  int32_t overlap = 0;
  int32_t count = 0;
  int32_t offset = 0;  // count * (tile - overlap) + overlap - side; 0 is an exact fit
};

// The accepted coverings of one side by one tile size, in the order found (largest overlap first).
struct TilePerfect {
  int32_t tileSize = 0;
  std::vector<TilePerfectInfo> infos;
};

// One complete layout. rects are {x, y, w, h}, row by row from the top, left to right.
struct TileRects {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t countX = 0;
  int32_t countY = 0;
  int32_t overlapX = 0;
  int32_t overlapY = 0;
  std::vector<std::array<int32_t, 4>> rects;
};

using TileResolution = std::pair<int32_t, int32_t>;  // width, height

int32_t align32(int32_t value);
int32_t align16(int32_t value);
int32_t align8(int32_t value);
// align32/16/8 by step; any other step aligns to 32.
int32_t alignTilePad(int32_t value, int32_t step);
// align32 at scale 1, align16 at scale 2, align8 at scale 4, align32 otherwise.
int32_t alignTileByScale(int32_t value, int32_t scale);
// The alignment step that goes with a model scale: 32, 16, 8 (32 for any other scale).
int32_t alignStepByScale(int32_t scale);

// Size-stepping form: tile sizes from the maximum down in steps of the alignment step. Replaces
// the contents of both lists. Each list is ordered by descending tile size.
bool generate_perfect(int32_t width, int32_t height, int32_t step, int32_t maxTileSize,
                      std::vector<TilePerfect>& widthList, std::vector<TilePerfect>& heightList, int32_t minOverlap,
                      int32_t maxOverlap, bool unfiltered);
// Resolution-list form: exactly the listed sizes, in list order; step has no effect.
bool generate_perfect(int32_t width, int32_t height, int32_t step, const std::vector<TileResolution>& resolutions,
                      std::vector<TilePerfect>& widthList, std::vector<TilePerfect>& heightList, int32_t minOverlap,
                      int32_t maxOverlap);

// Covering filters: in the end exactly one covering per tile size survives, the first that fits
// exactly or whose overlap is a tenth of the tile, else the first.
bool has_expect_offset(const std::vector<TilePerfectInfo>& infos, int32_t offset, int32_t overlap);
void keep_expect_offset(std::vector<TilePerfectInfo>& infos, int32_t offset, int32_t overlap);
void keep_expect_offset_only_one(std::vector<TilePerfectInfo>& infos);
void keep_offset_overlap_better(TilePerfect& perfect, int32_t offset, int32_t overlap);
void keep_offset_overlap_only_one_better(TilePerfect& perfect);

// Same rectangles in the same order; no other field is compared.
bool equal_tile_rects(const TileRects& a, const TileRects& b);
// True when a is the better layout: fewer tiles, then smaller reach, then overlaps nearer a tenth
// of the tile, then smaller overlap area.
bool tile_rects_less(const TileRects& a, const TileRects& b);

// Candidate layouts for models that take any input size, best first; distinct rectangles only.
// Empty when no tile size has a covering within the overlap range.
std::vector<TileRects> generate_tile_rects(int32_t width, int32_t height, int32_t step, int32_t maxTileSize,
                                           int32_t minOverlap, int32_t maxOverlap, bool squareOnly, bool firstOnly);
// Candidate layouts for models that take only the listed input sizes, best first. Empty when no
// listed pair is matched by coverings of both sides.
std::vector<TileRects> generate_tile_rects_for_resolutions(int32_t width, int32_t height, int32_t step,
                                                           std::vector<TileResolution> resolutions,
                                                           int32_t minOverlap, int32_t maxOverlap);
