#pragma once
// AudioEncoder: re-encodes every audio stream of the export's source into one output stream
// each. Start reopens the source to learn its audio streams, opens one encoder and adds one
// stream per stream; AddFrame takes decoded frames (already in the encoders' format and frame
// size) tagged with their source stream; the thread "AudioEncoder" encodes them and leaves the
// packets, stamped by running sample counts, in the packet queue, then the end mark.
//
// Threads: SetAudioResumePts, Start, GetResumeInfo, Stop on the writer's thread; AddFrame on the
// audio exporter's worker; Run, EncodeFrame and Close on the thread "AudioEncoder" (Close also
// from Stop once the thread has ended; it frees the streams' encoders). Shutdown: Stop (stops
// the thread, disables both queues, joins for at most the stop wait), then destroy; an encoder
// whose library never returns is then stuck, and its owner keeps it undestroyed
// (DropStoppedEncoder) rather than wait for ever.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Encoder/AVEncoder.h"
#include "Encoder/AudioEnhancer/AudioAVCodec.h"
#include "Encoder/AudioEnhancer/AudioFrameQueue.h"
#include "Encoder/AudioParams.h"
#include "SecureThread/SecureThread.h"

class FFmpegAudioFrame;

// The diagnostic text for a source file that cannot be opened: FFmpeg's result and text, errno,
// whether the path exists and its size.
std::string OpenFailureDetails(const std::string& path, int result);

class AudioEncoder : public AVEncoder, public SecureThread {
 public:
  struct AudioAVCodecWrap : public AudioAVCodec {
    // A resumed stream is encoded again from the export's start and its packets stamped before
    // this are discarded: the cache holds them. An encoder's packets depend on every sample it
    // was given before (its bit reservoir, psychoacoustic and noise state never settle), and so
    // does a tempo change's output: only the whole run up to the seam gives the next packet the
    // uninterrupted export wrote.
    int64_t keepFrom = INT64_MIN;
    int64_t nextPts = 0;     // stamp of the next packet, stream time base
    bool sentFrame = false;  // the encoder was given at least one frame
    ~AudioAVCodecWrap() override;
  };

  AudioEncoder();
  ~AudioEncoder() override;

  AVStream* CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  // Throws std::runtime_error (after logging) when the source has no usable audio or an encoder
  // cannot be opened; the thread is then stopped.
  void Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Stop() override;
  bool IsStuck() const override { return stuck_; }
  std::string StuckMessage() const override;
  // How long Stop waits for the encoder's thread: 20 s, as the video encoder's; tests shorten it.
  static void SetStopWaitMs(int64_t ms);
  int64_t StopWaitMs() const override;
  std::string EncoderName() const override { return encoderName_; }
  // False when the encoder is not running or the frame was refused.
  bool AddFrame(std::shared_ptr<MediaFrame> frame) override;
  void GetResumeInfo(AudioResumeInfo& info) override;
  // Output stream index -> stamp a resumed export continues at, used by the next Start. The
  // stream's reader starts at the export's start all the same (startPts 0).
  void SetAudioResumePts(const std::map<int, int64_t>& pts, bool report) override;

 protected:
  void Run() override;
  void Close();
  bool EncodeFrame(AVFrame* frame, int sourceIndex);

 private:
  void Fail(const std::string& message);

  // Written by Start before the thread runs; read-only afterwards.
  AudioParams audioParams;
  int frameSize = 1024;
  std::map<int, int64_t> startPts;
  std::map<int, std::unique_ptr<AudioAVCodecWrap>> codecs;  // source stream index -> encoder
  std::map<int, int64_t> resumePts;                          // output stream index -> stamp

  std::string encoderName_;  // written by Start before the thread runs

  AudioFrameQueue<FFmpegAudioFrame> frameQueue;

  // Guards stuckMessage_, which Stop writes (with stuck_) when it gives up waiting for the
  // thread. Nothing else is held while taking it.
  mutable std::mutex stuckMutex_;
  std::string stuckMessage_;
  std::atomic<bool> stuck_{false};  // read without the lock
  // Steady-clock ns at which the thread took the end of input and began to flush and close; -1
  // before. Stop's wait counts from it.
  std::atomic<int64_t> endingSinceNs_{-1};
};
