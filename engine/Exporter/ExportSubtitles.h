#pragma once
// The subtitle tracks of an export as temporary files in the output folder: a source stream the
// container can store is copied into a one-stream file of that container; other text tracks
// become SRT files. Both are cut to the exported range and scaled by the slow-motion ratio.
// Temporary files are created exclusively: a taken name gives the next free one, so a file this
// export did not make is never truncated or removed.
//
// Threads: no shared state; called on the session's threads.

#include <cstdint>
#include <string>
#include <vector>

class TextStream;
struct AVFormatContext;

namespace export_subtitles {

// "HH:MM:SS,mmm".
std::string FormatSrtTime(long long ms);
// The bytes converted from encoding to UTF-8, up to a first zero byte. Bytes that are valid
// UTF-8 are taken unchanged whatever the encoding says, and so are the bytes without an
// encoding or a converter. A byte the encoding does not define becomes U+FFFD.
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

// True when every byte sequence is well-formed UTF-8 (overlong three-byte forms and surrogates
// are let through).
bool IsPlainUtf8(const uint8_t* data, size_t size);

// Copies stream idx of the opened source into a new file folder/base.<extension> of the
// container (an FFmpeg muxer name), created exclusively like WriteNewFile: packets from
// clipStartMs on, shifted to start at 0 and scaled; outDurMs > 0 ends the copy there. The
// path made, or empty when nothing was written (the file made is then removed).
std::string CopySubtitleTrack(AVFormatContext* source, int idx, const std::string& language,
                              const std::string& folder, const std::string& base, const std::string& extension,
                              const char* container, long long clipStartMs, long long outDurMs, double scale);

// The record of the temporary files an export made beside its output: outputPath +
// ".subtitles", one path a line. A killed export cannot remove its files; the next pass of the
// same output removes what the record lists.
std::string TempRecordPath(const std::string& outputPath);
// Adds paths to the record (made when missing).
void RecordTempFiles(const std::string& outputPath, const std::vector<std::string>& paths);
// Removes every listed file that is still there, then the record. Only regular files directly in
// the output's folder whose names begin with "Subtitle " are removed: the record is a file and
// may have been changed. A record over 64 KiB is read no further.
void RemoveRecordedTempFiles(const std::string& outputPath);
// Removes the record once none of its files is left (the writer removed them after a finalized
// output).
void DropFinishedRecord(const std::string& outputPath);

}  // namespace export_subtitles
