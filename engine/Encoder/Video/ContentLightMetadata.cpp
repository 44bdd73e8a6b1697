#include "Encoder/Video/ContentLightMetadata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "Base/ValueKey.h"
#include "Decoder/ColorParameter.h"

namespace {

constexpr int kPrefixSei = 39;
constexpr int kContentLightLevelInfo = 144;

// The payload of a NAL unit (after its two-byte header) without emulation prevention bytes.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

void AppendEscaped(const std::vector<uint8_t>& rbsp, std::vector<uint8_t>& out) {
  int zeros = 0;
  for (uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
}

// Sets the content light level messages of one prefix SEI unit (header included, no start
// code); whether the unit held one. A unit that does not parse is left alone.
bool RewriteUnit(std::vector<uint8_t>& unit, const ContentLightLevels& levels) {
  if (unit.size() < 3 || ((unit[0] >> 1) & 0x3F) != kPrefixSei) return false;
  std::vector<uint8_t> rbsp = Unescape(unit.data() + 2, unit.size() - 2);
  bool found = false;
  size_t at = 0;
  // Messages up to the trailing bits (a last byte 0x80).
  while (at + 1 < rbsp.size()) {
    int type = 0;
    while (at < rbsp.size() && rbsp[at] == 0xFF) type += rbsp[at++];
    if (at >= rbsp.size()) return false;
    type += rbsp[at++];
    size_t size = 0;
    while (at < rbsp.size() && rbsp[at] == 0xFF) size += rbsp[at++];
    if (at >= rbsp.size()) return false;
    size += rbsp[at++];
    if (size > rbsp.size() - at) return false;
    if (type == kContentLightLevelInfo && size == 4) {
      const int cll = std::clamp(levels.maxCll, 0, 65535);
      const int fall = std::clamp(levels.maxFall, 0, 65535);
      rbsp[at] = static_cast<uint8_t>(cll >> 8);
      rbsp[at + 1] = static_cast<uint8_t>(cll & 0xFF);
      rbsp[at + 2] = static_cast<uint8_t>(fall >> 8);
      rbsp[at + 3] = static_cast<uint8_t>(fall & 0xFF);
      found = true;
    }
    at += size;
  }
  if (!found) return false;
  std::vector<uint8_t> rebuilt(unit.begin(), unit.begin() + 2);
  AppendEscaped(rbsp, rebuilt);
  unit = std::move(rebuilt);
  return true;
}

// Position of the next 00 00 01 at or after from; size when there is none.
size_t NextStartCode(const std::vector<uint8_t>& data, size_t from) {
  for (size_t i = from; i + 3 <= data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return data.size();
}

bool IsAnnexB(const uint8_t* data, size_t size) {
  return size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1));
}

uint16_t ReadBe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

void AppendBe16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// An unsigned LEB128 value of at most eight bytes (as AV1 allows) at data[at], at moved past it;
// false when it runs off the end.
bool ReadLeb128(const uint8_t* data, size_t size, size_t& at, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 8; ++i) {
    if (at >= size) return false;
    const uint8_t byte = data[at++];
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

constexpr int kObuMetadata = 5;
constexpr uint64_t kMetadataHdrCll = 1;

}  // namespace

bool RewriteAv1ContentLight(uint8_t* data, size_t size, const ContentLightLevels& levels) {
  bool found = false;
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at];
    const int type = (header >> 3) & 0x0F;
    const bool extension = (header & 0x04) != 0;
    // Without a size field the unit runs to the end of the data; such a stream is not ours.
    if ((header & 0x80) != 0 || (header & 0x02) == 0) return found;
    at += extension ? 2 : 1;
    uint64_t length = 0;
    if (!ReadLeb128(data, size, at, length) || length > size - at) return found;
    const size_t end = at + static_cast<size_t>(length);
    if (type == kObuMetadata) {
      size_t payload = at;
      uint64_t metadataType = 0;
      // max_cll and max_fall, 16 bits each, big-endian.
      if (ReadLeb128(data, end, payload, metadataType) && metadataType == kMetadataHdrCll && end - payload >= 4) {
        const int cll = std::clamp(levels.maxCll, 0, 65535);
        const int fall = std::clamp(levels.maxFall, 0, 65535);
        data[payload] = static_cast<uint8_t>(cll >> 8);
        data[payload + 1] = static_cast<uint8_t>(cll & 0xFF);
        data[payload + 2] = static_cast<uint8_t>(fall >> 8);
        data[payload + 3] = static_cast<uint8_t>(fall & 0xFF);
        found = true;
      }
    }
    at = end;
  }
  return found;
}

bool RewriteAv1ContentLight(AVCodecParameters* parameters, const ContentLightLevels& levels) {
  // An av1C record: four bytes, then the configuration OBUs.
  constexpr int kAv1cHeader = 4;
  if (parameters == nullptr || parameters->codec_id != AV_CODEC_ID_AV1 || parameters->extradata == nullptr ||
      parameters->extradata_size <= kAv1cHeader || (parameters->extradata[0] & 0x80) == 0)
    return false;
  return RewriteAv1ContentLight(parameters->extradata + kAv1cHeader,
                                static_cast<size_t>(parameters->extradata_size - kAv1cHeader), levels);
}

bool RewriteAv1ContentLight(AVPacket* packet, const ContentLightLevels& levels) {
  if (packet == nullptr || packet->data == nullptr || packet->size <= 0) return false;
  std::vector<uint8_t> data(packet->data, packet->data + packet->size);
  if (!RewriteAv1ContentLight(data.data(), data.size(), levels)) return false;
  // The packet's buffer may be shared with another reference: the levels go into a copy.
  if (av_packet_make_writable(packet) < 0) return false;
  std::memcpy(packet->data, data.data(), data.size());
  return true;
}

std::string SvtAv1MasteringDisplay(ColorParameter& display) {
  auto value = [](Rational& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", MasteringTenThousandths(v) / 10000.0);
    return std::string(text);
  };
  auto chromaticity = [&](Rational& x, Rational& y) { return "(" + value(x) + "," + value(y) + ")"; };
  return "G" + chromaticity(display.PrimaryGreenX(), display.PrimaryGreenY()) + "B" +
         chromaticity(display.PrimaryBlueX(), display.PrimaryBlueY()) + "R" +
         chromaticity(display.PrimaryRedX(), display.PrimaryRedY()) + "WP" +
         chromaticity(display.WhitePointX(), display.WhitePointY()) + "L(" + value(display.MaxLuminance()) + "," +
         value(display.MinLuminance()) + ")";
}

int MasteringTenThousandths(Rational& value) { return (value.ToValueKey() * 10000.0).ToInt(); }

void SetStreamContentLight(AVStream* stream, const ContentLightLevels& levels) {
  if (stream == nullptr) return;
  size_t size = 0;
  AVContentLightMetadata* light = av_content_light_metadata_alloc(&size);
  if (light == nullptr) return;
  light->MaxCLL = static_cast<unsigned>(std::clamp(levels.maxCll, 0, 65535));
  light->MaxFALL = static_cast<unsigned>(std::clamp(levels.maxFall, 0, 65535));
  // Replaces side data of the same type; on failure the stream keeps what it had.
  if (av_stream_add_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, reinterpret_cast<uint8_t*>(light), size) < 0)
    av_free(light);
}

bool RewriteHevcContentLightAnnexB(std::vector<uint8_t>& data, const ContentLightLevels& levels) {
  size_t start = NextStartCode(data, 0);
  if (start >= data.size()) return false;
  std::vector<uint8_t> out(data.begin(), data.begin() + static_cast<ptrdiff_t>(start));
  bool found = false;
  while (start < data.size()) {
    const size_t begin = start + 3;
    const size_t next = NextStartCode(data, begin);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;  // the leading zero of a four-byte start code
    std::vector<uint8_t> unit(data.begin() + static_cast<ptrdiff_t>(begin), data.begin() + static_cast<ptrdiff_t>(end));
    found = RewriteUnit(unit, levels) || found;
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(start), data.begin() + static_cast<ptrdiff_t>(begin));
    out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), next - end, 0);
    start = next;
  }
  if (found) data = std::move(out);
  return found;
}

bool RewriteHevcContentLightHvcc(std::vector<uint8_t>& data, const ContentLightLevels& levels) {
  constexpr size_t kHeader = 22;
  if (data.size() < kHeader + 1 || data[0] != 1) return false;
  std::vector<uint8_t> out(data.begin(), data.begin() + kHeader + 1);
  size_t at = kHeader + 1;
  bool found = false;
  for (int array = 0; array < data[kHeader]; ++array) {
    if (at + 3 > data.size()) return false;
    const size_t count = ReadBe16(&data[at + 1]);
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + 3));
    at += 3;
    for (size_t n = 0; n < count; ++n) {
      if (at + 2 > data.size()) return false;
      const size_t length = ReadBe16(&data[at]);
      at += 2;
      if (length > data.size() - at) return false;
      std::vector<uint8_t> unit(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + length));
      at += length;
      found = RewriteUnit(unit, levels) || found;
      if (unit.size() > 0xFFFF) return false;
      AppendBe16(out, unit.size());
      out.insert(out.end(), unit.begin(), unit.end());
    }
  }
  out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at), data.end());
  if (found) data = std::move(out);
  return found;
}

bool RewriteHevcContentLight(AVCodecParameters* parameters, const ContentLightLevels& levels) {
  if (parameters == nullptr || parameters->codec_id != AV_CODEC_ID_HEVC || parameters->extradata == nullptr ||
      parameters->extradata_size < 1)
    return false;
  std::vector<uint8_t> data(parameters->extradata, parameters->extradata + parameters->extradata_size);
  const bool found = IsAnnexB(data.data(), data.size()) ? RewriteHevcContentLightAnnexB(data, levels)
                                                         : RewriteHevcContentLightHvcc(data, levels);
  if (!found) return false;
  auto* extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (extradata == nullptr) return false;
  std::memcpy(extradata, data.data(), data.size());
  av_freep(&parameters->extradata);
  parameters->extradata = extradata;
  parameters->extradata_size = static_cast<int>(data.size());
  return true;
}

bool RewriteHevcContentLight(AVPacket* packet, const ContentLightLevels& levels) {
  if (packet == nullptr || packet->data == nullptr || !IsAnnexB(packet->data, static_cast<size_t>(packet->size)))
    return false;
  std::vector<uint8_t> data(packet->data, packet->data + packet->size);
  if (!RewriteHevcContentLightAnnexB(data, levels)) return false;
  AVBufferRef* buffer = av_buffer_alloc(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  if (buffer == nullptr) return false;
  std::memcpy(buffer->data, data.data(), data.size());
  std::memset(buffer->data + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
  av_buffer_unref(&packet->buf);
  packet->buf = buffer;
  packet->data = buffer->data;
  packet->size = static_cast<int>(data.size());
  return true;
}

std::string X265MasteringDisplay(ColorParameter& display) {
  auto chromaticity = [](Rational& x, Rational& y) {
    return "(" + std::to_string(MasteringTenThousandths(x) * 5) + "," + std::to_string(MasteringTenThousandths(y) * 5) + ")";
  };
  return "G" + chromaticity(display.PrimaryGreenX(), display.PrimaryGreenY()) + "B" +
         chromaticity(display.PrimaryBlueX(), display.PrimaryBlueY()) + "R" +
         chromaticity(display.PrimaryRedX(), display.PrimaryRedY()) + "WP" +
         chromaticity(display.WhitePointX(), display.WhitePointY()) + "L(" +
         std::to_string(MasteringTenThousandths(display.MaxLuminance())) + "," +
         std::to_string(MasteringTenThousandths(display.MinLuminance())) + ")";
}
