#include "Decoder/FFmpegDecoder/Video/ToolBoxFormatDescription.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/pixdesc.h>
}

#include "Base/LogSink.h"
#include "videotoolbox/DecodeTypes.h"

namespace {

struct Span {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The last parameter set of the given NAL header byte: a byte equal to header whose byte two
// places earlier is 0, the byte just before it giving the length (as it does in avcC and hvcC
// records). A set whose length runs past the end, or shorter than minSize, is not taken.
Span FindLastParameterSet(const uint8_t* data, size_t size, uint8_t header, size_t minSize) {
  Span found;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] != header || data[i - 2] != 0) continue;
    size_t length = data[i - 1];
    if (length < minSize || length > size - i) continue;
    found = {data + i, length};
  }
  return found;
}

void AppendEscaped(std::vector<uint8_t>& record, const Span& set) {
  size_t escaped = escape_ps(nullptr, set.data, set.size);
  record.push_back(static_cast<uint8_t>(escaped >> 8));
  record.push_back(static_cast<uint8_t>(escaped));
  size_t at = record.size();
  record.resize(at + escaped);
  escape_ps(record.data() + at, set.data, set.size);
}

}  // namespace

std::unique_ptr<DecoderSpecification> ExtensionsFromAsset(const std::string& /*path*/, bool /*requireHardware*/) {
  return nullptr;
}

std::unique_ptr<DecoderSpecification> DecoderSpecificationWithAtom(const std::string& atomKey,
                                                                   std::vector<uint8_t> data) {
  auto decoderSpec = std::make_unique<DecoderSpecification>();
  decoderSpec->requireHardware = true;
  decoderSpec->enableHardware = true;
  decoderSpec->SetAtom(atomKey, std::move(data));
  return decoderSpec;
}

std::unique_ptr<DecoderSpecification> CreateDescriptionInfoForH264(const AVCodecParameters* parameters) {
  if (parameters == nullptr || parameters->extradata == nullptr || parameters->extradata_size <= 0) return nullptr;
  const uint8_t* extradata = parameters->extradata;
  size_t size = static_cast<size_t>(parameters->extradata_size);
  // The record copies profile, compatibility and level from SPS bytes 1 to 3, so a shorter
  // match (such as the start code's 0x01 read as a length) cannot be an SPS.
  Span sps = FindLastParameterSet(extradata, size, 0x67, 4);
  Span pps = FindLastParameterSet(extradata, size, 0x68, 0);

  std::vector<uint8_t> record;
  if (sps.data != nullptr && pps.data != nullptr) {
    record = {1, sps.data[1], sps.data[2], sps.data[3], 0xFF, 0xE1};
    AppendEscaped(record, sps);
    record.push_back(1);
    AppendEscaped(record, pps);
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "could not find SPS and PPS, use data directly.");
    record.assign(extradata, extradata + size);
  }
  return DecoderSpecificationWithAtom("avcC", std::move(record));
}

size_t escape_ps(uint8_t* destination, const uint8_t* src, size_t length) {
  size_t out = 0;
  int zeros = 0;
  for (size_t i = 0; i < length; ++i) {
    // The sets come from extradata, where they are NAL units already escaped: a 0x03 after two
    // zeros is such an escape and stays single. Escaping it again would add a byte to the set.
    if (zeros == 2 && src[i] < 3) {
      if (destination) destination[out] = 3;
      ++out;
      zeros = 0;
    }
    if (destination) destination[out] = src[i];
    ++out;
    zeros = src[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

int VPXChromaSubsampling(int pixelFormat, int chromaLocation) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  if (descriptor == nullptr) return -1;
  if (descriptor->log2_chroma_w == 1 && descriptor->log2_chroma_h == 1)
    return chromaLocation == AVCHROMA_LOC_LEFT ? 0 : 1;
  if (descriptor->log2_chroma_w == 1 && descriptor->log2_chroma_h == 0) return 2;
  if (descriptor->log2_chroma_w == 0 && descriptor->log2_chroma_h == 0) return 3;
  return -1;
}

std::unique_ptr<DecoderSpecification> CreateVPCCDescription(const AVCodecParameters* parameters) {
  if (parameters == nullptr) return nullptr;
  int subsampling = VPXChromaSubsampling(parameters->format, parameters->chroma_location);
  if (subsampling < 0) return nullptr;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format));
  int bitDepth = descriptor->comp[0].depth;
  std::vector<uint8_t> record = {
      1,
      0,
      0,
      0,
      static_cast<uint8_t>(parameters->profile),
      static_cast<uint8_t>(parameters->level),
      static_cast<uint8_t>(bitDepth << 4 | subsampling << 1 | (parameters->color_range == AVCOL_RANGE_JPEG ? 1 : 0)),
      static_cast<uint8_t>(parameters->color_primaries),
      static_cast<uint8_t>(parameters->color_trc),
      static_cast<uint8_t>(parameters->color_space),
      0,
      0,
  };
  return DecoderSpecificationWithAtom("vpcC", std::move(record));
}

std::shared_ptr<const VideoFormatDescription> CreateHEVCFormatDescription(const AVCodecParameters* parameters,
                                                                          int outputWidth, int outputHeight) {
  if (parameters == nullptr) return nullptr;
  std::unique_ptr<DecoderSpecification> extensions;
  if (outputWidth != -1 && outputHeight != -1 && outputWidth < parameters->width &&
      outputHeight < parameters->height) {
    extensions = std::make_unique<DecoderSpecification>();
    AddReducedResolution(*extensions, outputWidth, outputHeight);
  }
  if (parameters->extradata == nullptr || parameters->extradata_size <= 0) return nullptr;
  const uint8_t* extradata = parameters->extradata;
  size_t size = static_cast<size_t>(parameters->extradata_size);
  Span vps = FindLastParameterSet(extradata, size, 0x40, 0);
  Span sps = FindLastParameterSet(extradata, size, 0x42, 0);
  Span pps = FindLastParameterSet(extradata, size, 0x44, 0);
  if (vps.data == nullptr || sps.data == nullptr || pps.data == nullptr) return nullptr;
  std::vector<std::vector<uint8_t>> sets = {
      {vps.data, vps.data + vps.size},
      {sps.data, sps.data + sps.size},
      {pps.data, pps.data + pps.size},
  };
  return VideoFormatDescription::CreateFromHEVCParameterSets(sets, 4, extensions.get());
}

void AddReducedResolution(DecoderSpecification& decoderSpec, int width, int height) {
  decoderSpec.SetReducedResolution(width, height);
}

void LogDecompressError(int32_t status) {
  LogPrint(LOG_WARN, __FILE__, __LINE__, "Decompressed error: %s (status %d)",
           DecodeStatusText(static_cast<DecodeStatus>(status)), status);
}

const char* FourCCString(uint32_t code) {
  // Per thread: the decoder thread and the mapping thread both format codes for their logs.
  thread_local char text[5];
  text[0] = static_cast<char>(code >> 24);
  text[1] = static_cast<char>(code >> 16);
  text[2] = static_cast<char>(code >> 8);
  text[3] = static_cast<char>(code);
  text[4] = '\0';
  return text;
}
