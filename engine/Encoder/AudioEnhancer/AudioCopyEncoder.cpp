/*
 * Copies the source's audio packets into the output without decoding them. Start opens the source,
 * adds an output stream for each audio stream and records the index pairs in streamMap_, then
 * opens both queues and starts the thread. AddFrame feeds frameQueue_; Run takes packets from it,
 * rewrites their stream index and pushes them to the packet queue for the writer. A null packet
 * closes the run unless a stop was requested, and naturalFinished_ tells whether the input really
 * ended.
 */
#include "Encoder/AudioEnhancer/AudioCopyEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <stdexcept>

#include "Audio/AudioBasics/AdtsParser.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/Resource.h"
#include "Encoder/AudioResumeInfo.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"

namespace {

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// The text goes through "%s", so a percent sign in it is not read as a format.
[[noreturn]] void Fail(int level, const char* file, int line, const std::string& text) {
  LogPrint(level, file, line, "%s", text.c_str());
  throw std::runtime_error(text);
}

}  // namespace

AudioCopyEncoder::AudioCopyEncoder() = default;

// Stops here, while frameQueue_ and streamMap_ still exist, because Run uses both.
AudioCopyEncoder::~AudioCopyEncoder() { Stop(); }

// Streams need the source's codec parameters, which Start alone reads, so this logs and returns
// null.
AVStream* AudioCopyEncoder::CreateStream(std::shared_ptr<IEncoderConfig>, AVFormatContext*) {
  LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::CreateStream()");
  return nullptr;
}

void AudioCopyEncoder::Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) {
  // Ends an earlier run first: its thread reads streamMap_, which is rebuilt below without a lock.
  Stop();
  auto target = config ? std::dynamic_pointer_cast<VEEncodeTarget>(config->GetSource()) : nullptr;
  if (!target) Fail(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::Start() VEEncodeTarget null.");
  if (!target->resource) Fail(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::Start() Resource null.");

  AVFormatContext* opened = nullptr;
  const std::string path = target->resource->GetFullPath();
  int result = OpenLocalMediaInput(&opened, path);
  if (result < 0) Fail(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Start() Could not open file");
  std::unique_ptr<AVFormatContext, InputCloser> input(opened);
  // Without stream information a raw AAC stream would show rate and channels only by probing.
  avformat_find_stream_info(input.get(), nullptr);

  streamMap_.clear();
  const AdtsParser adts;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVCodecParameters* parameters = input->streams[i]->codecpar;
    if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) Fail(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::Start() Could not allocate output stream");
    // Returns to the beginning before each probe, since reading stream information or an earlier
    // probe may have moved the position.
    if (av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
      Fail(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Start() Seek failed");
    // These stay 0 unless the probe fills them in, and the check below then rejects the stream if
    // the container gave no values either.
    int channels = 0;
    int sampleRate = 0;
    adts.ProbeAdtsAudioParams(input.get(), static_cast<int>(i), channels, sampleRate);
    // Probed values only fill gaps; what the container states wins. With no layout and 2 probed
    // channels, the stream gets the default stereo layout.
    if (parameters->ch_layout.nb_channels < 1 && channels > 0) {
      av_channel_layout_uninit(&parameters->ch_layout);
      av_channel_layout_default(&parameters->ch_layout, channels);
    }
    if (parameters->sample_rate < 1) parameters->sample_rate = sampleRate;
    if (parameters->sample_rate < 1 || parameters->ch_layout.nb_channels < 1) {
      Fail(LOG_WARN, __FILE__, __LINE__,
           "AudioCopyEncoder::Start() codecpar failed,sample_rate=" + std::to_string(parameters->sample_rate) +
               ",nb_channels=" + std::to_string(parameters->ch_layout.nb_channels));
    }
    if (avcodec_parameters_copy(stream->codecpar, parameters) < 0)
      Fail(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::Start() avcodec_parameters_copy fail");
    stream->time_base = AVRational{1, parameters->sample_rate};
    stream->id = static_cast<int>(output->nb_streams) - 1;
    // The source container's tag may be invalid in the output format; 0 lets the muxer choose its
    // own.
    stream->codecpar->codec_tag = 0;
    // With audio at source streams 1 and 3 and one stream already in the output, the map becomes 1
    // to 1 and 3 to 2.
    streamMap_[static_cast<int>(i)] = stream->index;
  }
  if (streamMap_.empty()) Fail(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Start() Could not find audio stream\n");

  // Both queues must be open before the thread starts, because the Stop above disabled them.
  frameQueue_.setEnable(true);
  OpenPacketQueue();
  if (!SecureThread::Start("AudioCopyEncoder")) throw std::runtime_error("AudioCopyEncoder thread did not start");
}

bool AudioCopyEncoder::AddFrame(std::shared_ptr<MediaFrame> frame) {
  Lock();
  const bool refused = ShouldWake();  // reads the thread's flags, which its mutex guards
  UnlockAndNotify();
  if (refused) return false;
  if (!frame) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioCopyEncoder::AddFrame() MediaFramePtr null.");
    return false;
  }
  // The end mark is rebuilt as an FFmpegAudioPacket, so a flagged frame of any MediaFrame type
  // ends the input.
  if (frame->GetFlag()) {
    auto mark = std::make_shared<FFmpegAudioPacket>();
    mark->SetFlag();
    return frameQueue_.wait_and_push(std::move(mark));
  }
  return frameQueue_.wait_and_push(std::dynamic_pointer_cast<FFmpegAudioPacket>(frame));
}

void AudioCopyEncoder::GetResumeInfo(AudioResumeInfo& info) { info.copyMode = true; }

void AudioCopyEncoder::Stop() {
  // The order matters. The stop is requested first, then both queues are closed to release a
  // thread waiting in a pop or push; joining before that could wait forever. The frame queue is
  // cleared only once the thread no longer uses it.
  SecureThread::Stop(false);
  frameQueue_.setEnable(false);
  ClosePacketQueue();
  Join();
  frameQueue_.clear();
}

void AudioCopyEncoder::Run() {
  while (!IsStopRequested()) {
    std::shared_ptr<FFmpegAudioPacket> entry = frameQueue_.wait_and_pop();
    if (!entry) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Run() packetFrame null or stop");
      break;
    }
    if (entry->GetFlag()) {
      // Set before the null packet is pushed below, so the writer finds it set once it has drained
      // the queue.
      naturalFinished_ = true;
      break;
    }
    // The loop now has to dispose of the packet: it is either freed as unmapped or handed to
    // PushPacket.
    AVPacket* packet = entry->getAVPacket(true);
    if (packet == nullptr) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Run() packet null");
      break;
    }
    auto mapped = streamMap_.find(packet->stream_index);
    if (mapped == streamMap_.end()) {
      // Output stream 0 is usually the video track: a stray packet there would corrupt it.
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioCopyEncoder::Run() dropped a packet of unmapped stream %d",
               packet->stream_index);
      FreeTrackedAVPacket(&packet);
      continue;
    }
    packet->stream_index = mapped->second;
    PushPacket(packet);
  }
  // Releases an AddFrame still waiting for room, since nothing takes frames from the queue after
  // this.
  frameQueue_.setEnable(false);
  if (codecContext_ != nullptr) avcodec_free_context(&codecContext_);
  // Pushed after an error as well as after a natural end, so the writer does not wait for packets
  // that will not come.
  if (!IsStopRequested()) packetQueue_.Push(nullptr, true);
}
