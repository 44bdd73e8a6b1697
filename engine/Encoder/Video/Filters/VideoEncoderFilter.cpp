#include "Encoder/Video/Filters/VideoEncoderFilter.h"

#include <opencv2/core.hpp>

#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/color_util.h"

VideoEncoderFilter::VideoEncoderFilter() = default;

VideoEncoderFilter::~VideoEncoderFilter() {
  Exit(false);
  // Not virtual here: this object's own Stop, which stops the chain below and joins.
  VideoEncoderFilter::Stop();
  if (mDevice != nullptr) mDevice->Recycle();
  mWorkFrame.reset();
}

void VideoEncoderFilter::SetOptions(bool exportToHost, bool hdr, int targetFormat, bool bt601) {
  mExportToHost = exportToHost;
  mHDR = hdr;
  mBT601 = bt601;
  mTargetFormat = targetFormat;
}

VideoEncoderFilter::MatrixSlot& VideoEncoderFilter::Slot() { return mMatrixCache[mHDR ? 1 : mBT601 ? 2 : 0]; }

const float* VideoEncoderFilter::ConvMatrix() {
  MatrixSlot& slot = Slot();
  if (!slot.conv) {
    float yuvToRgb[16];
    YuvToRgbMatrix(yuvToRgb, mHDR ? 3 : mBT601 ? 1 : 2, 2);
    // Column-major storage read as a row-major Mat is the transpose; inv(M^T) = inv(M)^T, so
    // the inverse comes out column-major as well.
    cv::Mat forward(4, 4, CV_32F, yuvToRgb);
    cv::Mat inverse;
    cv::invert(forward, inverse, cv::DECOMP_LU);
    slot.conv = std::make_unique<float[]>(16);
    for (int i = 0; i < 16; ++i) slot.conv[i] = inverse.at<float>(i / 4, i % 4);
  }
  return slot.conv.get();
}

const float* VideoEncoderFilter::ColorMappingMatrix() {
  MatrixSlot& slot = Slot();
  if (!slot.mapping) {
    slot.mapping = std::make_unique<float[]>(9);
    float sourceLuma[3];
    float destinationLuma[3];
    bool mapping = false;
    bool clipping = false;
    ::ColorMappingMatrix(nullptr, slot.mapping.get(), sourceLuma, destinationLuma, mapping, clipping, 3,
                         mHDR ? 6 : 3);
  }
  return slot.mapping.get();
}

void VideoEncoderFilter::Run() {
  if (mDevice == nullptr) {
    GlobalOpenGL* registry = GlobalOpenGL::Instance();
    if (registry != nullptr) mDevice = registry->CreateDevice("Export Converter", true);
  }
  if (mDevice == nullptr) {
    // Without a device no frame can be converted: end the stream downstream at once.
    inputQueue_.Enabled(false);
    if (next_ != nullptr) next_->PushFrame(nullptr);
    return;
  }
  GLEnvironment environment(mDevice);
  if (!mWorkFrame) mWorkFrame = environment.GetTempFrame(PairF(0.0, 0.0));
  EncodeFilter::Run();
  mWorkFrame.reset();
}
