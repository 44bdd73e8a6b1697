#include "Encoder/Video/Filters/RGBAtoTarget.h"

#include <epoxy/gl.h>

#include <stdexcept>

#include "Base/LogSink.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLTempFramePool.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"

namespace {

bool IsRgbClass(int format) { return format >= PIXEL_FORMAT_RGB24 && format <= PIXEL_FORMAT_RGBA_HALF; }

bool IsSemiPlanar(int format) {
  return format == PIXEL_FORMAT_NV12 || format == PIXEL_FORMAT_P010 || format == PIXEL_FORMAT_P210 ||
         format == PIXEL_FORMAT_P410;
}

bool HasAlphaPlane(int format) { return format >= PIXEL_FORMAT_YUVA420P && format <= PIXEL_FORMAT_YUVA444P12; }

// BT.2020 primaries with the PQ transfer (H.273 codes 9 and 16): what an HDR target is written in.
bool IsOutputCoded(const ColorParameter* colors) {
  return colors != nullptr && colors->ColorPrimaries() == 9 && colors->TransferCharacteristic() == 16;
}

}  // namespace

RGBAtoTarget::RGBAtoTarget() { name_ = "EncoderFilter: RGBAtoTarget"; }

RGBAtoTarget::~RGBAtoTarget() {
  Exit(false);
  Stop();
}

std::shared_ptr<MediaFrame> RGBAtoTarget::Process(std::shared_ptr<MediaFrame> frame) {
  auto input = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (!input || !input->HasTexture()) return nullptr;

  // The input was rendered on another context: it stays alive until the scope's glFinish.
  GLTempFramePool scope(mDevice);
  scope.AddTempFrame(input);
  // Its drawing may still be queued on the producer's context. Read unfinished, it would be
  // encoded half drawn: the stream ends with the failure instead.
  if (!input->WaitTexture()) throw std::runtime_error(Texture2D::FenceFailureText());
  GLPainter* painter = mDevice->Painter();
  FrameBufferObject* fbo = painter->FBO();
  // A picture already in the HDR output's coded colours needs only the matrix; one in other
  // colours of its own is first brought to the canvas's description, which the rest expects.
  const bool coded = mHDR && !IsRgbClass(mTargetFormat) && IsOutputCoded(input->PictureColors());
  std::shared_ptr<VideoFrame> picture = input;
  if (!coded && input->PictureColors()) {
    picture = VideoFrame::ToScreenColors(mDevice, input);
    if (!picture) return nullptr;
  }

  auto output = std::make_shared<FFmpegVideoFrame>();
  output->SetTime(input->GetTime());

  const int width = input->Texture()->Width();
  const int height = input->Texture()->Height();
  output->SetTexture(mDevice->AcquireTexture(PairF(0.0, 0.0), ""));
  Texture2D* target = output->Texture();
  if (target == nullptr || !target->Create(width, height, static_cast<ImagePixelFormat>(mTargetFormat))) {
    return nullptr;
  }

  if (IsRgbClass(mTargetFormat)) {
    Texture2D* work = mWorkFrame->Texture();
    if (work == nullptr || !work->Create(picture->Size(), picture->Texture()->PixelFormat())) return nullptr;
    if (!fbo->AttachAndClear(work)) return nullptr;
    painter->RenderTransform(picture->Texture(), false, true, 0);
    fbo->Unbind(true);
    if (!fbo->AttachAndClear(target)) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "FBO binding failed");
      return nullptr;
    }
    painter->DrawTexture(work, false);
    fbo->Unbind(true);
  } else {
    const bool packed = mTargetFormat == PIXEL_FORMAT_AYUV64;
    const bool semiPlanar = IsSemiPlanar(mTargetFormat);
    // The packed 16-bit format stores full-scale values: no extra bits to scale by.
    const int extraBits = packed ? 0 : PixelFormatBitsMinus8(mTargetFormat);
    // The planes read the input turned upside down directly: no full-size copy of it first.
    const unsigned int source = picture->Texture()->TextureId(4);
    if (source == 0) return nullptr;
    auto pass = [&](int plane, int number) {
      if (!fbo->AttachPlane(target, plane)) return;
      painter->ToYUVA(source, mHDR && !coded, extraBits, ConvMatrix(), ColorMappingMatrix(), number, true);
      fbo->Unbind(true);
    };
    pass(0, packed ? 6 : semiPlanar ? 4 : 0);
    if (!packed) pass(1, semiPlanar ? 5 : 1);
    if (!semiPlanar && !packed) pass(2, 2);
    if (HasAlphaPlane(mTargetFormat)) pass(3, 3);
  }
  glFinish();

  if (mExportToHost) {
    output->ToHostFrame(mDevice, false);
  } else {
    target->SetFence();
    glFinish();
  }
  return output;
}
