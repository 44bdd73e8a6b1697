#pragma once
// The host image decoders the engine and its plug-ins reach through the named host services
// "GetStaticOpenImage" and "GET_SVG_IMAGE": picture files through QImageReader, SVG through
// librsvg drawing into a Cairo surface.
//
// Both deliver rows top to bottom, packed (width × 4 bytes a row), red, green, blue, alpha,
// premultiplied, in a malloc'ed buffer that either release function frees. A picture whose
// buffer would pass Qt's image allocation limit (128 MiB) is refused; an SVG without a natural
// size (width and height in absolute units) fails, as does one file the system cannot read.
//
// Threads: any thread; no shared state.

#include <cstddef>
#include <cstdint>

inline constexpr uint64_t kZTHostImageByteLimit = 128ull * 1024 * 1024;

// A picture file (SVG when its name ends in "svg", any case) at the requested size: for raster
// pictures, both sizes given fits inside them keeping the aspect, one given scales the other,
// none keeps the picture's size; SVG is cut to fill the requested size, or drawn at its natural
// size when none is given. On success width and height hold the delivered size; on failure they
// are 0 and pixels is null.
void ZTDecodeImageFile(const char* path, int* width, int* height, void** pixels);
// SVG data drawn fitted and centred into exactly width × height, the rest transparent. On
// failure the outputs are left as they were.
void ZTRenderSVGData(const char* data, size_t length, int* width, int* height, void** pixels);
void ZTReleaseImagePixels(void* pixels);
void ZTReleaseSVGPixels(void* pixels);
