#pragma once
// AudioCopyEncoder: keeps the source's audio as it is. Start adds one output stream per audio
// stream of the source with that stream's codec parameters; AddFrame takes demuxed packets
// (FFmpegAudioPacket) and the thread "AudioCopyEncoder" renumbers them to the output streams
// and leaves them in the packet queue, then the end mark. Packets of a source stream without an
// output stream are dropped.
//
// Threads: Start, Stop, GetResumeInfo on the writer's thread; AddFrame on the audio exporter's
// worker; Run on the thread "AudioCopyEncoder". Shutdown: Stop (disables both queues, joins),
// then destroy.

#include <map>
#include <memory>

#include "Encoder/AVEncoder.h"
#include "Encoder/AudioEnhancer/AudioFrameQueue.h"
#include "Encoder/AudioEnhancer/FFmpegAudioPacket.h"
#include "SecureThread/SecureThread.h"

class AudioCopyEncoder : public AVEncoder, public SecureThread {
 public:
  AudioCopyEncoder();
  ~AudioCopyEncoder() override;

  AVStream* CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  // Throws std::runtime_error (after logging) when the source cannot be read or has no usable
  // audio stream; the thread is then stopped.
  void Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Stop() override;
  // False when the encoder is not running or the frame was refused.
  bool AddFrame(std::shared_ptr<MediaFrame> frame) override;
  void GetResumeInfo(AudioResumeInfo& info) override;

  // Source stream index -> output stream index, as Start made it.
  const std::map<int, int>& StreamMap() const { return streamMap_; }

 protected:
  void Run() override;

 private:
  AudioFrameQueue<FFmpegAudioPacket> frameQueue_;
  std::map<int, int> streamMap_;  // written by Start before the thread runs
};
