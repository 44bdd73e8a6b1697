/*
 * Checks how a frame is cut into overlapping tiles: first the coverings of a single side, then the
 * grids that pair a width covering with a height covering, then the order that ranks those grids.
 * The two Describe overloads turn results into text, so one string comparison checks all the
 * numbers and their order together. In a generated covering, count tiles reach tile + (count - 1)
 * * (tile - overlap), and offset is that reach less the side.
 */
#include "common/ImageAIEffects/SuperResolution/TileRects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "tile:overlap,count,offset ..." for a covering list.
std::string Describe(const std::vector<TilePerfect>& list) {
  std::string text;
  for (const auto& p : list) {
    text += std::to_string(p.tileSize) + ":";
    for (const auto& i : p.infos) {
      text += std::to_string(i.overlap) + "," + std::to_string(i.count) + "," + std::to_string(i.offset) + ";";
    }
    text += " ";
  }
  return text;
}

std::string Describe(const TileRects& l) {
  std::string text = std::to_string(l.tileWidth) + "x" + std::to_string(l.tileHeight) + " " +
                     std::to_string(l.countX) + "x" + std::to_string(l.countY) + " ov " + std::to_string(l.overlapX) +
                     "," + std::to_string(l.overlapY) + " |";
  for (const auto& r : l.rects) {
    text += " " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
            std::to_string(r[3]);
  }
  return text;
}

}  // namespace

TEST(TileRects, AlignmentRoundsUpToTheStepOfTheScale) {
  struct Case {
    int32_t value, scale, expected;
  };
  // The step is 32 divided by the scale: 8 at scale 4, 16 at 2 and 32 at 1, so 600 stays 600 at
  // scale 4 but becomes 608 at 2. Scale 3 does not divide 32 and acts as a step of 32, taking 33
  // to 64.
  const Case cases[] = {{1000, 4, 1000}, {600, 4, 600}, {1000, 1, 1024}, {600, 1, 608}, {600, 2, 608},
                        {601, 2, 608},   {33, 3, 64},   {0, 1, 0},       {1, 4, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(alignTileByScale(c.value, c.scale), c.expected) << c.value << " at scale " << c.scale;
  }
  EXPECT_EQ(alignTilePad(17, 16), 32);
  EXPECT_EQ(alignTilePad(17, 8), 24);
  // A step of 5 does not give its next multiple, 20, but 32, as a step of 16 does.
  EXPECT_EQ(alignTilePad(17, 5), 32);
}

TEST(TileRects, SizeSteppingCoveringsOfAFullHdFrame) {
  std::vector<TilePerfect> widths;
  std::vector<TilePerfect> heights;
  ASSERT_TRUE(generate_perfect(1920, 1080, 32, 512, widths, heights, 46, 56, false));
  // For 448 at overlap 56 the stride is 392, and five tiles reach 448 + 4 * 392 = 2016, which is
  // 96 past 1920. At 256 an overlap of 48 reaches exactly 1920, hence offset 0.
  EXPECT_EQ(Describe(widths), "448:56,5,96; 384:56,6,104; 320:53,7,2; 288:54,8,6; 256:48,9,0; 224:54,11,4; ");
  EXPECT_EQ(Describe(heights), "448:56,3,152; 416:56,3,56; 320:56,4,32; 256:50,5,0; 224:52,6,4; ");

  // Unfiltered, one tile size keeps every accepted overlap, largest first.
  ASSERT_TRUE(generate_perfect(1920, 1080, 32, 512, widths, heights, 46, 56, true));
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.front().tileSize, 448);
  EXPECT_GT(widths.front().infos.size(), 1u);
  EXPECT_EQ(widths.front().infos.front().overlap, 56);
}

TEST(TileRects, BestLayoutsOfAFullHdFrame) {
  const auto layouts = generate_tile_rects(1920, 1080, 32, 512, 46, 56, false, false);
  ASSERT_GE(layouts.size(), 2u);
  // Strides of 392 and 360 put the last tile at 1568,720, so it ends at 2016,1136, past both frame
  // edges. Rectangles run row by row.
  EXPECT_EQ(Describe(layouts[0]),
            "448x416 5x3 ov 56,56 | 0,0,448,416 392,0,448,416 784,0,448,416 1176,0,448,416 1568,0,448,416 "
            "0,360,448,416 392,360,448,416 784,360,448,416 1176,360,448,416 1568,360,448,416 0,720,448,416 "
            "392,720,448,416 784,720,448,416 1176,720,448,416 1568,720,448,416");
  EXPECT_EQ(layouts[1].tileWidth, 448);
  EXPECT_EQ(layouts[1].tileHeight, 448);
  EXPECT_EQ(layouts[1].rects.size(), 15u);
  for (size_t i = 1; i < layouts.size(); ++i) {
    // Asking whether the later layout is less than the one before it lets equal ranks pass;
    // repeats are caught by the inner loop instead.
    EXPECT_FALSE(tile_rects_less(layouts[i], layouts[i - 1])) << "not sorted at " << i;
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(equal_tile_rects(layouts[i], layouts[j])) << i << " repeats " << j;
  }
  const auto firstOnly = generate_tile_rects(1920, 1080, 32, 512, 46, 56, false, true);
  ASSERT_EQ(firstOnly.size(), 1u);
  EXPECT_EQ(Describe(firstOnly[0]), Describe(layouts[0]));
}

TEST(TileRects, BestLayoutOfSmallAndExactFrames) {
  struct Case {
    const char* name;
    int32_t width, height, minOverlap, maxOverlap;
    const char* best;
  };
  // A side below 32 still gets a tile of 32. For 1000 rows, two tiles of 512 start at 0 and 492
  // and so share 20 rows, fewer than the minimum overlap of 46 passed in.
  const Case cases[] = {
      {"smaller than 32 both ways", 20, 20, 46, 56, "32x32 1x1 ov 0,0 | 0,0,32,32"},
      {"narrower than 32", 20, 1000, 46, 56, "32x512 1x2 ov 0,20 | 0,0,32,512 0,492,32,512"},
      {"exactly one tile", 512, 512, 46, 56, "512x512 1x1 ov 0,0 | 0,0,512,512"},
      // With one tile per axis the recorded overlap is the filter's choice and moves nothing.
      {"one tile past the edges", 500, 300, 46, 56, "512x320 1x1 ov 51,56 | 0,0,512,320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layouts = generate_tile_rects(c.width, c.height, 32, 512, c.minOverlap, c.maxOverlap, false, false);
    ASSERT_FALSE(layouts.empty());
    EXPECT_EQ(Describe(layouts[0]), c.best);
  }
  EXPECT_EQ(generate_tile_rects(20, 20, 8, 512, 46, 56, false, false).size(), 1u);
}

TEST(TileRects, ResolutionListLayoutsOfAFullHdFrame) {
  std::vector<TilePerfect> widths;
  std::vector<TilePerfect> heights;
  const std::vector<TileResolution> list{{768, 768}, {512, 512}};
  generate_perfect(1920, 1080, 32, list, widths, heights, 65, 75);
  // The overlap listed is 75, the top of the range: three tiles of 768 reach 768 + 2 * 693 = 2154,
  // or 234 past the side.
  EXPECT_EQ(Describe(widths), "768:75,3,234; 512:75,5,340; ");
  EXPECT_EQ(Describe(heights), "768:75,2,381; 512:75,3,306; ");

  const auto layouts = generate_tile_rects_for_resolutions(1920, 1080, 32, list, 65, 75);
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(Describe(layouts[0]), "768x768 3x2 ov 75,75 | 0,0,768,768 693,0,768,768 1386,0,768,768 "
                                  "0,693,768,768 693,693,768,768 1386,693,768,768");
  EXPECT_EQ(layouts[1].tileWidth, 512);
  EXPECT_EQ(layouts[1].countX * layouts[1].countY, 15);

  // A listed size lower than every overlap covers no side, so no pair is matched.
  EXPECT_TRUE(generate_tile_rects_for_resolutions(1920, 1080, 32, {{768, 60}}, 65, 75).empty());
}

TEST(TileRects, SideCoveringRulesOfBothForms) {
  std::vector<TilePerfect> widths;
  std::vector<TilePerfect> heights;
  // A whole ratio of 2: the list form takes one tile more, the size-stepping form fits exactly.
  generate_perfect(1000, 1000, 32, {{520, 520}}, widths, heights, 40, 40);
  EXPECT_EQ(Describe(widths), "520:40,3,480; ");
  generate_perfect(1000, 1000, 32, 520, widths, heights, 40, 40, false);
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(Describe({widths.front()}), "520:40,2,0; ");

  // A side equal to the overlap: the height takes one tile, the width nothing.
  generate_perfect(50, 50, 32, 64, widths, heights, 50, 50, false);
  EXPECT_EQ(Describe(widths), "");
  EXPECT_EQ(Describe(heights), "64:50,1,14; ");

  // A maximum overlap above the maximum tile is cut to a tenth of the tile: 51 is not tried.
  generate_perfect(1000, 1000, 32, 512, widths, heights, 40, 600, true);
  for (const auto& p : widths) {
    for (const auto& i : p.infos) EXPECT_LE(i.overlap, 51) << p.tileSize;
  }
}

TEST(TileRects, FiltersKeepOneCoveringPreferringExactFitOrATenthOverlap) {
  // An overlap of 32 is a tenth of the tile, while 30 leaves offset 0. Each has one of the
  // preferred properties, and 32 is what remains in the end.
  TilePerfect p{320, {{56, 7, 12}, {53, 7, 2}, {32, 7, 5}, {30, 7, 0}}};
  keep_offset_overlap_better(p, 0, 32);
  keep_offset_overlap_only_one_better(p);
  ASSERT_EQ(p.infos.size(), 1u);
  EXPECT_EQ(p.infos[0].overlap, 32);

  // With neither an exact fit nor an overlap of 32, the first filter drops nothing instead of
  // emptying the list. The second then keeps the first entry, 56, although 53 has the smaller
  // offset.
  TilePerfect none{320, {{56, 7, 12}, {53, 7, 2}}};
  keep_offset_overlap_better(none, 0, 32);
  EXPECT_EQ(none.infos.size(), 2u);
  keep_offset_overlap_only_one_better(none);
  ASSERT_EQ(none.infos.size(), 1u);
  EXPECT_EQ(none.infos[0].overlap, 56);
}

TEST(TileRects, OrderingKeysInTurn) {
  auto layout = [](int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t ox, int32_t oy) {
    TileRects l{w, h, cx, cy, ox, oy, {}};
    for (int32_t y = 0; y < cy; ++y) {
      for (int32_t x = 0; x < cx; ++x) l.rects.push_back({x * (w - ox), y * (h - oy), w, h});
    }
    return l;
  };
  EXPECT_TRUE(tile_rects_less(layout(512, 512, 2, 2, 51, 51), layout(256, 256, 3, 3, 25, 25)));   // fewer tiles
  // Two rows of 416 at overlap 56 reach 776 and two of 448 reach 840; tile counts and widths are
  // equal.
  EXPECT_TRUE(tile_rects_less(layout(448, 416, 2, 2, 56, 56), layout(448, 448, 2, 2, 56, 56)));   // smaller reach
  // One tile per axis: the overlaps move nothing, so only the last two keys differ.
  EXPECT_TRUE(tile_rects_less(layout(400, 400, 1, 1, 40, 40), layout(400, 400, 1, 1, 50, 50)));  // nearer a tenth
  // 30 and 50 are both 10 away from a tenth of 400, so that key ties and the next one decides.
  EXPECT_TRUE(tile_rects_less(layout(400, 400, 1, 1, 30, 40), layout(400, 400, 1, 1, 50, 40)));  // smaller area
  EXPECT_FALSE(tile_rects_less(layout(400, 400, 1, 1, 40, 40), layout(400, 400, 1, 1, 40, 40)));
}
