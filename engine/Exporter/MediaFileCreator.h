#pragma once
// MediaFileCreator: the output writer of an export session. It opens the output container with
// its encoders and subtitle streams, keeps the encoded packets in the resumable segment cache,
// and builds the final file at the mux as a staged "<name>.writing.<ext>" beside the target, so
// that an interrupted pass never leaves a half-written file under the target's name.
//
// Threads: the export session's thread opens and releases the output; nothing here runs while
// the writer thread of the same object runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Exporter/SegmentFile.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
class AVEncoder;
class EncoderConfig;
class MultiSegmentContext;
class SubtitleReader;

// Annex B: 4 or more bytes starting 00 00 01 or 00 00 00 01.
bool IsAnnexBStart(const uint8_t* data, size_t length);
// avcC / hvcC decoder configuration records to start-code parameter sets; false (out emptied)
// for a record that is short, malformed or carries no SPS.
bool AvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
bool HvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
// Replaces the extradata with a padded copy of bytes (left empty for no bytes).
void SetCodecExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& bytes);
// hvc1 for HEVC in an MP4/MOV muxer, else 0 (the muxer chooses).
uint32_t OutputCodecTag(const AVFormatContext* context, int codecId);
// The segment files of one kind directly in folder, sorted by number; names as the segment
// cache writes them (no padded numbers, no subfolders), so no segment can be listed twice.
void CollectSegmentPaths(const std::string& folder, StreamKind kind, std::vector<std::pair<int, std::string>>& out);

class MediaFileCreator {
 public:
  using SubtitleSources = std::vector<std::pair<std::string, std::string>>;

  MediaFileCreator();
  ~MediaFileCreator();
  MediaFileCreator(const MediaFileCreator&) = delete;
  MediaFileCreator& operator=(const MediaFileCreator&) = delete;

  // The pass's configuration; Start will set it (not available yet).
  void SetConfig(std::shared_ptr<EncoderConfig> configuration) { config = std::move(configuration); }
  void SetUseHeaderScratch(bool use) { useHeaderScratch = use; }
  void SetOutputPath(const std::string& path) { outputPath = path; }

  // Opens outCtx for outputPath with encoders, subtitles and a written header. True, or throws
  // std::runtime_error with the failure; state and errorMessage are set first.
  bool OpenAVFormatCtx(const std::string& path, const SubtitleSources& subtitles);
  // Proves the output's segment folder writable with a probe file.
  static bool CheckOutputWritable(const std::string& path, std::string& error);
  void ReleaseOutput();
  void CreateEncoders();
  void AttachSubtitles(const SubtitleSources& subtitles);

  // Stream template and staged output.
  static std::string StreamTemplatePath(const std::string& path);
  std::string StreamTemplatePath() const { return outputPath.empty() ? std::string() : StreamTemplatePath(outputPath); }
  bool CopyStreamsToContext(AVFormatContext* destination, std::vector<AVPacket*>* packets, bool allStreams);
  bool CreateStagedOutputAtMux();
  static std::string StagedOutputPath(const std::string& target);
  static bool NeedsAnnexBExtradata(const AVCodecParameters* parameters);
  static bool ConvertExtradataToAnnexB(const AVCodecParameters* parameters, std::vector<uint8_t>& out);
  static bool RestoreTemplateExtradata(AVCodecParameters* parameters);

  int State() const { return state.load(); }
  std::string ErrorMessage() const { return errorMessage; }
  AVFormatContext* OutputContext() const { return outCtx; }

 private:
  bool useHeaderScratch = false;
  std::string headerScratchPath;
  std::shared_ptr<EncoderConfig> config;
  AVFormatContext* outCtx = nullptr;
  std::unique_ptr<MultiSegmentContext> segments;
  std::string outputPath;
  std::unique_ptr<AVEncoder> videoEncoder;
  std::unique_ptr<AVEncoder> audioEncoder;
  std::vector<std::unique_ptr<SubtitleReader>> subtitleReaders;
  std::vector<std::string> subtitleTempFiles;
  std::atomic<int> state{0};
  std::string errorMessage;
  bool createFileMode = false;
};
