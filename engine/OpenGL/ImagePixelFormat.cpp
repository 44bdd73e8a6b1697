/*
 * Answers questions about an image format from its integer code alone, through fixed lists and
 * ranges that must be kept in step when a code is added.
 */
#include "OpenGL/ImagePixelFormat.h"

bool IsKnownPixelFormat(int format) { return format >= 0 && format < kImagePixelFormatCount; }

// Extra bits above 8: format 15 gives 4, so 12 bits. Unlisted and out-of-range codes give 0 too,
// so 0 does not prove a known format.
int PixelFormatBitsMinus8(int format) {
  switch (format) {
    case 6: case 8: case 12: case 13: case 14: case 21: case 22: case 23: case 27: case 28:
      return 2;
    case 15: case 16: case 17: case 24: case 25:
      return 4;
    default:
      return 0;
  }
}

bool IsPixelFormat422(int format) {
  switch (format) {
    case 10: case 13: case 16: case 19: case 22: case 24: case 27:
      return true;
    default:
      return false;
  }
}

bool IsPixelFormat444(int format) {
  switch (format) {
    case 11: case 14: case 17: case 20: case 23: case 25: case 28: case 29:
      return true;
    default:
      return false;
  }
}

bool IsPackedRGBFormat(int format) { return format >= 0 && format <= 6; }

// Code 26 lies between the ranges and answers false.
bool IsYUVPlaneFormat(int format) { return (format >= 7 && format <= 25) || format == 27 || format == 28; }

bool IsAYUV64Format(int format) { return format == 29; }

bool IsSemiPlanarFormat(int format) { return format == 7 || format == 8 || format == 27 || format == 28; }

bool HasAlphaFormat(int format) { return (format >= 2 && format <= 6) || (format >= 18 && format <= 25) || format == 29; }
