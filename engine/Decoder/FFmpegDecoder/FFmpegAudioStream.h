#pragma once
// An audio stream described by FFmpeg from the container's stream, then completed from the
// first packet and the first decoded frame (its sample format). Each step runs once; the flags
// are saved with the stream.
//
// Threads: described on the thread that opens the file, before the stream is shared.

#include "Decoder/AudioStream.h"

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class FFmpegAudioStream : public AudioStream {
 public:
  FFmpegAudioStream();
  ~FFmpegAudioStream() override;

  // AudioStream's keys, then "streamInited", "packetInited", "frameInited".
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException "error unserialize ffmpeg audio stream object" when a flag
  // is missing or not a boolean (after the base has been read).
  void Unserialize(const rapidjson::Value& value) override;
  bool IsAVStream() const override { return true; }

  // False (logged) when the stream cannot be used: no decoder in this FFmpeg build, no
  // channels, or no duration from the stream or the container. True at once when already
  // described.
  bool InitFromStream(AVFormatContext* container, AVStream* stream);
  // Once each; true.
  bool InitFromPacket(const AVPacket* packet);
  bool InitFromFrame(const AVFrame* frame);
  bool IsFullyInited() const { return streamInited && packetInited && frameInited; }

 protected:
  bool streamInited = false;
  bool packetInited = false;
  bool frameInited = false;
};
