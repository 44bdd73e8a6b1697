#pragma once
// Exporter: the export session behind IExporter. It owns, for its whole life, the output writer,
// the video and audio producers, two simple decoders and the GIF converter, and reuses them for
// every run. Its thread "Export" runs Run: the producers, the waits, GIF stage 2 and the result.
//
// Progress: the encode pass fills 0..0.9 and the mux 0.9..1 (GIF: encode 0..0.45, mux
// 0.45..0.5, conversion 0.5..1); within the encode pass the frames processed lead, the packets
// written only where they are further on. The reported fraction never falls and never exceeds 1.
// Results: a producer failing (state above 1) stops the run; the other side's unset or
// successful result becomes "User Canceled". A stopped run never reports success unless its
// output was finalized.
//
// Threads: interface calls from the task's thread; Run on "Export"; the producer callbacks on
// the producers' workers; OnMuxProgress on the writer's thread; OnGifProgress on the converter's.
// Lock order: mStateMutex and mMuxMutex are never held together (ReportProgress takes one after
// the other); mStopMutex may be held while taking mStateMutex. No lock is held while a caller's
// callback runs or while a thread is joined.
// Shutdown: StopSession stops the thread, the sources, the converter, the decoders, the writer
// and both producers, releases the writer and joins "Export"; the destructor then waits for a
// partial file being built and detaches its worker.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/PairF.h"
#include "Base/Rational.h"
#include "Decoder/FrontEnd/PlayTarget.h"
#include "Exporter/AVExporter.h"
#include "Exporter/ExportWriter.h"
#include "Exporter/IExporter.h"
#include "SecureThread/SecureThread.h"
#include "common/ImageAI/ModelKey.h"

class EncoderConfig;
class GIFConvertor;
class Resource;
class SimpleDecoder;

class Exporter : public IExporter, public SecureThread {
 public:
  using ProducerFactory = std::function<std::unique_ptr<AVExporter>(
      ExportSink*, std::function<void(EncodeProgress)>, std::function<void(AVEncoderRet)>)>;

  // The session's own writer and producers.
  Exporter();
  // Given writer and producers (tests script them).
  Exporter(std::unique_ptr<ExportWriter> writer, ProducerFactory makeVideo, ProducerFactory makeAudio);
  ~Exporter() override;

  // The allocator's settings for a process that exports (once; every constructor applies them).
  // The cap on arenas holds only if set before the process's threads have taken theirs: an
  // application sets them at its start.
  static void HoldLargeBuffersApart();

  void SetCallbacks(std::function<void()> started, std::function<void(EncodeProgress)> progress,
                    std::function<void(EncoderResult)> result) override;
  std::shared_ptr<IEncoderConfig> CreateConfig(const HwEncoderCapMap& capabilities,
                                               std::shared_ptr<VEEncodeTarget> target, std::string storagePath,
                                               ValueKey start, ValueKey end) override;
  ExportModels SetOperations(std::shared_ptr<IEncoderConfig> config) override;
  bool Start(std::shared_ptr<IEncoderConfig> config, const ExportModels& models) override;
  void Stop() override;
  std::string TakeEncodersLeftRunning() override;
  bool CanCreatePartialFile(std::shared_ptr<IEncoderConfig> config) override;
  bool CreatePartialFile(std::shared_ptr<IEncoderConfig> config) override;

  virtual void Run() override;

  // What CreateConfig reads of the source, the block and the stage's AI effect.
  struct SourceFacts {
    double videoDurationMs = 0;
    double audioDurationMs = 0;  // 0 without audio
    double resourceDurationMs = 0;
    bool coverArt = false;
    bool videoValid = true;
    PairF displaySize;                   // rotation applied
    std::function<PairF(PairF)> crop;    // the block's cropper on the first stage, else empty
    bool superResolution = false;
    PairF superResolutionSize;           // the effect's output size
    bool frameInterpolation = false;
    bool slowMotion = false;
    int slowMotionRatio = 1;
    Rational interpolatedFrameRate;      // the effect's output rate
    Rational streamFrameRate;
    std::vector<int> audioCodecIds;      // every audio stream of the file
    bool denoiseOn = false;
  };
  // Fills the target's durations, output size, frame rate, audio-copy flag and range (ms).
  static void CompleteTarget(const SourceFacts& facts, VEEncodeTarget& target, ValueKey start, ValueKey end);

  // The FFmpeg codec ids of the audio streams of the resource's file, in stream order.
  static std::vector<int> ResourceAVCodecIDs(std::shared_ptr<Resource> resource);
  // The text of a failed open of path: return code, FFmpeg's text, errno, existence and size.
  static std::string DescribeOpenFailure(const std::string& path, int ret);

  // The HTML report of a pass; the file name is escaped.
  struct ReportInfo {
    std::string resourceName;
    int inputWidth = 0, inputHeight = 0;
    int cropWidth = 0, cropHeight = 0;
    int paddingWidth = 0, paddingHeight = 0;
    std::string model;
    int modelInWidth = 0, modelInHeight = 0;
    int outputWidth = 0, outputHeight = 0;
  };
  static std::string BuildReport(const ReportInfo& info);
  // The processing-log messages of a finished run, in order, with their levels.
  static std::vector<std::pair<std::string, int>> ResultMessages(const EncoderResult& result);

  // Writes the text subtitle tracks of the configuration's source as temporary SRT files into
  // the output folder and appends (language, path); clipEndMs (when given) cuts the range.
  static void CollectSubtitles(const std::shared_ptr<EncoderConfig>& config, ExportSubtitleFiles& files,
                               const ValueKey* clipEndMs);

  // Producer, writer and converter callbacks.
  void OnVideoProgress(EncodeProgress p);
  void OnAudioProgress(EncodeProgress p);
  void OnVideoFinished(AVEncoderRet r);
  void OnAudioFinished(AVEncoderRet r);
  void OnMuxProgress(long long timeMs, float fraction, float fps);
  void OnGifProgress(float fraction, float fps);

 protected:
  // Resets the run's progress and results for the range [start, end] (ms) of config.
  void ResetRun(std::shared_ptr<EncoderConfig> config, ValueKey start, ValueKey end);
  void ReportProgress();
  void ReportExportInfo();
  void ReportResult();
  void AbortOnFailure(bool videoSide);
  void StopSession(bool userStop);
  EncoderResult CurrentResult();

 private:
  bool PassesPartialFileTests(const std::shared_ptr<IEncoderConfig>& config, bool forRequest, std::string* err);
  bool PrepareCreatePartialFile(std::shared_ptr<IEncoderConfig> config, std::string* err);
  bool ExecuteCreatePartialFileBody(std::shared_ptr<EncoderConfig> config, std::string* err);
  bool CreatePartialFileNow(std::shared_ptr<EncoderConfig> config, std::string* err);
  void NotifyPartialFileResult(bool ok, const std::string& err);
  static void CreatePartialFileWorker(Exporter* session, std::shared_ptr<EncoderConfig> config,
                                      std::function<void(EncoderResult)> resultCallback);
  float SmoothedRemuxProgress();
  void RunGifStage2();
  void CancelUnsetResultsLocked();
  void InterruptSources();
  // Joins the export thread, first letting a start that a test holds go (ExporterTesting).
  void JoinExportThread();
  // Keeps effect as the stage's, first clearing the models of the one kept before, if another.
  void KeepStageEffect(std::shared_ptr<Effect> effect);

  // Fixed after Start; read by Run and the callbacks.
  std::shared_ptr<EncoderConfig> mConfig;
  bool mIsGif = false;
  bool mGifStage1Done = false;
  bool mResumeComplete = false;
  int mGifQuality = 0;  // the configuration's quality before the GIF stage-1 switch to "best"
  std::shared_ptr<PlayTarget> mTarget;
  ModelKey mModelKey;
  std::shared_ptr<Effect> mEffect;
  std::unique_ptr<ExportWriter> mMFC;
  std::unique_ptr<SimpleDecoder> mVideoDecoder;
  std::unique_ptr<SimpleDecoder> mAudioDecoder;
  std::unique_ptr<AVExporter> mVideoExporter;
  std::unique_ptr<AVExporter> mAudioExporter;
  std::unique_ptr<GIFConvertor> mGifConvertor;

  // Guards the progress records, the results and the writer and GIF progress values below.
  std::mutex mStateMutex;
  // Guards mStopping.
  std::mutex mStopMutex;
  bool mStopping = false;
  // A stop waits for the export thread to end; guarded by the mutex of ExporterTesting's hold.
  bool mStopWaits = false;
  ValueKey mLastFraction{0.0};
  EncodeProgress mVideoProgress;
  EncodeProgress mAudioProgress;
  EncodeProgress mProgress;
  float mGifFraction = 0;
  float mGifFps = 0;
  float mRemuxFraction = 0;
  std::chrono::steady_clock::time_point mRemuxTime;
  ValueKey mMuxTime{0.0};
  bool mMuxTimeValid = false;
  float mMuxFps = 0;
  bool mMuxFpsValid = false;
  ValueKey mRangeStart{0.0};
  ValueKey mRangeEnd{0.0};
  // Serialises the combination of progress values (taken after mStateMutex is released).
  std::mutex mMuxMutex;
  AVEncoderRet mVideoRet;
  AVEncoderRet mAudioRet;
  double mSourceEndMs = -1.0;  // as EncoderResult::sourceEndMs
  std::shared_ptr<ValueKey> mVideoResumeFrom;
  std::shared_ptr<ValueKey> mAudioResumeFrom;
  uint64_t mStartIndex = 0;
  std::function<void()> mStartedCallback;
  std::function<void(EncodeProgress)> mProgressCallback;
  std::function<void(EncoderResult)> mResultCallback;
  bool mCreateFileRequested = false;
  // Guards mCreatingFile.
  std::mutex mCreateFileMutex;
  bool mCreatingFile = false;
  std::condition_variable mCreateFileCond;
  std::thread mCreateFileThread;
};
