#pragma once
// The export benchmarks' session: a whole clip as a single-stage task writing folder/clip.mp4,
// through an AI stage when one is given, with the exporter's result to wait for.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/IExporter.h"

struct BenchExport {
  std::unique_ptr<IExporter> exporter;
  std::shared_ptr<IEncoderConfig> config;  // null when the clip did not open or no config was made
  std::future<EncoderResult> result;
};

// videoEffects go on the clip's video; stage is the AI effect among them that the pass runs.
inline BenchExport PrepareBenchExport(const std::string& source, double durationMs, const std::string& folder,
                                      EffectMap videoEffects = {}, std::shared_ptr<Effect> stage = nullptr) {
  BenchExport run;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(source)) return run;
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), videoEffects);
  auto audio = std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{});
  auto target = std::make_shared<VEEncodeTarget>();
  target->resource = resource;
  target->aiEffect = std::move(stage);
  target->blockAttribute = BlockAttribute::Create(nullptr, TimeKey(durationMs), true, {video, audio});
  target->firstStage = true;
  target->lastStage = true;
  run.exporter = CreateExporter();
  // The exporter may report more than once; the first report is the result.
  auto done = std::make_shared<std::promise<EncoderResult>>();
  auto reported = std::make_shared<bool>(false);
  run.result = done->get_future();
  run.exporter->SetCallbacks(nullptr, nullptr, [done, reported](EncoderResult r) {
    if (!*reported) done->set_value(r);
    *reported = true;
  });
  run.config = run.exporter->CreateConfig({}, target, "", 0.0, -1.0);
  if (!run.config) return run;
  run.config->SetOutputDir(folder);
  run.config->SetOutputName("clip");
  return run;
}

// Starts the prepared export with models and waits for it at most limit; true when it finished well.
inline bool FinishBenchExport(BenchExport& run, const ExportModels& models, std::chrono::minutes limit) {
  if (!run.config || !run.exporter->Start(run.config, models)) return false;
  const bool ready = run.result.wait_for(limit) == std::future_status::ready;
  run.exporter->Stop();
  return ready && run.result.get().IsSuccessful();
}
