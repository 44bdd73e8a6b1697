/*
 * Edits the preferences on widgets filled from the store in windowDidLoad and written back in
 * windowWillClose. The order of the output name parts lives in the tag list: the check boxes add
 * and remove tags, and currentParts turns the tags back into codes. MaskOf and FormatOf encode
 * those codes for the store, and PartsShown decodes them. The acceleration mode alone goes to the
 * store as soon as it is picked. Without a store the window still opens, but nothing is written.
 */
#include "WindowControllers/ZTPreferencesWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LTagListView.h"
#include "others/ZTTaskOutputName.h"

ZTPreferencesWindowController::ZTPreferencesWindowController(std::shared_ptr<CJsonConfigurations> store,
                                                             QWidget* parent)
    : ZTThemeWindowController(parent), store_(std::move(store)) {
  loadWindow();
}

// The title is also the key by which currentParts finds a code again, so titles must differ from
// each other in every translation. The table needs one entry for each code from kFirstPartCode to
// kLastPartCode, in code order: code 3 is "Resolution".
QString ZTPreferencesWindowController::PartTitle(int code) {
  static const char* const kTitles[] = {"Prefix",     "Super Resolution", "Resolution", "Frame Rate",
                                        "Slow Motion", "Audio Denoise",   "Date",       "HDR"};
  if (code < kFirstPartCode || code > kLastPartCode) return {};
  return ZTLocalizedString(kTitles[code - kFirstPartCode]);
}

// Mask 13 (bits for 1, 3 and 4) with format "031" gives 3, 1, 4: the format's order first, then 4,
// which only the mask names. A digit whose bit is off is skipped.
QVector<int> ZTPreferencesWindowController::PartsShown(int mask, const QString& format) {
  QVector<int> codes;
  auto add = [&](int code) {
    // The range test has to come first: the leading "0" of a format would otherwise shift by -1,
    // which is undefined. The last test drops repeated digits and lets the second loop offer every
    // code again.
    if (code >= kFirstPartCode && code <= kLastPartCode && (mask & (1 << (code - 1))) && !codes.contains(code))
      codes.push_back(code);
  };
  for (QChar c : format) {
    if (c.isDigit()) add(c.digitValue());
  }
  for (int code = kFirstPartCode; code <= kLastPartCode; ++code) add(code);
  return codes;
}

// Codes {3, 1} give 4 | 1 = 5. The order is lost here and kept by FormatOf. Codes must be 1 or
// more for the shift to be valid.
int ZTPreferencesWindowController::MaskOf(const QVector<int>& codes) {
  int mask = 0;
  for (int code : codes) mask |= 1 << (code - 1);
  return mask;
}

// Codes {3, 1} give "031". Each code takes a single character, so this form, and its reading in
// PartsShown, holds only for codes up to 9.
QString ZTPreferencesWindowController::FormatOf(const QVector<int>& codes) {
  QString format = QStringLiteral("0");
  for (int code : codes) format += QChar('0' + code);
  return format;
}

// Null for a code out of range, and also while the boxes are still being made, since value()
// returns null past the end of the list.
QCheckBox* ZTPreferencesWindowController::namePartCheck(int code) const {
  return code >= kFirstPartCode && code <= kLastPartCode ? partChecks_.value(code - kFirstPartCode) : nullptr;
}

// Goes by the tags and not by the check boxes, because only the tags carry the order. Empty until
// the tag list has been made.
QVector<int> ZTPreferencesWindowController::currentParts() const {
  QVector<int> codes;
  if (!nameTagList) return codes;
  for (const QString& title : nameTagList->currentSelectedLists()) {
    for (int code = kFirstPartCode; code <= kLastPartCode; ++code) {
      if (title == PartTitle(code)) codes.push_back(code);
    }
  }
  return codes;
}

void ZTPreferencesWindowController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowTitle(ZTLocalizedString("Preferences"));
  auto* layout = new QVBoxLayout(this);

  // Output file name: the parts ticked become tags, dragged into the order wanted.
  auto* naming = new QGroupBox(ZTLocalizedString("Output file name"), this);
  auto* namingLayout = new QVBoxLayout(naming);
  auto* parts = new QGridLayout();
  for (int code = kFirstPartCode; code <= kLastPartCode; ++code) {
    auto* check = new QCheckBox(PartTitle(code), naming);
    check->setObjectName(QStringLiteral("namePart%1").arg(code));
    // Four boxes to a row: code 6 has index 5 and lands in row 1, column 1, both counted from 0.
    parts->addWidget(check, (code - kFirstPartCode) / 4, (code - kFirstPartCode) % 4);
    // Appended in code order, which namePartCheck relies on when it takes code - kFirstPartCode as
    // the index.
    partChecks_.push_back(check);
  }
  namingLayout->addLayout(parts);
  auto* prefixRow = new QHBoxLayout();
  prefixRow->addWidget(new QLabel(ZTLocalizedString("Prefix:"), naming));
  prefixField = new QLineEdit(naming);
  prefixField->setObjectName(QStringLiteral("prefixField"));
  prefixRow->addWidget(prefixField, 1);
  namingLayout->addLayout(prefixRow);
  nameTagList = new LTagListView(naming);
  nameTagList->setObjectName(QStringLiteral("nameTagList"));
  nameTagList->setMinimumSize(480, 40);
  namingLayout->addWidget(nameTagList);
  layout->addWidget(naming);

  auto* general = new QFormLayout();
  askLoadLastResourceCheck = new QCheckBox(ZTLocalizedString("Offer the last videos at start"), this);
  askLoadLastResourceCheck->setObjectName(QStringLiteral("askLoadLastResourceCheck"));
  general->addRow(askLoadLastResourceCheck);
  accelerationPopup = new QComboBox(this);
  accelerationPopup->setObjectName(QStringLiteral("accelerationPopup"));
  // The second argument is the value stored, independent of the translated caption. The order
  // matters too: the index set further down takes 0 for "CPUAndGPU" and 1 for "CPU".
  accelerationPopup->addItem(ZTLocalizedString("CPU and GPU"), QStringLiteral("CPUAndGPU"));
  accelerationPopup->addItem(ZTLocalizedString("CPU"), QStringLiteral("CPU"));
  general->addRow(ZTLocalizedString("Acceleration:"), accelerationPopup);
  auto* logRow = new QHBoxLayout();
  logFolderField = new QLineEdit(this);
  logFolderField->setObjectName(QStringLiteral("logFolderField"));
  // Read-only, so a new path comes only from the folder dialog and not from free typing.
  logFolderField->setReadOnly(true);
  logFolderButton = new QPushButton(ZTLocalizedString("Choose..."), this);
  logFolderButton->setObjectName(QStringLiteral("logFolderButton"));
  logRow->addWidget(logFolderField, 1);
  logRow->addWidget(logFolderButton);
  general->addRow(ZTLocalizedString("Log folder:"), logRow);
  layout->addLayout(general);

  auto* buttons = new QHBoxLayout();
  networkProxyButton = new QPushButton(ZTLocalizedString("Network Proxy..."), this);
  networkProxyButton->setObjectName(QStringLiteral("networkProxyButton"));
  doneButton = new QPushButton(ZTLocalizedString("Done"), this);
  doneButton->setObjectName(QStringLiteral("doneButton"));
  doneButton->setDefault(true);
  buttons->addWidget(networkProxyButton);
  buttons->addStretch(1);
  buttons->addWidget(doneButton);
  layout->addLayout(buttons);

  // The stored values.
  CJsonConfigurations* store = store_.get();
  const ZTOutputNameConfig nameConfig = ZTReadOutputNameConfig(store);
  const QVector<int> shown = PartsShown(static_cast<int>(nameConfig.mask), nameConfig.format);
  for (int code : shown) nameTagList->appendTag(PartTitle(code), true);
  for (int code = kFirstPartCode; code <= kLastPartCode; ++code) namePartCheck(code)->setChecked(shown.contains(code));
  prefixField->setText(nameConfig.prefix);
  if (store) {
    askLoadLastResourceCheck->setChecked(store->GetBool("ask_load_last_resource", true));
    // Any stored value other than "CPU" selects the first item, and closing the window then stores
    // it as "CPUAndGPU".
    accelerationPopup->setCurrentIndex(store->GetString("AccelerationComputeMode", "CPUAndGPU") == "CPU" ? 1 : 0);
    std::string logFolder = store->GetString("SaveLogPath", "");
    // With no folder stored, the one from ZTLogFolder is shown. windowWillClose stores whatever
    // the field shows, so this path is then written as the setting.
    if (logFolder.empty()) logFolder = ZTLogFolder();
    logFolderField->setText(QString::fromStdString(logFolder));
  }

  // Connected after the stored state is shown, so showing it adds no tag twice.
  for (int code = kFirstPartCode; code <= kLastPartCode; ++code) {
    connect(namePartCheck(code), &QCheckBox::toggled, this, [this, code](bool on) { namePartToggled(code, on); });
  }
  // activated is sent for a choice by the user and not for setCurrentIndex, so code that sets the
  // popup never counts as a change of mode.
  connect(accelerationPopup, qOverload<int>(&QComboBox::activated), this,
          &ZTPreferencesWindowController::accelerationChosen);
  connect(logFolderButton, &QPushButton::clicked, this, &ZTPreferencesWindowController::chooseLogFolder);
  connect(networkProxyButton, &QPushButton::clicked, this, &ZTPreferencesWindowController::networkProxyRequested);
  connect(doneButton, &QPushButton::clicked, this, &ZTPreferencesWindowController::accept);
}

// A part ticked again loses its former place: with tags 3, 1, unticking and ticking 3 gives 1, 3.
void ZTPreferencesWindowController::namePartToggled(int code, bool on) {
  // A part is shown once, appended at the end when ticked.
  nameTagList->removeTag(PartTitle(code));
  if (on) nameTagList->appendTag(PartTitle(code), true);
}

// The device in use follows at once: the super-resolution panel shows it, and the models
// switch, without waiting for the window to close or the application to restart.
void ZTPreferencesWindowController::accelerationChosen() {
  if (!store_) return;
  const std::string mode = accelerationPopup->currentData().toString().toStdString();
  // activated also comes when the current item is picked again; this test keeps that from posting
  // a change that did not happen.
  if (store_->GetString("AccelerationComputeMode", "CPUAndGPU") == mode) return;
  // Stored before the notification, so a receiver that reads the store finds the new mode. Save()
  // is left to windowWillClose.
  store_->SetString("AccelerationComputeMode", mode);
  ZTPostNotificationOnMainThread(QStringLiteral("keyAccelerationDeviceTypeChanged"), QVariant(), QVariantMap());
}

void ZTPreferencesWindowController::chooseLogFolder() {
  const QString folder = ZTChooseFolder(this, QStringLiteral("logFolderDialog"), logFolderField->text());
  // An empty result means no folder was chosen and keeps the present one. A new path stays in the
  // field until the window closes.
  if (!folder.isEmpty()) logFolderField->setText(QDir::cleanPath(folder));
}

void ZTPreferencesWindowController::windowWillClose() {
  if (!store_) return;
  const QVector<int> parts = currentParts();
  // Mask and format come from the same list, so they always name the same parts; tags 3, 1 are
  // written as 5 and "031".
  ZTWriteOutputNameConfig(store_.get(), {MaskOf(parts), FormatOf(parts), prefixField->text()});
  const bool ask = askLoadLastResourceCheck->isChecked();
  // Switched off here, the offer goes on with the last work without asking: the switch decides
  // whether the question is asked, never that the work is dropped.
  if (!ask && store_->GetBool("ask_load_last_resource", true)) store_->SetBool("load_last_resource_option", true);
  // Has to follow the test above, which needs the old value: only a change from on to off sets
  // load_last_resource_option, not each closing with the box off.
  store_->SetBool("ask_load_last_resource", ask);
  store_->SetString("AccelerationComputeMode", accelerationPopup->currentData().toString().toStdString());
  // Takes effect at the next start: this run's log file is open already.
  store_->SetString("SaveLogPath", logFolderField->text().toStdString());
  // A failed save is only logged and does not keep the window open.
  if (!store_->Save()) ZTLogPrint(3, __FILE__, __LINE__, "The preferences could not be saved.");
}
