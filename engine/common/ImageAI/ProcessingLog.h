#pragma once
// ProcessingLog: the process-wide channel through which the engine tells the application's log
// window about running neural processing: the model of the last load, the durations of the
// stages of one frame, the export's frame rate and short progress or error messages. It
// measures nothing on its own: callers mark when a span starts and ends.
//
// Spans and the record are kept only while enabled (Disable is for good); messages are
// forwarded always. Ending the FrameOutput span publishes the record to the info callback.
//
// Threads: any thread; spans of different types start and end on different threads at once.
// mutex_ guards the record, the stopwatches and both callbacks, and is held while a callback
// runs: a callback must only hand its data on (to the main queue) and never wait for another
// thread that uses this log.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Base/ValueKey.h"

class ModelKey;
class Stopwatch;

class ProcessingLog {
 public:
  enum TimeType : int {
    PreInference = 0,         // the exporter's renderer, before a frame goes to inference
    Inference = 1,            // ImageAI, one model run
    PostInferenceWait = 2,    // the frame sender waiting for a frame's result
    PostInferenceHandle = 3,  // the frame sender handling that result
    FrameOutput = 4,          // from one frame's output to the next; ending it publishes
  };

  struct Info {
    std::string platformName;
    std::string modelKey;
    int modelInWidth = 0;
    int modelInHeight = 0;
    int preInferenceMs = 0;
    int inferenceMs = 0;
    int postWaitMs = 0;
    int postHandleMs = 0;
    int frameOutputMs = 0;
    ValueKey fps{0.0};
  };

  struct Message {
    int level = 0;  // 0 and 1 progress, 3 errors
    std::string text;
  };

  // The one object, made on first use.
  static ProcessingLog& Instance();

  // Tests make their own; the engine uses Instance.
  ProcessingLog();
  ~ProcessingLog();
  ProcessingLog(const ProcessingLog&) = delete;
  ProcessingLog& operator=(const ProcessingLog&) = delete;

  // Starts the span's stopwatch; a running one restarts from now.
  void StartTime(TimeType type);
  // Stores the span's milliseconds so far (0 for a span never started); the stopwatch keeps
  // running. For FrameOutput also calls the info callback with the record.
  void EndTime(TimeType type);
  // Platform name, key text and input size of the model of the last load, failed or not.
  void SetModelInfo(const ModelKey& key);
  void SetFPS(const ValueKey& fps);
  // Calls the message callback, when one is set, with {level, text}; also after Disable.
  void SendMessage(const std::string& text, int level);
  // A copy of the record; a default record after Disable.
  Info GetInfo();
  // Replace the stored callbacks; an empty function removes one.
  void SetInfoCallback(std::function<void(Info)> callback);
  void SetMessageCallback(std::function<void(Message)> callback);
  // Stops recording for good; messages still pass.
  void Disable();

 private:
  std::atomic<bool> enabled_{true};

  // Recursive: a callback may replace itself or send another message. Guards everything below.
  std::recursive_mutex mutex_;
  std::map<TimeType, std::shared_ptr<Stopwatch>> timers_;  // made on a span's first start
  Info info_;
  std::function<void(Info)> infoCallback_;
  std::function<void(Message)> messageCallback_;
};
