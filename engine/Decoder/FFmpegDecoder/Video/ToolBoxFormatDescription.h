#pragma once
// What the hardware decoder hands the decompression-session layer for a stream: a decoder
// setup record carrying the codec's configuration record (avcC for H.264, vpcC for VP9) or,
// for HEVC, a format description made from the parameter sets; plus its error log line and a
// printable form of four-character codes.
//
// Threads: any; nothing here keeps state, except FourCCString's per-thread buffer.
// Errors: every builder answers null instead of failing loudly; the caller decides what that
// means.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "videotoolbox/DecoderSpecification.h"
#include "videotoolbox/VideoFormatDescription.h"

struct AVCodecParameters;

// The file's own format extensions read through the platform's media framework. There is none
// to read here, so this answers null and the record routes below apply.
std::unique_ptr<DecoderSpecification> ExtensionsFromAsset(const std::string& path, bool requireHardware);

// A setup record that asks for (and requires) a hardware decoder and carries data under
// atomKey.
std::unique_ptr<DecoderSpecification> DecoderSpecificationWithAtom(const std::string& atomKey,
                                                                   std::vector<uint8_t> data);

// An "avcC" setup record from the stream's extradata (its SPS and PPS, or the extradata as it
// is when they cannot be found); null without extradata.
std::unique_ptr<DecoderSpecification> CreateDescriptionInfoForH264(const AVCodecParameters* parameters);

// H.264 emulation prevention: writes src with 0x03 inserted after every 0x00 0x00 that a byte of
// 0 to 2 follows, and gives the escaped length. A 0x03 after two zeros is taken as an escape
// already there and kept as it is. With a null destination it only counts; the
// destination must hold the counted length.
size_t escape_ps(uint8_t* destination, const uint8_t* src, size_t length);

// A "vpcC" setup record (12 bytes) from the codec parameters; null when the chroma
// subsampling has no VP9 code.
std::unique_ptr<DecoderSpecification> CreateVPCCDescription(const AVCodecParameters* parameters);

// The VP9 chroma subsampling code of an AVPixelFormat: 0 (4:2:0 left-sited), 1 (4:2:0 otherwise),
// 2 (4:2:2), 3 (4:4:4), or -1.
int VPXChromaSubsampling(int pixelFormat, int chromaLocation);

// An HEVC description from the VPS, SPS and PPS in the extradata, asking for reduced-resolution
// decoding when the output size (-1 for none) is smaller both ways; null when a set is missing
// or the layer refuses them.
std::shared_ptr<const VideoFormatDescription> CreateHEVCFormatDescription(const AVCodecParameters* parameters,
                                                                          int outputWidth, int outputHeight);

// Asks for decoding at width x height.
void AddReducedResolution(DecoderSpecification& decoderSpec, int width, int height);

// Logs a failed sample's status.
void LogDecompressError(int32_t status);

// The four characters of code, most significant byte first, in a buffer of the calling thread
// that the next call overwrites. For log lines.
const char* FourCCString(uint32_t code);
