#pragma once
// Decoding with libavcodec directly, for tests of the frames and stages that take decoded
// pictures, and the ffmpeg tool's own conversions to compare them with.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/PacketTracker.h"

// Decoded frames (tracked allocations) freed together.
class DecodedFrames {
 public:
  DecodedFrames() = default;
  DecodedFrames(const DecodedFrames&) = delete;
  DecodedFrames& operator=(const DecodedFrames&) = delete;
  DecodedFrames(DecodedFrames&& other) noexcept : frames(std::move(other.frames)) {}
  ~DecodedFrames() {
    for (AVFrame*& frame : frames) FreeTrackedAVFrame(&frame);
  }
  // The frame at index, handed over to the caller.
  AVFrame* Take(size_t index) {
    AVFrame* frame = frames.at(index);
    frames.at(index) = nullptr;
    return frame;
  }

  std::vector<AVFrame*> frames;
  AVRational timeBase{0, 1};
  AVRational frameRate{0, 1};
};

// Every shown picture of the file's first video stream, in presentation order, up to maxFrames (0:
// all). Fails the test when the file cannot be decoded.
inline DecodedFrames DecodeVideo(const std::string& path, size_t maxFrames = 0) {
  DecodedFrames result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return result;
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
      format, [](AVFormatContext* f) { avformat_close_input(&f); });
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) {
    ADD_FAILURE() << "no video stream in " << path;
    return result;
  }
  AVStream* stream = format->streams[index];
  result.timeBase = stream->time_base;
  result.frameRate = stream->avg_frame_rate;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    ADD_FAILURE() << "cannot open the decoder of " << path;
    return result;
  }
  AVPacket* packet = av_packet_alloc();
  auto receive = [&] {
    while (maxFrames == 0 || result.frames.size() < maxFrames) {
      AVFrame* frame = AllocTrackedAVFrame("DecodeVideo");
      if (avcodec_receive_frame(context.get(), frame) < 0) {
        FreeTrackedAVFrame(&frame);
        return;
      }
      frame->pts = frame->best_effort_timestamp;
      // Pictures before the start (edit lists mark them discarded) are not shown: the ffmpeg
      // tool drops them too.
      if (stream->start_time != AV_NOPTS_VALUE && frame->pts != AV_NOPTS_VALUE && frame->pts < stream->start_time) {
        FreeTrackedAVFrame(&frame);
        continue;
      }
      result.frames.push_back(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(context.get(), packet);
    av_packet_unref(packet);
    receive();
  }
  avcodec_send_packet(context.get(), nullptr);
  receive();
  av_packet_free(&packet);
  return result;
}

// A tracked AVFrame with a buffer of that size and format, every byte set to fill.
inline AVFrame* NewPicture(int width, int height, AVPixelFormat format, uint8_t fill = 0x80) {
  AVFrame* frame = AllocTrackedAVFrame("NewPicture");
  frame->width = width;
  frame->height = height;
  frame->format = format;
  EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
  for (int plane = 0; plane < 4 && frame->buf[plane]; ++plane) {
    std::memset(frame->buf[plane]->data, fill, frame->buf[plane]->size);
  }
  return frame;
}

// The output of an ffmpeg command line (stdout only).
inline std::string FFmpegOutput(const std::string& arguments) {
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error " + arguments;
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) ADD_FAILURE() << "ffmpeg failed: " << command;
  return output;
}

// The file's first picture as the ffmpeg tool converts it with swscale's flags: raw pixels in
// pixelFormat.
inline std::string FFmpegFirstPicture(const std::string& path, const std::string& pixelFormat,
                                      const std::string& swsFlags, const std::string& filters = "") {
  std::string vf = filters.empty() ? "" : "-vf " + filters + " ";
  return FFmpegOutput("-i \"" + path + "\" -frames:v 1 " + vf + "-sws_flags " + swsFlags + " -f rawvideo -pix_fmt " +
                      pixelFormat + " -");
}
