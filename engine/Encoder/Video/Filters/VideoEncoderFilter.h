#pragma once
// VideoEncoderFilter: the base of the video encode filters. It describes the target (pixel
// format, HDR, whether to read back to host memory) and owns the filter's off-screen GL device
// "Export Converter", its work frame and the colour matrices, one cache slot per HDR value.
//
// Threads: SetOptions on the encoder's starting thread before the filter thread starts;
// everything else (Run, Process, the device, the work frame, the matrices) on the filter thread
// alone, so nothing is locked.

#include <array>
#include <memory>

#include "Encoder/EncodeFilter.h"

class GLDevice;
class VideoFrame;

class VideoEncoderFilter : public EncodeFilter {
 public:
  VideoEncoderFilter();
  ~VideoEncoderFilter() override;

  // bt601: convert SDR frames with the BT.601 matrix in place of BT.709, for encoders whose
  // decoders read YUV as BT.601 whatever the stream says (WebP). HDR ignores it.
  virtual void SetOptions(bool exportToHost, bool hdr, int targetFormat, bool bt601 = false);

  // Column-major 4 x 4 R'G'B'-to-Y'CbCr matrix (limited range): BT.709 (BT.601 when asked) on the
  // 8-bit code scale, or BT.2020 on the 10-bit scale for HDR.
  const float* ConvMatrix();
  // Column-major 3 x 3 linear BT.709 to BT.2020 primaries for HDR, the identity for SDR.
  const float* ColorMappingMatrix();

 protected:
  void Run() override;

  bool mExportToHost = true;
  bool mHDR = false;
  bool mBT601 = false;
  int mTargetFormat = 2;
  GLDevice* mDevice = nullptr;
  std::shared_ptr<VideoFrame> mWorkFrame;

 private:
  struct MatrixSlot {
    std::unique_ptr<float[]> conv;     // 16
    std::unique_ptr<float[]> mapping;  // 9
  };
  MatrixSlot& Slot();
  std::array<MatrixSlot, 3> mMatrixCache;  // [0] SDR, [1] HDR, [2] SDR BT.601
};
