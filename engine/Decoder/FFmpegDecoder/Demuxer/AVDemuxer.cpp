#include "Decoder/FFmpegDecoder/Demuxer/AVDemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string_view>
#include <system_error>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Demuxer/H264Analyser.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FileHandle.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"

namespace {

constexpr const char* kThreadName = "AVDemuxer";
constexpr const char* kAudioTag = "AVDemuxer::run1 audio";
constexpr const char* kVideoTag = "AVDemuxer::run1 video";
constexpr const char* kHeldTag = "AVDemuxer::run2 video";

// In an MP4 or MOV file read for one stream, the other streams are discarded: libavformat then
// skips their samples' bytes instead of reading them into packets that demux would drop (for an
// audio stream beside a video one, nearly the whole file). Only there: Matroska reads discarded
// blocks all the same, and after a seek drops the first packet of a stream it still reads. A seek
// must see the streams undiscarded, since one on stream -1 takes its reference stream among those
// not discarded and would land elsewhere.
void DiscardOtherStreams(AVFormatContext* fmt, int index, bool discard) {
  if (fmt->iformat == nullptr || fmt->iformat->name == nullptr ||
      std::string_view(fmt->iformat->name).substr(0, 4) != "mov,")
    return;
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != index) fmt->streams[i]->discard = discard ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
}

}  // namespace

AVDemuxer::AVDemuxer() = default;

AVDemuxer::~AVDemuxer() {
  Shutdown();
  FreeAVPacket(&currentPacket);
  FreeAVPacket(&heldPacket);
}

void AVDemuxer::Shutdown() {
  // A thread blocked in a push wakes only when the queue is disabled.
  packetQueue.Enabled(false);
  Exit(true);
}

bool AVDemuxer::setFileInfo(std::shared_ptr<void> settings, std::shared_ptr<Resource> newResource,
                            std::shared_ptr<FileHandle> newHandle) {
  if (!std::dynamic_pointer_cast<FFmpegResource>(newResource) || !newHandle) return false;
  if (fileHandle) {
    bool sameImage = newHandle->NativeHandle() == fileHandle->NativeHandle() &&
                     newHandle->StreamIndex() == fileHandle->StreamIndex() && newHandle->IsImage();
    if (!sameImage) FreeAVPacket(&heldPacket);
  }
  decodeSettings = std::move(settings);
  resource = std::move(newResource);
  fileHandle = std::move(newHandle);
  lastPoppedPts = -1;
  packetQueue.Enabled(false);
  FreeAVPacket(&currentPacket);
  return true;
}

bool AVDemuxer::Start(ValueKey time) {
  WaitUntilIdle();
  ValueKey at = time;
  if (!seek(at)) return false;
  packetQueue.Enabled(true);
  bool running = false;
  try {
    // The callback makes a thread that idles at an end of input wake and read on.
    running = SecureThread::Start(kThreadName, [] {}) || (IsRunning() && !IsExitRequested());
  } catch (const std::system_error& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AVDemuxer: no thread could be started: %s", e.what());
  }
  // Nobody would ever push the end of input: let consumers see the queue closed.
  if (!running) packetQueue.Enabled(false);
  return running;
}

void AVDemuxer::Stop() {
  packetQueue.Enabled(false);
  SecureThread::Stop(true);
  FreeAVPacket(&currentPacket);
}

void AVDemuxer::Close() {
  Stop();
  FreeAVPacket(&heldPacket);
  resource.reset();
  fileHandle.reset();
}

AVPacket* AVDemuxer::PeekPacket() { return packetQueue.Get(); }

AVPacket* AVDemuxer::PopPacket() {
  AVPacket* packet = packetQueue.Pop();
  lastPoppedPts = packet != nullptr ? packet->pts : -1;
  return packet;
}

bool AVDemuxer::IsTargetWithinReach(int64_t targetPts) {
  if (!fileHandle || !fileHandle->IsVideo()) return false;
  std::shared_ptr<VideoStream> stream = fileHandle->GetVideoStream();
  int64_t last = lastPoppedPts;
  if (!stream || !stream->HasKeyTimes() || last == -1) return false;
  int64_t next = stream->KeyTimeRange(last, 1).second;
  int64_t limit = next >= 0 ? next : last + stream->TimeToFrame(TimeKey(5000.0));
  return limit > 0 && targetPts <= limit;
}

void AVDemuxer::ReleaseHeldPacket() { FreeAVPacket(&heldPacket); }

bool AVDemuxer::HasWork() { return !packetQueue.IsPushFinished(); }

bool AVDemuxer::PushCurrentPacket() {
  AVPacket* packet = currentPacket;
  currentPacket = nullptr;
  return packetQueue.Push(packet, true);
}

void AVDemuxer::Run() {
  if (currentPacket != nullptr && IsValidTimestamp(currentPacket->pts) && !PushCurrentPacket()) return;
  while (!IsStopRequested() && WaitForWork()) {
    bool image = fileHandle && fileHandle->IsImage();
    PrepareAVPacket(&currentPacket, fileHandle && fileHandle->IsAudio() ? kAudioTag : kVideoTag);
    if (image && heldPacket != nullptr && currentPacket != nullptr) {
      CopyAVPacketRef(currentPacket, heldPacket);
      PushCurrentPacket();
      packetQueue.Push(nullptr, true);
      lastPoppedPts = -1;
      continue;
    }
    int rc = currentPacket != nullptr ? demux(currentPacket) : kDemuxError;
    if (rc == kDemuxRetry && !packetQueue.IsPushFinished()) continue;
    if (rc < 0 || packetQueue.IsPushFinished()) {
      packetQueue.Push(nullptr, true);
      FreeAVPacket(&currentPacket);
      lastPoppedPts = -1;
      continue;
    }
    if (image) {
      PrepareAVPacket(&heldPacket, kHeldTag);
      CopyAVPacketRef(heldPacket, currentPacket);
      PushCurrentPacket();
      packetQueue.Push(nullptr, true);
      lastPoppedPts = -1;
      continue;
    }
    PushCurrentPacket();
  }
}

bool AVDemuxer::seek(ValueKey& time) {
  if (time.Value() < 0) time = ValueKey(0.0);
  if (fileHandle && fileHandle->IsImage()) return true;
  AVFormatContext* fmt = GetFormatContext(fileHandle);
  int index = fileHandle ? fileHandle->StreamIndex() : -1;
  if (fmt == nullptr || index < 0 || index >= static_cast<int>(fmt->nb_streams)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "\"seek\" is not allowed while \"setFileInfo\" is not called right!");
    return false;
  }
  DiscardOtherStreams(fmt, index, false);
  if (fmt->ctx_flags & AVFMTCTX_UNSEEKABLE) {
    DiscardOtherStreams(fmt, index, true);
    return true;
  }
  AVStream* stream = fmt->streams[index];
  int64_t target = static_cast<int64_t>((time.Value() / 1000.0) / av_q2d(stream->time_base)) + fileHandle->StartPts();
  const char* url = fmt->url != nullptr ? fmt->url : "";

  // Time stamps of such containers cannot be trusted: seek by the byte the time should be at.
  // That needs a duration and a bit rate; without them the ratio would divide by zero, so the
  // time-stamp seek below is the better guess.
  double durationMs = resource ? resource->GetDefaultDuration().Value() : 0.0;
  if (IsMpegTsContainer(fmt) && durationMs > 0 && fmt->bit_rate > 0) {
    double ratio = time.Value() / durationMs;
    auto bytes = static_cast<int64_t>(durationMs * static_cast<double>(fmt->bit_rate) / 1000 / 8);
    if (av_seek_frame(fmt, -1, static_cast<int64_t>(static_cast<double>(bytes) * ratio), AVSEEK_FLAG_BYTE) < 0)
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Seek Byte failed.");
  } else if (fileHandle->IsAudio()) {
    if (av_seek_frame(fmt, -1, av_rescale_q(target, stream->time_base, AVRational{1, 1000000}), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(fmt, index, target, AVSEEK_FLAG_BACKWARD) < 0) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Seek failed: %s", url);
      return false;
    }
  } else if (!SeekKeyFrameBackward(fmt, index, target)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Seek failed: %s", url);
    return false;
  }
  DiscardOtherStreams(fmt, index, true);
  waitKeyFrame = true;
  return true;
}

int AVDemuxer::H264LengthSize() {
  AVCodecParameters* par = GetCodecParameters(fileHandle);
  if (par == nullptr || par->extradata == nullptr || par->extradata_size < 7 || par->extradata[0] != 1) return 0;
  return (par->extradata[4] & 0x03) + 1;
}

int AVDemuxer::demux(AVPacket* pkt) {
  AVFormatContext* fmt = GetFormatContext(fileHandle);
  int index = fileHandle ? fileHandle->StreamIndex() : -1;
  if (fmt == nullptr || index < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "\"demux\" is not allowed while \"setFileInfo\" is not called right!");
    return kDemuxError;
  }
  if (pkt == nullptr) return kDemuxError;
  int rc = av_read_frame(fmt, pkt);
  if (rc < 0) {
    av_packet_unref(pkt);
    if (rc == AVERROR_EOF) return kDemuxEndOfFile;
    if (fmt->pb != nullptr && fmt->pb->error != 0) return kDemuxError;
    return kDemuxRetry;
  }
  if (pkt->stream_index != index) {
    av_packet_unref(pkt);
    return kDemuxRetry;
  }
  if (IsValidTimestamp(pkt->pts)) pkt->pts -= fileHandle->StartPts();
  if (fileHandle->IsImage()) {
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->pts = 0;
    minPts = 0;
    return kDemuxPacketReady;
  }
  if (waitKeyFrame) {
    AVCodecParameters* par = GetCodecParameters(fileHandle);
    if (par != nullptr && par->codec_id == AV_CODEC_ID_H264) {
      bool transport = IsMpegTsContainer(fmt);
      H264PacketInfo info = H264Analyser::Analyse(pkt, transport ? 0 : H264LengthSize());
      if (transport ? info.HasIFrame() : info.HasIDR()) {
        TrimToAccessUnit(info, pkt);
        pkt->flags |= AV_PKT_FLAG_KEY;
      } else if (transport) {
        av_packet_unref(pkt);
        return kDemuxRetry;
      }
    }
    if (pkt->flags & AV_PKT_FLAG_KEY) {
      if (!IsValidTimestamp(pkt->pts)) pkt->pts = pkt->dts;
      waitKeyFrame = false;
      minPts = pkt->pts;
    }
    return kDemuxPacketReady;
  }
  if (IsValidTimestamp(pkt->pts) && pkt->pts < minPts) {
    av_packet_unref(pkt);
    return kDemuxRetry;
  }
  return kDemuxPacketReady;
}
