#include "EnhanceTask/EnhanceTaskManager.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>

#include "EnhanceTask/EnhanceTask.h"
#include "TaskFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;
namespace fs = std::filesystem;

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = StartTestRuns(folder_.Path(), MediaFixture("h264.mp4"));
    EnhanceTaskManager::SetRemovalPauseMs(10);
    EnhanceTask::SetCallbacks([] { return HwEncoderCapMap(); }, {},
                              [](std::shared_ptr<Block>, PairF) { return std::string("result"); });
    manager_ = std::make_shared<EnhanceTaskManager>([this] { ++changes_; });
    events_.ListenTo(*manager_);
  }
  void TearDown() override {
    manager_.reset();
    EndTestRuns();
    EnhanceTaskManager::SetRemovalPauseMs(1000);
  }

  // A task over its own media, so no two are equal.
  std::shared_ptr<EnhanceTask> NewTask(Stages stages = {}) {
    static int count = 0;
    return MakeTask(MakeAttribute(Media("/media/m" + std::to_string(++count) + ".mp4"), stages,
                                  folder_.Path() + "/out"));
  }

  TempFolder folder_;
  std::shared_ptr<ExporterLog> log_;
  std::atomic<int> changes_{0};
  EventRecorder events_;
  std::shared_ptr<EnhanceTaskManager> manager_;
};

TEST_F(ManagerTest, TheListHoldsAtMostAThousandTasksNewestFirst) {
  TaskList many;
  for (int i = 0; i < 998; ++i) many.push_back(std::make_shared<EnhanceTask>());
  EXPECT_EQ(manager_->AddTasks(many, false, true).size(), 998u);
  EXPECT_FALSE(manager_->CheckAddTaskReachLimitation({}));
  TaskList three{NewTask(), NewTask(), NewTask()};
  TaskList admitted = manager_->AddTasks(three, false, false);
  EXPECT_EQ(admitted, (TaskList{three[0], three[1]}));
  EXPECT_TRUE(manager_->CheckAddTaskReachLimitation({}));
  EXPECT_EQ(events_.Changes().back(), std::make_pair(0, size_t(2)));
  EXPECT_EQ(manager_->GetTaskPosition(three[1]), 0) << "newest first";
  EXPECT_EQ(manager_->GetTaskPosition(three[2]), -1);
  const size_t before = events_.Changes().size();
  EXPECT_TRUE(manager_->AddTasks({NewTask()}, false, false).empty());
  EXPECT_EQ(events_.Changes().size(), before) << "a full list refuses silently";
}

// What an add left out because the list was full, for the window to tell: the tasks refused as
// duplicates (plain add: equal to a listed task; AutoStart: of a listed task's file) are skipped
// on purpose and not counted, wherever they stand. A task of a listed file with other settings
// is no duplicate of a plain add.
TEST_F(ManagerTest, AnAddCountsWhatTheFullListLeftOutButNotDuplicates) {
  for (bool autoStart : {false, true}) {
    SCOPED_TRACE(autoStart ? "AddTasksAutoStart" : "AddTasks");
    auto manager = std::make_shared<EnhanceTaskManager>(std::function<void()>());
    auto listed = NewTask();
    TaskList many{listed};
    for (int i = 0; i < 997; ++i) many.push_back(std::make_shared<EnhanceTask>());
    manager->AddTasks(many, false, true);
    auto equal = [&] { return MakeTask(listed->GetAttribute()); };
    auto otherRange = [&] {
      TaskAttribute attribute(listed->GetAttribute());
      attribute.start = TimeKey(500.0);
      return MakeTask(attribute);
    };
    const TaskList offered{otherRange(), equal(), NewTask(), NewTask(), NewTask(), equal(), NewTask()};
    size_t overLimit = 99;
    bool start = false;
    const TaskList added = autoStart ? manager->AddTasksAutoStart(offered, start, &overLimit)
                                     : manager->AddTasks(offered, false, false, &overLimit);
    EXPECT_EQ(manager->GetTasks().size(), 1000u);
    if (autoStart) {
      EXPECT_EQ(added, (TaskList{offered[3], offered[2]}));
      EXPECT_EQ(overLimit, 2u);
    } else {
      EXPECT_EQ(added, (TaskList{offered[0], offered[2]}));
      EXPECT_EQ(overLimit, 3u);
    }
    EXPECT_EQ(offered[4]->GetState(), TASK_UNSTARTED);
  }
}

TEST_F(ManagerTest, DuplicatesAreRefusedUnlessForced) {
  auto first = NewTask();
  manager_->AddTasks({first}, false, false);
  auto same = MakeTask(first->GetAttribute());
  EXPECT_TRUE(manager_->AddTasks({same}, false, false).empty());
  auto exists = std::dynamic_pointer_cast<TaskAlreadyExistEvent>(events_.ChangeEvents().back());
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->tasks, TaskList{first});
  EXPECT_EQ(exists->refusedTasks, TaskList{same});
  auto again = MakeTask(first->GetAttribute());
  const size_t before = events_.Changes().size();
  EXPECT_TRUE(manager_->AddTasks({same, again}, false, false).empty());
  EXPECT_EQ(events_.Changes().size(), before) << "refusals in a batch are silent";
  EXPECT_EQ(manager_->AddTasks({same, again}, false, true).size(), 2u);
}

TEST_F(ManagerTest, AutoStartInsertsInGivenOrderBeforeAnnouncing) {
  auto a = NewTask();
  auto b = NewTask();
  std::vector<int64_t> positionsSeen;
  struct Probe {
    EnhanceTaskManager* manager;
    std::shared_ptr<EnhanceTask> task;
    std::vector<int64_t>* seen;
  } probe{manager_.get(), a, &positionsSeen};
  // The position a listener asks for on the "added" event (without calling back synchronously
  // into the list's mutex holders: the event is sent with no list lock held).
  manager_->AddTaskChangeListener(&probe, [](void* data, std::shared_ptr<EventParams> params) {
    auto* p = static_cast<Probe*>(data);
    auto change = std::dynamic_pointer_cast<TaskChangeEvent>(params);
    if (change && change->kind == 0) p->seen->push_back(p->manager->GetTaskPosition(p->task));
  });
  bool autoStart = false;
  TaskList result = manager_->AddTasksAutoStart({a, b}, autoStart);
  EXPECT_EQ(result, (TaskList{b, a}));
  EXPECT_EQ(manager_->GetTasks(), (TaskList{a, b}));
  EXPECT_EQ(positionsSeen, std::vector<int64_t>{0}) << "the tasks are listed when announced";
  EXPECT_EQ(a->GetState(), TASK_UNSTARTED);
}

TEST_F(ManagerTest, MoveTaskTakesOnlyAReorderingOfTheList) {
  auto a = NewTask();
  auto b = NewTask();
  auto c = NewTask();
  manager_->AddTasks({a, b, c}, false, false);  // list c, b, a
  manager_->MoveTask(nullptr, {a, b});
  EXPECT_EQ(manager_->GetTasks(), (TaskList{c, b, a})) << "a left-out task would vanish";
  manager_->MoveTask(nullptr, {a, b, NewTask()});
  EXPECT_EQ(manager_->GetTasks(), (TaskList{c, b, a}));
  manager_->MoveTask(nullptr, {a, c, b});
  EXPECT_EQ(manager_->GetTasks(), (TaskList{a, c, b}));
  EXPECT_EQ(events_.Changes().back(), std::make_pair(2, size_t(3)));
}

TEST_F(ManagerTest, QueuedTasksRunOneAtATimeNewestFirst) {
  log_->scripts["null"].fractions = {0.1, 0.5, 0.9};
  auto a = NewTask();
  auto b = NewTask();
  // Paused before the first add starts the Enhance thread, so its first scan comes after the
  // resume and sees both queued. A pause taken later can fall inside a scan that has seen only
  // a queued, and a resume before that cycle checks the pause lets it start a first.
  manager_->Pause();
  manager_->AddTasks({a}, false, false);
  manager_->AddTasks({b}, false, false);
  manager_->StartTasks({a, b});
  manager_->Resume();
  ASSERT_TRUE(Eventually([&] { return a->IsFinished() && b->IsFinished(); }));
  EXPECT_EQ(manager_->GetRunningTaskId(), a->GetUuid()) << "b, added last, ran first";
  EXPECT_EQ(log_->PassCount(), 2u);
  EXPECT_GE(events_.ManagerStates(), 2);
}

TEST_F(ManagerTest, PauseHoldsTheQueueUntilResume) {
  auto a = NewTask();
  manager_->Pause();
  manager_->AddTasks({a}, false, false);
  manager_->StartTask(a);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(a->GetState(), TASK_QUEUED);
  manager_->Resume();
  EXPECT_TRUE(Eventually([&] { return a->IsFinished(); }));
}

TEST_F(ManagerTest, EachCycleReportsWhetherItPickedATaskAndWhetherAnyIsUnfinished) {
  auto a = NewTask();
  manager_->AddTasks({a}, false, false);
  using Flags = std::pair<bool, bool>;
  ASSERT_TRUE(Eventually([&] { return !events_.ManagerFlags().empty(); }));
  EXPECT_EQ(events_.ManagerFlags().front(), Flags(true, true)) << "an unstarted task picks nothing";
  manager_->StartTask(a);
  ASSERT_TRUE(Eventually([&] { return a->IsFinished(); }));
  ASSERT_TRUE(Eventually([&] { return events_.ManagerFlags().back() == Flags(true, false); }))
      << "after the run nothing is left to do";
  std::vector<Flags> flags = events_.ManagerFlags();
  EXPECT_NE(std::find(flags.begin(), flags.end(), Flags(false, true)), flags.end()) << "the cycle that picked it";
}

TEST_F(ManagerTest, APauseDuringTheScanHoldsBackThePickedTask) {
  struct Probe {
    EnhanceTaskManager* manager;
    std::atomic<bool> paused{false};
  } probe{manager_.get()};
  // The state event is sent between the scan and the start, on the Enhance thread.
  manager_->AddTaskChangeListener(&probe, [](void* data, std::shared_ptr<EventParams> params) {
    auto* p = static_cast<Probe*>(data);
    auto state = std::dynamic_pointer_cast<TaskManagerStateEvent>(params);
    if (state && !state->noTaskPicked && !p->paused.exchange(true)) p->manager->Pause();
  });
  auto a = NewTask();
  manager_->AddTasks({a}, false, false);
  manager_->StartTask(a);
  ASSERT_TRUE(Eventually([&] { return probe.paused.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(a->GetState(), TASK_QUEUED);
  EXPECT_EQ(log_->PassCount(), 0u);
  manager_->Resume();
  EXPECT_TRUE(Eventually([&] { return a->IsFinished(); }));
  manager_.reset();  // before the probe goes
}

TEST_F(ManagerTest, RestartingTheRunningTaskRunsItAgainAtOnce) {
  log_->SetWaitForStop("null", true);
  auto a = NewTask();
  manager_->AddTasks({a}, false, false);
  manager_->StartTask(a);
  ASSERT_TRUE(Eventually([&] { return log_->PassCount() == 1; }));
  log_->SetWaitForStop("null", false);
  manager_->RestartTask(a);
  EXPECT_TRUE(Eventually([&] { return a->IsFinished(); }));
  EXPECT_EQ(log_->PassCount(), 2u);
  EXPECT_EQ(log_->partialFiles.load(), 0) << "a restart makes no partial file";
}

TEST_F(ManagerTest, RemovingTheRunningTaskWaitsForItToWindDown) {
  log_->SetWaitForStop("null", true);
  auto a = NewTask();
  auto b = NewTask();
  manager_->AddTasks({a, b}, false, false);
  manager_->StartTask(a);
  ASSERT_TRUE(Eventually([&] { return log_->PassCount() == 1; }));
  const std::string tempDir = a->GetTempDir();
  ASSERT_TRUE(fs::exists(tempDir));
  manager_->RemoveTasks({a, a});
  ASSERT_TRUE(Eventually([&] { return !events_.Changes().empty() && events_.Changes().back().first == 1; }));
  EXPECT_EQ(manager_->GetTasks(), TaskList{b});
  EXPECT_FALSE(fs::exists(tempDir));
  std::vector<std::pair<int, size_t>> changes = events_.Changes();
  EXPECT_EQ(changes.back(), std::make_pair(1, size_t(1))) << "named once, and only the removed task";
  EXPECT_EQ(log_->partialFiles.load(), 0);
}

TEST_F(ManagerTest, RemovalWaitsWhileTheTaskIsStoppingOrMovingItsOutput) {
  for (EnhanceTaskState busy : {TASK_STOPPING, TASK_MOVING_OUTPUT}) {
    SCOPED_TRACE(int(busy));
    auto a = NewTask();
    manager_->AddTasks({a}, false, false);
    a->SetState(busy);
    manager_->RemoveTasks({a});
    // The removal stops the task, which turns a task moving its output into a stopping one; the
    // run moves its output on and says so again. Until then the task is stopping, which the
    // removal waits for as well, so the state is set before the removal thread can take it.
    ASSERT_EQ(a->GetState(), TASK_STOPPING);
    a->SetState(busy);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TaskList tasks = manager_->GetTasks();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), a), tasks.end()) << "removed while busy";
    a->SetState(TASK_STOPPED);
    EXPECT_TRUE(Eventually([&] {
      TaskList now = manager_->GetTasks();
      return std::find(now.begin(), now.end(), a) == now.end();
    }));
  }
}

TEST_F(ManagerTest, ConfirmingChangedSettingsOfTheRunningTaskStopsItBeforeDiscarding) {
  log_->SetWaitForStop("null", true);
  auto a = NewTask();
  manager_->AddTasks({a}, false, false);
  manager_->StartTask(a);
  ASSERT_TRUE(Eventually([&] { return log_->PassCount() == 1; }));
  const std::string tempDir = a->GetTempDir();
  manager_->EditTask(a);
  TaskAttribute changed = a->GetAttribute();
  changed.start = 250.0;
  bool canceled = false;
  bool isCopy = false;
  manager_->EndEditTask(a, canceled, changed, isCopy);
  EXPECT_EQ(manager_->GetCurrentTask(), nullptr) << "the run had returned";
  EXPECT_EQ(a->GetState(), TASK_UNSTARTED);
  EXPECT_FALSE(fs::exists(tempDir));
  EXPECT_EQ(log_->partialFiles.load(), 0);
  EXPECT_TRUE(a->GetAttribute().exportFile.empty());
  EXPECT_EQ(manager_->GetRunningTaskId(), "");
}

TEST_F(ManagerTest, ConfirmingAChangedEditNeverDeletesAnOutputFile) {
  auto a = NewTask();
  manager_->AddTasks({a}, false, false);
  fs::create_directories(folder_.Path() + "/out");
  const std::string users = folder_.Path() + "/out/holiday.mp4";
  std::ofstream(users) << "mine";
  a->GetAttribute().exportFile = "holiday";
  manager_->EditTask(a);
  TaskAttribute changed = a->GetAttribute();
  changed.start = 250.0;
  bool canceled = false;
  bool isCopy = false;
  manager_->EndEditTask(a, canceled, changed, isCopy);
  EXPECT_TRUE(fs::exists(users));
}

TEST_F(ManagerTest, TheListIsSavedOldestFirstAndRestoredInItsOrder) {
  auto a = NewTask();
  auto b = NewTask();
  auto c = NewTask();
  for (const auto& t : {a, b, c}) manager_->AddTasks({t}, false, false);
  manager_->SetRunningTaskId(b->GetUuid());
  rapidjson::Document doc;
  rapidjson::Value saved = manager_->Serialize(doc);
  ASSERT_EQ(saved.Size(), 3u);
  EXPECT_EQ(std::string(saved[0]["uuid"].GetString()), a->GetUuid());
  // Without the model catalogue a block attribute cannot be read back; the restore reports it.
  struct Report {
    int status;
    int current;
    int total;
  };
  std::vector<Report> reports;
  auto restored = std::make_shared<EnhanceTaskManager>(nullptr);
  restored->SetRunningTaskId(b->GetUuid());
  rapidjson::Value bad(rapidjson::kArrayType);
  bad.PushBack(rapidjson::Value(saved[0], doc.GetAllocator()), doc.GetAllocator());
  bad.PushBack(rapidjson::Value(7), doc.GetAllocator());
  restored->Load(
      [&reports](const ProgressBase* p, void*) {
        int current = 0;
        int total = 0;
        p->GetCounts(current, total);
        reports.push_back({p->GetProgress(), current, total});
        return true;
      },
      nullptr, bad);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].status, 4);
  EXPECT_EQ(reports[1].current, 2);
  EXPECT_EQ(reports[1].total, 2);
}

// A saved task whose reading fails with a standard exception (here the media's own) is refused
// in that exception's words, like one the engine's readers refuse.
TEST_F(ManagerTest, ATaskRefusedByAStandardExceptionIsReportedInItsWords) {
  class ChangedMedia : public MediaResource {
   public:
    using MediaResource::MediaResource;
    TimeKey GetDefaultDuration() override { throw std::runtime_error("the media changed"); }
  };
  const std::string path = "/media/changed.mp4";
  auto media =
      std::make_shared<ChangedMedia>(std::make_shared<SizedVideoStream>(64, 48, 0), nullptr, MakeFileId(path.c_str()));
  media->SetRelativePath(path);
  auto pack = std::make_shared<PackResource>(media);
  std::shared_ptr<LocalResourceFolder> root;
  AppData()->GetResourceManager()->AddResource(pack, root, false, "");
  rapidjson::Document doc;
  rapidjson::Value task = NewTask()->Serialize(doc);
  task["TaskAttribute"]["ResourcePath"].SetString(path.c_str(), doc.GetAllocator());
  rapidjson::Value saved(rapidjson::kArrayType);
  saved.PushBack(task, doc.GetAllocator());
  std::vector<std::string> refusals;
  auto restored = std::make_shared<EnhanceTaskManager>(nullptr);
  restored->Load(
      [&refusals](const ProgressBase* p, void*) {
        if (p->GetProgress() == 4) refusals.push_back(p->GetMessage());
        return true;
      },
      nullptr, saved);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find(", the media changed"), std::string::npos) << refusals[0];
  EXPECT_TRUE(restored->GetTasks().empty());
}

TEST_F(ManagerTest, ACraftedSnapshotNeverReachesOutsideTheTaskFolder) {
  const std::string victim = folder_.Path() + "/victim";
  fs::create_directories(victim);
  std::ofstream(victim + "/sentinel") << "keep";
  auto a = NewTask();
  rapidjson::Document doc;
  rapidjson::Value value = a->Serialize(doc);
  auto& allocator = doc.GetAllocator();
  value["TempDir"].SetString(victim.c_str(), allocator);
  value["ProcessedFiles"].AddMember("vsr", rapidjson::Value((victim + "/sentinel").c_str(), allocator), allocator);
  value.RemoveMember("TaskAttribute");
  auto crafted = std::make_shared<EnhanceTask>();
  EXPECT_THROW(crafted->Unserialize(value), BVException);
  EXPECT_TRUE(crafted->GetProcessedFiles().empty());
  manager_->AddTasks({crafted}, false, true);
  manager_->RemoveTasks({crafted});
  ASSERT_TRUE(Eventually([&] { return manager_->GetTaskPosition(crafted) == -1; }));
  manager_->RemoveTempDir(crafted);
  EXPECT_TRUE(fs::exists(victim + "/sentinel"));

  rapidjson::Value traversal = a->Serialize(doc);
  traversal["uuid"].SetString("../..", allocator);
  EnhanceTask refused;
  EXPECT_THROW(refused.Unserialize(traversal), BVException);
  EXPECT_TRUE(fs::exists(victim + "/sentinel"));
}

}  // namespace
