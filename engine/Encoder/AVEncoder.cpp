/*
 * Holds what the encoders share: a run's packet queue from opening to closing, the cached time
 * bases, and the disposal of an encoder whose thread did not end. An encoder opens the queue,
 * pushes packets while it runs and closes it at a stop. A packet that is refused or left over is
 * counted, so a cut run can be told from a complete one.
 */
#include "Encoder/AVEncoder.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Base/LogSink.h"
#include "SecureThread/SecureThread.h"

// Leaves the caller's pointer empty on both paths; a null encoder counts as one that stopped.
std::string DropStoppedEncoder(std::unique_ptr<AVEncoder>& encoder) {
  if (!encoder || !encoder->IsStuck()) {
    encoder.reset();
    return std::string();
  }
  const std::string message = encoder->StuckMessage();
  LogPrint(LOG_ERR, __FILE__, __LINE__, "AVEncoder: kept until the process ends: %s", message.c_str());
  // Reachable for good, so no leak check counts it; the process's exit ends the thread inside.
  static std::mutex keptMutex;
  static auto* kept = new std::vector<std::unique_ptr<AVEncoder>>();
  std::lock_guard<std::mutex> lock(keptMutex);
  // Should the library return after all, the thread ends and goes with nobody to join it.
  if (auto* thread = dynamic_cast<SecureThread*>(encoder.get())) thread->Detach();
  kept->push_back(std::move(encoder));
  return message;
}

AVEncoder::AVEncoder() = default;

AVEncoder::~AVEncoder() = default;

bool AVEncoder::CopyCodecParameters(AVCodecParameters* parameters) {
  std::lock_guard<std::mutex> lock(codecMutex_);
  return codecContext_ != nullptr && codecContext_->codec != nullptr &&
         avcodec_parameters_from_context(parameters, codecContext_) >= 0;
}

void AVEncoder::UpdateStreamInfo() {
  {
    std::lock_guard<std::mutex> lock(codecMutex_);
    if (codecContext_ != nullptr) codecTimeBase_ = codecContext_->time_base;
  }
  // The stream is read outside codecMutex_, which guards only the codec context.
  if (stream_ != nullptr) {
    streamTimeBase_ = stream_->time_base;
    streamIndex_ = stream_->index;
  }
}

void AVEncoder::OpenPacketQueue() {
  undeliveredPackets_ = 0;
  packetQueue_.Enabled(true);
}

void AVEncoder::ClosePacketQueue() {
  std::lock_guard<std::mutex> lock(closeMutex_);
  EncodePacketQueue::Store left;
  packetQueue_.Enabled(false, &left);
  // Added, not assigned, because refused pushes count here too: one refused push and two packets
  // left make 3.
  undeliveredPackets_ += static_cast<int64_t>(left.size());
  while (!left.empty()) {
    AVPacket* packet = left.front();
    left.pop();
    FreeAVPacket(&packet);
  }
}

void AVEncoder::PushPacket(AVPacket* packet) {
  if (!packetQueue_.Push(packet, true)) ++undeliveredPackets_;
}
