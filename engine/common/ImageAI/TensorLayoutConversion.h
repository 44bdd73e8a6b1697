#pragma once
// Conversions between interleaved images (each pixel's channels side by side) and planar
// tensors (one plane per channel), with their value scaling. Channel c of pixel p is element
// p * channels + c in the image and c * width * height + p in the tensor; channels are never
// reordered.
//
// Images larger than 256 x 256 (both sides) are split over the OpenMP runtime's threads, each
// writing its own range of pixels; smaller ones are converted on the caller's thread. Both
// give identical results.
//
// The caller owns both buffers: src holds channels * width * height elements and dst has room
// for as many. Nothing is checked here.

#include <cstdint>
#include <utility>

// 8-bit interleaved -> float planar: src * scale, clamped to [0, 1].
void hwc2chw_new(uint64_t channels, uint64_t width, uint64_t height, const uint8_t* src, float* dst, double scale);
// Single-threaded form of hwc2chw_new.
void hwc2chw(uint64_t channels, uint64_t width, uint64_t height, const uint8_t* src, float* dst, double scale);
// Float planar -> 8-bit interleaved: src * scale truncated toward zero into [0, 255]; NaN gives 0.
void chw2hwc_new(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint8_t* dst, double scale);
// Float planar -> float interleaved: src * scale, neither clamped nor quantised.
void chw2hwc_new_float(uint64_t channels, uint64_t width, uint64_t height, const float* src, float* dst,
                       double scale);
// Single-threaded form of chw2hwc_new_float.
void chw2hwc(uint64_t channels, uint64_t width, uint64_t height, const float* src, float* dst, double scale);

// Forms for a caller whose next step hands the processors to another pool (an inference run,
// the GL rasteriser): rows are split over OpenCV's workers, which go to sleep when done, where
// OpenMP's keep spinning for a while and slow that next step down. Results are those of the
// forms above, byte for byte.
//
// 8-bit interleaved -> float planar as hwc2chw_new, from pixels pixelStep bytes apart (channels
// of them read, any further ones skipped) in rows rowStep bytes apart: src is the first row's
// first pixel, and a negative rowStep walks a bottom-up picture (as GL reads it back) upwards.
void hwc2chw_rows(uint64_t channels, uint64_t pixelStep, uint64_t width, uint64_t height, const uint8_t* src,
                  int64_t rowStep, float* dst, double scale);
// As hwc2chw_rows, into the top left of a planar tensor of dstWidth x dstHeight (at least width x
// height, at most twice as large each way): the further columns and rows repeat the picture
// mirrored at its right and bottom edges (column width + i is column width - 1 - i), as a
// mirrored-repeat texture sampled past those edges would. Spares drawing the padded picture.
void hwc2chw_rows_mirror_padded(uint64_t channels, uint64_t pixelStep, uint64_t width, uint64_t height,
                                const uint8_t* src, int64_t rowStep, float* dst, uint64_t dstWidth,
                                uint64_t dstHeight, double scale);
// Float planar -> 8-bit interleaved as chw2hwc_new.
void chw2hwc_rows(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint8_t* dst, double scale);
// As chw2hwc_rows, from the top left width x height of a planar tensor of srcWidth x srcHeight (at
// least as large): the rest of the tensor is neither read nor written out.
void chw2hwc_rows_region(uint64_t channels, uint64_t width, uint64_t height, const float* src, uint64_t srcWidth,
                         uint64_t srcHeight, uint8_t* dst, double scale);
// Three float planes -> 8-bit RGBA with alpha 255, each colour byte as chw2hwc_new makes it: the
// top left width x height of a planar tensor of srcWidth x srcHeight (at least as large) into rows
// dstRowStep bytes apart from dst, the first tensor row's start; a negative dstRowStep writes the
// rows bottom-up (as GL takes a texture's rows). Four bytes a pixel is what a texture upload
// takes as it is, where three are padded to four by the driver.
void chw2rgba_rows_region(uint64_t width, uint64_t height, const float* src, uint64_t srcWidth, uint64_t srcHeight,
                          uint8_t* dst, int64_t dstRowStep, double scale);

// The pixels [first, second) that thread t of a team of threads converts: equal chunks of
// pixels / threads, the last thread also taking the remainder.
std::pair<uint64_t, uint64_t> PixelChunk(uint64_t pixels, uint64_t threads, uint64_t t);
