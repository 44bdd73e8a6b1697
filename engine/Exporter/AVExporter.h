#pragma once
// AVExporter: the base of the two producers of an export pass (video renderer, audio
// exporter). It holds what the session gives every producer: the output writer, a result and
// the progress and finished callbacks.
//
// Threads: constructed on the session's thread; the callbacks fire on the producers' workers.

#include <cstdint>
#include <functional>
#include <memory>

#include "Base/ValueKey.h"
#include "Exporter/IExporter.h"

class ExportSink;
class SimpleSource;

class AVExporter {
 public:
  // What one pass produces; the session makes a new one for every pass.
  class Target {
   public:
    virtual ~Target() = default;
    std::shared_ptr<SimpleSource> source;  // holds the block
    uint64_t startIndex = 0;               // run number of the pass
    ValueKey sourceStart{0.0};             // ms
    ValueKey resumeFrom{0.0};              // ms: first time this run reads
    ValueKey sourceEnd{-1.0};              // ms
    bool applyBlockEffects = false;        // first stage of a task
    bool applyFinalEffects = false;        // last stage of a task
  };

  AVExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
             std::function<void(AVEncoderRet)> finished);
  virtual ~AVExporter();

  virtual void Start(std::shared_ptr<Target> target) = 0;
  virtual void Stop() = 0;
  virtual void Wait() = 0;
  virtual AVEncoderRet GetResult() = 0;
  // Where the pass's source ran out of frames before the range's end (ms on the source
  // timeline), -1 when it did not; read after Wait.
  virtual double SourceEndedEarlyAt() { return -1.0; }

  void ReportProgress(ValueKey positionMs, ValueKey fraction);
  void NotifyProgress(EncodeProgress progress);
  void NotifyFinished(AVEncoderRet result);

 protected:
  ExportSink* mfc;  // not owned; the session's writer
  AVEncoderRet ret;
  std::function<void(EncodeProgress)> progressCallback;
  std::function<void(AVEncoderRet)> finishedCallback;
};
