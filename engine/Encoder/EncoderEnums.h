#pragma once
// The export choices as plain integer enumerations, with their display names, parsers, file
// extensions and the HDR-capable lists. The numbers are stored in export configurations, stored
// settings and resume fingerprints, so they never change (gaps included). A parser answers -1
// (the bitrate-mode parser 0, VBR) for a name it does not know; names are matched whole, ASCII
// case ignored, nothing trimmed.
//
// Threads: free functions over constant tables; any thread may call them.

#include <cstdint>
#include <string>
#include <vector>

// Below 50 video containers, 50 to 99 animated images, 100 and above audio only.
enum MEDIA_FORMAT : int32_t {
  MEDIA_FORMAT_MP4 = 0,
  MEDIA_FORMAT_MKV = 1,
  MEDIA_FORMAT_MOV = 2,
  MEDIA_FORMAT_WEBM = 3,
  MEDIA_FORMAT_GIF = 50,
  MEDIA_FORMAT_WEBP = 51,
  MEDIA_FORMAT_APNG = 52,
  MEDIA_FORMAT_AVIF = 53,
  MEDIA_FORMAT_MP3 = 100,
  MEDIA_FORMAT_M4A = 101,
  MEDIA_FORMAT_WAV = 102,
  MEDIA_FORMAT_FLAC = 103,
  MEDIA_FORMAT_OPUS = 104,
};

enum VIDEO_CODEC : int32_t {
  VIDEO_CODEC_H264 = 0,
  VIDEO_CODEC_H265 = 1,
  VIDEO_CODEC_AV1 = 2,
  VIDEO_CODEC_PRORES = 3,
  VIDEO_CODEC_VP9 = 4,
  VIDEO_CODEC_GIF = 5,
  VIDEO_CODEC_WEBP = 6,
  VIDEO_CODEC_PNG = 7,
};

enum BITRATE_MODE : int32_t {
  BITRATE_MODE_VBR = 0,
  BITRATE_MODE_CBR = 1,
  BITRATE_MODE_ABR = 2,
};

enum AUDIO_CODEC : int32_t {
  AUDIO_CODEC_MP3 = 0,
  AUDIO_CODEC_AAC = 1,
  AUDIO_CODEC_WAV = 2,
  AUDIO_CODEC_FLAC = 3,
  AUDIO_CODEC_OPUS = 4,
  AUDIO_CODEC_ALAC = 5,
  AUDIO_CODEC_AC3 = 6,
};

enum EXPORT_CHROMA_FORMAT : int32_t {
  EXPORT_CHROMA_420 = 0,
  EXPORT_CHROMA_422 = 1,
  EXPORT_CHROMA_444 = 2,
};

// 0 is the fastest, 4 the smallest file.
enum PNG_COMPRESSION_LEVEL : int32_t {
  PNG_COMPRESSION_LEVEL_0 = 0,
  PNG_COMPRESSION_LEVEL_1 = 1,
  PNG_COMPRESSION_LEVEL_2 = 2,
  PNG_COMPRESSION_LEVEL_3 = 3,
  PNG_COMPRESSION_LEVEL_4 = 4,
};

enum HW_ENCODE_DEVICE : int32_t {
  HW_DEVICE_NONE = 0,
  HW_DEVICE_NVENC = 1,
  HW_DEVICE_AMF = 2,
  HW_DEVICE_QSV = 3,
  HW_DEVICE_VIDEOTOOLBOX = 4,
};

// Channel layouts are FFmpeg channel masks held in an int; these are the named ones (the same
// values as FFmpeg's AV_CH_LAYOUT_* constants; 5.0 and 5.1 are the back-speaker variants).
constexpr int kChannelLayoutMono = 0x4;
constexpr int kChannelLayoutStereo = 0x3;
constexpr int kChannelLayout2Point1 = 0xB;
constexpr int kChannelLayoutSurround = 0x7;
constexpr int kChannelLayout4Point0 = 0x107;
constexpr int kChannelLayout4Point1 = 0x10F;
constexpr int kChannelLayout5Point0Back = 0x37;
constexpr int kChannelLayout5Point1Back = 0x3F;
constexpr int kChannelLayout7Point1 = 0x63F;

// Names are static texts; an unknown value gives "" (never null).
const char* MediaFormatName(MEDIA_FORMAT format);
MEDIA_FORMAT MediaFormatFromName(const std::string& name);
// With its leading dot; APNG is ".png"; ".bin" for an unknown value.
const char* MediaFormatExtension(MEDIA_FORMAT format);
const char* VideoCodecName(VIDEO_CODEC codec);
// Also takes "WebP Anim" and "PNG Anim".
VIDEO_CODEC VideoCodecFromName(const std::string& name);
const char* BitrateModeName(BITRATE_MODE mode);
// VBR (0) for an unknown name.
BITRATE_MODE BitrateModeFromName(const std::string& name);
const char* AudioCodecName(AUDIO_CODEC codec);
AUDIO_CODEC AudioCodecFromName(const std::string& name);
const char* ChannelLayoutName(int channelLayout);
int ChannelLayoutFromName(const std::string& name);

// Whether a container value is GIF, and whether it is an audio-only container (100 and above).
bool IsGifFormat(MEDIA_FORMAT format);
bool IsAudioOnlyFormat(MEDIA_FORMAT format);

// Fresh copies of the constant lists, in their fixed order.
std::vector<MEDIA_FORMAT> HdrMediaFormats();
std::vector<VIDEO_CODEC> HdrVideoCodecs();
