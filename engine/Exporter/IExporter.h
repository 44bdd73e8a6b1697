#pragma once
// IExporter: one export session of an enhancement task. The task creates it once with
// CreateExporter, installs its callbacks, and runs one pass per processing stage:
// CreateConfig, SetOperations, (load the models), Start, wait for the result callback, Stop.
// The same session serves every stage; it is deleted with the task.
//
// Threads: every interface call comes from the task's thread. The started and result callbacks
// fire on the session's "Export" thread; progress callbacks on whichever worker reported
// (producers, writer, GIF conversion) and are not serialised with each other. A partial-file
// request reports its outcome through the result callback on its own worker.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/ValueKey.h"
#include "Encoder/HwEncoderCap.h"
#include "common/ImageAIEffects/VideoAIEffect.h"

class Effect;
class IEncoderConfig;
class VEEncodeTarget;

// Progress of a run: position in ms, fraction 0..1 and processing rate in frames per second
// (-1 or 0 until a rate is measured).
struct EncodeProgress {
  ValueKey time{0.0};
  ValueKey fraction{0.0};
  ValueKey fps{0.0};
  // Wall ms the video encoder will still take after the pass's last frame, for the frames it
  // holds; the pass ends once it has written them.
  double drainMs = 0;
};

// The result of one side (video or audio) of a run. States above 1 are failures.
struct AVEncoderRet {
  enum State : std::int32_t {
    kRunning = -1,
    kSuccess = 0,
    kUserCanceled = 1,
    kModelLoadingFailed = 2,
    kInferenceFailed = 3,
    kTransformFailed = 4,
    kEncodingFailed = 5,
    kWritingFailed = 6,
    kPartialSuccess = 7,  // only for files built from segments after a stop
  };

  AVEncoderRet() = default;
  AVEncoderRet(int s, std::string m) : state(static_cast<State>(s)), message(std::move(m)) {}

  // "Running", "Success", ... ; empty for a value outside -1..7.
  static std::string StateString(State s);

  State state = kRunning;
  std::string message;
};

// What the result callback receives at the end of a run (and after a partial-file build).
struct EncoderResult {
  AVEncoderRet video;
  AVEncoderRet audio;
  // Where the source ran out before the end of the range (ms on the source timeline): the
  // output ends there. -1 when the source lasted.
  double sourceEndMs = -1.0;

  bool IsSuccessful() const { return video.state == AVEncoderRet::kSuccess && audio.state == AVEncoderRet::kSuccess; }
};

// The plain sentence a user reads when the source ran out at sourceEndMs (ms) before the end of
// what was asked for: the result ends there.
std::string SourceEndedEarlyText(double sourceEndMs);

// How far the video an export kept for outputPath reaches (ms of its output, from its start):
// where a resumed export goes on. 0 when nothing is kept, below 0 when there is nothing to read.
// Changes nothing on disk.
int64_t ExportKeptVideoMs(const std::string& outputPath);

using ExportModels = std::map<std::shared_ptr<Effect>, std::vector<VideoAIEffect::Operation>>;

class IExporter {
 public:
  virtual ~IExporter() = default;

  // Copies the callbacks; each may be empty.
  virtual void SetCallbacks(std::function<void()> started, std::function<void(EncodeProgress)> progress,
                            std::function<void(EncoderResult)> result) = 0;
  // Completes the target (durations, size, rate, range, audio copy) and returns the pass's
  // configuration, or null. end <= 0 means the end of the source. Times in ms.
  virtual std::shared_ptr<IEncoderConfig> CreateConfig(const HwEncoderCapMap& capabilities,
                                                       std::shared_ptr<VEEncodeTarget> target,
                                                       std::string storagePath, ValueKey start, ValueKey end) = 0;
  // The operations the stage's AI effect needs (empty for a plain pass).
  virtual ExportModels SetOperations(std::shared_ptr<IEncoderConfig> config) = 0;
  // Starts the run's thread; false when the run could not start.
  virtual bool Start(std::shared_ptr<IEncoderConfig> config, const ExportModels& models) = 0;
  // Ends the run (after a user stop it may build a partial file) and waits for its thread.
  virtual void Stop() = 0;
  // Plain sentences naming the encoders the session left running since the last call, because
  // they did not stop in time (their threads are kept until the process ends); empty when none.
  virtual std::string TakeEncodersLeftRunning() { return std::string(); }
  virtual bool CanCreatePartialFile(std::shared_ptr<IEncoderConfig> config) = 0;
  // Builds a playable file from the segments on a worker; the outcome goes to the result callback.
  virtual bool CreatePartialFile(std::shared_ptr<IEncoderConfig> config) = 0;
};

// A new session; the caller owns it.
std::unique_ptr<IExporter> CreateExporter();
