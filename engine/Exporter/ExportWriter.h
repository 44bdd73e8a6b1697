#pragma once
// ExportWriter: what the export session needs of its output writer, beyond what the producers
// feed it (ExportSink). MediaFileCreatorWriter answers with the session's MediaFileCreator;
// session tests put a scripted writer in its place.
//
// Threads: Start, Stop, Release, Join and the partial-file calls come from the session's
// threads; the state accessors are atomic reads and may come from any thread; the progress
// callback fires on the writer's own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Exporter/ExportSink.h"

// The share of a pass's progress that its encode fills; the mux after the last frame fills the
// rest. The mux copies packets the encode wrote, in a small part of the time the frames took.
constexpr double kEncodeShareOfPass = 0.99;

class EncoderConfig;

// (language, subtitle file path) pairs attached to an output.
using ExportSubtitleFiles = std::vector<std::pair<std::string, std::string>>;

class ExportWriter : public ExportSink {
 public:
  using ProgressCallback = std::function<void(long long timeMs, float fraction, float fps)>;
  // Asked while a partial file is opened: the end of its timeline (ms) and the list to fill.
  using SubtitleCallback = std::function<void(int64_t endMs, ExportSubtitleFiles& files)>;

  // Opens the output and the segment cache and starts the writer thread; false on failure.
  virtual bool Start(std::shared_ptr<EncoderConfig> config, const ExportSubtitleFiles& subtitles) = 0;
  virtual void Stop() = 0;          // asks the writer thread to stop, no wait
  virtual void Join() = 0;          // waits for the writer thread
  virtual bool IsRunning() = 0;
  virtual void Release() = 0;       // drops the pass's encoders, cache and output
  // Plain sentences naming the encoders left running since the last call (see MediaFileCreator).
  virtual std::string TakeEncodersLeftRunning() { return std::string(); }
  virtual void SetProgressCallback(ProgressCallback callback) = 0;
  virtual void SetPreserveEncodeStateForGif(bool preserve) = 0;
  virtual void ClearEncodeStateForGif() = 0;

  virtual int MuxPhase() = 0;       // 0 encode pass, 1 mux, 2 and up after the mux
  // Wall ms the video encoder still needs after the last frame (see MediaFileCreator).
  virtual double VideoDrainMs() { return 0; }
  virtual float RemuxProgress() = 0;
  virtual bool MuxFinalized() = 0;
  virtual bool EncodePassDone() = 0;
  virtual bool VideoFinished() = 0;
  virtual bool AudioFinished() = 0;
  virtual bool CacheStreamsFinished() = 0;
  // Resume times (ms from the range start, -1 when the stream starts afresh); false: no resume.
  virtual bool ComputeResumeTimes(int64_t& videoMs, int64_t& audioMs) = 0;

  virtual bool CanCreatePartialFromSegments(const std::string& outputPath) = 0;
  // Builds a playable file from the segments; outputPath receives its path.
  virtual bool CreateFileFromSegments(std::shared_ptr<EncoderConfig> config, SubtitleCallback subtitles,
                                      std::string& outputPath) = 0;
};

class MediaFileCreator;

// The session's writer over MediaFileCreator.
std::unique_ptr<ExportWriter> CreateMediaFileCreatorWriter();
