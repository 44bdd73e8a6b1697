#pragma once
// The options record that travels with every decode request. Callers make one per request;
// the media decoder copies it for the request and adjusts the copy per file, so a record is
// never shared between requests. The media decoder's own record, for callers that pass none,
// is read from the application's configuration store at every start (Load).
//
// Threads: no lock; a record belongs to one request at a time.

#include <cstdint>
#include <memory>

#include "Decoder/FFmpegDecoder/DecoderHardware.h"

class CConfigurations;

class DecoderSettings {
 public:
  virtual ~DecoderSettings() = default;

  bool reverse = false;  // frames are wanted newest first
};

class FFmpegDecoderSettings : public DecoderSettings {
 public:
  FFmpegDecoderSettings() = default;
  FFmpegDecoderSettings(const FFmpegDecoderSettings&) = default;
  FFmpegDecoderSettings& operator=(const FFmpegDecoderSettings&) = default;

  // Rewrites record from the configuration store of the "GetConfiguration" host service,
  // creating it when empty. Without a store the record becomes null.
  static void Load(std::shared_ptr<FFmpegDecoderSettings>& record);
  // Reads the nine configuration keys from the top level of the store (absent keys take their
  // defaults and are stored by the store), with frameMode 2, secondFlag set and no forced
  // pixel format.
  void ReadConfiguration(CConfigurations& configuration);
  // Whether a task with these settings may reuse the pipeline of a task with other's.
  bool SharesPipelineWith(const FFmpegDecoderSettings& other) const;

  bool secondFlag = true;  // carried; nothing in the decode pipeline reads it
  int frameMode = 2;       // 0: a task ends once one frame was accepted; else the whole range
  DECODER_HARDWARE hwDec = DECODER_HARDWARE_NONE;
  int maxWidth = -1;  // output size limits; -1 = none
  int maxHeight = -1;
  bool refProjectSize = true;  // carried; no effect
  bool forceDeint = false;     // deinterlace every frame
  bool graphicsMMP = true;     // decoded frames may stay in GPU memory
  int pixelFormat = -1;        // the filter graph's output AVPixelFormat; -1 = the decoded one
  int threads = -1;            // codec threads; below 1 means 6
  bool memoryBudget = false;   // large pictures: a shorter cache, fewer codec threads (exports)
  int seekFrameDelay = -1;     // carried; nothing in the decode pipeline reads it
  int trackVideoCount = 2;     // carried; nothing in the decode pipeline reads it
  // Audio output defaults, carried with the record; nothing in the decode pipeline reads them.
  int64_t audioChannelLayout = 0;
  int audioSampleFormat = 3;
  int audioChannels = 2;
  int audioSampleRate = 44100;
  int audioOutputSampleFormat = 3;
};
