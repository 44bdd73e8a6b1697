/*
 * Hands its flag to MediaFrame; CreateEnd sets it to mark the end.
 */
#include "Decoder/AudioFrame.h"

AudioFrame::AudioFrame(bool flag) : MediaFrame(flag) {}

AudioFrame::~AudioFrame() = default;

std::shared_ptr<MediaFrame> AudioFrame::CreateEnd() { return std::make_shared<AudioFrame>(true); }
