#pragma once
// AudioAVCodec: one opened audio encoder feeding one output stream of the writer's format
// context.
//
// Threads: init on the encoder's owner before its thread starts; the rest on that thread.

#include <memory>
#include <utility>

extern "C" {
#include <libavutil/rational.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/FFmpegDeleters.h"

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class IEncoderConfig;

class AudioAVCodec {
 public:
  using PacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;

  AudioAVCodec() = default;
  virtual ~AudioAVCodec() = default;

  // Opens the configured encoder and adds its output stream; false (logged) on failure.
  bool init(const std::shared_ptr<IEncoderConfig>& config, AVFormatContext* output);
  int sendFrame(AVFrame* frame);
  // The receive result and the packet, which carries the stream index and time base either way.
  std::pair<int, PacketPtr> receivePacket();

  int getStreamIndex() const { return streamIndex; }
  AVRational getTimeBase() const { return timeBase; }
  int getFrameSize() const { return frameSize; }
  AVCodecContext* getCodecContext() const { return codecContext.get(); }

 protected:
  std::unique_ptr<AVCodecContext, AVCodecContextDeleter> codecContext;
  int streamIndex = -1;
  AVRational timeBase{0, 1};
  int frameSize = 1024;
};
