#pragma once
// The built-in tables that turn memory free for inference into the largest tile side a
// super-resolution model may be given, per platform, model style, device kind and scale.
//
// Threads: the tables are built on first use (thread-safe) and only read afterwards; every
// caller receives its own copy.

#include <cstdint>
#include <map>
#include <string>

#include "common/ImageAI/ImageAIPlatform.h"

// Memory in MB -> tile side in pixels of the frame before upscaling, ascending by memory.
using TileSizeVramMap = std::map<int64_t, int32_t>;

// The table named "<prefix>_<style with '-' as '_'>_<device>_x<scale>_map"; device is "cpu" or
// "gpu". A name not in the registry logs a warning and gives "onnx_VIDEO_smooth_cpu_x4_map".
TileSizeVramMap get_tilesize_vram_map(ImageAIPlatform platform, const std::string& style, const std::string& device,
                                      int32_t scale);
// The side of the entry with the greatest key strictly below availableMB, or of the first
// entry when no key is below it. The table must not be empty.
int32_t tilesize_for_vram(const TileSizeVramMap& table, int64_t availableMB);
