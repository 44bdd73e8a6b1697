/*
 * Gathers helpers used across the application: log forwarding, the folder chooser, the interface
 * language and the alerts. The ZTRunAlert and ZTRunAlertButtons forms pass down to the last
 * overload, which alone asks the hook or shows the modal box. ZTShowNotice asks the same hook but
 * otherwise shows a box without waiting for it. The hook is the shared state here, guarded by its
 * mutex.
 */
#include "Utilities/ZTUtilities.h"

#include <QLocale>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdarg>
#include <mutex>

#include "Base/LogSink.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTSettings.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"

namespace {
std::mutex g_alertHookMutex;
ZTRunAlertHook g_alertHook;

// Hands out a copy so that the hook runs with the mutex released. A hook may then call
// ZTSetRunAlertHook without deadlock, and one replaced during its own call stays alive until it
// returns.
ZTRunAlertHook CurrentAlertHook() {
  std::lock_guard<std::mutex> guard(g_alertHookMutex);
  return g_alertHook;
}

// Paths and error texts in an alert are for copying.
void SelectableTexts(QMessageBox& box) {
  for (QLabel* label : box.findChildren<QLabel*>())
    if (!label->text().isEmpty()) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace

void ZTLogPrint(int level, const char* file, int line, const char* format, ...) {
  // A null format is dropped here, before the argument list is started.
  if (!format) return;
  va_list args;
  va_start(args, format);
  LogV(level, file, line, format, args);
  va_end(args);
}

std::string ZTLogFolder() {
  std::string folder = ZTApplicationDataFolder() + "/log";
  // The folder is made on each call, so one deleted while the application runs comes back; the
  // path is returned whether or not that worked.
  CreateFolderCocoa(folder);
  return folder;
}

namespace {

// Qt's dialog names a folder whose name is not UTF-8 with U+FFFD, and its own accept says that
// such a folder is not found: the folder is looked up on disk instead.
class ZTFolderDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList shown = selectedFiles();
    const QStringList chosen = ZTPathsOnDisk(shown);
    bool isFolder = false;
    // The dialog's own check is bypassed only when the name on disk differs from the one shown and
    // is an existing folder. Calling QDialog::accept closes the dialog without QFileDialog's
    // lookup, which would refuse the name. Everything else takes the normal way.
    if (!shown.isEmpty() && chosen != shown && ZTPathExists(chosen.front(), &isFolder) && isFolder) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

QString ZTChooseFolder(QWidget* parent, const QString& objectName, const QString& start) {
  // The dialog reads Qt's own settings file as it is made.
  ZTCheckQtSettingsFile();
  ZTFolderDialog dialog(parent);
  dialog.setObjectName(objectName);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Without a start (or with one since removed) the user's home, not the program's working folder.
  dialog.setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // The dialog still reports the name as it shows it, so it is mapped to the one on disk again for
  // the caller.
  return ZTPathsOnDisk(dialog.selectedFiles().front()).front();
}

const QStringList& ZTSupportedLanguageCodes() {
  static const QStringList codes = {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "zh-Hans", "zh-Hant"};
  return codes;
}

// Only the first entry that is not blank counts: "nl" before "de" gives "nl", not "de". "pt_BR"
// becomes "pt-BR" and gives "pt"; "zh_Hant_TW" gives "zh-Hant". A language that matches no code
// comes back whole, so callers can receive a code outside the supported list.
QString ZTResolveLanguageCode(const QStringList& preferredLanguages) {
  QString first;
  for (const QString& language : preferredLanguages) {
    if (!language.trimmed().isEmpty()) {
      first = language.trimmed();
      break;
    }
  }
  if (first.isEmpty()) return QStringLiteral("en");
  // Qt may spell regions with "_"; the codes use "-".
  first.replace(QLatin1Char('_'), QLatin1Char('-'));
  for (const QString& code : ZTSupportedLanguageCodes()) {
    if (first.startsWith(code, Qt::CaseInsensitive)) return code;
  }
  return first;
}

QString ZTCurrentLanguageCode() {
  ZTSettings settings;
  // A list in the settings wins over the system's languages, which are asked only when it is
  // empty. If neither names a language, the result is "en".
  QStringList preferred = settings.value(QStringLiteral("AppleLanguages")).toStringList();
  if (preferred.isEmpty()) {
    // Without LANG the system locale is "C", which names no language.
    for (const QString& language : QLocale::system().uiLanguages()) {
      if (language != QStringLiteral("C") && language != QStringLiteral("POSIX")) preferred << language;
    }
  }
  return ZTResolveLanguageCode(preferred);
}

int ZTRunAlert(const QString& message, const QString& informative, const QString& firstButton) {
  QStringList buttons{firstButton};
  // "Yes" stands alone as the only button; any other text gets Cancel as the second, which is also
  // what Escape then presses.
  if (firstButton != QStringLiteral("Yes")) buttons << QStringLiteral("Cancel");
  return ZTRunAlertButtons(message, informative, buttons);
}

int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& givenButtons) {
  return ZTRunAlertButtons(message, informative, givenButtons, QString(), nullptr);
}

int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& givenButtons,
                      const QString& suppressionTitle, bool* suppressed) {
  return ZTRunAlertButtons(message, informative, givenButtons, suppressionTitle, suppressed, -1);
}

int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& givenButtons,
                      const QString& suppressionTitle, bool* suppressed, int destructiveIndex) {
  // Cleared first, so the caller reads a definite false when no check box is shown.
  if (suppressed) *suppressed = false;
  QStringList buttons = givenButtons;
  if (buttons.isEmpty()) buttons << QStringLiteral("OK");
  if (ZTRunAlertHook hook = CurrentAlertHook()) {
    const int answer = hook(message, informative, buttons);
    // A hook returns the button's number and the check box state in one integer; the flag bit is
    // taken out so that the caller compares plain button numbers.
    if (suppressed) *suppressed = (answer & kZTAlertSuppressedFlag) != 0;
    return answer & ~kZTAlertSuppressedFlag;
  }

  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  box.setInformativeText(informative);
  SelectableTexts(box);
  QList<QPushButton*> added;
  for (int i = 0; i < buttons.size(); ++i)
    // Qt gives Escape and the close button to the one reject button; a destructive one it never
    // gives them, and the box then closes on a click only.
    added << box.addButton(buttons[i], i == 0                  ? QMessageBox::AcceptRole
                                       : i == destructiveIndex ? QMessageBox::DestructiveRole
                                                               : QMessageBox::RejectRole);
  box.setDefaultButton(added.front());
  if (!suppressionTitle.isEmpty()) box.setCheckBox(new QCheckBox(suppressionTitle, &box));
  box.exec();
  if (suppressed && box.checkBox()) *suppressed = box.checkBox()->isChecked();
  // The platform may arrange the buttons by role, so the answer comes from the order in which they
  // were added, not from their place on screen.
  const int index = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
  // The first button gives kZTAlertFirstButtonReturn and the third gives that plus 2. A box closed
  // without one of these buttons counts as the second, the usual place of Cancel.
  return kZTAlertFirstButtonReturn + (index < 0 ? 1 : index);
}

// Returns at once, with the box still open. The box deletes itself when closed, so the caller must
// not delete it later or use the pointer after that; with a hook set there is no box and the
// result is null.
QMessageBox* ZTShowNotice(const QString& message, const QString& informative) {
  if (ZTRunAlertHook hook = CurrentAlertHook()) {
    hook(message, informative, {QStringLiteral("OK")});
    return nullptr;
  }
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->setTextFormat(Qt::PlainText);
  box->setText(message);
  box->setInformativeText(informative);
  box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  SelectableTexts(*box);
  box->show();
  return box;
}

ZTRunAlertHook ZTSetRunAlertHook(ZTRunAlertHook hook) {
  std::lock_guard<std::mutex> guard(g_alertHookMutex);
  // After the swap, hook holds the previous one, which the caller can pass back to restore it; an
  // empty hook brings the real boxes back.
  std::swap(hook, g_alertHook);
  return hook;
}
