#pragma once
// Running a decoder thread over a file the way the media decoder does (a demuxer feeding it),
// and the ffmpeg tool's own per-frame checksums of the same file to compare with.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/AVDecoder.h"
#include "Decoder/FFmpegDecoder/Demuxer/FFmpegDemuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "DecodeTestSupport.h"
#include "DemuxerTestSupport.h"

namespace decodetest {

struct FrameFacts {
  double timeMs;
  std::string md5;  // of the tightly packed planes, as the ffmpeg tool's framemd5 writes it
  int width;
  int height;
  int format;
  bool operator==(const FrameFacts& o) const {
    return timeMs == o.timeMs && md5 == o.md5 && width == o.width && height == o.height && format == o.format;
  }
};

inline std::ostream& operator<<(std::ostream& os, const FrameFacts& f) {
  return os << "{" << f.timeMs << " ms, " << f.md5 << ", " << f.width << "x" << f.height << ", fmt " << f.format << "}";
}

inline std::string PictureMd5(const AVFrame* frame) {
  int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height, 1);
  if (size <= 0) return {};
  std::vector<uint8_t> packed(static_cast<size_t>(size));
  av_image_copy_to_buffer(packed.data(), size, frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                          frame->width, frame->height, 1);
  uint8_t digest[16];
  av_md5_sum(digest, packed.data(), size);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The frames of the ffmpeg tool's framemd5 output: time (less offsetMs), checksum and size.
inline std::vector<FrameFacts> ParseFrameMd5(const std::string& text, double offsetMs = 0.0) {
  std::vector<FrameFacts> out;
  std::istringstream lines(text);
  std::string line;
  int num = 0, den = 1, width = 0, height = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("#tb 0:", 0) == 0) std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den);
    if (line.rfind("#dimensions 0:", 0) == 0) std::sscanf(line.c_str(), "#dimensions 0: %dx%d", &width, &height);
    if (line.empty() || line[0] == '#') continue;
    int stream;
    long long dts, pts, duration, size;
    char md5[64] = {0};
    if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %lld, %63s", &stream, &dts, &pts, &duration, &size, md5) == 6) {
      out.push_back({1000.0 * static_cast<double>(pts) * num / den - offsetMs, md5, width, height, -1});
    }
  }
  return out;
}

// The ffmpeg tool's decode of the file's first video stream: every frame's time, checksum, size
// and format (as an AVPixelFormat of the decoder's output).
inline std::vector<FrameFacts> ReferenceFrames(const std::string& path, const std::string& decoderArgs = "") {
  return ParseFrameMd5(FFmpegOutput(decoderArgs + " -i \"" + path + "\" -map 0:v:0 -fps_mode passthrough -f framemd5 -"));
}

// A file open for decoding: its described stream, an open handle and a demuxer over it.
struct OpenedFile {
  demuxtest::StreamInfo info;
  std::shared_ptr<FFmpegFileHandle> handle;
  std::unique_ptr<FFmpegDemuxer> demuxer;
  std::shared_ptr<FFmpegDecoderSettings> settings = std::make_shared<FFmpegDecoderSettings>();
};

inline std::unique_ptr<OpenedFile> OpenFile(const std::string& path, AVMediaType type = AVMEDIA_TYPE_VIDEO) {
  auto file = std::make_unique<OpenedFile>();
  file->info = demuxtest::DescribeStream(path, type);
  if (!file->info.stream) {
    ADD_FAILURE() << "no stream in " << path;
    return nullptr;
  }
  file->handle = std::make_shared<FFmpegFileHandle>();
  EXPECT_TRUE(file->handle->Init(path, file->info.stream));
  EXPECT_TRUE(file->handle->Open());
  file->demuxer = std::make_unique<FFmpegDemuxer>();
  EXPECT_TRUE(file->demuxer->setFileInfo(nullptr, demuxtest::MakeResource(3000), file->handle));
  return file;
}

struct RunResult {
  std::vector<FrameFacts> frames;
  std::vector<std::shared_ptr<MediaFrame>> kept;  // when asked for
  int lastResult = 0;
};

// Seeks the demuxer to startMs, starts the decoder and pops every frame until the end mark.
// Frames without an AVFrame are listed with an empty checksum.
inline RunResult RunToEnd(AVDecoder& decoder, OpenedFile& file, double startMs, bool keep = false) {
  RunResult result;
  EXPECT_TRUE(file.demuxer->Start(ValueKey(startMs)));
  decoder.Start(0, -1);
  while (std::shared_ptr<MediaFrame> frame = decoder.PopFrame()) {
    AVFrame* picture = FFmpegFrame::FrameAVFrame(frame);
    FrameFacts facts{frame->GetTime().Value(), {}, -1, -1, -1};
    if (picture) {
      facts.md5 = PictureMd5(picture);
      facts.width = picture->width;
      facts.height = picture->height;
      facts.format = picture->format;
    }
    result.frames.push_back(facts);
    if (keep) result.kept.push_back(frame);
  }
  result.lastResult = decoder.LastResult();
  return result;
}

// Rounds times to whole microseconds so that tick conversions compare equal.
inline std::vector<FrameFacts> Rounded(std::vector<FrameFacts> frames, bool keepFormat) {
  for (FrameFacts& f : frames) {
    f.timeMs = static_cast<double>(static_cast<long long>(f.timeMs * 1000.0 + (f.timeMs >= 0 ? 0.5 : -0.5))) / 1000.0;
    if (!keepFormat) f.format = -1;
  }
  return frames;
}

}  // namespace decodetest
