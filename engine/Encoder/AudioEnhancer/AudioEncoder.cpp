#include "Encoder/AudioEnhancer/AudioEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "Decoder/Resource.h"
#include "Encoder/AudioEnhancer/AudioEncoderTesting.h"
#include "Encoder/AudioResumeInfo.h"
#include "Encoder/EncoderCloseHold.h"
#include "Encoder/EncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"

std::string OpenFailureDetails(const std::string& path, int result) {
  const int savedErrno = errno;
  char errorText[256] = {};
  av_strerror(result, errorText, sizeof(errorText) - 1);
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  const int existsError = ec.value();
  ec.clear();
  const auto size = std::filesystem::file_size(path, ec);
  std::string text = "avRet=" + std::to_string(result) + " avErr=\"" + errorText + "\" errno=" +
                     std::to_string(savedErrno) + " exists=" + (exists ? "1" : "0");
  if (existsError != 0) text += " existsErr=" + std::to_string(existsError);
  if (ec) {
    text += " sizeErr=" + std::to_string(ec.value());
  } else {
    text += " size=" + std::to_string(size);
  }
  return text;
}

namespace {

std::atomic<int64_t> g_audioStopWaitMs{20000};

// AudioEncoderTesting's hold on closes. Never destroyed: a thread held in it when the process
// ends must find it whole, as one held in the library would.
EncoderCloseHold& AudioCloseHold() {
  static auto* hold = new EncoderCloseHold();
  return *hold;
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The audio stream indices of the source, in index order; throws when the file cannot be read.
std::vector<int> SourceAudioStreams(const std::string& path) {
  AVFormatContext* input = nullptr;
  int result = OpenLocalMediaInput(&input, path);
  if (result < 0) {
    const std::string details = OpenFailureDetails(path, result);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::Start() Could not open source file: %s | %s", path.c_str(),
             details.c_str());
    throw std::runtime_error("AudioEncoder could not open the source file");
  }
  result = avformat_find_stream_info(input, nullptr);
  if (result < 0) {
    char errorText[256] = {};
    av_strerror(result, errorText, sizeof(errorText) - 1);
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioEncoder::Start() Could not find stream information (file open ok): %s ret=%d (%s)", path.c_str(),
             result, errorText);
    avformat_close_input(&input);
    throw std::runtime_error("AudioEncoder could not read the source's streams");
  }
  std::vector<int> indices;
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) indices.push_back(static_cast<int>(i));
  avformat_close_input(&input);
  return indices;
}

}  // namespace

void AudioEncoderTesting::HoldCloses(bool hold) { AudioCloseHold().Hold(hold); }

AudioEncoder::AudioAVCodecWrap::~AudioAVCodecWrap() {
  // Where the library closes the stream's encoder (AudioAVCodec's context): the close a test holds.
  AudioCloseHold().WaitWhileHeld();
}

AudioEncoder::AudioEncoder() = default;

AudioEncoder::~AudioEncoder() { Stop(); }

AVStream* AudioEncoder::CreateStream(std::shared_ptr<IEncoderConfig>, AVFormatContext*) {
  LogPrint(LOG_FATAL, __FILE__, __LINE__, "AudioEncoder::CreateStream ");
  return stream_;
}

void AudioEncoder::Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) {
  Stop();
  // Its thread still runs inside the library, with the encoders it owns.
  if (stuck_) throw std::runtime_error("AudioEncoder is left running and cannot start again");
  auto target = config ? std::dynamic_pointer_cast<VEEncodeTarget>(config->GetSource()) : nullptr;
  if (!target) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder::Start() the export source is no video target");
    throw std::runtime_error("AudioEncoder has no source target");
  }
  if (!target->resource) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder::Start() the export target has no source resource");
    throw std::runtime_error("AudioEncoder has no source resource");
  }
  const std::vector<int> sources = SourceAudioStreams(target->resource->GetFullPath());
  if (sources.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder::Start() the source has no audio stream");
    throw std::runtime_error("AudioEncoder: the source has no audio stream");
  }

  startPts.clear();
  codecs.clear();  // encoders of an earlier Start belong to another output
  for (int source : sources) {
    auto wrap = std::make_unique<AudioAVCodecWrap>();
    if (!wrap->init(config, output)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::Init()");
      Close();
      throw std::runtime_error("AudioEncoder could not open an encoder");
    }
    LogPrint(LOG_INFO, __FILE__, __LINE__, "AudioEncoder::Start() srcStreamIndex=%d,encodeStreamIndex=%d   ", source,
             wrap->getStreamIndex());
    codecs[source] = std::move(wrap);
  }
  const AVCodecContext* named = codecs.begin()->second->getCodecContext();
  encoderName_ = named != nullptr && named->codec != nullptr ? named->codec->name : "";

  for (auto& [source, wrap] : codecs) {
    auto resume = resumePts.find(wrap->getStreamIndex());
    wrap->keepFrom = resume != resumePts.end() ? resume->second : INT64_MIN;
    wrap->nextPts = 0;
    wrap->sentFrame = false;
    startPts.emplace(source, 0);
  }

  const AudioAVCodecWrap& first = *codecs.at(sources.front());
  streamTimeBase_ = first.getTimeBase();
  audioParams = AudioParams(first.getCodecContext());
  frameSize = first.getFrameSize();

  frameQueue.setEnable(true);
  OpenPacketQueue();
  endingSinceNs_ = -1;
  if (!SecureThread::Start("AudioEncoder")) throw std::runtime_error("AudioEncoder thread did not start");
}

bool AudioEncoder::AddFrame(std::shared_ptr<MediaFrame> frame) {
  Lock();
  const bool refused = ShouldWake();  // reads the thread's flags, which its mutex guards
  UnlockAndNotify();
  if (refused) return false;
  if (!frame) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder::AddFrame() MediaFramePtr null.");
    return false;
  }
  if (frame->GetFlag()) {
    auto mark = std::make_shared<FFmpegAudioFrame>();
    mark->SetFlag();
    return frameQueue.wait_and_push(std::move(mark));
  }
  return frameQueue.wait_and_push(std::dynamic_pointer_cast<FFmpegAudioFrame>(frame));
}

void AudioEncoder::SetStopWaitMs(int64_t ms) { g_audioStopWaitMs = ms; }

int64_t AudioEncoder::StopWaitMs() const { return g_audioStopWaitMs.load(); }

void AudioEncoder::Stop() {
  SecureThread::Stop(false);
  frameQueue.setEnable(false);
  ClosePacketQueue();
  if (stuck_) return;
  const int64_t waitMs = g_audioStopWaitMs.load();
  // The wait counts from the end of input, when the thread began its flush and close: a stop
  // after the writer waited that long for them does not wait again.
  const int64_t since = endingSinceNs_.load();
  const int64_t leftMs = since < 0 ? waitMs : std::max<int64_t>(0, waitMs - (SteadyNs() - since) / 1000000);
  if (!JoinFor(std::chrono::milliseconds(leftMs))) {
    // The thread is inside the encoder library (a flush or close that never returns): it is left
    // there until the process ends, with the encoders it owns; a stop or a quit must not wait on it.
    std::string message;
    {
      std::lock_guard<std::mutex> lock(stuckMutex_);
      if (stuck_) return;
      stuckMessage_ = "The audio encoder " + (encoderName_.empty() ? std::string("?") : encoderName_) +
                      " did not stop within " + EncoderStopWaitText(waitMs) + " and is left running until the application quits.";
      message = stuckMessage_;
      stuck_ = true;
    }
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder: %s", message.c_str());
    return;
  }
  frameQueue.clear();
  if (codecContext_ != nullptr) Close();
}

std::string AudioEncoder::StuckMessage() const {
  std::lock_guard<std::mutex> lock(stuckMutex_);
  return stuckMessage_;
}

void AudioEncoder::GetResumeInfo(AudioResumeInfo& info) {
  info.channelLayout = audioParams.channelLayout;
  info.sampleFormat = audioParams.sampleFormat;
  info.sampleRate = audioParams.sampleRate;
  info.frameSize = frameSize;
  info.startPts = startPts;
}

void AudioEncoder::SetAudioResumePts(const std::map<int, int64_t>& pts, bool report) {
  resumePts = pts;
  if (report) LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::SetAudioResumePts true");
}

void AudioEncoder::Fail(const std::string& message) {
  errorMessage_ = message;
  errorCode_ = 1;
  Close();
}

void AudioEncoder::Run() {
  while (!IsStopRequested()) {
    std::shared_ptr<FFmpegAudioFrame> entry = frameQueue.wait_and_pop();
    if (!entry) continue;
    if (entry->GetFlag()) {
      endingSinceNs_ = SteadyNs();
      // Every encoder that was given samples is flushed, however few: a clip shorter than the
      // encoder's delay would otherwise lose all its audio.
      for (auto& [source, wrap] : codecs)
        if (wrap->sentFrame || wrap->nextPts > 0) EncodeFrame(nullptr, source);
      naturalFinished_ = true;
      Close();
      return;
    }
    AVFrame* frame = entry->ReleaseAVFrame(true);
    if (frame == nullptr) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::Run() frame nullptr");
      Fail("audio frame null (decoder/graph returned empty frame)");
      return;
    }
    const bool encoded = EncodeFrame(frame, entry->streamIndex);
    FreeTrackedAVFrame(&frame);
    if (!encoded) {
      Fail("audio encode failed");
      return;
    }
  }
  Close();
}

bool AudioEncoder::EncodeFrame(AVFrame* frame, int sourceIndex) {
  auto found = codecs.find(sourceIndex);
  if (found == codecs.end() || !found->second) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::EncodeFrame codec null.");
    return false;
  }
  AudioAVCodecWrap& wrap = *found->second;
  int result = wrap.sendFrame(frame);
  if (result < 0) {
    if (result == AVERROR_EOF) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::EncodeFrame() eof avcodec_send_frame");
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::EncodeFrame() Error flushing encoder: %d", result);
    }
    return false;
  }
  if (frame != nullptr) wrap.sentFrame = true;
  for (;;) {
    auto [received, packet] = wrap.receivePacket();
    if (received == AVERROR(EAGAIN)) return true;
    if (received == AVERROR_EOF) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::EncodeFrame() eof avcodec_receive_packet");
      return false;
    }
    if (received < 0) return false;
    // The encoder's priming samples sit before the stream's start, as the muxers expect, so a
    // player trims them and the file decodes to the samples that went in.
    packet->pts = packet->dts = wrap.nextPts - wrap.getCodecContext()->initial_padding;
    wrap.nextPts += packet->duration;
    if (packet->pts < wrap.keepFrom) continue;
    PushPacket(packet.release());
  }
}

void AudioEncoder::Close() {
  frameQueue.setEnable(false);
  // Freed here, on the encoder's thread, so that a close the library never returns from holds
  // this thread only, which a stop waits for within its bound; the destructor would hold the
  // export's thread for good.
  codecs.clear();
  if (codecContext_ != nullptr) avcodec_free_context(&codecContext_);
  if (!IsStopRequested()) packetQueue_.Push(nullptr, true);
}
