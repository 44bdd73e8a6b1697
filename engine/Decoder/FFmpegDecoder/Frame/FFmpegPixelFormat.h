#pragma once
// Translation between FFmpeg's pixel formats (AVPixelFormat values as ints, so that callers
// need no FFmpeg header) and the engine's ImagePixelFormat. The full-range JPEG formats map
// onto their limited-range twins: a texture format carries no range, the colour conversion
// takes it from the colour description.

#include "OpenGL/ImagePixelFormat.h"

// The engine format of an FFmpeg format; -1 when the table has none (no log).
int FindImagePixelFormat(int avPixelFormat);
// As FindImagePixelFormat, but a format outside the table logs a warning and gives 2 (RGBA).
int AVPixelFormatToImagePixelFormat(int avPixelFormat);
// The FFmpeg format of an engine format (9-11 give the limited-range ones); 6, 26 and values
// outside the table log a warning and give AV_PIX_FMT_RGBA.
int ImagePixelFormatToAVPixelFormat(int imagePixelFormat);
// -1 for 6, 26 and values outside the table (no log).
int FindAVPixelFormat(int imagePixelFormat);
