#pragma once
// IEncoderConfig: every choice of one export (source durations, range, output path, container,
// video and audio options, crop, resume state), as the user interface, the exporter, the
// encoders and the output writer see it. EncoderConfig is the implementation.
//
// Setters accept only values of the current option lists (empty lists refuse everything); list
// operations return references to process-wide lists that never change, one per key, so a
// reference taken before a change keeps the old key's list.
//
// Threads: no lock. A configuration is edited on one thread before an export; during the export
// it is only read, except the resume state that the output writer records and saves.

#include <rapidjson/fwd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/Rational.h"
#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/HwEncoderCap.h"

class EncodeTarget;

class IEncoderConfig : public SerializationBase {
 public:
  ~IEncoderConfig() override = default;

  // Fills from the source (null: a 1 s default), loads the configuration stored at storagePath and
  // restores the remembered settings. False only for an audio-only configuration without audio.
  virtual bool InitFromSource(std::shared_ptr<EncodeTarget> source, const HwEncoderCapMap& capabilities,
                              const std::string& storagePath, bool audioOnly) = 0;
  virtual std::shared_ptr<EncodeTarget> GetSource() = 0;
  virtual bool HasEncodeState() = 0;
  // Deletes the output file and its segment cache, then clears and saves the resume state.
  virtual void RemoveSegmentsCache() = 0;
  // Writes the configuration crash-safe to its storage path; nothing without one.
  virtual void SaveToFile() = 0;

  virtual bool HasVideo() = 0;
  virtual bool HasAudio() = 0;
  virtual TimeKey GetVideoDuration() = 0;
  virtual TimeKey GetAudioDuration() = 0;
  virtual std::string GetOutputDir() = 0;
  virtual void SetOutputDir(const std::string& dir) = 0;
  virtual std::string GetOutputName() = 0;
  virtual void SetOutputName(const std::string& name) = 0;
  virtual bool IsStoryBoard() = 0;
  virtual void SetStoryBoard(bool on) = 0;
  // The exported length (times the slow-motion ratio); start and end may be null.
  virtual TimeKey GetExportRange(TimeKey* start = nullptr, TimeKey* end = nullptr) = 0;
  virtual bool ResetFormat() = 0;
  virtual bool CanHDR() = 0;
  virtual bool IsHDR() = 0;
  virtual bool SetHDR(bool on) = 0;
  virtual const std::vector<MEDIA_FORMAT>& GetFormatList() = 0;
  virtual MEDIA_FORMAT GetFormat() = 0;
  virtual bool SetFormat(MEDIA_FORMAT format) = 0;
  virtual bool IsVideoFormat() = 0;
  virtual bool FormatAllowsAudio() = 0;
  virtual bool IsAnimatedImageFormat() = 0;
  virtual bool CanSingleAudio() = 0;
  virtual void SetSingleAudio(bool on) = 0;
  virtual bool IsSingleAudio() = 0;
  virtual bool IsPreview() = 0;
  virtual void SetPreview(bool on) = 0;
  virtual bool IsSlowMotion() = 0;
  virtual ValueKey GetSlowMotionRatio() = 0;
  virtual bool ReservedZero() = 0;
  virtual bool IsExportVideo() = 0;
  virtual bool CanSetExportVideo(bool on) = 0;
  virtual void GetCropSize(int& width, int& height) = 0;
  virtual Rational GetFramerate() = 0;
  virtual bool IsGPUEncodeSupported() = 0;
  virtual bool IsUseGPU() = 0;
  virtual void SetUseGPU(bool on) = 0;
  virtual HW_ENCODE_DEVICE GetGPUEncodeDevice() = 0;
  virtual const std::vector<VIDEO_CODEC>& GetVideoCodecList() = 0;
  virtual VIDEO_CODEC GetVideoCodec() = 0;
  virtual bool SetVideoCodec(VIDEO_CODEC codec) = 0;
  virtual const std::vector<EXPORT_CHROMA_FORMAT>& GetChromaFormatList() = 0;
  virtual EXPORT_CHROMA_FORMAT GetChromaFormat() = 0;
  virtual bool SetChromaFormat(EXPORT_CHROMA_FORMAT chroma) = 0;
  virtual bool IsAlphaSupported() = 0;
  virtual bool IsAlpha() = 0;
  virtual void SetAlpha(bool on) = 0;
  virtual int GetGop() = 0;
  virtual void SetGop(int gop) = 0;
  virtual const std::vector<int>& GetQualityList() = 0;
  virtual int GetQuality() = 0;
  virtual bool SetQuality(int quality) = 0;
  virtual const std::vector<PNG_COMPRESSION_LEVEL>& GetPngCompressionList() = 0;
  virtual PNG_COMPRESSION_LEVEL GetPngCompression() = 0;
  virtual void SetPngCompression(PNG_COMPRESSION_LEVEL level) = 0;
  virtual bool IsNotAV1() = 0;
  virtual BITRATE_MODE GetBitrateMode() = 0;
  virtual bool SetBitrateMode(BITRATE_MODE mode) = 0;
  virtual bool IsBitrateEditable() = 0;
  // Video bitrates in bits per second.
  virtual int GetMinBitrate() = 0;
  virtual int GetMaxBitrate() = 0;
  virtual int GetBitrate() = 0;
  virtual bool SetBitrate(int bitsPerSecond) = 0;
  virtual bool IsBest() = 0;
  virtual void SetBest(bool on) = 0;
  virtual void VideoCropSizeRecal(const Rational& aspect, int& width, int& height) = 0;
  // Throws when the crop does not fit its aspect or the frame.
  virtual void VideoCrop(const Rational& aspect, int x, int y, int width, int height) = 0;
  // False when the crop is the full frame.
  virtual bool GetVideoCrop(Rational& aspect, int& x, int& y, int& width, int& height) = 0;
  virtual bool HasSubtitle() = 0;
  virtual int GetSubtitleType() = 0;
  virtual void SetSubtitleType(int type) = 0;
  virtual bool CanSetExportAudio() = 0;
  virtual bool IsExportAudio() = 0;
  virtual bool SetExportAudio(bool on) = 0;
  virtual bool IsCopyModeAvailable() = 0;
  virtual bool IsExportCopyMode() = 0;
  virtual bool SetExportCopyMode(bool on) = 0;
  virtual const std::vector<AUDIO_CODEC>& GetAudioCodecList() = 0;
  virtual AUDIO_CODEC GetAudioCodec() = 0;
  virtual bool SetAudioCodec(AUDIO_CODEC codec) = 0;
  virtual const std::vector<int>& GetSampleRateList() = 0;
  virtual int GetSampleRate() = 0;
  virtual bool SetSampleRate(int sampleRate) = 0;
  virtual const std::vector<int>& GetAudioBitrateList() = 0;
  virtual int GetAudioBitrate() = 0;
  virtual bool SetAudioBitrate(int bitsPerSecond) = 0;
  virtual const std::vector<int>& GetChannelLayoutList() = 0;
  virtual int GetChannelLayout() = 0;
  virtual bool SetChannelLayout(int channelLayout) = 0;
  virtual const std::vector<int>& GetCompressionLevelList() = 0;
  virtual int GetCompressionLevel() = 0;
  virtual bool SetCompressionLevel(int level) = 0;
  virtual const std::vector<int>& GetAudioQualityList() = 0;
  virtual int GetAudioQuality() = 0;
  virtual bool SetAudioQuality(int quality) = 0;
  virtual int64_t EstimateAudioSizeKB() = 0;
  virtual rapidjson::Value SerializeFull(rapidjson::Document& doc) = 0;
};

// A configuration initialised without a source; audioOnly gives an audio-only one.
std::shared_ptr<IEncoderConfig> CreateEncoderConfig(bool audioOnly);
// A configuration initialised without a source that saves itself to storagePath.
std::shared_ptr<IEncoderConfig> CreateEncoderConfig(const std::string& storagePath);
// Empty when value is a whole configuration as SerializeFull writes it (every member a reader
// takes, each of the writer's kind); otherwise StoreFormFault's words on the first one that is not.
// Unserialize itself takes what it can; a store of the program's own is checked with this first.
std::string EncoderConfigFormError(const rapidjson::Value& value);
// Without it a string literal would pick the bool overload.
inline std::shared_ptr<IEncoderConfig> CreateEncoderConfig(const char* storagePath) {
  return CreateEncoderConfig(std::string(storagePath));
}
