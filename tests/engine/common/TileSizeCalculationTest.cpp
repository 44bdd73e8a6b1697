/*
 * Checks how a tile size is chosen for super resolution, from the raw memory tables up to the
 * complete methods. A table picked by platform, style, device and scale maps memory in MB to a
 * tile side. CalculateSplitTileSize turns that side, a size limit and an optional list of
 * resolutions into rectangles, while CalculateBestTileSize scores the listed resolutions against
 * the frame. Warnings are observed through a log callback that fills one static list, so two
 * captures must not be alive together.
 */
#include "common/ImageAIEffects/SuperResolution/TileSizeCalculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Base/CJsonConfigurations.h"
#include "Base/LogSink.h"
#include "common/ImageAIEffects/SuperResolution/TileSizeVramMap.h"

namespace {

// Collects the warnings logged while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    // The list is static and outlives each capture, so the lines of an earlier test have to go
    // first.
    lines().clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    // The callback is a plain function pointer, so the lambda cannot capture this and reaches the
    // list through the static lines().
    SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
      if (level >= LOG_WARN) lines().emplace_back(text);
    });
  }
  ~WarningCapture() {
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
};

constexpr uint64_t kGiB = 1024ULL * 1024 * 1024;

TileSizeRequest Request(int32_t width, int32_t height, int32_t scale, ImageAIPlatform platform = ONNXRuntime,
                        std::string style = "VIDEO-smooth") {
  TileSizeRequest r;
  r.style = std::move(style);
  r.scale = scale;
  r.width = width;
  r.height = height;
  r.platform = platform;
  r.platformName = "test";
  return r;
}

std::string Size(const TileSizeChoice& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

}  // namespace

TEST(TileSizeVramMap, LookupTakesTheGreatestKeyBelowTheMemory) {
  struct Case {
    ImageAIPlatform platform;
    const char* style;
    const char* device;
    int32_t scale;
    int64_t availableMB;
    int32_t side;
  };
  // The comparison is strict: at the key 968 itself the lookup still gives 1024, while 1000 gives
  // 1152. Sides need not grow with memory: CoreML detail at scale 4 falls from 1280 at 29000 MB to
  // 1024 at 31000 MB, so do not work out a row from its neighbours as if the table only rose.
  const Case cases[] = {
      {OpenVINO, "VIDEO-MoDetail", "cpu", 1, 1000, 1152},
      {OpenVINO, "VIDEO-MoDetail", "cpu", 1, 968, 1024},  // a key equal to the memory is not below it
      {OpenVINO, "VIDEO-MoDetail", "cpu", 1, 100, 128},   // below every key: the first entry
      {OpenVINO, "VIDEO-MoDetail", "cpu", 1, 20000, 4096},
      {CoreML, "VIDEO-MoDetail", "cpu", 4, 29000, 1280},
      {CoreML, "VIDEO-MoDetail", "cpu", 4, 31000, 1024},
      {CoreML, "VIDEO-MoDetail", "cpu", 4, 3686, 384},
      {ONNXRuntime, "VIDEO-smooth", "gpu", 1, 2008, 1280},  // the repeated key 2007 keeps its first side
      {ONNXRuntime, "VIDEO-smooth", "gpu", 1, 3905, 1920},  // falling keys are ordered by the map
      {ONNXRuntime, "VIDEO-smooth", "gpu", 1, 3915, 1792},
      {ONNXRuntime, "rozavADERU-MoDetail", "cpu", 2, 15000, 1792},  // 14934 -> 1792 sorts after 14510
      {TensorRT_V10, "VIDEO-smooth", "gpu", 4, 1600, 644},  // 1559 -> 644 sorts before 1605
  };
  for (const auto& c : cases) {
    const auto table = get_tilesize_vram_map(c.platform, c.style, c.device, c.scale);
    EXPECT_EQ(tilesize_for_vram(table, c.availableMB), c.side)
        << c.platform << " " << c.style << " " << c.device << " x" << c.scale << " at " << c.availableMB << " MB";
  }
}

TEST(TileSizeVramMap, EveryBuiltInTableIsFoundAndOthersFallBack) {
  WarningCapture capture;
  struct Set {
    ImageAIPlatform platform;
    std::vector<std::string> styles;
    std::vector<std::string> devices;
    std::vector<int32_t> scales;
  };
  const Set sets[] = {
      {ONNXRuntime, {"VIDEO-smooth", "VIDEO-MoDetail"}, {"cpu", "gpu"}, {1, 2, 4}},
      {ONNXRuntime, {"rozavADERU-MoDetail"}, {"cpu", "gpu"}, {2}},
      {OpenVINO, {"VIDEO-smooth", "VIDEO-MoDetail"}, {"cpu", "gpu"}, {1, 2, 4}},
      {OpenVINO, {"rozavADERU-MoDetail"}, {"cpu", "gpu"}, {2}},
      {TensorRT, {"VIDEO-smooth", "VIDEO-MoDetail"}, {"gpu"}, {1, 2, 4}},
      {TensorRT, {"rozavADERU-MoDetail"}, {"gpu"}, {2}},
      {CoreML, {"VIDEO-smooth", "VIDEO-MoDetail"}, {"cpu"}, {1, 2, 4}},
      {CoreML, {"rozavADERU-MoDetail"}, {"cpu"}, {2}},
  };
  int tables = 0;
  for (const auto& set : sets) {
    for (const auto& style : set.styles) {
      for (const auto& device : set.devices) {
        for (int32_t scale : set.scales) {
          // A non-empty result alone proves little, since a missing table gives the fallback,
          // which is not empty either. The check for no warnings after the loops shows that each
          // table was really found.
          EXPECT_FALSE(get_tilesize_vram_map(set.platform, style, device, scale).empty());
          ++tables;
        }
      }
    }
  }
  // ONNXRuntime and OpenVINO each have 2 * 2 * 3 + 2 = 14 tables; TensorRT and CoreML, with one
  // device, have 2 * 3 + 1 = 7. That makes 42.
  EXPECT_EQ(tables, 42);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(WarningCapture::lines().empty()) << WarningCapture::lines().front();

  // Styles may be written with '_' too; the smooth and detail styles share contents.
  EXPECT_EQ(get_tilesize_vram_map(ONNXRuntime, "VIDEO_smooth", "cpu", 2),
            get_tilesize_vram_map(ONNXRuntime, "VIDEO-MoDetail", "cpu", 2));
  // CoreML is the exception: its two styles have different tables at scale 2.
  EXPECT_NE(get_tilesize_vram_map(CoreML, "VIDEO-smooth", "cpu", 2),
            get_tilesize_vram_map(CoreML, "VIDEO-MoDetail", "cpu", 2));
  EXPECT_TRUE(WarningCapture::lines().empty());

  // Each miss below yields this ONNXRuntime table for scale 4, although scale 1 is asked for.
  const auto fallback = get_tilesize_vram_map(ONNXRuntime, "VIDEO-smooth", "cpu", 4);
  const std::pair<ImageAIPlatform, const char*> missing[] = {{CoreML, "gpu"}, {TensorRT, "cpu"}, {ONNXRuntimeCuda, "gpu"}};
  for (const auto& [platform, device] : missing) {
    EXPECT_EQ(get_tilesize_vram_map(platform, "VIDEO-MoDetail", device, 1), fallback) << platform;
  }
  ASSERT_EQ(WarningCapture::lines().size(), 3u);
  EXPECT_EQ(WarningCapture::lines()[0],
            "[tilesize_vram_map_VE]VRAM Specified map not found(coreml_VIDEO_MoDetail_gpu_x1_map)");
}

TEST(TileSizeCalculation, TilesInfoSummarisesRowsAndOverlaps) {
  TilesInfo info;
  GetTilesInfo({{0, 0, 512, 512}, {448, 0, 512, 512}, {0, 448, 512, 512}, {448, 448, 512, 512}}, info);
  EXPECT_EQ(info.tileCount, PairF(2, 2));
  EXPECT_EQ(info.tileExtent, PairF(512, 512));
  EXPECT_EQ(info.tileOverlap, PairF(64, 64));
  // The same info is passed again, so the overlap of 64 from the first call must be overwritten
  // with 0.
  GetTilesInfo({{0, 0, 320, 200}}, info);
  EXPECT_EQ(info.tileCount, PairF(1, 1));
  EXPECT_EQ(info.tileExtent, PairF(320, 200));
  EXPECT_EQ(info.tileOverlap, PairF(0, 0));
}

TEST(TileSizeCalculation, BestTileScoresAFullHdFrame) {
  const std::vector<TileResolution> list{{1920, 1088}, {1280, 720}, {2048, 1152}, {960, 540}};
  const BestTileMatch m = FindBestTile(1920, 1080, list);
  ASSERT_TRUE(m.found);
  // 1920x1088 has 8 rows too many. 1088 / 1080 - 1 is 0.0074, which matches the aspect term, and
  // the square root of that ratio less one is 0.0037, which matches the scale term. The lower
  // score wins: 0.81 here, against 1.29 for 2048x1152 and 22.30 for 1280x720, which has exactly
  // the frame's shape but does not cover it.
  EXPECT_EQ(m.width, 1920);
  EXPECT_EQ(m.height, 1088);
  EXPECT_EQ(m.dw, 0);
  EXPECT_EQ(m.dh, 8);
  EXPECT_EQ(m.tier, 0);
  EXPECT_TRUE(m.covered);
  EXPECT_NEAR(m.coverage, 1.0, 1e-4);
  EXPECT_NEAR(m.aspect, 0.0074, 1e-4);
  EXPECT_NEAR(m.scaleTerm, 0.0037, 1e-4);
  EXPECT_NEAR(m.score, 0.81, 0.005);
  EXPECT_NEAR(FindBestTile(1920, 1080, {{2048, 1152}}).score, 1.29, 0.005);
  const BestTileMatch small = FindBestTile(1920, 1080, {{1280, 720}});
  EXPECT_FALSE(small.covered);
  EXPECT_NEAR(small.score, 22.30, 0.005);
  // A frame or a listed size with a side of zero or less cannot match, so found stays false.
  EXPECT_FALSE(FindBestTile(0, 1080, list).found);
  EXPECT_FALSE(FindBestTile(1920, 1080, {{0, 1080}, {1920, -1}}).found);
}

TEST(TileSizeCalculation, BestTileMethodTurnsPortraitFrames) {
  const std::vector<TileResolution> list{{1920, 1088}, {1280, 720}, {2048, 1152}, {960, 540}};
  struct Case {
    int32_t width, height;
    std::vector<TileResolution> resolutions;
    const char* size;
  };
  // With only landscape sizes listed, the 1080x1920 frame is matched as 1920x1080, so the size
  // returned is landscape as well and the caller gets a tile turned against its frame.
  const Case cases[] = {
      {1920, 1080, list, "1920x1088"},
      {1080, 1920, list, "1920x1088"},                // unturned gives tier 2: turned
      {1080, 1920, {{1088, 1920}, {1920, 1088}}, "1088x1920"},  // a tier-0 portrait size is kept
      {1000, 1000, {{1024, 1024}}, "1024x1024"},
      {1000, 600, {}, "1000x600"},                    // no list: the aligned frame (scale 4)
      {0, 600, list, "0x0"},
  };
  for (const auto& c : cases) {
    TileSizeRequest r = Request(c.width, c.height, 4);
    r.resolutions = c.resolutions;
    TileSizeChoice choice;
    // Set to true beforehand so that the check can tell a call that writes the flag from one that
    // leaves it: with a list it ends false, without one it remains true.
    choice.smallDeviceMemory = true;
    CalculateBestTileSize(r, choice);
    EXPECT_EQ(Size(choice), c.size) << c.width << "x" << c.height;
    // Only a method with a list measures the device; CPU figures are never a small device.
    EXPECT_EQ(choice.smallDeviceMemory, c.resolutions.empty()) << c.width << "x" << c.height;
  }
}

TEST(TileSizeCalculation, MemoryTableMethodWithoutResolutions) {
  struct Case {
    const char* name;
    TileSizeRequest request;
    const char* oneTile;  // the single tile's size, or null for a split
    int32_t maxTile;      // a split's tiles are no larger
    bool smallDevice;
  };
  // The request is taken by value, so each row changes its own copy and can be written inside the
  // table.
  auto with = [](TileSizeRequest r, auto change) {
    change(r);
    return r;
  };
  // Without figures 8 GiB are assumed: 8151 MB for the runtime, table side 2688 at scale 1.
  const Case cases[] = {
      {"aligned frame equals the tile", Request(2688, 1000, 1), "2688x1024", 0, false},
      {"frame past the tile is split", Request(2689, 1000, 1), nullptr, 2688, false},
      {"step mode limit", with(Request(1920, 1080, 1), [](auto& r) { r.maximumTileSize = 768; }), nullptr, 768,
       false},
      {"limit of 64 does nothing", with(Request(1920, 1080, 1), [](auto& r) { r.maximumTileSize = 64; }),
       "1920x1088", 0, false},
      // Real figures with nothing free give the smallest entry, 128, not 8 GiB's tile.
      {"host exhausted", with(Request(1920, 1080, 4), [](auto& r) { r.memory = {16 * kGiB, 16 * kGiB}; }), nullptr,
       128, false},
      // Device platforms without figures fall back to 4096 MB: TensorRT x4 gives 1024.
      {"device floor", with(Request(1000, 1000, 4, TensorRT), [](auto& r) { r.device = 0; }), "1000x1000", 0, true},
      {"core ml detail x4 gives 384", Request(1000, 1000, 4, CoreML, "VIDEO-MoDetail"), nullptr, 384, false},
  };
  // One tile is used if the aligned frame fits the table's side: 2688 is a multiple of 32 and fits
  // as it is, while 2689 would become 2720 and is split.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TileSizeChoice choice;
    ASSERT_TRUE(CalculateSplitTileSize(c.request, choice));
    EXPECT_EQ(choice.smallDeviceMemory, c.smallDevice);
    ASSERT_FALSE(choice.tileRects.empty());
    EXPECT_EQ(choice.tilesInfo.tileExtent, PairF(choice.width, choice.height));
    if (c.oneTile) {
      EXPECT_EQ(Size(choice), c.oneTile);
      EXPECT_EQ(choice.tileRects, (std::vector<TileRect>{{0, 0, choice.width, choice.height}}));
      continue;
    }
    EXPECT_GT(choice.tileRects.size(), 1u);
    EXPECT_LE(std::max(choice.width, choice.height), c.maxTile);
    // Rectangles run row by row, so the last is the bottom right one; reaching both edges there
    // shows that the far corner is covered.
    const auto& last = choice.tileRects.back();
    EXPECT_GE(last[0] + last[2], c.request.width);
    EXPECT_GE(last[1] + last[3], c.request.height);
  }
}

TEST(TileSizeCalculation, MemoryTableMethodWithResolutions) {
  const std::vector<TileResolution> list{{2048, 1152}, {1920, 1088}, {1280, 720}};
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<TileResolution> resolutions;
    bool oneTile;
    const char* size;
  };
  // 2048x1152 covers the frame too, but 1920x1088 is smaller and is taken. In the last row the
  // widest size, 2048x1000, is lower than 1080 rows, so the frame is split even though 1920x1088
  // would cover it.
  const Case cases[] = {
      {"smallest covering size", 1920, 1080, list, true, "1920x1088"},
      {"none covers", 3840, 2160, list, false, ""},
      {"largest does not cover", 1920, 1080, {{2048, 1000}, {1920, 1088}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TileSizeRequest r = Request(c.width, c.height, 1);
    r.resolutions = c.resolutions;
    TileSizeChoice choice;
    ASSERT_TRUE(CalculateSplitTileSize(r, choice));
    if (c.oneTile) {
      EXPECT_EQ(Size(choice), c.size);
      EXPECT_EQ(choice.tileRects.size(), 1u);
      continue;
    }
    std::vector<TileResolution> sorted = c.resolutions;
    // Sorting through reverse iterators puts the widest size first. The expected layout then comes
    // from the list generator itself, with overlaps from 65 to 75.
    std::sort(sorted.rbegin(), sorted.rend());
    const auto layouts = generate_tile_rects_for_resolutions(c.width, c.height, 32, sorted, 65, 75);
    ASSERT_FALSE(layouts.empty());
    EXPECT_EQ(choice.width, layouts[0].tileWidth);
    EXPECT_EQ(choice.height, layouts[0].tileHeight);
    EXPECT_EQ(choice.tileRects, layouts[0].rects);
  }

  // Every listed size above the table's tile: the smallest listed size is used, and becomes the tile.
  TileSizeRequest r = Request(700, 700, 4);
  r.memory = {16 * kGiB, 16 * kGiB};  // nothing free: tile 128
  r.resolutions = {{1024, 1024}, {768, 768}, {768, 900}};
  TileSizeChoice choice;
  ASSERT_TRUE(CalculateSplitTileSize(r, choice));
  EXPECT_EQ(Size(choice), "768x768");
}

TEST(TileSizeCalculation, MemoryTableMethodGivesUpWhenNoOverlapFindsALayout) {
  // No layout exists for tiles of 86 on this frame whatever the overlap: the search must end.
  TileSizeRequest r = Request(90, 98, 1);
  r.maximumTileSize = 86;
  TileSizeChoice choice;
  // A size no search would produce, to show that a failed call leaves the choice as it was.
  choice.width = -1;
  choice.height = -1;
  WarningCapture capture;
  EXPECT_FALSE(CalculateSplitTileSize(r, choice));
  EXPECT_EQ(Size(choice), "-1x-1");
  EXPECT_TRUE(choice.tileRects.empty());
  EXPECT_FALSE(WarningCapture::lines().empty());
}

TEST(TileSizeCalculation, StepModeTileLimitFromTheConfiguration) {
  std::unique_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  // The path does not exist, so MAXIMUM_TILE_SIZE is unset and the default of 768 applies below.
  store->Load("/nonexistent/zentiq-config.json");
  int32_t value = -1;
  EXPECT_TRUE(GetMaximumTileSize(false, *store, value));
  EXPECT_EQ(value, 0);
  struct Case {
    int stored;
    int32_t expected;
  };
  // Zero and negative values count as unset and give 768. A stored 64 is passed on as it is; it is
  // the split method, not this call, that ignores it.
  const Case cases[] = {{-5, 768}, {0, 768}, {64, 64}, {1024, 1024}};
  EXPECT_TRUE(GetMaximumTileSize(true, *store, value));
  EXPECT_EQ(value, 768);
  for (const auto& c : cases) {
    store->SetInt("MAXIMUM_TILE_SIZE", c.stored);
    EXPECT_TRUE(GetMaximumTileSize(true, *store, value));
    EXPECT_EQ(value, c.expected) << c.stored;
  }
}
