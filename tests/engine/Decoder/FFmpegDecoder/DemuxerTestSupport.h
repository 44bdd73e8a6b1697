#pragma once
// Streams and reference packet lists for the demuxer tests: the stream described from a plain
// libavformat open of the file, with its start and first packet recorded as the probe does.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/InvalidResource.h"

namespace demuxtest {

struct PacketFacts {
  int64_t pts;  // counted from the stream's start
  int size;
  bool key;
  bool operator==(const PacketFacts& o) const { return pts == o.pts && size == o.size && key == o.key; }
};

struct StreamInfo {
  std::shared_ptr<Stream> stream;
  AVRational timeBase{0, 1};
  int64_t startPts = 0;
  std::vector<PacketFacts> packets;  // file order, as av_read_frame gives them
};

// The best stream of the type: a described stream (start and first packet recorded) and its
// packets read plainly. An empty stream when there is none.
inline StreamInfo DescribeStream(const std::string& path, AVMediaType type) {
  StreamInfo info;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return info;
  avformat_find_stream_info(fmt, nullptr);
  int index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
  if (index >= 0) {
    AVStream* st = fmt->streams[index];
    info.timeBase = st->time_base;
    if (type == AVMEDIA_TYPE_AUDIO) {
      auto audio = std::make_shared<FFmpegAudioStream>();
      if (audio->InitFromStream(fmt, st)) info.stream = audio;
    } else {
      auto video = std::make_shared<FFmpegVideoStream>();
      if (video->InitFromStream(fmt, st)) info.stream = video;
    }
    if (!info.stream) {
      avformat_close_input(&fmt);
      return info;
    }
    info.startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    info.stream->SetStartInfo(info.startPts);
    AVPacket* pkt = av_packet_alloc();
    bool first = true;
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index) {
        if (first) info.stream->SetFirstPacket(pkt->pts);
        first = false;
        int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts - info.startPts : AV_NOPTS_VALUE;
        info.packets.push_back({pts, pkt->size, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fmt);
  return info;
}

// A handle of the given kind over the stream, opened.
template <typename Handle>
std::shared_ptr<Handle> OpenHandle(const std::string& path, const std::shared_ptr<Stream>& stream) {
  auto handle = std::make_shared<Handle>();
  EXPECT_TRUE(handle->Init(path, stream));
  EXPECT_TRUE(handle->Open());
  return handle;
}

inline std::shared_ptr<Resource> MakeResource(double durationMs) {
  auto resource = std::make_shared<FFmpegResource>();
  resource->SetDuration(TimeKey(durationMs));
  return resource;
}

// Pops until the end of input (or a disabled queue); each packet's facts, in order.
template <typename Demuxer>
std::vector<PacketFacts> DrainPackets(Demuxer& demuxer) {
  std::vector<PacketFacts> out;
  while (AVPacket* pkt = demuxer.PopPacket()) {
    out.push_back({pkt->pts, pkt->size, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    FreeAVPacket(&pkt);
  }
  return out;
}

}  // namespace demuxtest
