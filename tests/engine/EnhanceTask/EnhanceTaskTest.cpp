/*
 * Drives an enhancement task through state changes, model download answers, temp folder paths and
 * a JSON round trip, and checks what it stores and what it sends. The state tests bring a task to
 * a starting state, attach an EventRecorder and only then act, so the recorder sees nothing of the
 * setup. The JSON tests serialize a task, damage the tree by hand and read it into a fresh task,
 * where a refusal is a BVException. The common export path is static state shared between tasks,
 * so the tests that set it reset it before and after. The last test also installs signal handlers,
 * so that a crash names the value being read.
 */
#include "EnhanceTask/EnhanceTask.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Attribute/BlockAttribute/Block.h"
#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Encoder/EncoderEnums.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "TaskFixtures.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;
namespace fs = std::filesystem;

// A task brought to state `from` through its own operations.
std::shared_ptr<EnhanceTask> TaskIn(EnhanceTaskState from) {
  auto task = std::make_shared<EnhanceTask>();
  // A new task is already unstarted, so that state needs no call. The other states are set
  // directly from there, without passing through the states a real run would visit.
  if (from != TASK_UNSTARTED) task->SetState(from);
  return task;
}

// Runs one operation per row on a fresh task. A refused operation must leave the state alone and
// stay silent: queueing a processing task keeps TASK_PROCESSING with 0 events, while stopping it
// gives TASK_STOPPING with 1.
TEST(EnhanceTaskTest, StateOperationsFollowTheTable) {
  struct Case {
    EnhanceTaskState from;
    const char* operation;
    EnhanceTaskState to;
    int events;  // TaskStateParams sent (each also calls the change callback)
  };
  // A stop has two outcomes: a queued task is stopped at once, while one that is processing or
  // moving its output first goes to TASK_STOPPING. From there TASK_QUEUED is refused and
  // TASK_STOPPED is accepted. Setting the state a task already has sends nothing.
  const Case cases[] = {
      {TASK_UNSTARTED, "stop", TASK_UNSTARTED, 0},   {TASK_QUEUED, "stop", TASK_STOPPED, 1},
      {TASK_PROCESSING, "stop", TASK_STOPPING, 1},   {TASK_MOVING_OUTPUT, "stop", TASK_STOPPING, 1},
      {TASK_ERROR, "stop", TASK_ERROR, 0},           {TASK_FINISHED, "stop", TASK_FINISHED, 0},
      {TASK_UNSTARTED, "queue", TASK_QUEUED, 1},     {TASK_STOPPED, "queue", TASK_QUEUED, 1},
      {TASK_ERROR, "queue", TASK_QUEUED, 1},         {TASK_PAUSED, "queue", TASK_QUEUED, 1},
      {TASK_PROCESSING, "queue", TASK_PROCESSING, 0}, {TASK_FINISHED, "queue", TASK_FINISHED, 0},
      {TASK_STOPPING, "queue", TASK_STOPPING, 0},    {TASK_PROCESSING, "pause", TASK_PAUSED, 1},
      {TASK_QUEUED, "same", TASK_QUEUED, 0},         {TASK_FINISHED, "set 4", TASK_FINISHED, 0},
      {TASK_STOPPING, "set 1", TASK_STOPPING, 0},    {TASK_STOPPING, "set 6", TASK_STOPPED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.operation);
    auto task = TaskIn(c.from);
    EventRecorder events;
    int changes = 0;
    events.Attach(task, [&changes] { ++changes; });
    // The operation names are matched as text, so a new name in the table needs its own branch
    // here; without one, the row would run no operation at all.
    const std::string op = c.operation;
    if (op == "stop") task->Stop(true);
    if (op == "queue") task->Queue();
    if (op == "pause") task->Pause();
    if (op == "same") task->SetState(c.from);
    if (op == "set 4") task->SetState(TASK_PROCESSING);
    if (op == "set 1") task->SetState(TASK_QUEUED);
    if (op == "set 6") task->SetState(TASK_STOPPED);
    EXPECT_EQ(task->GetState(), c.to);
    EXPECT_EQ(static_cast<int>(events.States().size()), c.events);
    EXPECT_EQ(changes, c.events);
    // The last event is looked at only in rows that expect one, since a silent row has no last
    // element to read.
    if (c.events) { EXPECT_EQ(events.States().back(), c.to) << "the payload carries the stored state"; }
  }
}

// The first Queue comes while the task is still stopping and is dropped, not remembered: the state
// stays TASK_STOPPING. Once the run has reported TASK_STOPPED, a second Queue is needed to get
// TASK_QUEUED, and it also clears the stop, as IsStopped shows.
TEST(EnhanceTaskTest, QueueAfterAStopWaitsForTheRunToSettle) {
  auto task = TaskIn(TASK_PROCESSING);
  task->Stop(true);
  task->Queue();
  EXPECT_EQ(task->GetState(), TASK_STOPPING);
  task->SetState(TASK_STOPPED);
  task->Queue();
  EXPECT_EQ(task->GetState(), TASK_QUEUED);
  EXPECT_FALSE(task->IsStopped());
}

TEST(EnhanceTaskTest, AFailedModelAnswerSetsItsCodeAndAStopAnswersUserCanceled) {
  struct Case {
    bool downloading;
    int reason;
    int code;
  };
  // The code depends on the reason and on whether a download was under way: reason 1 gives 8
  // during a download but 10 without one. While downloading, reasons 2 and 5 give 9 and 7.
  for (const Case& c : {Case{true, 1, 8}, Case{true, 2, 9}, Case{true, 5, 7}, Case{false, 1, 10}}) {
    SCOPED_TRACE(c.code);
    auto task = TaskIn(TASK_PROCESSING);
    EventRecorder events(false);
    events.Attach(task);
    // The finishing call has no downloading argument, so the flag has to reach the task through
    // this progress report first.
    task->SetModelDownloadProgress(1, 2, c.downloading, "model");
    task->SetModelDownloadFinished(false, "broken", {}, c.reason);
    EXPECT_EQ(task->GetErrorCode(), c.code);
    EXPECT_EQ(task->GetState(), TASK_ERROR);
    // Fatal on purpose, because front() on the next line needs an element. Exactly one error is
    // expected, carrying both the code and the text of the failed answer.
    ASSERT_EQ(events.Errors().size(), 1u);
    EXPECT_EQ(events.Errors().front(), std::make_pair(c.code, std::string("broken")));
  }
  // The same failed answer with reason 1, now after a stop: the error code stays 0 and the task
  // remains in TASK_STOPPING instead of moving to TASK_ERROR.
  auto stopped = TaskIn(TASK_PROCESSING);
  stopped->Stop(false);
  stopped->SetModelDownloadFinished(false, "broken", {}, 1);
  EXPECT_EQ(stopped->GetErrorCode(), 0) << "an answer during a stop is never an error";
  EXPECT_EQ(stopped->GetState(), TASK_STOPPING);
}

TEST(EnhanceTaskTest, OutputPathsOfAnUnfinishedTask) {
  TempFolder folder;
  auto task = std::make_shared<EnhanceTask>();
  rapidjson::Document doc;
  // Through the saved form: the export file path of an unfinished task.
  EnhanceTask::ResetCommonExportPath();
  // Both bases used in this test are set right after a reset, so neither check depends on a path
  // left by an earlier one.
  EnhanceTask::SetCommonExportPath(folder.Path());
  const std::string dir = EnhanceTask::TempDirFor(task->GetUuid());
  EXPECT_EQ(dir, folder.Path() + "/ZentiqVideoTemp/" + task->GetUuid() + "/");
  // An id becomes a folder name below the base, so one made of parent steps would lead out of it.
  // The answer is an empty string rather than a path.
  EXPECT_EQ(EnhanceTask::TempDirFor("../.."), "");
  EnhanceTask::ResetCommonExportPath();
  EnhanceTask::SetCommonExportPath("relative");
  EXPECT_EQ(EnhanceTask::TempDirFor(task->GetUuid()), "") << "a relative base is never used";
  EnhanceTask::ResetCommonExportPath();
}

// EXPECT_STREQ tells a null pointer from an empty string, so codes without a text, such as 8 and
// 31, must still return "" and not null.
TEST(EnhanceTaskTest, ErrorTextsCoverTheCodes) {
  EXPECT_STREQ(EnhanceTaskErrorText(0), "No Error");
  EXPECT_STREQ(EnhanceTaskErrorText(8), "");
  EXPECT_STREQ(EnhanceTaskErrorText(24), "Failed to move temporary file to output directory");
  EXPECT_STREQ(EnhanceTaskErrorText(30), "No process enabled");
  EXPECT_STREQ(EnhanceTaskErrorText(31), "");
}

// Saved tasks over a media file the application data's library holds. Reading a block attribute
// back makes the default AI effects, which need the model catalogue; the tests that need no
// attribute drop "TaskAttribute", whose absence is reported last, after every other member was read.
class TaskJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnhanceTask::ResetCommonExportPath();
    EnhanceTask::SetCommonExportPath(folder_.Path() + "/common");
    // One path per test: the library keeps the first resource registered for a file.
    path_ = std::string("/media/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mp4";
    resource_ = Media(path_);
  }
  // Without this, the static base would go on naming this test's folder in whatever test runs
  // next.
  void TearDown() override { EnhanceTask::ResetCommonExportPath(); }

  TaskAttribute Attribute() {
    // 10.1 has no exact binary form: passed through single precision it would come back as about
    // 10.1000004, so exact comparisons on it notice a loss of digits.
    TaskAttribute attribute = MakeAttribute(resource_, {}, "/out");
    attribute.exportFile = "clip";
    attribute.start = 10.1;
    attribute.end = 10.1;
    return attribute;
  }
  // Reads value into task; true when only the attribute was missing.
  static bool ReadAllButAttribute(EnhanceTask& task, rapidjson::Value& value) {
    // This changes the caller's tree for good, so a caller that needs the attribute again must
    // pass a copy. The members read before the exception stay in the task, which is what the
    // callers then inspect.
    value.RemoveMember("TaskAttribute");
    try {
      task.Unserialize(value);
    } catch (const BVException& e) {
      // The whole message is compared, so a refusal for another reason gives false, as does a read
      // that ends without an exception.
      return e.Message() == "<TaskAttribute> not found in json";
    }
    return false;
  }

  TempFolder folder_;
  std::string path_;
  std::shared_ptr<MediaResource> resource_;
};

TEST_F(TaskJsonTest, ATaskIsWrittenWithItsKeysInOrderAndItsStateMappedOnRead) {
  auto task = MakeTask(Attribute());
  rapidjson::Document doc;
  // The tree's memory comes from the document's allocator, so doc has to outlive value; declaring
  // it first ensures that.
  rapidjson::Value value = task->Serialize(doc);
  std::vector<std::string> keys;
  for (const auto& m : value.GetObject()) keys.push_back(m.name.GetString());
  // Vectors are compared, not sets, so a renamed, added or moved key fails the test. The names are
  // checked letter by letter as they stand in saved files.
  EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "ProcessState", "LastTempFileName", "TempDir", "ExportFilePath",
                                            "AidioEncoded", "ProcessedFiles", "TaskAttribute", "CurrentState",
                                            "Progress", "Error", "PartialUpdated", "OutputAwaitingMove"}));
  std::vector<std::string> attributeKeys;
  for (const auto& m : value["TaskAttribute"].GetObject()) attributeKeys.push_back(m.name.GetString());
  EXPECT_EQ(attributeKeys, (std::vector<std::string>{"ResourcePath", "Start", "End", "ExportPath", "ExportFile",
                                                     "ModelName", "EncoderConfig", "BlockAttr"}));
  EXPECT_EQ(std::string(value["TaskAttribute"]["ResourcePath"].GetString()), path_);

  // Left is the number in the saved text, right the state after reading. No row comes back queued
  // or processing, since nothing is running after a restore: a saved 4 becomes TASK_STOPPED. A
  // number outside the known ones, such as 42, falls back to TASK_UNSTARTED instead of being
  // refused.
  const std::pair<int, EnhanceTaskState> mapping[] = {
      {0, TASK_UNSTARTED}, {1, TASK_UNSTARTED}, {2, TASK_STOPPED},   {4, TASK_STOPPED},   {5, TASK_STOPPED},
      {6, TASK_STOPPED},   {7, TASK_ERROR},     {8, TASK_UNSTARTED}, {9, TASK_UNSTARTED}, {10, TASK_UNSTARTED},
      {11, TASK_STOPPED},  {42, TASK_UNSTARTED},
  };
  for (const auto& [saved, restored] : mapping) {
    SCOPED_TRACE(saved);
    rapidjson::Document copyDoc;
    // A deep copy for each row, because the read below removes "TaskAttribute" from the tree it is
    // given.
    rapidjson::Value copy(value, copyDoc.GetAllocator());
    copy["CurrentState"].SetInt(saved);
    EnhanceTask read;
    ASSERT_TRUE(ReadAllButAttribute(read, copy));
    EXPECT_EQ(read.GetState(), restored);
    EXPECT_EQ(read.GetUuid(), task->GetUuid());
  }
}

// A restored task cuts where the saved one would have: its start and end come back as they were
// written, through the saved text too. The end of a 23.976 fps clip's video (767 frames:
// 31990.291666... ms) is one single precision would move by about a microsecond, and a resumed
// pass would then end its sound a sample away from the uninterrupted one.
TEST_F(TaskJsonTest, TheAttributeKeepsItsStartAndEndAsWritten) {
  const std::pair<double, double> ranges[] = {{10.1, 10.1}, {0.0, 767 * 1001.0 / 24.0}, {1234.5678901234, 80000.0}};
  for (const auto& [start, end] : ranges) {
    SCOPED_TRACE(std::to_string(start) + " to " + std::to_string(end));
    TaskAttribute attribute = Attribute();
    attribute.start = start;
    attribute.end = end;
    rapidjson::Document doc;
    rapidjson::Value value = attribute.Serialize(doc);
    // With the block attribute gone the read ends in an exception, but only after the members
    // checked below were filled in. This keeps the model catalogue out of the test.
    value.RemoveMember("BlockAttr");
    rapidjson::Document saved;
    saved.Parse(CompactJsonText(value).c_str());
    ASSERT_FALSE(saved.HasParseError());
    TaskAttribute read;
    EXPECT_THROW(read.Unserialize(saved), BVException);
    EXPECT_EQ(read.resource, resource_) << "found again through the library";
    // EXPECT_EQ on doubles allows no tolerance, so the text must carry enough digits to give back
    // the very same value. 1234.5678901234 has 14 significant digits, about twice what single
    // precision holds.
    EXPECT_EQ(read.start.Value(), start);
    EXPECT_EQ(read.end.Value(), end);
    EXPECT_EQ(read.exportFile, "clip");
  }
}

TEST_F(TaskJsonTest, RefusedRestoresNameWhatIsMissing) {
  auto task = MakeTask(Attribute());
  // A row makes one change to a sound tree and gives the full message expected for it. The change
  // also receives the document, because new strings and arrays need its allocator.
  struct Case {
    const char* name;
    std::function<void(rapidjson::Value&, rapidjson::Document&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"no uuid", [](auto& v, auto&) { v.RemoveMember("uuid"); }, "<uuid> not found in json"},
      {"no attribute", [](auto& v, auto&) { v.RemoveMember("TaskAttribute"); }, "<TaskAttribute> not found in json"},
      {"no start", [](auto& v, auto&) { v["TaskAttribute"].RemoveMember("Start"); }, "<Start> not found in json"},
      {"no block", [](auto& v, auto&) { v["TaskAttribute"].RemoveMember("BlockAttr"); }, "<BlockAttr> not found in json"},
      {"unknown media",
       [](auto& v, auto& d) { v["TaskAttribute"]["ResourcePath"].SetString("/nowhere.mp4", d.GetAllocator()); },
       "Can't find resource by path:</nowhere.mp4>"},
      {"uuid leaving the folder", [](auto& v, auto& d) { v["uuid"].SetString("../..", d.GetAllocator()); },
       "<uuid> is not a valid id: ../.."},
      // Numbers the decoder and the encoders would take as they are.
      {"an end no video has", [](auto& v, auto&) { v["TaskAttribute"]["End"].SetDouble(-1e308); },
       "\"End\" is -1e+308, which is no time in a video"},
      {"a frame rate of one frame per zero seconds",
       [](auto& v, auto& d) {
         // Numerator first, then denominator, so the message shows 1/0. The assignment below moves
         // the array into the tree and leaves rate null.
         rapidjson::Value rate(rapidjson::kArrayType);
         rate.PushBack(1, d.GetAllocator()).PushBack(0, d.GetAllocator());
         v["TaskAttribute"]["EncoderConfig"]["Framerate"] = rate;
       },
       "the export settings it is not in the form Zentiq writes (\"Framerate\" is 1/0, not from 0 to 1000)"},
      {"a crop of negative width", [](auto& v, auto&) { v["TaskAttribute"]["EncoderConfig"]["video"]["CropW"].SetInt(-1920); },
       "the export settings it is not in the form Zentiq writes (\"CropW\" of \"video\" is -1920, not from 0 to 65536)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rapidjson::Document doc;
    // Serialized anew for each row, so that the damage of one row does not reach the next.
    rapidjson::Value value = task->Serialize(doc);
    c.change(value, doc);
    EnhanceTask read;
    try {
      read.Unserialize(value);
      // Reached only when the damaged task was accepted. It records a failure without throwing, so
      // the remaining rows still run.
      ADD_FAILURE() << "restored";
    } catch (const BVException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(TaskJsonTest, SavedPathsOutsideTheTaskFolderAreDroppedAndTheirStageRunsAgain) {
  auto task = MakeTask(Attribute());
  rapidjson::Document doc;
  rapidjson::Value value = task->Serialize(doc);
  auto& allocator = doc.GetAllocator();
  // Spelled out by hand from the base that SetUp set, so the check does not lean on TempDirFor,
  // the function that builds such paths.
  const std::string own = folder_.Path() + "/common/ZentiqVideoTemp/" + task->GetUuid() + "/";
  // Three outcomes are tried: a foreign TempDir is replaced by the task's own folder, a file name
  // with parent steps becomes empty, and an export path inside the folder is kept.
  value["TempDir"].SetString("/home/user", allocator);
  value["LastTempFileName"].SetString("../../etc/passwd", allocator);
  value["ExportFilePath"].SetString((own + "vfi.mp4").c_str(), allocator);
  value["ProcessState"].AddMember("vsr", true, allocator);
  value["ProcessState"].AddMember("vfi", true, allocator);
  value["ProcessedFiles"].AddMember("vsr", rapidjson::Value((own + "vsr.mp4").c_str(), allocator), allocator);
  // The file lies outside the task's folder, so its entry is dropped and the "vfi" flag goes from
  // true to false. "vsr" points inside and keeps both its file and its flag.
  value["ProcessedFiles"].AddMember("vfi", rapidjson::Value("/home/user/film.mp4", allocator), allocator);
  EnhanceTask read;
  ASSERT_TRUE(ReadAllButAttribute(read, value));
  EXPECT_EQ(read.GetTempDir(), own);
  EXPECT_EQ(read.GetLastTempFileName(), "");
  EXPECT_EQ(read.GetExportFilePath(), own + "vfi.mp4");
  EXPECT_EQ(read.GetProcessedFiles(), (std::map<std::string, std::string>{{"vsr", own + "vsr.mp4"}}));
  EXPECT_EQ(read.GetProcessState(), (std::map<std::string, bool>{{"vsr", true}, {"vfi", false}}));
}

TEST_F(TaskJsonTest, AttributesCompareWithoutExportFileAndBitrateButUpdatesTakeThem) {
  TaskAttribute a = Attribute();
  a.blockAttribute.reset();  // the test effects do not clone
  // Copy construction clones the encoder configuration, while the assignment below shares the
  // pointer. Only because of the clone can the bitrate of copy be changed further down without
  // changing a as well.
  TaskAttribute copy(a);
  EXPECT_NE(copy.encoderConfig, a.encoderConfig) << "a copy owns its configuration";
  TaskAttribute shallow;
  shallow = a;
  EXPECT_EQ(shallow.encoderConfig, a.encoderConfig);
  copy.exportFile = "other";
  copy.encoderConfig->SetBitrate(copy.encoderConfig->GetMaxBitrate());
  EXPECT_TRUE(TaskAttribute::IsEqual(a, copy));
  TaskAttribute otherStart(a);
  otherStart.start = 20.0;
  EXPECT_FALSE(TaskAttribute::IsEqual(a, otherStart));
  TaskAttribute otherModel(a);
  otherModel.modelName = a.modelName + " v2";
  EXPECT_FALSE(TaskAttribute::IsEqual(a, otherModel));
  TaskAttribute otherResource(a);
  otherResource.resource = VideoFile(64, 48);
  // Giving the other file the same path leaves object identity as the difference, which shows that
  // resources are compared by pointer and not by path.
  otherResource.resource->SetRelativePath(path_);
  EXPECT_FALSE(TaskAttribute::IsEqual(a, otherResource)) << "same path, another resource object";

  auto task = EnhanceTask::Create(a, nullptr);
  // IsEqual calls a and copy equal, so an update that returned early on equality would lose the
  // new export file name.
  task->UpdateAttribute(copy);
  EXPECT_EQ(task->GetAttribute().exportFile, "other") << "an edit of the export file alone is kept";
}

// Where a reader died, for the signal handler: the saved value it met in another kind.
char gSwappedValue[512];

// Keeps to write, strlen, signal and raise, because a crash may come in the middle of an
// allocation or of buffered output, where calling into those again could hang.
void SayWhereTheReaderDied(int signal) {
  const char lead[] = "\nthe saved task's reader died on a value of another kind at ";
  // The size minus one leaves out the terminating zero. The result is stored only because write's
  // return value should not be ignored; nothing can be done here if it fails.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, lead, sizeof lead - 1);
  written = ::write(STDERR_FILENO, gSwappedValue, std::strlen(gSwappedValue));
  written = ::write(STDERR_FILENO, "\n", 1);
  // With the default action back in place, raising the signal again ends the process as a crash,
  // so the run is still reported as one.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Every value of the path's node and below, in document order, each with its path.
void CollectValues(rapidjson::Value& value, const std::string& path,
                   std::vector<std::pair<std::string, rapidjson::Value*>>& values) {
  // A parent is listed before its children: {"a":[1]} gives "", "/a" and "/a/0". The same text
  // therefore gives the same index for the same value in each parse. The pointers hold only while
  // the document lives and the tree is not changed.
  values.emplace_back(path, &value);
  if (value.IsObject()) {
    for (auto& member : value.GetObject()) CollectValues(member.value, path + "/" + member.name.GetString(), values);
  } else if (value.IsArray()) {
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) CollectValues(value[i], path + "/" + std::to_string(i), values);
  }
}

// A damaged store may hold any kind of value where the writer put another: each value of a saved
// task the program writes (cropped, keyed, interpolated, brightened to HDR, at an average bitrate)
// is swapped in turn for one of another kind, and the task is read back or refused with an
// exception, never read as the kind it is not (RapidJSON asserts on that in this build; a Release
// build reads stray memory).
TEST_F(TaskJsonTest, EveryValueOfASavedTaskInAnotherKindIsReadOrRefused) {
  auto block = std::make_shared<Block>(resource_);
  TaskAttribute attribute(resource_);
  attribute.blockAttribute = block->GetBlockAttribute();
  attribute.encoderConfig = CreateEncoderConfig(false);
  attribute.exportPath = "/out";
  attribute.exportFile = "clip";
  attribute.start = TimeKey(100.0);
  attribute.end = TimeKey(400.0);
  auto cropper = block->GetEffect<SimpleCropper>();
  auto color = block->GetEffect<ColorEditor>();
  auto interpolation = block->GetEffect<IVideoFrameInterpolation>();
  auto hdr = block->GetEffect<IInverseTM>();
  // The calls below use these pointers directly, so a block lacking one of the effects has to end
  // the test here.
  ASSERT_TRUE(cropper && color && interpolation && hdr);
  cropper->GetEnableSetting()->SetValue(TimeKey(0.0), true);
  cropper->GetRectSetting()->SetValue(TimeKey(0.0), Rect2DInfo(PairF(0.25, 0.75), PairF(0.5, 0.5), 0.0));
  auto temperature = std::dynamic_pointer_cast<EffectSetting<ValueKey>>(color->FindSetting("temperature"));
  ASSERT_TRUE(temperature);
  temperature->SetKeyTime(TimeKey(0.0));
  temperature->SetKeyTime(TimeKey(300.0));
  temperature->SetValue(TimeKey(300.0), ValueKey(20.0));
  interpolation->SetEnabled(true);
  interpolation->SetTargetFps(Rational(50, 1));
  hdr->GetEnableSetting()->SetValue(TimeKey(0.0), true);
  hdr->GetStyleSetting()->SetValue(TimeKey(0.0), std::string("itm-bright"));
  attribute.encoderConfig->SetHDR(true);
  attribute.encoderConfig->SetBitrateMode(BITRATE_MODE_ABR);
  std::string text;
  {
    rapidjson::Document doc;
    rapidjson::Value saved = MakeTask(attribute)->Serialize(doc);
    // A new task has no entries in these two maps, so without these lines the swaps would reach
    // the empty containers but no flag or file name inside them.
    saved["ProcessState"].AddMember("vsr", true, doc.GetAllocator());
    saved["ProcessedFiles"].AddMember("vsr", "vsr.mp4", doc.GetAllocator());
    text = CompactJsonText(saved);
  }
  {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EnhanceTask read;
    // The control case: if the undamaged text were refused, the refusals counted in the loop would
    // say nothing about the swapped values.
    ASSERT_NO_THROW(read.Unserialize(doc)) << "the task as written";
  }

  // Of another kind: a number for a container, a container for a string, a boolean or nothing, a
  // fraction for an integer and a string for a fraction.
  auto swapFor = [](const rapidjson::Value& value) {
    if (value.IsObject()) return "7";
    if (value.IsArray()) return "{\"0\":7}";
    // Has to come before IsNumber, which is true for integers too. So 7 is swapped for 0.5, while
    // 0.5 is swapped for the string "x".
    if (value.IsInt() || value.IsInt64() || value.IsUint64()) return "0.5";
    if (value.IsNumber()) return "\"x\"";
    return "[7]";
  };
  // This parse is never altered: it supplies the paths and the original kinds, while the swaps are
  // made in separate parses.
  rapidjson::Document order;
  order.Parse(text.c_str());
  std::vector<std::pair<std::string, rapidjson::Value*>> values;
  CollectValues(order, "", values);
  ASSERT_GT(values.size(), 500u) << "the saved task lost its effects";
  // The previous handlers are kept and put back after the loop, so a crash elsewhere is not blamed
  // on a saved value.
  auto abort = std::signal(SIGABRT, SayWhereTheReaderDied);
  auto segv = std::signal(SIGSEGV, SayWhereTheReaderDied);
  int refused = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const char* swap = swapFor(*values[i].second);
    // Written before the read, since the handler can only print what is already there. snprintf
    // cuts a long path to the buffer and still terminates it, which strlen in the handler relies
    // on. The root has an empty path and is shown as "/".
    std::snprintf(gSwappedValue, sizeof gSwappedValue, "%s (%s)", i == 0 ? "/" : values[i].first.c_str(), swap);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    std::vector<std::pair<std::string, rapidjson::Value*>> own;
    // Same text, same order, so own[i] is the counterpart of values[i]. A fresh parse for each
    // swap keeps exactly one value wrong at a time.
    CollectValues(doc, "", own);
    rapidjson::Document other;
    other.Parse(swap);
    // A deep copy into doc's allocator, so the tree does not depend on other. For i = 0 the target
    // is the document itself, which becomes the number 7. Pointers in own to anything below the
    // replaced value are stale from here on and are not used.
    own[i].second->CopyFrom(other, doc.GetAllocator());
    EnhanceTask read;
    try {
      read.Unserialize(doc);
    } catch (const std::exception&) {
      // A read that succeeds is fine too and is simply not counted; what must not happen is a
      // crash.
      ++refused;
    }
  }
  std::signal(SIGABRT, abort);
  std::signal(SIGSEGV, segv);
  // The whole and its main members cannot be of another kind.
  EXPECT_GE(refused, 5);
}

}  // namespace
