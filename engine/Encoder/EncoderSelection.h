#pragma once
// The concrete libavcodec encoders behind the configuration's abstract choices: the video encoder
// names to try in order, the pixel format frames are handed over in, and the audio encoder with
// the sample format it is fed. FFmpeg enumerations travel as ints (AVPixelFormat, AVSampleFormat,
// AVCodecID) so that callers need no FFmpeg header.
//
// Threads: these only read the configuration and FFmpeg's encoder registry; any thread.

#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Encoder/EncoderEnums.h"
#include "OpenGL/ImagePixelFormat.h"

class EncoderConfig;
class IEncoderConfig;

// The hardware encoder of a device (NVENC, AMF, QSV, VideoToolbox) for a codec; null: none.
const char* HardwareEncoderName(VIDEO_CODEC codec, HW_ENCODE_DEVICE device);
// Most preferred first: the configured device's hardware encoder while hardware encoding is in
// use, then the codec's software encoders. Empty for an unknown codec.
std::vector<std::string> EncoderNameForCodec(EncoderConfig& config);
// The input format for the video encoder; hardware is whether the opened encoder is a hardware
// one (4:2:0 without alpha then goes semi-planar).
ImagePixelFormat EncoderImageFormat(EncoderConfig& config, bool hardware);
// EncoderImageFormat as an AVPixelFormat value.
int EncoderPixelFormat(EncoderConfig& config, bool hardware);
// The size the video encoder writes a picture of that size at: an encoder with subsampled chroma
// loses an odd last line or column. What a name or a row says of the output file.
PairF EncodedPictureSize(IEncoderConfig& config, const PairF& size);
// The libavcodec encoder name for the configured audio codec, with its AVSampleFormat written to
// sampleFormat; "" on failure (logged), sampleFormat then untouched or -1.
std::string AudioEncoderNameForCodec(EncoderConfig& config, int* sampleFormat);
// The AVCodecID of an audio codec; AV_CODEC_ID_NONE (0) for an unknown value.
int AudioCodecId(AUDIO_CODEC codec);
