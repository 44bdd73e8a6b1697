#pragma once
// AudioExporter: the audio producer of an export pass. Each Start launches one worker that
// reads the block's source audio and hands it to the writer: decoded encoder frames (frame
// worker) or, when the writer copies the audio, the source packets (packet worker). The worker
// reports its position on the source timeline after every step and ends with exactly one
// result, passed to the finished callback; on success it also sends one end-of-stream frame.
//
// Threads: Start, Stop, Wait and GetResult from the session's threads; the worker calls
// AddFrame and both callbacks on its own thread. startMutex serialises launching and joining;
// Stop raises the flag before taking it, so a Wait holding it returns once the worker sees it.

#include <atomic>
#include <future>
#include <mutex>

#include "Exporter/AVExporter.h"

class AudioExporter : public AVExporter {
 public:
  AudioExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
                std::function<void(AVEncoderRet)> finished);
  ~AudioExporter() override;

  // Throws std::system_error when the worker thread cannot be created.
  void Start(std::shared_ptr<Target> target) override;
  void Stop() override;
  void Wait() override;
  AVEncoderRet GetResult() override;

 private:
  static int FrameWorker(AudioExporter* self, std::shared_ptr<Target> target);
  static int PacketWorker(AudioExporter* self, std::shared_ptr<Target> target);
  void Finish(AVEncoderRet result);
  // Joins the worker; an exception it ended with is logged and becomes a failure result.
  void JoinWorkerLocked();

  std::future<int> worker;
  std::atomic<bool> stopRequested{false};
  std::mutex resultMutex_;  // guards audioRet between the worker and GetResult
  AVEncoderRet audioRet;
  std::mutex startMutex;
};
