/*
 * Implements the behaviour shared by pictures: size and colour queries, texture ownership, fences,
 * and drawing or downloading the picture. Render is the common path to host memory; DumpImage and
 * ToHostImage only wrap its result. Texture changes go through SetTexture, which returns the old
 * texture and drops the host copy. ToCanvasFrame and ToScreenColors draw into temporary frames of
 * the device through its painter's framebuffer, which must be unbound again after each pass.
 */
#include "Decoder/VideoFrame.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/Math2D.h"
#include "Decoder/CVFrame.h"
#include "Decoder/FrameDump.h"
#include "Decoder/FrameOrientation.h"
#include "Decoder/HostImage.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"

VideoFrame::VideoFrame(bool flag) : MediaFrame(flag) {}

VideoFrame::~VideoFrame() {
  if (texture_) texture_->Reset();
}

std::shared_ptr<MediaFrame> VideoFrame::CreateEnd() { return std::make_shared<VideoFrame>(true); }

int VideoFrame::Width() const {
  if (texture_) return texture_->Width();
  if (videoStream_) return videoStream_->DisplayWidth();
  return -1;
}

int VideoFrame::Height() const {
  if (texture_) return texture_->Height();
  if (videoStream_) return videoStream_->DisplayHeight();
  return -1;
}

bool VideoFrame::IsTexture() const { return texture_ != nullptr; }

std::shared_ptr<VideoFrame> VideoFrame::ToTextureFrame(GLDevice*, bool) { return nullptr; }

std::shared_ptr<VideoFrame> VideoFrame::ToHostFrame(GLDevice*, bool) { return nullptr; }

bool VideoFrame::DumpImage(GLDevice* device, std::string name, std::string folder) {
  // Two negative components make Render skip the fitting, so the dump has the picture's native
  // size.
  std::shared_ptr<cv::Mat> mat = Render(device, PairF(-1.0, -1.0));
  if (!mat) return false;
  WriteDumpImage(*mat, name, folder);
  return true;
}

std::shared_ptr<cv::Mat> VideoFrame::Render(GLDevice* device, PairF size) {
  std::shared_ptr<cv::Mat> source;
  // shared_from_this needs a frame already owned by a shared_ptr; on a frame on the stack it
  // throws std::bad_weak_ptr.
  auto self = std::static_pointer_cast<VideoFrame>(shared_from_this());
  auto cvFrame = std::dynamic_pointer_cast<CVFrame>(self);
  // A matrix already on the host is used directly, which needs neither a device nor a download.
  if (cvFrame && cvFrame->HasMat()) {
    source = cvFrame->GetMat();
  } else {
    // Passing true asks for a separate frame, so rendering does not change where this frame keeps
    // its picture.
    std::shared_ptr<VideoFrame> textureFrame = HasTexture() ? self : ToTextureFrame(device, true);
    if (textureFrame) {
      std::shared_ptr<CVFrame> downloaded = CVFrame::Download(device, textureFrame);
      if (downloaded) source = downloaded->GetMat();
    }
  }
  if (!source) return nullptr;

  PairF fitted(static_cast<double>(source->cols), static_cast<double>(source->rows));
  if (size.x > 0 || size.y > 0) Math2D::FitSize(fitted, size);
  // The casts drop fractions: 1920x1080 fitted to a width of 500 has a height of 281.25, which
  // becomes 281 rows.
  int width = static_cast<int>(fitted.x.Value());
  int height = static_cast<int>(fitted.y.Value());
  // A request that shrinks a side below one pixel has no picture to give.
  if (width <= 0 || height <= 0) return nullptr;

  // The resize writes into a fresh matrix even at native size, so a caller may change the result
  // without touching the frame's own matrix.
  auto result = std::make_shared<cv::Mat>();
  cv::resize(*source, *result, cv::Size(width, height), 0.0, 0.0, cv::INTER_LINEAR);
  return result;
}

std::shared_ptr<HostImage> VideoFrame::ToHostImage(GLDevice* device, PairF size) {
  std::shared_ptr<cv::Mat> mat = Render(device, size);
  if (!mat) return nullptr;
  std::shared_ptr<HostImage> image = HostImage::Create(nullptr, "");
  image->SetImage(mat);
  return image;
}

void VideoFrame::Reset() {}

PairF VideoFrame::Size() const { return PairF(static_cast<double>(Width()), static_cast<double>(Height())); }

int VideoFrame::Rotation() const { return videoStream_ ? videoStream_->Rotation() : 0; }

bool VideoFrame::IsVflip() const { return videoStream_ ? videoStream_->IsVflip() : false; }

ColorParameter* VideoFrame::ColorParams() const { return videoStream_ ? videoStream_->ColorParams() : nullptr; }

Texture2D* VideoFrame::TakeTexture() {
  Texture2D* texture = texture_;
  texture_ = nullptr;
  return texture;
}

void VideoFrame::SwapTextures(std::shared_ptr<VideoFrame> other) {
  if (!other || other.get() == this) return;
  // Both textures are detached before either is set. Otherwise SetTexture would find the old
  // texture still in place and give it back to the pool while the other frame is about to receive
  // it.
  Texture2D* mine = TakeTexture();
  Texture2D* theirs = other->TakeTexture();
  SetTexture(theirs);
  other->SetTexture(mine);
}

void VideoFrame::SetTexture(Texture2D* texture) {
  // Setting the texture the frame already holds must not give it back, since the frame goes on
  // using it.
  if (texture_ && texture_ != texture) texture_->Reset();
  texture_ = texture;
  // Reset is virtual, so a derived frame drops its own host copy here. Clearing the texture with
  // null skips this, and a host picture survives.
  if (texture_) Reset();
}

void VideoFrame::DestroyTexture() { Texture2D::DestroyPointer(&texture_); }

bool VideoFrame::FenceTexture() {
  if (!texture_) return true;
  // The old fence is finished before a new one replaces it; on failure the function returns with
  // no new fence set.
  if (!texture_->FinishFence()) return false;
  texture_->SetFence();
  return true;
}

bool VideoFrame::WaitTexture() { return !texture_ || texture_->FinishFence(); }

bool VideoFrame::IsTextureReady() const { return !texture_ || texture_->IsFenceDone(); }

void VideoFrame::CopyProperties(const VideoFrame& source) {
  timeBase_ = source.timeBase_;
  pts_ = source.pts_;
  keyFrame_ = source.keyFrame_;
  continuous_ = source.continuous_;
  std::shared_ptr<TimeKey> key;
  {
    // One frame's lock at a time: two frames copying each other's properties never wait on each other.
    std::lock_guard<std::mutex> lock(source.timeMutex_);
    // The key is duplicated, not shared, so a later change to one frame's time does not show in
    // the other.
    if (source.timeKey_) key = std::make_shared<TimeKey>(*source.timeKey_);
  }
  {
    std::lock_guard<std::mutex> lock(timeMutex_);
    // After the swap the previous key is held by the local pointer and is released only once the
    // lock is gone.
    key.swap(timeKey_);
  }
  videoStream_ = source.videoStream_;
  flags_ = source.flags_;
}

void VideoFrame::SetTextureTag(std::shared_ptr<MediaFrame> frame, const char* tag) {
  auto videoFrame = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (videoFrame && videoFrame->texture_) Texture2D::SetTag(videoFrame->texture_, tag);
}

std::shared_ptr<VideoFrame> VideoFrame::ToCanvasFrame(GLDevice* device, std::shared_ptr<VideoFrame> frame,
                                                      std::shared_ptr<VideoStream> stream) {
  if (!device || !frame || !stream) return frame;
  // The painter stops the process on a missing source: a frame without a texture stays as it is.
  if (!frame->Texture()) return frame;
  bool hdr = Texture2D::IsDefaultCanvasHDR() || device->HDRCanvas();
  // The target has the size after rotation: a 1920x1080 stream turned by 90 degrees gets a
  // 1080x1920 canvas. The orientation below takes the unrotated size together with the angle.
  std::shared_ptr<VideoFrame> canvas = device->GetTempFrame(stream->DisplaySize(), hdr ? 6 : 2);
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  // A null texture would attach nothing and leave the draw on the default framebuffer.
  if (!canvas || !canvas->Texture() || !fbo || !fbo->AttachAndClear(canvas->Texture())) return frame;
  FrameOrientation orientation(stream->Width(), stream->Height(), stream->Rotation(), stream->IsVflip());
  try {
    painter->ConvertColor(frame->Texture(), &orientation, stream->ColorParams(), hdr);
  } catch (...) {
    // The painter's framebuffer is shared by every pass on this device: never leave it bound.
    fbo->Unbind(false);
    throw;
  }
  fbo->Unbind(true);
  return canvas;
}

std::shared_ptr<VideoFrame> VideoFrame::ToScreenColors(GLDevice* device, std::shared_ptr<VideoFrame> frame) {
  // A frame without colours of its own needs no conversion and comes back as the same object.
  if (!frame || !frame->PictureColors()) return frame;
  // A missing device, texture or painter passes down this chain as null, so the single test on the
  // screen frame below covers them all. It also guarantees a valid framebuffer before Bind is
  // called.
  GLPainter* painter = device && frame->Texture() ? device->Painter() : nullptr;
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  std::shared_ptr<VideoFrame> screen = fbo ? device->GetTempFrame(frame->Size(), PIXEL_FORMAT_RGBA_HALF) : nullptr;
  if (!screen || !fbo->Bind(screen)) return nullptr;
  painter->ConvertToScreen(frame->Texture(), nullptr, frame->PictureColors());
  fbo->Unbind(true);
  // CopyProperties does not copy the picture colours. That is needed here, because the pixels are
  // now in the screen description and the source's mark would have them converted a second time.
  screen->CopyProperties(*frame);
  return screen;
}
