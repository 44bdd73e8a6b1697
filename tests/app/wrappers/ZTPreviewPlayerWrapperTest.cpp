/*
 * Drives the preview wrapper through gtest with real generated clips, a delegate that logs each
 * report as text, and a model provider that can fake missing or wrong models and hold a load. A
 * test selects a file, calls the wrapper, then checks its getters, the file's block and the order
 * of the log. Effects that are due at once are checked right after the call, while reports that
 * come later from player or preparation threads are waited for with PumpUntil. Most steps clear
 * the log first, so that exact comparisons cover that step alone.
 */
#include "others/ZTPreviewPlayerWrapper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Base/CJsonConfigurations.h"
#include "Player/Player.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "engine/Audio/NullAudioOutput.h"
#include "fs/FileSystem.h"
#include "model_mgr/CocoaModelKey.h"
#include "OpenGL/GLController/PopupContent.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "EnhanceTask/TaskAttribute.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTVideoTask.h"
#include "Utilities/ZTUtilities.h"
#include "plugin_base/EffectSetting.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"

using namespace wrappertest;

namespace {

// The fields are width, height, frame rate as text, whether there is an audio track, and length in
// seconds. The "2" here is what the 2000 ms total play time is checked against. A text rate allows
// fractions such as 30000/1001.
const Clip kVideo25{64, 48, "25", false, "2"};
const Clip kAudio25{64, 48, "25", true, "1"};
const Clip kVideo50{64, 48, "50", false, "1"};
// The larger clips are a fraction of a second long because the tests use their size and rate, not
// their playback.
const Clip k720{1280, 720, "30", false, "0.12"};
const Clip k1080{1920, 1080, "30", false, "0.12"};
const Clip k1440{2560, 1440, "30", false, "0.12"};
const Clip k720at60{1280, 720, "60", false, "0.12"};

// Records the delegate reports in order, as text.
class Recorder : public ZTPreivewPlayerWrapperDelegate {
 public:
  // Times go into a field of their own. In the log they would break the exact comparisons, since
  // playback sends them at moments a test cannot predict.
  void playerPlayback(int64_t ms) override { lastTime = ms; }
  void playerPlaybackState(int state) override { Add("state " + std::to_string(state)); }
  void playerPreviewViewPortDidChange() override { Add("viewport"); }
  // The text is added only when there is one, so code 6 without text logs "status 6" and code 5
  // with "bad" logs "status 5 bad". The two forms are different entries for Has.
  void playerInferenceStatus(int code, const QString& text) override {
    Add("status " + std::to_string(code) + (text.isEmpty() ? "" : " " + text.toStdString()));
  }
  void notifyDownloadModel(const CocoaModelKey& key) override { Add("download " + key.modelKey()); }
  void notifyCancelCurretnDownload() override { Add("cancel download"); }
  void notifyResourceThumbnailDidChange(const std::shared_ptr<ZTResourceVideoNode>&, const QImage&) override { Add("thumbnail"); }
  void notifyResourceAttributeModified() override { Add("modified"); }
  void notifyRfreshFPSAndResolution() override { Add("fps"); }
  void notifyTaskAttributeRefreshed() override { Add("task"); }
  void notifyEnterCropEditState(bool on) override { Add(on ? "crop on" : "crop off"); }
  // Only x is logged. QString::number writes 0.75 as "0.75", where std::to_string would write
  // "0.750000" and miss the expected entries.
  void notifyDisplayPlayerUnprocssedTip(bool show, QPointF at) override {
    Add(std::string("tip ") + (show ? "shown" : "hidden") + " " + QString::number(at.x()).toStdString());
  }
  void notifyPreviewDisplayModeChanged() override { Add("mode"); }

  // Compares whole entries: "status 5" does not find "status 5 bad".
  bool Has(const std::string& entry) const { return std::find(calls.begin(), calls.end(), entry) != calls.end(); }
  // There is no lock here, so reports must arrive on the thread that also reads the log.
  void Add(const std::string& entry) { calls.push_back(entry); }

  std::vector<std::string> calls;
  // Starts below zero, so a test for lastTime > 0 passes only after a real report from beyond the
  // start of the clip.
  int64_t lastTime = -1;
};

// Model presence and files by key; a gate can hold the opening of a model.
class TestModels : public ZTPreviewModelProvider {
 public:
  // A key listed in missing counts as absent even when its file is on disk. Any other key still
  // needs its .onnx file in the bundle's TempModels folder.
  bool modelExistInLocal(const CocoaModelKey& key) override {
    return missing.count(key.modelKey()) == 0 &&
           std::filesystem::exists(BundlePath() + "/TempModels/" + key.modelKey() + ".onnx");
  }
  // Announces that an open has begun, then blocks the calling thread for as long as the gate is
  // held. The path is ignored; the key alone decides which model the returned file claims to be.
  std::shared_ptr<ModelFile> openModelFile(const std::string&, const std::string& key) override {
    {
      // The inner scope drops the lock before the model file is built, so only the gate itself
      // runs under the mutex.
      std::unique_lock<std::mutex> lock(mutex);
      opening = true;
      changed.notify_all();
      // Returns at once when the gate is not held, so tests that never call Hold are not slowed.
      changed.wait(lock, [&] { return !held; });
    }
    // For a mismatched key the file names another model, which is what the wrapper has to notice
    // and refuse.
    return std::make_shared<OnnxModelFile>(mismatched.count(key) ? "another-model_x2" : key);
  }
  // Must be called before the load it is meant to catch. Clearing opening makes WaitOpening wait
  // for a load that starts after this call and not be satisfied by an earlier one.
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
    opening = false;
  }
  // Gives up after 20 seconds and returns false, so a preparation that never starts fails the test
  // and does not hang it.
  bool WaitOpening() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return opening; });
  }
  // May be called when nothing is held, as TearDown does after every test.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    held = false;
    changed.notify_all();
  }

  // Both sets are read without the mutex, so a test fills them before it starts a preparation.
  std::set<std::string> missing;
  std::set<std::string> mismatched;  // opened as another model's file
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool opening = false;
};

std::shared_ptr<ZTResourceVideoNode> Node(const Clip& clip) { return VideoNode(ClipResource(clip)); }

class ZTPreviewPlayerWrapperTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so the preview environment and the catalogue are shared by
  // the whole suite, while the wrapper and its configuration are made anew for each test.
  static void SetUpTestSuite() {
    ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
    InstallCatalogue();
    wrappertest::UseNullAudioPlayers();
  }

  void SetUp() override {
    config_.reset(CJsonConfigurations::Create());
    config_->Load(folder_ / "config.json");
    // The wrapper gets plain pointers to the layout and the recorder, so both must outlive it.
    // Configuration and model provider follow before a test can select a file.
    wrapper_ = std::make_unique<ZTPreviewPlayerWrapper>(&layout_, nullptr, &recorder_);
    wrapper_->setConfigure(config_);
    wrapper_->setModelProvider(models_);
  }

  void TearDown() override {
    // The gate opens first. A preparation still waiting in openModelFile would otherwise never
    // end, and destroying the wrapper could wait on it for good.
    models_->Release();
    wrapper_.reset();
  }

  TempFolder folder_;
  std::shared_ptr<CJsonConfigurations> config_;
  ZEPreviewLayoutView layout_;
  Recorder recorder_;
  std::shared_ptr<TestModels> models_ = std::make_shared<TestModels>();
  // Declared last and therefore destroyed first, before the recorder and layout it points to, even
  // if TearDown has not reset it.
  std::unique_ptr<ZTPreviewPlayerWrapper> wrapper_;
};

}  // namespace

// Blocks are cached by node: a second file adds a second block, and going back to the first
// returns the very same block with its settings.
TEST_F(ZTPreviewPlayerWrapperTest, SwitchesKeepOneBlockPerNodeAndTheSameNodeIsNoOp) {
  auto a = Node(kVideo25);
  auto b = Node(kVideo50);
  EXPECT_NE(layout_.leftView(), nullptr) << "the single pane's view is placed at start";

  wrapper_->setCurrentResource(a, false, nullptr, false);
  auto blockA = wrapper_->currentBlock();
  ASSERT_TRUE(blockA);
  EXPECT_EQ(blockA->node(), a);
  // The clip lasts 2 s. The tolerance of 100 ms is two and a half frames at 25 fps.
  EXPECT_NEAR(wrapper_->totalPlayerTime(), 2000, 100);

  recorder_.calls.clear();
  wrapper_->setCurrentResource(a, false, nullptr, false);
  EXPECT_TRUE(recorder_.calls.empty()) << "same node, task and flag: nothing happens";

  wrapper_->setCurrentResource(b, true, nullptr, false);
  ASSERT_FALSE(recorder_.calls.empty());
  EXPECT_EQ(recorder_.calls.front(), "cancel download") << "before anything else reaches the window";
  EXPECT_EQ(wrapper_->cachedBlockCount(), 2u);
  wrapper_->setCurrentResource(a, false, nullptr, false);
  EXPECT_EQ(wrapper_->currentBlock(), blockA);
  EXPECT_EQ(wrapper_->findBlockWithResource(a), blockA);
  EXPECT_EQ(wrapper_->cachedBlockCount(), 2u);

  wrapper_->setCurrentResource(nullptr, false, nullptr, false);
  EXPECT_EQ(wrapper_->currentBlock(), nullptr);
  // The 2 read back is the fallback for having no file. The next check shows that the 4 did not
  // slip into the block that was shown last either.
  wrapper_->setSrScale(4);  // ignored without a block
  EXPECT_EQ(wrapper_->srScale(), 2);
  EXPECT_EQ(blockA->currentSuperResolutionScale(), 2);

  wrapper_->removeCachedBlock(a);
  EXPECT_EQ(wrapper_->cachedBlockCount(), 1u);
  // A removed node gets a new block on the next lookup. blockA still holds the old one, so its
  // address cannot be reused and the comparison means what it says.
  EXPECT_NE(wrapper_->findBlockWithResource(a), blockA);
}

TEST_F(ZTPreviewPlayerWrapperTest, PlaysPausesSeeksAndReportsStates) {
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  wrapper_->play();
  EXPECT_TRUE(PumpUntil([&] { return recorder_.Has("state 0"); }));
  // With the split in the middle the right pane spans 0.5 to 1, and its centre is (0.5 + 1) / 2 =
  // 0.75.
  EXPECT_TRUE(recorder_.Has("tip shown 0.75")) << "the middle of the right pane while playing";
  EXPECT_TRUE(PumpUntil([&] { return recorder_.lastTime > 0; }));
  wrapper_->pause();
  EXPECT_TRUE(PumpUntil([&] { return recorder_.Has("state 1"); }));

  recorder_.calls.clear();
  // The second argument tells whether the drag has ended. While it is false the only report is the
  // one that hides the tip.
  wrapper_->seekTo(1200, false);
  EXPECT_EQ(recorder_.calls, std::vector<std::string>{"status 6"}) << "still dragging: the tip hides";
  wrapper_->seekTo(1200, true);
  EXPECT_EQ(wrapper_->curSeekTime(), 1200u);
  EXPECT_TRUE(recorder_.Has("status 0")) << "paused with the enhancer on: prepared";
  // A frame at 25 fps lasts 40 ms, so a difference below 41 accepts the frame next to the wanted
  // time. The seek finishes later, hence the wait.
  EXPECT_TRUE(PumpUntil([&] { return std::abs(wrapper_->currentPlayerTime() - 1200) < 41; }));

  // The player's own state numbers: 7 reaches the window as 3; the tip shows only while playing.
  recorder_.calls.clear();
  // Calling the handler directly makes the result independent of the player: four states give
  // eight entries, each state followed by its tip.
  for (int state : {0, 1, 2, 7}) wrapper_->_handlePlayerStateCallback(state);
  EXPECT_EQ(recorder_.calls, (std::vector<std::string>{"state 0", "tip shown 0.75", "state 1", "tip hidden 0.75",
                                                       "state 2", "tip hidden 0.75", "state 3", "tip hidden 0.75"}));
}

// Only 0 (finished) and 1 (not run) are no failure: 2, 3 and anything newer give status 5.
TEST_F(ZTPreviewPlayerWrapperTest, InferenceResultCodesGiveStatuses) {
  const std::pair<int, const char*> cases[] = {{0, "status 4"}, {1, nullptr}, {2, "status 5 bad"}, {3, "status 5 bad"},
                                               {4, "status 5 bad"}, {7, "status 5 bad"}};
  for (auto [code, expected] : cases) {
    recorder_.calls.clear();
    // Puts the wrapper back into inferring before each code, since the callback ends that state.
    // It logs nothing itself, as the empty log expected for code 1 shows.
    wrapper_->tryRefresh();
    EXPECT_TRUE(wrapper_->isInferencing());
    PreviewInerenceResult result;
    result.code = code;
    result.text = "bad";
    wrapper_->_handleInferenceFinishedCallback(result);
    EXPECT_FALSE(wrapper_->isInferencing()) << code;
    EXPECT_EQ(recorder_.calls, expected ? std::vector<std::string>{expected} : std::vector<std::string>{}) << code;
  }
}

TEST_F(ZTPreviewPlayerWrapperTest, ViewFallbacksComparisonModeAndCrop) {
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  EXPECT_NEAR(wrapper_->currentSplitlinePosition(), 0.5, 1e-6);

  // Mode 1 shows two panes with a view each, mode 0 a single one. The report comes later, so the
  // views are checked only after it.
  wrapper_->setComparisonMode(1);
  EXPECT_TRUE(PumpUntil([&] { return recorder_.Has("mode"); }));
  EXPECT_NE(layout_.leftView(), nullptr);
  EXPECT_NE(layout_.rightView(), nullptr);
  EXPECT_NE(layout_.leftView(), layout_.rightView());

  recorder_.calls.clear();
  // Cropping needs a single pane, so the wrapper leaves mode 1 for 0 and has to remember the 1.
  // Ending the crop brings it back, also when the edit is dropped.
  wrapper_->beginEditCrop();
  EXPECT_TRUE(wrapper_->isInCropState());
  EXPECT_EQ(wrapper_->getComparisonMode(), 0) << "one pane while cropping";
  EXPECT_TRUE(recorder_.Has("crop on"));
  EXPECT_TRUE(recorder_.Has("status 6"));
  wrapper_->finishEditCrop(false);
  EXPECT_FALSE(wrapper_->isInCropState());
  EXPECT_EQ(wrapper_->getComparisonMode(), 1) << "two panes again";
  EXPECT_TRUE(recorder_.Has("crop off"));

EXPECT_EQ(ZTPreviewPlayerWrapper::displayOfCropRatio(0), ZTPreviewPlayerWrapper::displayOfCropRatio(9));

}

TEST_F(ZTPreviewPlayerWrapperTest, RotationFlipsAndCropRatio) {
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  // Rotation: the block keeps 0-359, the wrapper's copy grows.
  for (int i = 0; i < 4; ++i) wrapper_->rotateAction();
  // Four turns of 90 degrees make 360, which the block stores as 0. Code that compares the two
  // angles must allow for whole turns.
  EXPECT_EQ(wrapper_->currentBlock()->currentCropRotate(), 0);
  EXPECT_EQ(wrapper_->rotateAngle(), 360);
  // Choosing a ratio already counts as an edit, before the crop is switched on.
  wrapper_->setCurrentCropRatio(5);
  EXPECT_TRUE(wrapper_->isCropEdited());
  wrapper_->setCropEnabled(true);
  // Ratio 5 is square. The largest square in a 64 x 48 frame is 48 x 48, and the full turn made
  // above leaves width and height unswapped.
  EXPECT_EQ(wrapper_->croppedVideoResolution(), QSizeF(48, 48));
  EXPECT_TRUE(wrapper_->currentResourceCropped());
  wrapper_->resetCropRectInfo();
  EXPECT_FALSE(wrapper_->isCropEdited());
  }

TEST_F(ZTPreviewPlayerWrapperTest, MissingModelAsksForDownloadAndNothingIsLoaded) {
  models_->missing = {"VIDEO-MoDetail_x2"};
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  // An assertion and not an expectation, because the next line reads the first element.
  ASSERT_FALSE(wrapper_->currentOperations().empty()) << "the super-resolution effect needs a model";
  EXPECT_EQ(wrapper_->currentOperations()[0].second, "VIDEO-MoDetail_x2");
  wrapper_->processCurrentOperation();
  EXPECT_TRUE(PumpUntil([&] { return recorder_.Has("download VIDEO-MoDetail_x2"); }));
  EXPECT_FALSE(wrapper_->isModelLoaded());
}

// A model file that does not belong to its key is refused, also when the preparation runs on the
// main thread: nothing is loaded, and the tip says which model and what to do; no alert holds the
// tasks behind it.
TEST_F(ZTPreviewPlayerWrapperTest, AModelFileOfAnotherKeyIsRefusedAndToldByTheTip) {
  // modelExistInLocal looks on disk. Without the file the wrapper would ask for a download and
  // never reach the opening that is tested here.
  if (!std::filesystem::exists(BundlePath() + "/TempModels/VIDEO-MoDetail_x2.onnx"))
    GTEST_SKIP() << "no converted models in " << BundlePath() << " (scripts/install-models.sh)";
  QStringList alerts;
  // The hook records alerts instead of showing them and captures a local list by reference, so the
  // previous hook has to be back in place before the test returns.
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString&, const QStringList&) {
    alerts << message;
    return 0;
  });
  models_->mismatched = {"VIDEO-MoDetail_x2"};
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  wrapper_->processCurrentOperation();
  // The tip names the model and what to do; the preview goes on without it.
  const auto told = [&] {
    return std::find_if(recorder_.calls.begin(), recorder_.calls.end(), [](const std::string& call) {
      // rfind with position 0 is a starts-with test. Status, model name and the pointer to the
      // script are fixed; the rest of the wording may change.
      return call.rfind("status 5 The Super Resolution model \"VIDEO-MoDetail_x2\" could not be opened", 0) == 0 &&
             call.find("scripts/run") != std::string::npos;
    });
  };
  // The search runs anew on each call, because entries added in the meantime can invalidate an
  // iterator found earlier.
  EXPECT_TRUE(PumpUntil([&] { return told() != recorder_.calls.end(); }));
  EXPECT_FALSE(wrapper_->isModelLoaded());
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();
  ZTSetRunAlertHook(previous);
}

// The bundled x4fast network (as the x2 detail model) infers the shown frame: inferring, then finished.
TEST_F(ZTPreviewPlayerWrapperTest, OneFrameInferenceWithTheBundledModel) {
  if (!std::filesystem::exists(BundlePath() + "/TempModels/VIDEO-MoDetail_x2.onnx"))
    GTEST_SKIP() << "no converted models in " << BundlePath() << " (scripts/install-models.sh)";
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  // The first call only has to get the model loaded. The log is then cleared and the second call
  // made, so the statuses checked below belong to an inference with the model in place.
  wrapper_->processCurrentOperation();
  ASSERT_TRUE(PumpUntil([&] { return wrapper_->isModelLoaded(); }));
  recorder_.calls.clear();
  wrapper_->processCurrentOperation();
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Has("status 4") || recorder_.Has("status 5"); }, 60000));
  auto three = std::find(recorder_.calls.begin(), recorder_.calls.end(), "status 3");
  auto four = std::find(recorder_.calls.begin(), recorder_.calls.end(), "status 4");
  ASSERT_NE(three, recorder_.calls.end());
  ASSERT_NE(four, recorder_.calls.end()) << recorder_.calls.back();
  // Both iterators point into the same vector, so comparing them compares the order in which the
  // statuses were reported.
  EXPECT_LT(three, four);
}

// A preparation still running on the operation queue when the file changes works on its own copy
// of the map and hands nothing over, even after a preparation for the new file has begun (and so
// cleared the cancel flag): the wrapper keeps the new file's map and loads no model.
TEST_F(ZTPreviewPlayerWrapperTest, SwitchMidPreparationHandsNothingOver) {
  // With this setting on, selecting a file starts its preparation without a call to
  // processCurrentOperation.
  config_->SetBool("AutomaticallyRender", true);
  auto first = Node(kVideo25);
  auto second = Node(kVideo50);
  // Another style gives the second file a different model key, so the map found at the end shows
  // which file it came from.
  wrapper_->findBlockWithResource(second)->updateSuperResolutionStyle(1);
  // The second file's model is absent, so its own preparation ends in a download request. A model
  // that is loaded at the end could only come from the first file.
  models_->missing = {"VIDEO-smooth_x2"};
  models_->Hold();
  wrapper_->setCurrentResource(first, true, nullptr, false);
  ASSERT_TRUE(models_->WaitOpening()) << "the first file's preparation runs on its queue";

  // The switch happens while the first preparation is known to be blocked inside openModelFile,
  // which makes the overlap certain and not a matter of timing.
  wrapper_->setCurrentResource(second, false, nullptr, false);
  wrapper_->processCurrentOperation();  // the second file's models: one is missing
  EXPECT_TRUE(recorder_.Has("download VIDEO-smooth_x2"));
  models_->Release();
  // The condition is never true, so this keeps handling events for the full time and gives the
  // released preparation the chance to deliver something wrong.
  PumpUntil([] { return false; }, 500);
  EXPECT_FALSE(wrapper_->isModelLoaded());
  ASSERT_EQ(wrapper_->currentOperations().size(), 1u);
  EXPECT_EQ(wrapper_->currentOperations()[0].second, "VIDEO-smooth_x2");
}

// The context menu leaves out "ExportCurrentImage"; nothing is made while rendering.
TEST_F(ZTPreviewPlayerWrapperTest, ContextMenuSkipsExportCurrentImage) {
  wrapper_->setMenusSuppressed(true);
  PopupContent content;
  content.isRoot = true;
  for (const char* text : {"Reset", "ExportCurrentImage", "Fit"}) {
    PopupContent item;
    item.text = text;
    item.enabled = true;
    content.children.push_back(item);
  }
  // Starts with an entry in it, so an empty list afterwards proves that the handler's answer was
  // assigned.
  std::vector<int> answer{1};
  // The menu is asked for from another thread while the main thread sits in join. The handler must
  // therefore return without waiting for the main thread, or both would block. The menu itself is
  // made later, hence the wait below.
  std::thread raiser([&] { answer = wrapper_->_handleMenuPopupConents(content); });
  raiser.join();
  EXPECT_TRUE(answer.empty());
  EXPECT_TRUE(PumpUntil([&] { return !wrapper_->lastMenuTitles().isEmpty(); }));
  EXPECT_EQ(wrapper_->lastMenuTitles(), (QStringList{"Reset", "Fit"}));
  wrapper_->setRendering(true);
  // Without "Fit" a new menu would have the single title "Reset". The old pair still being there
  // shows that none was made.
  content.children.pop_back();
  wrapper_->_handleMenuPopupConents(content);
  EXPECT_EQ(wrapper_->lastMenuTitles(), (QStringList{"Reset", "Fit"}));
}

TEST_F(ZTPreviewPlayerWrapperTest, NewBlocksTakeTheirDefaultsOnce) {
  // Set before the first lookup, because a block takes its defaults when it is made.
  config_->SetBool("FasterInterpolation", true);
  struct Case {
    Clip clip;
    int factor;
    double target;
  };
  // The target is not always twice the rate: 25 gives 50, but 50 gives 120 and 30000/1001 gives
  // 60. The last two clips lie on either side of the size limit: a width of 3840 still gets 2,
  // 3841 gets 1.
  const Case cases[] = {{kVideo25, 2, 50}, {kVideo50, 2, 120}, {Clip{3840, 2160, "30000/1001", false, "0.12"}, 2, 60},
                        {Clip{3841, 2160, "25", false, "0.12"}, 1, 50}};
  for (const Case& c : cases) {
    auto node = Node(c.clip);
    auto block = wrapper_->findBlockWithResource(node);
    EXPECT_EQ(wrapper_->findBlockWithResource(node), block);
    EXPECT_EQ(block->currentSuperResolutionScale(), c.factor) << c.clip.width;
    EXPECT_EQ(block->currentInterpolationTargetFPS(), c.target) << c.clip.rate;
    EXPECT_TRUE(block->currentInterpolationUseFP16());
    // Comparing the settings again right after creation must find no difference, or files nobody
    // has touched would show as modified.
    block->checkResourceEffectIfIsChanged();
    EXPECT_FALSE(node->isModified()) << c.clip.width << " " << c.clip.rate;
  }
}

TEST_F(ZTPreviewPlayerWrapperTest, SettingsTransferFitsTheDestination) {
  auto small = Node(kVideo25);
  auto hd = Node(k720);
  auto full = Node(k1080);
  auto qhd = Node(k1440);
  auto hd60 = Node(k720at60);
  auto source = wrapper_->findBlockWithResource(small);
  // Reads the scale from the effect itself, which tells a factor, a preset and a custom size
  // apart.
  auto sr = [](const std::shared_ptr<ZEBlockWrapper>& w) {
    std::string style;
    SRSScale scale;
    bool turbo = false, step = false;
    w->c_block()->GetEffect<IVideoEnhancerSREffect>()->GetSRParams(style, scale, turbo, step);
    return scale;
  };
  // A target that would not enlarge the destination falls back to factor 1; a larger one is kept
  // as preset or custom size. 1920x1080 is thus dropped for a 2560x1440 file and kept for a
  // 1280x720 one.
  enum Kept { kFactorOne, kPreset4, kCustom };
  struct Case {
    std::function<void()> set;
    std::shared_ptr<ZTResourceVideoNode> destination;
    Kept kept;
  };
  const auto custom = [&] {
    // Scale 0 selects the custom size, which the next call fills in. Values above 100 are presets:
    // 104 is stored as preset 4.
    source->updateSuperResolutionScale(0);
    source->updateSuperResolutionCustomResolution(QSizeF(1920, 1080));
  };
  const Case cases[] = {
      {[&] { source->updateSuperResolutionScale(101); }, hd, kFactorOne},  // a 720 preset to a 720 file
      {[&] { source->updateSuperResolutionScale(104); }, full, kPreset4},  // a 4K preset to a 1080 file stays
      {custom, qhd, kFactorOne},                                          // 1920x1080 to a larger file
      {custom, hd, kCustom},                                              // ... to a smaller one stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination->resolution().width());
    // Each case overwrites the scale on the same source block, so the order of the cases does not
    // matter.
    c.set();
    auto destination = wrapper_->findBlockWithResource(c.destination);
    wrapper_->copyBlockAttribute(destination->c_block(), source->c_block());
    const SRSScale copied = sr(destination);
    switch (c.kept) {
      case kFactorOne: EXPECT_TRUE(copied.IsScaleFactor() && copied.ScaleFactor() == 1); break;
      case kPreset4: EXPECT_TRUE(copied.IsPredefinedRes() && copied.PredefinedRes() == 4); break;
      case kCustom: EXPECT_TRUE(copied.IsCustomSize()); break;
    }
  }

  // Interpolation to 60 fps: off on a 60 fps file, 60 on a 30 fps one.
  source->updateInterpolationEnable(true);
  source->updateInterpolationTargetFPS(60);
  auto to60 = wrapper_->findBlockWithResource(hd60);
  auto to30 = wrapper_->findBlockWithResource(hd);
  wrapper_->copyBlockAttribute(to60->c_block(), source->c_block());
  wrapper_->copyBlockAttribute(to30->c_block(), source->c_block());
  EXPECT_FALSE(to60->currentInterpolationEnabled());
  EXPECT_TRUE(to30->currentInterpolationEnabled());
  EXPECT_EQ(to30->currentInterpolationTargetFPS(), 60);

  // Colour stays with its file; HDR follows the source when either side has it on.
  source->c_block()->GetEffect<IColorEditor>()->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  source->setColorValue(ZEBlockWrapper::kExposure, 30);
  auto other = wrapper_->findBlockWithResource(full);
  // A model other than the source's makes it visible whether the copy has touched the HDR
  // settings.
  other->updateCurrentModel("itm-graded");
  wrapper_->copyBlockAttribute(other->c_block(), source->c_block());
  EXPECT_EQ(other->colorValue(ZEBlockWrapper::kExposure), 0);
  EXPECT_EQ(other->currentModel(), QString("itm-graded")) << "HDR off on both sides: nothing";
  source->enableHDRModel(true);
  source->updateHDRStrengthValue(0.4);
  wrapper_->copyBlockAttribute(other->c_block(), source->c_block());
  EXPECT_TRUE(other->HDRModelEnabled());
  EXPECT_EQ(other->currentModel(), source->currentModel());
  EXPECT_DOUBLE_EQ(other->hdrStrengthValue(), 0.4);

  // A second block on the source's own resource: what counts for colour is the file, not which
  // block holds it.
  auto twin = std::make_shared<Block>(source->c_block()->GetResource());
  wrapper_->copyBlockAttribute(twin, source->c_block());
  ZEBlockWrapper twinWrapper(twin);
  EXPECT_EQ(twinWrapper.colorValue(ZEBlockWrapper::kExposure), 30) << "the same file takes the colour";

  // Applying to the current file's own cached block does nothing and tells nobody.
  wrapper_->setCurrentResource(small, false, nullptr, false);
  recorder_.calls.clear();
  wrapper_->applyCurrentBlockAttributeTo(small);
  EXPECT_TRUE(recorder_.calls.empty());
  wrapper_->applyCurrentBlockAttributeTo(hd);
  EXPECT_TRUE(recorder_.Has("modified"));
}

TEST_F(ZTPreviewPlayerWrapperTest, FacadesForwardAndFallBack) {
  // Without a file.
  wrapper_->resetCropInfo();
  ASSERT_FALSE(recorder_.calls.empty());
  EXPECT_EQ(recorder_.calls.back(), "viewport") << "without a file the reset still tells the window";
  // These are the fallbacks the getters return while no block is current. Controls that read them
  // before a file is opened depend on them.
  EXPECT_EQ(wrapper_->srStyle(), 3);
  EXPECT_EQ(wrapper_->interpolationFPS(), 30.0);
  EXPECT_EQ(wrapper_->slowMotionValue(), 2);
  EXPECT_TRUE(wrapper_->isEnhancerExportEnabled());
  EXPECT_EQ(wrapper_->hdrStrength(), 1.0);
  EXPECT_EQ(wrapper_->currentModelIndex(), 0);
  for (int i = 0; i < ZEBlockWrapper::kColorAdjustmentCount; ++i) {
    EXPECT_EQ(wrapper_->colorEditValue(i), 0);
    EXPECT_EQ(wrapper_->colorEditMinValue(i), -100);
    EXPECT_EQ(wrapper_->colorEditMaxValue(i), 100);
    EXPECT_TRUE(wrapper_->colorEditIsDefaultValue(i));
  }
  // These lookups are static and need no file. Input without an entry gives an empty text or index
  // 0, not an error.
  EXPECT_EQ(ZTPreviewPlayerWrapper::srStyleName(0), "VIDEO-MoDetail");
  EXPECT_EQ(ZTPreviewPlayerWrapper::valueAtIndex(5), "itm-neutral");
  EXPECT_EQ(ZTPreviewPlayerWrapper::valueIndex("none"), 0);
  EXPECT_EQ(ZTPreviewPlayerWrapper::displayNameOfStyleParam("other"), "");
  EXPECT_EQ(ZTPreviewPlayerWrapper::audioDenoiseTypeName(3), "");

  auto node = Node(kVideo25);  // no audio
  wrapper_->setCurrentResource(node, false, nullptr, false);
  wrapper_->setStepMode(true);
  wrapper_->setTurbo(true);
  EXPECT_TRUE(wrapper_->turbo());
  EXPECT_FALSE(wrapper_->stepMode()) << "turbo and step exclude each other";
  // Turning turbo off does not bring back the step mode that turbo had switched off.
  wrapper_->setTurbo(false);
  EXPECT_FALSE(wrapper_->stepMode());

  recorder_.calls.clear();
  wrapper_->setInterpolationFPS(wrapper_->interpolationFPS());
  EXPECT_TRUE(recorder_.calls.empty()) << "the same rate sends nothing";
  wrapper_->setInterpolationFPS(60);
  EXPECT_EQ(recorder_.calls, std::vector<std::string>{"fps"});
  EXPECT_EQ(wrapper_->interpolationFPS(), 60);

  wrapper_->enableAudioDenoise(true);  // a file without audio keeps the choice only
  EXPECT_TRUE(wrapper_->audioDenoiseEnabled());
  // The wrapper's choice and the block's state can differ: without an audio track the choice stays
  // in the wrapper. With the second clip, which has a track, it reaches the block.
  EXPECT_FALSE(wrapper_->currentBlock()->currentAudioDenoiseEnabled());

  // Each number is padded to four places, so 64 is written with two spaces before it.
  EXPECT_EQ(wrapper_->calculateScaleResolution(2, node), QString::fromUtf8("  64 \u00d7   48"));
  // Preset 102 sets the height to 1080 and the width follows the clip's shape: 1080 * 64 / 48 =
  // 1440.
  EXPECT_EQ(wrapper_->calculateScaleResolution(102, node), QString::fromUtf8("1440 \u00d7 1080"));

  wrapper_->updateModelIndex(2);
  EXPECT_EQ(wrapper_->currentModelIndex(), 2);
  wrapper_->setColorEditValue(ZEBlockWrapper::kShadows, 20);
  EXPECT_TRUE(wrapper_->colorEditIsModified());
  wrapper_->resetColorEdit();
  EXPECT_FALSE(wrapper_->colorEditIsModified());

  auto withAudio = Node(kAudio25);
  wrapper_->setCurrentResource(withAudio, false, nullptr, false);
  EXPECT_EQ(wrapper_->numberOfAudioTracks(), 1);
  wrapper_->enableAudioDenoise(true);
  EXPECT_TRUE(wrapper_->currentBlock()->currentAudioDenoiseEnabled());
  EXPECT_EQ(wrapper_->currentAudioSelectedIndexes(), std::set<int>{0});
  recorder_.calls.clear();
  wrapper_->setAudioIndexSelected(0);  // already used: nothing
  EXPECT_TRUE(recorder_.calls.empty());
  wrapper_->deselectAllAudioIndex();
  // With no track selected the index is kZTNotFound and not 0, since 0 is a real track.
  EXPECT_EQ(wrapper_->currentAudioTrackIndex(), kZTNotFound);
  wrapper_->selectAllAudioIndex();
  EXPECT_EQ(wrapper_->currentAudioTrackIndex(), 0);
}

// Editing a task previews its own copy of the file; the changes go into the task as they are made,
// and ending without saving gives the task its settings back.
TEST_F(ZTPreviewPlayerWrapperTest, TaskEditingSavesOrRestoresTheTaskSettings) {
  auto manager = std::make_shared<EnhanceTaskManager>(nullptr);
  ZTVideoTaskManager tasks(manager);
  auto node = Node(kVideo25);
  // Reads the scale out of the settings stored in the task, through a temporary block, so it shows
  // what the task holds and not what the preview shows.
  auto scaleOf = [&](const std::shared_ptr<EnhanceTask>& task) {
    ZEBlockWrapper reader(std::make_shared<Block>(node->getRealResource(), task->GetAttribute().blockAttribute));
    return reader.currentSuperResolutionScale();
  };
  auto makeTask = [&] {
    auto block = std::make_shared<Block>(node->getRealResource());
    // The task has 4 and the file's own block 2, and the edit below sets 1, so each value tells
    // where it came from.
    ZEBlockWrapper(block).updateSuperResolutionScale(4);
    auto task = std::make_shared<EnhanceTask>(node->getRealResource());
    task->GetAttribute().blockAttribute = block->GetBlockAttribute();
    manager->AddTasks({task}, false, true);
    return std::make_shared<ZTVideoTask>(task, node, &tasks);
  };

  wrapper_->setCurrentResource(node, false, nullptr, false);
  auto cached = wrapper_->currentBlock();
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "dropped");
    auto task = makeTask();
    // The manager is told of the edit before the preview enters it; the check for changed
    // attributes and the clean-up on exit both go through the manager.
    tasks.beginEditTask(*task);
    wrapper_->enterTaskEditState(task);
    EXPECT_TRUE(wrapper_->isAnyTaskInEditStatus());
    EXPECT_NE(wrapper_->currentBlock(), cached) << "the task's own copy, not the cached block";
    EXPECT_EQ(wrapper_->srScale(), 4);
    recorder_.calls.clear();
    wrapper_->setSrScale(1);
    EXPECT_TRUE(recorder_.Has("task"));
    EXPECT_EQ(scaleOf(task->c_task()), 1) << "the task follows the preview while editing";
    EXPECT_TRUE(tasks.doesEditTaskAnyAttributeChanged(*task));
    wrapper_->exitTaskEditState(save);
    EXPECT_FALSE(wrapper_->isAnyTaskInEditStatus());
    // Saving keeps the edited 1, dropping gives back the 4 the task started with.
    EXPECT_EQ(scaleOf(task->c_task()), save ? 1 : 4);
    EXPECT_EQ(manager->GetEditTask(), nullptr);
  }
  EXPECT_EQ(cached->currentSuperResolutionScale(), 2) << "the file's own block is untouched";

  // A task as the source: a block of the task's settings, not cached; an edit there is carried
  // into the file's cached block, and the preview is the file's own from then on.
  auto task = makeTask();
  // A position other than the start, so that keeping it can be told from a reset to 0.
  wrapper_->seekTo(800, true);
  wrapper_->setCurrentResource(node, false, task, true);
  EXPECT_TRUE(wrapper_->currentApplyFromTask());
  EXPECT_NE(wrapper_->currentBlock(), cached);
  EXPECT_EQ(wrapper_->srScale(), 4);
  EXPECT_EQ(wrapper_->curSeekTime(), 800u) << "with a task the position stays";
  // The first edit ends the task as source. The whole of the task's settings moves into the cached
  // block, so its scale goes from 2 to 4 along with the turn of 90 degrees.
  wrapper_->rotateAction();
  EXPECT_FALSE(wrapper_->currentApplyFromTask());
  EXPECT_EQ(cached->currentCropRotate(), 90);
  EXPECT_EQ(cached->currentSuperResolutionScale(), 4);
  EXPECT_TRUE(recorder_.Has("modified"));
  // Clearing first makes the next call a real switch, as a call with the same node, task and flag
  // would be ignored.
  wrapper_->setCurrentResource(nullptr, false, nullptr, false);
  wrapper_->setCurrentResource(node, false, task, false);
  EXPECT_EQ(wrapper_->currentBlock(), cached) << "a task not as source previews the file's own block";
}

// Handlers posted by the player's threads run only while the wrapper is there: after safeRelease
// they find nothing. The process's preview environment outlives the wrapper.
TEST_F(ZTPreviewPlayerWrapperTest, ZzReleaseDropsPostedHandlers) {
  auto node = Node(kVideo25);
  wrapper_->setCurrentResource(node, false, nullptr, false);
  wrapper_->play();
  ASSERT_TRUE(PumpUntil([&] { return recorder_.lastTime > 0; }));
  // The player's time reports pile up in the main queue while the main thread is busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Released while time reports are still queued, which is the case the handlers have to survive.
  wrapper_->safeRelease();
  EXPECT_EQ(wrapper_->cppPlayerInstance(), nullptr);
  // Taken after the release, so any later change can only come from a handler that was still
  // queued.
  const size_t before = recorder_.calls.size();
  const int64_t time = recorder_.lastTime;
  // Lets the queued handlers run; each must find the wrapper released and leave the recorder
  // alone.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(recorder_.calls.size(), before);
  EXPECT_EQ(recorder_.lastTime, time);
  wrapper_->safeRelease();  // twice is harmless
  wrapper_->play();         // and so is a late call
}
