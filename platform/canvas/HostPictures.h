#pragma once
// The host's picture decoders: a picture file or SVG data turned into pixels for the engine's
// image services ("GetStaticOpenImage", "GET_SVG_IMAGE"). Pixels are rows top first, no gap
// between rows, 4 bytes a pixel in the order R, G, B, A, colour premultiplied by alpha. The buffer
// belongs to the caller, who frees it with either release function (both decoders use one
// allocator).
//
// Raster files are read by OpenCV (first frame, EXIF orientation not applied), SVG by librsvg.
// Threads: any; the functions share no state. Errors: a failure leaves no buffer behind.

#include <cstddef>

namespace canvas {

// path: a regular file. In: the requested size, out: the delivered one (0 x 0 on failure).
// A file name ending in "svg" is drawn to cover the requested size (overflow cut equally from both
// sides; a size of 0 or less in either direction keeps the picture's own). Any other picture
// keeps its aspect: with both sides requested it fits inside them; with one side, that side is
// kept and the other follows; with neither, the picture's own size.
void ZTDecodeImageFile(const char* path, int* width, int* height, void** pixels);
// Draws the SVG scaled to fit width x height, centred; the rest stays transparent. The size is
// kept; a side below 1, or data librsvg cannot read, fails (outputs unchanged, pixels null).
void ZTRenderSVGData(const char* data, size_t length, int* width, int* height, void** pixels);
void ZTReleaseImagePixels(void* pixels);
void ZTReleaseSVGPixels(void* pixels);

}  // namespace canvas
