#pragma once
// Where an HDR export's light levels are written: the container's content light level (stream
// side data, which the MP4/MOV "clli" box and the Matroska Colour element are made from) and,
// for HEVC and AV1, the content light level in the stream itself (HEVC's SEI, AV1's metadata
// OBU), so that a remux to a container without such boxes (MPEG-TS, a raw stream) keeps them.
//
// The levels are known only once every picture is encoded, while the encoder writes its SEI at
// the start: x265 writes it with 0, 0 ("unknown" in CTA-861.3), SVT-AV1 (which writes nothing for
// a MaxCLL of 0) with a stand-in, and the mux replaces those values in the decoder configuration
// and in every key frame by the measured ones, so the stream and the container say the same.

#include <cstdint>
#include <string>
#include <vector>

#include "Encoder/Video/ContentLightMeter.h"

struct AVCodecParameters;
struct AVPacket;
struct AVStream;
class ColorParameter;
class Rational;

// The content light level side data of stream, replaced by levels.
void SetStreamContentLight(AVStream* stream, const ContentLightLevels& levels);

// Content light level SEI messages of HEVC NAL units in Annex B (start codes) set to levels;
// whether any was found. Units it cannot parse are left as they are.
bool RewriteHevcContentLightAnnexB(std::vector<uint8_t>& data, const ContentLightLevels& levels);
// The same in an hvcC decoder configuration record.
bool RewriteHevcContentLightHvcc(std::vector<uint8_t>& data, const ContentLightLevels& levels);
// The same in HEVC extradata of either form, and in an Annex B packet (its data replaced).
bool RewriteHevcContentLight(AVCodecParameters* parameters, const ContentLightLevels& levels);
bool RewriteHevcContentLight(AVPacket* packet, const ContentLightLevels& levels);

// The same for AV1: HDR_CLL metadata OBUs of a low-overhead OBU sequence (each with its size), an
// av1C record's configuration OBUs, a packet (into a writable copy of its data). Same-sized, so
// rewritten in place.
bool RewriteAv1ContentLight(uint8_t* data, size_t size, const ContentLightLevels& levels);
bool RewriteAv1ContentLight(AVCodecParameters* parameters, const ContentLightLevels& levels);
bool RewriteAv1ContentLight(AVPacket* packet, const ContentLightLevels& levels);

// A mastering display value (chromaticity or cd/m²) in the ten-thousandths the container's
// mastering display side data carries.
int MasteringTenThousandths(Rational& value);

// x265's "master-display" value for a mastering display: chromaticities in 1/50000, luminance in
// 1/10000 cd/m², from the same ten-thousandths the container's mastering display side data gets.
std::string X265MasteringDisplay(ColorParameter& display);

// SVT-AV1's "mastering-display" value: chromaticities and cd/m² as decimals, from the same
// ten-thousandths.
std::string SvtAv1MasteringDisplay(ColorParameter& display);
