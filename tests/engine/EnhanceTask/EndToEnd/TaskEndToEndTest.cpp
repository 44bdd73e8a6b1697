// Tasks run over the real export session and the real AI effects with tiny ONNX models, on the
// 2 s testsrc2 + sine clip: the files they leave are read back with ffprobe.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Base/ValueJson.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "Exporter/AudioExporter/AudioExporter.h"
#include "Exporter/ExportWriter.h"
#include "Exporter/Exporter.h"
#include "Exporter/VideoExporter/VideoExporter.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLController/SimpleCropperResource.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/color_util.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/ImageAIEffects/InverseTM/InverseTM.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "fs/FileSystem.h"
#include "engine/EnhanceTask/TaskFixtures.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "support/HdrLight.h"
#include "support/OnnxTestModels.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"
#include "support/ResumedFiles.h"
#include "support/ToolOutput.h"

#include <rapidjson/document.h>

namespace {

using namespace taskfixture;
namespace fs = std::filesystem;

// "codec,width,height" of the video stream, the read frame count and the duration in seconds.
struct Probe {
  std::string video;
  int frames = 0;
  double duration = 0;
  bool audio = false;
};

Probe ProbeFile(const std::string& path) {
  Probe probe;
  probe.video = ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                        path + "'");
  if (!probe.video.empty() && probe.video.back() == '\n') probe.video.pop_back();
  probe.frames = std::atoi(ToolOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 '" + path + "'")
                               .c_str());
  probe.duration = std::atof(ToolOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
  probe.audio = !ToolOutput("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" + path + "'")
                     .empty();
  return probe;
}

// Hands each requested model its file from the bundle, as the model manager would.
void FillModels(ExportModels& models) {
  for (auto& entry : models) {
    for (VideoAIEffect::Operation& operation : entry.second) {
      if (!operation.key) continue;
      operation.source =
          std::make_shared<ModelSource>(*operation.key, std::make_shared<OnnxModelFile>(operation.key->Key()));
    }
  }
}

// The shipped SDR-to-HDR styles, made at set-up into the real bundle's TempModels folder.
const char* const kShippedHdrStyles[] = {"itm-neutral", "itm-bright", "itm-graded"};

// The three families with one tiny model each: nearest-neighbour x2 upscaling (and a slow form of
// it), the average of the two frames, and a brightening curve; SDR-to-HDR has the shipped styles
// too. An interpolation catalogue given replaces the tiny one.
void InstallCatalogue(std::shared_ptr<ModelInfo> interpolation = nullptr) {
  ImageAI& ai = ImageAI::Instance();
  ai.LoadInferenceLibraries({});
  auto family = [](std::vector<std::string> options, std::map<std::string, std::vector<std::string>> parameters,
                   std::vector<std::string> names, const std::string& category) {
    auto info = std::make_shared<imageai_test::FakeModelInfo>(std::move(options), std::move(parameters),
                                                              std::move(names));
    return std::make_pair(category, std::map<ImageAIPlatform, ImageAIModelInfo>{
                                        {ONNXRuntime, ImageAIModelInfo{category, ONNXRuntime, info}}});
  };
  ai.InitModelInfo({
      family({"style", "scale"}, {{"style", {"TEST-nearest", "TEST-slow", "VIDEO-MoDetail"}}, {"scale", {"x2"}}},
             {"TEST-nearest_x2", "TEST-slow_x2", "VIDEO-MoDetail_x2"},
             "video_super_resolution"),
      interpolation ? std::make_pair(std::string("video_frame_interpolation"),
                                     std::map<ImageAIPlatform, ImageAIModelInfo>{
                                         {ONNXRuntime, ImageAIModelInfo{"video_frame_interpolation", ONNXRuntime,
                                                                        interpolation}}})
                    : family({"style", "precision"}, {{"style", {"flownet"}}, {"precision", {"fp32"}}},
                             {"flownet_fp32"}, "video_frame_interpolation"),
      family({"style"}, {{"style", {"TEST-curve", "TEST-nan", "itm-neutral", "itm-bright", "itm-graded"}}},
             {"TEST-curve", "TEST-nan", "itm-neutral", "itm-bright", "itm-graded"}, InverseTM::Category()),
  });
}

// A bundle folder holding the tiny models under their catalogue names, and the shipped HDR graphs,
// beside the real bundle's other folders (presets that reopened files' effects read), for the
// process.
void InstallBundle() {
  static TempFolder folder;
  const std::string shipped = BundlePath() + "/TempModels/";
  // Once: a repeated run (--gtest_repeat) sets the suite up again.
  if (std::filesystem::exists(folder.Path() + "/TempModels")) return;
  for (const auto& entry : std::filesystem::directory_iterator(BundlePath())) {
    // The model folder is our own: through a link the tiny models would land among the real ones.
    if (entry.path().filename() == "TempModels") continue;
    std::filesystem::create_symlink(entry.path(), folder.Path() + "/" + entry.path().filename().string());
  }
  ::setenv("ZENTIQ_RESOURCES_DIR", folder.Path().c_str(), 1);
  const std::string models = folder.Path() + "/TempModels/";
  std::filesystem::create_directories(models);
  const std::pair<const char*, const char*> files[] = {{"resize_x2.onnx", "TEST-nearest_x2.onnx"},
                                                       {"slow_x2.onnx", "TEST-slow_x2.onnx"},
                                                       {"interpolate_average.onnx", "flownet_fp32.onnx"},
                                                       {"signed_curve_0_8.onnx", "TEST-curve.onnx"},
                                                       {"nan_above_1_2.onnx", "TEST-nan.onnx"}};
  for (const auto& [model, name] : files) {
    std::filesystem::copy_file(OnnxTestModel(model), models + name, std::filesystem::copy_options::overwrite_existing);
  }
  // Missing ones fail the tests that use them (ShippedHdrModelsPresent).
  for (const char* style : kShippedHdrStyles) {
    std::error_code ignored;
    std::filesystem::copy_file(shipped + style + ".onnx", models + style + ".onnx",
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  // The shipped super-resolution network, for the time-left recordings; a link, it is large.
  std::error_code ignored;
  std::filesystem::create_symlink(shipped + "VIDEO-MoDetail_x2.onnx", models + "VIDEO-MoDetail_x2.onnx", ignored);
}

bool ShippedHdrModelsPresent() {
  for (const char* style : kShippedHdrStyles)
    if (!std::filesystem::is_regular_file(BundlePath() + "/TempModels/" + style + ".onnx")) return false;
  return true;
}

constexpr float kEncodeSharePercent = static_cast<float>(100 * kEncodeShareOfPass);

// The real session, whose progress reports wait once ready() holds until the task stops it: the
// stop then lands inside the pass however slow the machine is. The writer's last report before
// its mux (the encode's share) never waits: a stop must not find the pass done.
class HoldingExporter : public IExporter {
 public:
  explicit HoldingExporter(std::function<bool()> ready) : inner_(CreateExporter()), ready_(std::move(ready)) {}

  void SetCallbacks(std::function<void()> started, std::function<void(EncodeProgress)> progress,
                    std::function<void(EncoderResult)> result) override {
    inner_->SetCallbacks(
        std::move(started),
        [this, progress](EncodeProgress p) {
          if (progress) progress(p);
          Hold(p.fraction.Value());
        },
        std::move(result));
  }
  std::shared_ptr<IEncoderConfig> CreateConfig(const HwEncoderCapMap& capabilities,
                                               std::shared_ptr<VEEncodeTarget> target, std::string storagePath,
                                               ValueKey start, ValueKey end) override {
    return inner_->CreateConfig(capabilities, std::move(target), std::move(storagePath), start, end);
  }
  ExportModels SetOperations(std::shared_ptr<IEncoderConfig> config) override {
    return inner_->SetOperations(std::move(config));
  }
  bool Start(std::shared_ptr<IEncoderConfig> config, const ExportModels& models) override {
    return inner_->Start(std::move(config), models);
  }
  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    condition_.notify_all();
    inner_->Stop();
  }
  bool CanCreatePartialFile(std::shared_ptr<IEncoderConfig> config) override {
    return inner_->CanCreatePartialFile(std::move(config));
  }
  bool CreatePartialFile(std::shared_ptr<IEncoderConfig> config) override {
    return inner_->CreatePartialFile(std::move(config));
  }

  // Until it holds or the run has ended: a loaded machine takes minutes to the first group, and a
  // fixed wait would fail it for that alone.
  bool WaitUntilHolding(const std::atomic<bool>& ended) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!holding_ && !ended) condition_.wait_for(lock, std::chrono::milliseconds(100));
    return holding_;
  }

 private:
  void Hold(double fraction) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (released_ || fraction >= kEncodeShareOfPass || !ready_()) return;
    holding_ = true;
    condition_.notify_all();
    // Bounded, so that a run that is never stopped still ends.
    condition_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
  }

  std::unique_ptr<IExporter> inner_;
  const std::function<bool()> ready_;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool holding_ = false;
  bool released_ = false;
};

// The real writer, except that it keeps its packet reports to itself, as it does until its first
// packet (minutes into a slow pass): only the frames the pass has processed can move progress.
class QuietWriter : public ExportWriter {
 public:
  explicit QuietWriter(std::unique_ptr<ExportWriter> inner) : inner_(std::move(inner)) {}
  int AddFrame(std::shared_ptr<MediaFrame> frame) override { return inner_->AddFrame(std::move(frame)); }
  std::string ErrorMessage() override { return inner_->ErrorMessage(); }
  AudioResumeInfo GetAudioResumeInfo() override { return inner_->GetAudioResumeInfo(); }
  std::shared_ptr<EncoderConfig> Config() override { return inner_->Config(); }
  bool Start(std::shared_ptr<EncoderConfig> config, const ExportSubtitleFiles& subtitles) override {
    return inner_->Start(std::move(config), subtitles);
  }
  void Stop() override { inner_->Stop(); }
  void Join() override { inner_->Join(); }
  bool IsRunning() override { return inner_->IsRunning(); }
  void Release() override { inner_->Release(); }
  void SetProgressCallback(ProgressCallback) override {}
  void SetPreserveEncodeStateForGif(bool preserve) override { inner_->SetPreserveEncodeStateForGif(preserve); }
  void ClearEncodeStateForGif() override { inner_->ClearEncodeStateForGif(); }
  int MuxPhase() override { return inner_->MuxPhase(); }
  float RemuxProgress() override { return inner_->RemuxProgress(); }
  bool MuxFinalized() override { return inner_->MuxFinalized(); }
  bool EncodePassDone() override { return inner_->EncodePassDone(); }
  bool VideoFinished() override { return inner_->VideoFinished(); }
  bool AudioFinished() override { return inner_->AudioFinished(); }
  bool CacheStreamsFinished() override { return inner_->CacheStreamsFinished(); }
  bool ComputeResumeTimes(int64_t& videoMs, int64_t& audioMs) override {
    return inner_->ComputeResumeTimes(videoMs, audioMs);
  }
  bool CanCreatePartialFromSegments(const std::string& outputPath) override {
    return inner_->CanCreatePartialFromSegments(outputPath);
  }
  bool CreateFileFromSegments(std::shared_ptr<EncoderConfig> config, SubtitleCallback subtitles,
                              std::string& path) override {
    return inner_->CreateFileFromSegments(std::move(config), std::move(subtitles), path);
  }

 private:
  std::unique_ptr<ExportWriter> inner_;
};

std::unique_ptr<IExporter> QuietExporter() {
  return std::make_unique<Exporter>(
      std::make_unique<QuietWriter>(CreateMediaFileCreatorWriter()),
      [](ExportSink* sink, std::function<void(EncodeProgress)> progress, std::function<void(AVEncoderRet)> done) {
        return std::make_unique<VideoExporter>(sink, std::move(progress), std::move(done));
      },
      [](ExportSink* sink, std::function<void(EncodeProgress)> progress, std::function<void(AVEncoderRet)> done) {
        return std::make_unique<AudioExporter>(sink, std::move(progress), std::move(done));
      });
}

class TaskEndToEnd : public encodertest::EncoderTest {
 protected:
  static void SetUpTestSuite() {
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL context";
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
    InstallCatalogue();
    InstallBundle();
  }

  void SetUp() override {
    EncoderTest::SetUp();
    AppData();
    EnhanceTask::ResetCommonExportPath();
    EnhanceTask::SetCommonExportPath(folder_.Path() + "/common");
    EnhanceTask::SetRunPauses(120000, 1, 1);
    EnhanceTask::SetExporterFactory({});
    EnhanceTask::SetCallbacks([] { return HwEncoderCapMap(); }, {},
                              [](std::shared_ptr<Block>, PairF) { return std::string("result"); });
    recorder_.SetModelFiller(&FillModels);
  }
  void TearDown() override {
    EnhanceTask::SetCallbacks({}, {}, {});
    EnhanceTask::SetExporterFactory({});
    EnhanceTask::ResetCommonExportPath();
    EnhanceTask::SetRunPauses(120000, 200, 1000);
    EncoderTest::TearDown();
  }

  // A task over a clip (the 2 s one unless named) whose video carries the given AI effects.
  std::shared_ptr<EnhanceTask> ClipTask(EffectList effects, const char* clip = "h264.mp4", double ms = 2000.0) {
    return FileTask(std::move(effects), MediaFixture(clip), ms);
  }
  // base: the resource's own effects (the crop, say).
  std::shared_ptr<EnhanceTask> FileTask(EffectList effects, const std::string& path, double ms, EffectList base = {}) {
    auto resource = std::make_shared<FFmpegResource>();
    EXPECT_TRUE(resource->Init(path));
    EffectMap videoEffects;
    videoEffects[kAttributeEffectAdded] = std::move(effects);
    if (!base.empty()) videoEffects[kAttributeEffectBase] = std::move(base);
    std::vector<std::shared_ptr<MediaAttribute>> media{
        std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), std::move(videoEffects))};
    if (!resource->AudioStreams().empty())
      media.push_back(std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{}));
    TaskAttribute attribute(resource);
    attribute.blockAttribute = BlockAttribute::Create(nullptr, TimeKey(ms), true, media);
    attribute.encoderConfig = CreateEncoderConfig(false);
    attribute.exportPath = folder_.Path() + "/out";
    auto task = std::make_shared<EnhanceTask>(resource);
    task->GetAttribute() = attribute;
    recorder_.Attach(task);
    return task;
  }

  static std::shared_ptr<Effect> SuperResolution(const char* style = "TEST-nearest") {
    auto effect = std::dynamic_pointer_cast<VideoEnhancerSREffect>(
        std::make_shared<VideoEnhancerSREffectResource>()->CreateEffect(nullptr));
    EXPECT_TRUE(effect->SetSRParams(style, SRSScale(2, ""), false, false));
    effect->SetEnabled(true, TimeKey(0.0));
    return effect;
  }

  static std::shared_ptr<Effect> FrameInterpolation() {
    auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(
        std::make_shared<VideoFrameInterpolationResource>()->CreateEffect(nullptr));
    effect->SetEnabled(true);
    effect->SetTargetFps(Rational(50, 1));
    return effect;
  }

  // Strength below 0: the effect's default.
  static std::shared_ptr<Effect> InverseToneMapping(const char* style = "TEST-curve", double strength = -1) {
    auto effect = std::dynamic_pointer_cast<InverseTM>(std::make_shared<InverseTMResource>()->CreateEffect(nullptr));
    effect->GetEnableSetting()->SetValue(TimeKey(0.0), true);
    effect->GetStyleSetting()->SetValue(TimeKey(0.0), std::string(style));
    if (strength >= 0) effect->GetStrengthSetting()->SetValue(TimeKey(0.0), ValueKey(strength));
    return effect;
  }

  // Runs task (over the 12 s clip: the cache commits its groups of frames at the encoder's
  // restart points, 5 s apart) and stops it, keeping a partial file, inside its first pass once
  // the cache holds its first 5 s (over 9 kB); true when it ended stopped with that stage
  // unfinished.
  bool StopInsideTheFirstPass(const std::shared_ptr<EnhanceTask>& task, const std::string& stage = "vsr") {
    const std::string segment =
        folder_.Path() + "/common/ZentiqVideoTemp/" + task->GetUuid() + "/" + stage + ".mp4.segs/v0.seg";
    // Only the run's session holds: the task makes others for the partial file.
    EnhanceTask::SetExporterFactory([this, segment]() -> std::unique_ptr<IExporter> {
      if (holderMade_.exchange(true)) return CreateExporter();
      auto exporter = std::make_unique<HoldingExporter>([segment] {
        std::error_code ignored;
        const auto size = fs::file_size(segment, ignored);
        return !ignored && size > 9000;
      });
      holder_ = exporter.get();
      return exporter;
    });
    task->Queue();
    std::atomic<bool> ended{false};
    std::thread run([&] {
      task->Start();
      ended = true;
    });
    while (!holder_ && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool held = holder_ && !ended && holder_.load()->WaitUntilHolding(ended);
    task->Stop(true);
    run.join();
    EXPECT_TRUE(held) << "no report came with the first group written" << Errors();
    EXPECT_EQ(task->GetState(), TASK_STOPPED) << "the pass ended before the stop" << Errors();
    EXPECT_FALSE(task->GetProcessState().at(stage));
    return held && task->GetState() == TASK_STOPPED;
  }

  std::string Errors() {
    std::string text;
    for (const auto& [code, message] : recorder_.Errors()) text += " [" + std::to_string(code) + "] " + message;
    return text + Warnings();
  }
  static std::string Warnings() {
    std::string text;
    for (const auto& line : encodertest::CapturedLog())
      if (line.level >= LOG_WARN) text += "\n  " + line.text;
    return text;
  }
  std::string Output() const { return folder_.Path() + "/out/result.mp4"; }

  TempFolder folder_;
  EventRecorder recorder_;
  std::atomic<bool> holderMade_{false};
  std::atomic<HoldingExporter*> holder_{nullptr};
};

TEST_F(TaskEndToEnd, APlainPassWritesTheClipAgain) {
  auto task = ClipTask({});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.video, "h264,64,48");
  EXPECT_EQ(probe.frames, 50);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_TRUE(probe.audio);
  EXPECT_EQ(recorder_.ModelRequests(), 0);
  EXPECT_FALSE(fs::exists(folder_.Path() + "/common/ZentiqVideoTemp/" + task->GetUuid()));
}

// Files cut short (a crashed recording, a stopped download) declare more than they hold. Exported
// whole they give what they hold, video and audio ending where the source's do, and the task
// says in a plain sentence where the source ended.
TEST_F(TaskEndToEnd, ACutFileExportedWholeEndsWhereItsSourceEndsAndSaysSo) {
  struct Case {
    const char* clip;
    bool twoStages;  // upscaled, then interpolated to twice the rate from the first stage's file
  };
  for (const Case& c : {Case{"video-7600ms-cut.mkv", false}, Case{"one-key-cut.mkv", false},
                        Case{"video-7600ms-cut.mkv", true}}) {
    const char* clip = c.clip;
    SCOPED_TRACE(std::string(clip) + (c.twoStages ? " in two stages" : ""));
    encodertest::CapturedLog().clear();
    const std::string source = MediaFixture(clip);
    const int frames = ProbeFile(source).frames;
    const bool audio = ProbeFile(source).audio;
    auto resource = std::make_shared<FFmpegResource>();
    ASSERT_TRUE(resource->Init(source));
    EffectList effects;
    if (c.twoStages) effects = {SuperResolution(), FrameInterpolation()};
    auto task = FileTask(std::move(effects), source, resource->GetDuration().Value());
    task->Queue();
    task->Start();
    ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
    // The task says where the source ended, in a sentence of its own.
    const std::string notice = task->GetNotice();
    double seconds = -1;
    EXPECT_EQ(std::sscanf(notice.c_str(), "The source file ends early, at %lf s: the result ends there.", &seconds), 1)
        << notice;
    EXPECT_EQ(notice.substr(notice.find(" s: ") + 1), "s: the result ends there.");
    EXPECT_EQ(notice.find("audio"), std::string::npos);
    Probe probe = ProbeFile(Output());
    EXPECT_NEAR(probe.frames, c.twoStages ? 2 * frames : frames, c.twoStages ? 2 : 1);
    EXPECT_EQ(probe.audio, audio);
    EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + Output() + "' -f null - 2>&1"), "");
    const double videoEnd = std::atof(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                                 "stream=duration -of csv=p=0 '" + Output() + "'").c_str());
    EXPECT_NEAR(videoEnd, seconds, 0.041);
    EXPECT_NEAR(seconds, frames / 25.0, 0.041);
    if (audio) {
      auto audioEnd = [](const std::string& file) {
        double pts = 0, duration = 0;
        std::sscanf(ToolOutput("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time "
                               "-of csv=p=0 '" + file + "' | tail -1")
                        .c_str(),
                    "%lf,%lf", &pts, &duration);
        return pts + duration;
      };
      EXPECT_NEAR(audioEnd(Output()), audioEnd(source), 0.05) << "no silence past the source's audio";
    }
    fs::remove(Output());
  }
}

// The surviving part of a cut file holding a single key frame is read from its start.
TEST_F(TaskEndToEnd, ACutFileWithOneKeyFrameExportsFromItsStart) {
  auto task = FileTask({}, MediaFixture("one-key-cut.mkv"), 6000.0);
  task->GetAttribute().start = TimeKey(0.0);
  task->GetAttribute().end = TimeKey(2000.0);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  EXPECT_EQ(ProbeFile(Output()).frames, 50);
  EXPECT_EQ(task->GetNotice(), "");
  for (const auto& line : encodertest::CapturedLog()) EXPECT_EQ(line.text.find("Seek failed"), std::string::npos);
}

// The luma plane of every frame of path, after filter (may be empty), each width x height bytes.
std::vector<std::string> LumaFrames(const std::string& path, const std::string& filter, int width, int height) {
  const std::string bytes = ToolBytes("ffmpeg -nostdin -v error -i '" + path + "' " +
                                      (filter.empty() ? std::string() : "-vf " + filter + " ") +
                                      "-f rawvideo -pix_fmt gray -");
  const size_t size = static_cast<size_t>(width) * height;
  std::vector<std::string> frames;
  for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size) frames.push_back(bytes.substr(at, size));
  return frames;
}

double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// An export holds the source frames whose times fall in its range, and its last frame is drawn as
// completely as the ones before it: a trim that ends between two frames gets no second copy of the
// frame before its end, one that starts a fraction of a millisecond before a frame no second copy
// of that frame, a range that runs to the (longer) audio's end no copy of the video's last frame,
// and the cropped picture of the last frame is finished before it is encoded (it came out nearly
// black in about one export in four). The clip is MPEG-2 at 30 fps, 720x404 (the encoder's even
// height for 405), grey, its frames alternating in brightness, so a repeated or half-drawn frame
// stands out against the source frame it should be whatever colour matrix either file uses.
TEST_F(TaskEndToEnd, TrimmedAndCroppedExportsEndWithTheLastSourceFrameOfTheirRange) {
  const std::string clip = folder_.Path() + "/mpeg2.mp4";
  ASSERT_EQ(ToolOutput("ffmpeg -nostdin -v error -f lavfi -i \"testsrc2=size=720x404:rate=30:duration=2,hue=s=0,"
                       "eq=contrast=0.6:brightness='0.1*sin(n*2.1)':eval=frame\" -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg2video -q:v 2 -c:a mp2 '" +
                       clip + "' 2>&1"),
            "");
  // Compared at 90x50: what a repeated or half-drawn frame changes shows there as well, the
  // encoder's noise and the crop's sub-pixel filtering much less.
  const std::vector<std::string> source = LumaFrames(clip, "scale=90:50", 90, 50);
  const std::vector<std::string> sourceQuarter = LumaFrames(clip, "crop=360:202:0:0,scale=90:50", 90, 50);
  ASSERT_EQ(source.size(), 60u);
  ASSERT_EQ(sourceQuarter.size(), 60u);

  struct Case {
    const char* name;
    double startMs, endMs;  // the task's range; -1: to the end
    bool crop;
    size_t first, count;  // source frames whose times fall in the range
  };
  const Case cases[] = {
      {"cropped whole clip", 0.0, -1.0, true, 0, 60},
      {"trimmed, the end between two frames", 500.0, 1510.0, false, 15, 31},
      {"trimmed to the clip's end", 1000.0, -1.0, false, 30, 30},
      {"cropped, trimmed a fraction of a millisecond before a frame", 233.0, 1510.0, true, 7, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectList base;
    if (c.crop) {
      auto crop = std::make_shared<SimpleCropperResource>()->CreateEffect(nullptr);
      auto cropper = std::dynamic_pointer_cast<SimpleCropper>(crop);
      ASSERT_TRUE(cropper);
      cropper->GetEnableSetting()->SetValue(TimeKey(0.0), true);
      // The top-left quarter: the rectangle's y counts from the bottom, as GL's.
      cropper->GetRectSetting()->SetValue(TimeKey(0.0), Rect2DInfo(PairF(0.25, 0.75), PairF(0.5, 0.5), 0.0));
      base.push_back(crop);
    }
    auto task = FileTask({}, clip, 2000.0, base);
    // Enough bits that every frame comes out close to its source frame.
    IEncoderConfig& config = *task->GetAttribute().encoderConfig;
    ASSERT_TRUE(config.SetBitrateMode(BITRATE_MODE_ABR));
    ASSERT_TRUE(config.SetBitrate(30000000));
    task->GetAttribute().start = TimeKey(c.startMs);
    task->GetAttribute().end = TimeKey(c.endMs);
    task->Queue();
    task->Start();
    ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
    const Probe probe = ProbeFile(Output());
    EXPECT_EQ(probe.video, c.crop ? "h264,360,202" : "h264,720,404");
    EXPECT_EQ(probe.frames, static_cast<int>(c.count));
    const std::vector<std::string>& expected = c.crop ? sourceQuarter : source;
    const std::vector<std::string> out = LumaFrames(Output(), "scale=90:50", 90, 50);
    ASSERT_EQ(out.size(), static_cast<size_t>(probe.frames)) << "the whole file decodes";
    ASSERT_GE(out.size(), 2u);
    const size_t last = std::min(c.first + c.count, expected.size()) - 1;
    // Each end against its source frame and that frame's neighbour inside the range.
    const double firstPsnr = Psnr(out.front(), expected[c.first]);
    const double lastPsnr = Psnr(out.back(), expected[last]);
    const double beforeLastPsnr = Psnr(out[out.size() - 2], expected[last - 1]);
    EXPECT_GT(firstPsnr, 40.0);
    EXPECT_GT(lastPsnr, 40.0) << "the last frame as finished as the one before it";
    EXPECT_GT(beforeLastPsnr, 40.0);
    EXPECT_GT(firstPsnr, Psnr(out.front(), expected[c.first + 1]) + 10.0) << "the first frame is the range's first";
    EXPECT_GT(lastPsnr, Psnr(out.back(), expected[last - 1]) + 10.0) << "the last frame is the range's last";
    fs::remove_all(folder_.Path() + "/out");
  }
}

TEST_F(TaskEndToEnd, SuperResolutionDoublesTheFrames) {
  auto task = ClipTask({SuperResolution()});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.video, "h264,128,96");
  EXPECT_EQ(probe.frames, 50);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_TRUE(probe.audio);
  EXPECT_EQ(recorder_.ModelRequests(), 1);
}

// A bitrate the user sets reaches the encoder: the written stream's bit rate follows it. The
// upscaled pass re-encodes; with the rate the format recommends this clip takes some 110 kbit/s.
TEST_F(TaskEndToEnd, TheTasksBitrateSettingSetsTheWrittenStreamsBitRate) {
  struct Case {
    BITRATE_MODE mode;
    int bitrate;
  };
  for (const Case& c : {Case{BITRATE_MODE_ABR, 10000}, Case{BITRATE_MODE_CBR, 40000}}) {
    SCOPED_TRACE(c.bitrate);
    auto task = ClipTask({SuperResolution()});
    IEncoderConfig& config = *task->GetAttribute().encoderConfig;
    ASSERT_TRUE(config.SetBitrateMode(c.mode));
    ASSERT_TRUE(config.SetBitrate(c.bitrate));
    task->Queue();
    task->Start();
    ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
    const std::string probed =
        ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 '" + Output() + "'");
    const double written = std::atof(probed.c_str());
    EXPECT_NEAR(written, c.bitrate, c.bitrate * 0.25);
    EXPECT_EQ(ProbeFile(Output()).frames, 50) << "the whole file decodes";
    fs::remove(Output());
  }
}

// What the log window is told during a run: each pass's report and each frame's record.
class ProcessingLogTap {
 public:
  ProcessingLogTap() {
    ProcessingLog::Instance().SetMessageCallback([this](ProcessingLog::Message message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message.text);
    });
    ProcessingLog::Instance().SetInfoCallback([this](ProcessingLog::Info info) {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(info);
    });
  }
  ~ProcessingLogTap() {
    ProcessingLog::Instance().SetMessageCallback({});
    ProcessingLog::Instance().SetInfoCallback({});
  }
  // The "Padding" line of every pass report, in order.
  std::vector<std::string> Paddings() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (const std::string& text : messages_) {
      const size_t at = text.find("Padding      : ");
      if (at != std::string::npos) lines.push_back(text.substr(at, text.find("<br>", at) - at));
    }
    return lines;
  }
  std::vector<ProcessingLog::Info> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<ProcessingLog::Info> records_;
};

// The 64x48 clip: super-resolution works on it as it is (a multiple of 16 at x2), frame
// interpolation on the 128x96 result padded to multiples of 128.
TEST_F(TaskEndToEnd, EachPassReportsItsPaddedFrameAndEveryFramePublishesItsTimings) {
  ProcessingLogTap tap;
  auto task = ClipTask({SuperResolution(), FrameInterpolation()});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  EXPECT_EQ(tap.Paddings(), (std::vector<std::string>{"Padding      : 64 x 48", "Padding      : 128 x 128"}));

  const std::vector<ProcessingLog::Info> records = tap.Records();
  EXPECT_GE(records.size(), 150u) << "one record per frame written: 50 upscaled, 100 interpolated";
  int preInference = 0, frameOutput = 0;
  for (const ProcessingLog::Info& record : records) {
    preInference = std::max(preInference, record.preInferenceMs);
    frameOutput = std::max(frameOutput, record.frameOutputMs);
  }
  EXPECT_GT(preInference, 0) << "the renderer times its work before inference";
  EXPECT_GT(frameOutput, 0);
}

TEST_F(TaskEndToEnd, AStopInsideSuperResolutionLeavesAPartialFileThatPlays) {
  auto task = ClipTask({SuperResolution()}, "h264-12s.mp4", 12000.0);
  ASSERT_TRUE(StopInsideTheFirstPass(task));
  // The partial result plays: ffprobe reads the whole groups of frames written so far.
  ASSERT_TRUE(task->HasOutputFiles());
  const std::string partial = task->GetOutputPath();
  Probe cut = ProbeFile(partial);
  EXPECT_EQ(cut.video, "h264,128,96") << partial;
  EXPECT_GE(cut.frames, 125);
  EXPECT_LT(cut.frames, 300);
  EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + partial + "' -f null - 2>&1"), "");
}

TEST_F(TaskEndToEnd, TheRestartAfterAStopResumesFromTheStoppedPassSegments) {
  auto task = ClipTask({SuperResolution()}, "h264-12s.mp4", 12000.0);
  ASSERT_TRUE(StopInsideTheFirstPass(task));
  encodertest::CapturedLog().clear();
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  // The writer took the stopped pass's segments.
  int valid = 0, videoSegment = -1;
  long long nextPts = 0;
  for (const auto& line : encodertest::CapturedLog()) {
    if (std::sscanf(line.text.c_str(), "MFC: resume valid=%d vSeg=%d aSeg=%*d vNextPts=%lld", &valid, &videoSegment,
                    &nextPts) == 3) {
      break;
    }
  }
  EXPECT_EQ(valid, 1);
  EXPECT_GT(nextPts, 0);
  Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.video, "h264,128,96");
  EXPECT_EQ(probe.frames, 300);
  EXPECT_NEAR(probe.duration, 12.0, 0.1);
  EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + Output() + "' -f null - 2>&1"), "");
}

TEST_F(TaskEndToEnd, FrameInterpolationDoublesTheRate) {
  auto task = ClipTask({FrameInterpolation()});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.video, "h264,64,48");
  EXPECT_NEAR(probe.frames, 100, 2);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_TRUE(probe.audio);
  EXPECT_EQ(recorder_.ModelRequests(), 1);
}

TEST_F(TaskEndToEnd, InverseToneMappingWritesAnHdrFile) {
  auto task = ClipTask({InverseToneMapping()});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  Probe probe = ProbeFile(Output());
  EXPECT_NE(probe.video.find(",64,48"), std::string::npos) << probe.video;
  EXPECT_EQ(probe.frames, 50);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_TRUE(probe.audio);
  const std::string colour = ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,color_transfer,color_primaries "
                                     "-of csv=p=0 '" + Output() + "'");
  // The first line: the stream's side data (mastering display, light levels) follows it.
  EXPECT_EQ(colour.substr(0, colour.find('\n')), "yuv420p10le,smpte2084,bt2020,") << colour;
}

// A model that answers NaN for colours its table asks (above 1.2) fails the task as a model that
// could not be loaded does, instead of a file with black where its table had no colour, or one of
// frames that went on unmapped. The failure is the model's, with or without sound (the exporter
// cancels the audio side with the failed video): the task and its log say which stage's model
// failed, in the model's words.
TEST_F(TaskEndToEnd, AnHdrModelAnsweringNaNFailsTheTaskInTheModelsWords) {
  const std::string silent = folder_.Path() + "/silent.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=64x48:r=25:d=2 -c:v libx264 "
                         "-preset ultrafast -pix_fmt yuv420p '" + silent + "'").c_str()),
            0);
  const std::string words = "The HDR model \"TEST-nan\" failed: the model answers NaN for the colour ";
  for (const std::string& clip : {MediaFixture("h264.mp4"), silent}) {
    SCOPED_TRACE(clip);
    encodertest::CapturedLog().clear();
    const size_t before = recorder_.Errors().size();
    auto task = FileTask({InverseToneMapping("TEST-nan")}, clip, 2000.0);
    task->Queue();
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_ERROR) << Errors();
    ASSERT_EQ(recorder_.Errors().size(), before + 1) << Errors();
    const auto [code, message] = recorder_.Errors().back();
    EXPECT_EQ(code, 12) << "the model's code, not the cancelled audio's";
    EXPECT_EQ(message.rfind(words, 0), 0u) << message;
    bool logged = false;
    for (const auto& line : encodertest::CapturedLog())
      logged = logged || (line.level == LOG_ERR && line.text.find(words) != std::string::npos);
    EXPECT_TRUE(logged) << Warnings();
  }
}

// The finished task stays listed with its stages' effects: none of them keeps the models its pass
// gave it, nor what it built from them.
TEST_F(TaskEndToEnd, AllThreeStagesRunInTurn) {
  const EffectList stages{SuperResolution(), FrameInterpolation(), InverseToneMapping()};
  auto task = ClipTask(stages);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  Probe probe = ProbeFile(Output());
  EXPECT_NE(probe.video.find(",128,96"), std::string::npos) << probe.video;
  EXPECT_NEAR(probe.frames, 100, 2);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
  EXPECT_TRUE(probe.audio);
  EXPECT_EQ(recorder_.ModelRequests(), 3);
  EXPECT_FALSE(fs::exists(folder_.Path() + "/common/ZentiqVideoTemp/" + task->GetUuid()));
  for (const auto& stage : stages)
    EXPECT_FALSE(std::dynamic_pointer_cast<VideoAIEffect>(stage)->HasModels()) << stage->GetName();
}

TEST_F(TaskEndToEnd, ProgressFollowsTheProcessedFramesBeforeTheWriterReportsAnything) {
  EnhanceTask::SetExporterFactory(&QuietExporter);
  // Trimmed: the frames' times and the pass's range must be on one timeline.
  auto task = ClipTask({SuperResolution()}, "h264-5s.mp4", 5000.0);
  task->GetAttribute().start = TimeKey(1000.0);
  task->GetAttribute().end = TimeKey(4000.0);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();

  const std::vector<float> progress = recorder_.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress fell";
  EXPECT_FLOAT_EQ(progress.back(), 100.0f);
  // The encode pass fills 0 to 99 of a one-stage task frame by frame (75 frames here); the
  // writer's share (99 to 100) comes only with the mux.
  std::vector<float> encoding;
  for (float value : progress)
    if (value > 0.0f && value < kEncodeSharePercent && (encoding.empty() || value > encoding.back()))
      encoding.push_back(value);
  EXPECT_GE(encoding.size(), 20u) << "progress did not move with the frames";
  EXPECT_GE(encoding.empty() ? 0.0f : encoding.back(), 90.0f) << "the last frames did not bring it near 99";
}

// What the task's row shows: the progress figures and the clip times reported before "Finished".
struct RowFigures {
  std::mutex mutex;
  std::vector<float> progress;  // of the reports before "Finished"
  std::vector<double> times;
  bool finished = false;
  static void Listen(void* self, std::shared_ptr<EventParams> params) {
    auto* row = static_cast<RowFigures*>(self);
    std::lock_guard<std::mutex> guard(row->mutex);
    if (auto state = std::dynamic_pointer_cast<TaskStateParams>(params)) row->finished |= state->state == TASK_FINISHED;
    auto report = std::dynamic_pointer_cast<TaskProgressParams>(params);
    if (report && report->stage != 3 && !row->finished) {
      row->progress.push_back(report->progress);
      row->times.push_back(report->time.Value());
    }
  }
};

// With the real writer, whose packets come out dozens of frames behind the frames processed: the
// figure follows the frames to the end of the encode (99), and reaches 100 before "Finished".
TEST_F(TaskEndToEnd, TheProgressFollowsTheFramesToTheEndAndReaches100BeforeFinished) {
  RowFigures row;
  recorder_.Sender()->Add(&RowFigures::Listen, &row, "row");
  // The slow model: the encoder is idle between frames and flushes its delay at once at the end.
  auto task = ClipTask({SuperResolution("TEST-slow")}, "h264-5s.mp4", 5000.0);
  task->Queue();
  task->Start();
  recorder_.Sender()->Remove(&RowFigures::Listen, &row);
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();

  std::lock_guard<std::mutex> guard(row.mutex);
  ASSERT_TRUE(row.finished);
  ASSERT_FALSE(row.progress.empty());
  EXPECT_TRUE(std::is_sorted(row.progress.begin(), row.progress.end())) << "the figure went back";
  EXPECT_FLOAT_EQ(row.progress.back(), 100.0f);
  // 125 frames: 0.8 a frame. The last figure of the encode, before the writer's own share.
  float encoded = 0;
  double reached = 0;
  for (size_t i = 0; i < row.progress.size(); ++i) {
    if (row.progress[i] >= kEncodeSharePercent) break;
    encoded = row.progress[i];
    reached = row.times[i];
  }
  EXPECT_GE(encoded, 97.5f) << "the encode ended at " << encoded << " %";
  EXPECT_GE(reached, 4920.0) << "the clip's time shown stopped at " << reached << " ms";
}

// How soon a stop returns: some five times later under the thread sanitizer (its tree's time scale).
#if defined(__SANITIZE_THREAD__)
constexpr long long kStopReturnsMs = 25000;
#else
constexpr long long kStopReturnsMs = 5000;
#endif

// A stop while a frame's tiles wait for a slow model returns within seconds, not after the frame:
// the tiles still queued are dropped.
TEST_F(TaskEndToEnd, AStopInsideATiledFrameReturnsWithinSeconds) {
  const std::string clip = folder_.Path() + "/wide.mp4";
  ASSERT_EQ(ToolOutput("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -f lavfi -i "
                    "sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                    "-c:a aac '" + clip + "' 2>&1"),
            "");
  // No memory free: the smallest tiles, dozens to each frame, each a good part of a second.
  ImageAI& ai = ImageAI::Instance();
  const int32_t device = ai.GetPriorityDevice(), gpu = ai.GetPriorityGpuIndex();
  const ImageAIMemory memory = ai.GetPriorityMemory();
  ImageAIMemory none;
  none.hostTotal = none.hostUsed = 8ULL << 30;
  ai.SetPriorityPlatform(ONNXRuntime, device, gpu, none);
  struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
  } restore{[&] {
    ai.SetInferenceWatchdog(nullptr);
    ai.SetPriorityPlatform(ONNXRuntime, device, gpu, memory);
  }};

  // The stop waits for the first tile of the first frame to be under way in the service, however
  // long the model's load and the frame's way there take on a loaded machine: the watchdog of the
  // next inference fires while it runs, and says which model runs it (an inference an earlier
  // test left would be another's). Its state outlives the test, as its timer may.
  struct Inferring {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> models;  // of the inferences the watchdog saw running
  };
  auto inferring = std::make_shared<Inferring>();
  auto watchNextInference = [&ai, inferring] {
    ai.SetInferenceWatchdog(std::make_shared<InferenceWatchdog>(InferenceWatchdog{
        ONNXRuntime, "video_super_resolution",
        [ai = &ai, inferring] {
          const std::string model = ai->GetCurrentModelKey(nullptr).String();
          std::lock_guard<std::mutex> lock(inferring->mutex);
          inferring->models.push_back(model);
          inferring->changed.notify_all();
        },
        1}));
  };
  watchNextInference();

  // When the service hands back a frame after the stop: the one in flight ends the service's work.
  std::mutex mutex;
  std::condition_variable freed;
  std::optional<std::chrono::steady_clock::time_point> handedBack;
  std::atomic<bool> stopping{false};
  SignalSender* sender = AIInferenceService::Instance().GetSignalSender();
  ASSERT_NE(sender, nullptr);
  sender->AddListener(&handedBack, [&](std::shared_ptr<RenderTarget>) {
    if (!stopping) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (!handedBack) handedBack = std::chrono::steady_clock::now();
    freed.notify_all();
  });

  auto task = FileTask({SuperResolution("TEST-slow")}, clip, 2000.0);
  task->Queue();
  std::thread run([&] { task->Start(); });
  bool started = false;
  {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::unique_lock<std::mutex> lock(inferring->mutex);
    size_t seen = 0;
    while (!started && std::chrono::steady_clock::now() < giveUp) {
      // An inference that ends within the watchdog's first millisecond (a quick model's, left by
      // an earlier test) uses it up unseen: it is set again each second nothing was seen.
      if (!inferring->changed.wait_for(lock, std::chrono::seconds(1),
                                       [&] { return inferring->models.size() > seen; })) {
        watchNextInference();
        continue;
      }
      seen = inferring->models.size();
      started = inferring->models.back().find("TEST-slow") != std::string::npos;
      if (!started) watchNextInference();
    }
  }
  const auto asked = std::chrono::steady_clock::now();
  stopping = true;
  task->Stop(true);
  run.join();
  const auto returned = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mutex);
    freed.wait_for(lock, std::chrono::seconds(120), [&] { return handedBack.has_value(); });
  }
  sender->RemoveListener(&handedBack);
  ASSERT_TRUE(started) << "no tile of the slow model was inferred within 120 s" << Errors();
  auto since = [&](std::chrono::steady_clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count());
  };
  const long long ms = since(returned);
  ASSERT_TRUE(handedBack.has_value()) << "the frame in flight never came back";
  const long long idle = since(*handedBack);
  EXPECT_EQ(task->GetState(), TASK_STOPPED) << Errors();
  int tiles = 0, at = 0;
  for (const auto& line : encodertest::CapturedLog())
    if (std::sscanf(line.text.c_str(), "[Local Service]Cancelled target dropped at unit %d/%d", &at, &tiles) == 2)
      break;
  std::printf("[ measured ] stop inside a tiled frame: the run returned after %lld ms, inference was free "
              "after %lld ms, tiles from %d of %d dropped\n",
              ms, idle, at, tiles);
  EXPECT_GT(tiles, 8) << "the frame was not cut into many tiles";
  EXPECT_LT(at, tiles) << "the stop did not land inside a frame";
  EXPECT_LT(ms, kStopReturnsMs);
  EXPECT_LT(idle, kStopReturnsMs) << "the frame's remaining tiles ran on";
}

// ---- A task killed inside a pass: its clip and task (the harness is further down) ---------

// The killed run is a child: this executable run again with only one case (the fixture's
// KilledChildRunsItsTaskUntilKilled) and these set.
constexpr const char* kKilledChildTask = "ZENTIQ_KILLED_CHILD_TASK";      // the saved task
constexpr const char* kKilledChildSource = "ZENTIQ_KILLED_CHILD_SOURCE";  // its clip
constexpr const char* kKilledChildCommon = "ZENTIQ_KILLED_CHILD_COMMON";  // the common export path
constexpr int kKilledClipSeconds = 80;  // a finished 60 s segment and an open one
constexpr int kKilledClipRate = 2;
// The short slowed kill test: 25 frames a second slowed to 14.4 s of output. Its first restart
// point (at 5 s of output) comes between two source frames at twice and four times slower. The
// segment keeps each group of pictures in memory until the next one begins, so that point's
// group is on disk, and the resume goes on from it, once the group from 10 s has begun.
constexpr double kShortSlowedOutputSeconds = 14.4;
constexpr int kShortSlowedRate = 25;
constexpr const char* kKilledChildRatio = "ZENTIQ_KILLED_CHILD_RATIO";  // the short slowed test's ratio
// The rate conversion kill test: 12 s at a broadcast rate converted to 60 fps, so that the group of
// pictures from 10 s begins and the one before it is on disk when the child is killed.
constexpr double kRateClipSeconds = 12.0;
constexpr const char* kKilledChildRate = "ZENTIQ_KILLED_CHILD_RATE";  // the clip's rate, for the child

// The same task each time it is called, over the given clip.
using TaskMaker = std::function<std::shared_ptr<EnhanceTask>(const std::string& source)>;

// The shipped frame-interpolation model: the catalogue the packer writes (config/ip_onnx_config.json
// of the bundle) with the graph that scripts/install-models.sh makes, which every listed name names.
class ShippedFrameInterpolation : public TaskEndToEnd {
 protected:
  void SetUp() override {
    TaskEndToEnd::SetUp();
    const std::string path = BundlePath() + "/config/ip_onnx_config.json";
    rapidjson::Document doc;
    doc.Parse(TempFolder::Read(path).c_str());
    ASSERT_TRUE(!doc.HasParseError() && doc.IsObject() && doc.HasMember("arguments") && doc.HasMember("models"))
        << path << " is missing: run scripts/pack-models.sh";
    std::vector<std::string> options;
    std::map<std::string, std::vector<std::string>> parameters;
    for (const auto& option : doc["arguments"]["options"].GetArray()) {
      options.emplace_back(option.GetString());
      for (const auto& value : doc["arguments"][option.GetString()].GetArray())
        parameters[options.back()].emplace_back(value.GetString());
    }
    const fs::path graph = fs::path(ZENTIQ_TEST_DATA_DIR).parent_path().parent_path() / "resources/TempModels/flownet.onnx";
    ASSERT_TRUE(fs::is_regular_file(graph)) << graph << " is missing: run scripts/install-models.sh";
    std::vector<std::string> names;
    for (auto it = doc["models"].MemberBegin(); it != doc["models"].MemberEnd(); ++it) {
      names.emplace_back(it->name.GetString());
      const fs::path link = BundlePath() + "/TempModels/" + names.back() + ".onnx";
      std::error_code ignored;
      fs::remove(link, ignored);
      fs::create_symlink(graph, link);
    }
    InstallCatalogue(std::make_shared<imageai_test::FakeModelInfo>(options, parameters, names));
  }
  void TearDown() override {
    InstallCatalogue();
    TaskEndToEnd::TearDown();
  }

  // 320x240 at 30 fps, 2 s: a 40-pixel white square moving 4 pixels right and 2 down each frame
  // over a still, textured background, with a seeded noise track.
  std::string SquareClip() {
    const std::string clip = folder_.Path() + "/square.mp4";
    EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=320x240:r=30:d=2,"
                         "geq=r='100+60*sin(X/11)*cos(Y/17)':g='120+50*cos(X/13+Y/19)':b='90+40*sin((X+Y)/15)'\" "
                         "-f lavfi -i color=c=white:s=40x40:r=30:d=2 -f lavfi -i "
                         "anoisesrc=d=2:c=pink:r=48000:a=0.3:seed=7 -filter_complex "
                         "\"[0][1]overlay=x='30+4*n':y='40+2*n'[v]\" -map \"[v]\" -map 2:a -c:v libx264 -preset "
                         "veryfast -crf 12 -pix_fmt yuv420p -c:a aac -shortest '" + clip + "' 2>&1"),
              "");
    return clip;
  }

  std::shared_ptr<EnhanceTask> InterpolationTask(const std::string& clip, bool slowMotion, double ms = 2000.0,
                                                 Rational rate = Rational(60, 1), int ratio = 2) {
    auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(FrameInterpolation());
    if (slowMotion) {
      effect->SetSlowMotion(true);
      effect->SetSlowMotionRatio(ratio);
    } else {
      effect->SetTargetFps(rate);
    }
    return FileTask({effect}, clip, ms);
  }
  // The kill test's tasks: the killed clip at twice its rate, and slowed twice.
  std::shared_ptr<EnhanceTask> KilledClipTask(const std::string& clip) {
    return InterpolationTask(clip, false, kKilledClipSeconds * 1000.0, Rational(2 * kKilledClipRate, 1));
  }
  std::shared_ptr<EnhanceTask> KilledSlowMotionTask(const std::string& clip) {
    return InterpolationTask(clip, true, kKilledClipSeconds * 1000.0);
  }
  // The rate conversion kill test's task: its clip at 60 fps.
  std::shared_ptr<EnhanceTask> KilledRateConversionTask(const std::string& clip) {
    return InterpolationTask(clip, false, kRateClipSeconds * 1000.0, Rational(60, 1));
  }
  // The short slowed kill test's task: its clip slowed `ratio` times.
  std::shared_ptr<EnhanceTask> KilledShortSlowMotionTask(const std::string& clip, int ratio) {
    return InterpolationTask(clip, true, kShortSlowedOutputSeconds * 1000.0 / ratio, Rational(60, 1), ratio);
  }
};

// The white square's centre in a 320x240 luma picture and its pixel count.
struct Blob {
  double x = 0, y = 0;
  int pixels = 0;
};
Blob WhiteBlob(const std::string& luma) {
  Blob blob;
  for (size_t i = 0; i < luma.size(); ++i) {
    if (static_cast<unsigned char>(luma[i]) < 220) continue;
    blob.x += static_cast<double>(i % 320);
    blob.y += static_cast<double>(i / 320);
    ++blob.pixels;
  }
  if (blob.pixels > 0) blob.x /= blob.pixels, blob.y /= blob.pixels;
  return blob;
}

// Every output frame between two source frames shows the square halfway between their squares,
// whole; every other one shows the source frame's square.
void ExpectSquareHalfway(const std::vector<std::string>& source, const std::vector<std::string>& out) {
  ASSERT_GE(out.size(), 2 * source.size() - 2);
  for (size_t k = 0; k + 1 < source.size(); ++k) {
    SCOPED_TRACE("source frame " + std::to_string(k));
    const Blob a = WhiteBlob(source[k]), b = WhiteBlob(source[k + 1]);
    const Blob kept = WhiteBlob(out[2 * k]), middle = WhiteBlob(out[2 * k + 1]);
    EXPECT_NEAR(kept.x, a.x, 0.5);
    EXPECT_NEAR(kept.y, a.y, 0.5);
    EXPECT_NEAR(middle.x, (a.x + b.x) / 2, 1.0);
    EXPECT_NEAR(middle.y, (a.y + b.y) / 2, 1.0);
    EXPECT_NEAR(middle.pixels, a.pixels, a.pixels / 8) << "a faded or torn square";
  }
}

// Samples at 8 kHz, mono, signed 16-bit, of a file's first audio stream.
std::vector<int16_t> Sound(const std::string& file) {
  const std::string bytes =
      ToolBytes("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 8000 -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The shift (in samples) of b against a where their first second correlates best, within 50 ms.
int Lag(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -400; lag <= 400; ++lag) {
    double score = 0;
    for (int i = 1000; i < 9000; ++i) {
      const int j = i + lag;
      if (i >= static_cast<int>(a.size()) || j < 0 || j >= static_cast<int>(b.size())) continue;
      score += static_cast<double>(a[static_cast<size_t>(i)]) * b[static_cast<size_t>(j)];
    }
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

TEST_F(ShippedFrameInterpolation, SixtyFramesASecondPutTheSquareHalfwayAndKeepTheSoundInPlace) {
  const std::string clip = SquareClip();
  auto task = InterpolationTask(clip, false);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  EXPECT_EQ(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                       Output() + "'"),
            "60/1\n");
  const Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.video, "h264,320,240");
  EXPECT_EQ(probe.frames, 120) << "2 s at 60 frames a second";
  EXPECT_NEAR(probe.duration, 2.0, 0.05);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + Output() + "' -f null - 2>&1"), "");
  ASSERT_TRUE(probe.audio);
  EXPECT_EQ(Lag(Sound(clip), Sound(Output())), 0) << "the sound moved against the pictures' source";
  ExpectSquareHalfway(LumaFrames(clip, "", 320, 240), LumaFrames(Output(), "", 320, 240));
}

TEST_F(ShippedFrameInterpolation, TwofoldSlowMotionDoublesTheFramesAtTheSourceRate) {
  const std::string clip = SquareClip();
  auto task = InterpolationTask(clip, true);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  EXPECT_EQ(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                       Output() + "'"),
            "30/1\n");
  const Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.frames, 120) << "twice the source's 60 frames";
  EXPECT_NEAR(probe.duration, 4.0, 0.05);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + Output() + "' -f null - 2>&1"), "");
  ASSERT_TRUE(probe.audio);
  const double audioSeconds = static_cast<double>(Sound(Output()).size()) / 8000.0;
  EXPECT_NEAR(audioSeconds, 4.0, 0.1) << "the sound slowed with the pictures";
  ExpectSquareHalfway(LumaFrames(clip, "", 320, 240), LumaFrames(Output(), "", 320, 240));
}

// A hard cut between two unrelated scenes: the frame the model would make between them is one
// of the two, not their blend.
TEST_F(ShippedFrameInterpolation, AHardCutGetsNoBlendedFrame) {
  const std::string clip = folder_.Path() + "/cut.mp4";
  ASSERT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=30:d=1 -f lavfi -i "
                       "mandelbrot=s=320x240:r=30 -f lavfi -i anoisesrc=d=2:r=48000:a=0.2:seed=3 -filter_complex "
                       "\"[1]trim=end_frame=30,setpts=PTS-STARTPTS[b];[0][b]concat=n=2:v=1:a=0[v]\" -map \"[v]\" "
                       "-map 2:a -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -c:a aac -shortest '" +
                       clip + "' 2>&1"),
            "");
  auto task = InterpolationTask(clip, false);
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  const std::vector<std::string> source = LumaFrames(clip, "", 320, 240);
  const std::vector<std::string> out = LumaFrames(Output(), "", 320, 240);
  ASSERT_EQ(source.size(), 60u);
  ASSERT_GE(out.size(), 118u);
  std::string blend = source[29];
  for (size_t i = 0; i < blend.size(); ++i)
    blend[i] = static_cast<char>((static_cast<unsigned char>(source[29][i]) + static_cast<unsigned char>(source[30][i]) + 1) / 2);
  const std::string& atCut = out[59];  // halfway between the last frame before the cut and the first after
  const double nearest = std::max(Psnr(atCut, source[29]), Psnr(atCut, source[30]));
  EXPECT_GT(nearest, 30.0) << "the frame at the cut is neither scene";
  EXPECT_LT(Psnr(atCut, blend), nearest - 3.0) << "the frame at the cut blends the scenes";
  // Away from the cut the scenes are interpolated as usual.
  EXPECT_GT(Psnr(out[21], source[10]), 20.0);
}

// Jump cuts within one scene, from real footage (tests/data/README.md): towers at night, the
// camera tilting, 0.2 s left out after the 8th of its 24 frames and 1.5 s after the 16th, so both
// sides of each show the same buildings (the short jump's sides are too alike for the scene test's
// likeness threshold). At 50 frames a second the frame at each jump is the frame before it, not a
// smear of the two sides, while the tilt between the jumps is still interpolated.
TEST_F(ShippedFrameInterpolation, JumpCutsWithinOneSceneGetNoBlendedFrame) {
  const std::string clip = std::string(ZENTIQ_TEST_DATA_DIR) + "/city-jump.mp4";
  auto task = InterpolationTask(clip, false, 960.0, Rational(50, 1));
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  const std::vector<std::string> source = LumaFrames(clip, "", 256, 144);
  const std::vector<std::string> out = LumaFrames(Output(), "", 256, 144);
  ASSERT_EQ(source.size(), 24u);
  ASSERT_EQ(out.size(), 48u);
  for (size_t k = 0; k + 1 < source.size(); ++k) {
    SCOPED_TRACE("source frame " + std::to_string(k));
    const std::string& middle = out[2 * k + 1];
    if (k == 7 || k == 15) {
      // The frame before the jump, coded again: as like it as the kept frame, and the same picture.
      EXPECT_GT(Psnr(middle, source[k]), Psnr(out[2 * k], source[k]) - 1.0);
      EXPECT_GT(Psnr(middle, out[2 * k]), 42.0) << "the frame at the jump is not the frame before it";
      continue;
    }
    // Between its neighbours: nearer each of them than they are to each other, and neither.
    const double apart = Psnr(source[k], source[k + 1]);
    for (const std::string* side : {&source[k], &source[k + 1]}) EXPECT_GT(Psnr(middle, *side), apart + 1.0);
    for (const std::string* kept : {&out[2 * k], &out[2 * k + 2]})
      EXPECT_LT(Psnr(middle, *kept), 40.0) << "a neighbour stands in for an interpolated frame";
  }
}

// Stopped inside its interpolation pass and started again, the task goes on from the stopped
// pass's segments and the file is whole: every frame at the new rate, decoding cleanly.
TEST_F(ShippedFrameInterpolation, TheRestartAfterAStopInsideInterpolationGivesAWholeFile) {
  auto task = InterpolationTask(MediaFixture("h264-12s.mp4"), false, 12000.0);
  ASSERT_TRUE(StopInsideTheFirstPass(task, "vfi"));
  encodertest::CapturedLog().clear();
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  int valid = 0;
  for (const auto& line : encodertest::CapturedLog())
    if (std::sscanf(line.text.c_str(), "MFC: resume valid=%d", &valid) == 1) break;
  EXPECT_EQ(valid, 1) << "the restart did not take the stopped pass's segments";
  const Probe probe = ProbeFile(Output());
  EXPECT_EQ(probe.frames, 720) << "12 s at 60 frames a second";
  EXPECT_NEAR(probe.duration, 12.0, 0.1);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + Output() + "' -f null - 2>&1"), "");
}

// ---- SDR-to-HDR light ----------------------------------------------------------------------

// A flat 16 x 16 patch of a patch clip: its corner and its Y', Cb, Cr codes.
struct HdrPatch {
  int x, y;
  std::array<int, 3> yuv;
};
using Codes = std::array<double, 3>;  // ten-bit Y, Cb, Cr

constexpr int kHdrPatch = 16;

// A picture of flat patches, eight to a row, and how its clip is coded: 8-bit BT.709 in limited
// range (lossless H.264), or 10-bit BT.2020 with PQ (lossless H.265, an HDR10 source).
struct PatchFrame {
  std::vector<HdrPatch> patches;
  bool pq = false;
  int Width() const { return 8 * kHdrPatch; }
  int Height() const { return static_cast<int>((patches.size() + 7) / 8) * kHdrPatch; }
};

PatchFrame PatchesOf(const std::vector<std::array<int, 3>>& codes, bool pq = false) {
  PatchFrame frame;
  frame.pq = pq;
  for (size_t i = 0; i < codes.size(); ++i)
    frame.patches.push_back({static_cast<int>(i % 8) * kHdrPatch, static_cast<int>(i / 8) * kHdrPatch, codes[i]});
  return frame;
}

// 8-bit BT.709 limited-range codes of full-range R'G'B'.
std::array<int, 3> Bt709Codes(double r, double g, double b) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * (b - y) / 1.8556)),
          static_cast<int>(std::lround(128 + 224 * (r - y) / 1.5748))};
}

// A grey ramp of 16 steps from black to white, then 8 colours: the primaries and secondaries at
// three quarters, a skin tone and a sky blue.
PatchFrame HdrPatches() {
  std::vector<std::array<int, 3>> codes;
  for (int k = 0; k < 16; ++k) codes.push_back(Bt709Codes(k / 15.0, k / 15.0, k / 15.0));
  for (std::array<double, 3> c : {std::array<double, 3>{0.75, 0, 0}, {0, 0.75, 0}, {0, 0, 0.75}, {0.75, 0.75, 0},
                                  {0, 0.75, 0.75}, {0.75, 0, 0.75}, {0.85, 0.64, 0.52}, {0.40, 0.62, 0.90}})
    codes.push_back(Bt709Codes(c[0], c[1], c[2]));
  return PatchesOf(codes);
}

// The frame as a lossless 10-frame clip without sound, made once per process and frame.
std::string PatchClip(const PatchFrame& frame) {
  static TempFolder folder;
  static std::map<std::string, std::string> made;
  std::string key = frame.pq ? "pq" : "sdr";
  for (const HdrPatch& p : frame.patches)
    for (int v : p.yuv) key += "-" + std::to_string(v);
  if (auto it = made.find(key); it != made.end()) return it->second;
  const int w = frame.Width(), h = frame.Height();
  const int black = frame.pq ? 64 : 16, grey = frame.pq ? 512 : 128;
  std::vector<uint16_t> picture(static_cast<size_t>(w * h * 3 / 2), static_cast<uint16_t>(grey));
  std::fill(picture.begin(), picture.begin() + w * h, static_cast<uint16_t>(black));
  for (const HdrPatch& p : frame.patches) {
    for (int y = p.y; y < p.y + kHdrPatch; ++y)
      for (int x = p.x; x < p.x + kHdrPatch; ++x) picture[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(p.yuv[0]);
    for (int y = p.y / 2; y < (p.y + kHdrPatch) / 2; ++y) {
      for (int x = p.x / 2; x < (p.x + kHdrPatch) / 2; ++x) {
        picture[static_cast<size_t>(w * h + y * (w / 2) + x)] = static_cast<uint16_t>(p.yuv[1]);
        picture[static_cast<size_t>(w * h * 5 / 4 + y * (w / 2) + x)] = static_cast<uint16_t>(p.yuv[2]);
      }
    }
  }
  const std::string name = folder.Path() + "/patches" + std::to_string(made.size());
  FILE* out = std::fopen((name + ".yuv").c_str(), "wb");
  for (int i = 0; out && i < 10; ++i) {
    if (frame.pq) {
      std::fwrite(picture.data(), 2, picture.size(), out);
    } else {
      const std::vector<unsigned char> bytes(picture.begin(), picture.end());
      std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
  }
  if (out) std::fclose(out);
  const std::string tags = frame.pq ? " -color_range tv -colorspace bt2020nc -color_primaries bt2020 -color_trc smpte2084"
                                    : " -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709";
  const std::string codec = frame.pq ? " -c:v libx265 -x265-params lossless=1:log-level=error" : " -c:v libx264 -qp 0 -preset ultrafast";
  const std::string result = ToolOutput("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt " +
                                        std::string(frame.pq ? "yuv420p10le" : "yuv420p") + " -s " + std::to_string(w) +
                                        "x" + std::to_string(h) + " -r 25" + tags + " -i '" + name + ".yuv'" + codec +
                                        tags + " '" + name + ".mp4' 2>&1");
  EXPECT_EQ(result, "");
  return made[key] = name + ".mp4";
}

// The non-linear BT.709 R'G'B' of a patch's limited-range codes, as the decoder's matrix gives it:
// above 1 for super-whites and outside 0..1 for colours beyond the R'G'B' cube.
std::array<float, 3> SourceSignal(const HdrPatch& p) {
  float m[16];
  YuvToRgbMatrix(m, 2, 2);
  std::array<float, 3> rgb{};
  for (int r = 0; r < 3; ++r)
    rgb[static_cast<size_t>(r)] = m[r] * p.yuv[0] / 255.0f + m[4 + r] * p.yuv[1] / 255.0f + m[8 + r] * p.yuv[2] / 255.0f + m[12 + r];
  return rgb;
}

// Ten-bit limited-range BT.2020 Y', Cb, Cr of non-linear BT.2020 R'G'B'.
Codes TenBitCodes(const std::array<float, 3>& rgb) {
  const double y = 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
  return {64 + 876 * y, 512 + 896 * (rgb[2] - y) / 1.8814, 512 + 896 * (rgb[0] - y) / 1.4746};
}

// Each patch's mean codes in the first picture a command writes as raw yuv420p10le (the inner
// 8 x 8 luma and 4 x 4 chroma samples, clear of the edges and of chroma siting).
std::vector<Codes> PatchCodes(const std::string& command, const PatchFrame& frame) {
  const int w = frame.Width(), h = frame.Height();
  std::vector<uint16_t> picture(static_cast<size_t>(w * h * 3 / 2));
  FILE* pipe = popen(command.c_str(), "r");
  const size_t read = pipe ? std::fread(picture.data(), 2, picture.size(), pipe) : 0;
  if (pipe) pclose(pipe);
  if (read != picture.size()) return {};
  std::vector<Codes> codes;
  for (const HdrPatch& p : frame.patches) {
    Codes sum{};
    for (int y = p.y + 4; y < p.y + 12; ++y)
      for (int x = p.x + 4; x < p.x + 12; ++x) sum[0] += picture[static_cast<size_t>(y * w + x)] / 64.0;
    for (int y = p.y / 2 + 2; y < p.y / 2 + 6; ++y) {
      for (int x = p.x / 2 + 2; x < p.x / 2 + 6; ++x) {
        sum[1] += picture[static_cast<size_t>(w * h + y * (w / 2) + x)] / 16.0;
        sum[2] += picture[static_cast<size_t>(w * h * 5 / 4 + y * (w / 2) + x)] / 16.0;
      }
    }
    codes.push_back(sum);
  }
  return codes;
}

std::vector<Codes> DecodedPatchCodes(const std::string& file, const PatchFrame& frame) {
  return PatchCodes("ffmpeg -nostdin -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt yuv420p10le -", frame);
}

// The ffmpeg tool's zscale conversion of the clip to BT.2020 with PQ, SDR white at 203 cd/m2.
std::vector<Codes> ZscalePatchCodes(const PatchFrame& frame) {
  return PatchCodes("ffmpeg -nostdin -v error -i '" + PatchClip(frame) +
                        "' -frames:v 1 -vf zscale=tin=709:pin=709:min=709:rin=limited:t=smpte2084:p=2020:m=2020_ncl:"
                        "r=limited:npl=203,format=yuv420p10le -f rawvideo -",
                    frame);
}

// The style's own answer for each patch: the shipped graph run, as the filter runs it, on the
// source's signal (below 0 the display gives no light, so the signal is taken from 0 there);
// empty when it cannot run.
std::vector<Codes> PredictedPatchCodes(const std::string& style, const PatchFrame& frame) {
  const std::string path = BundlePath() + "/TempModels/" + style + ".onnx";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  InferenceOnnx backend;
  if (!backend.LoadModel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1, 3)) return {};
  const size_t n = frame.patches.size();
  std::vector<float> input(3 * n), output(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const std::array<float, 3> rgb = SourceSignal(frame.patches[i]);
    for (size_t k = 0; k < 3; ++k) input[k * n + i] = std::max(rgb[k], 0.0f);
  }
  std::vector<IImageAIInference::Data> inputs(1), outputs(1);
  inputs[0].dims = outputs[0].dims = {1, 3, 1, static_cast<int64_t>(n)};
  inputs[0].data = input.data();
  outputs[0].data = output.data();
  inputs[0].size = outputs[0].size = input.size() * sizeof(float);
  if (!backend.DoInference(inputs, outputs)) return {};
  std::vector<Codes> codes;
  for (size_t i = 0; i < n; ++i) codes.push_back(TenBitCodes({output[i], output[n + i], output[2 * n + i]}));
  return codes;
}

// The largest difference of any code of any patch, and where.
struct Worst {
  double difference = 0;
  size_t patch = 0;
  int component = 0;
};
Worst Compare(const std::vector<Codes>& a, const std::vector<Codes>& b) {
  Worst worst;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const double d = std::abs(a[i][static_cast<size_t>(k)] - b[i][static_cast<size_t>(k)]);
      if (d > worst.difference) worst = {d, i, k};
    }
  }
  return worst;
}
std::string Describe(const Worst& w, const std::vector<Codes>& a, const std::vector<Codes>& b) {
  if (w.patch >= a.size() || w.patch >= b.size()) return "no patches";
  const char* names[] = {"Y", "Cb", "Cr"};
  return std::to_string(w.difference) + " codes at patch " + std::to_string(w.patch) + " " + names[w.component] + " (" +
         std::to_string(a[w.patch][static_cast<size_t>(w.component)]) + " against " +
         std::to_string(b[w.patch][static_cast<size_t>(w.component)]) + ")";
}

// The HDR file's stream: codec, 10-bit 4:2:0, PQ, BT.2020 primaries and matrix in limited range,
// the mastering display, and light levels within a tenth of those of its decoded pictures, in
// the container and in the stream alike; and a clean full decode.
void ExpectHdrFile(const std::string& file) {
  const std::string stream = ToolOutput("ffprobe -v error -select_streams v:0 -show_streams '" + file + "'");
  for (const char* line : {"codec_name=hevc", "profile=Main 10", "pix_fmt=yuv420p10le", "color_range=tv",
                           "color_space=bt2020nc", "color_transfer=smpte2084", "color_primaries=bt2020",
                           "side_data_type=Mastering display metadata", "max_luminance=10000000/10000",
                           "min_luminance=1/10000", "side_data_type=Content light level metadata"})
    EXPECT_NE(stream.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n" << stream;
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
  struct {
    int maxCll = -1, maxFall = -1;
  } claimed;
  const size_t cll = stream.find("\nmax_content="), fall = stream.find("\nmax_average=");
  if (cll != std::string::npos) claimed.maxCll = std::atoi(stream.c_str() + cll + 13);
  if (fall != std::string::npos) claimed.maxFall = std::atoi(stream.c_str() + fall + 13);
  const std::string picture =
      ToolOutput("ffprobe -v error -select_streams v:0 -show_frames -read_intervals %+#1 '" + file + "'");
  EXPECT_NE(picture.find("\nmax_content=" + std::to_string(claimed.maxCll) + "\n"), std::string::npos)
      << "the stream's light level SEI in\n" << picture;
  const hdrlight::FileLight decoded = hdrlight::DecodedLight(file);
  EXPECT_EQ(decoded.error, "");
  std::printf("[ measured ] %s: claims MaxCLL %d MaxFALL %d, decoded %.0f %.0f\n", file.c_str(), claimed.maxCll,
              claimed.maxFall, decoded.maxCll, decoded.maxFall);
  EXPECT_NEAR(claimed.maxCll, decoded.maxCll, 0.1 * decoded.maxCll);
  EXPECT_NEAR(claimed.maxFall, decoded.maxFall, 0.1 * decoded.maxFall);
}

class TaskEndToEndHdr : public TaskEndToEnd {
 public:
  // A task taking the clip through a shipped style at a strength into its own folder, with the
  // HDR settings the application gives such a task and the finest quality (so that the encode
  // moves the picture as little as it can).
  std::shared_ptr<EnhanceTask> HdrTask(const std::string& clip, double ms, const char* style, double strength) {
    auto task = FileTask({InverseToneMapping(style, strength)}, clip, ms);
    task->GetAttribute().exportPath =
        folder_.Path() + "/" + style + "-" + std::to_string(strength) + "-" + std::to_string(++exports_);
    IEncoderConfig& config = *task->GetAttribute().encoderConfig;
    config.SetHDR(true);
    config.SetQuality(config.GetQualityList().back());
    return task;
  }

 protected:
  // Exports the frame's clip through the shipped style at a strength; the decoded patch codes.
  std::vector<Codes> Export(const char* style, double strength, const PatchFrame& frame = HdrPatches()) {
    auto task = HdrTask(PatchClip(frame), 400.0, style, strength);
    const std::string folder = task->GetAttribute().exportPath;
    task->Queue();
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_FINISHED) << Errors();
    const std::string file = folder + "/result.mp4";
    ExpectHdrFile(file);
    std::vector<Codes> codes = DecodedPatchCodes(file, frame);
    EXPECT_EQ(codes.size(), frame.patches.size()) << file;
    return codes;
  }

 private:
  int exports_ = 0;  // each task writes into a folder of its own
};

// 32 flat steps of grey from RGB 192 to 254: highlights as dense as a picture has them.
PatchFrame DenseHighlights() {
  std::vector<std::array<int, 3>> codes;
  for (int k = 0; k < 32; ++k) codes.push_back(Bt709Codes((192 + 2 * k) / 255.0, (192 + 2 * k) / 255.0, (192 + 2 * k) / 255.0));
  return PatchesOf(codes);
}

// What cameras record beyond the nominal range: greys from white up to the top code and one
// below black, and saturated colours whose R'G'B' leave the cube (a channel above 1 or below 0),
// beside a few greys inside it.
PatchFrame BeyondWhite() {
  return PatchesOf({{16, 128, 128},  {128, 128, 128}, {200, 128, 128}, {235, 128, 128}, {238, 128, 128}, {242, 128, 128},
                    {246, 128, 128}, {250, 128, 128}, {254, 128, 128}, {255, 128, 128}, {8, 128, 128},   {70, 100, 250},
                    {50, 110, 240},  {165, 50, 40},   {40, 250, 120},  {230, 20, 150},  {180, 170, 40},  {140, 60, 200},
                    {110, 200, 210}, {90, 90, 255},   {60, 255, 100},  {200, 30, 220},  {245, 100, 150}, {25, 150, 60}});
}

// Each shipped style at full strength: a tagged HDR file whose flat patches carry the light the
// style's curve gives them, within what the table and a lossy encode move a patch: on patches far
// apart, on highlights in dense steps, and beyond white and the R'G'B' cube.
TEST_F(TaskEndToEndHdr, EachShippedStyleWritesTheLightOfItsCurve) {
  ASSERT_TRUE(ShippedHdrModelsPresent()) << "the shipped HDR models are missing: run scripts/install-models.sh";
  const std::pair<const char*, PatchFrame> frames[] = {
      {"patches", HdrPatches()}, {"dense highlights", DenseHighlights()}, {"beyond white", BeyondWhite()}};
  for (const auto& [name, frame] : frames) {
    for (const char* style : kShippedHdrStyles) {
      SCOPED_TRACE(std::string(name) + ", " + style);
      const std::vector<Codes> predicted = PredictedPatchCodes(style, frame);
      ASSERT_EQ(predicted.size(), frame.patches.size());
      const std::vector<Codes> written = Export(style, 1.0, frame);
      const Worst worst = Compare(written, predicted);
      std::printf("[ measured ] %s, %s at strength 1 against its curve: %s\n", name, style,
                  Describe(worst, written, predicted).c_str());
      EXPECT_LE(worst.difference, 3.0) << Describe(worst, written, predicted);
    }
  }
}

// Strength 0 is the source converted to PQ with SDR white at 203 cd/m2, as the ffmpeg tool's
// zscale converts it, also above white and outside the R'G'B' cube; a strength between blends the
// two in PQ, as the effect's blend does.
TEST_F(TaskEndToEndHdr, StrengthZeroIsTheSourceInPqAndStrengthsBetweenBlend) {
  ASSERT_TRUE(ShippedHdrModelsPresent()) << "the shipped HDR models are missing: run scripts/install-models.sh";
  for (const PatchFrame& frame : {HdrPatches(), BeyondWhite()}) {
    const std::vector<Codes> zscale = ZscalePatchCodes(frame);
    ASSERT_EQ(zscale.size(), frame.patches.size());
    const std::vector<Codes> none = Export("itm-bright", 0.0, frame);
    // The encode's own error: strength 0 against the exact conversion of the source (neutral's
    // curve).
    const std::vector<Codes> exact = PredictedPatchCodes("itm-neutral", frame);
    const Worst encode = Compare(none, exact);
    std::printf("[ measured ] strength 0 against the exact conversion (the encode): %s\n",
                Describe(encode, none, exact).c_str());
    EXPECT_LE(encode.difference, 2.0) << Describe(encode, none, exact);
    // Below black zscale's answer differs from one processor to another (its vector code paths
    // disagree there), so such patches are held to the exact conversion above only.
    std::vector<Codes> reference = zscale;
    for (size_t i = 0; i < frame.patches.size() && i < none.size(); ++i) {
      const std::array<float, 3> rgb = SourceSignal(frame.patches[i]);
      if (*std::min_element(rgb.begin(), rgb.end()) >= 0) continue;
      std::printf("[ measured ] patch %zu below black: zscale Y %.0f, written %.0f\n", i, zscale[i][0], none[i][0]);
      reference[i] = none[i];
    }
    const Worst plain = Compare(none, reference);
    std::printf("[ measured ] strength 0 against zscale: %s\n", Describe(plain, none, reference).c_str());
    EXPECT_LE(plain.difference, 3.0) << Describe(plain, none, reference);
  }
  const std::vector<Codes> none = Export("itm-bright", 0.0);
  const std::vector<Codes> half = Export("itm-bright", 0.5);
  const std::vector<Codes> full = Export("itm-bright", 1.0);
  std::vector<Codes> blend;
  for (size_t i = 0; i < none.size() && i < full.size(); ++i)
    blend.push_back({(none[i][0] + full[i][0]) / 2, (none[i][1] + full[i][1]) / 2, (none[i][2] + full[i][2]) / 2});
  const Worst between = Compare(half, blend);
  std::printf("[ measured ] strength 0.5 against the mean of 0 and 1: %s\n", Describe(between, half, blend).c_str());
  EXPECT_LE(between.difference, 2.0) << Describe(between, half, blend);
  // The highlights do move: white is brighter at full strength than the plain conversion.
  ASSERT_EQ(full.size(), none.size());
  EXPECT_GT(full[15][0], none[15][0] + 100);
}

// A source that is HDR already (an HDR10 clip: BT.2020, PQ) is not taken through an SDR-to-HDR
// curve at any style or strength: the file carries the source's own codes.
TEST_F(TaskEndToEndHdr, AnHdrSourceIsWrittenAsItIs) {
  ASSERT_TRUE(ShippedHdrModelsPresent()) << "the shipped HDR models are missing: run scripts/install-models.sh";
  std::vector<std::array<int, 3>> codes;
  for (int y : {64, 100, 200, 292, 397, 450, 501, 560, 620, 680, 740, 800, 860, 940}) codes.push_back({y, 512, 512});
  for (std::array<int, 3> c : {std::array<int, 3>{300, 400, 700}, {500, 700, 420}, {600, 380, 560}, {420, 600, 300},
                               {700, 480, 620}, {250, 520, 480}})
    codes.push_back(c);
  const PatchFrame frame = PatchesOf(codes, true);
  const std::vector<Codes> source = DecodedPatchCodes(PatchClip(frame), frame);
  ASSERT_EQ(source.size(), frame.patches.size());
  for (auto [style, strength] : {std::pair<const char*, double>{"itm-bright", 0.0}, {"itm-bright", 1.0}, {"itm-graded", 0.75}}) {
    SCOPED_TRACE(std::string(style) + " at " + std::to_string(strength));
    const std::vector<Codes> written = Export(style, strength, frame);
    const Worst worst = Compare(written, source);
    std::printf("[ measured ] HDR10 source through %s at %.2f against the source: %s\n", style, strength,
                Describe(worst, written, source).c_str());
    EXPECT_LE(worst.difference, 2.0) << Describe(worst, written, source);
  }
}

// Grey steps above nominal white (Y 240 to 255) and colours inside the cube, all in the left half
// so that a crop to it keeps their places; the right half is mid grey.
PatchFrame SuperWhiteRamp() {
  const std::array<int, 3> grey{126, 128, 128};
  return PatchesOf({{235, 128, 128}, {240, 128, 128}, {245, 128, 128}, {250, 128, 128}, grey, grey, grey, grey,
                    {255, 128, 128}, Bt709Codes(0.75, 0.2, 0.1), Bt709Codes(0.40, 0.62, 0.90), Bt709Codes(0.85, 0.64, 0.52),
                    grey, grey, grey, grey});
}

// The effects that can sit ahead of the SDR-to-HDR stage (the colour editor, the crop) keep the
// source's light above white: the super-white steps still rise in the HDR file as they do without
// them, instead of all ending at SDR white. The colour editor still grades the colours inside the
// cube as the SDR picture the preview shows: as an SDR export through it taken to HDR after.
TEST_F(TaskEndToEndHdr, EffectsAheadOfTheStageKeepTheLightAboveWhite) {
  ASSERT_TRUE(ShippedHdrModelsPresent()) << "the shipped HDR models are missing: run scripts/install-models.sh";
  const PatchFrame frame = SuperWhiteRamp();
  const std::string clip = PatchClip(frame);
  auto colour = [] {
    auto effect = std::make_shared<ColorEditorResource>()->CreateEffect(BlockDuration::Create(TimeKey(400.0), false, nullptr));
    auto editor = std::dynamic_pointer_cast<IColorEditor>(effect);
    EXPECT_TRUE(editor);
    editor->GetColorBaseEnabled()->SetValue(TimeKey(0.0), true);
    editor->GetSaturationSetting()->SetValue(TimeKey(0.0), ValueKey(10.0));
    return effect;
  };
  auto leftHalf = [] {
    auto effect = std::make_shared<SimpleCropperResource>()->CreateEffect(nullptr);
    auto cropper = std::dynamic_pointer_cast<SimpleCropper>(effect);
    EXPECT_TRUE(cropper);
    cropper->GetEnableSetting()->SetValue(TimeKey(0.0), true);
    cropper->GetRectSetting()->SetValue(TimeKey(0.0), Rect2DInfo(PairF(0.25, 0.5), PairF(0.5, 1.0), 0.0));
    return effect;
  };
  // Exports the clip with the effects ahead of the stage (none: an SDR export), the codes of the
  // first picture padded back to the frame's size.
  int exports = 0;
  auto run = [&](const std::string& source, EffectList ahead, EffectList base, bool hdr) {
    if (hdr) ahead.push_back(InverseToneMapping("itm-bright"));
    auto task = FileTask(std::move(ahead), source, 400.0, std::move(base));
    const std::string folder = folder_.Path() + "/ramp-" + std::to_string(++exports);
    task->GetAttribute().exportPath = folder;
    IEncoderConfig& config = *task->GetAttribute().encoderConfig;
    config.SetHDR(hdr);
    config.SetQuality(config.GetQualityList().back());
    task->Queue();
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_FINISHED) << Errors();
    const std::string file = folder + "/result.mp4";
    if (hdr) ExpectHdrFile(file);
    return std::make_pair(file, PatchCodes("ffmpeg -nostdin -v error -i '" + file + "' -frames:v 1 -vf pad=" +
                                               std::to_string(frame.Width()) + ":" + std::to_string(frame.Height()) +
                                               ":0:0 -f rawvideo -pix_fmt yuv420p10le -",
                                           frame));
  };
  const std::vector<Codes> plain = run(clip, {}, {}, true).second;
  ASSERT_EQ(plain.size(), frame.patches.size());
  std::printf("[ measured ] super-white steps without effects: Y %.0f (white) %.0f %.0f %.0f %.0f\n", plain[0][0],
              plain[1][0], plain[2][0], plain[3][0], plain[8][0]);
  EXPECT_GT(plain[1][0], plain[0][0] + 5);
  EXPECT_GT(plain[2][0], plain[1][0]);
  EXPECT_GT(plain[3][0], plain[2][0]);
  EXPECT_GE(plain[8][0], plain[3][0]);

  struct Case {
    const char* name;
    EffectList ahead, base;
  };
  std::vector<Codes> coloured;
  for (const Case& c : {Case{"Color, saturation +10", {colour()}, {}}, Case{"crop to the left half", {}, {leftHalf()}},
                        Case{"crop and Color", {colour()}, {leftHalf()}}}) {
    SCOPED_TRACE(c.name);
    const std::vector<Codes> written = run(clip, c.ahead, c.base, true).second;
    ASSERT_EQ(written.size(), frame.patches.size());
    std::printf("[ measured ] super-white steps with %s: Y %.0f (white) %.0f %.0f %.0f %.0f\n", c.name, written[0][0],
                written[1][0], written[2][0], written[3][0], written[8][0]);
    for (size_t i : {0, 1, 2, 3, 8}) EXPECT_NEAR(written[i][0], plain[i][0], 2.0) << "grey step " << i;
    if (c.base.empty()) coloured = written;
  }

  // The colours inside the cube: graded (saturation moves the orange's chroma) and as the graded
  // SDR picture gives them.
  const std::string graded = run(clip, {colour()}, {}, false).first;
  const std::vector<Codes> twoSteps = run(graded, {}, {}, true).second;
  ASSERT_EQ(coloured.size(), frame.patches.size());
  ASSERT_EQ(twoSteps.size(), frame.patches.size());
  const auto chroma = [](const Codes& c) { return std::hypot(c[1] - 512.0, c[2] - 512.0); };
  EXPECT_GT(chroma(coloured[9]), chroma(plain[9]) + 3.0) << "the saturation did not move the orange";
  const std::vector<Codes> inside(coloured.begin() + 9, coloured.begin() + 12), reference(twoSteps.begin() + 9, twoSteps.begin() + 12);
  const Worst worst = Compare(inside, reference);
  std::printf("[ measured ] colours graded on the HDR canvas against an SDR export through Color: %s\n",
              Describe(worst, inside, reference).c_str());
  EXPECT_LE(worst.difference, 4.0) << Describe(worst, inside, reference);
}

// ---- A task killed inside a pass ---------------------------------------------------------------

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A task made as the one saved was, then given its saved state (as the recovery backup brings it
// back after a crash): the same uuid, so the same temporary folder.
std::shared_ptr<EnhanceTask> RestoredTask(const TaskMaker& make, const std::string& saved, const std::string& source,
                                          const std::string& exportPath) {
  rapidjson::Document doc;
  doc.Parse(saved.c_str());
  if (!doc.IsObject()) return nullptr;
  std::shared_ptr<EnhanceTask> task = make(source);
  task->GetAttribute().exportPath = exportPath;
  const TaskAttribute made = task->GetAttribute();
  task->Unserialize(doc);
  // The saved uuid, state and files; the block as made here (one read back from its saved form
  // gets every default effect of a block, which this test's blocks do not carry).
  task->GetAttribute() = made;
  return task;
}

// The child's case: runs the saved task until the parent kills it; skipped when run otherwise.
void RunKilledChild(const TaskMaker& make, const std::function<std::string()>& errors) {
  const char* saved = std::getenv(kKilledChildTask);
  const char* source = std::getenv(kKilledChildSource);
  const char* common = std::getenv(kKilledChildCommon);
  if (saved == nullptr || source == nullptr || common == nullptr) GTEST_SKIP() << "runs only as the kill test's child";
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath(common);
  std::shared_ptr<EnhanceTask> task = RestoredTask(make, ReadWhole(saved), source, std::string(common) + "/killed");
  ASSERT_TRUE(task);
  task->Queue();
  task->Start();
  // Not reached when the parent kills the run in time.
  std::fprintf(stderr, "the child's task ended in state %d:%s\n", static_cast<int>(task->GetState()), errors().c_str());
  std::_Exit(3);
}

// 80 s of a 64x48 test card at 2 frames a second with a tone, in folder.
std::string KilledClip(const std::string& folder) {
  const std::string source = folder + "/long.mp4";
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=" +
                       std::to_string(kKilledClipRate) + ":duration=" + std::to_string(kKilledClipSeconds) +
                       " -f lavfi -i sine=frequency=440:duration=" + std::to_string(kKilledClipSeconds) +
                       " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest '" + source +
                       "' 2>&1"),
            "");
  return source;
}

// The killed clip's length and rate, made of the real frames of tests/data/city-jump.mp4 at
// 64x48: the tilt before its first jump played forwards and backwards, and at 60 s, where the
// first segment ends and the resume starts, a shot of one frame from beyond its second jump
// between two jumps. Whether the pair after the restart point is a jump depends on the frame before that
// point: a pass resumed without it decides that pair otherwise. Keyframes every 12 s put one on
// the restart point, where a decode from the restart point would start.
std::string KilledJumpClip(const std::string& folder) {
  const std::string frames = folder + "/city-frames";
  fs::create_directories(frames);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -i '" + std::string(ZENTIQ_TEST_DATA_DIR) +
                       "/city-jump.mp4' -vf scale=64:48:flags=area '" + frames + "/%02d.png' 2>&1"),
            "");
  // Frame i of the forward-and-back tilt over the first side's eight frames.
  auto tilt = [](int i) { return i % 14 < 8 ? i % 14 : 14 - i % 14; };
  std::ofstream list(folder + "/jump-list.txt");
  const int count = kKilledClipSeconds * kKilledClipRate;
  const int restart = 60 * kKilledClipRate;
  for (int i = 0; i < count; ++i) {
    const int picture = i < restart ? tilt(i) : i == restart ? 19 : tilt(i - restart - 1 + 3);
    char name[16];
    std::snprintf(name, sizeof(name), "%02d.png", picture + 1);
    list << "file '" << frames << "/" << name << "'\nduration " << 1.0 / kKilledClipRate << "\n";
  }
  list.close();
  const std::string source = folder + "/jump.mp4";
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f concat -safe 0 -i '" + folder +
                       "/jump-list.txt' -f lavfi -i sine=frequency=440:duration=" +
                       std::to_string(kKilledClipSeconds) + " -r " + std::to_string(kKilledClipRate) +
                       " -frames:v " + std::to_string(count) + " -c:v libx264 -preset ultrafast -g " +
                       std::to_string(12 * kKilledClipRate) +
                       " -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest '" + source + "' 2>&1"),
            "");
  return source;
}

// How many times, 5 ms apart, the parent looks for the killed child's segment: some two minutes,
// five times longer under the thread sanitizer (its tree's time scale), where beside two other
// sanitized suites the child's pass once took longer than two minutes to reach it.
#if defined(__SANITIZE_THREAD__)
constexpr int kChildReachesPolls = 120000;
#else
constexpr int kChildReachesPolls = 24000;
#endif

// Where the killed child is killed: once its pass of the stage (the folder "<stage>.mp4.segs" of
// its temporary files) has finished its first segment, or once that segment holds about half the
// clip's pictures (the resume then goes on inside it).
enum class KillPoint { kFirstSegmentFinished, kHalfOfTheFirstSegment };

// The task that make gives, run without a kill, then the same task killed with SIGKILL in a child
// at `at`, brought back from its saved form and run to its end. The resumed pass takes the killed
// one's segments and the file is the uninterrupted one: the same packets at the same times, the
// same pictures and the same sound, sample for sample. The resumed file and the uninterrupted one
// (empty when a run failed).
struct KilledRun {
  std::string file;
  std::string plain;
  long long nextPts = -1;  // where the resumed pass's video went on, in its stream's time base
};
KilledRun KillInsideThePassAndResume(const std::string& folder, const std::string& stage, const char* childCase,
                                     const TaskMaker& make, const std::function<std::string()>& errors,
                                     KillPoint at = KillPoint::kFirstSegmentFinished,
                                     const std::function<std::string(const std::string&)>& makeClip = KilledClip,
                                     double killInsideAtSeconds = kKilledClipSeconds / 2.0) {
  KilledRun run;
  fs::create_directories(folder);
  // The child's temporary files are where the parent looks for them.
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath(folder + "/common");
  const std::string source = makeClip(folder);
  std::shared_ptr<EnhanceTask> whole = make(source);
  whole->GetAttribute().exportPath = folder + "/uninterrupted";
  whole->Queue();
  whole->Start();
  EXPECT_EQ(whole->GetState(), TASK_FINISHED) << errors();
  if (whole->GetState() != TASK_FINISHED) return run;
  const std::string plain = whole->GetAttribute().exportPath + "/result.mp4";

  const std::string killedFolder = folder + "/common/killed";
  std::shared_ptr<EnhanceTask> first = make(source);
  first->GetAttribute().exportPath = killedFolder;
  rapidjson::Document doc;
  const std::string saved = folder + "/task.json";
  {
    std::ofstream out(saved, std::ios::binary);
    out << CompactJsonText(first->Serialize(doc));
  }
  first->ClearEventTargets();  // it never runs: nothing else lets go of the handle it keeps to itself
  const std::string segments = EnhanceTask::TempDirFor(first->GetUuid()) + stage + ".mp4.segs";
  const bool half = at == KillPoint::kHalfOfTheFirstSegment;
  const std::string killWhen = segments + (half ? "/v0.seg" : "/v1.seg");
  const uintmax_t minBytes = half ? SegmentBytesBefore(plain, killInsideAtSeconds) : 0;
  // A killed child removes none of its temporary folders: they go with the caller's.
  const std::string childTemp = folder + "/child-tmp";
  fs::create_directories(childTemp);

  const pid_t child = fork();
  EXPECT_GE(child, 0);
  if (child < 0) return run;
  if (child == 0) {
    setenv("TMPDIR", childTemp.c_str(), 1);
    setenv(kKilledChildTask, saved.c_str(), 1);
    setenv(kKilledChildSource, source.c_str(), 1);
    setenv(kKilledChildCommon, (folder + "/common").c_str(), 1);
    const std::string filter = std::string("--gtest_filter=") + childCase;
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  bool reached = false, ended = false;
  int status = 0;
  for (int i = 0; i < kChildReachesPolls && !reached && !ended; ++i) {
    std::error_code missing;
    const uintmax_t size = fs::file_size(killWhen, missing);
    reached = !missing && size >= minBytes;
    if (!reached) {
      ended = waitpid(child, &status, WNOHANG) == child;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(reached) << "the child never reached " << killWhen << " of the " << stage << " pass (exit status "
                       << status << ")";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
  EXPECT_FALSE(fs::exists(killedFolder + "/result.mp4"));
  if (!reached || !WIFSIGNALED(status)) return run;

  encodertest::CapturedLog().clear();
  std::shared_ptr<EnhanceTask> resumed = RestoredTask(make, ReadWhole(saved), source, killedFolder);
  EXPECT_TRUE(resumed);
  if (!resumed) return run;
  EXPECT_EQ(resumed->GetUuid(), first->GetUuid());
  resumed->Queue();
  resumed->Start();
  EXPECT_EQ(resumed->GetState(), TASK_FINISHED) << errors();
  int valid = 0, videoSegment = -1;
  long long nextPts = -1;
  // The writer's last word: segments it found and then discarded (the killed pass had ended its
  // streams, say) are scanned again and said to be invalid.
  for (const auto& line : encodertest::CapturedLog()) {
    int lineValid = 0, lineSegment = -1;
    long long linePts = -1;
    if (std::sscanf(line.text.c_str(), "MFC: resume valid=%d vSeg=%d aSeg=%*d vNextPts=%lld", &lineValid, &lineSegment,
                    &linePts) == 3) {
      valid = lineValid, videoSegment = lineSegment, nextPts = linePts;
    }
  }
  EXPECT_EQ(valid, 1) << "the resumed pass did not take the killed one's segments";
  if (half) {
    EXPECT_GT(nextPts, 0) << "the resume did not go on inside the first segment";
  } else {
    EXPECT_GE(videoSegment, 1);
  }
  if (resumed->GetState() != TASK_FINISHED) return run;
  run.file = killedFolder + "/result.mp4";
  run.plain = plain;

  const Probe probe = ProbeFile(run.file), plainProbe = ProbeFile(run.plain);
  EXPECT_EQ(probe.video, plainProbe.video);
  EXPECT_NEAR(probe.duration, plainProbe.duration, 0.001);
  EXPECT_TRUE(probe.audio);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + run.file + "' -f null - 2>&1"), "");
  auto times = [](const std::string& path, const char* stream) {
    return ToolOutput(std::string("ffprobe -v error -select_streams ") + stream +
                      " -show_entries packet=pts,dts,duration,flags -of csv=p=0 '" + path + "'");
  };
  EXPECT_EQ(times(run.file, "v:0"), times(run.plain, "v:0"));
  EXPECT_EQ(times(run.file, "a:0"), times(run.plain, "a:0"));
  const std::vector<std::string> pictures = PictureHashes(run.file), plainPictures = PictureHashes(run.plain);
  EXPECT_EQ(pictures.size(), plainPictures.size());
  std::vector<size_t> differing;
  for (size_t i = 0; i < pictures.size() && i < plainPictures.size(); ++i)
    if (pictures[i] != plainPictures[i]) differing.push_back(i);
  EXPECT_TRUE(differing.empty()) << differing.size() << " pictures differ from the uninterrupted file's, the first "
                                 << (differing.empty() ? 0 : differing.front());
  const std::string sound = ToolBytes("ffmpeg -nostdin -v error -i '" + run.file + "' -map 0:a:0 -f s16le -");
  const std::string plainSound = ToolBytes("ffmpeg -nostdin -v error -i '" + run.plain + "' -map 0:a:0 -f s16le -");
  EXPECT_EQ(sound.size(), plainSound.size());
  EXPECT_TRUE(sound == plainSound) << "the sound departs from the uninterrupted file's";
  auto videoSeconds = [](const std::string& path) {
    return std::atof(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                                path + "'").c_str());
  };
  std::printf("[ measured ] resumed at video pts %lld: %zu pictures over %.3f s (uninterrupted %zu over %.3f s), "
              "%zu differ\n",
              nextPts, pictures.size(), videoSeconds(run.file), plainPictures.size(), videoSeconds(run.plain),
              differing.size());
  run.nextPts = nextPts;
  return run;
}

TaskMaker HdrTaskMaker(TaskEndToEndHdr& fixture) {
  return [&fixture](const std::string& source) {
    return fixture.HdrTask(source, kKilledClipSeconds * 1000.0, "itm-bright", 1.0);
  };
}

// Runs only as the kill test's child, which is killed inside the HDR pass.
TEST_F(TaskEndToEndHdr, KilledChildRunsItsTaskUntilKilled) {
  RunKilledChild(HdrTaskMaker(*this), [this] { return Errors(); });
}

// Killed with SIGKILL inside the HDR pass (once it has finished its first segment, and half way
// through that segment), the task brought back from its saved form resumes from the segments and
// ends with the whole, tagged HDR file an uninterrupted run writes.
TEST_F(TaskEndToEndHdr, AKilledHdrExportResumesIntoTheUninterruptedFile) {
  ASSERT_TRUE(ShippedHdrModelsPresent()) << "the shipped HDR models are missing: run scripts/install-models.sh";
  for (const KillPoint at : {KillPoint::kFirstSegmentFinished, KillPoint::kHalfOfTheFirstSegment}) {
    const bool half = at == KillPoint::kHalfOfTheFirstSegment;
    SCOPED_TRACE(half ? "killed half way through the first segment" : "killed once the first segment was finished");
    const KilledRun run =
        KillInsideThePassAndResume(folder_.Path() + (half ? "/half" : "/finished"), "hdr",
                                   "TaskEndToEndHdr.KilledChildRunsItsTaskUntilKilled", HdrTaskMaker(*this),
                                   [this] { return Errors(); }, at);
    ASSERT_FALSE(run.file.empty());
    // Each claims the light of its own pictures, the resumed one over its kept segments too.
    ExpectHdrFile(run.file);
    ExpectHdrFile(run.plain);
    EXPECT_EQ(ProbeFile(run.file).frames, kKilledClipSeconds * kKilledClipRate);
  }
}

// Runs only as the kill test's child, which is killed inside the interpolation pass.
TEST_F(ShippedFrameInterpolation, KilledChildRunsItsTaskUntilKilled) {
  RunKilledChild([this](const std::string& source) { return KilledClipTask(source); }, [this] { return Errors(); });
}

// The same, for the twofold slow motion.
TEST_F(ShippedFrameInterpolation, KilledSlowMotionChildRunsItsTaskUntilKilled) {
  RunKilledChild([this](const std::string& source) { return KilledSlowMotionTask(source); },
                 [this] { return Errors(); });
}

// Killed with SIGKILL inside the interpolation pass on the shipped model, the task brought back
// from its saved form resumes from the segments into the file an uninterrupted run writes: at
// twice the clip's rate (killed once the first segment was finished), and slowed twice with its
// slowed sound (killed half way through the first segment).
TEST_F(ShippedFrameInterpolation, AKilledInterpolationResumesIntoTheUninterruptedFile) {
  {
    SCOPED_TRACE("twice the rate, a jump just after the restart point");
    const KilledRun run = KillInsideThePassAndResume(
        folder_.Path() + "/rate", "vfi", "ShippedFrameInterpolation.KilledChildRunsItsTaskUntilKilled",
        [this](const std::string& source) { return KilledClipTask(source); }, [this] { return Errors(); },
        KillPoint::kFirstSegmentFinished, KilledJumpClip);
    ASSERT_FALSE(run.file.empty());
    EXPECT_EQ(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                         run.file + "'"),
              std::to_string(2 * kKilledClipRate) + "/1\n");
    EXPECT_EQ(ProbeFile(run.file).frames, 2 * kKilledClipSeconds * kKilledClipRate);
  }
  {
    SCOPED_TRACE("slowed twice");
    const KilledRun run = KillInsideThePassAndResume(
        folder_.Path() + "/slow", "vfi", "ShippedFrameInterpolation.KilledSlowMotionChildRunsItsTaskUntilKilled",
        [this](const std::string& source) { return KilledSlowMotionTask(source); }, [this] { return Errors(); },
        KillPoint::kHalfOfTheFirstSegment);
    ASSERT_FALSE(run.file.empty());
    EXPECT_EQ(ProbeFile(run.file).frames, 2 * kKilledClipSeconds * kKilledClipRate);
  }
}

// 25 frames a second of a 64x48 test card with a tone, `seconds` long, in folder; with a cut to
// another scene after source frame `cutAfter` when that is 0 or more.
std::string ShortSlowedClip(const std::string& folder, double seconds, int cutAfter = -1) {
  const std::string source = folder + "/short.mp4";
  const int frames = static_cast<int>(std::lround(seconds * kShortSlowedRate));
  const std::string size = "=size=64x48:rate=" + std::to_string(kShortSlowedRate);
  char duration[32];
  std::snprintf(duration, sizeof(duration), "%.2f", seconds);
  std::string inputs = "-f lavfi -i sine=frequency=440:duration=" + std::string(duration) + " -f lavfi -i testsrc2" + size;
  std::string video = "-map 1:v";
  if (cutAfter >= 0) {
    inputs += " -f lavfi -i mandelbrot" + size;
    video = "-filter_complex \"[1]trim=end_frame=" + std::to_string(cutAfter + 1) +
            ",setpts=PTS-STARTPTS[a];[2]trim=end_frame=" + std::to_string(frames - cutAfter - 1) +
            ",setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0[v]\" -map \"[v]\"";
  }
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y " + inputs + " " + video + " -map 0:a -frames:v " +
                       std::to_string(frames) + " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac '" +
                       source + "' 2>&1"),
            "");
  return source;
}

// Runs only as the short slowed kill test's child, with the ratio that test gives it.
TEST_F(ShippedFrameInterpolation, KilledShortSlowMotionChildRunsItsTaskUntilKilled) {
  const char* ratio = std::getenv(kKilledChildRatio);
  if (ratio == nullptr) GTEST_SKIP() << "runs only as the kill test's child";
  RunKilledChild([this, r = std::atoi(ratio)](const std::string& source) { return KilledShortSlowMotionTask(source, r); },
                 [this] { return Errors(); });
}

// Slowed twice and four times and killed with SIGKILL once its segment holds the pictures up to
// 7.5 s of output, the task resumes from its restart point at 5 s, which lies between two source
// frames (source frame 62.5 slowed twice, 31.25 four times), into the uninterrupted file: from the
// restart point on the same pictures, none lost, and the sound stays with them. Four times slower
// the restart point is a picture made between its pair; twice slower the pair straddles a cut, so
// the picture there is the source frame before the cut, held past its own time.
TEST_F(ShippedFrameInterpolation, ASlowedInterpolationResumedBetweenSourceFramesIsTheUninterruptedFile) {
  for (const int ratio : {2, 4}) {
    SCOPED_TRACE("slowed " + std::to_string(ratio) + " times");
    setenv(kKilledChildRatio, std::to_string(ratio).c_str(), 1);
    const double seconds = kShortSlowedOutputSeconds / ratio;
    const int cutAfter = ratio == 2 ? 62 : -1;
    const std::string folder = folder_.Path() + "/slowed" + std::to_string(ratio);
    const KilledRun run = KillInsideThePassAndResume(
        folder, "vfi", "ShippedFrameInterpolation.KilledShortSlowMotionChildRunsItsTaskUntilKilled",
        [this, ratio](const std::string& source) { return KilledShortSlowMotionTask(source, ratio); },
        [this] { return Errors(); }, KillPoint::kHalfOfTheFirstSegment,
        [seconds, cutAfter](const std::string& at) { return ShortSlowedClip(at, seconds, cutAfter); }, 7.5);
    unsetenv(kKilledChildRatio);
    ASSERT_FALSE(run.file.empty());
    int num = 0, den = 0;
    ASSERT_EQ(std::sscanf(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of "
                                     "csv=p=0 '" + run.plain + "'").c_str(), "%d/%d", &num, &den), 2);
    const double restart = static_cast<double>(run.nextPts) * num / den * kShortSlowedRate;
    EXPECT_DOUBLE_EQ(restart, 5.0 * kShortSlowedRate) << "the resume went on from another picture";
    EXPECT_EQ(ProbeFile(run.file).frames, std::lround(kShortSlowedOutputSeconds * kShortSlowedRate));
    if (cutAfter >= 0) {
      const std::vector<std::string> source = LumaFrames(folder + "/short.mp4", "", 64, 48);
      const std::vector<std::string> out = LumaFrames(run.file, "", 64, 48);
      ASSERT_GT(out.size(), 125u);
      ASSERT_GT(source.size(), 63u);
      EXPECT_GT(Psnr(out[125], source[62]), 30.0) << "the picture at the cut is not the scene before it";
    }
  }
}

// `seconds` of a 64x48 test card with a tone at `rate` frames a second ("30000/1001"), in folder.
std::string RateClip(const std::string& folder, const std::string& rate, double seconds) {
  const std::string source = folder + "/rate.mp4";
  char duration[32];
  std::snprintf(duration, sizeof(duration), "%.2f", seconds);
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=" + rate + ":duration=" +
                       duration + " -f lavfi -i sine=frequency=440:duration=" + duration +
                       " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest '" + source +
                       "' 2>&1"),
            "");
  return source;
}

// Runs only as the rate conversion kill test's child.
TEST_F(ShippedFrameInterpolation, KilledRateConversionChildRunsItsTaskUntilKilled) {
  if (std::getenv(kKilledChildRate) == nullptr) GTEST_SKIP() << "runs only as the kill test's child";
  RunKilledChild([this](const std::string& source) { return KilledRateConversionTask(source); },
                 [this] { return Errors(); });
}

// A 29.97 and a 23.976 fps clip converted to 60 fps, killed with SIGKILL once its segment holds the
// pictures up to 7.5 s of output, resume from the restart point at 5 s, between two source frames
// (frame 149.85 and 119.88), into the uninterrupted file: the same pictures from there on, none
// lost, the sound with them. There the grid is 300 output frames into the 1001 after which it
// meets the source frames as it did at the start, and each output time lies between its pair as
// the pass that ran from the start put it.
TEST_F(ShippedFrameInterpolation, ARateConversionResumedBetweenSourceFramesIsTheUninterruptedFile) {
  for (const std::string rate : {"30000/1001", "24000/1001"}) {
    SCOPED_TRACE(rate + " fps to 60");
    setenv(kKilledChildRate, rate.c_str(), 1);
    const std::string folder = folder_.Path() + "/rate" + rate.substr(0, 5);
    const KilledRun run = KillInsideThePassAndResume(
        folder, "vfi", "ShippedFrameInterpolation.KilledRateConversionChildRunsItsTaskUntilKilled",
        [this](const std::string& source) { return KilledRateConversionTask(source); }, [this] { return Errors(); },
        KillPoint::kHalfOfTheFirstSegment,
        [rate](const std::string& at) { return RateClip(at, rate, kRateClipSeconds); }, 7.5);
    unsetenv(kKilledChildRate);
    ASSERT_FALSE(run.file.empty());
    int num = 0, den = 0;
    ASSERT_EQ(std::sscanf(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of "
                                     "csv=p=0 '" + run.plain + "'").c_str(), "%d/%d", &num, &den), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(run.nextPts) * num / den, 5.0) << "the resume went on from another picture";
    EXPECT_EQ(ProbeFile(run.file).frames, std::lround(kRateClipSeconds * 60));
  }
}

// ---- The end of a process that ran a task ----

const char* const kExitChild = "ZENTIQ_TASK_EXIT_CHILD";

// The threads of this process named as the engine's timers name theirs.
int TimerThreads() {
  int count = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Timer") ++count;
  }
  return count;
}

// Registered before anything of the engine runs, so it is the last exit handler but the C
// runtime's: every timer thread must have ended by then, before the libraries' own handlers.
[[maybe_unused]] const bool kExitCheckRegistered = [] {
  if (std::getenv(kExitChild) == nullptr) return false;
  std::atexit([] {
    if (const int left = TimerThreads(); left > 0) {
      std::fprintf(stderr, "%d timer threads still run at exit\n", left);
      std::_Exit(3);
    }
  });
  return true;
}();

// Runs only as the exit test's child: an SDR-to-HDR task to its end, then the process returns.
TEST_F(TaskEndToEnd, ExitChildRunsAnSdrToHdrTask) {
  if (std::getenv(kExitChild) == nullptr) GTEST_SKIP() << "the child of ASdrToHdrTaskEndsEveryTimerBeforeTheProcessExits";
  auto task = ClipTask({InverseToneMapping()});
  task->Queue();
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED) << Errors();
  EXPECT_GT(TimerThreads(), 0) << "the GL housekeeping runs while the task does";
}

// A process that ran an SDR-to-HDR task and returns ends its timer threads (the GL housekeeping
// among them) before the exit handlers tear down the GL driver and the runtime: one that ended
// during them freed memory twice. Each run is a child process of its own; ZENTIQ_EXIT_RUNS
// sets how many (the stress tool runs far more).
TEST_F(TaskEndToEnd, ASdrToHdrTaskEndsEveryTimerBeforeTheProcessExits) {
  const int runs = std::getenv("ZENTIQ_EXIT_RUNS") ? std::atoi(std::getenv("ZENTIQ_EXIT_RUNS")) : 3;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const std::string log = folder_.Path() + "/exit-child.log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv(kExitChild, "1", 1);
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=TaskEndToEnd.ExitChildRunsAnSdrToHdrTask",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 12000 && !ended; ++i) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    const std::string output = ReadWhole(log);
    EXPECT_TRUE(ended) << "no exit within 120 s";
    ASSERT_TRUE(WIFEXITED(status)) << "ended on signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
}

// ---- The time left of a real run, against its real end -------------------------------------

// Every time left the row receives, with the wall time it came at; the run's end is the
// "Finished" state.
struct TimeLeftReadings {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  Clock::time_point begun = Clock::now();
  struct Reading {
    double atMs, remainingMs;
    float progress;
  };
  std::vector<Reading> readings;
  double endMs = -1;
  static void Listen(void* self, std::shared_ptr<EventParams> params) {
    auto* row = static_cast<TimeLeftReadings*>(self);
    std::lock_guard<std::mutex> guard(row->mutex);
    const double at = std::chrono::duration<double, std::milli>(Clock::now() - row->begun).count();
    if (auto state = std::dynamic_pointer_cast<TaskStateParams>(params); state && state->state == TASK_FINISHED)
      row->endMs = at;
    auto report = std::dynamic_pointer_cast<TaskProgressParams>(params);
    if (report && report->stage != 3 && row->endMs < 0)
      row->readings.push_back({at, report->remaining.Value(), report->progress});
  }
  // Readings from 15 s into the run within 15 % (and a second) of the real time left, of those.
  std::pair<int, int> Accurate() {
    int good = 0, counted = 0;
    for (const Reading& r : readings) {
      if (r.atMs < 15000) continue;
      const double truth = endMs - r.atMs;
      ++counted;
      good += r.remainingMs >= 0 && std::abs(r.remainingMs - truth) <= 0.15 * truth + 1000;
    }
    return {good, counted};
  }
};

// A slowdown for a recorded run, from ZENTIQ_TIME_LEFT_BURST "<from ms>:<for ms>:<threads>": that many
// busy threads from that moment of the run, sharing its cores (they inherit its affinity). From 0
// it is a load that ends mid-run, and the pace rises by itself.
struct TimeLeftBurst {
  double fromMs = -1, forMs = 0;
  int threads = 0;
  std::atomic<bool> over{false};
  std::vector<std::thread> spinners;
  std::thread timer;

  TimeLeftBurst() {
    if (const char* text = std::getenv("ZENTIQ_TIME_LEFT_BURST"))
      if (std::sscanf(text, "%lf:%lf:%d", &fromMs, &forMs, &threads) != 3 || threads <= 0) fromMs = -1;
  }
  ~TimeLeftBurst() {
    over = true;
    if (timer.joinable()) timer.join();
  }
  void Begin() {
    if (fromMs < 0) return;
    timer = std::thread([this] {
      const auto begun = std::chrono::steady_clock::now();
      auto wait = [&](double untilMs) {
        while (!over && std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count() <
                            untilMs)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      };
      wait(fromMs);
      std::atomic<bool> spin{true};
      for (int i = 0; i < threads; ++i)
        spinners.emplace_back([&spin] {
          volatile unsigned long n = 0;
          while (spin.load(std::memory_order_relaxed)) ++n;
        });
      wait(fromMs + forMs);
      spin = false;
      for (std::thread& spinner : spinners) spinner.join();
    });
  }
  std::string Header() const {
    if (fromMs < 0) return "";
    return "# A slowdown from " + std::to_string(static_cast<long>(fromMs)) + " ms to " +
           std::to_string(static_cast<long>(fromMs + forMs)) + " ms: " + std::to_string(threads) +
           " busy threads on the run's cores.\n";
  }
};

// Runs the task with the row listening; prints every reading against the real time left and
// writes the estimate's inputs, as the run logged them, to ZENTIQ_TIME_LEFT_DIR/<name>.csv; passes,
// for a run of several, is the line that says them ("# Passes over ...", see the estimate's test).
// ZENTIQ_TIME_LEFT_LOAD describes the machine's load in the file's head; ZENTIQ_TIME_LEFT_STOP_MS
// stops a first run that long after its start and records the run that resumes it, as a queue
// restored after a restart goes on.
void MeasureTimeLeft(EventRecorder& recorder, const std::shared_ptr<EnhanceTask>& task, const std::string& name,
                     const std::string& passes = "") {
  std::string header;
  if (const char* stopMs = std::getenv("ZENTIQ_TIME_LEFT_STOP_MS")) {
    task->Queue();
    std::thread stopper([&task, ms = std::atoi(stopMs)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      task->Stop(true);
    });
    task->Start();
    stopper.join();
    ASSERT_EQ(task->GetState(), TASK_STOPPED);
    encodertest::CapturedLog().clear();
    header += "# A run that resumes one stopped " + std::string(stopMs) + " ms after its start.\n";
  }
  TimeLeftReadings row;
  TimeLeftBurst burst;
  recorder.Sender()->Add(&TimeLeftReadings::Listen, &row, "row");
  task->Queue();
  row.begun = TimeLeftReadings::Clock::now();
  burst.Begin();
  task->Start();
  recorder.Sender()->Remove(&TimeLeftReadings::Listen, &row);
  ASSERT_EQ(task->GetState(), TASK_FINISHED);
  std::lock_guard<std::mutex> guard(row.mutex);
  ASSERT_GT(row.endMs, 0);
  double lastPrinted = -1e9;
  for (const auto& r : row.readings) {
    if (r.atMs - lastPrinted < 1000) continue;
    lastPrinted = r.atMs;
    std::printf("[ reading  ] %s at %6.1f s: %5.1f %% shown %6.1f s, left %6.1f s\n", name.c_str(), r.atMs / 1000,
                r.progress, r.remainingMs / 1000, (row.endMs - r.atMs) / 1000);
  }
  const auto [good, counted] = row.Accurate();
  std::printf("[ measured ] %s: %.1f s, %d of %d readings after 15 s within 15 %%\n", name.c_str(), row.endMs / 1000,
              good, counted);
  if (const char* dir = std::getenv("ZENTIQ_TIME_LEFT_DIR")) {
    const char* named = std::getenv("ZENTIQ_TIME_LEFT_NAME");
    std::ofstream out(std::string(dir) + "/" + (named ? named : name.c_str()) + ".csv");
    out << "# " << name << ", " << good << " of " << counted << " readings after 15 s within 15 %\n";
    if (const char* load = std::getenv("ZENTIQ_TIME_LEFT_LOAD")) out << "# Load: " << load << "\n";
    out << header << burst.Header();
    if (!passes.empty()) out << passes << "\n";
    // The row's clock starts with the run's, give or take a millisecond.
    out << "# The run ended (the task finished) at " << row.endMs
        << " ms.\n# nowMs,leftMs,fps,frameMs,stage,laterMs,drainMs\n";
    for (const auto& line : encodertest::CapturedLog()) {
      double at, left, fps, frame, later, shown, drain;
      int stage;
      if (std::sscanf(line.text.c_str(),
                      "Time left: at %lf left %lf fps %lf frame %lf stage %d later %lf shown %lf drain %lf", &at, &left,
                      &fps, &frame, &stage, &later, &shown, &drain) == 8)
        out << at << "," << left << "," << fps << "," << frame << "," << stage << "," << later << "," << drain << "\n";
    }
  }
}

// A clip of testsrc2 with a tone, of the given size, rate and length.
std::string TimeLeftClip(const std::string& folder, const char* size, int rate, int seconds) {
  const std::string clip = folder + "/timeleft-" + size + "-" + std::to_string(rate) + ".mp4";
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::string(size) + ":r=" +
                       std::to_string(rate) + ":d=" + std::to_string(seconds) +
                       " -f lavfi -i sine=f=440:d=" + std::to_string(seconds) +
                       " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" + clip + "' 2>&1"),
            "");
  return clip;
}

// Long runs: only when ZENTIQ_TIME_LEFT_SECONDS gives the clip's length.
int TimeLeftSeconds() {
  const char* seconds = std::getenv("ZENTIQ_TIME_LEFT_SECONDS");
  return seconds ? std::atoi(seconds) : 0;
}

// The clip's size (ZENTIQ_TIME_LEFT_SIZE) and frame rate (ZENTIQ_TIME_LEFT_RATE), else the test's own.
std::string TimeLeftSize(const char* size) {
  const char* given = std::getenv("ZENTIQ_TIME_LEFT_SIZE");
  return given ? given : size;
}
int TimeLeftRate(int rate) {
  const char* given = std::getenv("ZENTIQ_TIME_LEFT_RATE");
  return given ? std::atoi(given) : rate;
}

TEST_F(ShippedFrameInterpolation, TimeLeftOfARealRun) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  const std::string size = TimeLeftSize("320x240");
  const int rate = TimeLeftRate(25);
  const std::string clip = TimeLeftClip(folder_.Path(), size.c_str(), rate, seconds);
  MeasureTimeLeft(recorder_, InterpolationTask(clip, false, seconds * 1000.0, Rational(2 * rate, 1)),
                  "fi-" + size + "-" + std::to_string(rate) + "to" + std::to_string(2 * rate));
}

TEST_F(TaskEndToEndHdr, TimeLeftOfARealRun) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  const std::string size = TimeLeftSize("640x360");
  const std::string clip = TimeLeftClip(folder_.Path(), size.c_str(), TimeLeftRate(25), seconds);
  MeasureTimeLeft(recorder_, HdrTask(clip, seconds * 1000.0, "itm-neutral", 1.0), "hdr-" + size);
}

TEST_F(TaskEndToEnd, TimeLeftOfARealRun) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  const std::string size = TimeLeftSize("160x120");
  const std::string clip = TimeLeftClip(folder_.Path(), size.c_str(), TimeLeftRate(25), seconds);
  MeasureTimeLeft(recorder_, FileTask({SuperResolution("TEST-slow")}, clip, seconds * 1000.0), "sr-" + size);
}

// Super-resolution by the shipped More Detail x2 network.
TEST_F(TaskEndToEnd, TimeLeftOfARealRunOfTheShippedSuperResolution) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  ASSERT_TRUE(fs::is_regular_file(BundlePath() + "/TempModels/VIDEO-MoDetail_x2.onnx"))
      << "the shipped super-resolution model is missing: run scripts/install-models.sh";
  const std::string size = TimeLeftSize("320x240");
  const std::string clip = TimeLeftClip(folder_.Path(), size.c_str(), TimeLeftRate(25), seconds);
  MeasureTimeLeft(recorder_, FileTask({SuperResolution("VIDEO-MoDetail")}, clip, seconds * 1000.0),
                  "sr-x2-" + size);
}

TEST_F(ShippedFrameInterpolation, TimeLeftOfARealRunAfterSuperResolution) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  const std::string clip = TimeLeftClip(folder_.Path(), "160x120", 25, seconds);
  auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(FrameInterpolation());
  MeasureTimeLeft(recorder_, FileTask({SuperResolution("TEST-slow"), effect}, clip, seconds * 1000.0), "sr-fi-160x120",
                  "# Passes over " + std::to_string(seconds * 1000) + ": 0:19200@25 1:76800@50");
}

TEST_F(TaskEndToEndHdr, TimeLeftOfARealRunAfterSuperResolution) {
  const int seconds = TimeLeftSeconds();
  if (seconds <= 0) GTEST_SKIP() << "set ZENTIQ_TIME_LEFT_SECONDS";
  const std::string clip = TimeLeftClip(folder_.Path(), "160x120", 25, seconds);
  auto task = FileTask({SuperResolution("TEST-slow"), InverseToneMapping("itm-neutral", 1.0)}, clip, seconds * 1000.0);
  task->GetAttribute().encoderConfig->SetHDR(true);
  MeasureTimeLeft(recorder_, task, "sr-hdr-160x120", "# Passes over " + std::to_string(seconds * 1000) +
                                                         ": 0:19200@25 2:76800@25");
}

}  // namespace
