/*
 * Answers which values an export option may take, as lookups from a container or codec to a
 * constant list. The dependencies form a chain: the container decides the codecs, and the codec
 * decides chroma, sample rates, bitrates, layouts and levels. The EncoderConfig methods at the end
 * feed the current container or codec into the free functions, so a list fetched before a change
 * of either describes the old choice. Lists are handed out by reference, so each one has static
 * storage.
 */
#include "Encoder/EncoderOptionTables.h"

#include "Base/LogSink.h"
#include "Encoder/EncoderConfig.h"

namespace {

// The shared answer for integer options a codec does not have. It must be a lasting object, since
// returning a temporary vector by reference would dangle.
const std::vector<int> kNone;

// Handles 10, 8 and 2 only; any other argument gets the 0 to 2 list. A new range needs its own
// vector and its own branch.
const std::vector<int>& ZeroTo(int last) {
  static const std::vector<int> zeroToTen{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  static const std::vector<int> zeroToEight{0, 1, 2, 3, 4, 5, 6, 7, 8};
  static const std::vector<int> zeroToTwo{0, 1, 2};
  return last == 10 ? zeroToTen : last == 8 ? zeroToEight : zeroToTwo;
}

const std::vector<int>& MultiChannelLayouts() {
  // The entries are channel masks, so they do not rise numerically: mono is 0x4 and comes before
  // stereo, 0x3. The 2.1 and 4.1 layouts have names but are not offered here.
  static const std::vector<int> list{kChannelLayoutMono,      kChannelLayoutStereo,     kChannelLayoutSurround,
                                     kChannelLayout4Point0,   kChannelLayout5Point0Back, kChannelLayout5Point1Back,
                                     kChannelLayout7Point1};
  return list;
}

const std::vector<int>& MonoStereo() {
  static const std::vector<int> list{kChannelLayoutMono, kChannelLayoutStereo};
  return list;
}

}  // namespace

const std::vector<MEDIA_FORMAT>& VideoMediaFormatList() {
  // A container absent from this list can still have codec rows below, as WebM does.
  static const std::vector<MEDIA_FORMAT> list{MEDIA_FORMAT_MP4, MEDIA_FORMAT_MKV, MEDIA_FORMAT_MOV};
  return list;
}

const std::vector<MEDIA_FORMAT>& AudioMediaFormatList() {
  static const std::vector<MEDIA_FORMAT> list{MEDIA_FORMAT_MP3, MEDIA_FORMAT_M4A, MEDIA_FORMAT_WAV,
                                              MEDIA_FORMAT_FLAC, MEDIA_FORMAT_OPUS};
  return list;
}

// The first entry is not always the default: MKV shares MP4's list, which starts with H.264, while
// DefaultVideoCodecForFormat picks H.265 for it. Keep every default inside its container's list
// when editing either one. Audio-only containers and unknown values get the empty list.
const std::vector<VIDEO_CODEC>& VideoCodecListForFormat(MEDIA_FORMAT format) {
  static const std::vector<VIDEO_CODEC> mp4{VIDEO_CODEC_H264, VIDEO_CODEC_H265, VIDEO_CODEC_AV1};
  static const std::vector<VIDEO_CODEC> mov{VIDEO_CODEC_PRORES, VIDEO_CODEC_H264, VIDEO_CODEC_H265};
  static const std::vector<VIDEO_CODEC> webm{VIDEO_CODEC_VP9, VIDEO_CODEC_AV1};
  static const std::vector<VIDEO_CODEC> gif{VIDEO_CODEC_GIF};
  static const std::vector<VIDEO_CODEC> webp{VIDEO_CODEC_WEBP};
  static const std::vector<VIDEO_CODEC> png{VIDEO_CODEC_PNG};
  static const std::vector<VIDEO_CODEC> av1{VIDEO_CODEC_AV1};
  static const std::vector<VIDEO_CODEC> none;
  switch (format) {
    case MEDIA_FORMAT_MP4:
    case MEDIA_FORMAT_MKV: return mp4;
    case MEDIA_FORMAT_MOV: return mov;
    case MEDIA_FORMAT_WEBM: return webm;
    case MEDIA_FORMAT_GIF: return gif;
    case MEDIA_FORMAT_WEBP: return webp;
    case MEDIA_FORMAT_APNG: return png;
    case MEDIA_FORMAT_AVIF: return av1;
    default: return none;
  }
}

// Here the first entry is also what DefaultAudioCodecForFormat returns for each container that has
// a list, so the two need to change together. AC3 is offered in MKV alone. Animated image
// containers and unknown values get the empty list, matching their default of -1.
const std::vector<AUDIO_CODEC>& AudioCodecListForFormat(MEDIA_FORMAT format) {
  static const std::vector<AUDIO_CODEC> mp4{AUDIO_CODEC_AAC, AUDIO_CODEC_MP3};
  static const std::vector<AUDIO_CODEC> mkv{AUDIO_CODEC_AAC, AUDIO_CODEC_AC3, AUDIO_CODEC_MP3};
  static const std::vector<AUDIO_CODEC> opus{AUDIO_CODEC_OPUS};
  static const std::vector<AUDIO_CODEC> mp3{AUDIO_CODEC_MP3};
  static const std::vector<AUDIO_CODEC> aac{AUDIO_CODEC_AAC};
  static const std::vector<AUDIO_CODEC> wav{AUDIO_CODEC_WAV};
  static const std::vector<AUDIO_CODEC> flac{AUDIO_CODEC_FLAC};
  static const std::vector<AUDIO_CODEC> none;
  switch (format) {
    case MEDIA_FORMAT_MP4:
    case MEDIA_FORMAT_MOV: return mp4;
    case MEDIA_FORMAT_MKV: return mkv;
    case MEDIA_FORMAT_WEBM:
    case MEDIA_FORMAT_OPUS: return opus;
    case MEDIA_FORMAT_MP3: return mp3;
    case MEDIA_FORMAT_M4A: return aac;
    case MEDIA_FORMAT_WAV: return wav;
    case MEDIA_FORMAT_FLAC: return flac;
    default: return none;
  }
}

const std::vector<EXPORT_CHROMA_FORMAT>& ChromaFormatListForCodec(VIDEO_CODEC codec) {
  static const std::vector<EXPORT_CHROMA_FORMAT> prores{EXPORT_CHROMA_422, EXPORT_CHROMA_444};
  static const std::vector<EXPORT_CHROMA_FORMAT> all{EXPORT_CHROMA_420, EXPORT_CHROMA_422, EXPORT_CHROMA_444};
  // ProRes has no 4:2:0 form, so it alone gets the shorter list. Every other value, even one that
  // is no codec, gets all three.
  return codec == VIDEO_CODEC_PRORES ? prores : all;
}

const std::vector<int>& VideoQualityList() {
  // These levels index rows 1 to 5 of the speed preset tables; row 0 there belongs to the separate
  // "best" switch and so is not a level here.
  static const std::vector<int> list{1, 2, 3, 4, 5};
  return list;
}

const std::vector<PNG_COMPRESSION_LEVEL>& PngCompressionList() {
  static const std::vector<PNG_COMPRESSION_LEVEL> list{PNG_COMPRESSION_LEVEL_0, PNG_COMPRESSION_LEVEL_1,
                                                       PNG_COMPRESSION_LEVEL_2, PNG_COMPRESSION_LEVEL_3,
                                                       PNG_COMPRESSION_LEVEL_4};
  return list;
}

// Rates are in Hz. The lists differ enough that a codec change can strand the current rate: 44100
// is valid for AAC but is not in the Opus list, so the rate has to be checked again after the
// codec changes.
const std::vector<int>& SampleRateListForCodec(AUDIO_CODEC codec) {
  static const std::vector<int> from16k{16000, 32000, 44100, 48000};
  static const std::vector<int> from8k{8000, 16000, 32000, 44100, 48000};
  static const std::vector<int> opus{16000, 24000, 48000};
  static const std::vector<int> ac3{32000, 44100, 48000};
  switch (codec) {
    case AUDIO_CODEC_MP3:
    case AUDIO_CODEC_AAC: return from16k;
    case AUDIO_CODEC_WAV:
    case AUDIO_CODEC_FLAC:
    case AUDIO_CODEC_ALAC: return from8k;
    case AUDIO_CODEC_OPUS: return opus;
    case AUDIO_CODEC_AC3: return ac3;
    default: return kNone;
  }
}

// Bitrates are in bits per second, so 192000 is 192 kbit/s. The two codecs with a list here are
// the ones without a quality or compression list. AAC and Opus are steered by quality, FLAC and
// ALAC by compression level, and WAV has none of the three.
const std::vector<int>& AudioBitrateListForCodec(AUDIO_CODEC codec) {
  static const std::vector<int> mp3{96000, 128000, 160000, 192000, 256000, 320000};
  static const std::vector<int> ac3{96000, 128000, 192000, 256000, 320000, 384000, 448000, 640000};
  if (codec == AUDIO_CODEC_MP3) return mp3;
  if (codec == AUDIO_CODEC_AC3) return ac3;
  return kNone;
}

const std::vector<int>& ChannelLayoutListForCodec(AUDIO_CODEC codec) {
  // AC3 carries at most 5.1, so it cannot share the common list, which goes up to 7.1.
  static const std::vector<int> ac3{kChannelLayoutMono, kChannelLayoutStereo, kChannelLayoutSurround,
                                    kChannelLayout5Point1Back};
  switch (codec) {
    case AUDIO_CODEC_AAC:
    case AUDIO_CODEC_WAV:
    case AUDIO_CODEC_FLAC:
    case AUDIO_CODEC_OPUS:
    case AUDIO_CODEC_ALAC: return MultiChannelLayouts();
    case AUDIO_CODEC_AC3: return ac3;
    default: return MonoStereo();  // MP3 and no codec alike
  }
}

// The range depends on the codec: FLAC takes 0 to 8 and ALAC 0 to 2, so a FLAC level of 5 is off
// the list after a switch to ALAC.
const std::vector<int>& CompressionLevelListForCodec(AUDIO_CODEC codec) {
  if (codec == AUDIO_CODEC_FLAC) return ZeroTo(8);
  if (codec == AUDIO_CODEC_ALAC) return ZeroTo(2);
  return kNone;
}

const std::vector<int>& AudioQualityListForCodec(AUDIO_CODEC codec) {
  if (codec == AUDIO_CODEC_AAC || codec == AUDIO_CODEC_OPUS) return ZeroTo(10);
  return kNone;
}

// The codec alone decides the mode when it is a known one, overriding current: ABR with MP3
// becomes CBR, and ABR with AAC becomes VBR. With a codec of -1, ABR stays ABR.
BITRATE_MODE AudioBitrateModeForCodec(AUDIO_CODEC codec, BITRATE_MODE current) {
  switch (codec) {
    case AUDIO_CODEC_MP3:
    case AUDIO_CODEC_WAV:
    case AUDIO_CODEC_AC3: return BITRATE_MODE_CBR;
    case AUDIO_CODEC_AAC:
    case AUDIO_CODEC_FLAC:
    case AUDIO_CODEC_OPUS:
    case AUDIO_CODEC_ALAC: return BITRATE_MODE_VBR;
    default: return current;
  }
}

VIDEO_CODEC DefaultVideoCodecForFormat(EncoderConfig& config, MEDIA_FORMAT format) {
  switch (format) {
    case MEDIA_FORMAT_MKV: return VIDEO_CODEC_H265;
    case MEDIA_FORMAT_MOV: return VIDEO_CODEC_PRORES;
    case MEDIA_FORMAT_WEBM: return VIDEO_CODEC_VP9;
    case MEDIA_FORMAT_GIF: return VIDEO_CODEC_GIF;
    case MEDIA_FORMAT_WEBP: return VIDEO_CODEC_WEBP;
    case MEDIA_FORMAT_APNG: return VIDEO_CODEC_PNG;
    case MEDIA_FORMAT_AVIF: return VIDEO_CODEC_AV1;
    // HDR matters only on this branch: MP4 gives H.265 with it and H.264 without. Audio-only
    // containers land here too, so a returned codec does not prove that the container carries
    // video; VideoCodecListForFormat answers that.
    default: return config.IsHDR() ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;  // MP4 and the rest
  }
}

AUDIO_CODEC DefaultAudioCodecForFormat(MEDIA_FORMAT format) {
  switch (format) {
    case MEDIA_FORMAT_MP4:
    case MEDIA_FORMAT_MOV:
    case MEDIA_FORMAT_M4A:
    // Opus, the old default here, is not in MKV's list and was always refused; AAC is the first
    // codec MKV offers, so choosing MKV lands on a codec it carries.
    case MEDIA_FORMAT_MKV: return AUDIO_CODEC_AAC;
    case MEDIA_FORMAT_WEBM:
    case MEDIA_FORMAT_OPUS: return AUDIO_CODEC_OPUS;
    case MEDIA_FORMAT_MP3: return AUDIO_CODEC_MP3;
    case MEDIA_FORMAT_WAV: return AUDIO_CODEC_WAV;
    case MEDIA_FORMAT_FLAC: return AUDIO_CODEC_FLAC;
    // No audio track is possible. The -1 matches no case in the codec lookups, which then give
    // empty lists, or mono and stereo for the layouts.
    default: return static_cast<AUDIO_CODEC>(-1);
  }
}

// The list operations of the configuration.

const std::vector<MEDIA_FORMAT>& EncoderConfig::GetFormatList() {
  static const std::vector<MEDIA_FORMAT> none;
  // With neither kind of source there is nothing to export, so the caller gets an empty list and
  // must not take its first element unchecked.
  if (!HasVideo() && !HasAudio()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Error timeline for export.");
    return none;
  }
  // HDR output offers the same containers as any video source.
  if (IsHDR() || HasVideo()) return VideoMediaFormatList();
  // Reached only for a source with audio and no video while HDR is off.
  return AudioMediaFormatList();
}

const std::vector<VIDEO_CODEC>& EncoderConfig::GetVideoCodecList() { return VideoCodecListForFormat(format); }

const std::vector<EXPORT_CHROMA_FORMAT>& EncoderConfig::GetChromaFormatList() {
  return ChromaFormatListForCodec(video.codec);
}

// Quality levels and PNG levels are the same for every configuration; the other getters here
// depend on its current state.
const std::vector<int>& EncoderConfig::GetQualityList() { return VideoQualityList(); }

const std::vector<PNG_COMPRESSION_LEVEL>& EncoderConfig::GetPngCompressionList() { return PngCompressionList(); }

const std::vector<AUDIO_CODEC>& EncoderConfig::GetAudioCodecList() { return AudioCodecListForFormat(format); }

// This and the remaining audio getters key on audio.codec, not on the container, so the codec must
// be settled before their answers mean anything.
const std::vector<int>& EncoderConfig::GetSampleRateList() { return SampleRateListForCodec(audio.codec); }

const std::vector<int>& EncoderConfig::GetAudioBitrateList() { return AudioBitrateListForCodec(audio.codec); }

const std::vector<int>& EncoderConfig::GetChannelLayoutList() { return ChannelLayoutListForCodec(audio.codec); }

const std::vector<int>& EncoderConfig::GetCompressionLevelList() {
  return CompressionLevelListForCodec(audio.codec);
}

const std::vector<int>& EncoderConfig::GetAudioQualityList() { return AudioQualityListForCodec(audio.codec); }
