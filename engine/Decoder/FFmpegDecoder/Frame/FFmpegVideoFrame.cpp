/*
 * Moves a decoded picture between an AVFrame in host memory and a texture, and renders the host
 * form to an OpenCV matrix through swscale. ToTextureFrame relies on Upload and ToHostFrame on
 * exportToHost; both obtain the new picture first and change this frame only once that has
 * succeeded. inTexture_ records which side holds the picture, so it has to change together with
 * the texture and the AVFrame. Render and ConvertRGB share ApplySourceColour and so choose matrix
 * and range by the same rules.
 */
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <stdexcept>

#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegPixelFormat.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"

namespace {

constexpr const char* kFFmpegVideoFrameTag = "../../Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame";

bool IsYUVFormat(int format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  // Grey formats have one component, or two with alpha, so the count keeps them out along with the
  // RGB family. An unknown format has no descriptor and is not YUV either.
  return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

bool IsJpegFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// The frame's own colour matrix and range, each falling back to the stream's description
// where the frame leaves it unspecified; a JPEG format is full range by definition. The
// matrix values are FFmpeg's colour spaces, which index swscale's coefficient tables.
void ApplySourceColour(SwsContext* context, const AVFrame* frame, const ColorParameter* colours) {
  if (!IsYUVFormat(frame->format)) return;
  int space = frame->colorspace;
  if ((space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED) && colours) space = colours->ColorSpace();
  // A limited-range tag on a non-JPEG format leaves this at 0 even when the stream says full
  // range; the stream is consulted only for an unspecified tag.
  int fullRange = 0;
  if (frame->color_range == AVCOL_RANGE_JPEG || IsJpegFormat(frame->format)) {
    fullRange = 1;
  } else if (frame->color_range == AVCOL_RANGE_UNSPECIFIED && colours) {
    fullRange = colours->ColorRange() == AVCOL_RANGE_JPEG ? 1 : 0;
  }
  const int* table = sws_getCoefficients(space);
  // The 1 after the second table asks for full-range output. Brightness 0 with contrast and
  // saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the picture unadjusted.
  sws_setColorspaceDetails(context, table, fullRange, table, 1, 0, 1 << 16, 1 << 16);
}

}  // namespace

FFmpegVideoFrame::FFmpegVideoFrame(AVFrame* frame) : VideoFrame(false) {
  SetAVFrame(frame);
  if (frame) SetKeyFrame(IsKeyAVFrame(frame));
}

FFmpegVideoFrame::~FFmpegVideoFrame() {
  // Without this reset the frame's reference to the data would outlast the AVFrame, since members
  // are destroyed after the destructor body.
  videoData_.reset();
  FreeAVFrame();
}

std::shared_ptr<MediaFrame> FFmpegVideoFrame::Create(AVFrame* frame) { return std::make_shared<FFmpegVideoFrame>(frame); }

std::shared_ptr<FFmpegVideoFrame> FFmpegVideoFrame::FromMediaFrame(const std::shared_ptr<MediaFrame>& frame) {
  return std::dynamic_pointer_cast<FFmpegVideoFrame>(frame);
}

bool FFmpegVideoFrame::IsKeyAVFrame(const AVFrame* frame) {
  if (!frame) return false;
  // The picture type wins over the flag: a P picture marked key_frame is still no key frame here.
  return frame->pict_type == AV_PICTURE_TYPE_I || (frame->key_frame && frame->pict_type == AV_PICTURE_TYPE_NONE);
}

int FFmpegVideoFrame::Width() const { return HasAVFrame() ? GetAVFrame()->width : VideoFrame::Width(); }

int FFmpegVideoFrame::Height() const { return HasAVFrame() ? GetAVFrame()->height : VideoFrame::Height(); }

void FFmpegVideoFrame::Reset() { FreeAVFrame(); }

// Both frames give up their pointer before taking the other's, so each AVFrame keeps one owner.
// Only the AVFrames change places; inTexture_ and videoData_ stay, and the caller has to keep them
// consistent.
void FFmpegVideoFrame::SwapAVFrame(FFmpegVideoFrame& other) {
  AVFrame* mine = ReleaseAVFrame(true);
  SetAVFrame(other.ReleaseAVFrame(true));
  other.SetAVFrame(mine);
}

std::shared_ptr<VideoFrame> FFmpegVideoFrame::ToTextureFrame(GLDevice* device, bool asNewFrame) {
  if (!device || inTexture_ || GetFlag()) return nullptr;
  // shared_from_this needs a frame already owned by a shared_ptr; on a frame living on the stack
  // it would throw std::bad_weak_ptr.
  std::shared_ptr<VideoFrame> uploaded = Upload(device, shared_from_this());
  if (asNewFrame) return uploaded;
  // Without a texture to take, dropping the AVFrame would lose the picture.
  if (!uploaded || !uploaded->HasTexture()) return nullptr;
  inTexture_ = true;
  // Once the AVFrame is gone, Width and Height answer from VideoFrame, so the texture has to
  // follow at once.
  Reset();
  SwapTextures(uploaded);
  return nullptr;
}

std::shared_ptr<VideoFrame> FFmpegVideoFrame::ToHostFrame(GLDevice* device, bool asNewFrame) {
  if (!device || !HasTexture() || GetFlag()) return nullptr;
  std::shared_ptr<FFmpegVideoFrame> host = exportToHost(device, shared_from_this());
  if (asNewFrame) return host;
  // A failed read-back keeps the texture: giving it back would leave the frame without a picture.
  if (!host) return nullptr;
  inTexture_ = false;
  Texture2D::ReleasePointer(&texture_);
  Reset();
  // host gives its AVFrame away here, so its destructor at the end of this call no longer frees
  // the picture this frame now owns.
  SwapAVFrame(*host);
  return nullptr;
}

std::shared_ptr<VideoFrame> FFmpegVideoFrame::Upload(GLDevice* device, std::shared_ptr<MediaFrame> frame) {
  std::shared_ptr<FFmpegVideoFrame> source = FromMediaFrame(frame);
  if (!device || !source || source->inTexture_ || source->GetFlag()) return nullptr;

  if (AVFrame* picture = source->GetAVFrame()) {
    // The texture's plane table decides how many bytes are read from each plane: a format
    // outside it has no layout to read safely.
    int format = FindImagePixelFormat(picture->format);
    if (format < 0) {
      LogPrint(LOG_WARN, kFFmpegVideoFrameTag, __LINE__, "Wrong AVFrame format for ImagePixelFormat.");
      LogPrint(LOG_ERR, kFFmpegVideoFrameTag, __LINE__, "FFmpegVideoFrame::Upload: pixel format %d cannot be uploaded.",
               picture->format);
      return nullptr;
    }
    // The temporary frame is requested with a zero size; the picture's real size and format reach
    // the texture with the Upload call below.
    std::shared_ptr<VideoFrame> uploaded = device->GetTempFrame(PairF(0.0, 0.0), PIXEL_FORMAT_RGBA);
    if (!uploaded || !uploaded->Texture()) return nullptr;
    if (!uploaded->Texture()->Upload(picture->data, picture->width, picture->height, picture->linesize, format)) {
      return nullptr;
    }
    std::shared_ptr<VideoFrame> result = ToCanvasFrame(device, uploaded, source->GetVideoStream());
    result->CopyProperties(*source);
    return result;
  }

  // With no AVFrame the stream is the only source of a size, so a blank picture cannot be made
  // without it.
  std::shared_ptr<VideoStream> stream = source->GetVideoStream();
  if (!stream) {
    LogPrint(LOG_ERR, kFFmpegVideoFrameTag, __LINE__, "Got empty first frame with none size.");
    return nullptr;
  }
  std::shared_ptr<VideoFrame> blank = device->GetTempFrame(stream->Size(), PIXEL_FORMAT_RGBA);
  GLPainter* painter = device->Painter();
  if (blank && painter && painter->FBO()) painter->FBO()->AttachAndDetach(blank, PlayerColorF(0.0f, 0.0f, 0.0f, 0.0f));
  return blank;
}

std::shared_ptr<FFmpegVideoFrame> FFmpegVideoFrame::exportToHost(GLDevice* device, std::shared_ptr<MediaFrame> frame) {
  std::shared_ptr<VideoFrame> source = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (!device || !source || !source->HasTexture() || source->GetFlag()) return nullptr;
  Texture2D* texture = source->Texture();
  // The read-back writes the texture's own sample size: a texture without an FFmpeg format of
  // the same layout (the half-float canvas) would overrun a buffer sized for another one.
  int format = FindAVPixelFormat(texture->PixelFormat());
  if (format < 0) {
    LogPrint(LOG_ERR, kFFmpegVideoFrameTag, __LINE__, "exportToHost, texture format %d has no host frame format.",
             static_cast<int>(texture->PixelFormat()));
    return nullptr;
  }
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return nullptr;

  AVFrame* picture = AllocTrackedAVFrame("FFmpegVideoFrame::exportToHost");
  if (!picture) return nullptr;
  // The texture's size, not the frame's: the read-back writes that many rows and columns.
  picture->width = texture->Width();
  picture->height = texture->Height();
  picture->format = format;
  char error[64];
  // Alignment 1 keeps the rows packed: 101 pixels of RGB24 take 303 bytes. The read-back below
  // receives a plane pointer but no linesize, so it could not learn of any padding added here.
  int result = av_frame_get_buffer(picture, 1);
  if (result < 0) {
    LogPrint(LOG_ERR, kFFmpegVideoFrameTag, __LINE__, "exportToHost, av_frame_get_buffer failed: %s",
             AVErrorString(error, sizeof(error), result));
    FreeTrackedAVFrame(&picture);
    return nullptr;
  }
  result = av_frame_make_writable(picture);
  if (result < 0) {
    LogPrint(LOG_ERR, kFFmpegVideoFrameTag, __LINE__, "exportToHost, av_frame_make_writable failed: %s",
             AVErrorString(error, sizeof(error), result));
    FreeTrackedAVFrame(&picture);
    return nullptr;
  }
  // A zero row length marks a plane to skip. If that holds for all four, read stays false and the
  // picture, whose memory was never filled, is freed instead of returned.
  bool read = false;
  for (int plane = 0; plane < 4; ++plane) {
    if (texture->RowLengths()[static_cast<size_t>(plane)] == 0) continue;
    if (!fbo->AttachTexturePlane(texture, plane, false)) {
      FreeTrackedAVFrame(&picture);
      return nullptr;
    }
    texture->ExportToHost(picture->data[plane], plane, 1);
    fbo->Unbind(false);
    read = true;
  }
  if (!read) {
    FreeTrackedAVFrame(&picture);
    return nullptr;
  }
  // The new frame owns picture from here on; the failure returns after the allocation had to free
  // it by hand.
  return std::make_shared<FFmpegVideoFrame>(picture);
}

std::shared_ptr<cv::Mat> FFmpegVideoFrame::Render(GLDevice* device, PairF size) {
  const AVFrame* picture = GetAVFrame();
  if (!picture) return VideoFrame::Render(device, size);
  const int format = picture->format;
  // These formats ignore the size argument: asking for 320 x 180 from such a 1920 x 1080 frame
  // still gives 1920 x 1080. ConvertRGB also throws on failure, where the path below returns null.
  if (format == AV_PIX_FMT_YUV420P10LE || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P) {
    return std::make_shared<cv::Mat>(ConvertRGB(picture, ColorParams()));
  }

  const bool alpha = videoStream_ && videoStream_->IsAlphaValid();
  const AVPixelFormat destinationFormat = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  const int type = alpha ? CV_8UC4 : CV_8UC3;
  PairF fitted(static_cast<double>(picture->width), static_cast<double>(picture->height));
  // One positive limit is enough to start the fitting; with neither, the picture keeps its own
  // size.
  if (size.x > 0 || size.y > 0) Math2D::FitSize(fitted, size);
  const int width = fitted.x.ToInt();
  const int height = fitted.y.ToInt();
  if (width <= 0 || height <= 0) return nullptr;

  SwsContext* context = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(format), width,
                                       height, destinationFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!context) return nullptr;
  ApplySourceColour(context, picture, ColorParams());
  uint8_t* planes[4] = {};
  int lineSizes[4] = {};
  if (av_image_alloc(planes, lineSizes, width, height, destinationFormat, 32) < 0) {
    sws_freeContext(context);
    return nullptr;
  }
  sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, lineSizes);
  // The inner Mat only points into planes and needs lineSizes[0] as its step, because rows are
  // padded to 32 bytes: 101 pixels of RGB24 take 303 bytes but a line of 320. clone copies the
  // pixels, so the buffer can be freed next.
  auto result = std::make_shared<cv::Mat>(cv::Mat(height, width, type, planes[0], lineSizes[0]).clone());
  // av_image_alloc places all planes in one block, so freeing the first pointer releases
  // everything.
  av_freep(&planes[0]);
  sws_freeContext(context);
  return result;
}

cv::Mat FFmpegVideoFrame::ConvertRGB(const AVFrame* frame, const ColorParameter* colours) {
  if (!frame) throw std::runtime_error("Failed to create sws context.");
  // Equal source and destination sizes make this a pure format conversion. A 10-bit sample has
  // 1024 levels, which 8-bit output with its 256 would merge.
  SwsContext* context = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGB48LE,
                                       SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!context) throw std::runtime_error("Failed to create sws context.");
  ApplySourceColour(context, frame, colours);
  uint8_t* planes[4] = {};
  int lineSizes[4] = {};
  if (av_image_alloc(planes, lineSizes, frame->width, frame->height, AV_PIX_FMT_RGB48LE, 32) < 0) {
    // The throw skips the cleanup at the end, so the context has to be freed first.
    sws_freeContext(context);
    throw std::runtime_error("Failed to allocate RGB image buffer.");
  }
  sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, lineSizes);
  // CV_16UC3 matches RGB48LE at 6 bytes a pixel. The channels stay in RGB order, unlike the BGR
  // that many OpenCV functions expect.
  cv::Mat result = cv::Mat(frame->height, frame->width, CV_16UC3, planes[0], lineSizes[0]).clone();
  av_freep(&planes[0]);
  sws_freeContext(context);
  return result;
}
