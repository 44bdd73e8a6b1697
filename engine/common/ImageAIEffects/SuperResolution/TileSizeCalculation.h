#pragma once
// How large the super-resolution model input is and how a frame is tiled for it, as pure
// calculations over the figures the inference manager measured. The worker keeps the results
// (tile rectangles, TilesInfo, small-device flag) and the filter reads them for every frame.
//
// Two methods: the memory-table method (the tile side from the tables of the platform, then a
// layout when the frame exceeds one tile) and the best-fit method (one listed input size for
// the whole frame, possibly turned by 90 degrees, no tiles).
//
// Threads: any thread; nothing is shared.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ImageAI/ImageAIPlatform.h"
#include "common/ImageAIEffects/SuperResolution/TileRects.h"
#include "common/ImageAIEffects/SuperResolution/TilesInfo.h"

class CConfigurations;

using TileRect = std::array<int32_t, 4>;  // x, y, w, h

// The machine's memory in bytes, in the inference manager's order. hostTotal 0 means no
// figures were measured.
struct TileMemoryFigures {
  uint64_t hostTotal = 0;
  uint64_t hostUsed = 0;
  uint64_t dedicatedTotal = 0;
  uint64_t sharedTotal = 0;
  uint64_t dedicatedUsed = 0;
  uint64_t sharedUsed = 0;
};

struct TileSizeRequest {
  std::string style;                      // the model style, such as "VIDEO-smooth"
  int32_t scale = 1;                      // 1, 2 or 4
  int32_t width = 0;                      // frame size before upscaling
  int32_t height = 0;
  std::vector<TileResolution> resolutions;  // fixed input sizes of the model; empty: any size
  ImageAIPlatform platform = ONNXRuntime;
  std::string platformName;               // printable platform name for the log
  int32_t device = -1;                    // -1 CPU, -2 NPU, 0 and above a GPU
  TileMemoryFigures memory;
  int32_t maximumTileSize = 0;            // from GetMaximumTileSize; 64 or less: no limit
};

struct TileSizeChoice {
  int32_t width = 0;  // model input size
  int32_t height = 0;
  std::vector<TileRect> tileRects;
  TilesInfo tilesInfo;
  bool smallDeviceMemory = false;  // a GPU with at most 2048 MB of dedicated memory
};

struct BestTileMatch {
  bool found = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t dw = 0;
  int32_t dh = 0;
  int32_t tier = 2;
  double coverage = 0;
  bool covered = false;
  double aspect = 0;
  double scaleTerm = 0;
  double under = 0;
  double score = 0;
};

// Memory-table method. Writes choice.smallDeviceMemory, and on success every other field of
// choice. False, with a log line and the rest of choice untouched, when no layout covers the
// frame.
bool CalculateSplitTileSize(const TileSizeRequest& request, TileSizeChoice& choice);

// Best-fit method: writes choice.width and choice.height (0 x 0 when no listed size fits);
// with resolutions also choice.smallDeviceMemory. The tile list and count are the caller's to
// empty.
void CalculateBestTileSize(const TileSizeRequest& request, TileSizeChoice& choice);

// The listed size that best fits a frame of width x height; found is false without one.
BestTileMatch FindBestTile(int32_t width, int32_t height, const std::vector<TileResolution>& resolutions);

// Summarises a non-empty rectangle list: count, size of the first tile, and the overlaps of the
// last two tiles of a row and the last two rows.
void GetTilesInfo(const std::vector<TileRect>& srcTileRects, TilesInfo& tilesInfo);

// The step mode's tile limit: "MAXIMUM_TILE_SIZE" (768 when missing, 0 or less), or 0
// without step mode. Always true.
bool GetMaximumTileSize(bool stepMode, CConfigurations& configuration, int32_t& value);
