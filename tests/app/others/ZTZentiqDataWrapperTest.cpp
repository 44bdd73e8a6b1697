// The data wrapper over the real engine: plug-in start, loads with their per-file messages, the
// resource list model filled and emptied on the main thread, and the saved list reloaded.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "Base/StoreNotice.h"
#include "EnhanceTask/CZentiqData.h"
#include "EnhanceTask/EnhanceTask.h"
#include "PluginManager/IDecoderPlugin.h"
#include "ResourceTree/LocalResourceManager.h"
#include "Encoder/IEncoderConfig.h"
#include "Utilities/ZTEncoderConfigFromConfigure.h"
#include "Utilities/ZTMainQueue.h"
#include "fs/ApplicationFolders.h"
#include "others/ZTHostImageDecoders.h"
#include "others/ZTResourceNode.h"
#include "others/ZTStoreNotices.h"
#include "others/ZTVideoTaskManager.h"
#include "others/ZTZentiqDataWrapper.h"
#include "support/HostileStores.h"
#include "support/TempFolder.h"

namespace {

// One real wrapper goes through loads, removals, saves, restores and damaged stores, with clips
// that ffmpeg makes on the spot. A load runs on its own thread, reports to a LoadLog there and
// posts its changes of the model to the main thread. A test therefore waits by pumping, and pumps
// once more after the end. The backup is written by yet another thread: tests that need a certain
// snapshot suspend it, flush what is pending, do their work and resume. The wrapper, its home
// folder and the clips are shared by the cases, so each case has to leave them usable.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    ZTPumpMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Notes the plug-in callbacks in order of arrival. The list has no lock: it relies on the calls
// coming on the main thread, which is just what offMainThread checks.
struct Recorder : ZTZentiqAppDataLoadDelgate {
  std::vector<std::string> calls;
  bool offMainThread = false;
  void Note(const char* what) {
    calls.push_back(what);
    // The flag never goes back to false, so a single call from another thread is still seen after
    // later calls on the right one.
    offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
  }
  void appWrapperStartLoadPlugin(ZTZentiqDataWrapper*) override { Note("start"); }
  void appWrapperLoadPluginProgress(ZTZentiqDataWrapper*, double, const QString&) override { Note("progress"); }
  void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper*) override { Note("finished"); }
};

// One load's reports, written on the loader thread.
struct LoadLog {
  // Taken by the handlers on the loader thread and by the questions below on the main thread,
  // which asks while the load is still running.
  std::mutex mutex;
  bool started = false;
  bool ended = false;
  std::vector<std::tuple<std::string, bool, std::string>> files;  // file name, success, message

  // The handlers hold a pointer to this log, so the log must outlive its load; that is why tests
  // wait for the end before they leave the scope.
  ZTZentiqDataWrapper::StartHandler Start() {
    return [this] {
      std::lock_guard<std::mutex> guard(mutex);
      started = true;
    };
  }
  ZTZentiqDataWrapper::UpdateHandler Update() {
    return [this](const QString& file, bool success, const QString& message, double) {
      std::lock_guard<std::mutex> guard(mutex);
      // Just the last part of the path is kept, so tests can ask by file name without knowing the
      // temporary folder. Two files of the same name in different folders would look alike here.
      files.emplace_back(std::filesystem::path(file.toStdString()).filename().string(), success, message.toStdString());
    };
  }
  ZTZentiqDataWrapper::EndHandler End() {
    return [this] {
      std::lock_guard<std::mutex> guard(mutex);
      ended = true;
    };
  }
  // Serves as the condition of the waits. It locks at each call and lets go at once, so the loader
  // thread is never held up between two looks.
  bool Ended() {
    std::lock_guard<std::mutex> guard(mutex);
    return ended;
  }
  // Answers "ok" for a success, the message for a failure and a text of its own for a file never
  // reported, so a missing report cannot pass for either. If a name was reported twice, the first
  // report counts.
  std::string MessageFor(const std::string& name) {
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto& [file, success, message] : files) {
      if (file == name) return success ? "ok" : message;
    }
    return "(no report)";
  }
};

// The codec is put into the command unquoted, so it can carry further options such as the pixel
// format, while the path is in single quotes. An existing file is overwritten, which lets a test
// replace a clip under the same name. A failed assertion ends just this function, and the calling
// test goes on.
void MakeClip(const std::string& path, const std::string& size, const std::string& rate, const std::string& codec) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                              ":duration=0.4 -f lavfi -i sine=frequency=440:duration=0.4 -c:v " + codec +
                              " -c:a aac -b:a 128k -metadata:s:a:0 language=eng -shortest '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ZTZentiqDataWrapperTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The two variables are set before the wrapper exists, because
  // its data, cache and log folders follow from them; set later, the run would use the real user's
  // folders.
  static void SetUpTestSuite() {
    home_ = new TempFolder();
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(*home_ / "data"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(*home_ / "cache"));
    media_ = new TempFolder();
    MakeClip(*media_ / "a.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
    // The rate is given as a fraction to get a clip whose rate is not a whole number: 30000/1001
    // is about 29.97.
    MakeClip(*media_ / "b.mp4", "64x48", "30000/1001", "libx264 -pix_fmt yuv420p");
    // This clip is 4096 wide, above the 3840 allowed below, so it can be read and is still refused
    // for its size.
    MakeClip(*media_ / "wide.mkv", "4096x16", "50", "ffv1");
    media_->Write("notes.txt", "not a video\n");
    std::filesystem::create_directories(*media_ / "empty");
    recorder_ = new Recorder();
    wrapper_ = new ZTZentiqDataWrapper(recorder_);
    wrapper_->Start();
    wrapper_->setPlayerSupportedMaxSize(QSizeF(3840, 2160));
  }
  // The wrapper goes first, because it calls the recorder and uses files in the home folder; the
  // folders are deleted after everything that works in them.
  static void TearDownTestSuite() {
    delete wrapper_;
    delete recorder_;
    delete media_;
    delete home_;
  }

  // The cases share one wrapper: each starts from an empty library with no stores saved, in
  // whatever order they run.
  void SetUp() override {
    // Until the plug-ins are loaded there is no root folder, and the lines below use it without a
    // check.
    ASSERT_TRUE(WaitForPlugins());
    // Suspended before anything is removed, so that the removal cannot have the backup thread
    // write a store again behind the deletion below. The first flush finishes requests of the case
    // before, the second what is left after the removal.
    CZentiqData::SuspendBackup(true);
    wrapper_->c_data()->FlushBackup();
    wrapper_->removeMediaFiles(wrapper_->dataRootFolder()->contents(), nullptr, nullptr);
    wrapper_->c_data()->FlushBackup();
    const std::string folder = ZTApplicationDataFolder();
    for (const std::string& store : {wrapper_->c_data()->GetBackupPath(), folder + "/loaded_resources.json"}) {
      // A store can lie on disk in two forms, the plain file and a folder with ".d" added. Both
      // go, since one left behind would be found as a saved store.
      for (const std::string& path : {store, store + ".d"}) std::filesystem::remove_all(path);
    }
    CZentiqData::SuspendBackup(false);
  }

  // Waits for the load to end and for the model changes it posted.
  static void Finish(LoadLog& log) {
    // The end is reported on the loader thread, possibly before the main thread has carried out
    // the changes the load posted. The further round of events and main queue below runs them, so
    // the model is complete on return. If the wait fails, just this function is left.
    ASSERT_TRUE(PumpUntil([&] { return log.Ended(); }));
    QCoreApplication::processEvents();
    ZTPumpMainQueue();
  }
  static bool WaitForPlugins() {
    // The root folder appears when the plug-ins are loaded, so a pointer that is no longer null is
    // the sign. The wait has to pump, since the start goes on in the main thread.
    return PumpUntil([] { return wrapper_->dataRootFolder() != nullptr; });
  }

  // These are static because googletest makes a new fixture object for every case, while the
  // wrapper and the clips are to last for the whole suite.
  static TempFolder* home_;
  static TempFolder* media_;
  static Recorder* recorder_;
  static ZTZentiqDataWrapper* wrapper_;
};

TempFolder* ZTZentiqDataWrapperTest::home_ = nullptr;
TempFolder* ZTZentiqDataWrapperTest::media_ = nullptr;
Recorder* ZTZentiqDataWrapperTest::recorder_ = nullptr;
ZTZentiqDataWrapper* ZTZentiqDataWrapperTest::wrapper_ = nullptr;

TEST_F(ZTZentiqDataWrapperTest, LoadsReportEachFileFillTheModelOnTheMainThreadAndSaveAndReload) {
  ASSERT_TRUE(WaitForPlugins());
  // The first and last calls are compared, not the whole list, because the number of progress
  // calls in between depends on the plug-ins.
  EXPECT_EQ(recorder_->calls.front(), "start");
  EXPECT_EQ(recorder_->calls.back(), "finished");
  EXPECT_FALSE(recorder_->offMainThread);
  EXPECT_TRUE(std::filesystem::exists(wrapper_->currentLogFile()));
  EXPECT_EQ(CZentiqData::GetHostImageOpenFunction(), &ZTDecodeImageFile);
  EXPECT_EQ(CZentiqData::GetHostSvgRenderFunction(), &ZTRenderSVGData);
  EXPECT_TRUE(wrapper_->supportedFileExtensions().contains("mp4"));
  // The list must name an extension once, however many plug-ins can open it.
  EXPECT_EQ(wrapper_->supportedFileExtensions().count("mp4"), 1);

  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  std::vector<std::shared_ptr<ZTResourceNode>> announced;
  bool announcedOffMain = false;
  // The context object of the connection. When the test ends, guard goes and the connection with
  // it, so notifications of later cases do not reach the lambda and its references to locals that
  // are gone.
  QObject guard;
  QObject::connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, &guard,
                   [&](const QString& name, const QVariant& object, const QVariantMap& info) {
                     if (name != "ResourceNodeChanged") return;
                     announcedOffMain = announcedOffMain || QThread::currentThread() != guard.thread();
                     EXPECT_EQ(info.value("ResourceNodeChangedReason").toString(), "ResourceNodeChangedLoaded");
                     announced.push_back(object.value<std::shared_ptr<ZTResourceNode>>());
                   });

  // A second load while the first runs is refused and takes none of its reports.
  LoadLog first;
  LoadLog refused;
  // Four paths with four outcomes in one load: a good clip, a file that is no video, a clip over
  // the size limit and a folder with nothing in it. A refused path must not stop those after it.
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "a.mp4"),
                                        QString::fromStdString(*media_ / "notes.txt"),
                                        QString::fromStdString(*media_ / "wide.mkv"),
                                        QString::fromStdString(*media_ / "empty")},
                                       nullptr, first.Start(), first.Update(), first.End()));
  // Called before anything is pumped or waited for, while the first load is under way. The answer
  // is false and none of the three handlers is ever called.
  EXPECT_FALSE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "b.mp4")}, nullptr, refused.Start(),
                                        refused.Update(), refused.End()));
  Finish(first);
  EXPECT_TRUE(first.started);
  EXPECT_EQ(first.MessageFor("a.mp4"), "ok");
  EXPECT_EQ(first.MessageFor("notes.txt"), "   Not a supported video file format.");
  EXPECT_EQ(first.MessageFor("wide.mkv"), "   Resolution limit exceeded.");
  EXPECT_EQ(first.MessageFor("empty"), "   is an empty folder.");
  EXPECT_FALSE(refused.started || refused.Ended());
  EXPECT_TRUE(refused.files.empty());

  // Of the four paths, a.mp4 alone gets into the model; the refused ones leave no empty node
  // behind.
  ASSERT_EQ(root->contents().size(), 1u);
  auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(root->contents().front());
  ASSERT_TRUE(video);
  EXPECT_EQ(video->fileName(), "a.mp4");
  EXPECT_EQ(video->resolution(), QSizeF(64, 48));
  // The rate is kept as a fraction, 25 over 1 here, so that rates such as 30000/1001 stay exact.
  EXPECT_EQ(video->num(), 25);
  EXPECT_EQ(video->den(), 1);
  // ffmpeg's sine source gives a single channel, so the clip is mono.
  EXPECT_EQ(video->audioChannels(), 1);
  // In milliseconds: 0.4 seconds are 400. The margin is there because the audio track is coded in
  // whole frames of its own and need not end exactly with the picture.
  EXPECT_NEAR(video->duration(), 400, 60);
  EXPECT_FALSE(video->thumb().isNull());
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced.front(), video);
  EXPECT_FALSE(announcedOffMain);

  LoadLog second;
  // a.mp4 is in the library already. It must be reported as existing and not added again, while
  // b.mp4 in the same load is.
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "a.mp4"),
                                        QString::fromStdString(*media_ / "b.mp4")},
                                       nullptr, second.Start(), second.Update(), second.End()));
  // The loader thread has finished, the main thread not yet run: the model is untouched.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // This sleeps without pumping, on purpose: PumpUntil would run the posted changes, and the check
  // below could no longer tell which thread had made them.
  while (!second.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(second.Ended());
  EXPECT_EQ(root->contents().size(), 1u) << "the loader thread changed the model";
  // The load has ended by now, so this call in effect runs the posted changes, and the second clip
  // appears in the model.
  Finish(second);
  EXPECT_EQ(second.MessageFor("a.mp4"), "   Existing file.");
  EXPECT_EQ(second.MessageFor("b.mp4"), "ok");
  ASSERT_EQ(root->contents().size(), 2u);
  auto ntsc = std::dynamic_pointer_cast<ZTResourceVideoNode>(root->contents()[1]);
  ASSERT_TRUE(ntsc);
  EXPECT_NEAR(ntsc->framerate(), 29.97, 0.01);

  // Saved, emptied, then reloaded with one file gone.
  wrapper_->saveCurrentUserAddedResources();
  std::vector<std::shared_ptr<ZTResourceNode>> removed;
  bool removedCalled = false;
  // The handler is called within this call, so it may write to locals by reference, and its
  // results can be read on the next line without pumping.
  wrapper_->removeMediaFiles(root->contents(), nullptr, [&](const auto& nodes) {
    removedCalled = true;
    removed = nodes;
  });
  EXPECT_TRUE(removedCalled) << "the removal reports before it returns";
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_TRUE(root->contents().empty());
  EXPECT_EQ(root->visibleCount(), 0);

  bool emptyRemovalCalled = false;
  // Removing nothing is no removal: the handler is not called at all, so a caller cannot rely on
  // it for an empty list.
  wrapper_->removeMediaFiles({}, nullptr, [&](const auto&) { emptyRemovalCalled = true; });
  EXPECT_FALSE(emptyRemovalCalled);

  // The saved list still names the old path. The reload must report this one file as gone and
  // bring back the other all the same.
  std::filesystem::rename(*media_ / "b.mp4", *media_ / "b-moved.mp4");
  ASSERT_TRUE(wrapper_->doesAnyLocalResourcesSaved());
  LoadLog reload;
  ASSERT_TRUE(wrapper_->loadCurrentUserAddedResources(reload.Start(), reload.Update(), reload.End()));
  Finish(reload);
  EXPECT_EQ(reload.MessageFor("a.mp4"), "ok");
  EXPECT_EQ(reload.MessageFor("b.mp4"), "   The file no longer exists.");
  ASSERT_EQ(root->contents().size(), 1u);
  EXPECT_EQ(root->contents().front()->fileName(), "a.mp4");
  // Put back under its old name because the clips are shared: another case loads b.mp4 and may run
  // after this one.
  std::filesystem::rename(*media_ / "b-moved.mp4", *media_ / "b.mp4");

  // The sample pictures are still images, which the library leaves out (it holds videos): the
  // root is still rebuilt from the engine, all samples.
  wrapper_->loadPresetImageFiles();
  ASSERT_EQ(root->contents().size(), 1u);
  EXPECT_TRUE(root->contents().front()->isSample());
}

// The folder is handed over as a single path. The load has to find the clip in it, make a folder
// node under the root and put the clip's node there.
TEST_F(ZTZentiqDataWrapperTest, AFolderLoadsIntoItsOwnNodeAndGoesWithItsLastFile) {
  ASSERT_TRUE(WaitForPlugins());
  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  std::filesystem::create_directories(*media_ / "clips");
  MakeClip(*media_ / "clips/c.mp4", "64x48", "50", "libx264 -pix_fmt yuv420p");
  std::vector<std::shared_ptr<ZTResourceNode>> announced;
  QObject guard;
  QObject::connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, &guard,
                   [&](const QString&, const QVariant& object, const QVariantMap&) {
                     announced.push_back(object.value<std::shared_ptr<ZTResourceNode>>());
                   });
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "clips")}, nullptr, load.Start(),
                                       load.Update(), load.End()));
  Finish(load);
  EXPECT_EQ(load.MessageFor("c.mp4"), "ok");
  std::shared_ptr<ZTResourceFolder> folder;
  for (const auto& child : root->contents()) {
    // The library was emptied before the test, so the folder node found here can only come from
    // this load.
    if (child->isFolder()) folder = std::static_pointer_cast<ZTResourceFolder>(child);
  }
  ASSERT_TRUE(folder) << "a folder node for the loaded folder";
  ASSERT_EQ(folder->contents().size(), 1u);
  auto clip = std::dynamic_pointer_cast<ZTResourceVideoNode>(folder->contents().front());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->parent(), folder);
  EXPECT_EQ(clip->num(), 50);
  // Just the clip is announced, not the folder node made to hold it.
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced.front(), clip);
  EXPECT_EQ(folder->totalContentsCount(), 1);
  // contents() lists the root's own children, while traverseContents() goes down into folders too,
  // which is how the clip is reached from the root.
  EXPECT_EQ(root->traverseContents().back(), clip);

  // The handler may change the library again: the engine no longer holds its event lock.
  std::vector<std::shared_ptr<ZTResourceNode>> removed;
  // The clip is the folder's only file, so the folder goes with it. The handler gets one node, the
  // folder, rather than the clip that was asked for.
  wrapper_->removeMediaFiles({clip}, folder, [&](const auto& nodes) {
    removed = nodes;
    // Changes the library from inside the removal's own handler. If the engine's lock were still
    // held here, this call could block for good.
    wrapper_->newFolder("made by the handler");
  });
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed.front(), folder) << "the emptied folder goes, alone";
  EXPECT_FALSE(root->containResource(folder->c_cell()));
  bool made = false;
  for (const auto& child : root->contents()) made = made || child->name() == "made by the handler";
  EXPECT_TRUE(made);
}

TEST_F(ZTZentiqDataWrapperTest, TheRecoveryBackupBringsBackItsResourcesThroughTheLoadHandlers) {
  ASSERT_TRUE(WaitForPlugins());
  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  MakeClip(*media_ / "d.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "d.mp4")}, nullptr, load.Start(),
                                       load.Update(), load.End()));
  Finish(load);
  // Answers the node or a null pointer, so the same call serves as a check and as a way to get the
  // node. It looks the node up anew each time, because the restore puts another into the model.
  auto holds = [&] {
    for (const auto& node : root->traverseContents()) {
      if (node->fileName() == "d.mp4") return node;
    }
    return std::shared_ptr<ZTResourceNode>();
  };
  ASSERT_TRUE(holds());
  // The snapshot is this test's: the backup thread writing the load's or the removal's request in
  // between would replace it with a library that no longer holds the clip.
  CZentiqData::SuspendBackup(true);
  wrapper_->c_data()->FlushBackup();
  // The order matters: pending requests are written first, then this snapshot with the clip in it,
  // and only then is the clip removed, with backups still suspended. The store thus holds a clip
  // that the model no longer has.
  wrapper_->c_data()->SaveBackupNow();
  wrapper_->removeMediaFiles({holds()}, nullptr, nullptr);
  CZentiqData::SuspendBackup(false);
  ASSERT_FALSE(holds());

  // The snapshot is still there after the removal; without it the restore would have nothing to
  // bring back.
  ASSERT_TRUE(wrapper_->doesAnyLocalTaskSaved());
  // The start filled the tasks' temporary root; the restore hands it to the engine.
  const std::string storage = wrapper_->configure()->GetString("STORAGED_IMAGE_PATH", "");
  EXPECT_EQ(storage, ZTApplicationDataFolder() + "/Cache");
  // Clears the engine's path first, so the comparison after the restore proves that the restore
  // has set it and not the start.
  EnhanceTask::ResetCommonExportPath();
  LoadLog restore;
  ASSERT_TRUE(wrapper_->loadBackupVideoExportTasks(restore.Start(), restore.Update(), restore.End()));
  EXPECT_EQ(EnhanceTask::GetCommonExportPath(), storage);
  Finish(restore);
  EXPECT_TRUE(restore.started);
  EXPECT_EQ(restore.MessageFor("d.mp4"), "ok");
  EXPECT_TRUE(holds()) << "the restored file is back in the model";
  // The restored clip asks for a backup of its own, which the backup thread could write just after
  // the removal: further requests are held off and what is pending is written first.
  CZentiqData::SuspendBackup(true);
  // The flush comes before the removal of the file, since a request still pending could otherwise
  // write the store again after it was deleted.
  wrapper_->c_data()->FlushBackup();
  wrapper_->removeLocalTaskSavedBackupFile();
  EXPECT_FALSE(wrapper_->doesAnyLocalTaskSaved());
  CZentiqData::SuspendBackup(false);
}

// The application's own decoder plug-ins, counting the files they open.
class CountingPlugins : public IDecoderPlugin {
 public:
  // Puts itself in place of the manager's lookup and answers with itself for any extension, so
  // whatever the manager opens from now on passes through here.
  explicit CountingPlugins(LocalResourceManager& manager) : manager_(manager) {
    manager_.SetDecoderPluginLookup([this](const std::string& extension) {
      extension_ = extension;
      return std::vector<IDecoderPlugin*>{this};
    });
  }
  // The lookup holds a pointer to this object, so it is taken out before the object goes. The
  // counter must therefore not outlive the manager it was given.
  ~CountingPlugins() override { manager_.SetDecoderPluginLookup({}); }
  const DecoderExtensionTable& GetSupportedExtensions() override { return Real()->GetSupportedExtensions(); }
  // Notes the file name, then leaves the opening to the real plug-in. The lock covers the list
  // alone and is released before the file is opened, which may take long and may happen on the
  // loader thread.
  std::shared_ptr<Resource> OpenResource(const std::string& path) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      opened_.push_back(std::filesystem::path(path).filename().string());
    }
    return Real()->OpenResource(path);
  }
  // Passed on without being noted. A clip built from its saved description comes this way, and the
  // test is to count the files opened.
  std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value& value) override {
    return Real()->CreateResourceFromJson(value);
  }
  std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource> resource) override {
    return Real()->CreateDecoder(std::move(resource));
  }
  std::vector<std::string> Opened() {
    // The list is copied under the lock, so the caller can compare it while files may still be
    // opened.
    std::lock_guard<std::mutex> guard(mutex_);
    return opened_;
  }

 private:
  // Takes the first of the application's plug-ins for mp4, afresh at each call. There must be one,
  // because front() of an empty list is undefined; the test asserts that before it makes a
  // counter.
  static IDecoderPlugin* Real() { return CZentiqData::GetDecoderPluginsForExtension("mp4").front(); }
  LocalResourceManager& manager_;
  std::mutex mutex_;
  std::string extension_;
  std::vector<std::string> opened_;
};

// A restore builds the clips whose files are unchanged from what the backup says of them, without
// opening them; a clip whose file was replaced under the same name is read again.
TEST_F(ZTZentiqDataWrapperTest, ARestoreOpensOnlyTheClipsWhoseFilesChanged) {
  ASSERT_TRUE(WaitForPlugins());
  ASSERT_FALSE(CZentiqData::GetDecoderPluginsForExtension("mp4").empty());
  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  MakeClip(*media_ / "kept.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
  MakeClip(*media_ / "redone.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "kept.mp4"),
                                        QString::fromStdString(*media_ / "redone.mp4")},
                                       nullptr, load.Start(), load.Update(), load.End()));
  Finish(load);
  auto node = [&](const QString& name) {
    for (const auto& shown : root->traverseContents()) {
      if (shown->fileName() == name) return std::dynamic_pointer_cast<ZTResourceVideoNode>(shown);
    }
    return std::shared_ptr<ZTResourceVideoNode>();
  };
  ASSERT_TRUE(node("kept.mp4") && node("redone.mp4"));
  // A copy of the image, taken now because the node it comes from is removed before the restore.
  const QImage keptThumb = node("kept.mp4")->thumb();
  ASSERT_FALSE(keptThumb.isNull());
  CZentiqData::SuspendBackup(true);
  wrapper_->c_data()->FlushBackup();
  // Describes both clips at 64 x 48. This is the state the restore compares the files with.
  wrapper_->c_data()->SaveBackupNow();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
  CZentiqData::SuspendBackup(false);
  ASSERT_FALSE(node("kept.mp4"));
  // Written over the old file after the snapshot, at 96 x 64 instead of 64 x 48. The path is the
  // same and the file is not, so what the backup says of it no longer holds.
  MakeClip(*media_ / "redone.mp4", "96x64", "25", "libx264 -pix_fmt yuv420p");

  // Made after the first load, so that only the files opened by the restore are counted.
  CountingPlugins counting(*wrapper_->c_data()->GetResourceManager());
  LoadLog restore;
  ASSERT_TRUE(wrapper_->loadBackupVideoExportTasks(restore.Start(), restore.Update(), restore.End()));
  Finish(restore);
  EXPECT_EQ(restore.MessageFor("kept.mp4"), "ok");
  EXPECT_EQ(restore.MessageFor("redone.mp4"), "ok");
  // Comparing the whole list checks two things: kept.mp4 was not opened, and redone.mp4 was opened
  // exactly once.
  EXPECT_EQ(counting.Opened(), std::vector<std::string>{"redone.mp4"});
  std::shared_ptr<ZTResourceVideoNode> kept = node("kept.mp4");
  std::shared_ptr<ZTResourceVideoNode> redone = node("redone.mp4");
  ASSERT_TRUE(kept && redone);
  // These values come from the backup's description, since the file was never opened; they have to
  // equal those of the first load.
  EXPECT_EQ(kept->resolution(), QSizeF(64, 48));
  EXPECT_EQ(kept->num(), 25);
  EXPECT_NEAR(kept->duration(), 400, 60);
  // The new size shows that the clip was read again; taken from the backup it would still be 64 x
  // 48.
  EXPECT_EQ(redone->resolution(), QSizeF(96, 64));
  // The tile's picture of the clip that was not opened arrives on its own, as the first one was.
  EXPECT_TRUE(PumpUntil([&] { return !kept->thumb().isNull(); }));
  EXPECT_EQ(kept->thumb().size(), keptThumb.size());

  CZentiqData::SuspendBackup(true);
  wrapper_->c_data()->FlushBackup();
  wrapper_->removeLocalTaskSavedBackupFile();
  CZentiqData::SuspendBackup(false);
}

// A backup of which nothing can be read is kept aside and the user told; the list of videos
// saved beside it still brings the clips back, through the restore's own handlers.
TEST_F(ZTZentiqDataWrapperTest, AnUnreadableBackupGoesAsideAndTheSavedListOfVideosComesBack) {
  ASSERT_TRUE(WaitForPlugins());
  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
  MakeClip(*media_ / "e.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "e.mp4")}, nullptr, load.Start(),
                                       load.Update(), load.End()));
  Finish(load);
  // Saved while e.mp4 is still in the library. The removal that follows empties the model, not
  // this list, which is what brings the clip back later.
  wrapper_->saveCurrentUserAddedResources();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
  ASSERT_TRUE(root->contents().empty());
  const std::string backup = wrapper_->c_data()->GetBackupPath();
  // JSON that breaks off inside the inner object, so no part of it can be parsed as a whole
  // document.
  const std::string damaged = "{\"Resources\":{\"RootFolder\":";
  // Written while no save of the backup thread is under way: a store takes one writer at a time.
  CZentiqData::SuspendBackup(true);
  wrapper_->c_data()->FlushBackup();
  // The real backup goes first, so that nothing readable is left beside the damaged text for the
  // restore to fall back on.
  SerializationBase::Remove(backup);
  CrashSafeFile().Save(backup, damaged.data(), damaged.size());
  CZentiqData::SuspendBackup(false);

  std::vector<StoreNotice> told;
  // The handler writes to a local, so it is taken off the shared wrapper before the test ends.
  wrapper_->setStoreNoticeHandler([&](const std::vector<StoreNotice>& notices) {
    told.insert(told.end(), notices.begin(), notices.end());
  });
  LoadLog restore;
  ASSERT_TRUE(wrapper_->loadBackupVideoExportTasks(restore.Start(), restore.Update(), restore.End()));
  // The list's load ends through the restore's end handler.
  ASSERT_TRUE(PumpUntil([&] { return !told.empty() && restore.Ended(); }));
  QCoreApplication::processEvents();
  ZTPumpMainQueue();
  ASSERT_EQ(root->contents().size(), 1u);
  EXPECT_EQ(root->contents().front()->fileName(), "e.mp4");
  // Exactly one notice: the saved list was read without trouble and must not be reported along
  // with the backup.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].what, "Your videos and tasks from the last run");
  // A match at position 0 means that the kept store's path begins with the old path followed by
  // ".unreadable-"; what comes after that is left open.
  EXPECT_EQ(told[0].keptPath.rfind(backup + ".unreadable-", 0), 0u) << told[0].keptPath;
  // Backups go on beside it (the list's load asked for one); the kept store is as it was.
  wrapper_->c_data()->FlushBackup();
  size_t length = 0;
  // Read back in the crash-safe form it was written in. The bytes must be the damaged text itself,
  // even though a new backup has been written in the meantime.
  std::unique_ptr<uint8_t[]> bytes = CrashSafeFile().Load(told[0].keptPath, &length);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), damaged);
  wrapper_->setStoreNoticeHandler(nullptr);
  // The common set-up deletes the stores under their own names and does not know this one, so it
  // is removed here.
  SerializationBase::Remove(told[0].keptPath);
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
}

// A restore from the backup brings the library back without the saved list of videos, which the
// next save replaces: the restore reads it first, so a list of the wrong shape goes aside and
// the user is told in this run, not at a save that may come only at quit.
TEST_F(ZTZentiqDataWrapperTest, ARestoreNamesASavedListOfTheWrongShapeAtOnce) {
  ASSERT_TRUE(WaitForPlugins());
  // The backup is written by this test alone: no request of an earlier one lands in between.
  struct Suspended {
    // Tied to the scope, so that a failed assertion, which returns from the test at once, also
    // lets the backups go on for the cases after it.
    Suspended() { CZentiqData::SuspendBackup(true); }
    ~Suspended() { CZentiqData::SuspendBackup(false); }
  } suspended;
  wrapper_->c_data()->FlushBackup();
  std::shared_ptr<ZTResourceFolder> root = wrapper_->dataRootFolder();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
  MakeClip(*media_ / "f.mp4", "64x48", "25", "libx264 -pix_fmt yuv420p");
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "f.mp4")}, nullptr, load.Start(),
                                       load.Update(), load.End()));
  Finish(load);
  // The backup holds f.mp4 and is sound, so the restore succeeds without needing the saved list at
  // all.
  wrapper_->c_data()->SaveBackupNow();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
  const std::string list = ZTApplicationDataFolder() + "/loaded_resources.json";
  SerializationBase::Remove(list);
  // This parses as JSON; what is wrong is the shape, with a text where the list of entries
  // belongs.
  const std::string damaged = "{\"RootFolder\":{\"RootRes\":\"x\"}}";
  CrashSafeFile().Save(list, damaged.data(), damaged.size());

  std::vector<StoreNotice> told;
  wrapper_->setStoreNoticeHandler([&](const std::vector<StoreNotice>& notices) {
    told.insert(told.end(), notices.begin(), notices.end());
  });
  LoadLog restore;
  ASSERT_TRUE(wrapper_->loadBackupVideoExportTasks(restore.Start(), restore.Update(), restore.End()));
  Finish(restore);
  // The clip comes from the backup. The damaged list is read as well, but it must not spoil the
  // restore.
  ASSERT_EQ(root->contents().size(), 1u) << "the backup read whole";
  ASSERT_TRUE(PumpUntil([&] { return !told.empty(); })) << "told before any save";
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].what, "Your list of videos from the last run");
  EXPECT_NE(told[0].reason.find("\"RootRes\" is not a list"), std::string::npos) << told[0].reason;
  // The save comes after the notice. It writes a new list under the usual name, and the bytes
  // compared below show that the store set aside was not touched by it.
  wrapper_->saveCurrentUserAddedResources();
  const std::string kept = told[0].keptPath;
  EXPECT_EQ(kept.rfind(list + ".unreadable-", 0), 0u) << kept;
  size_t length = 0;
  std::unique_ptr<uint8_t[]> bytes = CrashSafeFile().Load(kept, &length);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), damaged);
  EXPECT_TRUE(wrapper_->doesAnyLocalResourcesSaved()) << "a fresh list, holding f.mp4";
  wrapper_->setStoreNoticeHandler(nullptr);
  SerializationBase::Remove(kept);
  wrapper_->removeLocalTaskSavedBackupFile();
  wrapper_->removeMediaFiles(root->contents(), nullptr, nullptr);
}

// What no writer of ours makes, at the places of the list of videos and of the export settings:
// each load ends at once, the store goes aside, and the notice names it in plain words.
TEST_F(ZTZentiqDataWrapperTest, StoresNoWriterOfOursMakesAreRefusedAtOnceAndNamedInPlainWords) {
  ASSERT_TRUE(WaitForPlugins());
  std::vector<StoreNotice> told;
  wrapper_->setStoreNoticeHandler([&](const std::vector<StoreNotice>& notices) {
    told.insert(told.end(), notices.begin(), notices.end());
  });
  const std::string folder = ZTApplicationDataFolder();
  // A store as the test needs it: the words the notice uses for it, its path, and the call that
  // makes the application read it.
  struct Store {
    const char* what;
    std::string path;
    std::function<void()> load;
  } stores[] = {
      {"Your list of videos from the last run", folder + "/loaded_resources.json",
       [] { wrapper_->doesAnyLocalResourcesSaved(); }},
      {"Your export settings", folder + "/enConfig.json",
       [] { ZTEncoderConfigFromConfigure(wrapper_->configure().get(), false); }},
  };
  for (const Store& store : stores) {
    for (const HostileStore& hostile : HostileStores("{}")) {
      SCOPED_TRACE(std::string(store.what) + " / " + hostile.name);
      // Both forms are cleared before each round, so the load meets just the store that this round
      // puts there.
      for (const std::string& path : {store.path, store.path + ".d"}) std::filesystem::remove_all(path);
      hostile.make(store.path);
      // Emptied each round, so that the count of one below speaks of this store alone.
      told.clear();
      // The time limit is part of the check. Opening a named pipe for reading waits until someone
      // writes to it, so a load that simply opened whatever it finds could hang for good.
      ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), folder, store.load));
      ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].what, store.what);
      EXPECT_NE(told[0].reason.find(hostile.reason), std::string::npos) << told[0].reason;
      EXPECT_EQ(told[0].keptPath.rfind(store.path + ".unreadable-", 0), 0u) << told[0].keptPath;
      const std::string text = ZTStoreNoticeText(told).toStdString();
      // The notice is read by users, so none of these words from inside the program may show in
      // it.
      for (const char* word : {"std::", "Unknow", "Invalid json", "crash-safe"})
        EXPECT_EQ(text.find(word), std::string::npos) << text;
      // What the notice names is there, called what it is: the crash-safe form is a folder.
      ASSERT_FALSE(told[0].onDisk.empty());
      for (const StoreNotice::Entry& entry : told[0].onDisk) {
        // symlink_status looks at the entry itself and does not follow a link, so what is compared
        // is what really lies at that path.
        const auto status = std::filesystem::symlink_status(entry.path);
        const bool folder = std::filesystem::is_directory(status);
        const bool pipe = std::filesystem::is_fifo(status);
        EXPECT_EQ(entry.kind == StoreNotice::Entry::Kind::Folder, folder) << entry.path;
        EXPECT_EQ(entry.kind == StoreNotice::Entry::Kind::Pipe, pipe) << entry.path;
        const std::string kind = folder ? "folder" : pipe ? "pipe" : "file";
        const std::string named = kind + " was kept unchanged as \"" + entry.path + "\"";
        const std::string beside = kind + " beside it as \"" + entry.path + "\"";
        // The text has two ways to name an entry, as the store that was kept or as something
        // beside it. Each entry must appear in one of them, with the right word for its kind and
        // its full path.
        EXPECT_TRUE(text.find(named) != std::string::npos || text.find(beside) != std::string::npos) << text;
      }
      // The next round may use the same store path again, so what was set aside is cleared too, in
      // both forms.
      for (const std::string& path : {told[0].keptPath, told[0].keptPath + ".d"}) std::filesystem::remove_all(path);
    }
  }
  wrapper_->setStoreNoticeHandler(nullptr);
}

// Stores that parse but hold what no writer of ours gives them, in both forms: kept aside and
// named, as a store that does not parse is, never taken for an empty one and saved over.
TEST_F(ZTZentiqDataWrapperTest, StoresOfTheWrongShapeAreKeptAsideAndNamed) {
  ASSERT_TRUE(WaitForPlugins());
  std::vector<StoreNotice> told;
  wrapper_->setStoreNoticeHandler([&](const std::vector<StoreNotice>& notices) {
    told.insert(told.end(), notices.begin(), notices.end());
  });
  const std::string folder = ZTApplicationDataFolder();
  // A sound export configuration, as the application writes it, to damage one member at a time.
  std::string sound;
  {
    auto config = CreateEncoderConfig(std::string());
    ASSERT_TRUE(config);
    sound = config->ToJsonString();
  }
  // Works on a copy, so each case has one fault in an otherwise sound text. Text that is not found
  // is reported and the copy comes back unchanged; without that report the case would quietly test
  // a sound store.
  auto replaced = [&sound](const std::string& from, const std::string& to) {
    std::string text = sound;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const size_t bitrate = sound.find("\"bitrate\":");
  ASSERT_NE(bitrate, std::string::npos);
  // Cuts out the first bitrate member, from its name up to the comma, whatever its value. From
  // "bitrate":5000, for example, it takes "bitrate":5000 without the comma, which can then be
  // swapped for a value of the wrong type.
  const std::string videoBitrate = sound.substr(bitrate, sound.find(',', bitrate) - bitrate);
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> load;
    std::string text;
    // A part of the reason the notice must give. Entries are counted from 1: where the second
    // entry's path is the number 5, the reason names entry 2.
    const char* reason;
  } cases[] = {
      {"Your list of videos from the last run", folder + "/loaded_resources.json",
       [] { EXPECT_FALSE(wrapper_->doesAnyLocalResourcesSaved()); }, "[]", "not a JSON object"},
      {"Your list of videos from the last run", folder + "/loaded_resources.json",
       [] { EXPECT_FALSE(wrapper_->doesAnyLocalResourcesSaved()); }, R"({"RootFolder":{"RootRes":"x"}})",
       "\"RootRes\" is not a list"},
      {"Your list of videos from the last run", folder + "/loaded_resources.json",
       [] { EXPECT_FALSE(wrapper_->doesAnyLocalResourcesSaved()); },
       R"({"RootFolder":{"RootRes":[{"path":"/a.mp4","owner":""},{"path":5,"owner":""}]}})",
       "\"path\" of entry 2 of \"RootRes\""},
      {"Your export settings", folder + "/enConfig.json",
       [] { ZTEncoderConfigFromConfigure(wrapper_->configure().get(), false); }, "[" + sound + "]",
       "not a JSON object"},
      {"Your export settings", folder + "/enConfig.json",
       [] { ZTEncoderConfigFromConfigure(wrapper_->configure().get(), false); },
       replaced(videoBitrate, "\"bitrate\":\"8000000\""), "\"bitrate\" of \"video\" is not a whole number"},
  };
  for (const Case& c : cases) {
    // Every text is tried as a plain file and in the crash-safe form, because both can be found by
    // a load and both must be set aside.
    for (bool crashSafe : {false, true}) {
      SCOPED_TRACE(c.path + " holding " + c.text + (crashSafe ? " (crash-safe)" : ""));
      for (const std::string& path : {c.path, c.path + ".d"}) std::filesystem::remove_all(path);
      if (crashSafe) CrashSafeFile().Save(c.path, c.text.data(), c.text.size());
      else std::ofstream(c.path, std::ios::binary) << c.text;
      told.clear();
      // Reads the store once. For the list of videos the call itself also checks that a store of
      // the wrong shape does not count as a saved one.
      c.load();
      ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }));
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].what, c.what);
      EXPECT_NE(told[0].reason.find(c.reason), std::string::npos) << told[0].reason;
      ASSERT_EQ(told[0].keptPath.rfind(c.path + ".unreadable-", 0), 0u) << told[0].keptPath;
      // Kept as it was.
      if (crashSafe) {
        // The kept store must have stayed in the form it was found in, so it is read back by the
        // matching reader: CrashSafeFile here, a plain read below.
        size_t length = 0;
        std::unique_ptr<uint8_t[]> bytes = CrashSafeFile().Load(told[0].keptPath, &length);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), c.text);
      } else {
        EXPECT_EQ(TempFolder::Read(told[0].keptPath), c.text);
      }
      for (const std::string& path : {told[0].keptPath, told[0].keptPath + ".d"}) std::filesystem::remove_all(path);
    }
  }
  // The sound configuration the cases were made from is read as it is.
  for (const std::string& path : {folder + "/enConfig.json", folder + "/enConfig.json.d"}) std::filesystem::remove_all(path);
  // The counter-check: the undamaged text has to load, or the refusals above might come from a
  // fault in the text they all start from.
  std::ofstream(folder + "/enConfig.json", std::ios::binary) << sound;
  told.clear();
  EXPECT_TRUE(ZTEncoderConfigFromConfigure(wrapper_->configure().get(), false));
  // Notices reach the handler by way of the main thread, so it gets a turn before the list is
  // trusted to be empty.
  QCoreApplication::processEvents();
  ZTPumpMainQueue();
  EXPECT_TRUE(told.empty());
  // The common set-up does not clear the export settings, so the file is removed here and later
  // cases start without it.
  std::filesystem::remove(folder + "/enConfig.json");
  wrapper_->setStoreNoticeHandler(nullptr);
}

}  // namespace

namespace {

// The task list's bridge: made once over the application data's task manager, and its copy of
// the library follows the loads.
TEST_F(ZTZentiqDataWrapperTest, TaskManagerIsMadeOnceAndItsLibraryCopyFollowsLoads) {
  ASSERT_TRUE(WaitForPlugins());
  ZTVideoTaskManager* tasks = wrapper_->taskManager();
  ASSERT_NE(tasks, nullptr);
  // The wrapper hands out the same object each time, so a caller may keep the pointer while the
  // wrapper lives.
  EXPECT_EQ(wrapper_->taskManager(), tasks);
  EXPECT_EQ(tasks->c_manager(), wrapper_->c_data()->GetTaskManager());
  EXPECT_EQ(tasks->dataRootFolder(), wrapper_->dataRootFolder());
  LoadLog load;
  ASSERT_TRUE(wrapper_->loadMediaFiles({QString::fromStdString(*media_ / "b.mp4")}, nullptr, load.Start(), load.Update(),
                                       load.End()));
  Finish(load);
  std::shared_ptr<ZTResourceVideoNode> node;
  for (const auto& child : wrapper_->dataRootFolder()->contents()) {
    // The library started out empty and only b.mp4 was loaded, so the first letter is enough to
    // find its node.
    if (child->name().startsWith("b")) node = std::dynamic_pointer_cast<ZTResourceVideoNode>(child);
  }
  ASSERT_TRUE(node);
  ZTMediaLibrarySnapshot::Node copied;
  // The copy is looked up by the address of the engine's resource, not by the node, and the answer
  // is written into copied. That the clip is found at all shows that the copy was renewed after
  // the load.
  ASSERT_TRUE(tasks->librarySnapshot().find(node->getRealResource().get(), &copied));
  EXPECT_EQ(copied.name, node->name());
}

}  // namespace

namespace {

// The bundle's six sample pictures are real pictures of the formats their names say.
TEST(ZTSamplePicturesTest, EachIsAPictureOfItsNamesFormat) {
  const std::string folder = std::string(ZENTIQ_TEST_DATA_DIR) + "/../../resources/samples/";
  for (const char* name : {"0010.png", "0011.png", "0012.jpg", "0013.png", "0014.jpg", "0015.jpg"}) {
    const QString path = QString::fromStdString(folder + name);
    // The reader looks at the file's content, so a PNG that was merely renamed to .jpg would
    // answer png and fail here.
    EXPECT_EQ(QImageReader::imageFormat(path), QByteArray(name).endsWith("png") ? "png" : "jpeg") << name;
    // Decodes the whole picture as well: a file can begin like a PNG or JPEG and still be damaged
    // further on.
    EXPECT_FALSE(QImage(path).isNull()) << name;
  }
}

}  // namespace
