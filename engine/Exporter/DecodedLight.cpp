/*
 * Decodes stored video packets a second time and passes each picture to the light meter. Open
 * comes first; Decode sends one packet and Receive takes out every picture that is ready. Once
 * failed_ is set, Decode and Drain do nothing more.
 */
#include "Exporter/DecodedLight.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Base/LogSink.h"
#include "Encoder/Video/ContentLightMeter.h"

DecodedLight::DecodedLight(std::shared_ptr<ContentLightMeter> meter) : meter_(std::move(meter)) {}

DecodedLight::~DecodedLight() {
  av_frame_free(&picture_);
  avcodec_free_context(&decoder_);
}

bool DecodedLight::Open(const AVCodecParameters* parameters) {
  // Set first so that each early return leaves the object failed; only a decoder that opened
  // clears it.
  failed_ = true;
  const AVCodec* codec = parameters != nullptr ? avcodec_find_decoder(parameters->codec_id) : nullptr;
  if (codec == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: no decoder to measure the light of codec %d",
             parameters != nullptr ? static_cast<int>(parameters->codec_id) : -1);
    return false;
  }
  decoder_ = avcodec_alloc_context3(codec);
  picture_ = av_frame_alloc();
  if (decoder_ == nullptr || picture_ == nullptr || avcodec_parameters_to_context(decoder_, parameters) < 0) return false;
  decoder_->thread_count = 1;
  if (avcodec_open2(decoder_, codec, nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: the decoder %s to measure the light does not open", codec->name);
    return false;
  }
  failed_ = false;
  return true;
}

void DecodedLight::Receive() {
  for (;;) {
    const int result = avcodec_receive_frame(decoder_, picture_);
    if (result < 0) {
      // EAGAIN asks for more input and EOF ends a drain; both are normal ways out of the loop.
      if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) failed_ = true;
      return;
    }
    if (!meter_->Measure(picture_)) failed_ = true;
    av_frame_unref(picture_);
  }
}

void DecodedLight::Decode(const AVPacket* packet) {
  if (decoder_ == nullptr || failed_ || packet == nullptr) return;
  if (avcodec_send_packet(decoder_, packet) < 0) {
    failed_ = true;
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: a stored video packet does not decode: its light is not measured");
    return;
  }
  Receive();
}

void DecodedLight::Drain() {
  if (decoder_ == nullptr || failed_) return;
  // The null packet makes the decoder give up its held pictures. After that it takes no packets
  // until it is flushed.
  if (avcodec_send_packet(decoder_, nullptr) >= 0) Receive();
  avcodec_flush_buffers(decoder_);
}
