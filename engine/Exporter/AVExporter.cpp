/*
 * Stores the writer and the two callbacks for the derived producers and forwards progress and
 * results to them. An unset callback is skipped, so a producer may report without checking.
 */
#include "Exporter/AVExporter.h"

AVExporter::AVExporter(ExportSink* sink, std::function<void(EncodeProgress)> progress,
                       std::function<void(AVEncoderRet)> finished)
    : mfc(sink), progressCallback(std::move(progress)), finishedCallback(std::move(finished)) {}

AVExporter::~AVExporter() = default;

void AVExporter::ReportProgress(ValueKey positionMs, ValueKey fraction) {
  EncodeProgress progress;
  progress.time = positionMs;
  progress.fraction = fraction;
  // A position report has no frame rate to give, so -1 goes out.
  progress.fps = -1.0;
  NotifyProgress(progress);
}

void AVExporter::NotifyProgress(EncodeProgress progress) {
  if (progressCallback) progressCallback(progress);
}

void AVExporter::NotifyFinished(AVEncoderRet result) {
  if (finishedCallback) finishedCallback(result);
}
