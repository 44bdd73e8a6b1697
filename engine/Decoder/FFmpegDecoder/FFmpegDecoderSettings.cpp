/*
 * Fills a decode options record from the application's configuration store, and compares two
 * records to decide whether their tasks may use one pipeline.
 */
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"

#include <algorithm>

#include "Base/CConfigurations.h"
#include "Base/HostServices.h"

void FFmpegDecoderSettings::Load(std::shared_ptr<FFmpegDecoderSettings>& record) {
  CConfigurations* configuration = GetConfiguration();
  if (!configuration) {
    record.reset();
    return;
  }
  // An existing record is refilled in place, so whoever else holds this pointer sees the new
  // values.
  if (!record) record = std::make_shared<FFmpegDecoderSettings>();
  record->ReadConfiguration(*configuration);
}

// Fields not assigned here, such as reverse and memoryBudget, keep what the record held before.
void FFmpegDecoderSettings::ReadConfiguration(CConfigurations& configuration) {
  frameMode = 2;
  secondFlag = true;
  maxWidth = configuration.GetInt("PlayerMaxW", -1);
  maxHeight = configuration.GetInt("PlayerMaxH", -1);
  refProjectSize = configuration.GetBool("MaxDecodeResRefProject", true);
  graphicsMMP = configuration.GetInt("graphicsMMP", 1) != 0;
  // The store is checked at start-up; a value set since must not reach FFmpeg unbounded either.
  threads = std::min(configuration.GetInt("threads", 6), 64);
  hwDec = static_cast<DECODER_HARDWARE>(configuration.GetInt("hwDec", DECODER_HARDWARE_NONE));
  seekFrameDelay = configuration.GetInt("decodeSeekFrameDelay", -1);
  trackVideoCount = configuration.GetInt("TrackVIDCount", 1);
  forceDeint = configuration.GetInt("forceDeint", 0) != 0;
  pixelFormat = -1;
}

bool FFmpegDecoderSettings::SharesPipelineWith(const FFmpegDecoderSettings& other) const {
  // The thread count matters only to software decoding: records with 6 and 8 threads differ under
  // DECODER_HARDWARE_NONE but may share under one and the same hardware kind.
  return hwDec == other.hwDec && graphicsMMP == other.graphicsMMP && maxWidth == other.maxWidth &&
         maxHeight == other.maxHeight && forceDeint == other.forceDeint && reverse == other.reverse &&
         pixelFormat == other.pixelFormat && (hwDec != DECODER_HARDWARE_NONE || threads == other.threads);
}
