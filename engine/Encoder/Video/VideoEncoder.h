#pragma once
// VideoEncoder: turns the rendered frames of an export into video packets. The configuration
// names candidate libavcodec encoders, most preferred first; the first that opens is used, each
// failure logged with the candidate that comes next. NVENC candidates are retried at three
// reduced option sets (compat levels 1 to 3) before they count as failed.
//
// Frames pass AddFrame -> the filter chain (GL read-back into the encoder's pixel format) -> the
// "VideoEncoder" thread, which sends them to libavcodec and pushes every packet into the packet
// queue. The end mark in the packet queue follows a natural end or a failure, never a stop.
//
// Threads: Start/Stop/CreateStream on the writer's thread, AddFrame on the frame sender's, the
// codec context only on the "VideoEncoder" thread once it runs. Shutdown: Stop requests the
// stop, closes the packet queue and the chain (waking every blocked thread), then joins, for at
// most the stop wait: an encoder whose library never returns is then stuck, and its owner keeps
// it undestroyed (DropStoppedEncoder) rather than wait for ever.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Clock.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/Video/VEncodeFilterPipeline.h"
#include "SecureThread/SecureThread.h"

struct AVCodec;
struct AVFrame;
struct AVPacket;

class VideoEncoder : public AVEncoder, public SecureThread {
 public:
  VideoEncoder();
  ~VideoEncoder() override;

  AVStream* CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Stop() override;
  bool IsStuck() const override { return stuck_; }
  std::string StuckMessage() const override;
  // How long Stop waits for the encoder's thread: 20 s, past the longest drain and close seen
  // (8 s); tests shorten it.
  static void SetStopWaitMs(int64_t ms);
  // False before Start and after the thread ended. A frame flagged as the end is followed by the
  // end mark.
  bool AddFrame(std::shared_ptr<MediaFrame> frame) override;
  // Where the run's first frame lies in the export (0 unless it resumes one): the restart points
  // (VideoRestartPoints) count from the export's first frame. Set before the first frame comes.
  void SetFirstFrame(int64_t frame) override { firstFrame_ = frame; }
  // The last restart's drain, less what the final flush has taken so far.
  double PendingDrainMs() const override;

  // Empty name: the current encoder's. True for NVENC, AMF, QSV and VideoToolbox names.
  virtual bool IsHardwareEncoder(const std::string& name);
  // Whether the chain may hand over GL textures; false: frames arrive in host memory.
  virtual bool TakesTextureFrames() { return false; }
  // The AVPixelFormat the encoder is opened with.
  virtual int TargetPixelFormat();
  // The picture size an encoder of that pixel format takes: with subsampled chroma (4:2:0,
  // 4:2:2) both sides are lowered to even numbers; other formats keep odd sides.
  static void FitSizeToChroma(int pixelFormat, int& width, int& height);

  std::string EncoderName() const override { return encoderName_; }

 protected:
  // The libavcodec encoder a candidate name opens; null when there is none.
  virtual const AVCodec* FindEncoder(const std::string& name);
  // Opens one named encoder; throws std::runtime_error when it cannot.
  virtual void Init(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output, const std::string& name);
  void Run() override;
  // False when the stream is over (flushed, stopped or failed).
  virtual bool Encode(std::shared_ptr<MediaFrame> frame);
  virtual void Close();
  virtual void PrepareHardware(const AVCodec* codec) { (void)codec; }
  virtual void HardwareOpened() {}
  // A new tracked reference to the frame's picture; null when it holds none.
  virtual AVFrame* AcquireAVFrame(std::shared_ptr<MediaFrame> frame);
  void ReleaseCodec();

  // Fills the codec context and the options for one candidate and compat level. With
  // reopenTimeBase the encoder is opened again within a run: the context takes that time base and
  // the stream, whose header may be written, is not touched.
  void ConfigureCodec(const AVCodec* codec, AVFormatContext* output, const std::string& name, int width, int height,
                      int compatLevel, std::map<std::string, std::string>& options,
                      const AVRational* reopenTimeBase = nullptr);
  // Colour description and HDR side data of the output stream, after the parameters were copied.
  void ApplyStreamColour();

  std::shared_ptr<IEncoderConfig> config_;
  std::string encoderName_;
  VEncodeFilterPipeline pipeline_;
  int64_t nextPts_ = 0;  // frames in 1/frame rate since Start; encoder thread only

  // Restarts, fixed before the thread runs: whether the encoder restarts at the points (Start),
  // and how the first candidate that opened was opened (Init), as every reopened one is.
  bool restarts_ = false;
  int openWidth_ = 0;
  int openHeight_ = 0;
  int openLevel_ = 0;
  bool openGlobalHeader_ = false;
  AVRational openTimeBase_{0, 1};
  std::atomic<int64_t> firstFrame_{0};
  // A restart drains the closed encoder as the end does (its look-ahead and frame threads), with
  // the next one waiting: the shortest drain's own wall ms, and when the final flush began
  // (clock_'s ns; -1 before).
  const std::shared_ptr<Clock> clock_ = Clock::Monotonic();
  std::atomic<double> drainMs_{0};
  std::atomic<int64_t> flushBeganNs_{-1};
  // Encoder thread only: the frame of the run (nextPts_) the open encoder began with. Each
  // encoder numbers its frames from 0, as the first of a resumed run does; its packets are moved
  // back to the run's count.
  int64_t contextStart_ = 0;
  // Encoder thread only: the encoder closed at the last restart point, draining on a thread of
  // its own while the next one opens (the next takes frames only once it has drained: beside it,
  // two encoders' full picture pools lived at once).
  struct Drain;
  std::unique_ptr<Drain> drain_;
  // Held where a reopen opens the next encoder and where the drain frees the closed one: SVT-AV1
  // keeps state of the whole process that its open and its free both write. Taken inside
  // codecMutex_ where both are held.
  std::mutex lifetimeMutex_;
  // Guards stuckMessage_, which Stop writes (with stuck_) when it gives up waiting for the
  // encoder's thread. Nothing is taken while it is held.
  mutable std::mutex stuckMutex_;
  std::string stuckMessage_;
  std::atomic<bool> stuck_{false};  // read without the lock

 private:
  // The fallback over the candidates; leaves the first that opens open.
  void OpenFirstCandidate(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output);
  // Hands the open encoder to a drain and opens the same one anew for the frames from nextPts_
  // on, once the closed one has drained. Throws std::runtime_error when it cannot be opened again
  // or the drain failed.
  void Restart();
  // Waits for the drain, then puts its packets into the packet queue; answers the drain's wall ms.
  // Throws std::runtime_error when the drain failed.
  double FinishDrain();
  // Waits for the drain and frees what it still holds (a restart that failed midway).
  void DiscardDrain();
  // Opens a codec context of the current encoder as the first was opened; the stream is left as
  // it is (its header may be written already). The context is left null when it fails.
  void ReopenCodec();
  // Sends picture (null: the end), which it frees, and moves what the encoder has ready into the
  // packet queue, stamped in the run's frames: 1 when it wants input, 0 at its end; throws
  // otherwise.
  int SendAndReceive(AVFrame* picture);
  bool StopOrExitRequested() { return IsStopRequested() || IsExitRequested(); }
};
