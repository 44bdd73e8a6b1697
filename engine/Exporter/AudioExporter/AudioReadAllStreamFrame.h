#pragma once
// AudioReadAllStreamFrame: decoded, denoised, resampled and re-timed source audio for an export
// that re-encodes its audio. One AudioReadSingleStreamFrame per exported source stream drives
// its own audio node graph and delivers exactly one encoder frame of samples per call, until
// the cut range (shortened by what an earlier run already wrote) is covered.
//
// Units: seconds on the source timeline (cut range, stream start, seek position) and samples at
// the encoder's rate (resume position, samples wanted and delivered); output duration =
// source duration / speed.
//
// Threads: no lock; everything runs on the audio exporter's frame worker.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/AudioParams.h"
#include "Encoder/AudioResumeInfo.h"
#include "Exporter/AVExporter.h"

class AudioDenoiseEffect;
class AudioNodeGraph;
class MediaFrame;

class AudioReadSingleStreamFrame {
 public:
  struct AudioReadParametersInfo {
    int64_t breakPacketPts = 0;  // output samples an earlier run already wrote
    int streamIndex = 0;
    AudioParams outParams;
    int encFrameSize = 1024;
    double srcCutStartTime = 0;  // s
    double srcCutEndtime = 0;    // s
    double streamStartTime = 0;  // s
    float speed = 1.0f;
    std::shared_ptr<AudioDenoiseEffect> denoiseEffect;
    std::string srcFile;
  };

  AudioReadSingleStreamFrame();
  ~AudioReadSingleStreamFrame();

  // False when the graph cannot start.
  bool init(const AudioReadParametersInfo& p);
  // One frame of encFrameSize samples, or null once the stream has ended.
  TrackedFrame readFrame();
  double getProgress() const;
  // The graph failed after it started (its output would be silence).
  bool failed() const;
  // The source's audio has run out: the stream ends with the frame that held its last samples.
  bool SourceEnded() const;

  double seekTime() const { return seekTime_; }
  int64_t needSamples() const { return needSamples_; }
  bool ended() const { return ended_; }
  const AudioReadParametersInfo& parameters() const { return info; }

 private:
  AudioReadParametersInfo info;
  bool ended_ = false;
  int64_t readSamples = 0;
  int64_t needSamples_ = 0;
  double seekTime_ = 0;
  std::unique_ptr<AudioNodeGraph> graph;
};

// What the frame reader takes from the block being exported.
struct AudioReadSource {
  std::string srcFile;
  double streamStartTime = 0;  // s
  int currentStreamIndex = 0;
  std::shared_ptr<AudioDenoiseEffect> denoiseEffect;
  // The block's track selection (only with applyBlockEffects): default or the chosen indexes.
  bool useDefaultTracks = true;
  std::vector<int> usedIndexes;
};

class AudioReadAllStreamFrame {
 public:
  // Reads the block of target's source and calls the other init.
  bool init(const AudioResumeInfo& info, std::shared_ptr<AVExporter::Target> target, float speed);
  bool init(const AudioResumeInfo& info, const AudioReadSource& source, double cutStartMs, double cutEndMs,
            bool applyBlockEffects, float speed);
  // One frame per stream that has not ended, in reader order; empty once all have ended.
  std::vector<std::shared_ptr<MediaFrame>> readFrame();
  // Seconds on the source timeline: the position of the slowest stream.
  double getCurrentTime() const;
  bool failed() const;

  static std::vector<int> getFileAudioStreamIndexs(const std::string& path);

  std::vector<std::unique_ptr<AudioReadSingleStreamFrame>> readers;
  std::string srcFile;
  double srcCutStartTime = 0;
  double srcCutEndtime = 0;
  AudioParams outParams;
  float speed = 1.0f;
  int encFrameSize = 1024;
  double streamStartTime = 0;
  std::vector<int> streamIndexs;
};
