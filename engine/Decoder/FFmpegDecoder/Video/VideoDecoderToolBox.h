#pragma once
// VideoDecoderToolBox: the hardware video decoder. It decodes H.264, HEVC, VP9 and ProRes with
// a decompression session of the platform layer (pictures come back in decode order and are
// reordered here by presentation time; the MemeryMap thread uploads each picture into a texture
// of the decoder's device). Without a session it falls back to FFmpeg's hardware acceleration
// (VAAPI; frames copied to host memory by VideoDecoder::mapToTex), then to software decoding.
//
// Results: as VideoDecoder; while a hardware path is in use a decoding failure is reported as
// -4, so that the media decoder records it and requeues the task for software decoding.
//
// Threads: the decoder thread runs Open, Close, Flush, sendPacket and receiveDecodedFrame. The
// session calls back on its worker thread, which alone touches pendingImage and batch while
// decoding; the decoder thread touches them only after waiting for the session (end of input,
// Flush) or after it was destroyed (Close). outputImages is guarded by mutex. mapToTex runs on
// the MemeryMap thread with the device bound.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/Video/VideoDecoder.h"
#include "videotoolbox/DecodeTypes.h"

class DecodeSession;
class PictureBuffer;
class VideoFormatDescription;
struct DecodedPicture;

// One decoded picture waiting to be delivered; empty when image is null.
struct OSXDecodeImage {
  std::shared_ptr<PictureBuffer> image;
  DecodeTime pts;
  DecodeTime duration;
};

// The picture a session frame carries until the MemeryMap thread has uploaded it.
class VTBVideoData : public FFmpegVideoData {
 public:
  explicit VTBVideoData(std::shared_ptr<PictureBuffer> image) : image_(std::move(image)) {}
  const std::shared_ptr<PictureBuffer>& GetImage() const { return image_; }

 private:
  std::shared_ptr<PictureBuffer> image_;
};

class VideoDecoderToolBox : public VideoDecoder {
 public:
  explicit VideoDecoderToolBox(GLDevice* device);
  ~VideoDecoderToolBox() override;

  // Session path: the picture into a texture of the device (false, frame without picture, when
  // the upload fails); otherwise VideoDecoder's.
  bool mapToTex(std::shared_ptr<MediaFrame>& frame) override;
  int HwPixelFormat() const override;

  bool HasSession() const { return session != nullptr; }
  int OutputWidth() const { return outputWidth; }
  int OutputHeight() const { return outputHeight; }

 protected:
  bool Open() override;
  void Close() override;
  void Flush() override;
  int sendPacket(AVPacket* packet) override;
  int receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) override;

  // Makes the session and its format description from the stream; success: HasSession.
  void _create_videotoolbox();
  void DestroySession();
  // The session's callback, on its worker thread (or the decoder thread at end of input).
  void DecompressionOutputCallback(const DecodedPicture& picture);
  void InsertDecodedImage(OSXDecodeImage image);
  void FlushBatch();
  void ReleaseImages();

  int outputWidth = -1;
  int outputHeight = -1;
  std::unique_ptr<DecodeSession> session;
  std::shared_ptr<const VideoFormatDescription> formatDescription;

  // Guards outputImages. Nothing else is taken while it is held.
  std::mutex mutex;
  std::list<OSXDecodeImage> outputImages;  // presentation order

  std::vector<OSXDecodeImage> batch;  // out of order, waiting to be sorted
  OSXDecodeImage pendingImage;        // the latest, which earlier ones may still follow
  std::atomic<bool> inputEnded{false};
  // Set by the callback when the session itself broke (not for a bad sample).
  std::atomic<bool> sessionFailed{false};
};
