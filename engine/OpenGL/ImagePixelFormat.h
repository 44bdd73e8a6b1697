#pragma once
// The thirty pixel layouts of textures and frames, and the questions asked about them.
// The numeric values are stored and passed as plain ints across the engine.

#include <cstdint>

enum ImagePixelFormat : int32_t {
  PIXEL_FORMAT_RGB24 = 0,       // packed RGB, 8 bit
  PIXEL_FORMAT_BGR24 = 1,       // packed BGR, 8 bit
  PIXEL_FORMAT_RGBA = 2,        // packed RGBA, 8 bit: the default and the SDR canvas
  PIXEL_FORMAT_ARGB = 3,        // packed ARGB, 8 bit
  PIXEL_FORMAT_BGRA = 4,        // packed BGRA, 8 bit
  PIXEL_FORMAT_ABGR = 5,        // packed ABGR, 8 bit
  PIXEL_FORMAT_RGBA_HALF = 6,   // packed RGBA, half float: the HDR canvas
  PIXEL_FORMAT_NV12 = 7,        // YUV 4:2:0 semi-planar, 8 bit
  PIXEL_FORMAT_P010 = 8,        // YUV 4:2:0 semi-planar, 10 bit in 16
  PIXEL_FORMAT_YUV420P = 9,
  PIXEL_FORMAT_YUV422P = 10,
  PIXEL_FORMAT_YUV444P = 11,
  PIXEL_FORMAT_YUV420P10 = 12,
  PIXEL_FORMAT_YUV422P10 = 13,
  PIXEL_FORMAT_YUV444P10 = 14,
  PIXEL_FORMAT_YUV420P12 = 15,
  PIXEL_FORMAT_YUV422P12 = 16,
  PIXEL_FORMAT_YUV444P12 = 17,
  PIXEL_FORMAT_YUVA420P = 18,
  PIXEL_FORMAT_YUVA422P = 19,
  PIXEL_FORMAT_YUVA444P = 20,
  PIXEL_FORMAT_YUVA420P10 = 21,
  PIXEL_FORMAT_YUVA422P10 = 22,
  PIXEL_FORMAT_YUVA444P10 = 23,
  PIXEL_FORMAT_YUVA422P12 = 24,
  PIXEL_FORMAT_YUVA444P12 = 25,
  PIXEL_FORMAT_HW_WRAPPED = 26,  // a hardware decoder's texture on GL_TEXTURE_RECTANGLE; never uploaded
  PIXEL_FORMAT_P210 = 27,        // YUV 4:2:2 semi-planar, 10 bit in 16
  PIXEL_FORMAT_P410 = 28,        // YUV 4:4:4 semi-planar, 10 bit in 16
  PIXEL_FORMAT_AYUV64 = 29,      // packed AYUV, 16 bit per component
};

constexpr int kImagePixelFormatCount = 30;

// The value is one of the table's thirty formats.
bool IsKnownPixelFormat(int format);
// Bits per sample above 8: 2 for the 10-bit formats and half float, 4 for the 12-bit ones.
int PixelFormatBitsMinus8(int format);
bool IsPixelFormat422(int format);
bool IsPixelFormat444(int format);
bool IsPackedRGBFormat(int format);
bool IsYUVPlaneFormat(int format);
bool IsAYUV64Format(int format);
bool IsSemiPlanarFormat(int format);
bool HasAlphaFormat(int format);
