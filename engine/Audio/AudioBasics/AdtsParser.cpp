/*
 * Recovers channel count and sample rate from the ADTS header at the front of an AAC packet. The
 * probe pulls packets from the demuxer, hands the first bytes of each matching one to the header
 * parser, and turns the parsed index into a rate.
 */
#include "Audio/AudioBasics/AdtsParser.h"

#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <iterator>

#include "Decoder/FFmpegDecoder/PacketTracker.h"

namespace {

// The frame length ends in the sixth byte (data[5]), so a shorter packet can't be parsed.
constexpr int kAdtsFixedHeaderBytes = 6;

}  // namespace

bool AdtsParser::ParseAdtsHeader(const uint8_t* data, AdtsHeader& header) const {
  if (data == nullptr) return false;
  if (data[0] != 0xFF || (data[1] & 0xF0) != 0xF0) return false;
  header.syncword = static_cast<uint16_t>((data[0] << 4) | (data[1] >> 4));
  header.protectionAbsent = data[1] & 0x01;
  // Example: data[2] = 0x50 and data[3] = 0x80 give object type 2, frequency index 4 and channel
  // configuration 2.
  header.objectType = static_cast<uint8_t>((data[2] >> 6) + 1);
  header.samplingFrequencyIndex = (data[2] >> 2) & 0x0F;
  header.channelConfiguration = static_cast<uint8_t>(((data[2] & 0x01) << 2) | (data[3] >> 6));
  // Thirteen bits spread over three bytes: 2 high, 8 middle, 3 low.
  header.frameLength = static_cast<uint16_t>(((data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5));
  return true;
}

// The leading :: picks the free function; without it this method would call itself without end.
int AdtsParser::AdtsSampleRate(uint8_t index) const { return ::AdtsSampleRate(index); }

bool AdtsParser::ProbeAdtsAudioParams(AVFormatContext* context, int streamIndex, int& channels,
                                      int& sampleRate) const {
  if (context == nullptr || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context->nb_streams) return false;
  const bool isAac = context->streams[streamIndex]->codecpar->codec_id == AV_CODEC_ID_AAC;
  TrackedPacket packet(AllocTrackedAVPacket("AdtsParser::ProbeAdtsAudioParams"));
  if (!packet) return false;
  while (av_read_frame(context, packet.get()) >= 0) {
    AdtsHeader header;
    const bool found = isAac && packet->stream_index == streamIndex && packet->size >= kAdtsFixedHeaderBytes &&
                       ParseAdtsHeader(packet->data, header);
    // The header was copied out by value, so the packet can be released before the result is used.
    av_packet_unref(packet.get());
    if (found) {
      channels = header.channelConfiguration;
      sampleRate = AdtsSampleRate(header.samplingFrequencyIndex);
      return true;
    }
  }
  return false;
}
