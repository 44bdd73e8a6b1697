/*
 * Supplies the graph from the player's source and turns to silence when that source runs out or is
 * stopped, instead of reporting an end. The first usable frame fixes the alignment; a missing or
 * flagged frame clears running_, and from then on readFrame no longer touches the source until
 * init is called again.
 */
#include "Audio/AudioNode/AudioNodeReadFrameRender.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"

namespace {

constexpr int kSilenceSamples = 1024;

}  // namespace

AudioNodeReadFrameRender::AudioNodeReadFrameRender() = default;

AudioNodeReadFrameRender::~AudioNodeReadFrameRender() = default;

void AudioNodeReadFrameRender::init(const AudioTargetSource& source) {
  source_ = source;
  // Needed before the first readFrame, since even silence is built in this format.
  format_ = source.audioParams();
  startPts_ = AV_NOPTS_VALUE;
  running_ = true;
  pendingSamples_ = 0;
  current_.reset();
}

TrackedFrame AudioNodeReadFrameRender::readFrame() {
  for (;;) {
    // Tested before current_, so a frame still held at stop() is not handed out.
    if (!running_) return creatSilenceFrame(kSilenceSamples);
    while (!current_) {
      std::shared_ptr<MediaFrame> frame = source_.popFrame();
      if (!frame || frame->GetFlag()) {
        running_ = false;
        return creatSilenceFrame(kSilenceSamples);
      }
      auto* ffmpegFrame = dynamic_cast<FFmpegFrame*>(frame.get());
      AVFrame* decoded = ffmpegFrame != nullptr ? ffmpegFrame->ReleaseAVFrame(true) : nullptr;
      if (decoded == nullptr) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioRenderFrameQueue::receiveSamples() ffmpegFrame null.");
        continue;
      }
      if (startPts_ == AV_NOPTS_VALUE) {
        startPts_ = frame->GetPts();
        timeBase_ = frame->GetTimeBase();
        SetPendingFromStart(startPts_, timeBase_.ToAVRational(), source_.startTime());
      }
      current_.reset(decoded);
    }
    TrackedFrame out;
    // NeedNext has emptied current_, so the next pass pops another frame.
    if (Align(current_, out) == AlignResult::Frame) return out;
  }
}

void AudioNodeReadFrameRender::stop() {
  running_ = false;
  source_.stop();
}
