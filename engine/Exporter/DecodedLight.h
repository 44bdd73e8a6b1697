#pragma once
// DecodedLight: the light levels of an HDR export as its file shows them. Every video packet the
// writer stores is decoded and each picture measured (ContentLightMeter), so MaxCLL and MaxFALL
// are those of the pictures a player gets, the encoder's own error included (at the brightest
// pixel a lossy codec's ringing adds tens of percent on sharp saturated edges: measured before
// the encoder, the claim would be that much short).
//
// Threads: the writer's thread only. One single-threaded decoder: it costs a small part of what
// the encoder does, on the thread that otherwise waits for the encoder's packets.

#include <memory>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
class ContentLightMeter;

class DecodedLight {
 public:
  explicit DecodedLight(std::shared_ptr<ContentLightMeter> meter);
  ~DecodedLight();
  DecodedLight(const DecodedLight&) = delete;
  DecodedLight& operator=(const DecodedLight&) = delete;

  // Opens a decoder for the stream's parameters; false when none opens (Failed is then true).
  bool Open(const AVCodecParameters* parameters);
  // Decodes one stored packet; every picture it gives is measured.
  void Decode(const AVPacket* packet);
  // Gives and measures the pictures the decoder still holds, then starts afresh: called before a
  // key frame, so that everything before it is in the meter.
  void Drain();
  // A packet did not decode or a picture could not be measured: the levels miss some pictures.
  bool Failed() const { return failed_; }

 private:
  void Receive();

  std::shared_ptr<ContentLightMeter> meter_;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* picture_ = nullptr;
  bool failed_ = false;
};
