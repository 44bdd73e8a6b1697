#pragma once
// Completes one stream of a media file that is being opened and makes thumbnails. The
// resource points a file handle at one stream after another and runs one tool per handle:
//   Probe  for every video and audio stream: decodes the first frame so that the stream's
//          description and start values are complete; returns a thumbnail for cover art and
//          still images only.
//   init   once for the resource's video stream: the thumbnail, made from the most varied of
//          three frames at a quarter, a half and three quarters of the stream.
// A thumbnail is 8-bit RGBA, at most 512 x 512, turned upright by the stream's rotation.
//
// Threads: runs on the thread that opens the resource; not shared. The handle must be open;
// its format context and stream stay the handle's.

#include <memory>

#include "Base/PairF.h"

class FileHandle;
class HostImage;
class Resource;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwsContext;
namespace cv {
class Mat;
}

class ResourceStreamInitTool {
 public:
  // The requested size is kept but not consulted: thumbnails are bounded by 512 x 512.
  ResourceStreamInitTool(std::shared_ptr<Resource> resource, std::shared_ptr<FileHandle> handle, PairF size);
  ~ResourceStreamInitTool();

  ResourceStreamInitTool(const ResourceStreamInitTool&) = delete;
  ResourceStreamInitTool& operator=(const ResourceStreamInitTool&) = delete;

  // Empty when the stream is neither cover art nor a still image, or nothing decodes.
  std::shared_ptr<HostImage> Probe();
  // Empty for audio, or when no candidate frame decodes. The picture goes into into when given
  // (left untouched on failure), else into a new image.
  std::shared_ptr<HostImage> init(std::shared_ptr<HostImage> into = nullptr);

 private:
  bool OpenDecoder();
  // The next frame of the stream, after a backward seek to target ticks from the stream's
  // start when target is not 0; the caller frees it. Null at the end of the file.
  AVFrame* DecodeFrame(int64_t target);
  bool PrepareScaler(const AVFrame* frame);
  std::shared_ptr<cv::Mat> FrameToImage(const AVFrame* frame);
  double FrameVariety(const AVFrame* frame);
  bool IsCoverArt() const;
  bool IsStillPicture() const;

  std::shared_ptr<Resource> resource_;
  std::shared_ptr<FileHandle> handle_;
  PairF requestedSize_;
  AVFormatContext* context_ = nullptr;  // the handle's
  AVStream* stream_ = nullptr;          // the handle's
  AVCodecContext* decoder_ = nullptr;   // owned
  bool drained_ = false;                // the decoder was sent its end; flushed before reuse
  SwsContext* scaler_ = nullptr;        // owned
  uint8_t* pixels_[4] = {};             // owned RGBA buffer (av_image_alloc)
  int lineSizes_[4] = {};
};

// Perceived distance of two 8-bit RGB colours (a red-mean weighted Euclidean distance).
double ColorDistance(const uint8_t first[3], const uint8_t second[3]);

// Which of three candidate frames makes the thumbnail, by their variety scores (negative for a
// candidate that did not decode): the third when it beats both others, else the better of the
// first two, the second on a tie. -1 when the chosen candidate did not decode.
int ChooseThumbnailCandidate(const double scores[3]);
