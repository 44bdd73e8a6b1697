#include "videotoolbox/VideoFormatDescription.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <utility>

namespace {

constexpr int kNalVps = 32;
constexpr int kNalSps = 33;
constexpr int kNalPps = 34;

int NalType(const std::vector<uint8_t>& set) { return set.size() < 2 ? -1 : (set[0] >> 1) & 0x3F; }

// The first bytes of a NAL unit without its emulation-prevention bytes, enough to read the
// profile fields of an SPS.
std::vector<uint8_t> UnescapedHead(const std::vector<uint8_t>& nal, size_t count) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (size_t i = 0; i < nal.size() && out.size() < count; ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    out.push_back(nal[i]);
  }
  return out;
}

void PutBE16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// An "hvcC" record for the three sets. libavcodec reads only the length size and the arrays;
// the profile fields are copied from the SPS so that the record also reads right elsewhere,
// the rest carry their "unknown" values.
std::vector<uint8_t> HEVCConfigurationRecord(const std::vector<std::vector<uint8_t>>& sets, int nalLength) {
  std::vector<uint8_t> record(23, 0);
  record[0] = 1;
  // SPS: 2-byte NAL header, 1 byte of ids, then 12 bytes of general profile, tier and level.
  std::vector<uint8_t> sps = UnescapedHead(sets[1], 15);
  if (sps.size() == 15) std::memcpy(&record[1], &sps[3], 12);
  record[13] = 0xF0;
  record[15] = 0xFC;
  record[16] = 0xFC;
  record[17] = 0xF8;
  record[18] = 0xF8;
  record[21] = static_cast<uint8_t>(nalLength - 1);
  record[22] = static_cast<uint8_t>(sets.size());
  for (const std::vector<uint8_t>& set : sets) {
    record.push_back(static_cast<uint8_t>(0x80 | NalType(set)));  // complete array
    PutBE16(record, 1);
    PutBE16(record, set.size());
    record.insert(record.end(), set.begin(), set.end());
  }
  return record;
}

// Opens an HEVC decoder on the record to learn the picture size the SPS gives (0 x 0 when the
// decoder refuses the sets).
void ProbeHEVCSize(const std::vector<uint8_t>& record, int& width, int& height) {
  width = height = 0;
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  if (decoder == nullptr) return;
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  if (context == nullptr) return;
  context->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context->extradata != nullptr) {
    std::memcpy(context->extradata, record.data(), record.size());
    context->extradata_size = static_cast<int>(record.size());
    if (avcodec_open2(context, decoder, nullptr) == 0) {
      width = context->width;
      height = context->height;
    }
  }
  avcodec_free_context(&context);
}

}  // namespace

VideoFormatDescription::VideoFormatDescription(uint32_t codecType, int width, int height,
                                               DecoderSpecification extensions)
    : codecType_(codecType), width_(width), height_(height), extensions_(std::move(extensions)) {}

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::Create(uint32_t codecType, int width,
                                                                             int height,
                                                                             const DecoderSpecification* extensions,
                                                                             DecodeStatus* status) {
  if (width <= 0 || height <= 0) {
    if (status) *status = DecodeStatus::kInvalidArgument;
    return nullptr;
  }
  if (status) *status = DecodeStatus::kOk;
  return std::make_shared<const VideoFormatDescription>(codecType, width, height,
                                                        extensions ? *extensions : DecoderSpecification());
}

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::CreateFromHEVCParameterSets(
    const std::vector<std::vector<uint8_t>>& parameterSets, int nalUnitHeaderLength,
    const DecoderSpecification* extensions, DecodeStatus* status) {
  auto fail = [status](DecodeStatus why) {
    if (status) *status = why;
    return nullptr;
  };
  if (nalUnitHeaderLength != 1 && nalUnitHeaderLength != 2 && nalUnitHeaderLength != 4)
    return fail(DecodeStatus::kInvalidArgument);
  if (parameterSets.size() != 3 || NalType(parameterSets[0]) != kNalVps || NalType(parameterSets[1]) != kNalSps ||
      NalType(parameterSets[2]) != kNalPps)
    return fail(DecodeStatus::kBadData);
  for (const std::vector<uint8_t>& set : parameterSets)
    if (set.size() > 0xFFFF) return fail(DecodeStatus::kBadData);

  std::vector<uint8_t> record = HEVCConfigurationRecord(parameterSets, nalUnitHeaderLength);
  int width = 0;
  int height = 0;
  ProbeHEVCSize(record, width, height);
  if (width <= 0 || height <= 0) return fail(DecodeStatus::kBadData);

  DecoderSpecification merged = extensions ? *extensions : DecoderSpecification();
  merged.SetAtom("hvcC", std::move(record));
  if (status) *status = DecodeStatus::kOk;
  return std::make_shared<const VideoFormatDescription>(kCodecTypeHEVC, width, height, std::move(merged));
}
