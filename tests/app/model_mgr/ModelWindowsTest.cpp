#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Utilities/ZTUtilities.h"
#include "app/support/TextContrast.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "dispatch/Dispatch.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelDownloadWindowController.h"
#include "model_mgr/ZTModelHelper.h"
#include "model_mgr/ZTModelInfoWndController.h"
#include "support/TestHttpServer.h"

namespace {

using testnet::ServedFile;
using testnet::TestHttpServer;

// Two ONNX catalogues; "shared" is named by both families.
struct ModelBundle {
  TempFolder bundle, home;
  ScopedEnv dataHome{"XDG_DATA_HOME", home.Path()};
  QStringList alerts;
  ZTRunAlertHook previous = ZTSetRunAlertHook([this](const QString& m, const QString&, const QStringList&) {
    alerts << m;
    return kZTAlertFirstButtonReturn;
  });
  ~ModelBundle() { ZTSetRunAlertHook(previous); }

  void Write(const std::string& name, const std::string& text) { WriteText(bundle / ("config/" + name), text); }
  void Catalogues(const std::string& servers) {
    if (!servers.empty()) Write("serv_config.json", R"({"models":{"urls":[")" + servers + R"("]}})");
    Write("sr_onnx_config.json", R"({"arguments":{"options":[]},"models":{"a":["srA","t"],"b":["shared","t"],"c":["shared","t"]}})");
    Write("ip_onnx_config.json", R"({"arguments":{"options":[]},"models":{"x":["shared","t"],"y":["ipY","t"]}})");
  }
  static std::string SR(const std::string& f) { return ZTModelHelper::LocalSuperResolutionModelFileFolder("onnx") + "/" + f; }
  static std::string IP(const std::string& f) { return ZTModelHelper::LocalInterpolationModelFileFolder("onnx") + "/" + f; }
};

void WriteModel(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(1048577, 'm');
}

QStringList Names(const ZTModelDownloadWindowController& w) {
  QStringList names;
  for (const _ModelInfo& i : w.modelList()) names << i.filename;
  return names;
}

int RowOf(const ZTModelDownloadWindowController& w, const QString& name) { return Names(w).indexOf(name); }

}  // namespace

TEST(ZTModelDownloadWindowController, AllPresentClosesWithoutAnAlert) {
  ModelBundle b;
  b.Catalogues("");
  for (const char* f : {"srA", "shared"}) WriteModel(ModelBundle::SR(f));
  WriteModel(ModelBundle::IP("ipY"));
  ZTModelData data(b.bundle.Path(), [] { return 0u; });
  MainQueue main;
  ZTModelDownloadWindowController window(data, main);
  window.show();
  EXPECT_EQ(window.titleLabel->text(), QStringLiteral("Download All Models"));
  EXPECT_EQ(Names(window).size(), 3);
  EXPECT_EQ(Names(window).count(QStringLiteral("shared")), 1);
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Close"));
  const QModelIndex row = window.tableModel->index(0);
  EXPECT_EQ(row.data(Qt::SizeHintRole).toSize().height(), 42);
  EXPECT_FALSE(window.tableModel->flags(row) & Qt::ItemIsSelectable);
  EXPECT_EQ(row.data(ZTModelListModel::kResultImageRole).toString(), QStringLiteral("ResourceCurrentRenderCheck"));
  EXPECT_EQ(row.data(ZTModelListModel::kProgressTextRole).toString(), QString());
  window.page2DownloadButton->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(b.alerts.isEmpty());
}

TEST(ZTModelDownloadWindowController, NoServersAsksToCheckTheNetwork) {
  ModelBundle b;
  b.Catalogues("");
  ZTModelData data(b.bundle.Path(), [] { return 0u; });
  MainQueue main;
  ZTModelDownloadWindowController window(data, main);
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Download"));
  window.page2DownloadButton->click();
  EXPECT_EQ(b.alerts, QStringList{QStringLiteral("Check network connection")});
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Download"));
  EXPECT_FALSE(window.isDownload());
}

TEST(ZTModelDownloadWindowController, RunWithAFailureThenRetryThenCancel) {
  ModelBundle b;
  TestHttpServer server;
  b.Catalogues(server.URL("/root"));
  const std::string model(1048576, 'm');
  server.Set("/root/video_super_resolution/onnx/srA.brp", {model, ""});
  ServedFile missing{"<html>gone</html>", ""};
  missing.status = 404;
  server.Set("/root/video_super_resolution/onnx/shared.brp", missing);
  server.Set("/root/video_interpolation/onnx/ipY.brp", {model, ""});
  ZTModelData data(b.bundle.Path(), [] { return 0u; });
  MainQueue main;
  ZTModelDownloadWindowController window(data, main);
  window.show();
  ASSERT_EQ(Names(window), (QStringList{QStringLiteral("srA"), QStringLiteral("shared"), QStringLiteral("ipY")}));

  window.page2DownloadButton->click();
  EXPECT_TRUE(window.isDownload());
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Cancel Download"));
  ASSERT_TRUE(main.PumpUntil([&] { return !window.isDownload(); }, std::chrono::seconds(20)));
  auto image = [&](const char* name) {
    return window.tableModel->index(RowOf(window, QString::fromLatin1(name))).data(ZTModelListModel::kResultImageRole).toString();
  };
  EXPECT_EQ(image("srA"), QStringLiteral("ResourceCurrentRenderCheck"));
  EXPECT_EQ(image("ipY"), QStringLiteral("ResourceCurrentRenderCheck"));
  EXPECT_EQ(image("shared"), QStringLiteral("OptionRemoveTextNor"));  // the failure icon
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Download"));
  EXPECT_TRUE(std::filesystem::exists(ModelBundle::SR("srA")));
  EXPECT_TRUE(b.alerts.isEmpty());

  // The next run fetches only the failed file.
  server.Set("/root/video_super_resolution/onnx/shared.brp", {model, ""});
  window.page2DownloadButton->click();
  ASSERT_TRUE(main.PumpUntil([&] { return !window.isDownload(); }, std::chrono::seconds(20)));
  EXPECT_EQ(server.Requests("GET", "/root/video_super_resolution/onnx/srA.brp").size(), 1u);
  EXPECT_EQ(image("shared"), QStringLiteral("ResourceCurrentRenderCheck"));
  EXPECT_EQ(window.page2DownloadButton->text(), QStringLiteral("Close"));

  // Progress shows from 0.1 % until the row has its result.
  ModelBundle b2;
  TestHttpServer slow;
  b2.Catalogues(slow.URL("/r"));
  ServedFile trickle{model, ""};
  trickle.bytesPerSecond = 200000;
  slow.Set("/r/video_super_resolution/onnx/srA.brp", {model, ""});
  slow.Set("/r/video_super_resolution/onnx/shared.brp", trickle);
  slow.Set("/r/video_interpolation/onnx/ipY.brp", trickle);
  ZTModelData data2(b2.bundle.Path(), [] { return 0u; });
  ZTModelDownloadWindowController second(data2, main);
  second.show();
  EXPECT_EQ(second.tableModel->index(0).data(ZTModelListModel::kProgressTextRole).toString(), QString());
  second.page2DownloadButton->click();
  const int sharedRow = RowOf(second, QStringLiteral("shared"));
  ASSERT_TRUE(main.PumpUntil([&] { return second.modelList()[sharedRow].progress >= 0.1; }, std::chrono::seconds(20)));
  EXPECT_TRUE(second.tableModel->index(sharedRow).data(ZTModelListModel::kProgressTextRole).toString().endsWith('%'));
  EXPECT_TRUE(second.modelList()[0].downloaded);  // srA came first, at full speed
  second.page2DownloadButton->click();  // cancel
  EXPECT_FALSE(second.isDownload());
  EXPECT_EQ(second.page2DownloadButton->text(), QStringLiteral("Download"));
  EXPECT_TRUE(second.modelList()[0].success);
  EXPECT_FALSE(second.modelList()[sharedRow].downloaded);
  main.Pump();
  EXPECT_FALSE(std::filesystem::exists(ModelBundle::SR("shared")));

  // Closing the window stops a run as well.
  second.page2DownloadButton->click();
  EXPECT_TRUE(second.isDownload());
  second.close();
  EXPECT_FALSE(second.isDownload());
  EXPECT_EQ(second.page2DownloadButton->text(), QStringLiteral("Download"));
  main.Pump();
  EXPECT_FALSE(second.modelList()[sharedRow].downloaded);
}

TEST(ZTModelInfoWndController, TextsAndTheHiddenGuideLine) {
  ZTModelInfoWndController window;
  EXPECT_EQ(window.modelInfoTitleLabel->text(), QStringLiteral("AI Model Information"));
  EXPECT_EQ(window.moreDetailModelTitleLabel->text(), QStringLiteral("vuVezoru-DA  v3"));
  EXPECT_EQ(window.smoothModelTitleLabel->text(), QStringLiteral("Dirozi-VO  v3"));
  EXPECT_EQ(window.photoModelTitleLabel->text(), QStringLiteral("rozavAderu vHQ"));
  EXPECT_EQ(window.x1ModelTitleLabel->text(), QStringLiteral("x1"));
  EXPECT_TRUE(window.moreDetailDescriptionLabel->text().endsWith(QStringLiteral("[ Diffusion + GAN ]")));
  EXPECT_TRUE(window.smoothDescriptionLabel->text().endsWith(QStringLiteral("[ Diffusion ]")));
  // The badge: label width + 13 by 20, the label at (4, 2).
  QWidget* badge = window.moreDetailModelTitleLabel->parentWidget();
  EXPECT_EQ(badge->size(), QSize(window.moreDetailModelTitleLabel->width() - 5 + 13, 20));
  EXPECT_EQ(window.moreDetailModelTitleLabel->pos(), QPoint(4, 2));
  EXPECT_TRUE(window.x1LearnLinkButton->isHidden());
  window.setX1GuideURL(QStringLiteral("https://example.invalid/x1"));
  EXPECT_FALSE(window.x1LearnLinkButton->isHidden());
}

// The information window is the application's modal window without a nested event loop:
// showWindow answers while it shows, centred on its screen, and what lies behind takes no clicks.
// One step closes it (Escape, or the title bar's close); dragging its background moves it; the
// same window shows again after.
TEST(ZTModelInfoWndController, ShowsModalWithoutWaitingAndClosesInOneStep) {
  QWidget holder;
  auto* behind = new QPushButton(QStringLiteral("behind"), &holder);
  int clicksBehind = 0;
  QObject::connect(behind, &QPushButton::clicked, [&] { ++clicksBehind; });
  holder.resize(200, 100);
  holder.show();
  // Through the platform's window, as a user's click comes (and as modality filters it).
  auto clickBehind = [&] { QTest::mouseClick(holder.windowHandle(), Qt::LeftButton, {}, behind->geometry().center()); };
  auto* window = new ZTModelInfoWndController(&holder);
  ZTThemeWindowController other;
  other.loadWindow();
  other.resize(40, 40);
  struct Step {
    const char* name;
    std::function<void()> close;
  };
  const std::vector<Step> steps{
      {"Escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
      {"close button", [&] { window->windowHandle()->close(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // A nested event loop would end only here.
    bool waited = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      waited = true;
      window->reject();
    });
    guard.start(5000);
    window->showWindow();
    guard.stop();
    EXPECT_FALSE(waited) << "showWindow waited for the window to close";
    ASSERT_TRUE(window->isVisible());
    // Themed as the other windows, every text readable on it.
    const QImage picture = window->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(2, 2)), QColor(other.grab().toImage().pixel(2, 2)));
    for (const QLabel* label : {window->modelInfoTitleLabel, window->x1DescriptionLabel})
      EXPECT_GE(TextContrast(picture, QRect(label->mapTo(window, QPoint()), label->size())), 4.5) << label->text().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    const QPoint centre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 1);

    clickBehind();
    EXPECT_EQ(clicksBehind, 0) << "the window behind took a click";

    const QPoint before = window->pos();
    QTest::mousePress(window->modelInfoTitleLabel, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(window->modelInfoTitleLabel, QPoint(45, 25));
    QTest::mouseRelease(window->modelInfoTitleLabel, Qt::LeftButton, {}, QPoint(45, 25));
    EXPECT_EQ(window->pos(), before + QPoint(40, 20)) << "dragged by its background";

    step.close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  clickBehind();
  EXPECT_EQ(clicksBehind, 1);
}
