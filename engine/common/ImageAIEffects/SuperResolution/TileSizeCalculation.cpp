/*
 * Works out the model input size and the tile rectangles for a frame, by one of two routes that
 * share nothing but their request and result types. The split route turns free memory into a tile
 * side through a table, then either accepts the frame as one tile or searches for an overlapping
 * layout and summarises it. The best-fit route scores the listed input sizes against the frame and
 * keeps one, trying a portrait frame upright before turning it. The functions keep no state
 * between calls, so the outcome depends on the request alone, and failures are reported by the
 * return value or by a 0 x 0 size.
 */
#include "common/ImageAIEffects/SuperResolution/TileSizeCalculation.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "Base/CConfigurations.h"
#include "Base/LogSink.h"
#include "common/ImageAIEffects/SuperResolution/TileSizeVramMap.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kAssumedHostBytes = 8LL * 1024 * 1024 * 1024;
// Lower bound for the free device memory figure, so a card that reports little or nothing free is
// still treated as having 4096 MB.
constexpr int32_t kDeviceFloorMB = 4096;

int64_t ToMB(uint64_t bytes) { return static_cast<int64_t>(bytes / kMiB); }

void LogMemoryAndRequest(const TileSizeRequest& r) {
  const TileMemoryFigures& m = r.memory;
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "[ImageAI]CalculateTileSize HostMem(CPU): %ldMB/%ldMB, DeviceDedicatedMem(GPU): %ldMB/%ldMB, "
           "DeviceSharedMem(GPU): %ldMB/%ldMB.",
           ToMB(m.hostUsed), ToMB(m.hostTotal), ToMB(m.dedicatedUsed), ToMB(m.dedicatedTotal), ToMB(m.sharedUsed),
           ToMB(m.sharedTotal));
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "[ImageAI]CalculateTileSize Platform:%s, SrcSize:%dx%d, Device:%d, Style:%s, Scale:%d.",
           r.platformName.c_str(), r.width, r.height, r.device, r.style.c_str(), r.scale);
}

// The divisions round down, so 2048.9 MB still counts as small, and so does a GPU whose dedicated
// memory was reported as 0. Negative device numbers (CPU, NPU) are never small.
bool IsSmallDevice(int32_t device, const TileMemoryFigures& m) {
  return device >= 0 && m.dedicatedTotal / 1024 / 1024 <= 2048;
}

// A single rectangle at the origin makes GetTilesInfo report a 1 x 1 grid with no overlap.
void ChooseOneTile(int32_t width, int32_t height, TileSizeChoice& choice) {
  choice.width = width;
  choice.height = height;
  choice.tileRects = {TileRect{0, 0, width, height}};
  GetTilesInfo(choice.tileRects, choice.tilesInfo);
}

void ChooseLayout(const TileRects& layout, TileSizeChoice& choice) {
  choice.width = layout.tileWidth;
  choice.height = layout.tileHeight;
  choice.tileRects = layout.rects;
  GetTilesInfo(choice.tileRects, choice.tilesInfo);
}

// The tile side the platform's memory table allows for the measured figures.
int32_t TableTileSide(const TileSizeRequest& r, int32_t& device) {
  const TileMemoryFigures& m = r.memory;
  // Four bytes per pixel for the source plus the same times scale for the result. A 1920x1080
  // frame at scale 2 has an area of 8294400 bytes and a need of 24883200, about 23 MB. The 4LL
  // keeps the product in 64 bits.
  const int64_t area = 4LL * r.width * r.height;
  const int64_t need = area * r.scale + area;
  // Both figures are cast to signed first; with unsigned arithmetic, a used figure above the total
  // would wrap to a huge amount of free memory instead of going negative.
  int64_t hostAvail = static_cast<int64_t>(m.hostTotal) - static_cast<int64_t>(m.hostUsed) - need;
  // Real figures that leave nothing free give the smallest tile; only a machine that measured
  // nothing is assumed to have 8 GiB.
  bool hostExhausted = false;
  if (hostAvail <= 0) {
    if (m.hostTotal == 0) {
      hostAvail = kAssumedHostBytes;
    } else {
      hostExhausted = true;
    }
  }
  // The signed difference may be negative, and the floor covers that too: 2048 MB in total with
  // 1024 MB used leaves 1024, which is raised to 4096.
  const int64_t deviceFreeMB =
      std::max<int64_t>((static_cast<int64_t>(m.dedicatedTotal) - static_cast<int64_t>(m.dedicatedUsed)) / kMiB,
                        kDeviceFloorMB);
  int64_t availMB = deviceFreeMB;

  auto logReal = [&](const char* kind) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]Real %s %s available memory for inference: %ldMB",
             r.platformName.c_str(), kind, availMB);
  };
  switch (r.platform) {
    case ONNXRuntime: {
      // Written through the reference so that the table lookup below asks for the "cpu" table,
      // whatever device was requested.
      device = -1;
      // need was already taken off hostAvail; it is taken once more for the runtime's own copies.
      availMB = hostExhausted ? 0 : static_cast<int64_t>(((hostAvail - need) / kMiB) * 0.99);
      logReal("CPU");
      std::string list;
      for (const auto& [w, h] : r.resolutions) list += "[" + std::to_string(w) + "x" + std::to_string(h) + "] ";
      LogPrint(LOG_INFO, __FILE__, __LINE__, "[ImageAI]CalculateTileSize input resolutionVec(%d) list: %s.",
               static_cast<int>(r.resolutions.size()), list.c_str());
      break;
    }
    case OpenVINO:
      device = -1;
      // If hostAvail is positive but smaller than need, the result is zero or negative, and the
      // lookup then answers with the side of the table's first entry.
      availMB = hostExhausted ? 0 : static_cast<int64_t>(((hostAvail - need) / kMiB) * 0.9);
      logReal("CPU");
      break;
    case TensorRT:
    case TensorRT_V10:
    case TensorRT_V10_Compatible:
      // The device number is kept here. At the 4096 MB floor this gives 3686, which in the trt x2
      // table for VIDEO styles lies above the key 3647 and so allows a side of 2048.
      availMB = static_cast<int64_t>(deviceFreeMB * 0.9);
      logReal(device == -1 ? "CPU" : device == -2 ? "NPU" : "GPU");
      break;
    case CoreML:
      // A fixed budget of 3686 MB; the measured figures play no part for this platform.
      availMB = static_cast<int64_t>(kDeviceFloorMB * 0.9);
      break;
    default:
      break;
  }
  // Everything but -1 uses the "gpu" tables, the NPU included. Example for ONNXRuntime with no
  // measured figures, style VIDEO-smooth, scale 2 and a 1920x1080 frame: 8192 MB less need leaves
  // 8168, times 0.99 gives 8086, and the greatest key below it, 7132, yields a side of 1408.
  const TileSizeVramMap table = get_tilesize_vram_map(r.platform, r.style, device == -1 ? "cpu" : "gpu", r.scale);
  return tilesize_for_vram(table, availMB);
}

// Used when the model takes any input size. The tile is a square bound: a frame whose aligned
// sides both fit becomes one tile of its own shape, otherwise square-bounded tiles are laid out
// with a growing overlap.
bool ChooseWithoutResolutions(const TileSizeRequest& r, int32_t tile, TileSizeChoice& choice) {
  if (r.maximumTileSize > 64) tile = std::min(tile, r.maximumTileSize);
  const int32_t alignedWidth = alignTileByScale(r.width, r.scale);
  const int32_t alignedHeight = alignTileByScale(r.height, r.scale);
  if (alignedWidth <= tile && alignedHeight <= tile) {
    ChooseOneTile(alignedWidth, alignedHeight, choice);
    return true;
  }
  const int32_t step = alignStepByScale(r.scale);
  // A tenth of the tile, but at least 8 pixels, with a window of 5 either way. Tile 512 gives 51
  // and a window of 46 to 56; tile 64 gives 6, raised to 8, and a window of 3 to 13.
  const int32_t overlap = std::max(static_cast<int32_t>(tile * 0.1), 8);
  const int32_t minOverlap = overlap - 5;
  int32_t maxOverlap = overlap + 5;
  // Raising the overlap helps only until it reaches the tile: beyond it the layout search cuts it
  // back to a tenth of the tile and would repeat the same search for ever.
  for (;;) {
    auto layouts = generate_tile_rects(r.width, r.height, step, tile, minOverlap, maxOverlap, false, true);
    if (!layouts.empty()) {
      ChooseLayout(layouts.front(), choice);
      return true;
    }
    if (maxOverlap >= tile) break;
    // Only the upper bound moves, so each retry accepts what the previous one did and a little
    // more.
    maxOverlap += step;
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__,
           "[ImageAI]CalculateTileSize no tile layout for %dx%d with tile %d and overlap %d to %d.", r.width,
           r.height, tile, minOverlap, maxOverlap);
  return false;
}

bool ResolutionDescending(const TileResolution& a, const TileResolution& b) {
  return a.first != b.first ? a.first > b.first : a.second > b.second;
}

bool ChooseFromResolutions(const TileSizeRequest& r, int32_t tile, TileSizeChoice& choice) {
  std::vector<TileResolution> survivors = r.resolutions;
  const int32_t limit = r.maximumTileSize;
  // The limit and the memory side are applied separately, and a size is dropped as soon as one of
  // its sides exceeds either.
  if (limit > 64) {
    std::erase_if(survivors, [&](const TileResolution& s) { return s.first > limit || s.second > limit; });
  }
  std::erase_if(survivors, [&](const TileResolution& s) { return s.first > tile || s.second > tile; });
  std::sort(survivors.begin(), survivors.end(), ResolutionDescending);
  // Nothing fits, so the smallest listed size by width, then height, is used even though it
  // exceeds the memory side or the limit. The tile is raised to its longer side, otherwise the
  // check in the next loop would reject it. The caller guarantees that the list is not empty.
  if (survivors.empty()) {
    std::vector<TileResolution> all = r.resolutions;
    std::sort(all.begin(), all.end());
    survivors.push_back(all.front());
    tile = std::max(all.front().first, all.front().second);
  }

  // Walks from the largest size down and remembers the last one that still covers the frame,
  // stopping at the first that does not. With 1280x720, 1024x576 and 768x448, a 1000x500 frame
  // ends on 1024x576. The pointer refers into survivors, which must not change while it is in use.
  const TileResolution* single = nullptr;
  for (const auto& s : survivors) {
    if (s.first > tile || s.second > tile || s.first < r.width || s.second < r.height) break;
    single = &s;
  }
  if (single) {
    ChooseOneTile(single->first, single->second, choice);
    return true;
  }
  auto layouts = generate_tile_rects_for_resolutions(r.width, r.height, alignStepByScale(r.scale), survivors, 65, 75);
  if (layouts.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "[ImageAI]CalculateTileSize no listed input size tiles %dx%d.",
             r.width, r.height);
    return false;
  }
  ChooseLayout(layouts.front(), choice);
  return true;
}

}  // namespace

bool CalculateSplitTileSize(const TileSizeRequest& request, TileSizeChoice& choice) {
  LogMemoryAndRequest(request);
  choice.smallDeviceMemory = IsSmallDevice(request.device, request.memory);
  // A copy, because TableTileSide may overwrite it with -1; the small-device flag above is judged
  // by the device that was requested.
  int32_t device = request.device;
  const int32_t tile = TableTileSide(request, device);
  if (request.resolutions.empty()) return ChooseWithoutResolutions(request, tile, choice);
  return ChooseFromResolutions(request, tile, choice);
}

void CalculateBestTileSize(const TileSizeRequest& r, TileSizeChoice& choice) {
  LogMemoryAndRequest(r);
  if (r.resolutions.empty()) {
    choice.width = alignTileByScale(r.width, r.scale);
    choice.height = alignTileByScale(r.height, r.scale);
    return;
  }
  choice.smallDeviceMemory = IsSmallDevice(r.device, r.memory);
  // Cleared first so that a frame without a match does not keep the size of an earlier call.
  choice.width = 0;
  choice.height = 0;
  auto take = [&](const BestTileMatch& m) {
    choice.width = m.width;
    choice.height = m.height;
  };
  auto landscape = [&](int32_t w, int32_t h) {
    const BestTileMatch m = FindBestTile(w, h, r.resolutions);
    if (!m.found) return;
    take(m);
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "[SuperResolutionVEAI]Best tile: %dx%d (src:%dx%d, dw=%d, dh=%d, tier=%d, coverage=%.4f, aspect=%.4f, "
             "scale=%.4f, under=%.4f, score=%.2f)",
             m.width, m.height, w, h, m.dw, m.dh, m.tier, m.coverage, m.aspect, m.scaleTerm, m.under, m.score);
  };
  if (r.width >= r.height) {
    landscape(r.width, r.height);
    return;
  }
  const BestTileMatch upright = FindBestTile(r.width, r.height, r.resolutions);
  // An upright match is accepted only when both sides are within 64 pixels. Anything looser goes
  // on to the turned comparison, whose width and height then describe the frame lying on its side.
  if (upright.found && upright.tier == 0) {
    take(upright);
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "[SuperResolutionVEAI]Vertical match without rotation: %dx%d (src:%dx%d, dw=%d, dh=%d, coverage=%.4f, "
             "aspect=%.4f, scale=%.4f, under=%.4f, score=%.2f)",
             upright.width, upright.height, r.width, r.height, upright.dw, upright.dh, upright.coverage,
             upright.aspect, upright.scaleTerm, upright.under, upright.score);
    return;
  }
  const BestTileMatch turned = FindBestTile(r.height, r.width, r.resolutions);
  if (turned.found) {
    take(turned);
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "[SuperResolutionVEAI]Vertical match after rotation: %dx%d (src:%dx%d, dw=%d, dh=%d, tier=%d, "
             "coverage=%.4f, aspect=%.4f, scale=%.4f, under=%.4f, score=%.2f)",
             turned.width, turned.height, r.height, r.width, turned.dw, turned.dh, turned.tier, turned.coverage,
             turned.aspect, turned.scaleTerm, turned.under, turned.score);
    return;
  }
  landscape(r.height, r.width);
}

BestTileMatch FindBestTile(int32_t width, int32_t height, const std::vector<TileResolution>& resolutions) {
  constexpr int32_t kFar = 64;
  constexpr int32_t kNear = 32;
  constexpr double kAspectWeight = 100;
  constexpr double kSizeWeight = 20;
  constexpr double kUnderWeight = 35;
  constexpr double kCoverageThreshold = 0.7;

  BestTileMatch best;
  best.score = 1e100;
  if (width <= 0 || height <= 0) return best;
  for (const auto& [w, h] : resolutions) {
    if (w <= 0 || h <= 0) continue;
    BestTileMatch c;
    c.found = true;
    c.width = w;
    c.height = h;
    c.dw = std::abs(width - w);
    c.dh = std::abs(height - h);
    // Tier 0 means both sides are within 64 pixels; otherwise tier 2 means both are off by more
    // than 32, and tier 1 is the rest. Differences of 20 and 100 give tier 1, 40 and 100 give tier
    // 2. The tier does not influence the choice made in this loop.
    c.tier = (c.dw <= kFar && c.dh <= kFar) ? 0 : (c.dw > kNear && c.dh > kNear) ? 2 : 1;
    // Logarithms make the cost symmetric: a shape twice as wide costs as much as one half as wide.
    c.aspect = std::fabs(std::log((static_cast<double>(w) / h) / (static_cast<double>(width) / height)));
    const double sx = static_cast<double>(w) / width;
    const double sy = static_cast<double>(h) / height;
    c.scaleTerm = std::fabs(0.5 * (std::log(sx) + std::log(sy)));
    c.coverage = std::min(sx, sy);
    c.covered = c.coverage >= kCoverageThreshold;
    // Zero once the size covers the frame on both sides. For a 1920x1080 frame, 1280x720 has
    // coverage 0.667, under and scaleTerm 0.405 and a score of about 22.3, while 1920x1088 scores
    // about 0.8.
    c.under = std::max(0.0, -std::log(c.coverage));
    c.score = kUnderWeight * c.under + (kAspectWeight * c.aspect + kSizeWeight * c.scaleTerm);
    // Reaching 70 percent coverage outranks any score; the score decides between sizes alike in
    // that respect. The strict comparison keeps the earlier entry on a tie.
    const bool better = !best.found || (c.covered && !best.covered) ||
                        (c.covered == best.covered && c.score < best.score);
    if (better) best = c;
  }
  return best;
}

void GetTilesInfo(const std::vector<TileRect>& srcTileRects, TilesInfo& tilesInfo) {
  if (srcTileRects.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "!srcTileRects.empty()");
    return;
  }
  int32_t countX = 1;
  int32_t countY = 1;
  int32_t overlapX = 0;
  int32_t overlapY = 0;
  int32_t previousX = 0;
  int32_t previousY = 0;
  std::string list;
  // Expects tiles row by row from the origin, since a change of y is what marks a new row. countX
  // restarts with each row and ends as the length of the last one. Tiles 512 wide at x 0, 448 and
  // 896 give a count of 3 and an overlap of 64.
  for (const auto& [x, y, w, h] : srcTileRects) {
    std::string item = "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                       std::to_string(h);
    if (y == previousY) {
      if (x != previousX) {
        ++countX;
        overlapX = std::abs(previousX + w - x);
      }
      list += item + "] ";
    } else {
      ++countY;
      countX = 1;
      overlapY = std::abs(y - (previousY + h));
      list += item + "]\n";
    }
    previousX = x;
    previousY = y;
  }
  const int32_t width = srcTileRects.front()[2];
  const int32_t height = srcTileRects.front()[3];
  tilesInfo.tileCount = PairF(countX, countY);
  tilesInfo.tileExtent = PairF(width, height);
  tilesInfo.tileOverlap = PairF(overlapX, overlapY);
  LogPrint(LOG_DEBUG, __FILE__, __LINE__,
           "[ImageAI]GetTilesInfo TileInfo Count:(%dx%d), Size:(%dx%d), Overlap:(%dx%d) list:\n%s.", countX, countY,
           width, height, overlapX, overlapY, list.c_str());
}

bool GetMaximumTileSize(bool stepMode, CConfigurations& configuration, int32_t& value) {
  constexpr int32_t kDefaultMaximumTileSize = 768;
  value = 0;
  if (stepMode) {
    // A configured value from 1 to 64 is passed on unchanged, and the tile choice then treats it
    // as no limit.
    value = configuration.GetInt("MAXIMUM_TILE_SIZE", kDefaultMaximumTileSize);
    if (value <= 0) value = kDefaultMaximumTileSize;
  }
  return true;
}
