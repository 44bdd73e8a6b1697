#pragma once
// The light of HDR pictures worked out the long way, to check what the exports claim: every pixel
// turned into BT.2020 R'G'B' with its own chroma sample, each channel through PQ to cd/m², and
// the largest of the three taken. Also decodes a whole file and measures each of its pictures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace hdrlight {

inline double PqNits(double value) {
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 32.0, c1 = 3424.0 / 4096.0, c2 = 2413.0 / 128.0, c3 = 2392.0 / 128.0;
  const double p = std::pow(std::clamp(value, 0.0, 1.0), 1.0 / m2);
  return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

inline double NitsToPq(double nits) {
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 32.0, c1 = 3424.0 / 4096.0, c2 = 2413.0 / 128.0, c3 = 2392.0 / 128.0;
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), m1);
  return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

struct Light {
  double peak = 0.0;  // cd/m², the brightest pixel's max(R, G, B)
  double mean = 0.0;  // cd/m², the picture's average of max(R, G, B)
};

// A BT.2020 non-constant-luminance Y'CbCr picture of any layout libavutil describes.
inline Light LightOf(const AVFrame* frame) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int depth = d->comp[0].depth;
  const bool full = frame->color_range == AVCOL_RANGE_JPEG;
  const double top = (1 << depth) - 1, scale = std::ldexp(1.0, depth - 8);
  const int w = frame->width, h = frame->height;
  const int cw = AV_CEIL_RSHIFT(w, d->log2_chroma_w);
  std::vector<uint16_t> y(static_cast<size_t>(w)), cb(static_cast<size_t>(cw)), cr(static_cast<size_t>(cw));
  Light light;
  double sum = 0.0;
  for (int row = 0; row < h; ++row) {
    const int crow = row >> d->log2_chroma_h;
    av_read_image_line2(y.data(), const_cast<const uint8_t**>(frame->data), frame->linesize, d, 0, row, 0, w, 0, 2);
    av_read_image_line2(cb.data(), const_cast<const uint8_t**>(frame->data), frame->linesize, d, 0, crow, 1, cw, 0, 2);
    av_read_image_line2(cr.data(), const_cast<const uint8_t**>(frame->data), frame->linesize, d, 0, crow, 2, cw, 0, 2);
    for (int x = 0; x < w; ++x) {
      const int cx = x >> d->log2_chroma_w;
      const double yy = full ? y[x] / top : (y[x] - 16 * scale) / (219 * scale);
      const double b = full ? (cb[cx] - (1 << (depth - 1))) / top : (cb[cx] - 128 * scale) / (224 * scale);
      const double r = full ? (cr[cx] - (1 << (depth - 1))) / top : (cr[cx] - 128 * scale) / (224 * scale);
      const double red = yy + 1.4746 * r;
      const double blue = yy + 1.8814 * b;
      const double green = (yy - 0.2627 * red - 0.0593 * blue) / 0.6780;
      const double nits = std::max({PqNits(red), PqNits(green), PqNits(blue)});
      light.peak = std::max(light.peak, nits);
      sum += nits;
    }
  }
  light.mean = sum / (static_cast<double>(w) * h);
  return light;
}

struct FileLight {
  double maxCll = 0.0;   // the brightest pixel of the file
  double maxFall = 0.0;  // the brightest picture's mean
  int pictures = 0;
  std::string error;
};

// Decodes the first video stream of path whole with libavcodec and measures every picture.
inline FileLight DecodedLight(const std::string& path) {
  FileLight result;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return {0, 0, 0, "cannot open " + path};
  avformat_find_stream_info(input, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* decoder = index >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder == nullptr || avcodec_parameters_to_context(decoder, input->streams[index]->codecpar) < 0 ||
      avcodec_open2(decoder, codec, nullptr) < 0) {
    result.error = "cannot decode " + path;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      const Light light = LightOf(frame);
      result.maxCll = std::max(result.maxCll, light.peak);
      result.maxFall = std::max(result.maxFall, light.mean);
      ++result.pictures;
      av_frame_unref(frame);
    }
  };
  while (result.error.empty() && av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) drain();
    av_packet_unref(packet);
  }
  if (result.error.empty()) {
    avcodec_send_packet(decoder, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return result;
}

}  // namespace hdrlight
