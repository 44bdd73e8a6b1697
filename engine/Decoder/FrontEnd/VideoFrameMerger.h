#pragma once
// VideoFrameMerger: turns the decoded frames of one SimpleSource into one RenderTarget per
// output time (start, start + 1000 / frameRate, ..., end), picking the source frame at or
// before the wanted source time and, when known, the frame after it with the output time's
// position between the two under a speed curve. Runs on its own thread ("VideoFrameMerger")
// and hands the targets over through a bounded output queue stamped with the request's serial.
//
// In preview (exportMode false) it stops waiting for an exact frame once newer requests are
// queued or a held segment keeps it waiting too long, and delivers the frame it has; in export
// mode it waits for the frames however long decoding takes. Its waits are measured on the
// given clock.
//
// Threads: Start, Stop and ResetSameSourceCount from the owner's thread; Run on the merger's
// thread (all GL work, on its own off-screen device); the consumer pops GetOutputQueue.
// Shutdown: Stop (disables the output queue, joins), then destroy.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/Stopwatch.h"
#include "Base/ValueKey.h"
#include "Decoder/FrontEnd/PairGrid.h"
#include "SecureThread/PipelineFrameQueue.h"
#include "SecureThread/SecureThread.h"

class Clock;
class GLDevice;
class GlobalOpenGL;
class IBlockDuration;
class RenderTarget;
class SimpleSource;
class VideoFrame;

// A frame time: times within 1 ms are the same frame.
struct FT {
  explicit FT(const ValueKey& t) : time(t) {}
  ValueKey time;
  friend bool operator==(const FT& a, const FT& b) { return (a.time - b.time).Abs() <= ValueKey(1.0); }
  friend bool operator!=(const FT& a, const FT& b) { return !(a == b); }
  friend bool operator<(const FT& a, const FT& b) { return a != b && a.time < b.time; }
  friend bool operator>(const FT& a, const FT& b) { return a != b && a.time > b.time; }
  friend bool operator>=(const FT& a, const FT& b) { return a == b || a.time > b.time; }
};

class VideoFrameMerger : public SecureThread {
 public:
  struct Target {
    uint64_t serial = 0;
    std::shared_ptr<SimpleSource> source;  // empty: no request
    ValueKey frameRate{0.0};               // output frames per second
    ValueKey start{0.0};                   // ms of block time
    ValueKey end{0.0};
    bool hdrCanvas = false;                // the pictures go onto the HDR canvas (GLDevice::SetHDRCanvas)
    // Export mode, forward play: each paired target carries the decoded frame before its pair
    // and the one after (RenderTarget::LookAround), the next frame decoded ahead for it.
    bool lookAround = false;
    // Export mode: a time on the output grid before start from which frames are paired without
    // output, so that the targets from start on are paired and looked around as in a request that
    // ran through that time (a resumed export); none when not before start. The source's decode
    // starts at or before it.
    ValueKey pairFrom{-1.0};
    // The first output time of the pass this request goes on with (a resumed export: the range's
    // start, on the grid); where each output time lies between its pair is the place that pass
    // gives it. Below 0, or after start: start.
    ValueKey passStart{-1.0};
  };

  struct Task {
    explicit Task(std::shared_ptr<Clock> clock) : stopwatch(std::move(clock)) {}
    ValueKey FrameInterval() const { return ValueKey(1000.0) / frameRate; }

    uint64_t serial = 0;
    std::shared_ptr<SimpleSource> source;
    ValueKey frameRate{0.0};
    ValueKey start{0.0};
    ValueKey end{0.0};
    bool lookAround = false;
    ValueKey pairFrom{-1.0};
    ValueKey passStart{-1.0};  // below 0: none (positions from the pair's first output time)
    PairGrid grid;             // invalid: the rates have no exact grid
    bool forward = true;
    bool continuous = true;
    Stopwatch stopwatch;
    bool started = false;
    bool directionChanged = false;
    bool retry = false;
    bool timedOut = false;
    int32_t timeouts = 0;
    std::shared_ptr<VideoFrame> lastFrame;
    std::shared_ptr<VideoFrame> pendingFrame;
    std::shared_ptr<VideoFrame> beforeLast;  // look-around: the frame decoded before lastFrame
    std::shared_ptr<VideoFrame> aheadFrame;  // look-around: the frame decoded after pendingFrame
    std::shared_ptr<ValueKey> firstFrameTime;
    std::shared_ptr<VideoFrame> keyFrame;
    std::shared_ptr<VideoFrame> firstFrame;
    std::shared_ptr<VideoFrame> firstPairFrame;
    bool finished = false;
    bool sourceEnded = false;  // the source queue delivered its end
    // The pair last positioned: its block-time span and the offset into it that placed it.
    ValueKey pairSpan{0.0};
    ValueKey pairOffset{0.0};
  };

  // registry: where the off-screen device comes from (GlobalOpenGL::Instance() when null);
  // clock: the monotonic clock when null.
  explicit VideoFrameMerger(bool exportMode, GlobalOpenGL* registry = nullptr, std::shared_ptr<Clock> clock = nullptr);
  ~VideoFrameMerger() override;

  void Start(const Target& target);
  void Stop();
  // An export's output depth for canvas pictures of width x height: kOutputCapacity, fewer
  // above a budget of canvas bytes (at least one).
  static int ExportOutputCapacityFor(int width, int height);
  Pipeline::FrameQueue& GetOutputQueue() { return outputQueue_; }
  // Export mode: the source time (ms) at which the last request's source ran out of frames well
  // before its stream's declared duration (a cut file), the request then ended with its last
  // decoded frame instead of repeating it; below 0 when that did not happen.
  double SourceEndedEarlyAt() const { return sourceEndedEarlyAt_.load(); }
  void ResetSameSourceCount() { sameSourceStarts_ = 0; }
  // Why the last request ended before its end time (a frame that could not be uploaded, a fence
  // the driver could not wait on), in the failure's own words; empty when it did not. A consumer
  // that takes the early end of the output for the end of the video checks this first.
  std::string Failure() const;

  // Tests only: replaces the fence each uploaded frame is given (VideoFrame::FenceTexture) for
  // every merger of the process; an empty function puts the real one back.
  static void SetUploadFenceForTesting(std::function<bool(VideoFrame&)> fence);

  // Position of time t between the block times of prev and next (0 first, 1 second) under a
  // speed curve; 0 without one. The offset into the pair is the smallest one the task's pass met
  // since it began (the task's grid, a function of t alone); a pair that is no step of the
  // grid's lattice (a speed curve, a gap) takes that of its own first output time. Records the
  // pair's span and offset in the task.
  static ValueKey PairPosition(Task& task, const std::shared_ptr<VideoFrame>& prev, const std::shared_ptr<VideoFrame>& next,
                        IBlockDuration& duration, const ValueKey& t, const std::shared_ptr<VideoFrame>& lastBefore);

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  bool HasQueuedTasks();
  std::shared_ptr<RenderTarget> CatchSourceFrame(Task& task, const ValueKey& t);
  std::shared_ptr<VideoFrame> FallbackFrame(const ValueKey& k);
  std::shared_ptr<VideoFrame> Upload(Task& task, std::shared_ptr<VideoFrame> frame);
  // The frame fitted into 4096 x 4096 on the merger's device; smaller frames, and frames that
  // cannot be drawn smaller (logged), unchanged.
  std::shared_ptr<VideoFrame> LimitFrameSize(std::shared_ptr<VideoFrame> frame);
  void AcknowledgeCurrent(Task& task);

  // Fixed after construction.
  GlobalOpenGL* registry_;
  GLDevice* device_ = nullptr;
  std::shared_ptr<Clock> clock_;
  const bool exportMode_;
  const bool preferNewerTask_ = true;
  const int32_t frameWaitMs_ = 66;

  static constexpr int kOutputCapacity = 2;
  Pipeline::FrameQueue outputQueue_{kOutputCapacity};

  // Guarded by the thread mutex; currentTask_ is read by the merger thread without it.
  std::deque<std::shared_ptr<Task>> tasks_;
  std::shared_ptr<Task> lastFetchedTask_;
  std::shared_ptr<Task> currentTask_;
  std::shared_ptr<Task> previousTask_;
  std::atomic<int32_t> sameSourceStarts_{0};
  std::atomic<double> sourceEndedEarlyAt_{-1.0};
  // Guards failure_; taken alone.
  mutable std::mutex failureMutex_;
  std::string failure_;
};
