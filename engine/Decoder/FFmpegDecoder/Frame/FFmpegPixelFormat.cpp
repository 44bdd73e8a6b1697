/*
 * Maps pixel formats in both directions by scanning one table from its top. The Find functions
 * answer -1 for a format the table lacks; the other two call them and replace that answer with
 * RGBA after a warning. Code that must match a memory layout therefore needs the Find functions,
 * as the RGBA substitute says nothing about the real data.
 */
#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Base/LogSink.h"

namespace {

constexpr const char* kFFmpegPixelFormatTag = "../../Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame";

// One row serves both directions. Several FFmpeg formats may share an engine format, but an FFmpeg
// format listed twice would never reach its second row.
struct FormatPair {
  AVPixelFormat av;
  ImagePixelFormat image;
};

// The first entry of an engine format is the one it maps back to.
constexpr FormatPair kFormats[] = {
    {AV_PIX_FMT_RGB24, PIXEL_FORMAT_RGB24},
    {AV_PIX_FMT_BGR24, PIXEL_FORMAT_BGR24},
    {AV_PIX_FMT_RGBA, PIXEL_FORMAT_RGBA},
    {AV_PIX_FMT_ARGB, PIXEL_FORMAT_ARGB},
    {AV_PIX_FMT_BGRA, PIXEL_FORMAT_BGRA},
    {AV_PIX_FMT_ABGR, PIXEL_FORMAT_ABGR},
    {AV_PIX_FMT_NV12, PIXEL_FORMAT_NV12},
    {AV_PIX_FMT_P010LE, PIXEL_FORMAT_P010},
    {AV_PIX_FMT_YUV420P, PIXEL_FORMAT_YUV420P},
    {AV_PIX_FMT_YUVJ420P, PIXEL_FORMAT_YUV420P},
    {AV_PIX_FMT_YUV422P, PIXEL_FORMAT_YUV422P},
    {AV_PIX_FMT_YUVJ422P, PIXEL_FORMAT_YUV422P},
    {AV_PIX_FMT_YUV444P, PIXEL_FORMAT_YUV444P},
    {AV_PIX_FMT_YUVJ444P, PIXEL_FORMAT_YUV444P},
    {AV_PIX_FMT_YUV420P10LE, PIXEL_FORMAT_YUV420P10},
    {AV_PIX_FMT_YUV422P10LE, PIXEL_FORMAT_YUV422P10},
    {AV_PIX_FMT_YUV444P10LE, PIXEL_FORMAT_YUV444P10},
    {AV_PIX_FMT_YUV420P12LE, PIXEL_FORMAT_YUV420P12},
    {AV_PIX_FMT_YUV422P12LE, PIXEL_FORMAT_YUV422P12},
    {AV_PIX_FMT_YUV444P12LE, PIXEL_FORMAT_YUV444P12},
    {AV_PIX_FMT_YUVA420P, PIXEL_FORMAT_YUVA420P},
    {AV_PIX_FMT_YUVA422P, PIXEL_FORMAT_YUVA422P},
    {AV_PIX_FMT_YUVA444P, PIXEL_FORMAT_YUVA444P},
    {AV_PIX_FMT_YUVA420P10LE, PIXEL_FORMAT_YUVA420P10},
    {AV_PIX_FMT_YUVA422P10LE, PIXEL_FORMAT_YUVA422P10},
    {AV_PIX_FMT_YUVA444P10LE, PIXEL_FORMAT_YUVA444P10},
    {AV_PIX_FMT_YUVA422P12LE, PIXEL_FORMAT_YUVA422P12},
    {AV_PIX_FMT_YUVA444P12LE, PIXEL_FORMAT_YUVA444P12},
    {AV_PIX_FMT_P210LE, PIXEL_FORMAT_P210},
    {AV_PIX_FMT_P410LE, PIXEL_FORMAT_P410},
    {AV_PIX_FMT_AYUV64LE, PIXEL_FORMAT_AYUV64},
};

}  // namespace

int FindImagePixelFormat(int avPixelFormat) {
  for (const FormatPair& pair : kFormats) {
    if (pair.av == avPixelFormat) return pair.image;
  }
  return -1;
}

int AVPixelFormatToImagePixelFormat(int avPixelFormat) {
  int format = FindImagePixelFormat(avPixelFormat);
  if (format >= 0) return format;
  LogPrint(LOG_WARN, kFFmpegPixelFormatTag, __LINE__, "Wrong AVFrame format for ImagePixelFormat.");
  return PIXEL_FORMAT_RGBA;
}

int FindAVPixelFormat(int imagePixelFormat) {
  for (const FormatPair& pair : kFormats) {
    // The first match wins: PIXEL_FORMAT_YUV420P stands in the rows of YUV420P and YUVJ420P, in
    // that order, so a round trip from YUVJ420P ends at YUV420P.
    if (pair.image == imagePixelFormat) return pair.av;
  }
  return -1;
}

int ImagePixelFormatToAVPixelFormat(int imagePixelFormat) {
  int format = FindAVPixelFormat(imagePixelFormat);
  // AV_PIX_FMT_YUV420P has the value 0, so only a negative answer may count as missing.
  if (format >= 0) return format;
  LogPrint(LOG_WARN, kFFmpegPixelFormatTag, __LINE__, "Wrong AVFrame format for ImagePixelFormat.");
  return AV_PIX_FMT_RGBA;
}
