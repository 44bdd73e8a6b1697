#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "Base/ValueJson.h"
#include "Base/CrashSafeFile.h"
#include "Base/ValueJson.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "ResourceTree/LoadingResourceProgress.h"
#include "TaskFixtures.h"
#include "support/FreshProcess.h"
#include "support/HostileStores.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

using namespace taskfixture;
namespace fs = std::filesystem;

// The process-wide application data started on a temporary folder, its library holding one
// media file, so a backup has something to save; Uninit at the end.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = AppData();
    std::ofstream(folder_.Path() + "/config.json") << "{}";
    data_->Init(folder_.Path());
    Media("/media/backup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mp4");
    backup_ = folder_.Path() + "/Recovery.bak";
  }
  void TearDown() override { data_->Uninit(); }
  bool Saved() { return CrashSafeFile::Exists(backup_); }
  // The newest slot's generation: how many saves the store has taken.
  uint64_t Generation() {
    uint64_t newest = 0;
    for (const char* slot : {"/a", "/b"}) {
      CrashSafeFile::SlotInfo info;
      if (CrashSafeFile::ReadSlotHeader(backup_ + ".d" + slot, info)) newest = std::max(newest, info.generation);
    }
    return newest;
  }

  // Starts the restore and collects its end reports (kind -1): (step, message) in order, the
  // last with step 3 when the restore has ended.
  struct RestoreReports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> list;
    std::vector<std::pair<std::string, std::string>> notOpened;  // (file, why) of the library's reports
    int taskReports = 0;
    std::function<void()> onEnd;   // run on the restore's thread, inside the end report
    std::function<void()> onTask;  // run on the restore's thread, inside each task's report
    bool WaitForEnd(std::chrono::seconds limit) {
      std::unique_lock<std::mutex> lock(mutex);
      return changed.wait_for(lock, limit, [&] { return !list.empty() && list.back().first == 3; });
    }
  };
  void StartRestore(RestoreReports& reports) {
    data_->LoadBackupTasks(64, 48,
                           [&reports](const ProgressBase* p, void*) {
                             auto* report = dynamic_cast<const BackupLoadingProgress*>(p);
                             if (!report) return true;
                             if (report->GetKind() == 1 && reports.onTask) reports.onTask();
                             if (report->GetKind() == 1) {
                               std::lock_guard<std::mutex> guard(reports.mutex);
                               ++reports.taskReports;
                               reports.changed.notify_all();
                             }
                             auto* file = dynamic_cast<const LoadingResourceProgress*>(report->GetInnerProgress());
                             if (report->GetKind() == 0 && file && file->GetStage() == 4) {
                               std::lock_guard<std::mutex> guard(reports.mutex);
                               reports.notOpened.emplace_back(file->GetText(), file->GetMessage());
                             }
                             if (report->GetKind() != -1) return true;
                             if (p->GetProgress() == 3 && reports.onEnd) reports.onEnd();
                             std::lock_guard<std::mutex> guard(reports.mutex);
                             reports.list.emplace_back(p->GetProgress(), p->HasMessage() ? p->GetMessage() : "");
                             reports.changed.notify_all();
                             return true;
                           },
                           nullptr);
  }

  // Adds count plain tasks of one file, all exporting to "out", as one batch.
  void AddQueue(size_t count, const std::string& mediaPath) {
    auto media = Media(mediaPath);
    TaskList tasks;
    for (size_t i = 0; i < count; ++i) {
      TaskAttribute attribute(media);
      attribute.blockAttribute = std::make_shared<Block>(media)->GetBlockAttribute();
      attribute.encoderConfig = CreateEncoderConfig(false);
      attribute.exportPath = folder_.Path() + "/out";
      tasks.push_back(MakeTask(attribute));
    }
    data_->GetTaskManager()->AddTasks(tasks, false, true);
  }

  TempFolder folder_;
  std::shared_ptr<CZentiqData> data_;
  std::string backup_;
};

TEST_F(BackupTest, NothingIsSavedUntilTheRestoreQuestionIsSettled) {
  data_->RequestBackup();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Saved()) << "a snapshot on disk is never replaced before it was offered";
  EXPECT_FALSE(data_->DoesAnyLocalTaskSaved());
  data_->RequestBackup();
  EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
  EXPECT_TRUE(data_->DoesAnyLocalTaskSaved());
}

TEST_F(BackupTest, SuspensionsNestAndDropRequests) {
  data_->RemoveBackupFile();
  CZentiqData::SuspendBackup(true);
  CZentiqData::SuspendBackup(true);
  CZentiqData::SuspendBackup(false);
  data_->RequestBackup();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Saved());
  CZentiqData::SuspendBackup(false);
  CZentiqData::SuspendBackup(false);  // never below zero
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Saved()) << "a dropped request is not replayed";
  data_->RequestBackup();
  EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
}

TEST_F(BackupTest, ManyRequestsDuringASaveEndInOneSnapshot) {
  data_->RemoveBackupFile();
  for (int i = 0; i < 200; ++i) data_->RequestBackup();
  EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
  data_->Uninit();  // returns only after the pending save
  struct Reader : SerializationBase {
    std::vector<std::string> keys;
    rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(); }
    void Unserialize(const rapidjson::Value& value) override {
      for (const auto& m : value.GetObject()) keys.push_back(m.name.GetString());
    }
  } reader;
  ASSERT_NO_THROW(reader.Load(backup_));
  EXPECT_EQ(reader.keys, (std::vector<std::string>{"Resources", "CommonExportPath", "RunningTask", "Tasks", "ClipSettings"}));
}

// The snapshot keeps the settings of the clips the library holds, and forgets the others.
TEST_F(BackupTest, ClipSettingsAreSavedForTheLibrarysClipsOnly) {
  const std::string kept = "/media/backup-ClipSettingsAreSavedForTheLibrarysClipsOnly.mp4";
  rapidjson::Document settings;
  settings.Parse(R"({"mediaAttrVec": {}, "blockDuration": {"d": 7}})");
  data_->RemoveBackupFile();
  data_->SetClipSettings(kept, &settings);
  data_->SetClipSettings("/media/gone.mp4", &settings);
  EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
  data_->Uninit();
  struct Reader : SerializationBase {
    std::string clips;
    rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(); }
    void Unserialize(const rapidjson::Value& value) override { clips = CompactJsonText(value["ClipSettings"]); }
  } reader;
  ASSERT_NO_THROW(reader.Load(backup_));
  EXPECT_EQ(reader.clips, "[{\"path\":\"" + kept + "\",\"BlockAttr\":{\"mediaAttrVec\":{},\"blockDuration\":{\"d\":7}}}]");
  EXPECT_TRUE(data_->GetClipSettings(kept));
  EXPECT_FALSE(data_->GetClipSettings("/media/gone.mp4")) << "a clip no longer in the library is forgotten";
}

// A running task reports progress all the time: it is written at the spacing the last save's
// cost allows, not once per report; a change of the list is written soon after it; and a stop
// writes what is pending before it returns.
TEST_F(BackupTest, ProgressIsWrittenAtItsSpacingAChangeSoonAndAStopWritesTheLast) {
  data_->RemoveBackupFile();
  data_->RequestBackup();
  ASSERT_TRUE(Eventually([&] { return Saved(); }, 3000));
  data_->FlushBackup();
  const uint64_t first = Generation();
  ASSERT_GT(first, 0u);
  // 1.2 s of reports by the clock, one every 10 ms or so: on a busy machine 120 sleeps of 10 ms
  // outlast the spacing's 2 s.
  const auto reportsEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < reportsEnd) {
    CZentiqData::RequestProgressBackup();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(Generation(), first + 1) << "progress written once per report";
  const uint64_t beforeChange = Generation();
  data_->RequestBackup();
  EXPECT_TRUE(Eventually([&] { return Generation() > beforeChange; }, 1500)) << "a change waits for progress's spacing";
  data_->FlushBackup();
  CZentiqData::RequestProgressBackup();
  const uint64_t beforeStop = Generation();
  data_->Uninit();
  EXPECT_EQ(Generation(), beforeStop + 1) << "the stop did not write the pending progress";
}

TEST_F(BackupTest, WithNothingWorthSavingOnlyTheCrashSafeFormIsRemoved) {
  data_->RemoveBackupFile();
  data_->RequestBackup();
  ASSERT_TRUE(Eventually([&] { return Saved(); }, 3000));
  data_->GetResourceManager()->Clear();
  std::ofstream(backup_) << "the user's own file";
  data_->RequestBackup();
  EXPECT_TRUE(Eventually([&] { return !Saved(); }, 3000));
  EXPECT_TRUE(fs::exists(backup_));
  data_->SetResourceManager(std::make_shared<LocalResourceManager>(nullptr, nullptr));
}

TEST_F(BackupTest, ARestoreWithoutTasksReportsTheFailureThenTheEnd) {
  data_->RemoveBackupFile();
  data_->RequestBackup();
  ASSERT_TRUE(Eventually([&] { return Saved(); }, 3000));
  // A snapshot that lost its task list.
  {
    rapidjson::Document doc;
    rapidjson::Value value = data_->Serialize(doc);
    data_->Uninit();
    value.RemoveMember("Tasks");
    struct Writer : SerializationBase {
      std::string text;
      rapidjson::Value Serialize(rapidjson::Document& d) override {
        rapidjson::Document parsed;
        parsed.Parse(text.c_str());
        return rapidjson::Value(parsed, d.GetAllocator());
      }
      void Unserialize(const rapidjson::Value&) override {}
    } writer;
    writer.text = CompactJsonText(value);
    writer.SaveCrashSafe(backup_);
  }
  data_->Init(folder_.Path());
  RestoreReports restore;
  StartRestore(restore);
  data_->Uninit();  // joins the restore
  const auto& reports = restore.list;
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].first, 1);
  EXPECT_EQ(reports[1], std::make_pair(4, std::string("<Tasks> not found in json")));
  EXPECT_EQ(reports[2].first, 3);
}

// The window answers the restore's end with changes of its own (the files handed over during the
// start-up question are added then): the backup they ask for is written, not dropped.
TEST_F(BackupTest, ABackupAskedForAtTheRestoresEndIsWritten) {
  RestoreReports restore;
  restore.onEnd = [&] { data_->RequestBackup(); };
  StartRestore(restore);
  ASSERT_TRUE(restore.WaitForEnd(std::chrono::seconds(10)));
  EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
}

// The restore reads the snapshot the backup thread has just written, learning of it only from the
// disk: the read and the save share the object's own state and are kept apart by the data lock.
TEST_F(BackupTest, TheRestoreReadsTheSnapshotTheBackupThreadJustWrote) {
  data_->RemoveBackupFile();
  data_->RequestBackup();
  ASSERT_TRUE(Eventually([&] { return Saved(); }, 3000));
  RestoreReports restore;
  StartRestore(restore);
  ASSERT_TRUE(restore.WaitForEnd(std::chrono::seconds(10)));
  std::lock_guard<std::mutex> guard(restore.mutex);
  for (const auto& [step, message] : restore.list) EXPECT_NE(step, 4) << message;
}

// A queue at the task list's limit, whose snapshot, written by the backup thread, is well above
// the 8 MiB that every JSON reader once allowed: the restore brings every task back.
TEST_F(BackupTest, ALongQueueBeyondTheOldReadLimitComesBackWhole) {
  constexpr size_t kTasks = EnhanceTaskManager::kMaxTasks;
  data_->RemoveBackupFile();  // the start-up question settled: the list's changes request saves
  AddQueue(kTasks, "/media/long-queue.mp4");
  ASSERT_EQ(data_->GetTaskManager()->GetTasks().size(), kTasks);
  data_->Uninit();  // returns after the pending save
  size_t length = 0;
  ASSERT_TRUE(CrashSafeFile().Load(backup_, &length));
  EXPECT_GT(length, size_t(8) << 20);

  data_->Init(folder_.Path());
  RestoreReports restore;
  StartRestore(restore);
  ASSERT_TRUE(restore.WaitForEnd(std::chrono::seconds(60)));
  {
    std::lock_guard<std::mutex> guard(restore.mutex);
    ASSERT_EQ(restore.list.size(), 2u) << restore.list[1].second;
  }
  EXPECT_EQ(data_->GetTaskManager()->GetTasks().size(), kTasks);
}

// A snapshot that could not be read, wholly or in part, is moved aside whole before backups
// resume, the user is told where it went, and the next save starts a fresh one beside it. A task
// whose reader meets a value of another kind than was written, at any depth, is refused like any
// other; the rest are restored (RapidJSON asserts, in this build, on a member looked up in a
// value that is no object).
TEST_F(BackupTest, AnUnreadSnapshotIsKeptAsideAndNeverWrittenOver) {
  auto media = Media("/media/kept-aside.mp4");
  TaskList saved;
  for (int i = 0; i < 3; ++i) {
    // The block attribute a restore reads back whole: the default one of a block over the media.
    TaskAttribute attribute(media);
    attribute.blockAttribute = std::make_shared<Block>(media)->GetBlockAttribute();
    attribute.encoderConfig = CreateEncoderConfig(false);
    attribute.exportPath = folder_.Path() + "/out";
    saved.push_back(MakeTask(attribute));
  }
  std::string whole;  // the application's own snapshot of three tasks
  {
    data_->GetTaskManager()->AddTasks(saved, false, true);
    rapidjson::Document doc;
    whole = CompactJsonText(data_->Serialize(doc));
    data_->GetTaskManager()->RemoveAllTasks();
  }
  // The same, with its task list gone, or with the second task damaged.
  auto changed = [&](const std::function<void(rapidjson::Document&)>& change) {
    rapidjson::Document doc;
    doc.Parse(whole.c_str());
    change(doc);
    return CompactJsonText(doc);
  };
  auto second = [&](const std::function<void(rapidjson::Value&, rapidjson::Document&)>& change) {
    return changed([&](rapidjson::Document& d) { change(d["Tasks"][1], d); });
  };
  // The second task's effect whose name starts with kind.
  auto effect = [](rapidjson::Value& task, const std::string& kind) -> rapidjson::Value& {
    for (auto& m : task["TaskAttribute"]["BlockAttr"]["mediaAttrVec"]["VideoAttribute"]["effects"].GetObject()) {
      if (std::string(m.name.GetString()).rfind(kind, 0) == 0) return m.value;
    }
    throw std::runtime_error("no effect " + kind);
  };
  struct Case {
    const char* name;
    std::string text;
    size_t restored;
    const char* what;
    const char* reason;
  } cases[] = {
      {"unparsable", whole.substr(0, whole.size() / 2), 0, "Your videos and tasks from the last run",
       "Invalid json file"},
      {"no task list after the library", changed([](rapidjson::Document& d) { d.RemoveMember("Tasks"); }), 0,
       "Your videos and tasks from the last run", "<Tasks> not found in json"},
      {"a task list not an array", changed([](rapidjson::Document& d) { d["Tasks"].SetObject(); }), 0,
       "Your videos and tasks from the last run", "<Tasks> not found in json"},
      {"one task refused",
       second([](rapidjson::Value& t, rapidjson::Document& d) {
         t["TaskAttribute"]["ResourcePath"].SetString("/media/gone.mp4", d.GetAllocator());
       }),
       2, "Some of your tasks from the last run", "1 of the 3 saved tasks could not be restored"},
      {"the task attribute a string", second([](rapidjson::Value& t, rapidjson::Document& d) {
         t["TaskAttribute"].SetString("x", d.GetAllocator());
       }),
       2, "Some of your tasks from the last run", "<ResourcePath> not found in json"},
      {"the task attribute a number", second([](rapidjson::Value& t, rapidjson::Document&) {
         t["TaskAttribute"].SetInt(7);
       }),
       2, "Some of your tasks from the last run", "<ResourcePath> not found in json"},
      {"the block attribute not an object", second([](rapidjson::Value& t, rapidjson::Document&) {
         t["TaskAttribute"]["BlockAttr"].SetArray();
       }),
       2, "Some of your tasks from the last run", "<BlockAttr> not found in json"},
      {"an effect's curve points not an array", second([&](rapidjson::Value& t, rapidjson::Document&) {
         effect(t, "ColorEditor")["settings"]["RCurve"]["EffectSetting"]["constantValue"]["ColorCurve"].SetObject();
       }),
       2, "Some of your tasks from the last run", "1 of the 3 saved tasks could not be restored"},
      {"a number for an effect setting's name", second([&](rapidjson::Value& t, rapidjson::Document&) {
         effect(t, "ColorEditor")["settings"]["RCurve"]["EffectSetting"]["EffectSettingBase"]["name"].SetInt(5);
       }),
       2, "Some of your tasks from the last run", "value of \"name\" has the wrong type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_->Uninit();
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
      if (entry.path().filename().string().rfind("Recovery.bak", 0) == 0) fs::remove_all(entry.path());
    }
    CrashSafeFile().Save(backup_, c.text.data(), c.text.size());
    data_->Init(folder_.Path());
    data_->TakeStoreNotices();
    std::atomic<int> told{0};
    data_->SetStoreNoticeCallback([&] { ++told; });
    RestoreReports restore;
    StartRestore(restore);
    ASSERT_TRUE(restore.WaitForEnd(std::chrono::seconds(10)));
    EXPECT_EQ(data_->GetTaskManager()->GetTasks().size(), c.restored);
    // Told once, before the restore's end, in plain words, with the place it was kept.
    EXPECT_EQ(told.load(), 1);
    std::vector<StoreNotice> notices = data_->TakeStoreNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, c.what);
    EXPECT_NE(notices[0].reason.find(c.reason), std::string::npos) << notices[0].reason;
    const std::string kept = notices[0].keptPath;
    EXPECT_EQ(kept.rfind(backup_ + ".unreadable-", 0), 0u) << kept;
    EXPECT_FALSE(SerializationBase::FileExists(backup_));
    // Backups resume; the next one is a fresh store, and the kept one is as it was.
    data_->RequestBackup();
    EXPECT_TRUE(Eventually([&] { return Saved(); }, 3000));
    data_->Uninit();
    size_t length = 0;
    std::unique_ptr<uint8_t[]> bytes = CrashSafeFile().Load(kept, &length);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), c.text);
    data_->SetStoreNoticeCallback({});
    data_->Init(folder_.Path());
  }
}

// What no writer of ours makes, at the snapshot's place: the restore ends at once, the store goes
// aside whole and the notice says why in plain words.
TEST_F(BackupTest, ASnapshotNoWriterOfOursMakesEndsTheRestoreAtOnceAndGoesAside) {
  rapidjson::Document doc;
  const std::string whole = CompactJsonText(data_->Serialize(doc));
  for (const HostileStore& hostile : HostileStores(whole)) {
    SCOPED_TRACE(hostile.name);
    data_->Uninit();
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
      if (entry.path().filename().string().rfind("Recovery.bak", 0) == 0) fs::remove_all(entry.path());
    }
    hostile.make(backup_);
    data_->Init(folder_.Path());
    data_->TakeStoreNotices();
    RestoreReports restore;
    bool ended = false;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), folder_.Path(), [&] {
      StartRestore(restore);
      ended = restore.WaitForEnd(std::chrono::seconds(20));
    }));
    ASSERT_TRUE(ended);
    std::vector<StoreNotice> notices = data_->TakeStoreNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, "Your videos and tasks from the last run");
    EXPECT_NE(notices[0].reason.find(hostile.reason), std::string::npos) << notices[0].reason;
    EXPECT_EQ(notices[0].keptPath.rfind(backup_ + ".unreadable-", 0), 0u) << notices[0].keptPath;
    EXPECT_FALSE(SerializationBase::FileExists(backup_));
  }
}

// A reader that fails with a standard exception of its own (not the engine's) fails the restore
// in its own words, and the snapshot is kept aside like any other that could not be read.
TEST_F(BackupTest, AStandardExceptionFailsTheRestoreInItsWordsAndTheSnapshotIsKeptAside) {
  struct BrokenLibrary : LocalResourceManager {
    BrokenLibrary() : LocalResourceManager(nullptr, nullptr) {}
    void Unserialize(const rapidjson::Value&) override { throw std::length_error("the library is too long"); }
  };
  data_->RemoveBackupFile();
  data_->RequestBackup();
  ASSERT_TRUE(Eventually([&] { return Saved(); }, 3000));
  data_->Uninit();
  std::shared_ptr<LocalResourceManager> library = data_->GetResourceManager();
  data_->SetResourceManager(std::make_shared<BrokenLibrary>());
  data_->Init(folder_.Path());
  data_->TakeStoreNotices();
  RestoreReports restore;
  StartRestore(restore);
  const bool ended = restore.WaitForEnd(std::chrono::seconds(10));
  data_->Uninit();
  data_->SetResourceManager(library);
  data_->Init(folder_.Path());
  ASSERT_TRUE(ended);
  EXPECT_EQ(restore.list, (std::vector<std::pair<int, std::string>>{
                              {1, ""}, {4, "the library is too long"}, {3, ""}}));
  std::vector<StoreNotice> notices = data_->TakeStoreNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].reason, "the library is too long");
  EXPECT_FALSE(notices[0].keptPath.empty());
  EXPECT_FALSE(SerializationBase::FileExists(backup_));
}

// A library record naming a FIFO or a device (the path now holds one) is a file that does not
// open, said in plain words; the restore goes on with the other files instead of waiting on it.
TEST_F(BackupTest, ARecordNamingAFifoOrADeviceDoesNotHoldTheRestore) {
  const std::string fifo = folder_.Path() + "/fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = folder_.Path() + "/device.mp4";
  fs::create_symlink("/dev/zero", device);
  const std::string clip = MediaFixture("h264.mp4");
  std::string records;
  for (const std::string* path : {&fifo, &device, &clip}) {
    records += (records.empty() ? "" : ",") + std::string(R"({"path":")") + *path + R"(","owner":""})";
  }
  const std::string text = R"({"Resources":{"RootFolder":{"RootRes":[)" + records +
                           R"(]}},"CommonExportPath":"","RunningTask":"","Tasks":[]})";
  data_->Uninit();
  CrashSafeFile::Remove(backup_);
  CrashSafeFile().Save(backup_, text.data(), text.size());
  data_->Init(folder_.Path());
  RestoreReports restore;
  StartRestore(restore);
  const bool ended = restore.WaitForEnd(std::chrono::seconds(20));
  // Let readers stuck on the FIFO go, so that the test fails instead of hanging.
  for (int i = 0; i < 200 && !restore.WaitForEnd(std::chrono::seconds(0)); ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(data_->GetResourceManager()->FindPackResource(MakeFileId(clip.c_str())));
  std::lock_guard<std::mutex> guard(restore.mutex);
  EXPECT_EQ(restore.notOpened, (std::vector<std::pair<std::string, std::string>>{
                                   {fifo, "the file is not a regular file"}, {device, "the file is not a regular file"}}));
}

// The user quits while a long restore runs: the restore stops at the next task, and the snapshot,
// which still holds the tasks not yet read, stays as it was to the byte, even though the window
// asks for a backup at the restore's end.
TEST_F(BackupTest, AQuitDuringARestoreLeavesTheSnapshotAsItWas) {
  constexpr size_t kTasks = 200;
  data_->RemoveBackupFile();
  AddQueue(kTasks, "/media/quit.mp4");
  data_->Uninit();  // returns after the pending save
  // Every file of the snapshot's store, and anything kept aside beside it.
  auto bytes = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.Path())) {
      if (entry.is_regular_file() && entry.path().string().find("/Recovery.bak") != std::string::npos) {
        files[entry.path().string()] = TempFolder::Read(entry.path().string());
      }
    }
    return files;
  };
  const auto before = bytes();
  ASSERT_FALSE(before.empty());

  data_->Init(folder_.Path());
  RestoreReports restore;
  restore.onEnd = [&] { data_->RequestBackup(); };
  // Slow enough that the quit comes while tasks are still being read.
  restore.onTask = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  StartRestore(restore);
  {
    std::unique_lock<std::mutex> lock(restore.mutex);
    ASSERT_TRUE(restore.changed.wait_for(lock, std::chrono::seconds(20), [&] { return restore.taskReports > 0; }));
  }
  data_->Uninit();  // the quit: cancels and joins the restore, then ends the backup thread
  {
    std::lock_guard<std::mutex> guard(restore.mutex);
    ASSERT_FALSE(restore.list.empty());
    EXPECT_EQ(restore.list.back().first, 3);
    EXPECT_LT(restore.taskReports, static_cast<int>(kTasks)) << "the quit came after the restore";
  }
  EXPECT_TRUE(bytes() == before) << "the snapshot's store changed";
  data_->Init(folder_.Path());
}

// A snapshot nested far too deep, unclosed or inside its task list, is a failed restore with a
// message: the program starts with nothing restored instead of running out of stack.
TEST_F(BackupTest, ADeeplyNestedSnapshotFailsTheRestoreWithAMessage) {
  const size_t depth = 300000;
  const std::string open(depth, '[');
  const std::string inTasks =
      R"({"Resources":{},"CommonExportPath":"","RunningTask":"","Tasks":)" + open + std::string(depth, ']') + "}";
  for (const std::string* text : {&open, &inTasks}) {
    SCOPED_TRACE(text == &open ? "unclosed" : "in the task list");
    data_->Uninit();
    CrashSafeFile::Remove(backup_);
    CrashSafeFile().Save(backup_, text->data(), text->size());
    data_->Init(folder_.Path());
    RestoreReports restore;
    StartRestore(restore);
    data_->Uninit();  // joins the restore
    const auto& reports = restore.list;
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1].first, 4);
    EXPECT_EQ(reports[1].second.rfind("Invalid json file", 0), 0u) << reports[1].second;
    EXPECT_EQ(reports[2].first, 3);
    data_->Init(folder_.Path());
  }
}

}  // namespace

namespace {

// Starts the plug-in environment of data and waits for its end report: the application's own
// statuses, in order.
std::vector<int> StartPluginEnvironment(CZentiqData& data) {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<int> statuses;
  int userData = 0;
  data.initPluginEnvironment(
      [&](const ProgressBase* p, void*) {
        if (!dynamic_cast<const ApplicationInitProgress*>(p)) return true;  // the library's own reports
        std::lock_guard<std::mutex> guard(mutex);
        statuses.push_back(p->GetProgress());
        ended.notify_all();
        return true;
      },
      &userData);
  std::unique_lock<std::mutex> lock(mutex);
  EXPECT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return !statuses.empty() && statuses.back() == 3; }));
  std::vector<int> seen = statuses;
  lock.unlock();
  // The start's thread reports its end before it lets go of the data: wait for it, so that nothing
  // calls back into this frame.
  data.Uninit();
  return seen;
}

TEST(PluginEnvironmentTest, TheStartReportsItsStepsAndMakesTheLibraryAndPluginManager) {
  std::shared_ptr<CZentiqData> data = CZentiqData::Create();
  const std::vector<int> statuses = StartPluginEnvironment(*data);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 2), 2) << "the plug-in manager's start and end";
  EXPECT_TRUE(data->IsPluginEnvironmentStarted());
  ASSERT_TRUE(data->GetAppPluginManager());
  EXPECT_TRUE(data->GetResourceManager());
}

// The first application data of a process, with its plug-in manager, gone: the next one's
// manager gets the services record and with it the FFmpeg decoder, and nothing reaches the
// manager that has gone.
TEST(PluginEnvironmentTest, AStartAfterTheFirstApplicationDataHasGoneHasItsOwnDecoders) {
  InFreshProcess([] {
    std::weak_ptr<AppPluginManager> first;
    {
      std::shared_ptr<CZentiqData> data = CZentiqData::Create();
      StartPluginEnvironment(*data);
      first = data->GetAppPluginManager();
      ASSERT_FALSE(first.expired());
    }
    ASSERT_TRUE(first.expired()) << "the first manager outlived its application data";

    std::shared_ptr<CZentiqData> data = CZentiqData::Create();
    StartPluginEnvironment(*data);
    std::shared_ptr<AppPluginManager> manager = data->GetAppPluginManager();
    ASSERT_TRUE(manager);
    ASSERT_NE(data->GetPluginManager(), nullptr);
    EXPECT_EQ(data->GetPluginManager()->platform, manager.get());
    EXPECT_TRUE(manager->FindPlugin("decoder", "ffmpegdecoder"));
    EXPECT_NE(dynamic_cast<FFmpegDecoderPlugin*>(manager->GetDecoderPluginManager().GetDecoderPlugin(".mp4")), nullptr);
  });
}

// A configuration whose numbers no writer of ours makes (a thread count FFmpeg would take as it
// is) is the store's damage: kept aside and told, and the run starts with the defaults; the
// numbers the program writes load as they are.
TEST(ConfigurationStore, ANumberBeyondWhatItsLibraryTakesIsKeptAsideAndTold) {
  struct Case {
    const char* text;
    const char* reason;  // empty: loads
  } cases[] = {
      {R"({"threads": 100000, "OutPath": "/videos"})",
       "it is not in the form Zentiq writes (\"threads\" is 100000, more than 64)"},
      {R"({"PlayerMaxW": 1e300})", "it is not in the form Zentiq writes (\"PlayerMaxW\" is 1e+300, more than 65536)"},
      {R"({"EncodeSegmentTime": -5})", "it is not in the form Zentiq writes (\"EncodeSegmentTime\" is -5, not from 0 to 166666.6667)"},
      {R"({"threads": 6, "PlayerMaxW": -1, "MAXIMUM_TILE_SIZE": 768, "threads2": 100000})", ""},
      {R"({"threads": "many"})", ""},
  };
  std::shared_ptr<CZentiqData> data = AppData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempFolder folder;
    std::ofstream(folder.Path() + "/config.json") << c.text;
    data->TakeStoreNotices();  // the earlier tests'
    data->Init(folder.Path());
    std::vector<StoreNotice> notices = data->TakeStoreNotices();
    data->Uninit();
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(notices.empty()) << notices.front().reason;
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, "Your settings");
    EXPECT_EQ(notices[0].reason, c.reason);
    EXPECT_EQ(TempFolder::Read(notices[0].keptPath), c.text) << "kept as it was";
  }
}

}  // namespace
