// The bridge over the real engine task list: records follow the engine's events, the queue
// operations reach the engine, model requests are served, and the two mended faults.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <filesystem>
#include <thread>
#include <tuple>

#include "Encoder/HwEncoderCapProbe.h"
#include "TaskTestSupport.h"
#include "Utilities/ZTSleepPreventer.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "others/ZTVideoTaskListModel.h"

namespace tasktest {
namespace {

// Drives the bridge with hand-built event params or real engine calls, then reads the outcome from
// the task records, the delegate's log of calls and the engine's own list. Tests first list their
// tasks through Listed, whose records come back in the order of the tasks given. State and Request
// build events, and Store builds a model store out of plain name sets. What the bridge does inside
// handleTaskEvent is checked right after the call, while answers that arrive later are waited for
// with WaitFor before anything is read.
std::shared_ptr<TaskStateParams> State(const std::shared_ptr<EnhanceTask>& task, int state) {
  auto params = std::make_shared<TaskStateParams>(task);
  params->state = state;
  return params;
}

TEST_F(BridgeTest, TenTasksInOneEventGiveTenRowsOnlyTheLastFinished) {
  ZTVideoTaskListModel model(bridge_.get());
  // In Fatal mode the tester checks the model on each row signal and ends the program on a
  // mismatch, so the inserts, the removal and the move below are all verified without further
  // asserts.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TaskList tasks;
  for (int i = 0; i < 10; ++i) tasks.push_back(NewTask());
  Listed(tasks);
  const auto inserts = delegate_.Named("insert");
  ASSERT_EQ(inserts.size(), 10u);
  // The finished flag closes a batch: one event carrying ten tasks gives nine calls with false and
  // the tenth with true.
  for (size_t i = 0; i < 9; ++i) EXPECT_FALSE(inserts[i].finished);
  EXPECT_TRUE(inserts.back().finished);
  EXPECT_EQ(model.rowCount(), 10);
  // The array keeps the engine's order (newest first).
  const TaskList order = engine_->GetTasks();
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(bridge_->taskAtIndex(qint64(i))->c_task(), order[i]) << i;

  // Removal, a move and a silent record made by an early progress report.
  bridge_->removeTasks({bridge_->taskAtIndex(3)});
  // The removal takes effect later, so the row count is waited for before the delegate's log is
  // read.
  ASSERT_TRUE(WaitFor([&] { return model.rowCount() == 9; }));
  EXPECT_EQ(delegate_.Named("remove").size(), 1u);
  auto second = bridge_->taskAtIndex(1);
  // Nine rows are left, so the valid indexes are 0 to 8. Moving 1 to 6 is accepted, while 9 is one
  // past the end and -1 lies before the start.
  EXPECT_TRUE(bridge_->moveTaskAt(1, 6));
  EXPECT_EQ(bridge_->taskAtIndex(6), second);
  EXPECT_FALSE(bridge_->moveTaskAt(0, 9)) << "outside the list";
  EXPECT_FALSE(bridge_->moveTaskAt(-1, 0));
  // This task was never listed, so its progress report is the first the bridge hears of it. The
  // bridge makes a record for it, giving 9 + 1 = 10 rows, but the insert log keeps the ten calls
  // of the first batch.
  auto stranger = NewTask();
  auto progress = std::make_shared<TaskProgressParams>(stranger, 0);
  progress->progress = 10;
  bridge_->handleTaskEvent(progress);
  EXPECT_EQ(model.rowCount(), 10);
  EXPECT_TRUE(bridge_->findTaskInCurrent(stranger));
  EXPECT_EQ(delegate_.Named("insert").size(), 10u) << "the delegate is not told";
}

TEST_F(BridgeTest, LimitsAndDuplicates) {
  TaskList many;
  // These tasks go straight to the engine, so the list is already full when the bridge is first
  // asked to add one.
  for (int i = 0; i < 1000; ++i) many.push_back(std::make_shared<EnhanceTask>());
  engine_->AddTasks(many, false, true);
  // With 1000 tasks listed, an add is refused: the returned list is empty and the delegate hears
  // of the limit once.
  EXPECT_TRUE(bridge_->addEngineTasks({NewTask()}).empty());
  EXPECT_EQ(delegate_.Named("limit").size(), 1u);

  // 999 listed: a batch stops at the thousandth.
  engine_->RemoveTasks({many[0]});
  ASSERT_TRUE(WaitFor([&] { return engine_->GetTasks().size() == 999; }));
  TaskList batch{NewTask(), NewTask(), NewTask()};
  // Only one place is free, so one of the three is taken (999 + 1 = 1000) and the returned list
  // holds just what was added. A batch is cut short, not refused as a whole.
  EXPECT_EQ(bridge_->addEngineTasks(batch).size(), 1u);
  EXPECT_EQ(engine_->GetTasks().size(), 1000u);
}

TEST_F(BridgeTest, ADuplicateNamesTheExistingTask) {
  auto first = NewTask();
  auto record = Listed({first}).front();
  // MakeTask builds a new task object from the same attribute, so the duplicate has to be found by
  // its attribute and not by its pointer.
  EXPECT_TRUE(bridge_->addEngineTasks({MakeTask(first->GetAttribute())}).empty());
  ASSERT_TRUE(WaitFor([&] { return !delegate_.Named("exists").empty(); }));
  // The call carries the record that was listed before, not one for the refused task.
  EXPECT_EQ(delegate_.Named("exists").front().task, record);
}

TEST_F(BridgeTest, StatesMapAndReleaseSleepOnStopNotOnPause) {
  auto task = NewTask();
  auto record = Listed({task}).front();
  // The test takes the sleep hold itself, so a release seen below comes from the state events
  // alone.
  ZTSleepPreventer::preventSleep(QStringLiteral("test"));
  // Engine state 9 reaches the delegate as 6, the same code as a real stop, yet the hold stays.
  // The release therefore has to follow the engine's state and not the mapped code.
  bridge_->handleTaskEvent(State(task, 9));
  EXPECT_EQ(delegate_.calls.back().code, 6) << "an engine pause shows as stopped";
  EXPECT_TRUE(ZTSleepPreventer::isPreventingSleep());
  bridge_->handleTaskEvent(State(task, 6));
  EXPECT_FALSE(ZTSleepPreventer::isPreventingSleep());
  // These codes pass to the record unchanged, unlike 9 above.
  for (int state : {0, 1, 4, 8, 11}) {
    bridge_->handleTaskEvent(State(task, state));
    EXPECT_EQ(record->status(), state);
  }
  const size_t before = delegate_.calls.size();
  bridge_->handleTaskEvent(State(task, 12));
  EXPECT_EQ(delegate_.calls.size(), before) << "no code above 11";

  auto error = std::make_shared<TaskErrorParams>(task);
  // An error event sets status 7 whatever its code is. The code only chooses the text.
  error->code = 24;
  bridge_->handleTaskEvent(error);
  EXPECT_EQ(record->status(), 7);
  EXPECT_EQ(record->errorInfo(), ZTTaskErrorText(24));
}

TEST_F(BridgeTest, ProgressAtStepThreeShowsTheSecondValue) {
  auto task = NewTask();
  auto record = Listed({task}).front();
  auto progress = std::make_shared<TaskProgressParams>(task, 3);
  // Both values are set so that the choice shows: step 3 takes partialProgress, 25 / 100 = 0.25,
  // where progress would have given 0.8.
  progress->progress = 80;
  progress->partialProgress = 25;
  progress->fps = 12.5f;
  // Three different times, so that a mix-up shows: time goes to the record, while elapsed and
  // remaining go to the delegate as code and value of one "time" call.
  progress->time = TimeKey(1500.0);
  progress->elapsed = TimeKey(900.0);
  progress->remaining = TimeKey(300.0);
  bridge_->handleTaskEvent(progress);
  EXPECT_EQ(record->processingStep(), 3);
  EXPECT_DOUBLE_EQ(record->processingProgress(), 0.25);
  EXPECT_DOUBLE_EQ(record->processingFPS(), 12.5);
  EXPECT_EQ(record->processingTime(), 1500);
  EXPECT_TRUE(record->receivedProgress());
  const auto times = delegate_.Named("time");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].code, 900);
  EXPECT_EQ(times[0].value, 300);
}

// A stop while the row reads "Loading models" (the engine waits for its models, or has moved on
// before the row heard of it) stops the task: no download failure is made of it.
TEST_F(BridgeTest, AStopWhileModelsLoadStopsWithoutAnError) {
  auto records = Listed({NewTask(), NewTask()});
  // RestoreState puts the engine's task into a state without running it. The first task agrees
  // with its row, the second is already processing while its row still reads loading.
  records[0]->c_task()->RestoreState(TASK_LOADING_MODELS);
  records[1]->c_task()->RestoreState(TASK_PROCESSING);
  records[0]->setStatus(kZTTaskLoadingModels);
  records[1]->setStatus(kZTTaskLoadingModels);  // a late "loading models" report
  for (const auto& record : records) {
    bridge_->skipTask(record);
    EXPECT_EQ(record->status(), kZTTaskStopping) << "shown at once";
    // The engine's task has to be stopping as well, and its error code has to stay 0, since a code
    // here would turn the user's stop into a failure.
    EXPECT_EQ(record->c_task()->GetState(), TASK_STOPPING);
    EXPECT_EQ(record->c_task()->GetErrorCode(), 0);
  }
}

// A first progress report can be minutes away: a stop asked before it reaches the engine at once,
// whether for one task or for all.
TEST_F(BridgeTest, AStopBeforeAnyProgressReachesTheEngineAtOnce) {
  auto records = Listed({NewTask(), NewTask(), NewTask()});
  // As the engine has them, without running them.
  records[0]->c_task()->RestoreState(TASK_PROCESSING);
  records[1]->c_task()->RestoreState(TASK_PROCESSING);
  records[2]->c_task()->RestoreState(TASK_QUEUED);
  // The rows are set to match the engine, but no progress event is sent, so the stop below cannot
  // lean on an earlier report.
  records[0]->setStatus(kZTTaskProcessing);
  records[1]->setStatus(kZTTaskProcessing);
  records[2]->setStatus(kZTTaskQueued);

  bridge_->skipTask(records[0]);
  EXPECT_EQ(records[0]->status(), kZTTaskStopping) << "shown at once";
  EXPECT_TRUE(records[0]->isStopped());
  EXPECT_EQ(records[0]->c_task()->GetState(), TASK_STOPPING);
  // Skipping one task leaves the other running task alone.
  EXPECT_FALSE(records[1]->isStopped());

  bridge_->stopAllTasks();
  // The cancel is still reported as pending after the running tasks were told to stop.
  EXPECT_TRUE(bridge_->cancelDealingTask());
  EXPECT_TRUE(records[1]->isStopped());
  // A running task passes through stopping, as it has to wind down, whereas the queued one below
  // has nothing to wind down and goes directly to stopped.
  EXPECT_EQ(records[1]->c_task()->GetState(), TASK_STOPPING);
  EXPECT_EQ(records[2]->c_task()->GetState(), TASK_STOPPED) << "a queued task is skipped at once";

  // The first report after the stop asks nothing more of the engine.
  auto progress = std::make_shared<TaskProgressParams>(records[0]->c_task(), 0);
  progress->progress = 5;
  bridge_->handleTaskEvent(progress);
  // The stop was already passed on, so the late report must neither leave a cancel pending on the
  // record nor change the engine's state.
  EXPECT_FALSE(records[0]->userCanceled());
  EXPECT_EQ(records[0]->c_task()->GetState(), TASK_STOPPING);
}

// A model store where the named models are on disk and the locked ones open.
ZTTaskModelStore Store(std::set<std::string> onDisk, std::set<std::string> lockable) {
  ZTTaskModelStore store;
  // The sets are captured by value, so the store stays usable after the arguments are gone.
  store.exists = [onDisk](const CocoaModelKey& key) { return onDisk.count(key.modelKey()) > 0; };
  store.lock = [lockable](const CocoaModelKey& key) -> std::shared_ptr<ModelSource> {
    // A null source means that the model could not be opened. As the two sets are separate,
    // Store({"m.onnx"}, {}) gives a model that is on disk yet does not open.
    if (!lockable.count(key.modelKey())) return nullptr;
    return CreateOnnxModelSource(key.categoryString(), key.modelKey(), 0);
  };
  return store;
}

// Builds a model request with one super resolution operation per name. Nothing is looked up here;
// whether a name can be had is decided by the store set on the bridge.
std::shared_ptr<TaskRequestModelParams> Request(const std::shared_ptr<EnhanceTask>& task, std::vector<std::string> names) {
  auto request = std::make_shared<TaskRequestModelParams>(task);
  std::vector<VideoAIEffect::Operation> operations;
  for (const auto& name : names) {
    auto key = std::make_shared<ModelKey>("video_super_resolution", name, 0, 0, 1, ModelParams{}, 0, ImageAIMemory{},
                                          ONNXRuntime);
    operations.push_back({"sr", key, nullptr});
  }
  // All operations sit under one null effect key, which is enough while a test has a single stage.
  // A test with several passes has to move them to a real effect.
  request->operations[std::shared_ptr<Effect>()] = operations;
  return request;
}

TEST_F(BridgeTest, ModelsOnDiskAreAnsweredAtOnceMissingOnesAskTheDelegate) {
  auto a = NewTask();
  auto b = NewTask();
  auto records = Listed({a, b});
  bridge_->setModelStore(Store({"m1.onnx", "m2.onnx"}, {"m1.onnx", "m2.onnx"}));
  bridge_->handleTaskEvent(Request(a, {"m1.onnx", "m2.onnx"}));
  // Waiting for a last call with code 1 makes sure the sequence is complete before its first and
  // last entries are compared.
  ASSERT_TRUE(WaitFor([&] { return !delegate_.Named("model").empty() && delegate_.Named("model").back().code == 1; }));
  auto model = delegate_.Named("model");
  EXPECT_EQ(model.front().code, 3);
  EXPECT_DOUBLE_EQ(model.front().value, 1.0);
  EXPECT_EQ(model.back().value, 100);
  EXPECT_EQ(model.back().task, records[0]);

  bridge_->setModelStore(Store({}, {}));
  bridge_->handleTaskEvent(Request(b, {"x1.onnx", "x2.onnx"}));
  // One download call is made for each missing model, so two names give two calls.
  EXPECT_EQ(delegate_.Named("download").size(), 2u);
  // The bridge now treats the second task as the current one, although the first was served before
  // it.
  EXPECT_EQ(bridge_->currentDealingTask(), records[1]);
}

TEST_F(BridgeTest, TheRequestResultNamesTheEventsTask) {
  auto a = NewTask();
  auto b = NewTask();
  auto records = Listed({a, b});
  // With an empty store neither request can be met from disk, so both are still open when the
  // result arrives.
  bridge_->setModelStore(Store({}, {}));
  bridge_->handleTaskEvent(Request(a, {"x.onnx"}));
  bridge_->handleTaskEvent(Request(b, {"y.onnx"}));
  // The result belongs to the first task while the second made the latest request. Taking the task
  // from the bridge's notion of the current one would credit the wrong row.
  auto result = std::make_shared<TaskRequestModelResultParams>(a);
  result->success = true;
  bridge_->handleTaskEvent(result);
  auto model = delegate_.Named("model");
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(model.back().task, records[0]) << "not the task of the last request";
}

// A model on disk that does not open fails its task at once, the row naming the model and its
// stage; no alert holds the task (nor any other) until it is answered.
TEST_F(BridgeTest, AModelThatCannotBeLockedFailsTheTaskWithoutAnAlert) {
  auto task = NewTask();
  auto record = Listed({task}).front();
  QStringList alerts;
  // The hook records an alert and answers it with the first button, so an unexpected alert shows
  // up as a failed check instead of blocking the test on a dialog.
  auto previous = ZTSetRunAlertHook([&](const QString& message, const QString&, const QStringList&) {
    alerts << message;
    return kZTAlertFirstButtonReturn;
  });
  // The name is in the first set only: found on disk, but its lock returns null.
  bridge_->setModelStore(Store({"m.onnx"}, {}));
  bridge_->handleTaskEvent(Request(task, {"m.onnx"}));
  ASSERT_TRUE(WaitFor([&] { return record->status() == kZTTaskFailed; }));
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();
  EXPECT_TRUE(record->errorInfo().contains("The Super Resolution model \"m.onnx\" could not be opened"))
      << record->errorInfo().toStdString();
  ZTSetRunAlertHook(previous);
}

// The first pass's request carries the later passes' models too: they are looked for, not loaded
// (their passes load them), and one of them that cannot be had fails the task before any pass
// runs, its row naming that model.
TEST_F(BridgeTest, ALaterStagesModelThatCannotBeHadFailsTheTaskBeforeTheFirstPass) {
  ZTTaskModelStore store = Store({"m.onnx", "flow"}, {"m.onnx", "flow"});
  std::vector<std::string> locked;
  // Wraps the store's lock to note each name it is asked for. The init-capture copies the old
  // function before the member is replaced, so the wrapper calls that one and not itself.
  store.lock = [&locked, lock = store.lock](const CocoaModelKey& key) {
    locked.push_back(key.modelKey());
    return lock(key);
  };
  // Nothing can be downloaded, so a model missing from disk has to end in a failure and not in a
  // download request.
  store.downloadable = [](const CocoaModelKey&) { return false; };
  bridge_->setModelStore(store);
  // Effects, as the map keys them.
  const auto resource = std::make_shared<InverseTMResource>();
  auto key = [](const char* category, const char* name) {
    return std::make_shared<ModelKey>(category, name, 0, 0, 1, ModelParams{}, 0, ImageAIMemory{}, ONNXRuntime);
  };
  auto firstPass = [&](const std::shared_ptr<EnhanceTask>& task, const std::vector<const char*>& hdr) {
    auto request = Request(task, {"m.onnx"});
    // The pass names the effect that is about to run. Operations under this key are to be loaded
    // now, those under other keys belong to later stages.
    request->pass = resource->CreateEffect(nullptr);
    // Request files its operations under a null key, so they are copied to the pass's effect and
    // the null entry is erased. Left in place, it would count as one more stage.
    request->operations[request->pass] = request->operations[nullptr];
    request->operations.erase(nullptr);
    request->operations[resource->CreateEffect(nullptr)] = {{"fi", key("video_frame_interpolation", "flow"), nullptr}};
    // An empty list adds no HDR stage, so the first task has only models that can be had.
    for (const char* name : hdr)
      request->operations[resource->CreateEffect(nullptr)] = {{"hdr", key("InverseToneMapping", name), nullptr}};
    return request;
  };

  auto whole = NewTask();
  auto lacking = NewTask();
  auto records = Listed({whole, lacking});
  bridge_->handleTaskEvent(firstPass(whole, {}));
  // Both "m.onnx" and "flow" are on disk and would open, yet only the pass's own model is locked.
  // "flow" is merely looked for.
  EXPECT_EQ(locked, std::vector<std::string>{"m.onnx"}) << "a later pass loads its own";
  bridge_->handleTaskEvent(firstPass(lacking, {"itm-gone"}));
  ASSERT_TRUE(WaitFor([&] { return records[1]->status() == kZTTaskFailed; }));
  // The models of the pass and of the interpolation stage are present, so the text has to name the
  // HDR stage and its model, the one that is lacking.
  EXPECT_TRUE(records[1]->errorInfo().contains("The HDR model \"itm-gone\" is not in the model folder."))
      << records[1]->errorInfo().toStdString();
  // The failure stays with the task that lacks the model.
  EXPECT_NE(records[0]->status(), kZTTaskFailed);
}

TEST_F(BridgeTest, StopAllAnswersTheNextRequestUserCanceled) {
  auto task = NewTask();
  Listed({task});
  // No task is running yet, so the stop has to be remembered until the next request comes in.
  bridge_->stopAllTasks();
  // With nothing on disk the request would normally lead to a download call. The pending stop has
  // to win over that.
  bridge_->setModelStore(Store({}, {}));
  bridge_->handleTaskEvent(Request(task, {"m.onnx"}));
  ASSERT_TRUE(WaitFor([&] { return !events_->Errors().empty(); }));
  EXPECT_EQ(events_->Errors().back().second, "User canceled");
}

TEST_F(BridgeTest, ProgressFromSeveralThreadsArrivesInOrder) {
  TaskList tasks{NewTask(), NewTask(), NewTask(), NewTask()};
  auto records = Listed(tasks);
  ZTVideoTaskListModel model(bridge_.get());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  constexpr int kReports = 200;
  std::vector<std::thread> senders;
  for (const auto& task : tasks) {
    senders.emplace_back([task] {
      // Each thread reports 1/200, 2/200 and so on up to 200/200 for its own task, so the values
      // of one task rise strictly. Reports of different tasks may interleave freely.
      for (int i = 1; i <= kReports; ++i) task->SetModelDownloadProgress(uint64_t(i), kReports, true, "video_super_resolution");
    });
  }
  for (auto& t : senders) t.join();
  // Four tasks with 200 reports each make 800 calls. Waiting for all of them also shows that none
  // is dropped or merged.
  ASSERT_TRUE(WaitFor([&] { return delegate_.Named("model").size() >= tasks.size() * kReports; }));
  std::map<ZTVideoTask*, double> last;
  for (const auto& call : delegate_.Named("model")) {
    // A task's entry starts at 0 when first looked up, so its first value, 0.005, already passes.
    // From then on an equal or smaller value means that two reports changed places.
    EXPECT_GT(call.value, last[call.task.get()]) << "reordered";
    last[call.task.get()] = call.value;
  }
  for (const auto& r : records) EXPECT_DOUBLE_EQ(last[r.get()], 1.0);
}

TEST_F(BridgeTest, ARunsProgressReportsArriveEachWithItsOwnValues) {
  {
    // The script is set under the log's mutex, and before the task starts, so the run finds it
    // complete.
    std::lock_guard<std::mutex> guard(log_->mutex);
    PassScript script;
    script.fractions.clear();
    // Fifty steps from 0.02 to 1.0, all different, so that each report can be told apart later.
    for (int i = 1; i <= 50; ++i) script.fractions.push_back(i / 50.0);
    log_->scripts["vsr"] = script;
  }
  auto task = NewTask({true, false, false});
  auto record = Listed({task}).front();
  bridge_->startTask(record);
  ASSERT_TRUE(WaitFor([&] { return task->IsFinished(); }, 20000));
  // The engine's task finishes before its record has necessarily heard of it, hence a second wait
  // before the log is read.
  ASSERT_TRUE(WaitFor([&] { return record->status() == kZTTaskFinished; }));
  std::vector<double> seen;
  for (const auto& call : delegate_.Named("time")) seen.push_back(call.progress);
  ASSERT_GE(seen.size(), 50u);
  // Equal neighbours are allowed here, as a value may be reported twice. Only a step back is an
  // error.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
  // The set drops repeats. If queued reports shared one object that later reports overwrite,
  // several would show the same value and fewer than fifty would remain.
  std::set<double> distinct(seen.begin(), seen.end());
  EXPECT_GE(distinct.size(), 50u) << "each report kept its own value";
}

// The runs are told which hardware encoders open on this machine (here: none), not which
// decoders it has.
TEST_F(BridgeTest, RunsGetTheEncoderProbesAnswer) {
  auto task = NewTask();
  Listed({task});
  bridge_->startTask(bridge_->findTaskInCurrent(task));
  ASSERT_TRUE(WaitFor([&] { return task->IsFinished(); }, 20000));
  const HwEncoderCapMap probed = HwEncoderCapProbe::Probe();
  std::lock_guard<std::mutex> guard(log_->mutex);
  // Without this check an empty log would let the loop below pass without comparing anything.
  ASSERT_FALSE(log_->capabilities.empty());
  for (const HwEncoderCapMap& given : log_->capabilities) {
    // Equal sizes, together with each probed device being present, mean that the two maps hold
    // exactly the same devices.
    ASSERT_EQ(given.size(), probed.size());
    for (const auto& [device, cap] : probed) {
      SCOPED_TRACE(int(device));
      ASSERT_EQ(given.count(device), 1u);
      const HwEncoderCap& g = given.at(device);
      EXPECT_EQ(std::tie(g.h264, g.h265, g.av1, g.prores, g.extra),
                std::tie(cap.h264, cap.h265, cap.av1, cap.prores, cap.extra));
    }
  }
}

TEST_F(BridgeTest, TwoIdenticalTasksFinishAsTheNameAndAFreeVariant) {
  bridge_->setConfigure(nullptr);
  auto first = NewTask();
  // The equal attribute leads to the same output name and folder, which is what brings the second
  // run into conflict with the first.
  auto second = MakeTask(first->GetAttribute());
  Listed({first});
  // The second argument lets the duplicate in; without it the add would be refused and return an
  // empty list.
  bridge_->addEngineTasks({second}, true);
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 2; }));
  // The first task runs to its end before the second starts, so its file is already there when the
  // second name is chosen.
  bridge_->startTask(bridge_->findTaskInCurrent(first));
  ASSERT_TRUE(WaitFor([&] { return first->IsFinished(); }, 20000));
  const std::string out = folder_.Path() + "/out";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  const std::string firstName = names[0];
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(firstName.rfind("Zentiq", 0), 0u) << firstName;
  // The write time is kept because an overwritten file would still have the same name.
  const auto firstTime = std::filesystem::last_write_time(out + "/" + firstName);
  bridge_->startTask(bridge_->findTaskInCurrent(second));
  ASSERT_TRUE(WaitFor([&] { return second->IsFinished(); }, 20000));
  names.clear();
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 2u) << "the second took a free name";
  // Directory order is unspecified, so the first file is looked up by name and not by position.
  EXPECT_TRUE(std::find(names.begin(), names.end(), firstName) != names.end());
  EXPECT_EQ(std::filesystem::last_write_time(out + "/" + firstName), firstTime) << "the first file stays";
}

}  // namespace
}  // namespace tasktest

namespace tasktest {
namespace {

TEST_F(BridgeTest, EditAndCopyEdit) {
  auto task = NewTask();
  auto record = Listed({task}).front();
  bridge_->editTask(record);
  // The bridge is in its modify state as soon as editTask returns, while the record's status
  // follows later and is waited for.
  EXPECT_TRUE(bridge_->isInModifyState());
  ASSERT_TRUE(WaitFor([&] { return record->status() == kZTTaskModifying; }));
  // With false the value is the new start, so the range begins at 1000 and the edit differs from
  // the saved attribute.
  record->updateTaskTrim(1000, false);
  EXPECT_TRUE(bridge_->doesEditTaskAnyAttributeChanged(*record));
  // The second argument ends the edit as canceled, so the changed start must not survive.
  bridge_->editTask(record, true);
  EXPECT_FALSE(bridge_->isInModifyState());
  ASSERT_TRUE(WaitFor([&] { return !delegate_.Named("param").empty(); }));
  EXPECT_EQ(record->timeRange().location, 0u) << "a canceled edit puts the saved range back";

  bridge_->copyVideoTask(record);
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 2; }));
  ASSERT_FALSE(delegate_.Named("copyedit").empty());
  auto copy = delegate_.Named("copyedit").front().task;
  // The copy is opened for editing straight away, so it never shows as waiting first.
  EXPECT_EQ(copy->status(), kZTTaskModifying);
  EXPECT_FALSE(delegate_.Named("insert").back().finished);
  // The original and the copy still being edited both count as not started.
  EXPECT_EQ(bridge_->numberOfUnstartTasks(), 2);
}

}  // namespace
}  // namespace tasktest
