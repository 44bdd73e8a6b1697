/*
 * Decodes through a hardware session when frames may stay on the GPU, and otherwise through FFmpeg
 * with VAAPI or in software. Open tries these in turn, and a non-null session then switches the
 * packet, frame and mapping methods to the session path. There, sendPacket submits samples, the
 * callback sorts the pictures by time into outputImages, receiveDecodedFrame wraps one picture at
 * a time for the mapping queue, and mapToTex uploads it. The callback's sorting state has no lock,
 * so the decoder thread must wait for the session or destroy it before touching that state.
 */
#include "Decoder/FFmpegDecoder/Video/VideoDecoderToolBox.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <cstdio>

#include "Base/LogSink.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/FitEvenSize.h"
#include "Decoder/FFmpegDecoder/Video/ToolBoxFormatDescription.h"
#include "Decoder/FileHandle.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "videotoolbox/DecodeSession.h"

namespace {

// Zero means that no session can be made for the stream; Open then goes on to FFmpeg.
uint32_t CodecTypeForStream(const FFmpegVideoStream& stream) {
  switch (stream.CodecID()) {
    case AV_CODEC_ID_H264:
      return kCodecTypeH264;
    case AV_CODEC_ID_HEVC:
      return kCodecTypeHEVC;
    case AV_CODEC_ID_VP9:
      return kCodecTypeVP9;
    case AV_CODEC_ID_PRORES:
      for (uint32_t tag : {kCodecTypeProRes422Proxy, kCodecTypeProRes422LT, kCodecTypeProRes422, kCodecTypeProRes422HQ,
                           kCodecTypeProRes4444, kCodecTypeProRes4444XQ}) {
        // The container's tag is stored little-endian: its first letter in the low byte.
        uint32_t fileTag = stream.CodecTag();
        // Reverses the four bytes. The tag "apch" is read from the file as 0x68637061 and becomes
        // 0x61706368, with the first letter in the high byte as in the constants.
        uint32_t asRead = ((fileTag & 0xff) << 24) | ((fileTag & 0xff00) << 8) | ((fileTag >> 8) & 0xff00) | (fileTag >> 24);
        if (asRead == tag) return tag;
      }
      return 0;
    default:
      return 0;
  }
}

// Ten bits for HDR, eight bits otherwise, also when the stream has no colour parameters. mapToTex
// knows just these two layouts, so a format added here needs a matching case there.
uint32_t ChoosePixelFormat(const VideoStream& stream) {
  const ColorParameter* color = stream.ColorParams();
  uint32_t format = color && color->IsHDR() ? kPixelFormat422YpCbCr10BiPlanar : kPixelFormat422YpCbCr8;
  std::fprintf(stderr, "choose pixfmt type: %s\n", FourCCString(format));
  return format;
}

// Null for a status without a text of its own; the caller then logs the number.
const char* SessionErrorText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kDecoderNotAvailableNow:
      return "VideoToolbox session not available.";
    case DecodeStatus::kUnsupportedDataFormat:
      return "VideoToolbox does not support this format.";
    case DecodeStatus::kDecoderNotFound:
      return "VideoToolbox decoder for this format not found.";
    case DecodeStatus::kDecoderMalfunction:
      return "VideoToolbox malfunction.";
    case DecodeStatus::kBadData:
      return "VideoToolbox reported invalid data.";
    default:
      return nullptr;
  }
}

}  // namespace

VideoDecoderToolBox::VideoDecoderToolBox(GLDevice* glDevice) : VideoDecoder(glDevice) { batch.reserve(10); }

// Shutdown has to run while this class's overrides are still in place; once this destructor is
// done, virtual calls reach VideoDecoder's versions. The qualified Close then ends the session,
// whose callback holds this object's address.
VideoDecoderToolBox::~VideoDecoderToolBox() {
  Shutdown();
  VideoDecoderToolBox::Close();
}

// Matches the device type Open asks FFmpeg for; the base's mapToTex refuses hardware frames in
// another format.
int VideoDecoderToolBox::HwPixelFormat() const { return AV_PIX_FMT_VAAPI; }

bool VideoDecoderToolBox::Open() {
  // Has to come before IsGPUFrameOutput, which is false while hwDecoding is off and would skip the
  // session.
  hwDecoding = true;
  sessionFailed = false;
  if (!handle) return false;
  std::shared_ptr<VideoStream> stream = handle->GetVideoStream();
  if (IsGPUFrameOutput() && stream) {
    outputWidth = stream->CodecWidth();
    outputHeight = stream->CodecHeight();
    FitEvenSize(settings->maxWidth, settings->maxHeight, outputWidth, outputHeight);
    // Decoding at a reduced size needs both sides to shrink. If the fit leaves even one side at
    // the source size or above, both go back to the source size.
    if (outputWidth >= stream->CodecWidth() || outputHeight >= stream->CodecHeight()) {
      LogPrint(LOG_DEBUG, __FILE__, __LINE__, "vt decoder open: resize dest >= source, ignored.");
      outputWidth = stream->CodecWidth();
      outputHeight = stream->CodecHeight();
    }
    _create_videotoolbox();
    if (session) return true;
    // Without a session the frames end up in host memory. Clearing this makes IsGPUFrameOutput say
    // so, and it stays cleared for later opens with the same settings.
    settings->graphicsMMP = false;
  }
  if (openCodec(AV_HWDEVICE_TYPE_VAAPI)) return true;
  hwDecoding = false;
  return VideoDecoder::Open();
}

// Builds a format description and then the session. The outcome is read from session: each early
// return leaves it null, and a failed creation is cleaned up through DestroySession.
void VideoDecoderToolBox::_create_videotoolbox() {
  if (session) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "session exist. do not need create. \n");
    return;
  }
  auto stream = GetFFmpegVideoStream();
  if (!stream) return;
  const uint32_t codecType = CodecTypeForStream(*stream);
  const uint32_t pixelFormat = ChoosePixelFormat(*stream);
  if (codecType == 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "could not find CoreMedia code type. \n");
    return;
  }
  DestinationImageAttributes destination;
  destination.pixelFormat = pixelFormat;
  destination.width = outputWidth;
  destination.height = outputHeight;

  const bool proRes = stream->CodecID() == AV_CODEC_ID_PRORES;
  AVCodecParameters* parameters = GetCodecParameters(handle);
  std::unique_ptr<DecoderSpecification> decoderSpec = ExtensionsFromAsset(handle->GetPath(), !proRes);
  if (!decoderSpec && codecType == kCodecTypeVP9 && parameters) {
    decoderSpec = CreateVPCCDescription(parameters);
    if (decoderSpec) LogPrint(LOG_WARN, __FILE__, __LINE__, "create vp9 decode info");
  }
  if (!decoderSpec && codecType == kCodecTypeH264 && parameters) {
    decoderSpec = CreateDescriptionInfoForH264(parameters);
    if (decoderSpec) LogPrint(LOG_WARN, __FILE__, __LINE__, "create h264 decode info");
  }
  if (decoderSpec) {
    // A size request that came with the record is dropped first, so the record carries either this
    // decoder's size or none.
    decoderSpec->RemoveReducedResolution();
    if (outputWidth < stream->CodecWidth() && outputHeight < stream->CodecHeight()) {
      AddReducedResolution(*decoderSpec, outputWidth, outputHeight);
      LogPrint(LOG_INFO, __FILE__, __LINE__, "decoder resize to %dx%d", outputWidth, outputHeight);
    }
  }
  std::shared_ptr<const VideoFormatDescription> format;
  // HEVC has no setup record here: its parameter sets go into the format description, which takes
  // the output size directly, and the session is created with a null specification.
  if (!decoderSpec && codecType == kCodecTypeHEVC && parameters) {
    format = CreateHEVCFormatDescription(parameters, outputWidth, outputHeight);
  }
  if (!decoderSpec && !format) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "decoder decoderSpec creation failed\n");
    return;
  }
  if (!format) {
    format = VideoFormatDescription::Create(codecType, stream->CodecWidth(), stream->CodecHeight(), decoderSpec.get());
    if (!format) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "format description creation failed");
      return;
    }
  }
  formatDescription = format;
  DecodeStatus status = DecodeStatus::kOk;
  // The callback keeps a bare pointer to this decoder, so the session must never outlive it.
  session = DecodeSession::Create(
      format, decoderSpec.get(), destination,
      [this](const DecodedPicture& picture) { DecompressionOutputCallback(picture); }, &status);
  if (status == DecodeStatus::kOk && session) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "create videotoolbox done");
    return;
  }
  if (const char* text = SessionErrorText(status)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", text);
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Unknown VideoToolbox session creation error %d", static_cast<int>(status));
  }
  DestroySession();
}

// The session goes before the images. Its callback writes pendingImage and batch without a lock,
// so releasing them while it could still run would be a data race. Works without a session too.
void VideoDecoderToolBox::DestroySession() {
  if (session) session->Invalidate();
  session.reset();
  formatDescription.reset();
  ReleaseImages();
}

// The mutex covers outputImages alone; the caller must make sure that no callback is running,
// because batch and pendingImage are cleared outside it.
void VideoDecoderToolBox::ReleaseImages() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    outputImages.clear();
  }
  batch.clear();
  pendingImage = OSXDecodeImage();
}

void VideoDecoderToolBox::Close() {
  VideoDecoder::Close();
  DestroySession();
}

void VideoDecoderToolBox::Flush() {
  VideoDecoder::Flush();
  if (session) {
    // Pictures still in the session belong to the old position. They are forced out and waited for
    // before the lists are emptied; otherwise one could arrive afterwards and be shown after the
    // seek.
    session->FinishDelayedFrames();
    session->WaitForAsynchronousFrames();
  }
  ReleaseImages();
  // Otherwise receiveDecodedFrame would report the end of the stream as soon as outputImages is
  // empty.
  inputEnded = false;
}

// A null packet marks the end of input: the session is drained and the pictures held back for
// sorting are released.
int VideoDecoderToolBox::sendPacket(AVPacket* packet) {
  if (!session) return AVDecoder::sendPacket(packet);
  if (packet) {
    inputEnded = false;
    Rational timeBase = handle->GetStream()->TimeBase();
    const int64_t num = timeBase.Numerator();
    const int32_t den = timeBase.Denominator();
    CompressedSample sample;
    sample.data = packet->data;
    sample.size = static_cast<size_t>(packet->size);
    // Times are fractions over the time base's denominator, so its numerator is multiplied in.
    // With a time base of 1001/30000, pts 3 becomes 3003/30000, about 0.1 s.
    sample.duration = {packet->duration * num, den};
    sample.pts = {packet->pts * num, den};
    sample.dts = {packet->dts * num, den};
    if (!packet->data || packet->size <= 0) return kDecodeFailed;
    DecodeStatus status = session->DecodeSample(sample, kDecodeFlagAsynchronous);
    // A refused sample is logged and the stream goes on with the next packet. What makes
    // receiveDecodedFrame report a hardware failure is sessionFailed, which the callback sets.
    if (status != DecodeStatus::kOk) LogDecompressError(static_cast<int32_t>(status));
    return kDecodeSuccess;
  }
  session->FinishDelayedFrames();
  session->WaitForAsynchronousFrames();
  // pendingImage was held back in case an earlier picture followed. None can come now, so it joins
  // the batch and is sorted with it. Touching both here is allowed because the session has just
  // been waited for.
  if (pendingImage.image) {
    batch.push_back(std::move(pendingImage));
    pendingImage = OSXDecodeImage();
  }
  FlushBatch();
  inputEnded = true;
  return kDecodeSuccess;
}

// The status is looked at before the picture, since a broken session may deliver no picture at
// all. Failed and dropped frames leave no gap marker; they are just missing from the output.
void VideoDecoderToolBox::DecompressionOutputCallback(const DecodedPicture& picture) {
  // A broken session cannot be told from a bad sample by the picture alone: the status can.
  if (picture.status == DecodeStatus::kDecoderMalfunction || picture.status == DecodeStatus::kInvalidSession) {
    sessionFailed = true;
  }
  if (!picture.image) {
    LogPrint(LOG_DEBUG, __FILE__, __LINE__, "vt decoder cb: output image buffer is null");
    return;
  }
  if (picture.infoFlags & kDecodeInfoFrameDropped) return;
  InsertDecodedImage({picture.image, picture.pts, picture.duration});
}

// Turns decode order into presentation order by holding back the latest picture. For times 0, 3,
// 1, 2, 4: 0 is held; 3 releases 0 and is held; 1 and 2 are earlier than 3 and go to batch; 4
// proves that nothing before 3 is still to come, so 3 joins the batch, 1, 2, 3 go out sorted, and
// 4 is held.
void VideoDecoderToolBox::InsertDecodedImage(OSXDecodeImage image) {
  if (!pendingImage.image) {
    pendingImage = std::move(image);
    return;
  }
  // Anything not strictly later than the held picture lands here, equal times included.
  if (CompareDecodeTimes(pendingImage.pts, image.pts) != -1) {
    batch.push_back(std::move(image));
    return;
  }
  // No earlier picture is waiting, so the held one can go straight out without a sort.
  if (batch.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      outputImages.push_back(std::move(pendingImage));
    }
    pendingImage = std::move(image);
    return;
  }
  batch.push_back(std::move(pendingImage));
  pendingImage = std::move(image);
  FlushBatch();
}

void VideoDecoderToolBox::FlushBatch() {
  if (batch.empty()) return;
  // A stable sort keeps pictures with equal times in the order they arrived. It runs outside the
  // lock, because batch is not shared while decoding; the mutex is held just for the moves.
  std::stable_sort(batch.begin(), batch.end(), [](const OSXDecodeImage& a, const OSXDecodeImage& b) {
    return CompareDecodeTimes(a.pts, b.pts) < 0;
  });
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (OSXDecodeImage& image : batch) outputImages.push_back(std::move(image));
  }
  batch.clear();
}

int VideoDecoderToolBox::receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) {
  if (!session) {
    int result = VideoDecoder::receiveDecodedFrame(out);
    // With hardware decoding on, a plain failure becomes the code that sends the task to software
    // decoding. Other results pass through.
    return hwDecoding && result == kDecodeFailed ? kDecodeHardwareFailed : result;
  }
  // Checked before the queue, so pictures still waiting there are not delivered once the session
  // is broken.
  if (sessionFailed) return kDecodeHardwareFailed;
  OSXDecodeImage image;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!outputImages.empty()) {
      image = std::move(outputImages.front());
      outputImages.pop_front();
    }
  }
  if (image.image) {
    auto frame = std::make_shared<FFmpegVideoFrame>();
    // The value already counts units of 1/timescale, since sendPacket multiplied the numerator in;
    // the frame's time base is therefore 1 over the timescale and not the stream's own.
    frame->SetPts(Rational(1, image.pts.timescale), image.pts.value);
    frame->SetVideoData(std::make_shared<VTBVideoData>(std::move(image.image)));
    PushToMap(frame);
    return PopMapped(out, false) ? kDecodeSuccess : kDecodeNeedMoreInput;
  }
  if (inputEnded) {
    // The null frame marks the end for the mapping queue; frames still in it come out before
    // kDecodeEndOfStream is returned.
    PushToMap(nullptr);
    return PopMapped(out, true) ? kDecodeSuccess : kDecodeEndOfStream;
  }
  return kDecodeNeedMoreInput;
}

bool VideoDecoderToolBox::mapToTex(std::shared_ptr<MediaFrame>& frame) {
  if (!session) return VideoDecoder::mapToTex(frame);
  std::shared_ptr<FFmpegVideoFrame> video = FFmpegVideoFrame::FromMediaFrame(frame);
  if (!video || !video->HasVideoData()) return true;
  // The picture leaves the frame here, and data keeps it alive until this method returns, so the
  // reference and plane pointers below stay valid through the upload. On a failed upload the frame
  // is left without a picture.
  std::shared_ptr<FFmpegVideoData> data = video->TakeVideoData();
  auto* picture = dynamic_cast<VTBVideoData*>(data.get());
  if (!picture || !picture->GetImage()) {
    // Data of another kind is not this method's to upload and goes back into the frame unchanged.
    video->SetVideoData(std::move(data));
    return true;
  }
  const PictureBuffer& image = *picture->GetImage();
  const int format =
      image.PixelFormat() == kPixelFormat422YpCbCr10BiPlanar ? PIXEL_FORMAT_P210 : PIXEL_FORMAT_YUV422P;
  const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int lineSizes[4] = {0, 0, 0, 0};
  for (int i = 0; i < image.PlaneCount() && i < 4; ++i) {
    planes[i] = image.GetPlane(i).data;
    lineSizes[i] = image.GetPlane(i).stride;
  }
  if (!device) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "err pixel fmt:%s, %d\n", FourCCString(image.PixelFormat()), -1);
    return false;
  }
  // Stays in scope until the return, so it covers acquiring the texture, the upload and the
  // release on failure.
  GLEnvironment environment(device);
  Texture2D* texture = device->AcquireTexture(PairF(0.0, 0.0), "");
  if (!texture || !texture->Upload(planes, image.Width(), image.Height(), lineSizes, format)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "err pixel fmt:%s, %d\n", FourCCString(image.PixelFormat()), -1);
    Texture2D::ReleasePointer(&texture);
    return false;
  }
  video->SetTexture(texture);
  return true;
}
