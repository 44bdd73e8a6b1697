/*
 * Moves pictures between a host matrix and a GL texture, and guards the rule that a frame holds
 * one or the other. ToTextureFrame goes through Upload and UploadToTexture, ToHostFrame through
 * Download; both then either return the new frame or move its content into this one. Every change
 * of matrix also settles the row order flag, since the upload flips or does not flip by it. The
 * in-place paths must drop the old picture before they take the new one.
 */
#include "Decoder/CVFrame.h"

#include <opencv2/core.hpp>

#include "Base/BVException.h"
#include "Decoder/FrameContract.h"
#include "Decoder/FrameException.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

// Texture pixel formats of the GL runtime that host pictures map to.
constexpr int kFormatRGB8 = 0;
constexpr int kFormatRGBA8 = 2;
constexpr int kFormatRGBA16F = 6;

[[noreturn]] void ThrowInvalidImage(int type, const char* function, int line) {
  throw FrameException(StringFormat("CVFrame uploaded a invalid image, mat type: %d", type), function, __FILE__,
                       line);
}

}  // namespace

CVFrame::CVFrame(std::shared_ptr<cv::Mat> mat) : VideoFrame(false), mat_(std::move(mat)) {}

CVFrame::~CVFrame() = default;

std::shared_ptr<CVFrame> CVFrame::Create(std::shared_ptr<cv::Mat> mat) {
  // An empty image is what a failed image read or model run yields: refuse it, do not stop.
  if (mat && mat->empty()) throw FrameException("CVFrame::Create Build with none mat.", "Create", __FILE__, __LINE__);
  return std::make_shared<CVFrame>(std::move(mat));
}

void CVFrame::ReleaseEmptyMat() {
  if (mat_ && mat_->empty()) mat_.reset();
}

int CVFrame::Width() const {
  // A const method cannot release an empty matrix, so it is passed over here and the size comes
  // from VideoFrame.
  if (mat_ && !mat_->empty()) return mat_->cols;
  return VideoFrame::Width();
}

int CVFrame::Height() const {
  if (mat_ && !mat_->empty()) return mat_->rows;
  return VideoFrame::Height();
}

bool CVFrame::IsTexture() const { return mat_ == nullptr; }

void CVFrame::Reset() {
  mat_.reset();
  bottomUp_ = false;
}

bool CVFrame::HasMat() {
  ReleaseEmptyMat();
  return mat_ != nullptr;
}

std::shared_ptr<cv::Mat> CVFrame::GetMat() {
  ReleaseEmptyMat();
  return mat_;
}

void CVFrame::SetMat(std::shared_ptr<cv::Mat> mat) {
  ZENTIQ_FRAME_CONTRACT(texture_ == nullptr, "Set Mat failed, texture is not null");
  // Storing an empty matrix as none lets the mat_ null tests elsewhere stand for "no picture".
  if (mat && mat->empty()) mat.reset();
  mat_ = std::move(mat);
  bottomUp_ = false;
}

void CVFrame::SetMatBottomUp(std::shared_ptr<cv::Mat> mat) {
  SetMat(std::move(mat));
  // Set after SetMat, which clears the flag; a null or empty matrix leaves it false.
  bottomUp_ = mat_ != nullptr;
}

std::shared_ptr<cv::Mat> CVFrame::TakeMat() {
  std::shared_ptr<cv::Mat> mat = std::move(mat_);
  mat_.reset();
  bottomUp_ = false;
  return mat;
}

// Both matrices are taken out before either is put back. SetMat checks the texture of its frame,
// so neither frame may hold one here.
void CVFrame::SwapMats(std::shared_ptr<CVFrame> other) {
  if (!other || other.get() == this) return;
  // Read before TakeMat, which clears the flag along with the matrix.
  const bool mineBottomUp = IsBottomUp();
  const bool theirsBottomUp = other->IsBottomUp();
  std::shared_ptr<cv::Mat> mine = TakeMat();
  std::shared_ptr<cv::Mat> theirs = other->TakeMat();
  if (theirsBottomUp) {
    SetMatBottomUp(std::move(theirs));
  } else {
    SetMat(std::move(theirs));
  }
  if (mineBottomUp) {
    other->SetMatBottomUp(std::move(mine));
  } else {
    other->SetMat(std::move(mine));
  }
}

// OpenCV numbers its depths with CV_8U as 0 and CV_8S as 1, so anything greater has wider
// components.
bool CVFrame::IsDeepColour() const { return mat_ && !mat_->empty() && mat_->depth() > CV_8S; }

bool CVFrame::IsUploadableType(int type) {
  switch (type) {
    case CV_8UC3:
    case CV_8UC4:
    case CV_16FC4:
    case CV_32FC4:
    case CV_32FC3:
    case CV_16FC3:
      return true;
    default:
      return false;
  }
}

// The conversions run as a chain and their order matters: CV_16FC3 becomes CV_32FC3, then gains
// alpha to become CV_32FC4, then shrinks to CV_16FC4. A type entering midway takes just the
// remaining steps, and 8-bit types pass through untouched.
void CVFrame::UploadToTexture(std::shared_ptr<cv::Mat> mat, Texture2D* texture, bool bottomUp) {
  if (!mat || !texture) return;
  if (!IsUploadableType(mat->type())) ThrowInvalidImage(mat->type(), "UploadToTexture", __LINE__);

  int width = mat->cols;
  int height = mat->rows;
  // GL rows run bottom-up.
  cv::Mat image;
  if (bottomUp) {
    // The texture takes tightly packed rows.
    image = mat->isContinuous() ? *mat : mat->clone();
  } else {
    // Flips into a separate matrix, which leaves the caller's pixels alone and gives packed rows
    // as well.
    cv::flip(*mat, image, 0);
  }
  if (image.type() == CV_16FC3) {
    cv::Mat widened;
    // A convertTo type without channels changes the depth and keeps the channel count, so this
    // gives CV_32FC3 for the next step.
    image.convertTo(widened, CV_32F, 1.0);
    image = widened;
  }
  if (image.type() == CV_32FC3) {
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // A full plane of ones, since merge needs planes of equal size and depth.
    planes.push_back(cv::Mat(image.rows, image.cols, CV_32FC1, cv::Scalar(1.0)));
    cv::Mat withAlpha;
    cv::merge(planes, withAlpha);
    image = withAlpha;
  }
  if (image.type() == CV_32FC4) {
    cv::Mat half;
    image.convertTo(half, CV_16F, 1.0);
    image = half;
  }

  int format = kFormatRGBA8;
  switch (image.type()) {
    case CV_16FC4:
      format = kFormatRGBA16F;
      break;
    case CV_8UC3:
      format = kFormatRGB8;
      break;
    case CV_8UC4:
      format = kFormatRGBA8;
      break;
    default:
      ThrowInvalidImage(mat->type(), "UploadToTexture", __LINE__);
  }
  // The pixel pointer belongs to image, which lives until this function returns.
  texture->Create(image.data, width, height, 1, format);
}

std::shared_ptr<VideoFrame> CVFrame::Upload(GLDevice* device, std::shared_ptr<VideoFrame> frame) {
  auto source = std::dynamic_pointer_cast<CVFrame>(frame);
  if (!device || !source || !source->HasMat()) return nullptr;
  std::shared_ptr<cv::Mat> mat = source->GetMat();
  // Refuse before a pooled frame is taken for nothing.
  if (!IsUploadableType(mat->type())) ThrowInvalidImage(mat->type(), "Upload", __LINE__);

  // Asked for by the size and format the upload gives it, the pool hands back a frame whose
  // storage the upload can overwrite in place.
  const int type = mat->type();
  // Must name the same format as the switch in UploadToTexture: CV_32FC3, for instance, ends as
  // half-float RGBA there and so asks for kFormatRGBA16F here.
  const int format = type == CV_8UC3 ? kFormatRGB8 : type == CV_8UC4 ? kFormatRGBA8 : kFormatRGBA16F;
  // A matrix under two pixels in either direction is asked for with a zero size: 640 by 1 gives
  // (0, 0), 640 by 2 gives (640, 2).
  const PairF size = mat->cols >= 2 && mat->rows >= 2 ? PairF(mat->cols, mat->rows) : PairF(0.0, 0.0);
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(size, format);
  if (!target) return nullptr;
  UploadToTexture(mat, target->Texture(), source->IsBottomUp());
  // The pooled frame takes over the properties of the source, so the texture stands in for the
  // host picture.
  target->CopyProperties(*source);
  return target;
}

std::shared_ptr<CVFrame> CVFrame::Download(GLDevice* device, std::shared_ptr<VideoFrame> frame) {
  if (!device || !frame || !frame->HasTexture()) return nullptr;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return nullptr;

  auto result = std::make_shared<CVFrame>();
  Texture2D* texture = frame->Texture();
  int width = 0;
  int height = 0;
  texture->GetSize(width, height);
  // The matrix type must match the texture's bytes per pixel, 3, 4 or 8, because the framebuffer
  // writes through a bare pointer into a buffer sized by it.
  int type = CV_8UC4;
  switch (texture->PixelFormat()) {
    case kFormatRGBA8:
      type = CV_8UC4;
      break;
    case kFormatRGB8:
      type = CV_8UC3;
      break;
    case kFormatRGBA16F:
      type = CV_16FC4;
      break;
    default:
      // The engine makes textures only in these formats.
      ZENTIQ_FRAME_CONTRACT(false, "Error pixel format for cvframe downloading.");
  }
  // Filled at its making, not through a matrix expression (Mat::zeros): those reach an operator
  // object OpenCV makes on first use and hands to other threads without a lock.
  cv::Mat buffer(height, width, type, cv::Scalar::all(0));
  fbo->Download(frame, buffer.data, 0, 1);
  auto flipped = std::make_shared<cv::Mat>();
  // GL hands the rows over bottom first; the flip puts the top row first, which is the order
  // SetMat records.
  cv::flip(buffer, *flipped, 0);
  result->SetMat(flipped);
  return result;
}

// The frame must be owned by a shared_ptr, as shared_from_this needs one. In place, null is
// returned on success and on failure alike, so a caller has to look at the frame itself to tell
// them apart.
std::shared_ptr<VideoFrame> CVFrame::ToTextureFrame(GLDevice* device, bool asNewFrame) {
  if (!device || !HasMat()) return nullptr;
  std::shared_ptr<VideoFrame> uploaded = Upload(device, std::static_pointer_cast<VideoFrame>(shared_from_this()));
  if (asNewFrame) return uploaded;
  if (!uploaded) return nullptr;
  // The matrix goes before the texture comes in, so the frame never holds both.
  Reset();
  SwapTextures(uploaded);
  return nullptr;
}

std::shared_ptr<VideoFrame> CVFrame::ToHostFrame(GLDevice* device, bool asNewFrame) {
  if (!device || !HasTexture()) return nullptr;
  std::shared_ptr<CVFrame> downloaded = Download(device, std::static_pointer_cast<VideoFrame>(shared_from_this()));
  if (asNewFrame) return downloaded;
  if (!downloaded) return nullptr;
  // The texture has to be gone before SwapMats, whose SetMat stops the process while one is held.
  // A failed download has returned above, with the texture still in place.
  Texture2D::ReleasePointer(&texture_);
  Reset();
  SwapMats(downloaded);
  return nullptr;
}
