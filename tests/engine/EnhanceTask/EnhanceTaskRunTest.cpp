#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>
#include <fstream>
#include <unistd.h>

#include "Base/LogSink.h"
#include "EnhanceTask/EnhanceTask.h"
#include "TaskFixtures.h"
#include "engine/Exporter/SegmentTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;
namespace fs = std::filesystem;

// One run environment: a common export path, an output folder, the test exporter and callbacks.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = StartTestRuns(folder_.Path(), MediaFixture("h264.mp4"));
    EnhanceTask::SetCallbacks([] { return HwEncoderCapMap(); }, {},
                              [](std::shared_ptr<Block>, PairF) { return std::string("result"); });
  }
  void TearDown() override {
    EndTestRuns();
  }

  void NewLog() {
    log_ = UseTestExporter(MediaFixture("h264.mp4"));
  }
  // Runs task on a thread until the exporter has started `passes` passes, then stops it.
  void StopDuringPass(const std::shared_ptr<EnhanceTask>& task, size_t passes, bool partial) {
    std::thread run([&] { task->Start(); });
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> guard(log_->mutex);
        if (log_->passes.size() >= passes) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    task->Stop(partial);
    run.join();
  }

  std::shared_ptr<EnhanceTask> Task(Stages stages) {
    return MakeTask(MakeAttribute(Media("/media/clip.mp4"), stages, folder_.Path() + "/out"));
  }
  std::string TempDir(const std::shared_ptr<EnhanceTask>& task) {
    return folder_.Path() + "/common/ZentiqVideoTemp/" + task->GetUuid() + "/";
  }

  TempFolder folder_;
  std::shared_ptr<ExporterLog> log_;
};

TEST_F(RunTest, EachSetOfStagesRunsItsPassesInOrderAndMovesTheLastFile) {
  struct Case {
    const char* name;
    Stages stages;
    std::vector<std::string> passes;
    std::vector<std::string> files;  // output file names, in pass order
    std::vector<bool> best;
  };
  const Case cases[] = {
      {"plain", {}, {"null"}, {"null.mp4"}, {false}},
      {"vsr", {true, false, false}, {"vsr"}, {"vsr.mp4"}, {false}},
      {"vsr+vfi", {true, true, false}, {"vsr", "vfi"}, {"vsr.mp4", "vfi.mp4"}, {true, false}},
      {"vsr+hdr", {true, false, true}, {"vsr", "hdr"}, {"vsr.mp4", "hdr.mp4"}, {true, false}},
      {"all", {true, true, true}, {"vsr", "vfi", "hdr"}, {"vsr.mp4", "vfi.mp4", "hdr.mp4"}, {true, true, false}},
      {"vfi+hdr", {false, true, true}, {"vfi", "hdr"}, {"vfi.mp4", "hdr.mp4"}, {true, false}},
      {"hdr", {false, false, true}, {"hdr"}, {"hdr.mp4"}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewLog();
    EventRecorder events;
    auto task = Task(c.stages);
    task->GetAttribute().start = 500.0;
    task->GetAttribute().end = 1500.0;
    events.Attach(task);
    task->Queue();
    task->Start();

    EXPECT_EQ(task->GetState(), TASK_FINISHED) << (events.Errors().empty() ? "" : events.Errors().front().second);
    EXPECT_EQ(log_->passes, c.passes);
    std::vector<std::string> files;
    for (const auto& output : log_->outputs) files.push_back(fs::path(output).filename().string());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(log_->best, c.best);
    // The first pass gets the trimmed range, later ones their whole input.
    ASSERT_FALSE(log_->ranges.empty());
    EXPECT_EQ(log_->ranges.front(), std::make_pair(500.0, 1500.0));
    for (size_t i = 1; i < log_->ranges.size(); ++i) EXPECT_EQ(log_->ranges[i], std::make_pair(0.0, -1.0));
    EXPECT_TRUE(log_->targets.front()->firstStage);
    EXPECT_TRUE(log_->targets.back()->lastStage);
    EXPECT_EQ(log_->targets.front()->aiEffect == nullptr, c.passes.front() == "null");
    EXPECT_TRUE(task->IsAudioEncoded());
    const std::string output = folder_.Path() + "/out/result.mp4";
    EXPECT_EQ(task->GetExportFilePath(), output);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_FALSE(fs::exists(TempDir(task))) << "a finished run removes its temporary folder";
    EXPECT_EQ(events.ModelRequests(), c.passes.front() == "null" ? 0 : static_cast<int>(c.passes.size()));
    EXPECT_EQ(task->GetProcessState().empty(), c.passes.front() == "null");
    fs::remove(output);
  }
}

// An interpolation that names its model without the inference service's catalogue.
class NamedInterpolation : public TestInterpolation {
 public:
  using TestInterpolation::TestInterpolation;
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override {
    return {Operation{"flow", nullptr, nullptr}};
  }
};

// The first pass asks for the models of the later passes with its own, so that a model a later
// stage lacks fails the task before any pass runs; each later pass then asks for its own again.
TEST_F(RunTest, TheFirstPassAsksForTheLaterPassesModelsToo) {
  EventRecorder events;
  const auto media = Media("/media/clip.mp4");
  TaskAttribute attribute = MakeAttribute(media, {true, true, false}, folder_.Path() + "/out");
  auto sr = MakeEffect<TestSuperResolution>("sr", true);
  auto fi = MakeEffect<NamedInterpolation>("fi", true);
  fi->SetEnabled(true);
  fi->SetTargetFps(Rational(50, 1));
  attribute.blockAttribute = blockfixture::MakeAttribute(media, {}, {sr, fi});
  auto task = MakeTask(attribute);
  events.Attach(task);
  task->Start();
  EXPECT_EQ(task->GetState(), TASK_FINISHED) << (events.Errors().empty() ? "" : events.Errors().front().second);
  EXPECT_EQ(events.RequestedEffects(), (std::vector<std::vector<std::string>>{{"later", "pass"}, {"any"}}));
}

TEST_F(RunTest, WeightsSpreadTheProgressOverTheStages) {
  // 50 % of "vfi" with all three stages: 50 x 0.25 + 100 x 0.5.
  log_->scripts["vfi"].fractions = {0.5};
  log_->scripts["vsr"].fractions = {0.5};
  log_->scripts["hdr"].fractions = {0.5};
  EventRecorder events;
  auto task = Task({true, true, true});
  events.Attach(task);
  task->Start();
  EXPECT_EQ(events.Progress(), (std::vector<float>{25.0f, 50.0f, 62.5f, 75.0f, 87.5f, 100.0f}));
  EXPECT_EQ(log_->vsrAtHdr, 0) << "with all three stages the vsr file goes before hdr";

  NewLog();
  auto twoStages = Task({true, false, true});
  EventRecorder moreEvents;
  moreEvents.Attach(twoStages);
  twoStages->Start();
  EXPECT_EQ(log_->vsrAtHdr, 1) << "without vfi the vsr file is the hdr input";
}

// A report without a measured speed, as a pass or its mux sends when it begins, keeps the run's
// last one: a speed of 0 is only what a run shows before it has measured any.
TEST_F(RunTest, AReportWithoutASpeedKeepsTheLastOne) {
  log_->scripts["vsr"].fractions = {0.1, 0.3, 0.5, 0.7};
  log_->scripts["vsr"].rates = {0, 5, 0, 6};
  log_->scripts["vfi"].fractions = {0.2, 0.6};
  log_->scripts["vfi"].rates = {0, 7};
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  task->Start();
  // Each pass's end is a report too, with the speed of the moment.
  EXPECT_EQ(events.Fps(), (std::vector<float>{0, 5, 5, 6, 6, 6, 7, 7}));
}

// The run's lines of the estimate's inputs ("Time left: ..."), logged while `run` ran.
std::vector<std::string> TimeLeftLines(const std::function<void()>& run) {
  static std::mutex mutex;
  static std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> guard(mutex);
    lines.clear();
  }
  InitLog(LOG_DEBUG, 4096, nullptr);
  SetLogCallback([](void*, int, const char* text, const char*, int, void*) {
    std::lock_guard<std::mutex> guard(mutex);
    if (std::string(text).rfind("Time left:", 0) == 0) lines.emplace_back(text);
  });
  run();
  SetLogCallback(nullptr);
  std::lock_guard<std::mutex> guard(mutex);
  return lines;
}

// The time left is shown only once an estimate has held, seconds in: the job left it divides is
// read off the run's own line of the estimate's inputs.
TEST_F(RunTest, AnOpenEndEstimatesTheRemainingTimeFromTheSource) {
  log_->scripts["null"].fractions = {0.25};
  EventRecorder events;
  auto task = Task({});
  events.Attach(task);
  const std::vector<std::string> lines = TimeLeftLines([&] { task->Start(); });
  ASSERT_FALSE(events.Remaining().empty()) << task->GetErrorCode() << " " << (events.Errors().empty() ? "" : events.Errors().front().second);
  EXPECT_LT(events.Remaining().front(), 0.0) << "a figure before any estimate held";
  ASSERT_FALSE(lines.empty());
  double left = 0;
  ASSERT_EQ(std::sscanf(lines.front().c_str(), "Time left: at %*f left %lf", &left), 1) << lines.front();
  EXPECT_GT(left, 0.0) << lines.front();
}

// A pass's job left is its own part of the clip; the passes after it come as the wall time guessed
// for them, which shrinks pass by pass and is none in the last.
TEST_F(RunTest, EachPassCountsItsOwnClipAndGuessesTheWallTimeOfThoseAfterIt) {
  for (const char* stage : {"vsr", "vfi", "hdr"}) log_->scripts[stage].fractions = {0.25, 0.75};
  EventRecorder events;
  auto task = Task({true, true, true});
  events.Attach(task);
  task->GetAttribute().start = 500.0;
  task->GetAttribute().end = 1500.0;
  const std::vector<std::string> lines = TimeLeftLines([&] { task->Start(); });
  ASSERT_EQ(task->GetState(), TASK_FINISHED);
  std::map<int, std::set<double>> later;  // by stage id
  for (const std::string& line : lines) {
    double left = 0, ms = 0;
    int stage = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Time left: at %*f left %lf fps %*f frame %*f stage %d later %lf", &left,
                          &stage, &ms),
              3)
        << line;
    // At most the clip up to its end (the test exporter counts its time from 0): nothing of the
    // passes to come.
    EXPECT_LE(left, 1500.0) << line;
    later[stage].insert(ms);
  }
  ASSERT_EQ(later.size(), 3u);
  for (const auto& [stage, values] : later) EXPECT_EQ(values.size(), 1u) << "stage " << stage;
  const double sr = *later[0].begin(), fi = *later[1].begin(), hdr = *later[2].begin();
  EXPECT_GT(sr, fi);
  EXPECT_GT(fi, 0.0);
  EXPECT_EQ(hdr, 0.0);
}

TEST_F(RunTest, AStopKeepsAPartialFileAndTheNextStartResumesTheUnfinishedStage) {
  log_->scripts["vfi"].waitForStop = true;
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  StopDuringPass(task, 2, true);

  EXPECT_EQ(task->GetState(), TASK_STOPPED);
  EXPECT_EQ(log_->partialFiles.load(), 1);
  std::vector<int> states = events.States();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(std::vector<int>(states.end() - 3, states.end()), (std::vector<int>{TASK_STOPPING, TASK_CREATING_PARTIAL,
                                                                                TASK_STOPPED}));
  EXPECT_EQ(task->GetProcessState().at("vsr"), true);
  EXPECT_EQ(task->GetProcessState().at("vfi"), false);
  EXPECT_EQ(task->GetLastTempFileName(), "vfi.mp4");
  EXPECT_TRUE(task->IsAudioEncoded()) << "the completed vsr pass encoded the audio";

  // The restart runs "vfi" only, on the vsr file, into the same output file.
  log_->scripts["vfi"].waitForStop = false;
  task->GetAttribute().encoderConfig->SetFormat(MEDIA_FORMAT_MKV);
  task->Queue();
  task->Start();
  EXPECT_EQ(task->GetState(), TASK_FINISHED);
  EXPECT_EQ(log_->passes, (std::vector<std::string>{"vsr", "vfi", "vfi"}));
  EXPECT_EQ(fs::path(log_->outputs[1]).stem(), fs::path(log_->outputs[2]).stem());
  EXPECT_EQ(task->GetProcessedFiles().at("vfi"), TempDir(task) + "vfi.mp4") << "the unfinished file keeps its name";
  EXPECT_EQ(log_->targets.back()->resource->GetFullPath(), TempDir(task) + "vsr.mp4");
}

TEST_F(RunTest, AStopWithoutPartialFileEndsStoppedAtOnce) {
  log_->scripts["null"].waitForStop = true;
  EventRecorder events;
  auto task = Task({});
  events.Attach(task);
  StopDuringPass(task, 1, false);
  EXPECT_EQ(task->GetState(), TASK_STOPPED);
  EXPECT_EQ(log_->partialFiles.load(), 0);
  std::vector<int> states = events.States();
  EXPECT_EQ(std::vector<int>(states.end() - 2, states.end()), (std::vector<int>{TASK_STOPPING, TASK_STOPPED}));
}

TEST_F(RunTest, AStopWakesTheWaitForModels) {
  EventRecorder events(false);
  auto task = Task({true, false, false});
  events.Attach(task);
  std::thread run([&] { task->Start(); });
  ASSERT_TRUE(events.WaitForModelRequest());
  task->Stop(true);
  run.join();
  EXPECT_EQ(task->GetState(), TASK_STOPPED);
  EXPECT_TRUE(log_->passes.empty()) << "the exporter never started";
}

TEST_F(RunTest, FailuresEndInTheErrorStateWithTheirCodes) {
  struct Case {
    const char* name;
    const char* stage;  // the pass the script is for: "null" (no stage) or "hdr"
    PassScript script;
    int code;
    std::string message;
    bool partial;
  };
  PassScript video4;
  video4.videoState = 4;
  video4.message = "video broke";
  PassScript audio6 = video4;
  audio6.audioState = 6;
  audio6.audioMessage = "audio broke";
  PassScript canceled;
  canceled.videoState = 1;
  PassScript partialOnly;
  partialOnly.audioState = 7;
  // The exporter cancels the healthy side of a failed one: the failed side names the failure.
  PassScript modelFails;
  modelFails.videoState = 2;
  modelFails.audioState = 1;
  modelFails.message = "the model answers NaN";
  PassScript inferenceFails = modelFails;
  inferenceFails.videoState = 3;
  inferenceFails.audioState = 7;
  PassScript startFails;
  startFails.startFails = true;
  PassScript noConfig;
  noConfig.noConfig = true;
  const Case cases[] = {
      {"video transform", "null", video4, 14, "video broke", true},
      {"audio writing wins", "null", audio6, 19, "audio broke", true},
      {"cancelled without a stop", "null", canceled, 14, "", true},
      {"partial audio without a stop", "null", partialOnly, 18, "", true},
      {"model fails, audio cancelled with it", "null", modelFails, 12, "the model answers NaN", true},
      {"the HDR stage's model fails", "hdr", modelFails, 12, "The HDR model failed: the model answers NaN", true},
      {"inference fails, audio partly written", "hdr", inferenceFails, 13,
       "The HDR model failed: the model answers NaN", true},
      {"start refused", "null", startFails, 11, "Export process start failed", false},
      {"no configuration", "null", noConfig, 2, "Create encoderconfig obj failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewLog();
    log_->scripts[c.stage] = c.script;
    EventRecorder events;
    auto task = Task(std::string(c.stage) == "hdr" ? Stages{false, false, true} : Stages{});
    events.Attach(task);
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_ERROR);
    EXPECT_EQ(task->GetErrorCode(), c.code);
    ASSERT_EQ(events.Errors().size(), 1u);
    EXPECT_EQ(events.Errors().front().first, c.code);
    EXPECT_EQ(events.Errors().front().second, c.message);
    EXPECT_EQ(log_->partialFiles.load(), c.partial ? 1 : 0);
    EXPECT_FALSE(task->IsAudioEncoded()) << "a failed pass encoded no usable audio";
    EXPECT_TRUE(fs::exists(TempDir(task))) << "a failed run keeps its temporary folder";
  }
}

// The user may start the task again as soon as it shows failed, while its run still winds down:
// the run still ends, and ends failed, or the task list's worker, held in it, never picks the task
// again (or the run goes on past its failure).
TEST_F(RunTest, AStartAsSoonAsTheTaskShowsFailedLetsTheRunEnd) {
  log_->scripts["null"].startFails = true;
  EventRecorder events;
  auto task = Task({});
  int queued = 0;
  // On the run's thread, right after the task shows failed: the run has yet to end its tick.
  events.Attach(task, [&] {
    if (task->GetState() == TASK_ERROR && !queued++) task->Queue();
  });
  std::atomic<bool> returned{false};
  std::thread run([&] {
    task->Start();
    returned = true;
  });
  const bool ended = Eventually([&] { return returned.load(); });
  EXPECT_TRUE(ended) << "the run never returned";
  // Lets a run held by its tick go, so that the test ends.
  if (!ended) task->Stop(false);
  run.join();
  EXPECT_EQ(queued, 1);
  if (!ended) return;
  // The run ended failed: no later step, no second failure; the task waits for its next start.
  EXPECT_EQ(task->GetState(), TASK_QUEUED);
  EXPECT_EQ(task->GetErrorCode(), 11);
  EXPECT_EQ(events.Errors().size(), 1u);
  EXPECT_FALSE(fs::exists(folder_.Path() + "/out")) << "nothing moved into the output folder";
}

TEST_F(RunTest, MissingServicesAndABadCommonPathFailTheRun) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    int code;
  };
  const Case cases[] = {
      {"no hardware callback",
       [] { EnhanceTask::SetCallbacks({}, {}, [](std::shared_ptr<Block>, PairF) { return std::string("r"); }); }, 21},
      {"no export name callback", [] { EnhanceTask::SetCallbacks([] { return HwEncoderCapMap(); }, {}, {}); }, 29},
      {"relative common path",
       [] {
         EnhanceTask::ResetCommonExportPath();
         EnhanceTask::SetCommonExportPath("relative/common");
       },
       31},
      {"empty common path", [] { EnhanceTask::ResetCommonExportPath(); }, 31},
      {"no exporter", [] { EnhanceTask::SetExporterFactory([] { return std::unique_ptr<IExporter>(); }); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setUp();
    auto task = Task({});
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_ERROR);
    EXPECT_EQ(task->GetErrorCode(), c.code);
    EXPECT_FALSE(fs::exists("relative")) << "nothing is made relative to the working folder";
    EXPECT_FALSE(fs::exists("/ZentiqVideoTemp"));
  }
}

TEST_F(RunTest, AnEmptyOrRelativeOutputFolderFailsBeforeAnyPass) {
  for (const std::string folder : {"", "relative/out"}) {
    SCOPED_TRACE(folder);
    NewLog();
    EventRecorder events;
    auto task = MakeTask(MakeAttribute(Media("/media/clip.mp4"), Stages{}, folder));
    events.Attach(task);
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_ERROR);
    EXPECT_EQ(task->GetErrorCode(), 23);
    ASSERT_EQ(events.Errors().size(), 1u);
    EXPECT_EQ(events.Errors().front().first, 23);
    EXPECT_TRUE(log_->passes.empty()) << "no stage ran";
    EXPECT_FALSE(fs::exists("relative"));
    EXPECT_FALSE(fs::exists("/result.mp4"));
  }
}

TEST_F(RunTest, AResumedVfiStageWithoutItsVsrFileFailsWithCode27) {
  log_->scripts["vfi"].waitForStop = true;
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  StopDuringPass(task, 2, false);
  fs::remove(TempDir(task) + "vsr.mp4");
  log_->scripts["vfi"].waitForStop = false;
  task->Queue();
  task->Start();
  EXPECT_EQ(task->GetState(), TASK_ERROR);
  EXPECT_EQ(task->GetErrorCode(), 27);
}

TEST_F(RunTest, AcrossFileSystemsFiveMovesFailAndACopyTakesOver) {
  // Another file system than the temporary folder's, so rename fails with EXDEV.
  struct ShmFolder {
    ShmFolder() : path("/dev/shm/zentiq-task-" + std::to_string(::getpid())) { fs::create_directories(path); }
    ~ShmFolder() { fs::remove_all(path); }
    std::string Path() const { return path; }
    std::string path;
  } other;
  auto task = MakeTask(MakeAttribute(Media("/media/clip.mp4"), {}, other.Path() + "/deep/out"));
  EventRecorder events;
  events.Attach(task);
  task->Start();
  EXPECT_EQ(task->GetState(), TASK_FINISHED);
  const std::string output = other.Path() + "/deep/out/result.mp4";
  EXPECT_EQ(task->GetExportFilePath(), output);
  EXPECT_EQ(fs::file_size(output), fs::file_size(log_->sourceFile));
  std::vector<int> states = events.States();
  EXPECT_EQ(std::vector<int>(states.end() - 2, states.end()), (std::vector<int>{TASK_MOVING_OUTPUT, TASK_FINISHED}));
  // No temporary copy is left beside the output.
  EXPECT_EQ(std::distance(fs::directory_iterator(other.Path() + "/deep/out"), fs::directory_iterator()), 1);
}

TEST_F(RunTest, AnOutputNameThatIsTakenGetsANumberAndTheUserFileStays) {
  fs::create_directories(folder_.Path() + "/out");
  std::ofstream(folder_.Path() + "/out/result.mp4") << "mine";
  auto task = Task({});
  task->Start();
  EXPECT_EQ(task->GetState(), TASK_FINISHED);
  EXPECT_NE(task->GetExportFilePath(), folder_.Path() + "/out/result.mp4");
  std::ifstream mine(folder_.Path() + "/out/result.mp4");
  std::string text;
  mine >> text;
  EXPECT_EQ(text, "mine");
}

TEST_F(RunTest, ABitrateTheUserSetReachesTheEncoderThroughACopiedAttribute) {
  for (BITRATE_MODE mode : {BITRATE_MODE_CBR, BITRATE_MODE_ABR}) {
    SCOPED_TRACE(BitrateModeName(mode));
    NewLog();
    TaskAttribute attribute = MakeAttribute(Media("/media/clip.mp4"), {}, folder_.Path() + "/out");
    ASSERT_TRUE(attribute.encoderConfig->SetBitrateMode(mode));
    ASSERT_TRUE(attribute.encoderConfig->SetBitrate(3000000));
    auto block = attribute.blockAttribute;
    attribute.blockAttribute.reset();  // the test effects do not clone
    TaskAttribute copy(attribute);
    EXPECT_EQ(copy.encoderConfig->GetBitrate(), 3000000);
    copy.blockAttribute = block;
    EventRecorder events;
    auto task = MakeTask(copy);
    events.Attach(task);
    task->Queue();
    task->Start();
    ASSERT_EQ(task->GetState(), TASK_FINISHED) << (events.Errors().empty() ? "" : events.Errors().front().second);
    EXPECT_EQ(log_->bitrates, std::vector<int>{3000000});
    fs::remove(folder_.Path() + "/out/result.mp4");
  }
}

TEST_F(RunTest, AFinishedTaskDoesNotStartAgain) {
  auto task = Task({});
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED);
  task->Start();
  EXPECT_EQ(log_->passes.size(), 1u);
  EXPECT_EQ(task->GetState(), TASK_FINISHED);
}

}  // namespace

// A restored task resumes at its first unfinished stage, on the file its last finished stage
// left; with every stage done it only moves the last file.
TEST_F(RunTest, ARestoredTaskRunsTheStagesItsSavedStateLeftOpen) {
  struct Case {
    const char* name;
    Stages stages;
    std::vector<std::string> done;    // stages saved as finished, their files in the folder
    std::vector<std::string> passes;  // what the run makes
    std::string input;                // the first pass's input file name; empty: the source
  };
  const Case cases[] = {
      {"nothing done", {true, true, true}, {}, {"vsr", "vfi", "hdr"}, ""},
      {"vsr done", {true, true, true}, {"vsr"}, {"vfi", "hdr"}, "vsr.mp4"},
      {"vsr and vfi done", {true, true, true}, {"vsr", "vfi"}, {"hdr"}, "vfi.mp4"},
      {"vsr done, no vfi", {true, false, true}, {"vsr"}, {"hdr"}, "vsr.mp4"},
      {"all done", {true, true, true}, {"vsr", "vfi", "hdr"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewLog();
    auto saved = Task(c.stages);
    rapidjson::Document doc;
    rapidjson::Value value = saved->Serialize(doc);
    auto& allocator = doc.GetAllocator();
    const std::string own = TempDir(saved);
    fs::create_directories(own);
    for (const std::string& stage : c.done) {
      const std::string file = own + stage + ".mp4";
      fs::copy_file(log_->sourceFile, file);
      value["ProcessState"].AddMember(rapidjson::Value(stage.c_str(), allocator), rapidjson::Value(true), allocator);
      value["ProcessedFiles"].AddMember(rapidjson::Value(stage.c_str(), allocator),
                                        rapidjson::Value(file.c_str(), allocator), allocator);
      value["ExportFilePath"].SetString(file.c_str(), allocator);
    }
    value.RemoveMember("TaskAttribute");
    auto task = std::make_shared<EnhanceTask>();
    try {
      task->Unserialize(value);
    } catch (const BVException&) {
      // Only the attribute is missing; it is given below.
    }
    ASSERT_EQ(task->GetUuid(), saved->GetUuid());
    task->GetAttribute() = saved->GetAttribute();
    EventRecorder events;
    events.Attach(task);
    task->Queue();
    task->Start();
    EXPECT_EQ(task->GetState(), TASK_FINISHED) << (events.Errors().empty() ? "" : events.Errors().front().second);
    EXPECT_EQ(log_->passes, c.passes);
    if (!c.input.empty()) {
      ASSERT_FALSE(log_->targets.empty());
      EXPECT_EQ(log_->targets.front()->resource->GetFullPath(), own + c.input);
    }
    const std::string output = folder_.Path() + "/out/result.mp4";
    EXPECT_TRUE(fs::exists(output));
    fs::remove(output);
  }
}

namespace {

// A run keeps the folder its task was given while results can be written there (a missing one
// under a writable folder is made at the move). Only a folder it cannot use asks where to go
// instead; the task notes the replacement, and an empty answer keeps its folder.
TEST_F(RunTest, ARunAsksForAnotherOutputFolderOnlyWhenItsOwnCannotBeUsed) {
  std::ofstream(folder_.Path() + "/file") << "a file of the user";
  const std::string chosen = folder_.Path() + "/chosen";
  struct Case {
    const char* name;
    std::string own;
    std::string answer;
    bool asked;
    std::string output;  // the result's folder; empty: the run fails
  };
  const Case cases[] = {
      {"usable", folder_.Path() + "/out", chosen, false, folder_.Path() + "/out"},
      {"to be made", folder_.Path() + "/new/out", chosen, false, folder_.Path() + "/new/out"},
      {"a file", folder_.Path() + "/file", chosen, true, chosen},
      {"under a file", folder_.Path() + "/file/out", chosen, true, chosen},
      {"relative", "out", chosen, true, chosen},
      {"no other", folder_.Path() + "/file", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    EnhanceTask::SetExportFolderCallback([&](const TaskAttribute& attribute) {
      asked.push_back(attribute.exportPath);
      return c.answer;
    });
    auto task = MakeTask(MakeAttribute(Media("/media/clip.mp4"), {}, c.own));
    task->Start();
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.own} : std::vector<std::string>{});
    if (c.output.empty()) {
      EXPECT_EQ(task->GetState(), TASK_ERROR);
      EXPECT_EQ(task->GetReplacedExportFolder(), "");
      continue;
    }
    ASSERT_EQ(task->GetState(), TASK_FINISHED);
    EXPECT_EQ(task->GetExportFilePath(), c.output + "/result.mp4");
    EXPECT_EQ(task->GetReplacedExportFolder(), c.asked ? c.output : "");
    fs::remove(c.output + "/result.mp4");
  }
}

// Where the source of a cut file ran out is kept with the task, for the length of its result.
TEST_F(RunTest, TheFirstPassKeepsWhereACutSourceEnded) {
  log_->scripts["vsr"].sourceEndMs = 4000;
  log_->scripts["vfi"].sourceEndMs = -1;
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  EXPECT_LT(task->GetSourceEndMs(), 0);
  task->Start();
  ASSERT_EQ(task->GetState(), TASK_FINISHED);
  EXPECT_EQ(task->GetSourceEndMs(), 4000) << "the second pass reads the first one's file, not the source";
  rapidjson::Document doc;
  rapidjson::Value saved = task->Serialize(doc);
  EnhanceTask restored;
  restored.Unserialize(saved);
  EXPECT_EQ(restored.GetSourceEndMs(), 4000);
}

// What a new start keeps: the stages done whole, and of the unfinished one the groups of
// pictures its segment cache holds, on the source's timeline and as a share of the job.
TEST_F(RunTest, TheResumePointIsWhatTheKeptFilesHold) {
  log_->scripts["vfi"].waitForStop = true;
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  task->GetAttribute().start = TimeKey(1000.0);
  task->GetAttribute().end = TimeKey(11000.0);
  StopDuringPass(task, 2, false);
  ASSERT_EQ(task->GetState(), TASK_STOPPED);
  const EnhanceResumePoint nothing = task->ComputeResumePoint();
  EXPECT_EQ(nothing.stage, "vfi");
  EXPECT_EQ(nothing.stagesDone, 1);
  EXPECT_DOUBLE_EQ(nothing.sourceMs, 1000);
  EXPECT_DOUBLE_EQ(nothing.keptFraction, 0.5);

  // The unfinished pass's cache as a kill leaves it: whole groups up to 2600 ms of its output.
  const std::string output = task->GetProcessedFiles().at("vfi");
  {
    MultiSegmentContext cache;
    ASSERT_TRUE(cache.Open(output, MultiSegmentContext::WRITE, segtest::ShortSegments()));
    ASSERT_TRUE(segtest::WriteStreams(cache, 0, 2700));
  }
  auto contents = [&] {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(SegmentFolderPath(output)))
      if (entry.is_regular_file()) files[entry.path().string()] = entry.file_size();
    return files;
  };
  const auto before = contents();
  const EnhanceResumePoint kept = task->ComputeResumePoint();
  EXPECT_EQ(kept.stage, "vfi");
  EXPECT_DOUBLE_EQ(kept.sourceMs, 3600);
  EXPECT_NEAR(kept.keptFraction, 0.5 + 0.5 * 2600 / 10000, 1e-9);
  EXPECT_EQ(contents(), before) << "reading the cache changes nothing in it";
}

// The window reads where a stopped task goes on from the task's own copy, which the run reads on
// its thread before it shows the task stopped. A task changed since is read anew on the asking
// thread, but never while a run holds the task (it writes what the reading reads).
TEST_F(RunTest, TheResumePointIsReadByTheRunBeforeTheTaskShowsStopped) {
  log_->scripts["vfi"].waitForStop = true;
  EventRecorder events;
  auto task = Task({true, true, false});
  events.Attach(task);
  struct Probe {
    EnhanceTask* task = nullptr;
    int stopped = 0;
    bool known = false;
    EnhanceResumePoint point;
  } probe;
  probe.task = task.get();
  // Called on the run's thread as the state changes, while the run still holds the task.
  events.Sender()->Add(
      [](void* data, std::shared_ptr<EventParams> params) {
        auto* p = static_cast<Probe*>(data);
        auto state = std::dynamic_pointer_cast<TaskStateParams>(params);
        if (!state || state->state != TASK_STOPPED) return;
        ++p->stopped;
        p->known = p->task->GetResumePoint(p->point);
      },
      &probe, "probe");
  StopDuringPass(task, 2, false);
  ASSERT_EQ(task->GetState(), TASK_STOPPED);
  ASSERT_EQ(probe.stopped, 1);
  ASSERT_TRUE(probe.known) << "read before the task showed stopped";
  EXPECT_EQ(probe.point.stage, "vfi");
  EXPECT_EQ(probe.point.stagesDone, 1);
  EXPECT_DOUBLE_EQ(probe.point.keptFraction, 0.5);

  // A new range: read again, here, while no run holds the task. (Detached meanwhile: a listed
  // task would ask for new thumbnails.)
  task->ClearEventTargets();
  TaskAttribute later(task->GetAttribute());
  later.start = TimeKey(1000.0);
  task->UpdateAttribute(later);
  EnhanceResumePoint point;
  ASSERT_TRUE(task->GetResumePoint(point));
  EXPECT_DOUBLE_EQ(point.sourceMs, 1000);

  // Changed again and started: unknown while the run holds the task, the run's own once it stops.
  later.start = TimeKey(2000.0);
  task->UpdateAttribute(later);
  events.Attach(task);
  probe.stopped = 0;
  std::thread run([&] { task->Start(); });
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> guard(log_->mutex);
    return log_->passes.size() == 3;
  }));
  EXPECT_FALSE(task->GetResumePoint(point)) << "read while the run writes what it reads";
  task->Stop(false);
  run.join();
  ASSERT_EQ(probe.stopped, 1);
  ASSERT_TRUE(task->GetResumePoint(point));
  EXPECT_EQ(point.stage, "vfi");
  EXPECT_DOUBLE_EQ(point.sourceMs, 2000);
}

}  // namespace
