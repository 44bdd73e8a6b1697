// Conversions of any frame the engine hands around (a host CVFrame, a texture frame, the
// decoder's frame or a render target still waiting for inference) into a texture frame or a
// host frame. They run on the thread whose current GL context is the device's.

#include "common/RenderTarget.h"
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"

std::shared_ptr<VideoFrame> VideoFrame::FromMediaFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame,
                                                       bool wait) {
  auto cvFrame = std::dynamic_pointer_cast<CVFrame>(frame);
  if (cvFrame && cvFrame->HasMat()) return CVFrame::Upload(device, cvFrame);

  std::shared_ptr<VideoFrame> result = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (auto target = std::dynamic_pointer_cast<RenderTarget>(frame)) {
    // A failed inference renders to the picture given with the request; only a target that
    // has no picture at all gets a blank one, which it keeps for later calls.
    result = target->Render(device, wait);
    if (!result && device) {
      result = device->GetTempFrame(PairF(0.0, 0.0), 2);
      if (result) target->SetFrame(result, nullptr, ValueKey(0.0));
    }
  }
  // A picture whose drawing is not known to be finished is not read.
  if (result && !result->WaitTexture()) return nullptr;
  return result;
}

std::shared_ptr<VideoFrame> VideoFrame::FromMediaFrames(GLDevice* device,
                                                        const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                        bool wait, std::vector<std::shared_ptr<VideoFrame>>* out) {
  if (frames.empty()) return nullptr;
  if (out) {
    for (const auto& frame : frames) out->push_back(FromMediaFrame(device, frame, wait));
  }
  return FromMediaFrame(device, frames.front(), wait);
}

std::shared_ptr<CVFrame> CVFrame::FromMediaFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame, bool wait) {
  auto cvFrame = std::dynamic_pointer_cast<CVFrame>(frame);
  if (cvFrame && cvFrame->HasMat()) return cvFrame;

  std::shared_ptr<VideoFrame> picture = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (auto target = std::dynamic_pointer_cast<RenderTarget>(frame)) {
    picture = target->Render(device, wait);
    if (!picture) return nullptr;
    // The target's picture may itself be on the host already.
    auto rendered = std::dynamic_pointer_cast<CVFrame>(picture);
    if (rendered && rendered->HasMat()) return rendered;
  }
  if (picture && picture->HasTexture()) return Download(device, picture);
  return nullptr;
}

std::shared_ptr<CVFrame> CVFrame::FromMediaFrames(GLDevice* device,
                                                  const std::vector<std::shared_ptr<MediaFrame>>& frames, bool wait,
                                                  std::vector<std::shared_ptr<CVFrame>>* out) {
  if (frames.empty()) return nullptr;
  if (out) {
    for (const auto& frame : frames) out->push_back(FromMediaFrame(device, frame, wait));
  }
  return FromMediaFrame(device, frames.front(), wait);
}
