/*
 * Decodes single frames of one stream, records what they reveal about it, and turns a chosen frame
 * into a small RGBA image. Probe and init both start with OpenDecoder and get their frames from
 * DecodeFrame, which also fills in the stream's start values and description. The chosen frame
 * then goes through PrepareScaler and FrameToImage, in that order and with the same frame, because
 * the second relies on the scaler and buffer set up by the first. The read position and the
 * decoder state carry over from one DecodeFrame call to the next.
 */
#include "Decoder/FFmpegDecoder/ResourceStreamInitTool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FileHandle.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"

namespace {

constexpr char kDecodeTag[] = "ResourceStreamInit";
constexpr char kCloneTag[] = "ResourceStreamInitTool::init clone";
constexpr char kVarietyTag[] = "ResourceStreamInitTool::init::temp frame";
constexpr double kThumbnailSide = 512.0;

// A size fitted inside 512 x 512, as whole pixels.
void FitThumbnail(double width, double height, int& outWidth, int& outHeight) {
  PairF size{ValueKey(width), ValueKey(height)};
  size.FitInside(PairF(ValueKey(kThumbnailSide), ValueKey(kThumbnailSide)));
  outWidth = size.x.ToInt();
  outHeight = size.y.ToInt();
}

// Never yields AV_NOPTS_VALUE, so DecodeFrame can subtract the stream's start from the result: the
// pts if set, else the packet's dts, else 0.
int64_t FrameTimestamp(const AVFrame* frame) {
  if (IsValidTimestamp(frame->pts)) return frame->pts;
  if (IsValidTimestamp(frame->pkt_dts)) return frame->pkt_dts;
  return 0;
}

}  // namespace

// The mean red of the two colours shifts weight between the red and blue terms. For black against
// white r is 127.5, so red and blue each weigh about 2.498 and green 4, which gives about 764.8,
// while equal colours give 0.
double ColorDistance(const uint8_t first[3], const uint8_t second[3]) {
  const double r = (first[0] + second[0]) / 2.0;
  const double dr = static_cast<double>(first[0]) - second[0];
  const double dg = static_cast<double>(first[1]) - second[1];
  const double db = static_cast<double>(first[2]) - second[2];
  return std::sqrt((2 + r / 256) * dr * dr + 4 * dg * dg + (2 + (255 - r) / 256) * db * db);
}

// Scores {7, 3, 7} choose 0, because the third must be strictly greater than both others, and {5,
// 5, 5} choose 1. With -1 for each failed candidate and no negative score for a decoded one, the
// result is -1 only when all three failed.
int ChooseThumbnailCandidate(const double scores[3]) {
  int chosen = 1;
  if (scores[2] > std::max(scores[0], scores[1])) {
    chosen = 2;
  } else if (scores[0] > scores[1]) {
    chosen = 0;
  }
  return scores[chosen] < 0 ? -1 : chosen;
}

ResourceStreamInitTool::ResourceStreamInitTool(std::shared_ptr<Resource> resource, std::shared_ptr<FileHandle> handle,
                                               PairF size)
    : resource_(std::move(resource)), handle_(std::move(handle)), requestedSize_(size) {
  // Reads the member, as the handle parameter has already been moved from.
  context_ = GetFormatContext(handle_);
  stream_ = GetAVStream(handle_);
}

ResourceStreamInitTool::~ResourceStreamInitTool() {
  avcodec_free_context(&decoder_);
  sws_freeContext(scaler_);
  av_freep(&pixels_[0]);
}

bool ResourceStreamInitTool::IsCoverArt() const {
  auto video = handle_->GetVideoStream();
  return video && video->IsCoverArt();
}

bool ResourceStreamInitTool::IsStillPicture() const {
  auto video = handle_->GetVideoStream();
  return video && video->IsStatic();
}

bool ResourceStreamInitTool::OpenDecoder() {
  if (stream_ == nullptr) return false;
  const AVCodecParameters* parameters = stream_->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  // Falls back to the container's four-character tag, in lower case, as a decoder name: a tag of
  // HEVC is looked up as "hevc".
  if (codec == nullptr) {
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    std::string name = av_fourcc_make_string(tag, parameters->codec_tag);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    codec = avcodec_find_decoder_by_name(name.c_str());
    if (codec == nullptr) return false;
  }
  // Replaces the decoder found by id, since FFmpeg's own AV1 decoder depends on hardware
  // acceleration. These two libraries decode in software.
  if (parameters->codec_id == AV_CODEC_ID_AV1) {
    codec = avcodec_find_decoder_by_name("libdav1d");
    if (codec == nullptr) codec = avcodec_find_decoder_by_name("libaom-av1");
    if (codec == nullptr) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Fount none decoder %d", parameters->codec_id);
      return false;
    }
  }
  decoder_ = avcodec_alloc_context3(codec);
  if (decoder_ == nullptr) return false;
  if (avcodec_parameters_to_context(decoder_, parameters) < 0) return false;
  return avcodec_open2(decoder_, codec, nullptr) >= 0;
}

AVFrame* ResourceStreamInitTool::DecodeFrame(int64_t target) {
  std::shared_ptr<Stream> stream = handle_->GetStream();
  if (stream == nullptr) return nullptr;
  // A decoder that was sent its end accepts no more packets until it is flushed, so a later
  // candidate could not be decoded without this.
  if (drained_) {
    avcodec_flush_buffers(decoder_);
    drained_ = false;
  }
  // The cover is a complete packet stored on the stream, so nothing is read from the file. The
  // packet takes its own reference and leaves the stream's copy intact.
  if (IsCoverArt()) {
    TrackedPacket packet(AllocTrackedAVPacket(kDecodeTag));
    TrackedFrame frame(AllocTrackedAVFrame(kDecodeTag));
    if (!packet || !frame || av_packet_ref(packet.get(), &stream_->attached_pic) < 0) return nullptr;
    if (avcodec_send_packet(decoder_, packet.get()) < 0) return nullptr;
    if (avcodec_receive_frame(decoder_, frame.get()) < 0) return nullptr;
    return frame.release();
  }
  if (handle_->IsImage()) {
    stream_->start_time = 0;
  } else if (target != 0) {
    // Targets count from the stream's start, while the seek wants absolute ticks. The backward
    // flag lands on a key frame at or before that point, so the frame returned need not lie
    // exactly at the target.
    const int64_t start = handle_->StartPts();
    av_seek_frame(context_, stream_->index, target + start, AVSEEK_FLAG_BACKWARD);
  }
  TrackedPacket packet(AllocTrackedAVPacket(kDecodeTag));
  TrackedFrame frame(AllocTrackedAVFrame(kDecodeTag));
  if (!packet || !frame) return nullptr;
  const bool fromStart = target == 0;
  // With both video and audio, the container's start time takes precedence over the first frame's
  // time stamp. With a start_time of 900 and a first frame at 1000, the start frame becomes 100;
  // without this step the start would be 1000 and the start frame 0.
  if (fromStart && stream_->start_time != AV_NOPTS_VALUE && stream->StartInfo() == nullptr && resource_ &&
      resource_->HasVideoAndAudio()) {
    stream->SetStartInfo(stream_->start_time);
  }

  for (;;) {
    bool atEnd = false;
    if (av_read_frame(context_, packet.get()) < 0) {
      // Frames the decoder still holds come out only after it is told the input ended.
      atEnd = true;
      if (drained_ || avcodec_send_packet(decoder_, nullptr) < 0) return nullptr;
      drained_ = true;
    } else if (packet->stream_index != stream_->index) {
      av_packet_unref(packet.get());
      continue;
    } else {
      if (fromStart && stream->FirstPacket() == nullptr) {
        // The replacement is written into the packet before it is sent, so the decoder sees the
        // same time stamp that is recorded as the first packet.
        if (!IsValidTimestamp(packet->pts)) packet->pts = IsValidTimestamp(packet->dts) ? packet->dts : 0;
        stream->SetFirstPacket(packet->pts);
      }
      if (avcodec_send_packet(decoder_, packet.get()) != 0) {
        av_packet_unref(packet.get());
        continue;
      }
    }
    // No frame yet is normal while the decoder waits for more packets, so reading goes on; after
    // the end was sent it means nothing is left.
    if (avcodec_receive_frame(decoder_, frame.get()) != 0) {
      av_frame_unref(frame.get());
      av_packet_unref(packet.get());
      if (atEnd) return nullptr;
      continue;
    }
    frame->pts = FrameTimestamp(frame.get());
    if (fromStart) {
      if (stream->StartInfo() == nullptr) stream->SetStartInfo(frame->pts);
      if (stream->StartFrame() == nullptr) stream->SetStartFrame(frame->pts - *stream->StartInfo());
    }
    if (auto video = std::dynamic_pointer_cast<FFmpegVideoStream>(stream)) {
      video->InitFromPacket(packet.get());
      video->InitFromFrame(frame.get());
    } else if (auto audio = std::dynamic_pointer_cast<FFmpegAudioStream>(stream)) {
      audio->InitFromPacket(packet.get());
      audio->InitFromFrame(frame.get());
    }
    return frame.release();
  }
}

std::shared_ptr<HostImage> ResourceStreamInitTool::Probe() {
  if (context_ == nullptr || !OpenDecoder()) return nullptr;
  TrackedFrame frame(DecodeFrame(0));
  // The key-frame index is queued by the resource's open, once every stream's start is settled.
  if (!frame) return nullptr;
  const bool attached = (stream_->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  // Null is the usual result for ordinary video and audio: by now DecodeFrame has already
  // completed the stream's values, which is what such a call is for.
  if (!attached && !IsStillPicture()) return nullptr;
  std::shared_ptr<HostImage> image = HostImage::Create(nullptr, "");
  if (!PrepareScaler(frame.get())) return nullptr;
  std::shared_ptr<cv::Mat> pixels = FrameToImage(frame.get());
  if (!pixels) return nullptr;
  image->SetImage(pixels);
  return image;
}

std::shared_ptr<HostImage> ResourceStreamInitTool::init(std::shared_ptr<HostImage> into) {
  if (context_ == nullptr || !OpenDecoder()) return nullptr;
  std::shared_ptr<HostImage> image = into ? std::move(into) : HostImage::Create(nullptr, "");
  TrackedFrame chosen;
  const bool attached = (stream_->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  if (attached || handle_->IsAudio() || IsStillPicture()) {
    chosen.reset(DecodeFrame(0));
  } else {
    int64_t duration = stream_->duration;
    // The container's duration is in microseconds and must be rescaled to stream ticks. If it is
    // unknown too, all targets are 0 and DecodeFrame reads on from the current position without
    // seeking.
    if (duration == AV_NOPTS_VALUE) {
      duration = context_->duration != AV_NOPTS_VALUE
                     ? av_rescale_q(context_->duration, AV_TIME_BASE_Q, stream_->time_base)
                     : 0;
    }
    // A duration of 1001 ticks gives 250, 500 and 750.
    const int64_t targets[3] = {duration / 4, duration / 2, (duration / 4) * 3};
    TrackedFrame candidates[3];
    double scores[3];
    for (int i = 0; i < 3; ++i) {
      candidates[i].reset(DecodeFrame(targets[i]));
      // A candidate that did not decode must never win over one that did.
      scores[i] = candidates[i] ? FrameVariety(candidates[i].get()) : -1.0;
    }
    const int winner = ChooseThumbnailCandidate(scores);
    if (winner >= 0) {
      chosen.reset(AllocTrackedAVFrame(kCloneTag));
      if (chosen) CopyAVFrameRef(chosen.get(), candidates[winner].get());
    }
  }
  // Audio leaves here without a picture, but only after a frame was decoded and its stream values
  // were filled in.
  if (!chosen || handle_->IsAudio() || !PrepareScaler(chosen.get())) return nullptr;
  std::shared_ptr<cv::Mat> pixels = FrameToImage(chosen.get());
  if (!pixels) return nullptr;
  image->SetImage(pixels);
  return image;
}

// Replaces any earlier scaler and buffer. The output size is not stored, so FrameToImage computes
// it again from its frame, which must have the same size and format as this one.
bool ResourceStreamInitTool::PrepareScaler(const AVFrame* frame) {
  int width = 0;
  int height = 0;
  FitThumbnail(frame->width, frame->height, width, height);
  if (width <= 0 || height <= 0) return false;
  sws_freeContext(scaler_);
  av_freep(&pixels_[0]);
  scaler_ = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height,
                           AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) return false;
  if (av_image_alloc(pixels_, lineSizes_, width, height, AV_PIX_FMT_RGBA, 32) < 0) {
    // Clearing the pointer makes FrameToImage return null and keeps the destructor from freeing
    // the scaler twice.
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    return false;
  }
  return true;
}

std::shared_ptr<cv::Mat> ResourceStreamInitTool::FrameToImage(const AVFrame* frame) {
  if (scaler_ == nullptr) return nullptr;
  int width = 0;
  int height = 0;
  FitThumbnail(frame->width, frame->height, width, height);
  auto video = handle_->GetVideoStream();
  const bool resized = video && (frame->width != video->Width() || frame->height != video->Height());
  sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, pixels_, lineSizes_);
  // The image owns its pixels; the scaler's buffer stays with the tool.
  auto image = std::make_shared<cv::Mat>(cv::Mat(height, width, CV_8UC4, pixels_[0], lineSizes_[0]).clone());
  const int rotation = video ? video->Rotation() : 0;
  // Without a video stream rotation is 0 and resized is false, so video is not null below this
  // line.
  if (rotation == 0 && !resized) return image;

  int outWidth = 0;
  int outHeight = 0;
  const PairF display = video->DisplaySize();
  FitThumbnail(display.x.Value(), display.y.Value(), outWidth, outHeight);
  if (outWidth <= 0 || outHeight <= 0) return image;
  const cv::Point2f centre(image->cols * 0.5f, image->rows * 0.5f);
  // OpenCV turns counter-clockwise for positive angles, so the negated value turns the picture
  // clockwise.
  cv::Mat turn = cv::getRotationMatrix2D(centre, -rotation, 1.0);
  const cv::Rect2f box = cv::RotatedRect(cv::Point2f(), image->size(), static_cast<float>(-rotation)).boundingRect2f();
  // Moves the turned picture to the middle of its bounding box; otherwise its edges would be cut
  // off. A 512 x 288 image turned by 90 has a 288 x 512 box, so the shift is 144 - 256 = -112
  // across and 256 - 144 = 112 down.
  turn.at<double>(0, 2) += box.width * 0.5 - centre.x;
  turn.at<double>(1, 2) += box.height * 0.5 - centre.y;
  cv::Mat turned;
  cv::warpAffine(*image, turned, turn, cv::Size(cvRound(box.width), cvRound(box.height)), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar());
  auto upright = std::make_shared<cv::Mat>();
  cv::resize(turned, *upright, cv::Size(outWidth, outHeight), 0, 0, cv::INTER_LINEAR);
  return upright;
}

// Shrinks the frame to 3 x 3 averaged cells and sums the colour distances of the other eight from
// the top left one. A plain picture scores 0; one white corner cell at the bottom right of a black
// picture scores about 764.8.
double ResourceStreamInitTool::FrameVariety(const AVFrame* frame) {
  if (frame == nullptr) return 0;
  SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), 3, 3,
                                      AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  if (scaler == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Impossible to create scale context for the conversion");
    // Still 0 rather than negative, so a decoded frame that could not be scored beats one that did
    // not decode.
    return 0;
  }
  TrackedFrame small(AllocTrackedAVFrame(kVarietyTag));
  if (small) {
    small->format = AV_PIX_FMT_RGB24;
    small->width = 3;
    small->height = 3;
  }
  if (!small || av_frame_get_buffer(small.get(), 1) < 0) {
    sws_freeContext(scaler);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "could not allocate video frame");
    return 0;
  }
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, small->data, small->linesize);
  sws_freeContext(scaler);
  double score = 0;
  const uint8_t* first = small->data[0];
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      if (x == 0 && y == 0) continue;
      score += ColorDistance(first, small->data[0] + y * small->linesize[0] + x * 3);
    }
  }
  return score;
}
