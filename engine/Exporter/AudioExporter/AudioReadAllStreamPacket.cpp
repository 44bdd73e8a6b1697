/*
 * Merges the packets of several audio streams into one sequence ordered by time. Each stream has
 * its own demuxer and a look-ahead of one packet; readPacket tops up every look-ahead, hands out
 * the earliest packet and moves its time to the cut start. The streams must be opened before
 * packets are read, because open also sets the offsets used for that shift.
 */
#include "Exporter/AudioExporter/AudioReadAllStreamPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <limits>

#include "Base/LogSink.h"

AudioReadSingleStreamPacket::~AudioReadSingleStreamPacket() {
  reader.reset();
  pending.reset();
}

bool AudioReadSingleStreamPacket::open(const std::string& path, int index, double /*cutStart*/, double cutEnd,
                                       double streamStart, double readStart) {
  pending.reset();
  ended = false;
  lastPts = 0;
  reader = std::make_unique<AudioReadPacket>();
  if (!reader->open(path, index)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadSingleStreamPacket::open() AudioReadPacket open fail %s",
             path.c_str());
    return false;
  }
  // readStart counts from the stream start, the demuxer from its own zero: readStart 10 with
  // streamStart 1.5 seeks to 11.5 s.
  reader->seek(readStart + streamStart);
  timeBase = reader->formatContext()->streams[index]->time_base;
  sampleRate = reader->getSampleRate();
  endPts = static_cast<int64_t>((cutEnd + streamStart) / av_q2d(timeBase));
  return true;
}

void AudioReadSingleStreamPacket::fillPacket() {
  if (pending || ended) return;
  pending = reader->readPacket();
  if (!pending) {
    // The packet just read stays in pending, but readPacket passes over an ended stream, so it
    // never leaves.
    ended = true;
  } else if (lastPts > endPts) {
    // The first packet past the end was still delivered; this one is not.
    ended = true;
  } else {
    lastPts = pending->pts;
  }
}

bool AudioReadAllStreamPacket::open(const std::string& path, double cutStartS, double cutEndS, double streamStartS,
                                    double readStartS) {
  std::vector<int> indexes = AudioReadPacket::getFileAudioStreamIndexs(path);
  if (indexes.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamPacket::open()  no audio stream %s", path.c_str());
    return false;
  }
  readers.clear();
  cutStart = cutStartS;
  cutEnd = cutEndS;
  streamStart = streamStartS;
  readStart = readStartS;
  for (int index : indexes) {
    auto reader = std::make_unique<AudioReadSingleStreamPacket>();
    if (!reader->open(path, index, cutStart, cutEnd, streamStart, readStart)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "AudioReadAllStreamPacket::init() AudioReadSingleStreamPacket  init fail,%s,%d,%lf,%lf,%lf",
               path.c_str(), index, cutStart, cutEnd, streamStart);
      return false;
    }
    readers.push_back(std::move(reader));
  }
  return true;
}

TrackedPacket AudioReadAllStreamPacket::readPacket() {
  AudioReadSingleStreamPacket* best = nullptr;
  int64_t bestPts = std::numeric_limits<int64_t>::max();
  AVRational bestTb{1, 1};
  for (auto& reader : readers) {
    reader->fillPacket();
    // Streams may differ in time base, so raw pts cannot be compared. The strict comparison gives
    // a tie to the stream opened first.
    if (!reader->ended && av_compare_ts(reader->lastPts, reader->timeBase, bestPts, bestTb) < 0) {
      best = reader.get();
      bestPts = reader->lastPts;
      bestTb = reader->timeBase;
    }
  }
  if (!best) return nullptr;
  curSampleRate = best->sampleRate;
  // Moving the packet out empties pending, which makes the next fillPacket read on in this stream
  // only.
  TrackedPacket packet = std::move(best->pending);
  const AVRational tb = best->timeBase;
  const AVRational samples{1, best->sampleRate};
  // With a cut start of 2 s, no stream start and a time base of 1/1000, pts 2500 becomes 500, then
  // 24000 samples at 48 kHz.
  packet->pts -= static_cast<int64_t>((streamStart + cutStart) / av_q2d(tb));
  packet->pts = av_rescale_q(packet->pts, tb, samples);
  packet->duration = av_rescale_q(packet->duration, tb, samples);
  packet->dts = packet->pts;
  packet->time_base = samples;
  return packet;
}

double AudioReadAllStreamPacket::getCurrentTime() const {
  // Starting from cutEnd makes the result the end of the range once every stream has ended.
  double t = cutEnd;
  for (const auto& reader : readers) {
    if (reader->ended) continue;
    double x = reader->lastPts * av_q2d(reader->timeBase) - streamStart;
    if (x < 0) x = 0;
    if (x < t) t = x;
  }
  return cutStart > t ? cutStart : t;
}

bool AudioReadAllStreamPacket::failed() const {
  for (const auto& reader : readers) {
    if (reader->reader && reader->reader->failed()) return true;
  }
  return false;
}
