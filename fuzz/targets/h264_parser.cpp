// The H.264 packet census (Annex B and length-prefixed forms) and the cut at the access-unit
// delimiter. The first byte picks the form; the rest is the packet.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
}

#include "Decoder/FFmpegDecoder/Demuxer/H264Analyser.h"
#include "FuzzTarget.h"

ZENTIQ_FUZZ_TARGET(h264_parser) {
  if (size < 1) return 0;
  static const int kLengthSizes[] = {0, 1, 2, 4};
  const int lengthSize = kLengthSizes[data[0] & 3];
  AVPacket* packet = av_packet_alloc();
  if (!packet || av_new_packet(packet, static_cast<int>(size - 1)) < 0) {
    av_packet_free(&packet);
    return 0;
  }
  if (size > 1) std::memcpy(packet->data, data + 1, size - 1);
  packet->flags |= (data[0] & 4) ? AV_PKT_FLAG_KEY : 0;
  packet->pts = packet->dts = 1000;
  H264PacketInfo info = H264Analyser::Analyse(packet, lengthSize);
  (void)info.HasIDR();
  if (info.HasIFrame()) {
    TrimToAccessUnit(info, packet);
    // The cut packet must still be a packet the census can walk.
    H264Analyser::Analyse(packet, lengthSize);
  }
  av_packet_free(&packet);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(h264_parser) {
  // A raw Annex B stream with delimiters, cut into its first packets by the form byte 0.
  const std::string raw = fuzz::ProcessFolder() + "/seed.h264";
  if (!fuzz::Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=10:d=0.5 -c:v libx264 -g 3 -bf 1 "
                    "-x264-params aud=1 -f h264 '" + raw + "'")) {
    return;
  }
  const std::string bytes = fuzz::ReadFile(raw);
  // Whole stream, and its head (delimiter, parameter sets, the IDR slice).
  fuzz::WriteFile(folder + "/annexb-stream", std::string(1, '\x04') + bytes);
  fuzz::WriteFile(folder + "/annexb-head", std::string(1, '\x04') + bytes.substr(0, std::min<size_t>(bytes.size(), 800)));
  // The same units behind 4-byte lengths, as MP4 stores them.
  std::string prefixed(1, '\x07');
  size_t pos = bytes.find(std::string("\0\0\1", 3));
  while (pos != std::string::npos) {
    const size_t start = pos + 3;
    size_t next = bytes.find(std::string("\0\0\1", 3), start);
    size_t end = next == std::string::npos ? bytes.size() : next;
    while (end > start && bytes[end - 1] == '\0' && next != std::string::npos) --end;
    const uint32_t n = static_cast<uint32_t>(end - start);
    const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    prefixed.append(len, 4).append(bytes, start, n);
    if (prefixed.size() > 4000) break;
    pos = next;
  }
  fuzz::WriteFile(folder + "/length4", prefixed);
}
