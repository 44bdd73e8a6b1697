#pragma once
// LUTData: one loaded look-up table, and LoadLUTData, which reads it from a file:
//   .cube  the engine's own reader (3-D tables of edge 2 to 256; 1-D tables are refused);
//   .png   an image LUT through the host's image service "GetStaticOpenImage": a square of
//          sqrt(N) x sqrt(N) tiles of N x N pixels, tile index = blue, x = red, y = green;
//   other  every format OpenColorIO reads, as a 32^3 table (OCIOConfig).
// Table order: entry (r, g, b) at r + N * (g + N * b) for .cube and OpenColorIO tables; the
// image's pixels row by row, top row first, for image LUTs. Three floats an entry.
//
// The files come from the user: every size is checked before anything is allocated, files over
// 512 MiB are refused unread, and non-finite numbers are refused. A refused file gives an error
// naming the file, the line and the fault, logged once.
//
// Threads: a LUTData is loaded and uploaded on the render thread that draws its effect; the
// import path loads a fresh one on its caller's thread. Not guarded.

#include <cstdint>
#include <memory>
#include <string>

class GLTexture3D;

struct LUTData {
  LUTData();
  ~LUTData();
  LUTData(const LUTData&) = delete;
  LUTData& operator=(const LUTData&) = delete;

  // Identifier and path are set, and a file exists at the path.
  bool IsUsable() const;
  // The GL name of the uploaded table; 0 before.
  unsigned int TextureName() const;

  std::string identifier;  // the LUT resource's uuid (the file's MD5 text while importing)
  std::string path;        // absolute path of the LUT file
  std::unique_ptr<float[]> table;  // size^3 entries of R, G, B; null until loaded
  // Owns the GL name; dropped on any thread, the name is deleted by the GL registry's
  // housekeeping on a GL thread.
  std::shared_ptr<GLTexture3D> texture;
  int32_t size = 0;      // edge length N
  bool isImage = false;  // 2-D tile layout
  bool isOCIO = false;   // from OpenColorIO, edge 32
  // Set by a failed LoadLUTData: the file is not read again for this record.
  bool loadFailed = false;
};

inline constexpr int64_t kMaxLUTFileBytes = int64_t{512} << 20;

// Fills table, size and flags from the file at data->path. False on failure, with the reason
// in error when given; the record then keeps no table and remembers the failure. A .cube or
// png failure is logged at WARN (OpenColorIO failures are logged by OCIOConfig).
bool LoadLUTData(const std::shared_ptr<LUTData>& data, std::string* error = nullptr);

// The .cube reader alone: the table (edge in size) or null with the reason in error.
std::unique_ptr<float[]> ReadCubeFile(const std::string& path, int32_t& size, std::string& error);
