#pragma once
// MediaFileCreator: the output writer of an export session. Each pass is started with its
// EncoderConfig; producers hand it frames through AddFrame, which it forwards into one video and
// one audio AVEncoder. Its thread "MediaFileCreator" drains the encoders' packets into the
// resumable segment cache (MultiSegmentContext) beside the output, then muxes the segments into
// a staged "<name>.writing.<ext>" file, validates it and commits it under the target's name, so
// that an interrupted pass never leaves a half-written file there and a killed export resumes
// from its finished segments.
//
// Threads: Start, Stop, Release, ComputeResumeTimes, CacheStreamsFinished, CreateFileFromSegments
// and ClearEncodeStateForGif run on the export session's thread; Start and CreateFileFromSegments
// only while the writer thread is idle. AddFrame runs on the producers' threads (video and audio
// may call at once). The writer thread runs Run and everything it calls, including the progress
// callback. The atomics below are what other threads read while the writer runs; progressCallback
// and preserveEncodeStateForGif are handed over under sessionMutex_. Stop first stops the
// encoders (which wakes the writer's blocking pops), then joins the writer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/FrameRateCounter.h"
#include "Base/ValueKey.h"
#include "Encoder/AudioResumeInfo.h"
#include "Encoder/EncodeState.h"
#include "Exporter/MultiSegmentContext.h"
#include "Exporter/SegmentFile.h"
#include "SecureThread/SecureThread.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
struct AVRational;
class AVEncoder;
class ContentLightMeter;
class DecodedLight;
class EncoderConfig;
class MediaFrame;
class SubtitleReader;

// Annex B: 4 or more bytes starting 00 00 01 or 00 00 00 01.
bool IsAnnexBStart(const uint8_t* data, size_t length);
// avcC / hvcC decoder configuration records to start-code parameter sets; false (out emptied)
// for a record that is short, malformed or carries no SPS.
bool AvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
bool HvccToAnnexB(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
// The payload of the sequence header OBU in AV1 extradata, which is either an av1C record (a
// 4-byte head, then the OBUs: what the muxers store and a file gives back) or the bare OBUs (what
// the encoder gives); false (payload emptied) when there is none or the OBUs do not parse.
bool Av1SequenceHeader(const uint8_t* data, size_t length, std::vector<uint8_t>& payload);
// Replaces the extradata with a padded copy of bytes (left empty for no bytes).
void SetCodecExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& bytes);
// hvc1 for HEVC in an MP4/MOV muxer, else 0 (the muxer chooses).
uint32_t OutputCodecTag(const AVFormatContext* context, int codecId);
// The segment files of one kind directly in folder, sorted by number; names as the segment
// cache writes them (no padded numbers, no subfolders), so no segment can be listed twice.
void CollectSegmentPaths(const std::string& folder, StreamKind kind, std::vector<std::pair<int, std::string>>& out);

class MediaFileCreator : public SecureThread {
 public:
  using SubtitleSources = std::vector<std::pair<std::string, std::string>>;
  // (position on the source timeline in ms, fraction 0 to 1, frames per second)
  using ProgressCallback = std::function<void(long long, float, float)>;
  // (source-time end of the cached media in ms, out: (language, subtitle path) pairs)
  using SubtitleSourceCallback = std::function<void(long long, SubtitleSources&)>;

  MediaFileCreator();
  ~MediaFileCreator() override;
  MediaFileCreator(const MediaFileCreator&) = delete;
  MediaFileCreator& operator=(const MediaFileCreator&) = delete;

  // --- Session (export session's thread) ---
  // Opens a pass: resume decision, segment cache, output context with encoders, writer thread.
  // False: nothing runs; ErrorMessage and State tell why. Refused (logged) while a writer runs.
  bool Start(std::shared_ptr<EncoderConfig> configuration, const SubtitleSources& subtitles);
  // Seek positions for a resumed pass (ms of source time, -1 for a finished stream).
  bool ComputeResumeTimes(ValueKey& video, ValueKey& audio);
  bool CacheStreamsFinished();
  void SetProgressCallback(ProgressCallback callback);
  void SetPreserveEncodeStateForGif(bool preserve);
  // Stops a running pass and keeps its segments for a later resume (state 2).
  void Stop();
  void Release();
  void ReleaseSession();
  // What the releases so far said of encoders that did not stop and were left running (their
  // StuckMessage, one sentence each), emptied by the call.
  std::string TakeEncodersLeftRunning();
  // Builds "<base>_partial.<ext>" from the finished segments of configuration's output. The
  // call blocks until the file is made; false while the writer runs.
  bool CreateFileFromSegments(std::shared_ptr<EncoderConfig> configuration, SubtitleSourceCallback callback,
                              std::string* createdPath = nullptr);
  static bool CanCreatePartialFromSegments(const std::string& outputPath);
  // How far the video kept in the segment cache of outputPath reaches (ms of the pass's output,
  // from its start): where a resumed pass goes on. 0 when the cache keeps no video, below 0 when
  // there is no cache to read. Changes nothing on disk.
  static int64_t CachedVideoEndMs(const std::string& outputPath);
  void ClearEncodeStateForGif();

  // --- Producers ---
  // 0 taken or dropped; 1 no encoder for the frame; -1 end of a stream (null: end of all input,
  // which also waits for the writer to finish); any other value: the pass's failure state.
  int AddFrame(std::shared_ptr<MediaFrame> frame);
  // Where the source's frames ran out (ms on the source timeline), when before the range's end:
  // the video's expected end for this pass. Start clears it.
  void SetSourceEnd(double sourceEndMs) { sourceEndMs_ = sourceEndMs; }

  // --- Reads from any thread ---
  bool MuxFinalized() const { return outputFinalized.load(); }
  bool EncodePassDone() const { return encodePassDone.load(); }
  bool VideoFinished() const { return videoFinished.load(); }
  bool AudioFinished() const { return audioFinished.load(); }
  int MuxPhase() const { return muxPhase.load(); }
  // Wall ms the video encoder still needs, after the last frame, for the frames it holds, as of
  // its last packet.
  double VideoDrainMs() const { return videoDrainMs_.load(); }
  float RemuxProgress() const { return progress.load(); }
  int State() const { return state.load(); }
  std::string ErrorMessage() const;
  std::shared_ptr<EncoderConfig> Config() const { return config; }
  AudioResumeInfo GetAudioResumeInfo();

  // --- Names ---
  static std::string StreamTemplatePath(const std::string& path);
  std::string StreamTemplatePath() const { return outputPath.empty() ? std::string() : StreamTemplatePath(outputPath); }
  static std::string StagedOutputPath(const std::string& target);
  static std::string PartialFilePath(const std::string& outputPath);
  static std::string PreviewPath(const std::string& target, int attempt);
  static std::string FirstSegmentPath(const std::string& folder, StreamKind kind);
  // The written path of a configured output: ".png" (animated PNG) becomes ".apng".
  static std::string WrittenOutputPath(EncoderConfig& configuration);

  // --- Resume fingerprint and cache archive ---
  std::string BuildFingerprint();
  static bool ArchiveIncompatibleCache(const std::string& outputPath, std::string& archivePath, std::string& error);

  // --- Output opening (also used directly by tests) ---
  void SetConfig(std::shared_ptr<EncoderConfig> configuration) { config = std::move(configuration); }
  void SetUseHeaderScratch(bool use) { useHeaderScratch = use; }
  void SetOutputPath(const std::string& path) { outputPath = path; }
  // Opens outCtx for path with encoders, subtitles and a written header. True, or throws
  // std::runtime_error with the failure; state and errorMessage are set first.
  bool OpenAVFormatCtx(const std::string& path, const SubtitleSources& subtitles);
  // Proves the output's segment folder writable with a probe file.
  static bool CheckOutputWritable(const std::string& path, std::string& error);
  void ReleaseOutput();
  // Drops both stopped encoders (DropStoppedEncoder), noting those left running.
  void DropEncoders();
  void CreateEncoders();
  void AttachSubtitles(const SubtitleSources& subtitles);

  // --- Stream template and staged output ---
  void TapStreamTemplatePacket(const AVPacket* packet);
  bool SaveStreamTemplate();
  bool LoadStreamTemplate(AVFormatContext* destination);
  void FreeTemplatePackets();
  bool CopyStreamsToContext(AVFormatContext* destination, std::vector<AVPacket*>* packets, bool allStreams);
  bool CreateStagedOutputAtMux();
  static bool SegmentsAreAnnexB(const std::string& folder);
  static bool NeedsAnnexBExtradata(const AVCodecParameters* parameters);
  static bool ConvertExtradataToAnnexB(const AVCodecParameters* parameters, std::vector<uint8_t>& out);
  static bool RestoreTemplateExtradata(AVCodecParameters* parameters);

  // --- Preview file ---
  static int64_t PreviewDurationMs(const std::string& path);
  static int CleanupPreviews(const std::string& target);
  static bool RemoveFileWithRetry(const std::string& path, int attempts);

  // --- Finalization ---
  static bool ValidateOutput(const std::string& path, int videoStreams, int audioStreams, int subtitleStreams,
                             uint64_t videoPackets, uint64_t audioPackets, uint64_t subtitlePackets, std::string& reason);
  static bool RenamePath(const std::string& source, const std::string& target, std::string& error);

  AVFormatContext* OutputContext() const { return outCtx; }
  double ExpectedVideoEndMs();

 protected:
  void Run() override;

 private:
  // Run-local state the encode-loop steps share with Run.
  struct RunContext {
    std::chrono::steady_clock::time_point runStart;
    std::chrono::steady_clock::time_point lastReport;
    bool videoOpened = false;
    bool audioOpened = false;
    bool resumeSeam = false;
    bool seamLogged = false;
    int64_t seamOffset = 0;
  };
  struct TailProgress;

  // Encode loop.
  void WriteVideoPackets(RunContext& run);
  void WriteWebpPacket(RunContext& run);
  void WriteAudioPackets(RunContext& run);
  void PrepareVideoPacket(AVPacket* packet);
  // Whether a prepared video packet opens a group of the cache: a key frame at which the encoder
  // opened anew (VideoRestartPoints), or any key frame of an encoder that does not restart. A
  // resume goes on only from the start of a group.
  bool OpensVideoGroup(const AVPacket* packet);
  // The frame of the export at a video time stamp in the stream's time base.
  int64_t VideoFrameAt(int64_t pts);
  bool WriteAudioPacket(AVPacket* packet);
  void ReportProgress(RunContext& run, bool final);
  float EncodeSpeed();
  void CallProgress(long long positionMs, float fraction, float rate);
  bool PreserveEncodeStateForGif();
  double FrameRate();
  static long long ElapsedMs(std::chrono::steady_clock::time_point since);
  void SetErrorText(const std::string& text);
  void SetErrorTextIfEmpty(const std::string& text);

  // Start.
  void ResetForPass();
  bool OpenSegments(const std::string& path, bool forceWrite);
  void ConfigureSegmentStreams();
  bool ResumeFinishedStampInvalid();
  // Why the cache's stream template cannot be continued by this pass's encoders; empty when it
  // can or when there is nothing to compare.
  std::string TemplateDifference();
  void SaveEncodeState(const EncodeState& stateToSave);

  // HDR light levels.
  // Starts the pass's measure from what the resume state kept of the segments it resumes.
  void SeedLightLevels();
  // Measures the pictures of a video packet just stored in the segments.
  void MeasureLight(const AVPacket* packet);
  // Measures what the decoder still holds and saves the levels into the resume state when they
  // changed: called before a key frame (or the end) reaches the segments, which is when they keep
  // the group before it, so what a resume keeps of the segments is in the saved levels.
  void KeepLightLevels();
  // The levels the output file gets: the whole export's, or unknown (0, 0) when a resume left a
  // part unmeasured.
  ContentLightLevels OutputLightLevels();
  // Writes them into context's HDR video streams: side data and HEVC decoder configuration.
  void ApplyLightLevels(AVFormatContext* context);

  // Mux and finalization.
  bool MuxSegmentsToFile();
  bool PrepareSegmentsForRead();
  void ProcessEnd();
  bool FinalizeOutput();
  void FinalizeFailed(const std::string& message, int code);
  void MarkCommitFailed(const std::string& message);
  void RemoveSubtitleTempFiles();
  std::string WrittenPath() const;

  // Partial file.
  void CreateFileRun();
  bool OpenSegmentsForCreateFile(const std::string& path);
  bool OpenCreateFileOutput(const std::string& path, const SubtitleSources& subtitles);
  bool OpenCreateFileOutputWithFallback(const std::string& path, const SubtitleSources& subtitles);
  bool FinalizeCreateFile(bool muxed);
  int64_t VideoSegmentsEndMs();
  int64_t TimelineEndMs();
  static bool FindSegmentTimeBase(const std::string& folder, StreamKind kind, AVRational& timeBase);
  static bool ReadFirstPacketTimeBase(const std::string& path, StreamKind kind, AVRational& timeBase);

  // Preview file.
  void FeedPreview(const AVPacket* packet);
  bool BeginPreview();
  bool WritePreviewPacket(AVPacket* packet, bool isVideo, int64_t relMs);
  void FlushPreviewAudio(int64_t boundMs);
  void FinishPreview();
  void ReleasePendingPackets();

  // Fixed for a pass once Start returns; owned by the writer thread while it runs.
  bool useHeaderScratch = false;
  std::string headerScratchPath;
  std::shared_ptr<EncoderConfig> config;
  ValueKey segmentLengthMs{0.0};
  AVFormatContext* outCtx = nullptr;
  bool outputFileOpened_ = false;  // outCtx has written a file under its own name
  std::unique_ptr<MultiSegmentContext> segments;
  std::string outputPath;
  SegmentCacheOptions segmentOptions;
  std::unique_ptr<AVEncoder> videoEncoder;
  std::unique_ptr<AVEncoder> audioEncoder;
  std::vector<std::unique_ptr<SubtitleReader>> subtitleReaders;
  std::vector<std::string> subtitleTempFiles;

  // Read by other threads while the writer runs.
  std::atomic<int> state{0};
  std::atomic<int> muxPhase{0};
  std::atomic<bool> outputFinalized{false};
  std::atomic<float> progress{0.0f};
  std::atomic<float> fps{0.0f};
  std::atomic<int64_t> lastMs{0};
  // Set by the video producer's thread, read by the writer's; -1: the source lasts the range.
  std::atomic<double> sourceEndMs_{-1.0};
  std::atomic<bool> videoFinished{false};
  std::atomic<bool> audioFinished{false};
  // The audio encoder was given the end of its input (producers' threads); the writer's wait for
  // its last packets is bounded from then on.
  std::atomic<bool> audioInputEnded_{false};
  std::atomic<bool> encodePassDone{false};

  uint64_t packetsWritten = 0;
  uint64_t videoPacketsWritten = 0;
  uint64_t audioPacketsWritten = 0;
  uint64_t subtitlePacketsWritten = 0;

  // Guards errorMessage, progressCallback, preserveEncodeStateForGif and leftRunning_: the
  // session sets the middle two after Start while the writer may already read them. Never held
  // across a call out.
  mutable std::mutex sessionMutex_;
  std::string errorMessage;
  std::string leftRunning_;  // see TakeEncodersLeftRunning
  ProgressCallback progressCallback;
  bool preserveEncodeStateForGif = false;

  EncodeState encodeState;  // the writer's once it runs
  bool storedStateBeforeRun = false;  // encodeState held a stored pass when the writer started
  // The pass's light measure, on the decoded stored packets (writer thread).
  std::shared_ptr<ContentLightMeter> lightMeter_;
  std::unique_ptr<DecodedLight> decodedLight_;
  bool lightLevelsIncomplete_ = false;  // some pictures were not measured: the levels are unknown
  int64_t durationMs = 0;
  int64_t startMs = 0;
  int64_t encodedPackets = 0;
  std::atomic<double> videoDrainMs_{0};
  double slowRatio = 1.0;

  // Guards rateCounter, rateStart, ratePackets and rateBegun (the WebP path of AddFrame ticks
  // them).
  std::mutex rateMutex;
  FrameRateCounter rateCounter;
  std::chrono::steady_clock::time_point rateStart = std::chrono::steady_clock::now();
  int64_t ratePackets = 0;
  bool rateBegun = false;  // the pass's first packet has started the measure
  // Counts one packet (or WebP frame) towards the encode speed. Under rateMutex.
  void CountRatePacketLocked();

  bool remuxFailed = false;
  bool webpDirectWrite = false;
  bool directWriteFinalized = false;
  bool firstVideoLogged = false;
  std::shared_ptr<ValueKey> videoResumeTime;
  std::shared_ptr<ValueKey> audioResumeTime;

  // Preview file.
  bool previewWanted = false;
  AVFormatContext* previewCtx = nullptr;
  std::map<int, int> previewStreamMap;
  std::string targetPath;
  std::string previewFile;
  int previewVideoSource = -1;
  bool hasVideoStream = false;
  int64_t previewStartMs = INT64_MIN;
  bool previewOverCap = false;
  bool previewDone = false;
  int64_t previewTargetMs = 7000;
  int64_t previewHardCapMs = 14000;
  int64_t previewLastMs = -1;
  int64_t previewLastVideoMs = INT64_MIN;
  int64_t previewCutoffMs = INT64_MAX;
  std::deque<std::pair<int64_t, AVPacket*>> pendingPackets;

  bool preserveSegments = false;
  bool createFileMode = false;
  std::string createdFilePath;
  SubtitleSourceCallback subtitleSourceCallback;

  std::vector<AVPacket*> templatePackets;  // owned clones, one slot per output stream
  bool templateSaved = false;
  int templateSaveFailures = 0;
};
