/*
 * Builds the proxy form in code and moves its values between the widgets and the shared settings
 * object. windowDidLoad creates the widgets and ends in refreshProxyConfigs, which fills and
 * colours them from the stored settings; the switch stores its state and runs that refresh again.
 * OK goes through syncSettings and closes the window. A test runs asynchronously: testProxyAction
 * sets testing_ and starts the clock, and ShowTestResult, back on the main queue, clears the flag,
 * shows the verdict and emits proxyTestFinished.
 */
#include "network/ZTNetworkProxyWndController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AppConfWrapper.h"
#include "network/ZTProxyPassword.h"
#include "network/ZTProxyTester.h"

namespace {

// Sets three roles because Qt widgets differ in the one they draw text with: labels take
// WindowText, buttons ButtonText and entry fields Text. The palette is a copy, so it has to be set
// back to take effect.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

// Base is the ground of a line edit and Button that of a combo box, so one call serves both kinds
// of field.
void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Button, colour);
  widget->setPalette(palette);
}

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ZTNetworkProxyWndController::ZTNetworkProxyWndController(std::shared_ptr<AppConfWrapper> dataWrapper, QWidget* parent)
    : ZTThemeWindowController(parent), dataWrapper_(std::move(dataWrapper)) {
  loadWindow();
}

void ZTNetworkProxyWndController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowTitle(ZTLocalizedString("Proxy Settings"));
  auto* layout = new QVBoxLayout(this);
  useSystemProxyButton = new QCheckBox(ZTLocalizedString("Enable Proxy"), this);
  // clicked fires for the user's clicks only. The setChecked in refreshProxyConfigs does not raise
  // it, so a refresh cannot call this handler and start itself again.
  connect(useSystemProxyButton, &QCheckBox::clicked, this, &ZTNetworkProxyWndController::systemProxyButtonCheckAction);
  layout->addWidget(useSystemProxyButton);

  auto* form = new QFormLayout;
  auto label = [this](const char* text) {
    auto* l = new QLabel(ZTLocalizedString(text), this);
    // Plain text keeps Qt from guessing at markup in a translated string.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  proxyModelLabel = label("Proxy Type:");
  proxyModePopup = new QComboBox(this);
  // activated, unlike currentIndexChanged, stays silent when code changes the selection. Refilling
  // the list in refreshProxyConfigs therefore does not overwrite the stored type with the first
  // entry.
  connect(proxyModePopup, QOverload<int>::of(&QComboBox::activated), this, &ZTNetworkProxyWndController::popupButtonAction);
  proxyServerLabel = label("Server:");
  proxyServerField = new QLineEdit(this);
  proxyPortLabel = label("Port:");
  proxyPortField = new QLineEdit(this);
  proxyUsernameLabel = label("Username:");
  proxyUsernameField = new QLineEdit(this);
  proxyPasswordLabel = label("Password:");
  proxyPasswordField = new QLineEdit(this);
  proxyPasswordField->setEchoMode(QLineEdit::Password);
  form->addRow(proxyModelLabel, proxyModePopup);
  form->addRow(proxyServerLabel, proxyServerField);
  form->addRow(proxyPortLabel, proxyPortField);
  form->addRow(proxyUsernameLabel, proxyUsernameField);
  form->addRow(proxyPasswordLabel, proxyPasswordField);
  proxyTestURLLabel = label("Test Address:");
  proxyTestURLField = new QLineEdit(this);
  proxyTestURLField->setPlaceholderText(QStringLiteral("https://"));
  form->addRow(proxyTestURLLabel, proxyTestURLField);
  layout->addLayout(form);

  auto* testRow = new QHBoxLayout;
  testProxyBtn = new ColorBGButton(this);
  testProxyBtn->setTitle(ZTLocalizedString("Test Proxy"));
  testProxyBtn->setLeftCornerRadius(4);
  testProxyBtn->setRightCornerRadius(4);
  // Fitted to its title with a button's margins, 25 high.
  testProxyBtn->setFixedSize(testProxyBtn->sizeHint().width() + 5 + 24, 25);
  connect(testProxyBtn, &QAbstractButton::clicked, this, &ZTNetworkProxyWndController::testProxyAction);
  testIndicator = new QProgressBar(this);
  // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
  testIndicator->setRange(0, 0);
  testIndicator->setTextVisible(false);
  testIndicator->setFixedWidth(40);
  testIndicator->hide();
  testResultLabel = new QLabel(this);
  // The text can hold an address or a failure detail from the tester, which must appear literally
  // and not as markup.
  testResultLabel->setTextFormat(Qt::PlainText);
  // A failure's reason may take two lines beside the button.
  testResultLabel->setWordWrap(true);
  testRow->addWidget(testProxyBtn);
  testRow->addSpacing(8);
  testRow->addWidget(testIndicator);
  testRow->addWidget(testResultLabel, 1);
  layout->addLayout(testRow);

  proxyTipLabel1 = new QLabel(this);
  proxyTipLabel2 = new QLabel(this);
  layout->addWidget(proxyTipLabel1);
  layout->addWidget(proxyTipLabel2);
  doneBtn = new QPushButton(ZTLocalizedString("OK"), this);
  connect(doneBtn, &QPushButton::clicked, this, &ZTNetworkProxyWndController::onOkAction);
  layout->addWidget(doneBtn, 0, Qt::AlignRight);
  // Has to come last: the refresh touches nearly every widget created above, and their pointers
  // are null until then.
  refreshProxyConfigs();
}

void ZTNetworkProxyWndController::setupCheckButtonImage(bool checked) {
  useSystemProxyButton->setChecked(checked);
}

// Makes the window match the stored settings. It runs at load and after each click on the switch,
// so it must be repeatable; without a settings object the window counts as disabled.
void ZTNetworkProxyWndController::refreshProxyConfigs() {
  // Cleared first, or each further refresh would add the three types again.
  proxyModePopup->clear();
  for (const char* title : {"Http", "Https", "Socks5"}) proxyModePopup->addItem(QString::fromLatin1(title).toUpper());
  const bool enabled = dataWrapper_ && dataWrapper_->GetBool("EnableProxy");
  setupCheckButtonImage(enabled);
  if (dataWrapper_) {
    // Both the list entries and the stored mode are upper-cased, so a stored "Socks5" or "socks5"
    // finds the entry "SOCKS5". An unknown or empty mode leaves the first entry, HTTP, selected.
    const QString mode = FromStd(dataWrapper_->GetString("ProxyModev2")).toUpper();
    if (!mode.isEmpty()) {
      const int index = proxyModePopup->findText(mode);
      if (index >= 0) proxyModePopup->setCurrentIndex(index);
    }
    // A stored value replaces what the field shows, while an empty one leaves the field alone.
    // Text typed into a field with nothing stored thus survives a click on the switch.
    auto fill = [this](QLineEdit* field, const char* key) {
      const QString value = FromStd(dataWrapper_->GetString(key));
      if (!value.isEmpty()) field->setText(value);
    };
    fill(proxyServerField, "ProxyServer");
    fill(proxyPortField, "ProxyPort");
    fill(proxyUsernameField, "ProxyUsername");
    fill(proxyTestURLField, kZTProxyTestURLKey);
    const std::string password = ZTReadProxyPassword(dataWrapper_.get());
    if (!password.empty()) proxyPasswordField->setText(FromStd(password));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{proxyModePopup, proxyServerField, proxyPortField, proxyUsernameField,
                                                    proxyPasswordField, proxyTestURLField})
    w->setEnabled(enabled);
  // testing_ counts here too: switching the proxy off and on during a test must not allow a second
  // one to start.
  testProxyBtn->setEnabled(enabled && !testing_);

  const QColor labels = enabled ? ZTThemeColor(QStringLiteral("PreferenceTitleFormatFG"), QColor(0xB4, 0xB4, 0xBA))
                                : ZTThemeColor(QStringLiteral("PreferenceTitleFormatFGDis"), QColor(0x5C, 0x5C, 0x62));
  for (QLabel* l : {proxyModelLabel, proxyServerLabel, proxyPortLabel, proxyUsernameLabel, proxyPasswordLabel,
                    proxyTestURLLabel})
    SetTextColour(l, labels);
  const QColor fields = enabled ? ZTThemeColor(QStringLiteral("212121"), QColor(0x21, 0x21, 0x21))
                                : ZTThemeColor(QStringLiteral("2B2B2B"), QColor(0x2B, 0x2B, 0x2B));
  for (QWidget* w : std::initializer_list<QWidget*>{proxyModePopup, proxyServerField, proxyPortField, proxyUsernameField,
                                                    proxyPasswordField, proxyTestURLField})
    SetBackground(w, fields);
  // A white title, as on the window's other blue buttons; the labels' grey on the theme's blue
  // could hardly be read. The blue is deepened a little so that the title reads at 4.5:1.
  const QColor blue = ZTThemeColor(QStringLiteral("ApplicationThemeColorBlue"), QColor(0x3A, 0x8D, 0xFF));
  // darker(125) divides the brightness by 1.25: the fallback blue, with a brightness of 255, comes
  // out at 204.
  testProxyBtn->setBgColor(enabled ? blue.darker(125)
                                   : ZTThemeColor(QStringLiteral("ApplicationThemeColorBlueDis"), QColor(0x2A, 0x3A, 0x55)));
  testProxyBtn->setupTitle(testProxyBtn->title(),
                           enabled ? ZTThemeColor(QStringLiteral("ButtonTitleColorNor"), QColor(Qt::white)) : labels);
  proxyTipLabel1->setText(ZTLocalizedString("Configure Proxy Address and Port."));
  proxyTipLabel2->setText(ZTLocalizedString("For Software Updates and Model Downloads."));
  testProxyBtn->update();
}

void ZTNetworkProxyWndController::systemProxyButtonCheckAction() {
  // Both ways: an "off" left unstored would come back on with the next refresh.
  if (dataWrapper_) {
    dataWrapper_->SetBool("EnableProxy", useSystemProxyButton->isChecked());
    dataWrapper_->Save();
  }
  // The refresh reads the switch back from the settings, so the new state must be stored before
  // it. With no settings object it unticks the box again.
  refreshProxyConfigs();
}

void ZTNetworkProxyWndController::popupButtonAction() {
  if (!dataWrapper_) return;
  // Stores the upper-cased title, for example "HTTPS", which refreshProxyConfigs looks up again.
  dataWrapper_->SetString("ProxyModev2", proxyModePopup->currentText().toStdString());
  dataWrapper_->Save();
}

// Copies the form into the settings and saves them once at the end. The type is not among the
// values, as popupButtonAction stores it. Only the test address is trimmed; the other fields are
// stored as typed.
void ZTNetworkProxyWndController::syncSettings() {
  if (!dataWrapper_) return;
  dataWrapper_->SetBool("EnableProxy", useSystemProxyButton->isChecked());
  dataWrapper_->SetString("ProxyServer", proxyServerField->text().toStdString());
  dataWrapper_->SetString("ProxyPort", proxyPortField->text().toStdString());
  dataWrapper_->SetString("ProxyUsername", proxyUsernameField->text().toStdString());
  dataWrapper_->SetString(kZTProxyTestURLKey, proxyTestURLField->text().trimmed().toStdString());
  const std::string password = proxyPasswordField->text().toStdString();
  // Called for an empty password as well, so that clearing the field also reaches the password
  // store.
  const ZTPasswordSaveResult saved = ZTSaveProxyPassword(dataWrapper_.get(), password);
  dataWrapper_->Save();
  // Without a password nothing had to be kept, wherever its removal went.
  if (saved != ZTPasswordSaveResult::kSaved && !password.empty()) {
    ZTLogPrint(2, __FILE__, __LINE__, "proxy password not in the keyring (%d)", static_cast<int>(saved));
    ZTRunAlertButtons(ZTLocalizedString("The proxy password could not be stored in the keyring."),
                      ZTLocalizedString("It is kept until Zentiq quits."), {ZTLocalizedString("OK")});
  }
}

void ZTNetworkProxyWndController::onOkAction() {
  // The warning about the password appears from within this call, and the window closes afterwards
  // whatever the save returned.
  syncSettings();
  close();
}

// Of the form, only the test address is stored here. A server, port or password edited since the
// last OK is not written by this click, so the test does not take it from the fields.
void ZTNetworkProxyWndController::testProxyAction() {
  if (!testProxyBtn->isEnabled() || testing_) return;
  testResultLabel->clear();
  const QString url = proxyTestURLField->text().trimmed();
  if (dataWrapper_) {
    dataWrapper_->SetString(kZTProxyTestURLKey, url.toStdString());
    dataWrapper_->Save();
  }
  if (url.isEmpty()) {
    testResultLabel->setText(ZTLocalizedString("Set a test address first."));
    SetTextColour(testResultLabel, ZTSystemRedColor());
    // Listeners get an answer on this path too, with -1 and before the function returns; testing_
    // was never set, so nothing has to be undone.
    emit proxyTestFinished(-1);
    return;
  }
  testClock_.start();
  testing_ = true;
  testProxyBtn->setEnabled(false);
  testIndicator->show();
  // The window may be destroyed while the test runs. The QPointer then turns null, and it is
  // checked inside the main-queue block because widgets live and die on that thread.
  QPointer<ZTNetworkProxyWndController> weak(this);
  ZTProxyTester::sharedTester().testURL(url.toStdString(), [weak](const ZTProxyTestResult& result) {
    ZTDispatchMainAsync([weak, result] {
      // The time is read only now, so it includes the wait in the main queue as well as the
      // request.
      if (weak) weak->ShowTestResult(result, weak->testClock_.elapsed());
    });
  });
}

QString ZTNetworkProxyWndController::TestResultText(const ZTProxyTestResult& result, qint64 milliseconds) {
  // "%@" is the placeholder inside the translated text, so it is replaced after the lookup: with
  // 137 milliseconds the first case gives "Response time: 137ms".
  auto withArgument = [](const char* key, const QString& argument) {
    return ZTLocalizedString(key).replace(QStringLiteral("%@"), argument);
  };
  switch (result.outcome) {
    case ZTProxyTestOutcome::kReached:
      return withArgument("Response time: %@ms", QString::number(milliseconds));
    case ZTProxyTestOutcome::kRefused:
      return result.address.empty() ? ZTLocalizedString("Connection refused: check the server and the port.")
                                    : withArgument("Connection refused by %@: check the server and the port.",
                                                   QString::fromStdString(result.address));
    case ZTProxyTestOutcome::kTimedOut:
      return ZTLocalizedString("Timeout");
    case ZTProxyTestOutcome::kRejected:
      // 407 is the HTTP status for missing or wrong proxy credentials, which the user can correct
      // here. Other statuses are shown as numbers, for example 502.
      if (result.httpStatus == 407)
        return ZTLocalizedString("The proxy did not accept the user name or password (407).");
      return withArgument("The request failed with the answer %@.", QString::number(result.httpStatus));
    case ZTProxyTestOutcome::kFailed:
      // Leaves the switch for the general text below, which an outcome without a case of its own
      // would reach too.
      break;
  }
  return withArgument("Failed: %@", QString::fromStdString(result.detail));
}

void ZTNetworkProxyWndController::ShowTestResult(const ZTProxyTestResult& result, qint64 milliseconds) {
  testing_ = false;
  // Follows the switch and not simply true, because the user may have turned the proxy off while
  // the test ran.
  testProxyBtn->setEnabled(useSystemProxyButton->isChecked());
  testResultLabel->setText(TestResultText(result, milliseconds));
  SetTextColour(testResultLabel, result.code() == 200 ? ZTSystemGreenColor() : ZTSystemRedColor());
  testIndicator->hide();
  // Emitted last, so that a listener finds the button, the text and isTesting() already in their
  // final state.
  emit proxyTestFinished(result.code());
}
