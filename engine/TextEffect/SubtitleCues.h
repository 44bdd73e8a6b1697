#pragma once
// What a subtitle block shows at a time: the decoded cues of its text stream, handed to its
// SubtitleEffect before the effect renders. Outside every cue the block draws nothing and its
// input frame passes through unchanged.
//
// Threads: the caller's (the one that renders the effect).

#include <memory>
#include <string>
#include <vector>

#include "Base/TimeKey.h"

class MediaFrame;
class SubtitleEffect;
class TextStream;
class VideoFrame;
class UniversalInfo;

// The texts of the cues shown at time (ms of the subtitle stream, start included, end excluded),
// in stream order, joined by line breaks; empty when no cue is shown.
std::string SubtitleTextAt(TextStream& stream, const TimeKey& time);

// Hands the text shown at time to the effect, placed as one line on the info's canvas, and renders
// it over frames. Without a cue (or a stream) the first input frame comes back as it is.
std::shared_ptr<VideoFrame> RenderSubtitleAt(SubtitleEffect& effect, TextStream* stream, const TimeKey& time,
                                             std::shared_ptr<UniversalInfo> info,
                                             std::vector<std::shared_ptr<MediaFrame>> frames);
