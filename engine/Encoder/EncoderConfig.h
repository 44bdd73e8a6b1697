#pragma once
// EncoderConfig: the export configuration behind IEncoderConfig. Its data is public so that the
// JSON readers, the restore of stored settings and the option rules can work on it directly;
// everyone else goes through the operations.
//
// JSON: {"VideoDuration", "AudioDuration", "STextDuration", "Resolution", "Framerate",
// "StoryboardStart", "StoryboardEnd", "dir", "name", "bStoryBoard", "format", "singleAudio",
// "preview", "video", "audio", "encodeState"} in this order. A document without one of the
// required members (or with one of another type) leaves the durations 0, which makes the
// configuration empty. "bHDR" is read when present but never written.
//
// Threads: no lock; see IEncoderConfig. The output writer's thread records the resume state with
// SetEncodeState (which saves) while the export threads only read the options.

#include <memory>
#include <string>

#include "Base/PairF.h"
#include "Base/Rational.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "Encoder/EncodeState.h"
#include "Encoder/IEncoderConfig.h"

class CConfigurations;

class EncoderConfig : public IEncoderConfig {
 public:
  // Fields of the "video" object, named by their JSON keys.
  struct VideoSettings {
    bool bExportVideo = true;
    bool UseGPU = true;
    VIDEO_CODEC codec = VIDEO_CODEC_H264;
    EXPORT_CHROMA_FORMAT chromaformat = EXPORT_CHROMA_420;
    bool alpha = false;
    int gop = -1;  // below 30: automatic
    int quality = 3;
    BITRATE_MODE btmode = BITRATE_MODE_VBR;
    int bitrate = 5000000;  // bits per second
    bool best = false;
    PNG_COMPRESSION_LEVEL png = PNG_COMPRESSION_LEVEL_2;
    Rational CropAspectRatio{0, 0};  // 0/0: no fixed aspect
    int CropX = 0;
    int CropY = 0;
    int CropW = 0;
    int CropH = 0;
    int SubtitleType = 0;
  };

  // Fields of the "audio" object, named by their JSON keys (copyModeAvailable is not written).
  struct AudioSettings {
    bool bExportAudio = true;
    bool ExportCopyMode = false;
    bool copyModeAvailable = false;
    AUDIO_CODEC codec = AUDIO_CODEC_AAC;
    int sampleRate = 48000;    // Hz
    int bitrate = 256000;      // bits per second
    int channelLayout = kChannelLayoutStereo;
    int compressionLev = 8;
    int quality = 9;
    BITRATE_MODE btmode = BITRATE_MODE_CBR;
  };

  // Looks up the "GetConfiguration" host service; without one it logs an error and every read of
  // the store gives its default.
  EncoderConfig();
  ~EncoderConfig() override;
  EncoderConfig(const EncoderConfig&) = delete;
  EncoderConfig& operator=(const EncoderConfig&) = delete;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  bool InitFromSource(std::shared_ptr<EncodeTarget> source, const HwEncoderCapMap& capabilities,
                      const std::string& storagePath, bool audioOnly) override;
  std::shared_ptr<EncodeTarget> GetSource() override;
  bool HasEncodeState() override;
  void RemoveSegmentsCache() override;
  void SaveToFile() override;

  bool HasVideo() override;
  bool HasAudio() override;
  TimeKey GetVideoDuration() override;
  TimeKey GetAudioDuration() override;
  std::string GetOutputDir() override;
  void SetOutputDir(const std::string& dir) override;
  std::string GetOutputName() override;
  void SetOutputName(const std::string& name) override;
  bool IsStoryBoard() override;
  void SetStoryBoard(bool on) override;
  TimeKey GetExportRange(TimeKey* start = nullptr, TimeKey* end = nullptr) override;
  bool ResetFormat() override;
  bool CanHDR() override;
  bool IsHDR() override;
  bool SetHDR(bool on) override;
  const std::vector<MEDIA_FORMAT>& GetFormatList() override;
  MEDIA_FORMAT GetFormat() override;
  bool SetFormat(MEDIA_FORMAT format) override;
  bool IsVideoFormat() override;
  bool FormatAllowsAudio() override;
  bool IsAnimatedImageFormat() override;
  bool CanSingleAudio() override;
  void SetSingleAudio(bool on) override;
  bool IsSingleAudio() override;
  bool IsPreview() override;
  void SetPreview(bool on) override;
  bool IsSlowMotion() override;
  ValueKey GetSlowMotionRatio() override;
  bool ReservedZero() override;
  bool IsExportVideo() override;
  bool CanSetExportVideo(bool on) override;
  void GetCropSize(int& width, int& height) override;
  Rational GetFramerate() override;
  bool IsGPUEncodeSupported() override;
  bool IsUseGPU() override;
  void SetUseGPU(bool on) override;
  HW_ENCODE_DEVICE GetGPUEncodeDevice() override;
  const std::vector<VIDEO_CODEC>& GetVideoCodecList() override;
  VIDEO_CODEC GetVideoCodec() override;
  bool SetVideoCodec(VIDEO_CODEC codec) override;
  const std::vector<EXPORT_CHROMA_FORMAT>& GetChromaFormatList() override;
  EXPORT_CHROMA_FORMAT GetChromaFormat() override;
  bool SetChromaFormat(EXPORT_CHROMA_FORMAT chroma) override;
  bool IsAlphaSupported() override;
  bool IsAlpha() override;
  void SetAlpha(bool on) override;
  int GetGop() override;
  void SetGop(int gop) override;
  const std::vector<int>& GetQualityList() override;
  int GetQuality() override;
  bool SetQuality(int quality) override;
  const std::vector<PNG_COMPRESSION_LEVEL>& GetPngCompressionList() override;
  PNG_COMPRESSION_LEVEL GetPngCompression() override;
  void SetPngCompression(PNG_COMPRESSION_LEVEL level) override;
  bool IsNotAV1() override;
  BITRATE_MODE GetBitrateMode() override;
  bool SetBitrateMode(BITRATE_MODE mode) override;
  bool IsBitrateEditable() override;
  int GetMinBitrate() override;
  int GetMaxBitrate() override;
  int GetBitrate() override;
  bool SetBitrate(int bitsPerSecond) override;
  bool IsBest() override;
  void SetBest(bool on) override;
  void VideoCropSizeRecal(const Rational& aspect, int& width, int& height) override;
  void VideoCrop(const Rational& aspect, int x, int y, int width, int height) override;
  bool GetVideoCrop(Rational& aspect, int& x, int& y, int& width, int& height) override;
  bool HasSubtitle() override;
  int GetSubtitleType() override;
  void SetSubtitleType(int type) override;
  bool CanSetExportAudio() override;
  bool IsExportAudio() override;
  bool SetExportAudio(bool on) override;
  bool IsCopyModeAvailable() override;
  bool IsExportCopyMode() override;
  bool SetExportCopyMode(bool on) override;
  const std::vector<AUDIO_CODEC>& GetAudioCodecList() override;
  AUDIO_CODEC GetAudioCodec() override;
  bool SetAudioCodec(AUDIO_CODEC codec) override;
  const std::vector<int>& GetSampleRateList() override;
  int GetSampleRate() override;
  bool SetSampleRate(int sampleRate) override;
  const std::vector<int>& GetAudioBitrateList() override;
  int GetAudioBitrate() override;
  bool SetAudioBitrate(int bitsPerSecond) override;
  const std::vector<int>& GetChannelLayoutList() override;
  int GetChannelLayout() override;
  bool SetChannelLayout(int channelLayout) override;
  const std::vector<int>& GetCompressionLevelList() override;
  int GetCompressionLevel() override;
  bool SetCompressionLevel(int level) override;
  const std::vector<int>& GetAudioQualityList() override;
  int GetAudioQuality() override;
  bool SetAudioQuality(int quality) override;
  int64_t EstimateAudioSizeKB() override;
  rapidjson::Value SerializeFull(rapidjson::Document& doc) override;

  // A ratio below 1 is raised to 1 in the caller's value too.
  void SetSlowMotionRatio(ValueKey& ratio);
  // Copies the state and saves the configuration.
  void SetEncodeState(const EncodeState& state);
  // True, with state filled, when there is a resume state (type not 0, or a pending GIF stage).
  bool GetEncodeState(EncodeState& state);
  // dir + "/" + name + the container's extension.
  std::string GetOutputPath();
  BITRATE_MODE GetAudioBitrateMode();
  TimeKey ClampExportRangeToSegmentTime();

  // Not in the JSON document.
  CConfigurations* configService = nullptr;  // not owned; may be null
  std::string storagePath;                    // empty: never saved
  HwEncoderCapMap hwEncoderCaps;
  HW_ENCODE_DEVICE gpuEncodeDevice = HW_DEVICE_NONE;
  std::shared_ptr<EncoderConfig> storedConfig;  // what storagePath held at InitFromSource
  std::shared_ptr<EncodeTarget> source;

  TimeKey VideoDuration{0.0};
  TimeKey AudioDuration{0.0};
  TimeKey STextDuration{0.0};
  PairF Resolution{1920.0, 1080.0};
  Rational Framerate{30, 1};
  TimeKey StoryboardStart{0.0};
  TimeKey StoryboardEnd{-1.0};
  std::string dir;
  std::string name;  // without extension
  bool bStoryBoard = true;
  bool bHDR = false;
  bool singleAudio = false;
  bool preview = false;
  MEDIA_FORMAT format = MEDIA_FORMAT_MP4;
  ValueKey slowMotionRatio{1.0};  // never below 1
  EncodeState encodeState;
  VideoSettings video;
  AudioSettings audio;
};
