// The light levels of an HDR export: measured while it encodes, kept in the resume state as the
// segments grow, written into the output at the mux.
#include "Exporter/MediaFileCreator.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "Base/LogSink.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/ContentLightMeter.h"
#include "Encoder/Video/ContentLightMetadata.h"

void MediaFileCreator::SeedLightLevels() {
  const bool resumes = segments && segments->GetResumePoint().valid;
  if (!resumes) {
    // Levels of a cache that is not continued describe nothing of this pass.
    encodeState.hasLightLevels = false;
    encodeState.lightLevels = ContentLightLevels{};
    return;
  }
  if (encodeState.hasLightLevels) {
    lightMeter_->Seed(encodeState.lightLevels);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: resume light levels MaxCLL=%d MaxFALL=%d", encodeState.lightLevels.maxCll,
             encodeState.lightLevels.maxFall);
    return;
  }
  const MultiSegmentContext::ResumePoint resume = segments->GetResumePoint();
  if (config && config->IsHDR() && videoEncoder && (resume.vSeg > 0 || resume.vNextPts > 0)) {
    lightLevelsIncomplete_ = true;
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "MFC: the resumed segments' light levels were not kept; the output says they are unknown");
  }
}

void MediaFileCreator::KeepLightLevels() {
  if (!config || !config->IsHDR() || webpDirectWrite) return;
  const ContentLightLevels levels = lightMeter_->Levels();
  if (encodeState.hasLightLevels && encodeState.lightLevels == levels) return;
  encodeState.hasLightLevels = true;
  encodeState.lightLevels = levels;
  config->SetEncodeState(encodeState);
}

ContentLightLevels MediaFileCreator::OutputLightLevels() {
  if (createFileMode) {
    // No encoder runs: the finished segments are described by what their pass kept.
    EncodeState stored;
    if (config && config->GetEncodeState(stored) && stored.hasLightLevels) return stored.lightLevels;
    return ContentLightLevels{};
  }
  if (lightLevelsIncomplete_) return ContentLightLevels{};
  return lightMeter_->Levels();
}

void MediaFileCreator::ApplyLightLevels(AVFormatContext* context) {
  if (context == nullptr || !config || !config->IsHDR()) return;
  const ContentLightLevels levels = OutputLightLevels();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    if (stream->codecpar == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    SetStreamContentLight(stream, levels);
    RewriteHevcContentLight(stream->codecpar, levels);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: output light levels MaxCLL=%d MaxFALL=%d", levels.maxCll, levels.maxFall);
  }
}
