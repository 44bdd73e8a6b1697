#pragma once
// VideoEncoderToolBox: the video encoder the writer makes for the VideoToolbox device. Its
// hardware encoders take semi-planar 10-bit input in place of the planar formats.
//
// "h264_videotoolbox" and "hevc_videotoolbox" run on this machine's VAAPI encoders when a render
// node opens: the device opened while the name is resolved goes to the codec context with its
// hardware frames (PrepareHardware), each host NV12 or P010 picture is uploaded into a frame of
// that pool (AcquireAVFrame), and ReleaseCodec lets go of both. Without a node the name is not
// found and the fallback goes on to the software encoders.
//
// Threads: as VideoEncoder; the held device is touched only while candidates are opened.

#include <string>

#include "Encoder/Video/VideoEncoder.h"

struct AVBufferRef;

class VideoEncoderToolBox : public VideoEncoder {
 public:
  VideoEncoderToolBox();
  ~VideoEncoderToolBox() override;

  int EncoderKind() override { return 4; }
  bool TakesTextureFrames() override { return false; }
  int TargetPixelFormat() override;

  // Where VAAPI render nodes are looked for; tests point it elsewhere.
  void SetRenderNodeFolder(const std::string& folder) { renderNodeFolder_ = folder; }

 protected:
  const AVCodec* FindEncoder(const std::string& name) override;
  // Throws std::runtime_error when the picture format is not NV12 or P010, or the pool fails.
  void PrepareHardware(const AVCodec* codec) override;
  // Throws std::runtime_error when the upload fails.
  AVFrame* AcquireAVFrame(std::shared_ptr<MediaFrame> frame) override;

 private:
  void ReleaseDevice();

  std::string renderNodeFolder_ = "/dev/dri";
  // Opened by FindEncoder for the candidate being opened, until PrepareHardware hands it to the
  // codec context; null otherwise.
  AVBufferRef* device_ = nullptr;
};
