// The title bar's "Home" and "Update available" buttons and the update check against a local
// server: a newer version takes Home's place and its click shows the update window with the
// log of the user's language; the same version keeps Home, which opens the home page; servers
// that fail, answer garbage or never answer leave the update window unshown and the window
// answering.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>
#include <string>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTOpenLink.h"
#include "Utilities/ZTSettings.h"
#include "WindowControllers/UpgradeWindowController.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/support/UrlRecorder.h"
#include "custom-ui/ZTUpdateButton.h"
#include "model_mgr/ZTUpdateInformation.h"
#include "others/UPParser.h"
#include "support/TestHttpServer.h"

namespace titlebartest {

using mainwindowtest::PumpUntil;
using mainwindowtest::WhenModal;

using testnet::SilentPort;

// Serves an update information whose German and English entries name their own update logs.
void ServeUpdate(testnet::TestHttpServer& server, const std::string& version) {
  server.Set("/updateinfo.json",
             {R"({"homepage":{"de":"https://zentiq.test/de/","en":"https://zentiq.test/"},
                 "upgradelog":{"de":[")" + server.URL("/log-de.json") + R"("],"en":[")" + server.URL("/log-en.json") +
              R"("]}})"});
  server.Set("/log-de.json", {R"({"version":")" + version + R"(","notes":["Schnellere Vorschau"],
                                  "download":"https://zentiq.test/de/download"})"});
  server.Set("/log-en.json", {R"({"version":")" + version + R"(","notes":["Faster preview"]})"});
}

// Watches the event loop while a check runs: the longest gap between two 20 ms ticks, and
// whether a modal window came up.
struct LoopWatch {
  LoopWatch() {
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longestGapMs = std::max(longestGapMs, clock.restart());
      if (QApplication::activeModalWidget()) sawModal = true;
    });
    timer.start(20);
  }
  QTimer timer;
  QElapsedTimer clock;
  qint64 longestGapMs = 0;
  bool sawModal = false;
};

class TitleBarUpdateTest : public mainwindowtest::MainWindowSuite {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    ZTSettings().setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("de")});
    previousHook_ = ZTSetLinkTrackingHook([this](const QString& url, const QString& tag, const QString&) {
      opened_ << url + QLatin1Char(' ') + tag;
      return QString();  // refused: no browser starts
    });
  }
  void TearDown() override {
    ZTSetLinkTrackingHook(previousHook_);
    ZTSettings settings;
    settings.remove(QString::fromLatin1(kZTUpdateInfoURLKey));
    settings.remove(QStringLiteral("AppleLanguages"));
    MainWindowSuite::TearDown();
  }
  void UseUpdateInfo(const std::string& address) {
    ZTSettings().setValue(QString::fromLatin1(kZTUpdateInfoURLKey), QString::fromStdString(address));
  }
  QWidget& Bar() { return *controller_->titleBarView; }
  // The title bar once its animation has ended: both buttons at their ends. The shown one alone
  // will not do: its position is rounded down on the way, so the one sliding in stands at its end
  // up to a millisecond before the one sliding out, which reaches its own only at the end.
  bool Settled(bool update) {
    const int right = Bar().width() - 16;
    QWidget* shown = update ? static_cast<QWidget*>(controller_->titlebarUpgradeBtn) : controller_->titlebarHomeBtn;
    QWidget* gone = update ? controller_->titlebarHomeBtn : static_cast<QWidget*>(controller_->titlebarUpgradeBtn);
    return shown->isVisible() && shown->geometry().right() + 1 == right && gone->x() == Bar().width() + 8;
  }

  ZTLinkTrackingHook previousHook_;
  QStringList opened_;
};

TEST_F(TitleBarUpdateTest, AFreshInstallationShowsHomeWhichOpensTheReadme) {
  OpenWindow();
  controller_->checkUpdateInBackground();
  PumpUntil([] { return false; }, 300);
  ZTOverlapImageButton* home = controller_->titlebarHomeBtn;
  ASSERT_TRUE(home->isVisible());
  EXPECT_FALSE(controller_->titlebarUpgradeBtn->isVisible());
  // Right-aligned, 16 points from the edge; 22 points of title bar give 20-point buttons; at
  // least 45 points wide however short the title.
  EXPECT_EQ(home->geometry(), QRect(Bar().width() - 16 - home->width(), 1, home->width(), 20));
  EXPECT_GE(home->width(), 45);
  EXPECT_EQ(MainViewController::TitleBarButtonHeight(28), 20);
  EXPECT_EQ(MainViewController::TitleBarButtonHeight(27), 25);

  UrlRecorder files;
  QTest::mouseClick(home, Qt::LeftButton);
  ASSERT_EQ(files.urls.size(), 1);
  EXPECT_TRUE(files.urls.first().toLocalFile().endsWith(QStringLiteral("/README.md"))) << files.urls.first().toString().toStdString();
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(TitleBarUpdateTest, ANewerVersionReplacesHomeAndItsClickShowsTheLogOfTheLanguage) {
  testnet::TestHttpServer server;
  ServeUpdate(server, "0.2.0");
  UseUpdateInfo(server.URL("/updateinfo.json"));
  OpenWindow();
  controller_->checkUpdateInBackground();
  ASSERT_TRUE(PumpUntil([&] { return Settled(true); }, 10000));
  ZTUpdateButton* update = controller_->titlebarUpgradeBtn;
  EXPECT_EQ(update->text(), QStringLiteral("Update available"));
  EXPECT_EQ(update->height(), 20);
  // Home has gone beyond the right edge.
  EXPECT_FALSE(controller_->titlebarHomeBtn->isVisible());
  EXPECT_EQ(controller_->titlebarHomeBtn->x(), Bar().width() + 8);
  // It keeps to the right edge as the window widens.
  const int before = Bar().width();
  controller_->resize(controller_->width() + 120, controller_->height());
  ASSERT_TRUE(PumpUntil([&] { return Bar().width() == before + 120; }, 2000));
  EXPECT_EQ(update->geometry().right() + 1, before + 120 - 16);

  bool shown = false;
  WhenModal([&](QWidget* window) {
    auto* upgrade = qobject_cast<UpgradeWindowController*>(window);
    ASSERT_TRUE(upgrade) << window->metaObject()->className();
    shown = true;
    EXPECT_FALSE(upgrade->progressIndicator->isVisible());
    EXPECT_EQ(upgrade->titleLabel->text(), QStringLiteral("A new version of Zentiq is available"));
    EXPECT_NE(upgrade->messageLabel->text().indexOf(QStringLiteral("0.2.0")), -1);
    EXPECT_NE(upgrade->notesView->toPlainText().indexOf(QStringLiteral("Schnellere Vorschau")), -1)
        << upgrade->notesView->toPlainText().toStdString();
    ASSERT_TRUE(upgrade->downloadButton->isVisible());
    QTest::mouseClick(upgrade->downloadButton, Qt::LeftButton);
    // The hook refused the page: the window stays until it is closed.
    EXPECT_EQ(opened_, QStringList{QStringLiteral("https://zentiq.test/de/download upgrade")});
    QTest::mouseClick(upgrade->closeButton, Qt::LeftButton);
  });
  QTest::mouseClick(update, Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(QApplication::activeModalWidget());
  // The button showed what the background check had read: nothing more was fetched.
  EXPECT_EQ(server.Requests("GET", "/updateinfo.json").size(), 1u);
  EXPECT_EQ(server.Requests("GET", "/log-de.json").size(), 1u);
  EXPECT_TRUE(server.Requests("GET", "/log-en.json").empty());
  EXPECT_TRUE(ZTSettings().contains(QStringLiteral("UpdateDateAuto")));
}

TEST_F(TitleBarUpdateTest, TheSameVersionKeepsHomeWhichOpensTheHomePageAndTheMenuCheckSaysSo) {
  testnet::TestHttpServer server;
  ServeUpdate(server, "0.1.0");
  UseUpdateInfo(server.URL("/updateinfo.json"));
  OpenWindow();
  controller_->checkUpdateInBackground();
  ASSERT_TRUE(PumpUntil([&] { return controller_->updateInfo() != nullptr; }, 10000));
  PumpUntil([] { return false; }, 400);
  EXPECT_TRUE(Settled(false));
  EXPECT_FALSE(controller_->titlebarUpgradeBtn->isVisible());
  QTest::mouseClick(controller_->titlebarHomeBtn, Qt::LeftButton);
  EXPECT_EQ(opened_, QStringList{QStringLiteral("https://zentiq.test/de/ mainui")});

  // The menu's check reads the log again, with the window's progress, and finds nothing newer.
  bool shown = false;
  WhenModal([&](QWidget* window) {
    auto* upgrade = qobject_cast<UpgradeWindowController*>(window);
    ASSERT_TRUE(upgrade) << window->metaObject()->className();
    shown = true;
    ASSERT_TRUE(PumpUntil([&] { return !upgrade->isChecking(); }, 10000));
    EXPECT_EQ(upgrade->titleLabel->text(), QStringLiteral("Zentiq is up to date"));
    EXPECT_FALSE(upgrade->downloadButton->isVisible());
    QTest::mouseClick(upgrade->closeButton, Qt::LeftButton);
  });
  controller_->onCheckUpdateAction(false);
  ASSERT_TRUE(PumpUntil([&] { return shown && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_EQ(server.Requests("GET", "/log-de.json").size(), 2u);
  ASSERT_TRUE(controller_->updateInfo());
  EXPECT_FALSE(controller_->updateInfo()->foundNewVerion());
  EXPECT_TRUE(controller_->titlebarHomeBtn->isVisible());
}

TEST_F(TitleBarUpdateTest, ServersThatFailAnswerGarbageOrHangLeaveTheUpdateWindowUnshown) {
  testnet::TestHttpServer server;
  SilentPort silent;
  server.Set("/500.json", {"broken", "", 500});
  server.Set("/garbage.json", {"\x89PNG\r\n not an update information"});
  server.Set("/types.json", {R"({"upgradelog":{"en":"http://127.0.0.1/x"},"homepage":7})"});
  server.Set("/badlog.json", {R"({"upgradelog":{"en":[")" + server.URL("/garbage.json") + R"("]}})"});
  struct FailCase {
    const char* name;
    std::string address;
  } cases[] = {
      {"server error", server.URL("/500.json")},
      {"garbage", server.URL("/garbage.json")},
      {"wrong types", server.URL("/types.json")},
      {"a server that never answers", silent.URL("/updateinfo.json")},
  };
  OpenWindow();
  // A fetch on the window's thread would hold the loop for the whole limit on the server that never
  // answers; the watch allows half of it, as a busy machine can hold a loop back for a second.
  controller_->setUpdateCheckTimeLimit(std::chrono::milliseconds(3000));
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseUpdateInfo(c.address);
    LoopWatch watch;
    controller_->onCheckUpdateAction(false);
    ASSERT_TRUE(controller_->isCheckingUpdate());
    // A second request while one runs starts nothing more.
    controller_->onCheckUpdateAction(false);
    ASSERT_TRUE(PumpUntil([&] { return !controller_->isCheckingUpdate(); }, 6000));
    PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(watch.sawModal);
    EXPECT_LT(watch.longestGapMs, 1500);
    EXPECT_TRUE(controller_->titlebarHomeBtn->isVisible());
    EXPECT_FALSE(controller_->titlebarUpgradeBtn->isVisible());
    EXPECT_FALSE(controller_->updateInfo());
  }
  EXPECT_EQ(server.Requests("GET", "/500.json").size(), 1u);
  EXPECT_EQ(server.Requests("GET", "/types.json").size(), 1u);

  // The background check on a server that never answers changes nothing, holds the loop no more
  // than the menu's may, and the window closes at once all the same.
  LoopWatch watch;
  controller_->checkUpdateInBackground();
  PumpUntil([] { return false; }, 500);
  EXPECT_LT(watch.longestGapMs, 1500);
  EXPECT_TRUE(controller_->titlebarHomeBtn->isVisible());
  QElapsedTimer closing;
  closing.start();
  controller_.reset();
  EXPECT_LT(closing.elapsed(), 2500);
  EXPECT_FALSE(watch.sawModal);
}

TEST_F(TitleBarUpdateTest, AnUpdateLogThatNeverComesKeepsTheUpdateWindowAnsweringUntilItIsCancelled) {
  testnet::TestHttpServer server;
  SilentPort silent;
  server.Set("/updateinfo.json", {R"({"upgradelog":{"en":[")" + silent.URL("/log.json") + R"("]}})"});
  UseUpdateInfo(server.URL("/updateinfo.json"));
  OpenWindow();
  bool shown = false;
  qint64 closeMs = -1;
  QElapsedTimer sinceCancel;
  WhenModal([&](QWidget* window) {
    auto* upgrade = qobject_cast<UpgradeWindowController*>(window);
    ASSERT_TRUE(upgrade) << window->metaObject()->className();
    shown = true;
    EXPECT_TRUE(upgrade->progressIndicator->isVisible());
    EXPECT_EQ(upgrade->titleLabel->text(), QStringLiteral("Checking for updates..."));
    // The log's fetch has 15 s: a loop held by it would stand for all of this watch.
    LoopWatch watch;
    PumpUntil([] { return false; }, 2000);
    EXPECT_LT(watch.longestGapMs, 1500);
    EXPECT_TRUE(upgrade->isChecking());
    ASSERT_EQ(upgrade->closeButton->text(), QStringLiteral("Cancel"));
    sinceCancel.start();
    QTest::mouseClick(upgrade->closeButton, Qt::LeftButton);
    EXPECT_FALSE(upgrade->isVisible());
    closeMs = sinceCancel.elapsed();
  });
  controller_->onCheckUpdateAction(false);
  ASSERT_TRUE(PumpUntil([&] { return shown && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_LT(closeMs, 200);
  // The reading it stopped is waited for when the window goes: curl sees the flag within a second.
  EXPECT_LT(sinceCancel.elapsed(), 1500);
  EXPECT_FALSE(controller_->updateInfo());
  EXPECT_FALSE(controller_->isCheckingUpdate());
}

}  // namespace titlebartest
