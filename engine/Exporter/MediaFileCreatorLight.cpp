// The light levels of an HDR export: measured on the stored packets as the pass writes them, kept
// in the resume state as the segments grow, written into the output at the mux.
#include "Exporter/MediaFileCreator.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "Base/LogSink.h"
#include "Encoder/AVEncoder.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/Video/ContentLightMeter.h"
#include "Encoder/Video/ContentLightMetadata.h"
#include "Exporter/DecodedLight.h"

// Carries light measurements from packets to the output. Seeding comes first, so that a resumed
// pass continues from the stored levels; packets then feed lightMeter_ through decodedLight_, and
// KeepLightLevels copies the result into encodeState. lightLevelsIncomplete_ is the shared brake:
// once set, nothing here clears it, measuring stops and an encoding pass reports default levels
// instead of maxima that miss pictures.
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
  // Only earlier video makes the levels incomplete: a resume at segment 0 with next pts 0 still
  // measures each picture.
  if (config && config->IsHDR() && videoEncoder && (resume.vSeg > 0 || resume.vNextPts > 0)) {
    lightLevelsIncomplete_ = true;
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "MFC: the resumed segments' light levels were not kept; the output says they are unknown");
  }
}

void MediaFileCreator::MeasureLight(const AVPacket* packet) {
  if (!config || !config->IsHDR() || !videoEncoder || outCtx == nullptr || lightLevelsIncomplete_) return;
  // Built at the first packet and then reused, because it needs the stream's codec parameters from
  // outCtx.
  if (!decodedLight_) {
    decodedLight_ = std::make_unique<DecodedLight>(lightMeter_);
    const int index = videoEncoder->StreamIndex();
    if (index >= 0 && static_cast<unsigned>(index) < outCtx->nb_streams) decodedLight_->Open(outCtx->streams[index]->codecpar);
  }
  decodedLight_->Decode(packet);
}

void MediaFileCreator::KeepLightLevels() {
  if (!config || !config->IsHDR() || webpDirectWrite) return;
  if (decodedLight_) {
    // Draining comes before the failure test, since the last buffered pictures can still fail.
    decodedLight_->Drain();
    if (decodedLight_->Failed() && !lightLevelsIncomplete_) {
      lightLevelsIncomplete_ = true;
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MFC: some pictures' light could not be measured; the output says it is unknown");
    }
  }
  if (lightLevelsIncomplete_) {
    // Levels that miss pictures are kept for no resume.
    if (!encodeState.hasLightLevels) return;
    encodeState.hasLightLevels = false;
    config->SetEncodeState(encodeState);
    return;
  }
  const ContentLightLevels levels = lightMeter_->Levels();
  // Unchanged levels skip the save, so repeated calls do not rewrite the state.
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
  // Failed is asked again because the flag is only updated in KeepLightLevels, and a decode may
  // have failed since.
  if (lightLevelsIncomplete_ || (decodedLight_ && decodedLight_->Failed())) return ContentLightLevels{};
  return lightMeter_->Levels();
}

// Levels go both onto the stream and into its codec parameters. Default levels are written too,
// which replaces values the encoder may have declared.
void MediaFileCreator::ApplyLightLevels(AVFormatContext* context) {
  if (context == nullptr || !config || !config->IsHDR()) return;
  const ContentLightLevels levels = OutputLightLevels();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    if (stream->codecpar == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    SetStreamContentLight(stream, levels);
    RewriteHevcContentLight(stream->codecpar, levels);
    RewriteAv1ContentLight(stream->codecpar, levels);
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MFC: output light levels MaxCLL=%d MaxFALL=%d", levels.maxCll, levels.maxFall);
  }
}
