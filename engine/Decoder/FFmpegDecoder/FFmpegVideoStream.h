#pragma once
// A video stream described by FFmpeg: first from the container's stream (size, rotation, frame
// rate, field order, still or cover art, colour, ICC of stills, codec, alpha), then completed
// from the first packet and the first decoded frame (rotation and colour side data). Each step
// runs once; the flags are saved with the stream, so a restored stream knows what it learnt.
//
// Threads: described on the thread that opens the file, before the stream is shared; read-only
// afterwards (key times aside, see VideoStream).

#include <cstdint>

#include "Decoder/VideoStream.h"

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class FFmpegVideoStream : public VideoStream {
 public:
  FFmpegVideoStream();
  ~FFmpegVideoStream() override;

  // VideoStream's keys, then "streamInited", "packetInited", "frameInited", "CodecID",
  // "CodecTag", "PixelFormat".
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException "error unserialize ffmpeg video stream object" when one of
  // its own keys is missing or mistyped (after the base has been read).
  void Unserialize(const rapidjson::Value& value) override;
  bool IsAVStream() const override { return true; }

  // False for a missing container or stream, the ANSI-art codec, or a zero picture size: the
  // stream is then not taken into the resource. True at once when already described.
  bool InitFromStream(AVFormatContext* container, AVStream* stream);
  // Once each; true.
  bool InitFromPacket(const AVPacket* packet);
  bool InitFromFrame(const AVFrame* frame);
  bool IsFullyInited() const { return streamInited && packetInited && frameInited; }

  int CodecID() const { return codecId_; }
  uint32_t CodecTag() const { return codecTag_; }
  int PixelFormat() const { return pixelFormat_; }

 protected:
  bool streamInited = false;
  bool packetInited = false;
  bool frameInited = false;
  int codecId_ = 0;        // AVCodecID
  uint32_t codecTag_ = 0;  // the container's FourCC
  int pixelFormat_ = -1;   // AVPixelFormat
};
