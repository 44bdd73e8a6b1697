#pragma once
// The video stream of a media file read with libavformat for session tests: its codec
// parameters and every packet in file (decode) order, and libavcodec's own decode of the same
// packets converted like the session converts, as the reference to compare with.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "videotoolbox/DecodeSession.h"

struct StreamSamples {
  struct Sample {
    std::vector<uint8_t> bytes;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
  };

  AVCodecParameters* parameters = nullptr;  // owned
  AVRational timeBase{0, 1};
  std::vector<Sample> samples;

  StreamSamples() = default;
  StreamSamples(const StreamSamples&) = delete;
  StreamSamples& operator=(const StreamSamples&) = delete;
  ~StreamSamples() { avcodec_parameters_free(&parameters); }

  // False (with a test failure) when the file has no video stream.
  bool Read(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
      ADD_FAILURE() << "cannot open " << path;
      return false;
    }
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (index >= 0) {
      parameters = avcodec_parameters_alloc();
      avcodec_parameters_copy(parameters, format->streams[index]->codecpar);
      timeBase = format->streams[index]->time_base;
      // At() gives times on the scale 1/den.
      if (timeBase.num != 1) ADD_FAILURE() << "time base " << timeBase.num << "/" << timeBase.den << " in " << path;
      AVPacket* packet = av_packet_alloc();
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
          samples.push_back({{packet->data, packet->data + packet->size}, packet->pts, packet->dts, packet->duration});
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
    }
    avformat_close_input(&format);
    if (index < 0) ADD_FAILURE() << "no video stream in " << path;
    return index >= 0;
  }

  CompressedSample At(size_t i) const {
    CompressedSample sample;
    sample.data = samples[i].bytes.data();
    sample.size = samples[i].bytes.size();
    sample.pts = {samples[i].pts, timeBase.den};
    sample.dts = {samples[i].dts, timeBase.den};
    sample.duration = {samples[i].duration, timeBase.den};
    return sample;
  }

  // libavcodec's pictures keyed by pts, converted to the picture format at width x height
  // (0 x 0: the decoded size) with the session's scaler settings. Each value holds the planes
  // one after the other, rows without padding.
  std::map<int64_t, std::vector<uint8_t>> Reference(uint32_t pixelFormat, int width, int height) const {
    std::map<int64_t, std::vector<uint8_t>> pictures;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, parameters);
    EXPECT_EQ(avcodec_open2(context, decoder, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVPixelFormat target = pixelFormat == kPixelFormat422YpCbCr10BiPlanar ? AV_PIX_FMT_P210LE : AV_PIX_FMT_YUV422P;
    auto take = [&] {
      while (avcodec_receive_frame(context, frame) == 0) {
        int w = width > 0 ? width : frame->width;
        int h = height > 0 ? height : frame->height;
        SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                            h, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
        AVFrame* out = av_frame_alloc();
        out->format = target;
        out->width = w;
        out->height = h;
        av_frame_get_buffer(out, 0);
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
        std::vector<uint8_t>& bytes = pictures[frame->pts];
        int bytesPerSample = target == AV_PIX_FMT_P210LE ? 2 : 1;
        int planes = target == AV_PIX_FMT_P210LE ? 2 : 3;
        for (int p = 0; p < planes; ++p) {
          int rowBytes = p == 0 ? w * bytesPerSample : (w + 1) / 2 * bytesPerSample * (planes == 2 ? 2 : 1);
          for (int y = 0; y < h; ++y)
            bytes.insert(bytes.end(), out->data[p] + y * out->linesize[p], out->data[p] + y * out->linesize[p] + rowBytes);
        }
        av_frame_free(&out);
        sws_freeContext(scaler);
        av_frame_unref(frame);
      }
    };
    for (const Sample& s : samples) {
      av_new_packet(packet, static_cast<int>(s.bytes.size()));
      std::copy(s.bytes.begin(), s.bytes.end(), packet->data);
      packet->pts = s.pts;
      packet->dts = s.dts;
      avcodec_send_packet(context, packet);
      av_packet_unref(packet);
      take();
    }
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
  }
};

// A session picture's planes in the layout of StreamSamples::Reference.
inline std::vector<uint8_t> PictureBytes(const PictureBuffer& picture) {
  std::vector<uint8_t> bytes;
  int bytesPerSample = picture.PixelFormat() == kPixelFormat422YpCbCr10BiPlanar ? 2 : 1;
  for (int p = 0; p < picture.PlaneCount(); ++p) {
    PictureBuffer::Plane plane = picture.GetPlane(p);
    int rowBytes = plane.width * bytesPerSample * (p > 0 && picture.PlaneCount() == 2 ? 2 : 1);
    for (int y = 0; y < plane.height; ++y)
      bytes.insert(bytes.end(), plane.data + y * plane.stride, plane.data + y * plane.stride + rowBytes);
  }
  return bytes;
}

// The largest difference between two pictures' samples (16-bit samples for 'x422'), or -1 when
// their sizes differ.
inline int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool sixteenBit) {
  if (a.size() != b.size()) return -1;
  int largest = 0;
  for (size_t i = 0; i < a.size(); i += sixteenBit ? 2 : 1) {
    int x = sixteenBit ? a[i] | a[i + 1] << 8 : a[i];
    int y = sixteenBit ? b[i] | b[i + 1] << 8 : b[i];
    largest = std::max(largest, std::abs(x - y));
  }
  return largest;
}
