#pragma once
// VideoDecoder: the decoder thread of one video stream decoded by FFmpeg. Over AVDecoder it
// chooses the codec (libdav1d, else libaom-av1, for AV1; libvpx-vp9 for VP9 without HDR in
// software; an FFmpeg hardware device when a subclass asks for one), passes every decoded frame
// through the MemeryMap thread (mapToTex copies hardware frames to host memory there) and
// repairs time stamps that are missing or run backwards.
//
// Threads: as AVDecoder. The repair state is decoder thread only; mapToTex runs on the
// MemeryMap thread and sees each frame alone.

#include <cstdint>
#include <memory>

#include "Decoder/FFmpegDecoder/AVDecoder.h"

class GLDevice;
class FFmpegVideoStream;

class VideoDecoder : public AVDecoder {
 public:
  // device: the pipeline's GL device (borrowed; it outlives the decoder).
  explicit VideoDecoder(GLDevice* device);
  ~VideoDecoder() override;

  // The stream's colour parameters (owned by the stream); may be null.
  void SetColorParams(ColorParameter* params) { colorParams = params; }
  ColorParameter* ColorParams() override { return colorParams; }

  // Copies a hardware frame to host memory; software frames pass unchanged. False for a frame
  // not in the hardware format.
  bool mapToTex(std::shared_ptr<MediaFrame>& frame) override;
  // The hardware format mapToTex transfers from; none here.
  virtual int HwPixelFormat() const;
  // Decoded frames stay on the GPU: hardware decoding with settings that let them (GPU memory
  // mapping on, no reverse, no forced deinterlacing, no forced pixel format).
  bool IsGPUFrameOutput() const;

 protected:
  bool Open() override;
  void Close() override;
  void Flush() override;
  int receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) override;
  void FixPts(int64_t* pts) override;
  bool PushToMap(std::shared_ptr<MediaFrame> frame) override;

  // Opens the stream's codec with an FFmpeg hardware device type (AVHWDeviceType; 0 = none,
  // software). The context becomes the base's; null on failure (logged).
  AVCodecContext* openCodec(int hwDeviceType);
  std::shared_ptr<FFmpegVideoStream> GetFFmpegVideoStream() const;

  GLDevice* device;              // not owned
  ColorParameter* colorParams;   // not owned, may be null

  // Time-stamp repair, in stream time-base units; decoder thread only.
  int64_t lastPts = -1;            // last non-negative pts handed out
  int64_t anchorPts = -1;          // start of the current run of trusted pts; -1: none
  int64_t framesSinceAnchor = -1;
  double ptsStep = -1.0;           // units per frame; negative: not computed yet
};
