#pragma once
// ZTNetworkProxyWndController: the modal proxy window: the switch, the type, server, port, user
// name and password, and a test through the stored settings. The switch and the type are stored
// as soon as they change; the fields on OK. The password goes to the keyring only and is never
// logged or shown outside its masked field.
//
// The test address has a field of its own, kept as the setting "ProxyTestURL" (no product page
// exists to test against) when OK or the test is clicked; while it is empty the test says so.
// A failed test says why: a refused connection, a timeout, the proxy's refusal of the credentials.
// Threads: main thread; the test's answer comes back through the main queue.

#include <QElapsedTimer>
#include <QString>

#include <memory>

#include "WindowControllers/ZTThemeWindowController.h"

class AppConfWrapper;
class ColorBGButton;
struct ZTProxyTestResult;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

inline constexpr const char* kZTProxyTestURLKey = "ProxyTestURL";

class ZTNetworkProxyWndController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  explicit ZTNetworkProxyWndController(std::shared_ptr<AppConfWrapper> dataWrapper, QWidget* parent = nullptr);

  void refreshProxyConfigs();
  void systemProxyButtonCheckAction();
  void popupButtonAction();
  void testProxyAction();
  void onOkAction();
  void syncSettings();
  void setupCheckButtonImage(bool checked);
  bool isTesting() const { return testing_; }

  QCheckBox* useSystemProxyButton = nullptr;
  QLabel* proxyModelLabel = nullptr;
  QComboBox* proxyModePopup = nullptr;
  QLabel* proxyServerLabel = nullptr;
  QLineEdit* proxyServerField = nullptr;
  QLabel* proxyPortLabel = nullptr;
  QLineEdit* proxyPortField = nullptr;
  QLabel* proxyUsernameLabel = nullptr;
  QLineEdit* proxyUsernameField = nullptr;
  QLabel* proxyPasswordLabel = nullptr;
  QLineEdit* proxyPasswordField = nullptr;
  QLabel* proxyTestURLLabel = nullptr;
  QLineEdit* proxyTestURLField = nullptr;
  // Drawn flat in the theme's blue with a white title, as the window's other blue buttons.
  ColorBGButton* testProxyBtn = nullptr;
  QLabel* testResultLabel = nullptr;
  QLabel* proxyTipLabel1 = nullptr;
  QLabel* proxyTipLabel2 = nullptr;
  QPushButton* doneBtn = nullptr;
  QProgressBar* testIndicator = nullptr;

 signals:
  // The test answered (tests wait for it).
  void proxyTestFinished(int code);

 protected:
  void windowDidLoad() override;

 private:
  static QString TestResultText(const ZTProxyTestResult& result, qint64 milliseconds);
  void ShowTestResult(const ZTProxyTestResult& result, qint64 milliseconds);

  std::shared_ptr<AppConfWrapper> dataWrapper_;
  QElapsedTimer testClock_;
  bool testing_ = false;
};
