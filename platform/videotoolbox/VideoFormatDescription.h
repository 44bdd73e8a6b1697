#pragma once
// What a decompression session is made from: a codec type, the coded size and the codec's
// configuration records (the extensions). Immutable once made and shared by the sessions that
// use it, so any thread may read it.

#include <cstdint>
#include <memory>
#include <vector>

#include "videotoolbox/DecodeTypes.h"
#include "videotoolbox/DecoderSpecification.h"

class VideoFormatDescription {
 public:
  // A description of any codec type; whether a session can decode it is decided when the
  // session is made. width and height must be positive (else kInvalidArgument and null).
  // extensions may be null.
  static std::shared_ptr<const VideoFormatDescription> Create(uint32_t codecType, int width, int height,
                                                              const DecoderSpecification* extensions,
                                                              DecodeStatus* status = nullptr);

  // An HEVC ('hvc1') description from its parameter sets in the order VPS, SPS, PPS, for samples
  // whose NAL units carry big-endian length fields of nalUnitHeaderLength bytes (1, 2 or 4).
  // The size is read from the SPS. The sets are kept as an "hvcC" record in the extensions,
  // beside whatever extensions the caller gives. A missing, mistyped or undecodable set gives
  // null (kBadData); a bad length kInvalidArgument.
  static std::shared_ptr<const VideoFormatDescription> CreateFromHEVCParameterSets(
      const std::vector<std::vector<uint8_t>>& parameterSets, int nalUnitHeaderLength,
      const DecoderSpecification* extensions, DecodeStatus* status = nullptr);

  uint32_t CodecType() const { return codecType_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const DecoderSpecification& Extensions() const { return extensions_; }

  VideoFormatDescription(uint32_t codecType, int width, int height, DecoderSpecification extensions);

 private:
  uint32_t codecType_;
  int width_;
  int height_;
  DecoderSpecification extensions_;
};
