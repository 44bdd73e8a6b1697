#pragma once
// GIFConvertor: the second stage of a GIF export. The thread "GIFConvertor" takes one task at a
// time, decodes its video file, maps the frames to palettes with libavfilter and writes a
// looping GIF with 1/100 s stamps. Levels 1 to 4 compute one palette for the whole file first
// (a pass that accounts for the first fifth of the progress) and differ in dithering; level 5
// makes a new palette for every frame in one pass. A failed pass leaves no GIF behind.
//
// Threads: SetCallbacks, Start, WaitResult and Stop on the exporter's thread; the conversion and
// both callbacks on the thread "GIFConvertor". Shutdown: Stop (or destruction, which exits and
// joins the thread).

#include <functional>
#include <memory>
#include <string>

#include "Base/FrameRateCounter.h"
#include "SecureThread/SecureThread.h"

struct AVFrame;

class GIFConvertor : public SecureThread {
 public:
  struct Task {
    std::string inputPath;
    std::string outputPath;
    int level = 0;
    bool succeeded = true;  // written when the conversion ends
  };
  using ProgressCallback = std::function<void(float progress, float framesPerSecond)>;
  using FinishedCallback = std::function<void(bool succeeded)>;

  GIFConvertor();
  ~GIFConvertor() override;

  // Empty functions keep the stored ones. Not to be changed while a conversion runs.
  void SetCallbacks(ProgressCallback progress, FinishedCallback finished);
  // Hands the task over and starts the thread; a running thread takes it after its current one.
  void Start(std::shared_ptr<Task> task);
  // Waits until the converter is idle; the last taken task's result, true when none was taken.
  bool WaitResult();
  void Stop();

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

  void Process();
  // The whole-file palette (the caller frees it), or null.
  AVFrame* ExtractPalette(const Task& task, int level, float from, float to);
  // Writes the GIF; on failure the output file is removed.
  bool SaveGif(const Task& task, const AVFrame* palette, const std::string& outputPath, int level, float from,
               float to);
  void ReportProgress(float progress, float framesPerSecond);
  void Finish(bool succeeded);

 private:
  // Guarded by the thread's lock.
  std::shared_ptr<Task> pendingTask;
  std::shared_ptr<Task> lastTask;
  // Converter thread only (set under the lock when taken).
  std::shared_ptr<Task> currentTask;
  FrameRateCounter frameRateCounter;
  // Set before Start, read by the converter thread.
  ProgressCallback progressCallback;
  FinishedCallback finishedCallback;
};
