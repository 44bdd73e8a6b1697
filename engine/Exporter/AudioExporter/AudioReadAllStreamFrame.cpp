/*
 * Turns the chosen audio tracks of a source range into encoder-sized frames.
 * AudioReadAllStreamFrame picks the stream indexes and makes one AudioReadSingleStreamFrame for
 * each; every reader works out its seek time and sample count and pulls samples from its own
 * AudioNodeGraph. A call to readFrame takes at most one frame from each reader, and an empty
 * result marks the end. Progress and failure are gathered over the readers: the slowest sets the
 * time, and one failed graph fails the whole. init must have succeeded before anything is read.
 */
#include "Exporter/AudioExporter/AudioReadAllStreamFrame.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <limits>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Audio/AudioNode/AudioNodeGraph.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/Resource.h"
#include "Decoder/Stream.h"
#include "Exporter/AudioExporter/AudioReadPacket.h"

AudioReadSingleStreamFrame::AudioReadSingleStreamFrame() = default;

AudioReadSingleStreamFrame::~AudioReadSingleStreamFrame() { graph.reset(); }

bool AudioReadSingleStreamFrame::init(const AudioReadParametersInfo& p) {
  info = p;
  ended_ = false;
  readSamples = 0;
  seekTime_ = 0;
  const double rate = info.outParams.sampleRate;
  const double speed = info.speed;
  // The number of output samples already exported on this track, 0 for a fresh start.
  const auto b = info.breakPacketPts;
  // Output samples become source time through the speed. With a cut from 10 s, 48000 Hz, speed 0.5
  // and 96000 samples done, 2 s of output used 1 s of source, so reading resumes at 11 s plus the
  // stream's start time.
  seekTime_ = info.srcCutStartTime + info.streamStartTime + (static_cast<double>(b) / rate) * speed;
  // The slower the speed, the more samples: 10 s of source at speed 0.5 and 48000 Hz make 960000.
  // With 96000 already exported, 864000 remain.
  const auto totalSamples = static_cast<int64_t>((info.srcCutEndtime - info.srcCutStartTime) / speed * rate);
  needSamples_ = totalSamples - b;
  // Happens when more was exported than the range holds, or when the cut end lies before its
  // start, as an unresolved end of -1 does. The reader then counts as finished and delivers
  // nothing, which is no error.
  if (needSamples_ < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioReadSingleStreamFrame::init needSamples<0, needSamples=%lld, breakPacketPts=%lld, streamIndex=%d, "
             "encFrameSize=%d, srcCutStartTime=%lf, srcCutEndtime=%lf, streamStartTime=%lf, speed=%f, sampleRate=%d, "
             "srcFile=%s",
             static_cast<long long>(needSamples_), static_cast<long long>(b), info.streamIndex, info.encFrameSize,
             info.srcCutStartTime, info.srcCutEndtime, info.streamStartTime, speed, info.outParams.sampleRate,
             info.srcFile.c_str());
    ended_ = true;
    seekTime_ = 0;
    needSamples_ = 0;
  }
  graph = std::make_unique<AudioNodeGraph>();
  // The graph is built for a finished reader too, so a source that cannot be opened fails init in
  // either case.
  if (!graph->init(info.srcFile, info.streamIndex, seekTime_, info.denoiseEffect, info.outParams)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadSingleStreamFrame::init() fail");
    return false;
  }
  graph->setSpeed(info.speed);
  return true;
}

// Returns null once the track is finished, and keeps doing so because ended_ stays set until the
// next init.
TrackedFrame AudioReadSingleStreamFrame::readFrame() {
  if (ended_) return nullptr;
  // The frame that reached the source's end was filled up with silence; more would only pad the
  // audio past where the source's audio ends (a cut file declares more than it holds).
  if (SourceEnded()) {
    ended_ = true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "AudioReadSingleStreamFrame::readFrame() source ended after %lld of %lld samples",
             static_cast<long long>(readSamples), static_cast<long long>(needSamples_));
    return nullptr;
  }
  TrackedFrame frame(AllocTrackedAVFrame("AudioReadAllStreamFrame::readFrame()"));
  if (!frame) {
    ended_ = true;
    return nullptr;
  }
  // Format, channel layout and sample count must be set before av_frame_get_buffer, which derives
  // the size of the planes from them.
  frame->sample_rate = info.outParams.sampleRate;
  frame->ch_layout = info.outParams.channelLayout;
  frame->format = info.outParams.sampleFormat;
  // The last frame holds only what is left, so the sound ends with the pictures instead of up to
  // a frame later (encoders that need whole frames get it padded by libavcodec).
  const int64_t left = needSamples_ - readSamples;
  // With 2500 samples needed and an encoder frame of 1024 the frames hold 1024, 1024 and 452.
  frame->nb_samples = left > 0 && left < info.encFrameSize ? static_cast<int>(left) : info.encFrameSize;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeGraphRead::readFrame() av_frame_get_buffer faile.");
    ended_ = true;
    return nullptr;
  }
  graph->receiveSamples(frame->extended_data, frame->nb_samples);
  readSamples += frame->nb_samples;
  // Set as soon as the last frame is filled, so the next call returns null without touching the
  // graph.
  if (readSamples >= needSamples_) {
    ended_ = true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "udioReadSingleStreamFrame::readFrame() end %ld",
             static_cast<long>(readSamples));
  }
  return frame;
}

double AudioReadSingleStreamFrame::getProgress() const {
  // A source that ended early counts as complete; otherwise this track would hold the common time
  // back for the rest of the pass.
  if (SourceEnded()) return 1.0;
  const auto b = info.breakPacketPts;
  // Counts from the start of the cut and not of this run: with 96000 samples done before and
  // 864000 needed, a resumed track starts at 0.1. A track that init clamped to 0 needed samples
  // gives b / b, which is 1.
  if (b > 0) return static_cast<double>(readSamples + b) / static_cast<double>(needSamples_ + b);
  // Nothing to deliver on a fresh export counts as done rather than 0/0.
  if (needSamples_ <= 0) return 1.0;
  return static_cast<double>(readSamples) / static_cast<double>(needSamples_);
}

bool AudioReadSingleStreamFrame::SourceEnded() const { return graph && graph->isSourceEnded(); }

// The source ending inside the last encoder frame pads it with silence: that is no failure.
bool AudioReadSingleStreamFrame::failed() const {
  return graph && graph->isFailed() && !graph->isSourceEnded();
}

bool AudioReadAllStreamFrame::init(const AudioResumeInfo& info, std::shared_ptr<AVExporter::Target> target,
                                   float valSpeed) {
  // Collects from the block what the other init needs, so that one works on plain values. The
  // target must carry a source whose block has an audio stream and a resource.
  if (!target || !target->source) return false;
  auto block = target->source->GetBlock();
  auto audio = block ? block->GetAudioAttribute() : nullptr;
  std::shared_ptr<Stream> stream = audio ? audio->GetStream() : nullptr;
  if (!block || !audio || !stream || !block->GetResource()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init() block has no audio stream");
    return false;
  }
  AudioReadSource source;
  source.srcFile = block->GetResource()->GetFullPath();
  source.streamStartTime = (stream->StartTimeMs() / 1000.0).Value();
  source.currentStreamIndex = stream->Index();
  source.denoiseEffect = audio->GetEffect<AudioDenoiseEffect>(0);
  // A block without a track selection exports its current stream, as the default selection does.
  if (auto tracks = audio->GetEffect<AudioMultitrackPropertyEffect>(0)) {
    source.useDefaultTracks = tracks->IsUseDefault();
    for (int32_t index : tracks->GetUsedIndexes()) source.usedIndexes.push_back(index);
  }
  return init(info, source, target->sourceStart.Value(), target->sourceEnd.Value(), target->applyBlockEffects,
              valSpeed);
}

bool AudioReadAllStreamFrame::init(const AudioResumeInfo& info, const AudioReadSource& source, double cutStartMs,
                                   double cutEndMs, bool applyBlockEffects, float valSpeed) {
  // Speed is a divisor when the samples are counted. The limit allows a slowdown of up to 20
  // times.
  if (valSpeed < 0.05f) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init valSpeed too small,%lf",
             static_cast<double>(valSpeed));
    return false;
  }
  speed = valSpeed;
  outParams.sampleFormat = info.sampleFormat;
  outParams.channelLayout = info.channelLayout;
  outParams.sampleRate = info.sampleRate;
  encFrameSize = info.frameSize;
  streamStartTime = source.streamStartTime;
  srcFile = source.srcFile;
  srcCutStartTime = cutStartMs / 1000.0;
  srcCutEndtime = cutEndMs / 1000.0;

  streamIndexs.clear();
  // The track selection applies to the first stage of a task. A later stage takes every stream the
  // writer lists in startPts.
  if (!applyBlockEffects) {
    for (const auto& [index, pts] : info.startPts) streamIndexs.push_back(index);
  } else if (!source.useDefaultTracks) {
    streamIndexs = source.usedIndexes;
  } else {
    streamIndexs.push_back(source.currentStreamIndex);
  }
  if (streamIndexs.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init() no audio stream to export");
    return false;
  }

  readers.clear();
  for (int index : streamIndexs) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "AudioReadAllStreamFrame::init() srcStreamIndex=%d", index);
    // The writer must know a start position for each chosen stream; without one the reader could
    // not tell where to resume, so init fails rather than guess 0.
    auto found = info.startPts.find(index);
    if (found == info.startPts.end()) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init()  breakPacketPtsMap no find %d (src=%s)",
               index, srcFile.c_str());
      return false;
    }
    AudioReadSingleStreamFrame::AudioReadParametersInfo p;
    p.breakPacketPts = found->second;
    p.streamIndex = index;
    p.outParams = outParams;
    p.encFrameSize = encFrameSize;
    p.srcCutStartTime = srcCutStartTime;
    p.srcCutEndtime = srcCutEndtime;
    p.streamStartTime = streamStartTime;
    p.speed = speed;
    p.denoiseEffect = source.denoiseEffect;
    p.srcFile = srcFile;
    auto reader = std::make_unique<AudioReadSingleStreamFrame>();
    // A stream whose graph cannot start would be exported as silence: fail instead.
    bool started = reader->init(p);
    readers.push_back(std::move(reader));
    if (!started) return false;
  }
  return true;
}

std::vector<std::shared_ptr<MediaFrame>> AudioReadAllStreamFrame::readFrame() {
  std::vector<std::shared_ptr<MediaFrame>> frames;
  // Tracks advance side by side, one frame each per call, so a long track does not run ahead of
  // the others. A track that has ended adds nothing while the rest go on.
  for (auto& reader : readers) {
    TrackedFrame frame = reader->readFrame();
    if (!frame) continue;
    // release() hands the AVFrame over to the wrapper, so the tracked pointer no longer frees it.
    auto wrapped = FFmpegAudioFrame::Create(frame.release());
    wrapped->SetPts(Rational(1, 1), std::numeric_limits<int64_t>::max());
    // The frames of all tracks share one list, and this index tells them apart.
    static_cast<FFmpegAudioFrame*>(wrapped.get())->streamIndex = reader->parameters().streamIndex;
    frames.push_back(std::move(wrapped));
  }
  return frames;
}

// Source time in seconds reached by the slowest track: for a cut from 10 s to 20 s with tracks at
// 0.5 and 0.8 it is 15 s. With no reader it is the cut's end.
double AudioReadAllStreamFrame::getCurrentTime() const {
  double f = 1.0;
  for (const auto& reader : readers) {
    double progress = reader->getProgress();
    if (f >= progress) f = progress;
  }
  return srcCutStartTime + f * (srcCutEndtime - srcCutStartTime);
}

bool AudioReadAllStreamFrame::failed() const {
  for (const auto& reader : readers) {
    if (reader->failed()) return true;
  }
  return false;
}

// An empty result stands for a file that cannot be opened or probed as well as for one without
// audio; the log tells the first two.
std::vector<int> AudioReadAllStreamFrame::getFileAudioStreamIndexs(const std::string& path) {
  std::vector<int> indexes;
  AVFormatContext* opened = nullptr;
  if (OpenLocalMediaInput(&opened, path) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init() Could not open file");
    return indexes;
  }
  // Owns the context from here on, so each return below releases it.
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> context(opened);
  // Some containers do not describe their streams in the header, so the file is probed before the
  // codec types are looked at.
  if (avformat_find_stream_info(context.get(), nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadAllStreamFrame::init() Could not find stream information");
    return indexes;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    // The indexes count all streams of the file: with video at 0 and audio at 1 and 2 the result
    // is 1, 2.
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) indexes.push_back(static_cast<int>(i));
  }
  return indexes;
}
