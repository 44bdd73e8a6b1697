#pragma once
// The text subtitle tracks of an export as temporary SRT files in the output folder: the cue
// text of each track cut to the exported range and scaled by the slow-motion ratio.
// Temporary files are created exclusively: a taken name gives the next free one, so a file this
// export did not make is never truncated or removed.
//
// Threads: no shared state; called on the session's threads.

#include <cstdint>
#include <string>
#include <vector>

class TextStream;

namespace export_subtitles {

// "HH:MM:SS,mmm".
std::string FormatSrtTime(long long ms);
// The bytes converted from encoding to UTF-8 (unchanged without an encoding or a converter).
std::string ConvertSubtitleText(const std::string& encoding, const std::vector<uint8_t>& bytes);

// One section of a track: times in ms of the source.
struct Cue {
  double startMs;
  double durationMs;
  std::vector<uint8_t> text;
};
// The SRT text of the sections within [clipStart, clipStart + clipDur], scaled; empty when no
// cue remains. outDurMs > 0 cuts the cues at the output's end.
std::string BuildSrt(const std::vector<Cue>& cues, const std::string& encoding, double clipStartMs, double clipDurMs,
                     double scale, long long outDurMs);
// Creates folder/base + extension, or the next free numbered name, exclusively, and writes
// text into it. The path made, or empty when nothing could be created.
std::string WriteNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::string& text);

}  // namespace export_subtitles
