#pragma once
// ExportSink: what the producers of an export pass need of the output writer. The session's
// writer answers through MediaFileCreatorSink; tests put a recording sink in its place.
//
// Threads: AddFrame is called from the producers' workers and may block while the encoder's
// input queue is full; the other calls are reads of values fixed for the pass.

#include <memory>
#include <string>

#include "Encoder/AudioResumeInfo.h"

class EncoderConfig;
class MediaFrame;

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // 0: taken (or dropped by the writer's own rules); anything else: refused.
  virtual int AddFrame(std::shared_ptr<MediaFrame> frame) = 0;
  virtual std::string ErrorMessage() = 0;
  virtual AudioResumeInfo GetAudioResumeInfo() = 0;
  virtual std::shared_ptr<EncoderConfig> Config() = 0;
  // The source ran out of frames at sourceEndMs (ms on the source timeline) before the range's
  // end: the video is complete when it reaches that time. Called before the video's end of
  // stream is added.
  virtual void SetSourceEnd(double sourceEndMs) { (void)sourceEndMs; }
};
