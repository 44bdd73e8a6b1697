#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

#include "Base/CJsonConfigurations.h"
#include "Base/LogSink.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "app/network/NetworkTestSupport.h"
#include "app/support/TextContrast.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/ZTModelHelper.h"
#include "network/ZTNetworkProxyWndController.h"
#include "network/ZTProxyPassword.h"
#include "network/ZTProxyTester.h"
#include "support/TempFolder.h"

namespace {

using testnet::TestHttpProxy;
using testnet::TestHttpServer;

const char kMarker[] = "MARKER-pw-7f3a";

std::mutex g_logMutex;
std::string g_log;
void CaptureLog(void*, int, const char* text, const char*, int, void*) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log += text ? text : "";
  g_log += '\n';
}

// A first start's configuration, in a folder of the case's own: what the window saves no other
// case reads.
struct Fixture {
  TempFolder folder;
  std::shared_ptr<AppConfWrapper> conf;
  QStringList alerts;
  ZTRunAlertHook previousHook;
  Fixture() {
    std::shared_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
    store->Load(folder / "config.json");
    conf = std::make_shared<AppConfWrapper>(store);
    conf->ApplyFirstStartDefaults();
    ZTModelHelper::defaultHelper().setDataWrapper(conf);
    previousHook = ZTSetRunAlertHook([this](const QString& m, const QString& i, const QStringList& b) {
      alerts << m << i << b;
      return kZTAlertFirstButtonReturn;
    });
    LogSink::Instance().SetCallback(&CaptureLog);
  }
  ~Fixture() {
    LogSink::Instance().SetCallback(nullptr);
    ZTSetRunAlertHook(previousHook);
    ZTModelHelper::defaultHelper().setDataWrapper(nullptr);
    ZTForgetRunOnlyProxyPassword();
    ZTProxyTester::sharedTester().setTimeout(std::chrono::seconds(30));
  }
};

// Everything a user can read in the window: texts, tool tips, titles, shown field texts.
QString VisibleTexts(QWidget* window) {
  QStringList texts{window->windowTitle(), window->toolTip()};
  for (QWidget* w : window->findChildren<QWidget*>()) {
    texts << w->toolTip() << w->accessibleName() << w->statusTip();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->displayText() << e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
  }
  return texts.join(QLatin1Char('\n'));
}

int RunTest(ZTNetworkProxyWndController& window) {
  QSignalSpy spy(&window, &ZTNetworkProxyWndController::proxyTestFinished);
  window.testProxyBtn->click();
  if (spy.isEmpty() && !spy.wait(10000)) return -2;
  return spy.takeFirst().at(0).toInt();
}

}  // namespace

TEST(ZTNetworkProxyWndController, FirstStartAndTheSwitchStoredBothWays) {
  ScopedDataHome home;
  Fixture f;
  ZTNetworkProxyWndController window(f.conf);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Proxy Settings"));
  EXPECT_FALSE(window.useSystemProxyButton->isChecked());
  EXPECT_EQ(window.proxyModePopup->currentText(), QStringLiteral("HTTP"));
  for (QWidget* w : std::initializer_list<QWidget*>{window.proxyModePopup, window.proxyServerField, window.proxyPortField,
                                                    window.proxyUsernameField, window.proxyPasswordField, window.testProxyBtn})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(window.proxyServerLabel->palette().color(QPalette::WindowText),
            ZTThemeColor(QStringLiteral("PreferenceTitleFormatFGDis"), QColor(0x5C, 0x5C, 0x62)));
  EXPECT_EQ(window.proxyPasswordField->echoMode(), QLineEdit::Password);

  window.useSystemProxyButton->click();  // on: stored at once, fields not saved
  EXPECT_TRUE(f.conf->GetBool("EnableProxy"));
  EXPECT_TRUE(window.proxyServerField->isEnabled());
  EXPECT_TRUE(window.testProxyBtn->isEnabled());
  window.proxyServerField->setText(QStringLiteral("typed.example"));
  window.proxyPortField->setText(QStringLiteral("8080"));
  EXPECT_FALSE(f.conf->HasKey("ProxyServer"));

  f.conf->SetString("ProxyServer", "stored.example");
  window.useSystemProxyButton->click();  // off: stored too, and it stays off
  EXPECT_FALSE(f.conf->GetBool("EnableProxy"));
  window.refreshProxyConfigs();
  EXPECT_FALSE(window.useSystemProxyButton->isChecked());
  EXPECT_FALSE(window.proxyServerField->isEnabled());
  // The reload puts stored values over edits; empty stored values leave the edit.
  EXPECT_EQ(window.proxyServerField->text(), QStringLiteral("stored.example"));
  EXPECT_EQ(window.proxyPortField->text(), QStringLiteral("8080"));

  // Types: a stored lower-case type selects its item; choosing one stores it.
  f.conf->SetString("ProxyModev2", "socks5");
  window.refreshProxyConfigs();
  EXPECT_EQ(window.proxyModePopup->currentText(), QStringLiteral("SOCKS5"));
  window.proxyModePopup->setCurrentIndex(1);
  window.popupButtonAction();
  EXPECT_EQ(f.conf->GetString("ProxyModev2"), "HTTPS");
}

TEST(ZTNetworkProxyWndController, TestThroughTheProxyAndThePasswordStaysHidden) {
  ScopedDataHome home;
  Fixture f;
  TestHttpServer origin;
  origin.Set("/page", {"<html>ok</html>", ""});
  TestHttpProxy proxy("user", kMarker);
  ZTProxyTester::sharedTester().setTimeout(std::chrono::milliseconds(1500));

  ZTNetworkProxyWndController window(f.conf);
  window.useSystemProxyButton->click();
  EXPECT_EQ(RunTest(window), -1);  // no test address yet
  EXPECT_EQ(window.testResultLabel->text(), QStringLiteral("Set a test address first."));

  // The address typed in the window is what the test asks for, and it is kept.
  QTest::keyClicks(window.proxyTestURLField, QString::fromStdString(origin.URL("/page")));
  window.proxyServerField->setText(QStringLiteral("127.0.0.1"));
  window.proxyPortField->setText(QString::number(proxy.Port()));
  window.proxyUsernameField->setText(QStringLiteral("user"));
  window.proxyPasswordField->setText(QString::fromLatin1(kMarker));
  window.syncSettings();  // what OK stores
  EXPECT_EQ(f.conf->GetString("ProxyPort"), std::to_string(proxy.Port()));
  EXPECT_EQ(f.conf->GetString("ProxyPassword"), "");  // never in the configuration

  EXPECT_EQ(RunTest(window), 200);
  EXPECT_EQ(f.conf->GetString(kZTProxyTestURLKey), origin.URL("/page"));
  EXPECT_TRUE(window.testResultLabel->text().startsWith(QStringLiteral("Response time: ")));
  EXPECT_TRUE(window.testResultLabel->text().endsWith(QStringLiteral("ms")));
  EXPECT_EQ(window.testResultLabel->palette().color(QPalette::WindowText), ZTSystemGreenColor());
  EXPECT_TRUE(window.testProxyBtn->isEnabled());
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_EQ(proxy.Requests().back().method, "HEAD");

  // Wrong credentials: the proxy refuses.
  window.proxyPasswordField->setText(QStringLiteral("wrong"));
  window.syncSettings();
  EXPECT_EQ(RunTest(window), 404);
  EXPECT_EQ(window.testResultLabel->text(), QStringLiteral("The proxy did not accept the user name or password (407)."));
  EXPECT_EQ(window.testResultLabel->palette().color(QPalette::WindowText), ZTSystemRedColor());

  window.proxyPasswordField->setText(QString::fromLatin1(kMarker));
  window.syncSettings();
  window.refreshProxyConfigs();
  const QString visible = VisibleTexts(&window) + f.alerts.join(QLatin1Char('\n'));
  EXPECT_FALSE(visible.contains(QString::fromLatin1(kMarker)));
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    EXPECT_EQ(g_log.find(kMarker), std::string::npos);
  }
  // No keyring here: the user is told the password lives for this run only.
  EXPECT_TRUE(f.alerts.contains(QStringLiteral("The proxy password could not be stored in the keyring.")));
}

// No keyring here: OK warns only when there was a password to keep, and the test address comes
// back in its field.
TEST(ZTNetworkProxyWndController, OkWarnsAboutTheKeyringOnlyForAPassword) {
  ScopedDataHome home;
  Fixture f;
  {
    ZTNetworkProxyWndController window(f.conf);
    window.show();
    QTest::mouseClick(window.doneBtn, Qt::LeftButton);  // off, no password
    EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(QLatin1Char('|')).toStdString();
  }
  {
    ZTNetworkProxyWndController window(f.conf);
    window.show();
    // On its box: a stretched check box takes clicks on its box and title only.
    QTest::mouseClick(window.useSystemProxyButton, Qt::LeftButton, {}, QPoint(8, window.useSystemProxyButton->height() / 2));
    ASSERT_TRUE(window.useSystemProxyButton->isChecked());
    QTest::keyClicks(window.proxyTestURLField, QStringLiteral("http://127.0.0.1:9/check"));
    QTest::mouseClick(window.doneBtn, Qt::LeftButton);  // on, still no password
    EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(QLatin1Char('|')).toStdString();
  }
  ZTNetworkProxyWndController window(f.conf);
  EXPECT_EQ(window.proxyTestURLField->text(), QStringLiteral("http://127.0.0.1:9/check"));
  EXPECT_TRUE(window.proxyTestURLField->isEnabled());
  window.show();
  QTest::keyClicks(window.proxyPasswordField, QStringLiteral("secret"));
  QTest::mouseClick(window.doneBtn, Qt::LeftButton);
  EXPECT_TRUE(f.alerts.contains(QStringLiteral("The proxy password could not be stored in the keyring.")));
}

// Switched on with a click, the test button reads as the window's other blue buttons: a light
// title that stands out from its blue face at 4.5:1 at least, where the labels' grey on a lighter
// blue hardly did; switched off it is dimmed.
TEST(ZTNetworkProxyWndController, TheTestButtonsTitleReadsOnItsBlueFace) {
  ScopedDataHome home;
  Fixture f;
  ZTNetworkProxyWndController window(f.conf);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto face = [&] {
    // Inside its rounded corners.
    const QRect button(window.testProxyBtn->mapTo(&window, QPoint()), window.testProxyBtn->size());
    return std::pair{window.grab().toImage(), button.adjusted(4, 3, -4, -3)};
  };
  const auto [off, offArea] = face();
  QTest::mouseClick(window.useSystemProxyButton, Qt::LeftButton, {}, QPoint(8, window.useSystemProxyButton->height() / 2));
  ASSERT_TRUE(window.testProxyBtn->isEnabled());
  const auto [on, area] = face();
  const double contrast = TextContrast(on, area);
  EXPECT_GE(contrast, 4.5);
  const QColor ground = on.pixelColor(area.topLeft());
  EXPECT_GT(ground.blue(), ground.red() + 80) << "a blue face";
  EXPECT_LT(TextContrast(off, offArea), contrast) << "dimmed while the proxy is off";
}

// Typed and saved with OK, then tested with a click, as a user does: a proxy port with nothing
// behind it says the connection was refused, at once; a port that takes the connection and never
// answers still says "Timeout". Both in red.
TEST(ZTNetworkProxyWndController, ARefusedPortIsToldApartFromATimeout) {
  ScopedDataHome home;
  Fixture f;
  const int closed = testnet::ClosedPort();
  testnet::SilentPort silent;
  ZTProxyTester::sharedTester().setTimeout(std::chrono::milliseconds(800));
  struct Case {
    int port;
    QString text;
  };
  const Case cases[] = {
      {closed, QStringLiteral("Connection refused by 127.0.0.1:%1: check the server and the port.").arg(closed)},
      {silent.Port(), QStringLiteral("Timeout")},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    {
      ZTNetworkProxyWndController window(f.conf);
      window.show();
      if (first) {
        QTest::mouseClick(window.useSystemProxyButton, Qt::LeftButton, {}, QPoint(8, window.useSystemProxyButton->height() / 2));
        QTest::keyClicks(window.proxyTestURLField, QStringLiteral("http://127.0.0.1:9/check"));
        first = false;
      }
      for (QLineEdit* field : {window.proxyServerField, window.proxyPortField}) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
      }
      QTest::keyClicks(window.proxyServerField, QStringLiteral("127.0.0.1"));
      QTest::keyClicks(window.proxyPortField, QString::number(c.port));
      QTest::mouseClick(window.doneBtn, Qt::LeftButton);
    }
    ZTNetworkProxyWndController window(f.conf);
    window.show();
    QSignalSpy finished(&window, &ZTNetworkProxyWndController::proxyTestFinished);
    QTest::mouseClick(window.testProxyBtn, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 404);
    EXPECT_EQ(window.testResultLabel->text(), c.text);
    EXPECT_EQ(window.testResultLabel->palette().color(QPalette::WindowText), ZTSystemRedColor());
  }
}
