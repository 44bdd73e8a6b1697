#pragma once
// An audio stream: codec and format names, sample rate, channels, sample size, bit rate,
// sample format and channel layout. The decoder's kind fills the fields directly.
//
// Threads: as Stream; complete after the decoder's stream set-up, which sets the sample
// format once more from the first decoded frame.

#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Decoder/Stream.h"

class AudioStream : public Stream {
 public:
  AudioStream();
  ~AudioStream() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the Stream members first. Throws SerializationException
  // "error unserialize audio stream" when a member of its own is missing or mistyped.
  void Unserialize(const rapidjson::Value& value) override;

  std::string& CodeName() { return codeName_; }
  std::string& CodeLongName() { return codeLongName_; }
  std::string& FormatName() { return formatName_; }
  std::string& FormatLongName() { return formatLongName_; }
  std::string& ChannelLayoutName() { return channelLayoutName_; }
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  int SampleBits() const { return sampleBits_; }
  int BitRate() const { return bitRate_; }
  int Format() const { return format_; }
  int ChannelLayout() const { return channelLayout_; }
  // A native or unspecified layout only, which owns no channel map: copies are plain.
  AVChannelLayout ChannelLayoutInfo() const { return channelLayoutInfo_; }

 protected:
  std::string codeName_;  // "unknown" when the decoder has no short name
  std::string codeLongName_;
  std::string formatName_;
  std::string formatLongName_;
  int sampleRate_ = 0;
  int channels_ = 0;
  int sampleBits_ = 0;   // bits per raw sample
  int bitRateMode_ = 0;  // carried through JSON only
  int bitRate_ = 0;      // bits per second
  int format_ = -1;      // AVSampleFormat; AV_SAMPLE_FMT_NONE until the decoder sets it
  int channelLayout_ = 0;  // low 32 bits of the channel mask
  AVChannelLayout channelLayoutInfo_{};  // unspecified, no channels, until set
  std::string channelLayoutName_;
};
