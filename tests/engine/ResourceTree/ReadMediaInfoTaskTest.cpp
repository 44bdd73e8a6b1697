/*
 * Drives ReadMediaInfoTask through its worker pool, mostly with fake plug-ins whose behaviour each
 * test supplies, and at the end with the FFmpeg plug-in on damaged files. A task folds its path,
 * looks up plug-ins by extension and tries them in turn until one gives a resource; otherwise it
 * ends as failed with an error text. The pool owns the tasks, so raw task pointers are good only
 * while the manager lives. Owners must call Run before wait, and wait before Stop if they need the
 * result, because stopping leaves unclaimed tasks unstarted.
 */
#include "ResourceTree/ReadMediaInfoTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "Base/BVException.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"
#include "ResourceTree/LoadResourceForTask.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTreeTestKit.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

using namespace tree_test;

namespace {

std::shared_ptr<Resource> MakeVideo(const std::string& path) {
  auto resource = std::make_shared<FakeMediaResource>(path, 64, 48);
  // A recognisable identifier, so a test can tell whether the plug-in's own one was kept or
  // replaced.
  resource->SetUUID("PLUGIN-ID");
  return resource;
}

// Runs one task on a pool of its own and hands it back ended.
struct OneTask {
  ReadMediaInfoTaskManager manager;
  // Owned by the manager above, which must be declared first because this pointer is initialised
  // from its AddTask.
  ReadMediaInfoTask* task;
  OneTask(DecoderPluginLookup lookup, const std::string& path, const std::string& uuid)
      : manager(std::move(lookup)), task(manager.AddTask(std::make_unique<ReadMediaInfoTask>(path, "", uuid, ""))) {
    manager.Run();
    // Waiting has to precede Stop, which could otherwise leave the task unclaimed and without a
    // result.
    task->wait();
    manager.Stop();
  }
};

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds every open until Open() is called.
class Gate {
 public:
  void Open() {
    // The flag is set under the lock so that a thread between its check and its sleep cannot miss
    // the notification.
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> guard(mutex_);
    // The condition guards against spurious wake-ups and lets late callers straight through once
    // the gate is open.
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace

TEST(ReadMediaInfoTask, OpensThroughTheFirstVideoCategoryOfAPlugin) {
  struct Case {
    const char* name;
    const char* path;
    const char* uuid;
    ReadMediaInfoTask::TaskStatus status;
    const char* error;
    const char* resourceUuid;
  };
  // The error ends with the extension, so a path without one leaves a trailing space after "type".
  const Case cases[] = {
      {"upper-case extension", "/m/clip.MP4", "", ReadMediaInfoTask::Succeed, "", "PLUGIN-ID"},
      {"given uuid replaces the plug-in's", "/m/clip.mkv", "FILE-ID", ReadMediaInfoTask::Succeed, "", "FILE-ID"},
      {"audio category is not consulted", "/m/song.mp3", "", ReadMediaInfoTask::Fail, "unsupported file type mp3", ""},
      {"no extension", "/m/clip", "", ReadMediaInfoTask::Fail, "unsupported file type ", ""},
  };
  TestDecoderPlugin plugin(MakeVideo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneTask run(plugin.Lookup(), c.path, c.uuid);
    EXPECT_EQ(run.task->GetStatus(), c.status);
    EXPECT_EQ(run.task->GetError(), c.error);
    if (c.status == ReadMediaInfoTask::Succeed) {
      ASSERT_TRUE(run.task->GetRealResource());
      ASSERT_TRUE(run.task->GetResource());
      EXPECT_EQ(run.task->GetResource()->GetResource(), run.task->GetRealResource());
      EXPECT_EQ(run.task->GetRealResource()->UUIDRef(), c.resourceUuid);
    } else {
      EXPECT_FALSE(run.task->GetRealResource());
      EXPECT_FALSE(run.task->GetResource());
    }
  }
  // Only the two successful cases reached the plug-in; the others were turned away by extension.
  EXPECT_EQ(plugin.Opens(), 2);
}

TEST(ReadMediaInfoTask, PathSeparatorsAreFoldedToOneSlash) {
  TestDecoderPlugin plugin(MakeVideo);
  OneTask run(plugin.Lookup(), "C:\\\\clips\\a.mp4", "");
  EXPECT_EQ(run.task->GetPath(), "C:/clips/a.mp4");
  // The plug-in must receive the folded path too, not only the task's getter.
  EXPECT_EQ(plugin.Opened(), std::vector<std::string>{"C:/clips/a.mp4"});
}

TEST(ReadMediaInfoTask, AThrowingPluginIsLoggedAndTheNextOneTried) {
  LogLines log;
  TestDecoderPlugin throwing([](const std::string&) -> std::shared_ptr<Resource> {
    // The "%s" shows that the message is logged as text and not used as a format, which would read
    // an argument that is not there.
    throw std::runtime_error("broken %s container");
  });
  TestDecoderPlugin empty([](const std::string&) { return std::shared_ptr<Resource>(); });
  TestDecoderPlugin working(MakeVideo);
  auto lookup = [&](const std::string&) {
    // Covers every way to be passed over: a null entry, one that throws and one that returns
    // nothing. The last must still be reached.
    return std::vector<IDecoderPlugin*>{nullptr, &throwing, &empty, &working};
  };
  OneTask run(lookup, "/m/a.mp4", "");
  EXPECT_EQ(run.task->GetStatus(), ReadMediaInfoTask::Succeed);
  EXPECT_EQ(log.Count(LOG_WARN, "broken %s container"), 1);
  EXPECT_EQ(empty.Opens(), 1);
  EXPECT_EQ(working.Opens(), 1);
}

TEST(ReadMediaInfoTask, AnExceptionOfAnyTypeFailsTheTaskInsteadOfEndingTheProcess) {
  // An int is not a std::exception, so only a catch-all handler stops it; an exception leaving a
  // thread's function ends the process. With no message to quote, the error names the path.
  TestDecoderPlugin plugin([](const std::string&) -> std::shared_ptr<Resource> { throw 42; });
  OneTask run(plugin.Lookup(), "/m/a.mp4", "");
  EXPECT_EQ(run.task->GetStatus(), ReadMediaInfoTask::Fail);
  EXPECT_NE(run.task->GetError().find("/m/a.mp4"), std::string::npos) << run.task->GetError();

  // Here the lookup fails before any plug-in is known, and its message becomes the task's error.
  auto failingLookup = [](const std::string&) -> std::vector<IDecoderPlugin*> {
    throw std::runtime_error("registry gone");
  };
  OneTask second(failingLookup, "/m/b.mp4", "");
  EXPECT_EQ(second.task->GetStatus(), ReadMediaInfoTask::Fail);
  EXPECT_EQ(second.task->GetError(), "registry gone");
}

// A plug-in that knows why the file cannot be used says so; the file list shows its words rather
// than a guess from the file's first bytes.
TEST(ReadMediaInfoTask, APluginsOwnReasonIsTheTasksError) {
  TestDecoderPlugin refusing([](const std::string&) -> std::shared_ptr<Resource> {
    throw ResourceException("the file has no duration, and none can be read from its packets", "OpenResource",
                            __FILE__, __LINE__);
  });
  TestDecoderPlugin empty([](const std::string&) { return std::shared_ptr<Resource>(); });
  // The plug-in that returns nothing comes after the refusing one, and the earlier reason must
  // survive it.
  auto lookup = [&](const std::string&) { return std::vector<IDecoderPlugin*>{&refusing, &empty}; };
  OneTask run(lookup, "/m/a.mkv", "");
  EXPECT_EQ(run.task->GetStatus(), ReadMediaInfoTask::Fail);
  EXPECT_EQ(run.task->GetError(), "the file has no duration, and none can be read from its packets");
}

TEST(ReadMediaInfoTask, WithoutApplicationDataNoPluginIsTried) {
  // Without a lookup there are no plug-ins, and the result reads like an unknown extension.
  ReadMediaInfoTaskManager manager;
  ReadMediaInfoTask* task = manager.AddTask(std::make_unique<ReadMediaInfoTask>("/m/a.mp4", "", "", ""));
  manager.Run();
  task->wait();
  manager.Stop();
  EXPECT_EQ(task->GetStatus(), ReadMediaInfoTask::Fail);
  EXPECT_EQ(task->GetError(), "unsupported file type mp4");
  task->wait();  // an ended task does not block
}

TEST(ReadMediaInfoTask, ExtensionTestLooksOnlyAtTheFirstVideoCategory) {
  // Case is ignored on both sides, so a.mp4 matches ".MP4". Neither ".avi", in the second category
  // of the first video entry, nor ".mkv", in a second video entry, counts.
  const DecoderExtensionTable table = {
      {ResourceType::AUDIO, {{"common audio", {".mp3"}}}},
      {ResourceType::VIDEO, {{"common video", {".MP4", ".mov"}}, {"more video", {".avi"}}}},
      {ResourceType::VIDEO, {{"second entry", {".mkv"}}}},
  };
  struct Case {
    const char* path;
    bool valid;
  };
  for (const Case& c : {Case{"a.mp4", true}, Case{"a.Mov", true}, Case{"a.avi", false}, Case{"a.mkv", false},
                        Case{"a.mp3", false}, Case{"a", false}, Case{"a.", false}}) {
    EXPECT_EQ(ReadMediaInfoTask::fileExtValid(c.path, table), c.valid) << c.path;
  }
  EXPECT_FALSE(ReadMediaInfoTask::fileExtValid("a.mp4", {{ResourceType::VIDEO, {}}}));
  EXPECT_FALSE(ReadMediaInfoTask::fileExtValid("a.mp4", {}));
}

TEST(ReadMediaInfoTaskManager, RunsEveryTaskOnceOnAtMostFiveWorkers) {
  TestDecoderPlugin plugin([](const std::string& path) {
    // The pause makes opens overlap, so the concurrency limit is really put to the test, and keeps
    // workers busy while the second Run is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return MakeVideo(path);
  });
  ReadMediaInfoTaskManager manager(plugin.Lookup());
  for (int i = 0; i < 7; ++i) {
    manager.AddTask(std::make_unique<ReadMediaInfoTask>("/m/" + std::to_string(i) + ".mp4", "", "", ""));
  }
  ASSERT_TRUE(manager.Run());
  EXPECT_FALSE(manager.Run()) << "a second start while workers run";
  for (const auto& task : manager.GetTasks()) task->wait();
  manager.Stop();
  EXPECT_EQ(manager.StartedWorkers(), 5);
  EXPECT_LE(plugin.MaxConcurrentOpens(), 5);
  EXPECT_EQ(plugin.Opens(), 7);
  std::vector<std::string> opened = plugin.Opened();
  // Seven opens of seven different paths: no task was skipped or taken twice.
  EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()).size(), 7u);
  for (const auto& task : manager.GetTasks()) EXPECT_EQ(task->GetStatus(), ReadMediaInfoTask::Succeed);
}

TEST(ReadMediaInfoTaskManager, AnEmptyPoolStartsNothingAndStopsAtOnce) {
  ReadMediaInfoTaskManager manager;
  EXPECT_TRUE(manager.Run());
  // Stop may be repeated and needs no worker to have been started.
  manager.Stop();
  manager.Stop();
  EXPECT_EQ(manager.StartedWorkers(), 0);
}

TEST(ReadMediaInfoTaskManager, StoppingReleasesAnOwnerWaitingOnAnUnclaimedTask) {
  Gate gate;
  std::atomic<int> inside{0};
  TestDecoderPlugin plugin([&](const std::string& path) {
    // Counts the workers that have reached the gate. It is atomic because they all raise it while
    // the test thread reads it.
    ++inside;
    gate.Pass();
    return MakeVideo(path);
  });
  ReadMediaInfoTaskManager manager(plugin.Lookup());
  // One task more than the five workers can take, so the sixth stays unclaimed while the gate is
  // shut.
  for (int i = 0; i < 6; ++i) {
    manager.AddTask(std::make_unique<ReadMediaInfoTask>("/m/" + std::to_string(i) + ".mp4", "", "", ""));
  }
  ReadMediaInfoTask* last = manager.GetTasks().back().get();
  ASSERT_TRUE(manager.Run());
  while (inside < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // All five workers are now held, so nobody can claim the last task and only Stop can release
  // this wait.
  auto waiter = std::async(std::launch::async, [last] { last->wait(); });
  // Stop runs on its own thread because it cannot finish until the held workers do, and the gate
  // is opened further down.
  auto stopper = std::async(std::launch::async, [&manager] { manager.Stop(); });
  // Checked with the gate still shut: the waiter must be freed at once, not after the running
  // tasks end. The time limit turns a hang into a failed check.
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(last->GetStatus(), ReadMediaInfoTask::NotStarted);
  // Must come before stopper.get(), which would otherwise block for good. The freed workers must
  // not pick up the sixth task, hence five opens.
  gate.Open();
  stopper.get();
  EXPECT_EQ(manager.RunningWorkers(), 0);
  EXPECT_EQ(last->GetStatus(), ReadMediaInfoTask::NotStarted);
  EXPECT_EQ(plugin.Opens(), 5);
}

TEST(LoadResourceForTask, GivesAFreshResourceNamedByTheFileIdentity) {
  LogLines log;
  TestDecoderPlugin plugin(MakeVideo);
  std::shared_ptr<Resource> first = LoadResourceForTask("/m/a.mp4", plugin.Lookup());
  std::shared_ptr<Resource> second = LoadResourceForTask("/m/a.mp4", plugin.Lookup());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  // The identifier comes from the path and replaces the plug-in's, so separate loads of one file
  // agree on it while the objects differ.
  EXPECT_EQ(first->UUIDRef(), MakeFileId("/m/a.mp4"));
  EXPECT_EQ(second->UUIDRef(), first->UUIDRef());
  EXPECT_EQ(first.use_count(), 1) << "nothing else keeps the resource";

  EXPECT_FALSE(LoadResourceForTask("/m/song.mp3", plugin.Lookup()));
  EXPECT_EQ(log.Count(LOG_ERR, "[LoadResourceForTask]Load file failed: unsupported file type mp3"), 1);
  // A failure gives null and exactly one error line.
  EXPECT_EQ(log.CountLevel(LOG_ERR), 1);
}

// A file the plug-in reads by its extension but cannot open says why, in words a user knows.
TEST(ReadMediaInfoTask, AFailedOpenNamesWhatIsWrongWithTheFile) {
  TempFolder folder;
  const std::vector<char> clip = ReadBytes(MediaFixture("h264.mp4"));
  // Also catches a fixture that could not be read, before its bytes are cut and altered below.
  ASSERT_GT(clip.size(), 1000u);
  auto write = [&folder](const std::string& name, const std::vector<char>& bytes) {
    // The temporary stream closes here, so the file is complete before a task opens it.
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return folder / name;
  };
  std::vector<char> noise(64 * 1024);
  // A fixed seed gives the same bytes in every run.
  std::mt19937 generator(7);
  for (char& byte : noise) byte = static_cast<char>(generator() & 0xFF);
  // The movie header's first box claims more than the movie holds: the file opens without streams.
  std::vector<char> damaged = clip;
  const std::string movie(damaged.begin(), damaged.end());
  const size_t moov = movie.find("moov");
  ASSERT_NE(moov, std::string::npos);
  // A box starts with a four-byte size and a four-byte type. The four bytes after "moov" are
  // therefore the size of its first inner box, which now claims 4,294,967,295 bytes.
  for (size_t i = moov + 4; i < moov + 8; ++i) damaged[i] = static_cast<char>(0xFF);

  struct Case {
    const char* name;
    std::string path;
    const char* error;
  };
  // The truncated case keeps the first two fifths, so 10,000 bytes would become 4,000. Random
  // bytes get a different message from a broken clip, as nothing in them identifies a format.
  const Case cases[] = {
      {"missing", folder / "missing.mp4", "the file does not exist"},
      {"empty", write("empty.mp4", {}), "the file is empty"},
      {"random bytes", write("noise.mp4", noise), "not a supported media format"},
      {"truncated", write("truncated.mp4", std::vector<char>(clip.begin(), clip.begin() + clip.size() * 2 / 5)),
       "the file is damaged or incomplete"},
      {"damaged header", write("damaged.mp4", damaged), "the file is damaged or incomplete"},
  };
  FFmpegDecoderPlugin plugin;
  auto lookup = [&plugin](const std::string&) { return std::vector<IDecoderPlugin*>{&plugin}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneTask run(lookup, c.path, "");
    EXPECT_EQ(run.task->GetStatus(), ReadMediaInfoTask::Fail);
    EXPECT_EQ(run.task->GetError(), c.error);
  }
  // A folder is no file to read.
  std::filesystem::create_directory(folder / "folder.mp4");
  // Asks the describing function directly, without a task or plug-in. The folder exists and has a
  // media extension, so neither explains the answer.
  EXPECT_EQ(DescribeMediaOpenFailure(folder / "folder.mp4"), "the file cannot be read");
}
