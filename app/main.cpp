// zentiq: the desktop application.

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "Base/LogSink.h"
#include "Exporter/Exporter.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTQuitState.h"
#include "Utilities/ZTSingleInstance.h"
#include "Utilities/ZTUtilities.h"
#include "Utilities/ZTWidgetMap.h"
#include "others/AppDelegate.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "fs/ApplicationFolders.h"

namespace {

// SIGTERM and SIGINT reach the event loop through a pipe: a signal handler may only write().
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

bool InstallQuitSignals() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action = {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// The files named on the command line, made absolute (options start with '-'). From argv's own
// bytes: QCoreApplication::arguments() puts U+FFFD for bytes that are not UTF-8, another name.
QStringList CommandLineFiles(int argc, char* argv[]) {
  QStringList files;
  QString folder;  // the working folder, from its own bytes too
  for (int i = 1; i < argc; ++i) {
    const QString argument = ZTPathFromBytes(QByteArray(argv[i]));
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
    if (argument.startsWith(QLatin1Char('/'))) {
      files << QDir::cleanPath(argument);
      continue;
    }
    if (folder.isEmpty()) {
      const std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
      folder = cwd ? ZTPathFromBytes(QByteArray(cwd.get())) : QDir::currentPath();
    }
    files << QDir::cleanPath(folder + QLatin1Char('/') + argument);
  }
  return files;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any thread: the queue's exports run in this process.
  Exporter::HoldLargeBuffersApart();
  QApplication::setOrganizationName(QStringLiteral("Zentiq"));
  QApplication::setApplicationName(QStringLiteral("Zentiq"));
  QApplication::setApplicationVersion(QStringLiteral(ZENTIQ_VERSION));
  // Qt makes the runtime folder as the application is built: the one made for this run goes with it.
  ZTSingleInstance::NoteRuntimeFoldersBeforeQt();
  QApplication app(argc, argv);

  // Standard error until the run's log file takes over.
  InitLog(LOG_INFO, 1024, nullptr);

  // Unattended runs (tests, scripts) answer alerts in the log instead of waiting for a click.
  if (qEnvironmentVariableIsSet("ZENTIQ_ALERTS_TO_LOG")) {
    ZTSetRunAlertHook([](const QString& message, const QString& informative, const QStringList&) {
      ZTLogPrint(3, __FILE__, __LINE__, "Alert: %s %s", qPrintable(message), qPrintable(informative));
      return kZTAlertFirstButtonReturn;
    });
  }

  // One run per profile; a later start hands its files to the running window and ends.
  ZTSingleInstance instance(QString::fromStdString(ZTApplicationDataFolder()));
  if (!instance.Acquire()) {
    const QStringList files = CommandLineFiles(argc, argv);
    QString unreachable;
    QStringList left;
    const bool handed = instance.HandOver(files, 5000, &unreachable, &left);
    QString text =
        !handed && !unreachable.isEmpty()
            ? QStringLiteral("Zentiq is already running with this profile, but %1. Close it, then try again.")
                  .arg(unreachable)
        : !handed ? QStringLiteral("Zentiq is already running with this profile, and it does not answer. Close it, "
                                 "or wait until it has finished starting, then try again.")
        : files.isEmpty() ? QStringLiteral("Zentiq is already running with this profile: its window is brought to the front.")
                          : QStringLiteral("Zentiq is already running with this profile: the files are opened in its window.");
    if (handed && !left.isEmpty()) {
      text = QStringLiteral("Zentiq is already running with this profile: the first %1 of the %2 files are opened in "
                            "its window. The last %3, from %4 on, were not handed over: one start hands over at most "
                            "%5 MiB of file names. Start Zentiq again with those files.")
                 .arg(QString::number(files.size() - left.size()), QString::number(files.size()),
                      QString::number(left.size()), ZTShownPath(left.front()),
                      QString::number(ZTSingleInstance::kMaxMessageBytes / (1024 * 1024)));
    }
    std::fprintf(stderr, "zentiq: %s\n", qPrintable(text));
    if (!handed || !left.isEmpty()) {
      ZTRunAlert(QStringLiteral("Zentiq is already running."), text, QStringLiteral("OK"));
      return 1;
    }
    return 0;
  }

  if (qEnvironmentVariableIsSet("ZENTIQ_WIDGET_MAP")) ZTStartWidgetMap(qEnvironmentVariable("ZENTIQ_WIDGET_MAP"));

  const QString language = ZTCurrentLanguageCode();
  ZTLogPrint(1, __FILE__, __LINE__, "Language: %s", qPrintable(language));

  if (!InstallQuitSignals()) {
    std::fprintf(stderr, "zentiq: cannot watch SIGTERM and SIGINT\n");
    return 1;
  }
  QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] {
    char byte;
    while (::read(g_signalPipe[0], &byte, 1) > 0) {
    }
    ZTLogPrint(1, __FILE__, __LINE__, "Quit signal received");
    ZTMarkQuitRequested();
    // exit(), not quit(): quit() first asks every window to close, and the main window's close
    // may wait on the exit confirmation. A signal quits at once; the tasks stay saved.
    QCoreApplication::exit(0);
  });

  if (!ZTPreviewPlayerWrapper::InitEnv()) {
    const QString text = QStringLiteral("The preview cannot start: OpenGL 3.3 is not available.");
    ZTLogPrint(4, __FILE__, __LINE__, "%s", qPrintable(text));
    std::fprintf(stderr, "zentiq: %s\n", qPrintable(text));
    ZTRunAlert(QStringLiteral("Zentiq could not start."), text, QStringLiteral("OK"));
    return 1;
  }

  AppDelegate delegate;
  instance.Listen([&delegate](const QStringList& files) { delegate.openFilesFromAnotherStart(files); });
  delegate.openFiles(CommandLineFiles(argc, argv));
  QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
  const int code = app.exec();
  delegate.applicationWillTerminate();
  return code;
}
