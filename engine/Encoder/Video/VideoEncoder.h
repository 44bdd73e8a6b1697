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
// stop, closes the packet queue and the chain (waking every blocked thread), then joins.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Encoder/AVEncoder.h"
#include "Encoder/Video/VEncodeFilterPipeline.h"
#include "SecureThread/SecureThread.h"

struct AVCodec;
struct AVFrame;

class VideoEncoder : public AVEncoder, public SecureThread {
 public:
  VideoEncoder();
  ~VideoEncoder() override;

  AVStream* CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) override;
  void Stop() override;
  // False before Start and after the thread ended. A frame flagged as the end is followed by the
  // end mark.
  bool AddFrame(std::shared_ptr<MediaFrame> frame) override;

  // Empty name: the current encoder's. True for NVENC, AMF, QSV and VideoToolbox names.
  virtual bool IsHardwareEncoder(const std::string& name);
  // Whether the chain may hand over GL textures; false: frames arrive in host memory.
  virtual bool TakesTextureFrames() { return false; }
  // The AVPixelFormat the encoder is opened with.
  virtual int TargetPixelFormat();
  // The picture size an encoder of that pixel format takes: with subsampled chroma (4:2:0,
  // 4:2:2) both sides are lowered to even numbers; other formats keep odd sides.
  static void FitSizeToChroma(int pixelFormat, int& width, int& height);

  const std::string& EncoderName() const { return encoderName_; }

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

  // Fills the codec context and the options for one candidate and compat level.
  void ConfigureCodec(const AVCodec* codec, AVFormatContext* output, const std::string& name, int width, int height,
                      int compatLevel, std::map<std::string, std::string>& options);
  // Colour description and HDR side data of the output stream, after the parameters were copied.
  void ApplyStreamColour();

  std::shared_ptr<IEncoderConfig> config_;
  std::string encoderName_;
  VEncodeFilterPipeline pipeline_;
  int64_t nextPts_ = 0;  // frames in 1/frame rate since Start; encoder thread only

 private:
  // The fallback over the candidates; leaves the first that opens open.
  void OpenFirstCandidate(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output);
  bool StopOrExitRequested() { return IsStopRequested() || IsExitRequested(); }
};
