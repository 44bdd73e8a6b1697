// A new user's first start, without the models: the output folder defaults to the user's videos
// folder, one alert says which models are missing and how to get them, and a loaded clip leaves
// the window consistent (no job fails half-way). Models that are there but cannot be used are
// told as such, not as missing.

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Base/CJsonConfigurations.h"
#include "MainWindow/MainViewController.h"
#include "custom-ui/ZTPathField.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AIModelManager.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTHDROpt.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTVideoTaskManager.h"

namespace {

using namespace mainwindowtest;

TEST(NoModelsTest, FirstStartMakesTheOutputFolderAndTellsOnceWhichModelsAreMissing) {
  TempFolder home;
  TempFolder media;
  // The videos folder the user chose, under a HOME of the test's own.
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  UsePrivateXdgFolders(home.Path());
  std::filesystem::create_directories(home / "XDG_CONFIG_HOME");
  std::ofstream(home / "XDG_CONFIG_HOME/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                            "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                                            "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
  const std::string expected = home / "Films/Zentiq";

  const std::string clip = media / "clip.mp4";
  MakeClip(clip, "96x54", 12, 1, false);
  if (HasFatalFailure()) return;
  wrappertest::UseNullAudioPlayers();
  ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
  NoDelegate delegate;
  {
    ZTZentiqDataWrapper data(&delegate);
    data.Start();
    ASSERT_TRUE(PumpUntil([&] { return data.dataRootFolder() != nullptr; }));
    EXPECT_EQ(data.configure()->GetString("OutPath", ""), expected);
    EXPECT_TRUE(QDir(QString::fromStdString(expected)).exists());

    Alerts alerts;
    {
      MainViewController controller(&data);
      controller.resize(1280, 800);
      controller.show();
      EXPECT_EQ(controller.exportPathTextField->path().toStdString(), expected);
      controller.loadResourcesAtStartup();
      ASSERT_EQ(alerts.messages, QStringList({"Models Not Installed"}));
      for (const char* word : {"Super Resolution", "Frame Interpolation", "HDR", "Quit Zentiq, then run scripts/run"})
        EXPECT_TRUE(alerts.texts.front().contains(word)) << word << " in " << alerts.texts.front().toStdString();

      controller.loadResource({QString::fromStdString(clip)});
      ASSERT_TRUE(PumpUntil([&] { return controller.loadFinished(); }));
      controller.resourceManagementCollectionSelectItemAtIndex(0);
      // Whatever the selection set off on the main queue has run (and, had it thrown, been told).
      PumpUntil([] { return false; }, 1500);
      EXPECT_EQ(alerts.messages, QStringList({"Models Not Installed"})) << alerts.texts.join(" | ").toStdString();
      EXPECT_FALSE(controller.addTaskButton->isEnabled());
      EXPECT_FALSE(controller.frameInsertOpt()->optionEnableCheck()->isEnabled());
      // A click on the switch of an enhancement without its model says why nothing happens.
      for (ZTOptionBaseViewController* panel :
           std::initializer_list<ZTOptionBaseViewController*>{controller.frameInsertOpt(), controller.hdrOpt()}) {
        SCOPED_TRACE(panel->optionTitleLabel()->text().toStdString());
        Alerts said;
        const bool folded = panel->isParamsFold();
        QTest::mouseClick(panel->optionEnableCheck(), Qt::LeftButton);
        ASSERT_EQ(said.messages.size(), 1);
        EXPECT_TRUE(said.messages[0].endsWith(" cannot be turned on.")) << said.messages[0].toStdString();
        EXPECT_TRUE(said.texts[0].contains("not installed")) << said.texts[0].toStdString();
        EXPECT_EQ(panel->isParamsFold(), folded) << "the click reached the panel's header";
        EXPECT_EQ(panel->optionEnableCheck()->state(), 0);
      }
      QTest::mouseClick(controller.addTaskButton, Qt::LeftButton);
      PumpUntil([] { return false; }, 200);
      EXPECT_EQ(data.taskManager()->numberOfTasks(), 0);
      if (!controller.currentDisplayFolder()->contents().empty()) controller.trashCurrentAllItems();
    }
    // Models on disk that cannot be used (set up for another installation) are not told as
    // missing: the start's own notice names them and how to set them up again. No alert says
    // none is installed, and the switch of such an enhancement says its model cannot be used.
    {
      auto previous = ZTSetModelTypeProblemOverride([](int64_t) { return ZTModelFileProblem::kUnopenable; });
      Alerts unusable;
      {
        MainViewController controller(&data);
        controller.resize(1280, 800);
        controller.show();
        controller.loadResourcesAtStartup();
        EXPECT_FALSE(unusable.messages.contains("Models Not Installed")) << unusable.texts.join(" | ").toStdString();
        EXPECT_FALSE(controller.addTaskButton->isEnabled());
        ZTOptionBaseViewController* panel = controller.hdrOpt();
        EXPECT_FALSE(panel->optionTitleLabel()->text().contains("not installed"))
            << panel->optionTitleLabel()->text().toStdString();
        Alerts said;
        QTest::mouseClick(panel->optionEnableCheck(), Qt::LeftButton);
        ASSERT_EQ(said.messages.size(), 1);
        EXPECT_FALSE(said.texts[0].contains("not installed")) << said.texts[0].toStdString();
        EXPECT_TRUE(said.texts[0].contains("another installation")) << said.texts[0].toStdString();
        EXPECT_TRUE(said.texts[0].contains("scripts/run")) << said.texts[0].toStdString();
        EXPECT_EQ(panel->optionEnableCheck()->state(), 0);
      }
      ZTSetModelTypeProblemOverride(std::move(previous));
    }
    data.Release();
  }
  ZTPreviewPlayerWrapper::ReleaseEnv();
}

}  // namespace
