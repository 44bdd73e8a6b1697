/*
 * Wraps a decoded AVFrame, which it owns from Adopt until the destructor frees it. Size and plane
 * pointers are read from the frame on request, while the plane count follows the pixel format
 * given to Adopt.
 */
#include "videotoolbox/PictureBuffer.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "videotoolbox/DecodeTypes.h"

std::shared_ptr<PictureBuffer> PictureBuffer::Adopt(AVFrame* frame, uint32_t pixelFormat, const Color& color) {
  if (frame == nullptr) return nullptr;
  return std::shared_ptr<PictureBuffer>(new PictureBuffer(frame, pixelFormat, color));
}

PictureBuffer::PictureBuffer(AVFrame* frame, uint32_t pixelFormat, const Color& color)
    : frame_(frame), pixelFormat_(pixelFormat), color_(color) {}

PictureBuffer::~PictureBuffer() { av_frame_free(&frame_); }

int PictureBuffer::Width() const { return frame_->width; }

int PictureBuffer::Height() const { return frame_->height; }

int PictureBuffer::PlaneCount() const { return pixelFormat_ == kPixelFormat422YpCbCr10BiPlanar ? 2 : 3; }

PictureBuffer::Plane PictureBuffer::GetPlane(int index) const {
  // Keeps the frame's arrays from being read at a plane the format lacks, such as index 2 of
  // 'x422'.
  if (index < 0 || index >= PlaneCount()) return {};
  Plane plane;
  plane.data = frame_->data[index];
  plane.stride = frame_->linesize[index];
  // 4:2:2: chroma has half the columns (rounded up) and every row.
  plane.width = index == 0 ? frame_->width : (frame_->width + 1) / 2;
  plane.height = frame_->height;
  return plane;
}
