#pragma once
// The application shell's small helpers: logging, folders, language and alerts.
// Threads: ZTLogPrint and the folder helpers from any thread; the rest on the main thread.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

// Formats printf-style and hands the line to the engine's log sink at that level (0 DBG to
// 4 FATL). A null format logs nothing.
void ZTLogPrint(int level, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

// "log" under the application data folder, created when missing.
std::string ZTLogFolder();

// Runs the application's modal folder chooser (Qt's own dialog, folders only) named objectName,
// opened at start when given. Answers the chosen folder with its name's bytes kept (ZTFileNames.h);
// empty when cancelled.
QString ZTChooseFolder(QWidget* parent, const QString& objectName, const QString& start = {});

// The languages the application is offered in.
const QStringList& ZTSupportedLanguageCodes();
// The first of the preferred languages ("en" when there are none), replaced by the first
// supported code it begins with ("zh-Hans-CN" gives "zh-Hans"; "pt-BR" gives "pt"). A language
// no supported code prefixes is kept as it is.
QString ZTResolveLanguageCode(const QStringList& preferredLanguages);
// The language from the user settings ("AppleLanguages"), else the system's UI languages, else "en".
QString ZTCurrentLanguageCode();

// Responses of ZTRunAlert, as the platform numbers its buttons.
inline constexpr int kZTAlertFirstButtonReturn = 1000;
inline constexpr int kZTAlertSecondButtonReturn = 1001;

// Runs a modal alert with the message, the informative text and firstButton; a first button
// other than "Yes" gets "Cancel" as a second one. Answers the button's response.
int ZTRunAlert(const QString& message, const QString& informative, const QString& firstButton);
// The same with the button titles as given (one at least; the first is the default). Texts are
// shown as plain text.
int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& buttons);

// The same with a suppression check box titled suppressionTitle; *suppressed tells whether it was
// ticked. A hook answering the response with kZTAlertSuppressedFlag set stands for a ticked box.
inline constexpr int kZTAlertSuppressedFlag = 0x10000;
int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& buttons,
                      const QString& suppressionTitle, bool* suppressed);
// The same where the button at destructiveIndex destroys what the user has: only a click chooses
// it. Escape and the window's close button, which otherwise answer the second button, then do
// nothing.
int ZTRunAlertButtons(const QString& message, const QString& informative, const QStringList& buttons,
                      const QString& suppressionTitle, bool* suppressed, int destructiveIndex);

// Tells the user something that needs no answer and must not hold up what is running (start-up
// notices): the hook when one is set, else an alert that does not block, which is returned (it
// deletes itself when closed). Main thread.
QMessageBox* ZTShowNotice(const QString& message, const QString& informative);

// Tests and unattended runs answer alerts without a window: the hook gets the message, the
// informative text and the button titles and answers the response. An empty hook restores the
// modal alert. Answers the previous hook.
using ZTRunAlertHook = std::function<int(const QString&, const QString&, const QStringList&)>;
ZTRunAlertHook ZTSetRunAlertHook(ZTRunAlertHook hook);
