#pragma once
// What the main-window suites share: the engine loads its plug-ins once per process, so every
// suite of this folder works on one started data wrapper over one set of private XDG folders,
// kept until the process ends.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "others/ZTZentiqDataWrapper.h"
#include "support/TempFolder.h"

namespace mainwindowtest {

inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ZTPumpMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Alerts answered by a list of responses (first button once it runs out); each one recorded.
struct Alerts {
  QStringList messages;
  QList<int> answers;
  ZTRunAlertHook previous;
  Alerts() {
    previous = ZTSetRunAlertHook([this](const QString& message, const QString&, const QStringList&) {
      messages << message;
      return answers.isEmpty() ? kZTAlertFirstButtonReturn : answers.takeFirst();
    });
  }
  ~Alerts() { ZTSetRunAlertHook(previous); }
};

struct NoDelegate : ZTZentiqAppDataLoadDelgate {
  void appWrapperStartLoadPlugin(ZTZentiqDataWrapper*) override {}
  void appWrapperLoadPluginProgress(ZTZentiqDataWrapper*, double, const QString&) override {}
  void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper*) override {}
};

// Started on first use (null when the plug-ins never finished loading); released at exit.
inline ZTZentiqDataWrapper* SharedDataWrapper() {
  struct Shared {
    TempFolder home;
    NoDelegate delegate;
    std::unique_ptr<ZTZentiqDataWrapper> data;
    Shared() {
      for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, QByteArray::fromStdString(home / name));
      data = std::make_unique<ZTZentiqDataWrapper>(&delegate);
      data->Start();
      if (!PumpUntil([this] { return data->dataRootFolder() != nullptr; })) data.reset();
    }
    ~Shared() {
      if (data) data->Release();
    }
  };
  static Shared shared;
  return shared.data.get();
}

}  // namespace mainwindowtest
