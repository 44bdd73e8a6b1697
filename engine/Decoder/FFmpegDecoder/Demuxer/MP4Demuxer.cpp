#include "Decoder/FFmpegDecoder/Demuxer/MP4Demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <climits>
#include <cstring>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FileHandle.h"
#include "Decoder/Stream.h"
#include "mp4/Mp4File.h"

namespace {

// A sample's packet time: its composition time shifted onto the stream's base. False when the
// sum leaves int64 (times recorded in a project file, or a crafted file), where a wrapped time
// would put the packet somewhere else entirely.
bool Mp4PacketPts(int64_t cts, int64_t ctsOffset, int64_t startPts, int64_t& pts) {
  return !__builtin_add_overflow(cts, ctsOffset, &pts) && !__builtin_sub_overflow(pts, startPts, &pts);
}

}  // namespace

MP4Demuxer::~MP4Demuxer() { Shutdown(); }

bool MP4Demuxer::setFileInfo(std::shared_ptr<void> settings, std::shared_ptr<Resource> newResource,
                             std::shared_ptr<FileHandle> newHandle) {
  bool result = AVDemuxer::setFileInfo(std::move(settings), std::move(newResource), std::move(newHandle));
  if (!result || fileHandle->IsImage()) return false;
  Mp4Track* track = GetMP4Track(fileHandle);
  Mp4Sample first;
  if (GetMP4File(fileHandle) == nullptr || track == nullptr || !track->GetSample(0, first)) return false;
  // Sample 0 gets the pts the stream description recorded for its first packet (FFmpeg applies
  // the edit list that this reader does not).
  if (__builtin_sub_overflow(fileHandle->FirstPacketPts(), first.cts, &ctsOffset)) return false;
  leadingSamples = 0;
  uint32_t atZero = 0;
  if (track->GetSampleIndexForTimeMs(0, atZero)) {
    Mp4Sample sample;
    int64_t pts = 0;
    if (track->GetSample(atZero, sample) &&
        (!Mp4PacketPts(sample.cts, ctsOffset, fileHandle->StartPts(), pts) || pts != 0))
      leadingSamples = atZero;
  }
  return result;
}

bool MP4Demuxer::seek(ValueKey& time) {
  if (time.Value() < 0) time = ValueKey(0.0);
  if (fileHandle && fileHandle->IsImage()) return true;
  Mp4Track* track = GetMP4Track(fileHandle);
  if (GetMP4File(fileHandle) == nullptr || track == nullptr || track->SampleCount() == 0) return false;
  // 64 bits throughout; a time at or past the end (which the lookup refuses) seeks to the last
  // key sample rather than to wherever an unchecked index would point.
  uint32_t found = 0;
  int64_t index = track->GetSampleIndexForTimeMs(static_cast<uint64_t>(time.Value()), found)
                      ? static_cast<int64_t>(found)
                      : static_cast<int64_t>(track->SampleCount()) - 1;
  index -= leadingSamples;
  if (index < 0) index = 0;
  nextSample = track->GetNearestSyncSampleIndex(static_cast<uint32_t>(index), true);
  Mp4Sample sample;
  return track->GetSample(nextSample, sample);
}

int MP4Demuxer::demux(AVPacket* pkt) {
  Mp4File* file = GetMP4File(fileHandle);
  Mp4Track* track = GetMP4Track(fileHandle);
  if (file == nullptr || track == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "\"demux\" is not allowed while \"setFileInfo\" is not called right!");
    return kDemuxError;
  }
  if (pkt == nullptr) return kDemuxError;
  if (nextSample >= track->SampleCount()) return kDemuxEndOfFile;
  Mp4Sample sample;
  int64_t pts = 0;
  if (!track->GetSample(nextSample, sample)) return kDemuxError;
  if (!Mp4PacketPts(sample.cts, ctsOffset, fileHandle->StartPts(), pts)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MP4Demuxer: sample %u of %s has a time out of range", nextSample,
             fileHandle->GetPath().c_str());
    return kDemuxError;
  }
  if (sample.size > static_cast<uint32_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    ++nextSample;
    return kDemuxRetry;
  }
  // Read straight into the packet's own buffer: one copy from the file.
  auto* data = static_cast<uint8_t*>(av_malloc(sample.size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (data == nullptr) return kDemuxError;
  if (!file->ReadSample(sample, data)) {
    av_free(data);
    return kDemuxError;
  }
  std::memset(data + sample.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  if (av_packet_from_data(pkt, data, static_cast<int>(sample.size)) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "av_packet_from_data failed");
    av_free(data);
    av_packet_unref(pkt);
    return kDemuxError;
  }
  std::shared_ptr<Stream> stream = fileHandle->GetStream();
  pkt->pts = pts;
  pkt->dts = sample.dts;
  if (stream) {
    double durationMs = sample.duration * 1000.0 / track->MediaTimeScale();
    pkt->duration = stream->TimeToFrame(TimeKey(durationMs));
    pkt->time_base = AVRational{stream->TimeBase().Numerator(), stream->TimeBase().Denominator()};
  }
  pkt->pos = static_cast<int64_t>(sample.offset);
  pkt->stream_index = fileHandle->StreamIndex();
  pkt->flags = sample.sync ? AV_PKT_FLAG_KEY : 0;
  ++nextSample;
  return kDemuxPacketReady;
}
