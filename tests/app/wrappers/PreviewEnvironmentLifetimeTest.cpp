// The preview environment belongs to the process, not to a window: a preview made after another
// one was released and destroyed (as a closing main window does) still shows its frames and still
// has the inference service answer its one-frame inference.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Player/Player.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "engine/Audio/NullAudioOutput.h"
#include "common/ImageAI/ModelFile.h"
#include "model_mgr/CocoaModelKey.h"
#include "others/GLSDRView.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "support/OnnxTestModels.h"

namespace {

using wrappertest::PumpUntil;

// testsrc2 is bright and colourful: a black or empty picture means nothing was drawn.
bool ShowsAPicture(const QImage& image) {
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb pixel = image.pixel(x, y);
      if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 150) return true;
    }
  }
  return false;
}

// The super-resolution models are a tiny nearest x2 upscale. Only the inference service reads a
// model's bytes, when it loads the model for a one-frame inference: the keys read tell which
// models it loaded.
class ReadKeys {
 public:
  void Add(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.insert(key);
  }
  bool Has(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_.count(key) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
};

class TinyModelFile : public ModelFile {
 public:
  TinyModelFile(std::string key, std::shared_ptr<ReadKeys> reads)
      : ModelFile(std::move(key)), bytes_(OnnxTestModelBytes("resize_x2.onnx")), reads_(std::move(reads)) {}
  bool IsValid() override { return !bytes_.empty(); }
  std::vector<std::string> GetFileNames() override { return {GetModelKey() + ".onnx"}; }
  Bytes GetModelFile(const std::string&) override { return Read(); }
  Bytes GetModelFile(uint64_t) override { return Read(); }

 private:
  Bytes Read() {
    reads_->Add(GetModelKey());
    return {bytes_.data(), bytes_.size()};
  }
  const std::vector<uint8_t> bytes_;
  const std::shared_ptr<ReadKeys> reads_;
};

class TinyModels : public ZTPreviewModelProvider {
 public:
  bool modelExistInLocal(const CocoaModelKey&) override { return true; }
  std::shared_ptr<ModelFile> openModelFile(const std::string&, const std::string& key) override {
    return std::make_shared<TinyModelFile>(key, reads);
  }
  const std::shared_ptr<ReadKeys> reads = std::make_shared<ReadKeys>();
};

struct Statuses : ZTPreivewPlayerWrapperDelegate {
  void playerInferenceStatus(int code, const QString&) override { codes.push_back(code); }
  bool Has(int code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
  std::vector<int> codes;
};

}  // namespace

TEST(PreviewEnvironmentLifetime, APreviewMadeAfterAnotherWasReleasedStillRendersAndInfers) {
  wrappertest::UseNullAudioPlayers();
  ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
  wrappertest::InstallCatalogue();
  // A clip and a model of its own for each window: the second must neither find the first one's
  // AI results cached nor find its model already loaded.
  const wrappertest::Clip clips[] = {{96, 54, "12", false, "1"}, {80, 48, "10", false, "1"}};
  const char* const models[] = {"VIDEO-MoDetail_x2", "VIDEO-smooth_x2"};
  auto provider = std::make_shared<TinyModels>();

  for (int window = 0; window < 2; ++window) {
    SCOPED_TRACE(window);
    auto top = std::make_unique<QWidget>();
    top->resize(320, 180);
    auto* layout = new ZEPreviewLayoutView(top.get());
    layout->setFrame(QRect(0, 0, 320, 180));
    top->show();
    Statuses statuses;
    auto* wrapper = new ZTPreviewPlayerWrapper(layout, nullptr, &statuses, top.get());
    wrapper->setModelProvider(provider);
    auto node = wrappertest::VideoNode(wrappertest::ClipResource(clips[window]));
    wrapper->findBlockWithResource(node)->updateSuperResolutionStyle(window);
    wrapper->setCurrentResource(node, false, nullptr, false);

    auto* view = qobject_cast<GLSDRView*>(layout->leftView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return ShowsAPicture(view->shownImage()); }, 10000)) << "the preview stays empty";

    wrapper->processCurrentOperation();
    ASSERT_TRUE(PumpUntil([&] { return wrapper->isModelLoaded(); }));
    wrapper->processCurrentOperation();
    EXPECT_TRUE(PumpUntil([&] { return statuses.Has(4) || statuses.Has(5); }, 30000))
        << "no result of the one-frame inference";
    EXPECT_TRUE(statuses.Has(4) && !statuses.Has(5));
    EXPECT_TRUE(provider->reads->Has(models[window])) << "the inference service never loaded " << models[window];

    // What a closing main window does with its preview.
    wrapper->safeRelease();
    delete wrapper;
    top.reset();
  }
  EXPECT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
}
