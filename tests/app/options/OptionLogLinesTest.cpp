// The panels' log lines, with their source tags, as a support request reads them.

#include <mutex>

#include "Base/LogSink.h"
#include "app/options/OptionsTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTAudioDenoiseOpt.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTOptionPopup.h"
#include "options/ZTSuperResolutionOpt.h"
#include "custom-ui/MouseOverButton.h"

using namespace optionstest;

namespace {

// Held while Capture appends and while Logged searches. SetUp clears the list without it because
// the callback is registered only afterwards.
std::mutex g_mutex;
std::vector<std::string> g_lines;

// Stores one entry as level, space, source tag, colon, text: level 1 with the tag
// options/ZTAudioDenoiseOpt gives "1 options/ZTAudioDenoiseOpt: Fold property container." A null
// file or text is replaced by an empty string, since appending a null pointer to a std::string is
// undefined.
void Capture(void*, int level, const char* text, const char* file, int, void*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(std::to_string(level) + " " + (file ? file : "") + ": " + (text ? text : ""));
}

// Gives the super resolution panel one style, reports each model as available and ignores a scheme
// switch, so the test needs no model files.
class NoModels : public ZTSuperResolutionModelSource {
 public:
  std::vector<std::string> styleParameters() const override { return {"VIDEO-MoDetail"}; }
  std::string styleTitle(const std::string& p) const override { return p; }
  bool videoScaleModelAvailable(int, const std::string&) const override { return true; }
  void switchAIModelScheme(int) override {}
};

class OptionLogLinesTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lines.clear();
    LogSink::Instance().Init(LOG_INFO, 1024, nullptr);
    LogSink::Instance().SetCallback(&Capture);
  }
  void TearDown() override {
    // The callback goes before the base class destroys the player, so nothing logged during that
    // destruction lands in g_lines.
    LogSink::Instance().SetCallback(nullptr);
    PanelTest::TearDown();
  }
  bool Logged(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& entry : g_lines)
      if (entry.find(line) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(OptionLogLinesTest, PanelsLogTheirChanges) {
  settings_->SetBool("FirstChangeModelTipDisplayed", true);
  ZTSuperResolutionOpt sr(player_.get(), conf_, std::make_shared<NoModels>());
  // ClickBar turns a value into a pixel through the slider's width, so the panel is sized before
  // it is clicked.
  sr.resize(300, sr.height());
  sr.layoutWithCoreMLOptions(true);
  sr.show();
  ClickBar(sr.strengthSlider(), 0.4);
  Click(sr.turboCheckBtn());
  ZTFrameInsertionOpt frames(player_.get());
  frames.show();
  Click(frames.optionEnableCheck());
  ASSERT_TRUE(ChooseItem(frames.interpolationFPSPopup(), 90));
  ZTAudioDenoiseOpt audio(player_.get());
  audio.resize(280, audio.height());
  audio.show();
  Click(audio.optionEnableCheck());
  player_->setAudioDenoiseFilterType(0);  // a type that takes values
  // The type was set on the player and not through the panel's menu, so the panel has to read it
  // again before its slider is used.
  audio.refreshOptionDatas();
  ClickBar(audio.thresholdSlider(), 35);

  // The leading 1 is the level Capture received, and the values are logged with two decimals: 0.4
  // as 0.40, 90 as 90.00. Each line is looked for anywhere in the list, so their order is not
  // checked.
  for (const char* line : {"1 options/ZTSuperResolutionOpt: Update blend strength value : 0.40  Slider",
                           "1 options/ZTSuperResolutionOpt: Update turbo mode enabled.",
                           "1 options/ZTFrameInsertionOpt: Update frame interpolation enabled.",
                           "1 options/ZTFrameInsertionOpt: Update frame interpolation value to 90.00",
                           "1 options/ZTAudioDenoiseOpt: Update audio denoise threshold value : 35.00 - slider.",
                           "1 options/ZTAudioDenoiseOpt: Fold property container."})
    EXPECT_TRUE(Logged(line)) << line;
}
