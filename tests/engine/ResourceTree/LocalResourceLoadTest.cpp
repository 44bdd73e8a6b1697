/*
 * Runs real loads through LocalResourceManager and checks what comes out: the progress reports,
 * the manager's events, the resulting folder tree, and the saved state that a second manager
 * restores. A load runs on other threads, so the tests start it, call JoinLoader, and then read
 * what the LoadRecorder gathered. The early tests use fake plug-ins and fake media to check
 * counts, limits, duplicates and stops cheaply. The later ones open real clips with the FFmpeg
 * plug-in and check when a saved media description can stand in for opening the file. Plug-ins are
 * handed to a manager as a lookup that points back at them, so a plug-in has to stay alive while a
 * load may still call it.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "Decoder/HostImage.h"
#include "Decoder/VideoStream.h"
#include "ResourceTree/LoadResourceForTask.h"
#include "ResourceTree/LoadingResourceProgress.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "ResourceTree/SavedMediaDescription.h"
#include "ResourceTreeTestKit.h"
#include "TreeTestKinds.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

using namespace tree_test;

namespace {

// One progress report copied out by value, so that the tests can look at it after the callback has
// returned.
struct Report {
  // Phase 1 covers the start and the listing, phase 2 tells about one entry, and phase 3 ends the
  // load.
  int phase;
  // The meaning depends on the phase. In phase 2 the tests see 1 for a file added, 3 for a
  // directory given its folder, 4 for a file refused, 6 for a file already in its destination, 7
  // for an empty directory and 10 for the limit reached.
  int stage;
  std::string text;
  // Moves up by one for each phase-2 report except stage 3, which leaves it where it was.
  int current;
  int total;
  std::string message;
};

// Records every notification of a load, and the manager's events in the same sequence.
class LoadRecorder {
 public:
  // The manager gets a bare pointer to the recorder, and nothing here takes it back, so a recorder
  // has to live until the manager has raised its last event. It also hears the events of any later
  // load on the same manager, so a test that loads twice gives each load its own recorder and
  // compares reports.
  explicit LoadRecorder(LocalResourceManager& manager) {
    manager.GetEventManager()->Add(&LoadRecorder::OnEvent, this, "recorder");
  }
  // The returned function holds this recorder by pointer, so the load must be joined before the
  // recorder goes out of scope.
  ProgressCallback Callback() {
    return [this](const ProgressBase* base, void*) {
      // The cast is not checked: the recorder is for loads, whose progress objects are
      // LoadingResourceProgress.
      auto progress = dynamic_cast<const LoadingResourceProgress*>(base);
      // The counts start at 0 because GetCounts fills them in afterwards through references.
      Report report{progress->GetProgress(), progress->GetStage(), progress->GetText(), 0, 0,
                    progress->HasMessage() ? progress->GetMessage() : ""};
      progress->GetCounts(report.current, report.total);
      // Reports and events can come from loader threads. One mutex covers both, which is what
      // makes the order in sequence meaningful. The vectors are read without it, so a test reads
      // them once the loader is joined or when no load has started.
      std::lock_guard<std::mutex> guard(mutex_);
      reports.push_back(report);
      sequence.push_back("p" + std::to_string(report.phase) + "s" + std::to_string(report.stage));
      return true;
    };
  }
  // Stage of the phase-2 reports about the path (-1 when none).
  int StageOf(const std::string& path) const {
    // The loop runs to the end, so with several reports about one path the last one decides.
    int stage = -1;
    for (const Report& r : reports) {
      if (r.phase == 2 && r.text == path) stage = r.stage;
    }
    return stage;
  }
  // Gives the first match, or null when there is none. The pointer leads into reports and is good
  // until another report is added, so use it after the load has ended.
  const Report* Find(const std::string& path, int stage) const {
    for (const Report& r : reports) {
      if (r.phase == 2 && r.text == path && r.stage == stage) return &r;
    }
    return nullptr;
  }
  int CountStage(int stage) const {
    int count = 0;
    // Each comparison adds 0 or 1, as && binds looser than == but tighter than the assignment.
    for (const Report& r : reports) count += r.phase == 2 && r.stage == stage;
    return count;
  }

  std::vector<Report> reports;
  std::vector<std::string> sequence;  // "p2s1", "e3" (event kind 3), ...
  // Kind 0 is a folder announced, 3 a resource added and 9 the end of the load.
  std::vector<std::shared_ptr<LocalResourceManagerEventParams>> events;

 private:
  // A static function, since the event manager calls back with a plain pointer; self is the
  // recorder given to Add.
  static void OnEvent(void* self, std::shared_ptr<EventParams> params) {
    auto recorder = static_cast<LoadRecorder*>(self);
    auto event = std::dynamic_pointer_cast<LocalResourceManagerEventParams>(params);
    std::lock_guard<std::mutex> guard(recorder->mutex_);
    recorder->events.push_back(event);
    recorder->sequence.push_back("e" + std::to_string(event->kind));
  }
  std::mutex mutex_;
};

// Keeps the children's order, so a comparison with a list of titles checks the order as well as
// the content.
std::vector<std::string> LocalResourceLoadTitles(const std::shared_ptr<Cell>& folder) {
  std::vector<std::string> titles;
  for (const auto& child : folder->GetChildren()) titles.push_back(child->GetTitle());
  return titles;
}

// Fills the video root with files that are not on disk, so the library nears its limit cheaply.
void FillRoot(LocalResourceManager& manager, int count) {
  for (int i = 0; i < count; ++i) {
    auto pack = std::make_shared<PackResource>(
        std::make_shared<FakeMediaResource>("/absent/fill" + std::to_string(i) + ".mp4", 64, 48));
    std::shared_ptr<LocalResourceFolder> root = manager.GetVideoRoot();
    manager.AddResource(pack, root, false, "");
  }
}

// Gives each test a fresh manager, a fake plug-in and a temporary folder. Tests that need another
// plug-in replace the lookup before they start a load.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.SetDecoderPluginLookup(plugin_.Lookup()); }
  // Puts a fixture under a chosen name, which may include sub-folders and a different extension.
  // That is how a sound file comes to be called sound.mp4. The copy throws if the name is already
  // taken.
  std::string Copy(const std::string& fixture, const std::string& name) {
    std::string path = files_ / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(MediaFixture(fixture), path);
    return path;
  }

  // The order matters: members are destroyed from the last to the first, so the manager goes
  // before the plug-in its lookup leads to, and the folder with the files goes last.
  TempFolder files_;
  TestDecoderPlugin plugin_;
  LocalResourceManager manager_{nullptr, nullptr};
};

}  // namespace

TEST_F(LoadTest, LoadingAFolderOfVideosReportsEachStepPersistsAndRestores) {
  const std::string drop = files_ / "Trip";
  const std::string a = Copy("h264.mp4", "Trip/a.mp4");
  const std::string b = Copy("h264.mkv", "Trip/b.mkv");
  const std::string c = Copy("h264.mov", "Trip/c.mov");
  std::filesystem::create_directories(drop + "/empty");
  // Two files that must be refused in different ways: a sound under a video's extension, refused
  // without a message, and an mp3, refused by its extension with one.
  const std::string sound = Copy("tone.aac", "sound.mp4");
  const std::string song = Copy("cover.mp3", "song.mp3");
  const std::string loose = Copy("h264-video.mp4", "loose.mp4");

  LoadRecorder recorder(manager_);
  manager_.StartLoad({loose, sound, song, drop}, 3840, 2160, nullptr, true, recorder.Callback(), nullptr);
  manager_.JoinLoader();
  EXPECT_FALSE(manager_.IsLoading());

  // Start, list known, the folder made for the directory, then one report per entry and the end.
  ASSERT_GE(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.sequence.front(), "p1s0");
  EXPECT_EQ(recorder.reports[1].phase, 1);
  EXPECT_EQ(recorder.reports[1].stage, 1);
  EXPECT_EQ(recorder.reports[1].total, 8);  // the directory, its sub-directory, its 3 files, 3 loose files
  EXPECT_EQ(recorder.reports.back().phase, 3);
  // The end event comes just before the phase-3 report, which is the last thing the load sends.
  EXPECT_EQ(recorder.sequence[recorder.sequence.size() - 2], "e9");
  EXPECT_EQ(recorder.StageOf(drop + "/empty"), 7);
  for (const std::string& video : {a, b, c, loose}) EXPECT_EQ(recorder.StageOf(video), 1) << video;
  ASSERT_TRUE(recorder.Find(sound, 4));
  EXPECT_EQ(recorder.Find(sound, 4)->message, "");
  ASSERT_TRUE(recorder.Find(song, 4));
  EXPECT_EQ(recorder.Find(song, 4)->message, "unsupported file type mp3");
  int last = 0;
  for (const Report& r : recorder.reports) {
    // Stage 3 is skipped because it does not move the counter. The seven others are the empty
    // directory, four videos and two refused files, so current runs from 1 to 7 although the total
    // was 8.
    if (r.phase != 2 || r.stage == 3) continue;
    EXPECT_EQ(r.current, last + 1) << r.text;
    last = r.current;
  }
  EXPECT_EQ(last, 7) << "a directory given a folder is not counted as a report";

  // The folder is announced (kind 0) just before its first file is added (kind 3).
  std::shared_ptr<LocalResourceFolder> trip = manager_.GetVideoRoot()->FindFolder(drop);
  ASSERT_TRUE(trip);
  EXPECT_EQ(trip->GetTitle(), "Trip");
  EXPECT_EQ(LocalResourceLoadTitles(trip), (std::vector<std::string>{"a.mp4", "b.mkv", "c.mov"}));
  // The directory's folder comes ahead of the loose file even though loose.mp4 was first in the
  // list given to StartLoad.
  EXPECT_EQ(LocalResourceLoadTitles(manager_.GetVideoRoot()), (std::vector<std::string>{"Trip", "loose.mp4"}));
  std::vector<int> kinds;
  for (const auto& event : recorder.events) kinds.push_back(event->kind);
  // One folder, four videos and the end. The refused files and the empty directory raise no event.
  EXPECT_EQ(kinds, (std::vector<int>{0, 3, 3, 3, 3, 9}));
  EXPECT_EQ(recorder.events[0]->folder, trip);

  // Saved as the application state's "Resources" member and restored into a fresh library.
  rapidjson::Document state(rapidjson::kObjectType);
  state.AddMember("Resources", manager_.Serialize(state), state.GetAllocator());
  const rapidjson::Value& records = state["Resources"]["RootFolder"]["RootRes"];
  // Five records: the folder and the four videos. The folder's record comes first, and the files
  // inside name it as their owner, so a reload meets the folder before its files.
  ASSERT_EQ(records.Size(), 5u);
  EXPECT_STREQ(records[0]["path"].GetString(), drop.c_str());
  EXPECT_STREQ(records[1]["owner"].GetString(), drop.c_str());

  // A new plug-in, so that Opens counts the reload alone. It is declared before the manager that
  // uses it and therefore outlives it.
  TestDecoderPlugin plugin;
  LocalResourceManager restored(nullptr, nullptr);
  restored.SetDecoderPluginLookup(plugin.Lookup());
  restored.Unserialize(state["Resources"]);
  LoadRecorder reload(restored);
  restored.StartLoadIntoFolder("restore", 3840, 2160, reload.Callback(), nullptr);
  restored.JoinLoader();
  EXPECT_EQ(reload.sequence.front(), "p1s0");
  EXPECT_EQ(reload.reports.back().phase, 3);
  // One open for each of the four videos; the folder's record opens nothing.
  EXPECT_EQ(plugin.Opens(), 4);
  std::shared_ptr<LocalResourceFolder> again = restored.GetVideoRoot()->FindFolder(drop);
  ASSERT_TRUE(again);
  EXPECT_EQ(LocalResourceLoadTitles(again), (std::vector<std::string>{"a.mp4", "b.mkv", "c.mov"}));
  EXPECT_EQ(LocalResourceLoadTitles(restored.GetVideoRoot()), (std::vector<std::string>{"Trip", "loose.mp4"}));
  EXPECT_EQ(reload.events.front()->kind, 0);
  EXPECT_EQ(reload.events.front()->folder, again);
  rapidjson::Document resaved;
  // Saving the restored library again must neither lose nor double a record.
  rapidjson::Value second = restored.Serialize(resaved);
  EXPECT_EQ(second["RootFolder"]["RootRes"].Size(), 5u);
}

TEST_F(LoadTest, AKnownFileIsSharedAndCountedOnceAgainstTheLimit) {
  // 980 resources: 960 elsewhere and 20 files in a user folder, loaded again into the root. Every
  // one fits: the files this pass adds must not be counted a second time through its reports.
  FillRoot(manager_, 960);
  manager_.NewFolder("Old", 0, false);
  std::shared_ptr<LocalResourceFolder> old = manager_.GetVideoRoot()->FindFolder("Old");
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    // The files exist on disk but hold no media. They can be loaded because the library knows them
    // already, not because they can be read.
    std::string path = files_.Write("known" + std::to_string(i) + ".mp4", "x");
    auto pack = std::make_shared<PackResource>(std::make_shared<FakeMediaResource>(path, 64, 48));
    manager_.AddResource(pack, old, false, "");
    paths.push_back(path);
  }
  ASSERT_EQ(LocalResourceManager::CountResources(manager_.GetVideoRoot()), 980);

  LoadRecorder recorder(manager_);
  manager_.StartLoad(paths, 3840, 2160, nullptr, true, recorder.Callback(), nullptr);
  manager_.JoinLoader();
  // 980 resources and 20 copies make exactly 1000. If each added file counted twice, the room
  // would be gone after ten of them (980 + 2 x 10) and the rest would be reported at stage 10.
  EXPECT_EQ(recorder.CountStage(1), 20);
  EXPECT_EQ(recorder.CountStage(10), 0);
  EXPECT_EQ(LocalResourceManager::CountResources(manager_.GetVideoRoot()), 1000);
  EXPECT_EQ(plugin_.Opens(), 0) << "a known file is never read again";
  std::shared_ptr<ProjectResource> copy =
      manager_.GetVideoRoot()->FindResource(MakeFileId(paths[0].c_str()));
  ASSERT_TRUE(copy);
  // Both entries hold the same media object, so the copy in the root shares it with the one in
  // "Old".
  EXPECT_EQ(copy->GetPackResource()->GetResource(), manager_.FindPackResource(MakeFileId(paths[0].c_str()))->GetResource());

  // Once more: every file is in its destination already.
  LoadRecorder second(manager_);
  manager_.StartLoad(paths, 3840, 2160, nullptr, true, second.Callback(), nullptr);
  manager_.JoinLoader();
  EXPECT_EQ(second.CountStage(6), 20);
}

// Files beyond a thousand resources are left out, whether the library filled while their media
// was read or before they were looked at; the load says so once, at its end, about the first one
// left out, with how many files it added and left out (of those not looked at, the ones a decoder
// plug-in would read, and not those the library holds already).
TEST_F(LoadTest, ANewVideoBeyondAThousandResourcesIsRefused) {
  // 998 fillers and the known file make 999, which leaves one free place for the six files that
  // follow.
  FillRoot(manager_, 998);
  const std::string known = files_.Write("known.mp4", "x");
  {
    auto pack = std::make_shared<PackResource>(std::make_shared<FakeMediaResource>(known, 64, 48));
    std::shared_ptr<LocalResourceFolder> root = manager_.GetVideoRoot();
    manager_.AddResource(pack, root, false, "");
  }
  std::vector<std::string> files;
  for (const char* name : {"clip1.mp4", "clip2.mp4", "clip3.mp4"}) files.push_back(Copy("h264-video.mp4", name));
  files.push_back(known);
  files.push_back(Copy("h264-video.mp4", "clip4.mp4"));
  files.push_back(files_.Write("clip5.txt", "notes"));
  LoadRecorder recorder(manager_);
  std::vector<std::pair<int, int>> counts;
  ProgressCallback record = recorder.Callback();
  // Wraps the recorder's callback because the recorder does not keep the limit counts. They are
  // read while the progress object is still at hand, then the report is passed on.
  manager_.StartLoad(files, 3840, 2160, nullptr, true,
                     [&](const ProgressBase* base, void* data) {
                       auto progress = dynamic_cast<const LoadingResourceProgress*>(base);
                       if (progress->GetProgress() == 2 && progress->GetStage() == 10) {
                         counts.emplace_back();
                         progress->GetLimitCounts(counts.back().first, counts.back().second);
                       }
                       return record(base, data);
                     },
                     nullptr);
  manager_.JoinLoader();
  EXPECT_EQ(recorder.StageOf(files[0]), 1);
  EXPECT_EQ(recorder.StageOf(files[1]), 10);
  // clip3.mp4 gets no report of its own; it shows up just in the count of files left out.
  EXPECT_EQ(recorder.StageOf(files[2]), -1);
  EXPECT_EQ(recorder.CountStage(10), 1);
  // One file added, clip1.mp4, and three left out: clip2, clip3 and clip4. The known file and
  // clip5.txt do not count as left out.
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(recorder.reports.back().phase, 3);
  EXPECT_EQ(LocalResourceManager::CountResources(manager_.GetVideoRoot()), 1000);
}

// A file given more than once in one load is read once and added once: its later entries are
// told as already there, or refused as the first one was, and the limit counts the file once.
TEST_F(LoadTest, AFileGivenMoreThanOnceInOneLoadIsReadAndAddedOnce) {
  struct Case {
    const char* name;
    int videos;
    int times;  // the whole list given this many times over
    int added;
    int leftOut;
  };
  // The middle case fills the library exactly, so any double counting of repeated files would show
  // as a limit report. The last case goes one file over.
  for (const Case& c : {Case{"a video and two files refused, each twice", 1, 2, 1, 0},
                        Case{"a thousand videos ten times over", 1000, 10, 1000, 0},
                        Case{"a thousand and one videos twice over", 1001, 2, 1000, 1}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // A size of 0 x 0 stands for media without a video stream, so a path with "sound" in it opens
    // but is then refused.
    TestDecoderPlugin plugin([](const std::string& path) {
      const bool sound = path.find("sound") != std::string::npos;
      return std::make_shared<FakeMediaResource>(path, sound ? 0 : 64, sound ? 0 : 48);
    });
    LocalResourceManager manager(nullptr, nullptr);
    manager.SetDecoderPluginLookup(plugin.Lookup());
    std::vector<std::string> list;
    for (int i = 0; i < c.videos; ++i) list.push_back(folder.Write("clip" + std::to_string(10000 + i) + ".mp4", "x"));
    // The two refused files join the list in the first case alone, so the other cases deal with
    // videos and nothing else.
    const bool refusals = c.videos == 1;
    const std::string sound = folder.Write("sound.mp4", "x");
    const std::string notes = folder.Write("notes.txt", "x");
    if (refusals) list.insert(list.end(), {sound, notes});
    std::vector<std::string> paths;
    // The list is repeated as a whole, so the same file comes back after all the others: clip,
    // sound, notes, then clip, sound, notes again.
    for (int time = 0; time < c.times; ++time) paths.insert(paths.end(), list.begin(), list.end());

    LoadRecorder recorder(manager);
    std::vector<std::pair<int, int>> counts;
    ProgressCallback record = recorder.Callback();
    manager.StartLoad(paths, 3840, 2160, nullptr, true,
                      [&](const ProgressBase* base, void* data) {
                        auto progress = dynamic_cast<const LoadingResourceProgress*>(base);
                        if (progress->GetProgress() == 2 && progress->GetStage() == 10) {
                          counts.emplace_back();
                          progress->GetLimitCounts(counts.back().first, counts.back().second);
                        }
                        return record(base, data);
                      },
                      nullptr);
    manager.JoinLoader();
    ASSERT_EQ(recorder.reports.back().phase, 3);
    EXPECT_EQ(LocalResourceManager::CountResources(manager.GetVideoRoot()), c.added);
    const auto additions = std::count_if(recorder.events.begin(), recorder.events.end(),
                                         [](const auto& event) { return event->kind == 3; });
    EXPECT_EQ(additions, c.added) << "a tile for each event";
    EXPECT_EQ(recorder.CountStage(1), c.added);
    // Every later entry of an added file is told as already there: 1 x 1, 1000 x 9 and 1000 x 1
    // for the three cases.
    EXPECT_EQ(recorder.CountStage(6), c.added * (c.times - 1));
    // The sound must be opened to find that it has no video, so the first case expects 2 opens,
    // while notes.txt is refused without one. In the last case all 1001 videos are read and one is
    // refused afterwards.
    EXPECT_EQ(plugin.Opens(), std::min(c.videos, 1001) + (refusals ? 1 : 0)) << "a file given again is read once";
    // The limit is reported once or not at all. In the last case it gives 1000 added and 1 left
    // out, although the file left out was listed twice.
    const std::vector<std::pair<int, int>> full =
        c.leftOut > 0 ? std::vector<std::pair<int, int>>{{c.added, c.leftOut}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(counts, full);
    if (refusals) {
      int sounds = 0;
      int unsupported = 0;
      for (const Report& r : recorder.reports) {
        sounds += r.phase == 2 && r.text == sound && r.stage == 4 && r.message.empty();
        unsupported += r.phase == 2 && r.text == notes && r.stage == 4 && r.message == "unsupported file type txt";
      }
      EXPECT_EQ(sounds, 2) << "each entry of a refused file is told why";
      EXPECT_EQ(unsupported, 2);
    }
  }
}

TEST_F(LoadTest, FitsEitherOrientationOfTheMaximumSize) {
  struct Case {
    int width;
    int height;
    bool fits;
  };
  // A size fits if it does so upright or on its side, which lets 2160 x 3840 pass. 4096 is longer
  // than either side of the maximum, so turning it does not help.
  for (const Case& c : {Case{3840, 2160, true}, Case{2160, 3840, true}, Case{4096, 2160, false},
                        Case{0, 0, false} /* sound only: no video stream */}) {
    auto pack = std::make_shared<PackResource>(std::make_shared<FakeMediaResource>("/x.mp4", c.width, c.height));
    EXPECT_EQ(LocalResourceManager::FitsMaxSize(pack, 3840, 2160), c.fits) << c.width << "x" << c.height;
  }
  // A null pack does not fit, and asking about one is allowed.
  EXPECT_FALSE(LocalResourceManager::FitsMaxSize(nullptr, 3840, 2160));
}

TEST_F(LoadTest, AStopEndsTheSecondPassAndASecondStartDoesNothing) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int opened = 0;
  // Holds each open until the test lets it go, which keeps the load in the middle of reading media
  // for as long as the test needs.
  TestDecoderPlugin slow([&](const std::string& path) -> std::shared_ptr<Resource> {
    std::unique_lock<std::mutex> guard(mutex);
    ++opened;
    changed.notify_all();
    // Waiting gives up the mutex, so other opens can come in and the test can take it to set
    // release.
    changed.wait(guard, [&] { return release; });
    return std::make_shared<FakeMediaResource>(path, 64, 48);
  });
  manager_.SetDecoderPluginLookup(slow.Lookup());
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) paths.push_back(files_.Write("v" + std::to_string(i) + ".mp4", "x"));

  LoadRecorder recorder(manager_);
  manager_.StartLoad(paths, 3840, 2160, nullptr, true, recorder.Callback(), nullptr);
  {
    std::unique_lock<std::mutex> guard(mutex);
    // Once a file is being opened, the load is surely running and in its second pass. The second
    // start and the stop below then hit that state and not an earlier one.
    changed.wait(guard, [&] { return opened >= 1; });
  }
  LoadRecorder ignored(manager_);
  manager_.StartLoad(paths, 3840, 2160, nullptr, true, ignored.Callback(), nullptr);
  // The second start is refused without a single report, even to its own callback.
  EXPECT_TRUE(ignored.reports.empty());
  // The stop comes before the release. The other way round, a file could finish opening and be
  // added before the stop was seen.
  manager_.StopLoading();
  {
    std::lock_guard<std::mutex> guard(mutex);
    release = true;
    changed.notify_all();
  }
  // The opens refer to this test's locals, so the loader has to be finished before the function
  // returns.
  manager_.JoinLoader();
  // A stopped load still ends properly, with the kind 9 event and the phase-3 report.
  EXPECT_EQ(recorder.reports.back().phase, 3);
  EXPECT_EQ(recorder.events.back()->kind, 9);
  EXPECT_EQ(recorder.CountStage(1), 0);
  EXPECT_EQ(manager_.GetVideoRoot()->Count(), 0u) << "nothing is added after the stop";
}

// A stop during a reload's first pass (a long list of files that are gone) ends it before the
// next record: a quit waits neither for the whole list nor for its reports.
TEST_F(LoadTest, AStopEndsAReloadOfALongListBeforeItsNextRecord) {
  rapidjson::Document saved(rapidjson::kObjectType);
  auto& allocator = saved.GetAllocator();
  rapidjson::Value records(rapidjson::kArrayType);
  for (int i = 0; i < 100000; ++i) {
    rapidjson::Value record(rapidjson::kObjectType);
    const std::string path = files_ / ("gone" + std::to_string(i) + ".mp4");
    // The path is copied with the allocator because the string is gone after this turn of the
    // loop. The literals beside it can be referred to without a copy.
    record.AddMember("path", rapidjson::Value(path.c_str(), allocator), allocator);
    record.AddMember("owner", "", allocator);
    records.PushBack(record, allocator);
  }
  rapidjson::Value root(rapidjson::kObjectType);
  root.AddMember("RootRes", records, allocator);
  saved.AddMember("RootFolder", root, allocator);
  manager_.Unserialize(saved);

  // Atomic because the callback counts away from the test's own thread.
  std::atomic<int> reports{0};
  manager_.StartLoadIntoFolder("restore", 3840, 2160,
                               [&](const ProgressBase*, void*) {
                                 // The stop is asked for from inside the callback, so StopLoading
                                 // must not wait for the load to end, or the load would wait for
                                 // itself.
                                 if (++reports == 20) manager_.StopLoading();
                                 return true;
                               },
                               nullptr);
  manager_.JoinLoader();
  // The few reports above 20 leave room for what is still sent while the load winds down. A load
  // that went on would report about a hundred thousand missing files.
  EXPECT_LT(reports.load(), 30) << "the reload went on after the stop";
  EXPECT_FALSE(manager_.IsLoading());
}

TEST_F(LoadTest, PresetFilesAreAddedQuietlyAndNeverSaved) {
  const std::string preset = Copy("h264-video.mp4", "preset.mp4");
  LoadRecorder recorder(manager_);
  std::vector<std::string> paths = {preset};
  // No JoinLoader here: the files are in the library when LoadFiles returns.
  manager_.LoadFiles(paths, 3840, 2160);
  EXPECT_EQ(LocalResourceLoadTitles(manager_.GetVideoRoot()), std::vector<std::string>{"preset.mp4"});
  EXPECT_TRUE(recorder.events.empty());
  rapidjson::Document doc;
  EXPECT_EQ(manager_.Serialize(doc)["RootFolder"]["RootRes"].Size(), 0u);

  // A reload with nothing recorded starts nothing and leaves the next load free to start.
  manager_.StartLoadIntoFolder("restore", 3840, 2160, recorder.Callback(), nullptr);
  // Starting twice in a row checks that the first start, which found nothing to do, did not leave
  // the manager marked as loading.
  manager_.StartLoadIntoFolder("", 3840, 2160, recorder.Callback(), nullptr);
  EXPECT_FALSE(manager_.IsLoading());
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(LoadTest, TheFFmpegPluginOpensTheLoadedVideos) {
  FFmpegDecoderPlugin ffmpeg;
  auto lookup = [&](const std::string&) { return std::vector<IDecoderPlugin*>{&ffmpeg}; };
  manager_.SetDecoderPluginLookup(lookup);
  const std::string mp4 = Copy("h264.mp4", "Trip/a.mp4");
  const std::string webm = Copy("vp9.webm", "Trip/b.webm");
  const std::string rotated = Copy("rotate90.mp4", "Trip/c.mp4");
  const std::string song = Copy("cover.mp3", "Trip/song.mp3");
  // Turns itself on once the plug-in's open sequence is complete.
  try {
    ffmpeg.OpenResource(mp4);
  } catch (const std::exception& e) {
    // Just the "not available yet" failure skips the test; any other exception is thrown on and
    // fails it.
    if (std::string(e.what()).find("not available yet") == std::string::npos) throw;
    GTEST_SKIP() << "the FFmpeg plug-in cannot open files yet: " << e.what();
  }

  LoadRecorder recorder(manager_);
  manager_.StartLoad({files_ / "Trip"}, 3840, 2160, nullptr, true, recorder.Callback(), nullptr);
  manager_.JoinLoader();
  for (const std::string& video : {mp4, webm, rotated}) {
    EXPECT_EQ(recorder.StageOf(video), 1) << video << ": " << (recorder.Find(video, 4) ? recorder.Find(video, 4)->message : "");
  }
  EXPECT_EQ(recorder.StageOf(song), 4);
  std::shared_ptr<LocalResourceFolder> trip = manager_.GetVideoRoot()->FindFolder(files_ / "Trip");
  ASSERT_TRUE(trip);
  ASSERT_EQ(trip->Count(), 3u);
  // Child 0 is a.mp4, as the files of a directory are added in the order of their names.
  std::shared_ptr<Resource> resource = CellToOtherPtr<ProjectResource>(trip->GetChild(0))->GetPackResource()->GetResource();
  EXPECT_EQ(resource->UUIDRef(), MakeFileId(mp4.c_str()));
  ASSERT_TRUE(resource->GetVideoStream());
  EXPECT_EQ(resource->GetVideoStream()->Width(), 64);

  std::shared_ptr<Resource> forTask = LoadResourceForTask(mp4, lookup);
  ASSERT_TRUE(forTask);
  // The task gets a media object of its own and does not share the library's, though both carry
  // the same file id.
  EXPECT_NE(forTask, resource);
  EXPECT_EQ(forTask->UUIDRef(), resource->UUIDRef());
}

namespace {

// The FFmpeg plug-in, counting the files it opens.
class CountingFFmpegPlugin : public IDecoderPlugin {
 public:
  const DecoderExtensionTable& GetSupportedExtensions() override { return ffmpeg_.GetSupportedExtensions(); }
  std::shared_ptr<Resource> OpenResource(const std::string& path) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Noted before the open, so a file that fails to open is in the list too. The lock ends
      // first, so that opens can still run side by side.
      opened_.push_back(path);
    }
    return ffmpeg_.OpenResource(path);
  }
  std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value& value) override {
    return ffmpeg_.CreateResourceFromJson(value);
  }
  std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource> resource) override {
    return ffmpeg_.CreateDecoder(std::move(resource));
  }
  DecoderPluginLookup Lookup() {
    return [this](const std::string&) { return std::vector<IDecoderPlugin*>{this}; };
  }
  // Sorted because the loader may open files in any order. A file opened twice stays in the list
  // twice.
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> sorted = opened_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  FFmpegDecoderPlugin ffmpeg_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Null when the library does not hold the file.
std::shared_ptr<Resource> ResourceAt(LocalResourceManager& manager, const std::string& path) {
  std::shared_ptr<PackResource> pack = manager.FindPackResource(MakeFileId(path.c_str()));
  return pack ? pack->GetResource() : nullptr;
}

// The whole description as one string, so that two resources can be compared in every saved value
// at once.
std::string DescriptionText(Resource& resource) {
  rapidjson::Document doc;
  rapidjson::Value value = resource.Serialize(doc);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

// Waits up to 20 s for the image to be ready.
bool ReadyInTime(const std::shared_ptr<HostImage>& image) {
  for (int i = 0; i < 2000 && !image->IsReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return image->IsReady();
}

}  // namespace

TEST_F(LoadTest, AReloadBuildsUnchangedFilesFromTheirSavedDescriptionAndOpensChangedOnes) {
  CountingFFmpegPlugin first;
  manager_.SetDecoderPluginLookup(first.Lookup());
  const std::string same = Copy("h264.mp4", "same.mp4");
  const std::string replaced = Copy("h264.mp4", "replaced.mp4");
  const std::string touched = Copy("h264.mp4", "touched.mp4");
  // A 2 s clip padded to the size of a 5 s one, to be written over with it in place.
  const std::string longer = MediaFixture("h264-5s.mp4");
  const std::string rewritten = Copy("h264.mp4", "rewritten.mp4");
  // The file grows with zero bytes at its end, and the clip still plays as 2 s. With the sizes
  // equal already, writing the longer clip over it later will not change the size.
  std::filesystem::resize_file(rewritten, std::filesystem::file_size(longer));
  manager_.StartLoad({same, replaced, touched, rewritten}, 3840, 2160, nullptr, false, nullptr, nullptr);
  manager_.JoinLoader();
  ASSERT_EQ(first.Opened().size(), 4u);
  std::shared_ptr<Resource> shorter = ResourceAt(manager_, rewritten);
  ASSERT_TRUE(shorter);
  ASSERT_NEAR(shorter->GetDuration().Value(), 2000.0, 100.0);
  std::shared_ptr<Resource> original = ResourceAt(manager_, same);
  ASSERT_TRUE(original);
  // Text and thumbnail size are taken now, as the reference for the resource that the reload
  // builds without opening the file.
  const std::string originalText = DescriptionText(*original);
  std::shared_ptr<HostImage> originalThumbnail = original->GetThumbnail();
  ASSERT_TRUE(originalThumbnail && originalThumbnail->IsReady());
  const HostImageInfo originalInfo = *originalThumbnail->GetInfo();

  rapidjson::Document saved(rapidjson::kObjectType);
  saved.AddMember("Resources", manager_.Serialize(saved), saved.GetAllocator());
  // Other content under the same name (another size), and the same bytes written again later
  // (only the modification time differs): both must be read again.
  std::filesystem::remove(replaced);
  std::filesystem::copy_file(MediaFixture("noise-tone.mp4"), replaced);
  std::filesystem::last_write_time(touched,
                                   std::filesystem::last_write_time(touched) + std::chrono::seconds(5));
  // Other content of the same size in the same file, its modification time set back as cp -p,
  // rsync or touch -r leave it.
  const std::optional<MediaFileStamp> before = StampMediaFile(rewritten);
  ASSERT_TRUE(before);
  const auto written = std::filesystem::last_write_time(rewritten);
  {
    std::ifstream in(longer, std::ios::binary);
    // Truncating and writing the same file keeps its inode, where a remove and a copy would make a
    // new file.
    std::ofstream out(rewritten, std::ios::binary | std::ios::in | std::ios::trunc);
    out << in.rdbuf();
    ASSERT_TRUE(out.good());
  }
  std::filesystem::last_write_time(rewritten, written);
  const std::optional<MediaFileStamp> after = StampMediaFile(rewritten);
  ASSERT_TRUE(after);
  // The premise of the test: size, modification time and inode are all as before. Of the values
  // saved with a description, that leaves the change time to show that the file was written.
  ASSERT_EQ(after->sizeBytes, before->sizeBytes);
  ASSERT_EQ(after->mtimeNs, before->mtimeNs);
  ASSERT_EQ(after->inode, before->inode);

  CountingFFmpegPlugin second;
  LocalResourceManager restored(nullptr, nullptr);
  restored.SetDecoderPluginLookup(second.Lookup());
  restored.Unserialize(saved["Resources"]);
  restored.StartLoadIntoFolder("restore", 3840, 2160, nullptr, nullptr);
  restored.JoinLoader();

  // Three of the four files are opened. same.mp4 is missing from the list because its description
  // was used.
  EXPECT_EQ(second.Opened(), (std::vector<std::string>{replaced, rewritten, touched}));
  EXPECT_EQ(restored.GetVideoRoot()->Count(), 4u);
  std::shared_ptr<Resource> rewrittenNow = ResourceAt(restored, rewritten);
  ASSERT_TRUE(rewrittenNow);
  // The old description said 2000 ms, so a value near 5000 proves that the file was read again.
  EXPECT_NEAR(rewrittenNow->GetDuration().Value(), 5000.0, 100.0) << "the length of what the file holds now";
  std::shared_ptr<Resource> described = ResourceAt(restored, same);
  ASSERT_TRUE(described);
  EXPECT_EQ(DescriptionText(*described), originalText);
  EXPECT_EQ(described->GetFullPath(), same);
  std::shared_ptr<Resource> reread = ResourceAt(restored, replaced);
  ASSERT_TRUE(reread && reread->GetVideoStream());
  // The replacement is 320 wide, while the clip it replaced was 64.
  EXPECT_EQ(reread->GetVideoStream()->Width(), 320);
  // The picture of the clip that was not opened comes afterwards, as the opened one's was made.
  std::shared_ptr<HostImage> later = described->GetThumbnail();
  ASSERT_TRUE(later);
  // The reload does not open this clip, so its thumbnail may still be in the making once the
  // loader is joined and has to be waited for.
  ASSERT_TRUE(ReadyInTime(later));
  ASSERT_NE(later->GetInfo(), nullptr);
  EXPECT_EQ(later->GetInfo()->width, originalInfo.width);
  EXPECT_EQ(later->GetInfo()->height, originalInfo.height);
  EXPECT_TRUE(later->HasData());

  // The descriptions are saved again as they were read.
  rapidjson::Document resaved;
  rapidjson::Value again = restored.Serialize(resaved);
  // All four records must carry a description, those of the files that were opened again included.
  for (const rapidjson::Value& record : again["RootFolder"]["RootRes"].GetArray()) {
    EXPECT_TRUE(record.HasMember("media")) << record["path"].GetString();
  }
}

TEST_F(LoadTest, ADamagedOrForeignSavedDescriptionIsNotUsedAndTheFileIsOpened) {
  CountingFFmpegPlugin first;
  manager_.SetDecoderPluginLookup(first.Lookup());
  const std::string clip = Copy("h264.mp4", "clip.mp4");
  const std::string other = Copy("h264-5s.mp4", "other.mp4");
  manager_.StartLoad({clip, other}, 3840, 2160, nullptr, false, nullptr, nullptr);
  manager_.JoinLoader();
  rapidjson::Document good(rapidjson::kObjectType);
  good.AddMember("Resources", manager_.Serialize(good), good.GetAllocator());
  // The edits below reach into this object, so without it they would fail for the wrong reason.
  ASSERT_TRUE(good["Resources"]["RootFolder"]["RootRes"][0]["media"].IsObject());

  using Edit = std::function<void(rapidjson::Value& media, const rapidjson::Value& otherMedia, rapidjson::Document::AllocatorType&)>;
  auto video = [](rapidjson::Value& media) -> rapidjson::Value& { return media["resource"]["videostream"][0]; };
  struct Case {
    const char* name;
    Edit edit;
  };
  // Each case spoils one thing in a good description: its form, the stamp that ties it to the
  // file, or the media values inside. Any one of them has to be enough to have the file opened.
  const Case cases[] = {
      {"not an object", [](auto& media, auto&, auto&) { media.SetInt(5); }},
      {"size as text", [](auto& media, auto&, auto& a) { media["size"].SetString("big", a); }},
      {"another size", [](auto& media, auto&, auto&) { media["size"].SetInt64(media["size"].GetInt64() + 1); }},
      {"another time", [](auto& media, auto&, auto&) { media["mtime"].SetInt64(media["mtime"].GetInt64() - 1); }},
      {"another change time", [](auto& media, auto&, auto&) { media["ctime"].SetInt64(media["ctime"].GetInt64() - 1); }},
      {"another inode", [](auto& media, auto&, auto&) { media["inode"].SetUint64(media["inode"].GetUint64() + 1); }},
      {"an inode below zero", [](auto& media, auto&, auto&) { media["inode"].SetInt64(-1); }},
      {"saved without change time and inode",
       [](auto& media, auto&, auto&) {
         media.RemoveMember("ctime");
         media.RemoveMember("inode");
       }},
      {"no resource", [](auto& media, auto&, auto&) { media.RemoveMember("resource"); }},
      {"empty resource", [](auto& media, auto&, auto&) { media["resource"].SetObject(); }},
      {"streams of another kind", [](auto& media, auto&, auto& a) { media["resource"]["videostream"].SetString("x", a); }},
      {"a stream that is text", [&](auto& media, auto&, auto& a) { video(media).SetString("wide", a); }},
      {"a width that is text", [&](auto& media, auto&, auto& a) { video(media)["iWidth"].SetString("wide", a); }},
      {"no width", [&](auto& media, auto&, auto&) { video(media)["iWidth"].SetInt(0); }},
      {"a width no file has", [&](auto& media, auto&, auto&) { video(media)["iWidth"].SetInt(1 << 30); }},
      {"no best video", [](auto& media, auto&, auto&) { media["resource"]["bestvideo"].SetInt(7); }},
      {"a sound", [](auto& media, auto&, auto& a) { media["resource"]["type"].SetString("AUDIO", a); }},
      {"a negative length", [](auto& media, auto&, auto&) { media["resource"]["duration"].SetDouble(-5.0); }},
      {"the other file's description, stamp fixed",
       [](auto& media, auto& otherMedia, auto& a) {
         // Copied first, since assigning a rapidjson value moves it out of its source. The stamp
         // still fits clip.mp4, so comparing stamps cannot catch this case; the length can, 5 s
         // against 2 s.
         rapidjson::Value copy(otherMedia["resource"], a);
         media["resource"] = copy;
       }},
      {"too many key times",
       [&](auto& media, auto&, auto& a) {
         rapidjson::Value times(rapidjson::kArrayType);
         for (int i = 0; i < int(kMaxMediaDescriptionValues) + 10; ++i) times.PushBack(int64_t(i) * 1000, a);
         video(media).AddMember("keytime", times, a);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rapidjson::Document state;
    // A deep copy, so each case starts from the good state and not from the last case's damage.
    state.CopyFrom(good, state.GetAllocator());
    rapidjson::Value& records = state["Resources"]["RootFolder"]["RootRes"];
    // The edit has to come before the erase below, as it may read the second record.
    c.edit(records[0]["media"], records[1]["media"], state.GetAllocator());
    // Leaves clip.mp4 as the one file to reload, so the list of opened files must be exactly that
    // one path.
    records.Erase(records.Begin() + 1);

    CountingFFmpegPlugin counting;
    LocalResourceManager restored(nullptr, nullptr);
    restored.SetDecoderPluginLookup(counting.Lookup());
    restored.Unserialize(state["Resources"]);
    restored.StartLoadIntoFolder("restore", 3840, 2160, nullptr, nullptr);
    restored.JoinLoader();
    EXPECT_EQ(counting.Opened(), std::vector<std::string>{clip});
    std::shared_ptr<Resource> resource = ResourceAt(restored, clip);
    // The spoiled values must not reach the result: width, path and length are those of the file
    // itself.
    ASSERT_TRUE(resource && resource->GetVideoStream());
    EXPECT_EQ(resource->GetVideoStream()->Width(), 64);
    EXPECT_EQ(resource->GetFullPath(), clip);
    EXPECT_NEAR(resource->GetDuration().Value(), 2000.0, 100.0);
  }
}

TEST_F(LoadTest, ALongKeyFrameListIsLeftOutOfTheSavedDescription) {
  FFmpegDecoderPlugin ffmpeg;
  const std::string clip = Copy("h264.mp4", "long.mp4");
  std::shared_ptr<Resource> opened = ffmpeg.OpenResource(clip);
  ASSERT_TRUE(opened);
  rapidjson::Document doc;
  rapidjson::Value described = opened->Serialize(doc);
  rapidjson::Value times(rapidjson::kArrayType);
  // Twice as many values as a saved description may hold, 40 apart.
  for (int i = 0; i < int(kMaxMediaDescriptionValues) * 2; ++i) times.PushBack(int64_t(i) * 40, doc.GetAllocator());
  // Removed first because AddMember does not replace a member of the same name.
  described["videostream"][0].RemoveMember("keytime");
  described["videostream"][0].AddMember("keytime", times, doc.GetAllocator());
  std::shared_ptr<Resource> indexed = ffmpeg.CreateResourceFromJson(described);
  ASSERT_TRUE(indexed && indexed->GetVideoStream() && indexed->GetVideoStream()->HasKeyTimes());
  const std::optional<MediaFileStamp> stamp = StampMediaFile(clip);
  ASSERT_TRUE(stamp);
  // The description is written with this stamp and checked against the same one below, so a
  // mismatch of stamps cannot be why it is turned down.
  indexed->SetFileStamp(*stamp);

  rapidjson::Value media = WriteMediaDescription(*indexed, doc);
  ASSERT_TRUE(media.IsObject());
  // Just the key times are dropped. The rest of the stream stays, so the description can still be
  // used and builds a resource with its video stream.
  EXPECT_FALSE(media["resource"]["videostream"][0].HasMember("keytime"));
  const rapidjson::Value* usable = UsableMediaDescription(media, *stamp);
  ASSERT_NE(usable, nullptr);
  std::shared_ptr<Resource> back = ffmpeg.CreateResourceFromJson(*usable);
  ASSERT_TRUE(back && back->GetVideoStream());
  EXPECT_EQ(back->GetVideoStream()->Width(), 64);
}
