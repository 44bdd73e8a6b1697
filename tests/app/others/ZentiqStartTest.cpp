// The application as a process: started under the test's X server with its own HOME and XDG
// folders, it either comes up and quits cleanly on SIGTERM, or, while the engine cannot start
// yet, says why and exits 1.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>

#include "support/TempFolder.h"

TEST(ZentiqStart, StartsLogsAndQuitsCleanly) {
  TempFolder home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home.Path()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home / "config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home / "data"));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(home / "cache"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.Path()));
  env.insert("ZENTIQ_ALERTS_TO_LOG", "1");
  env.remove("QT_QPA_PLATFORM");
  ASSERT_TRUE(env.contains("DISPLAY")) << "runs under xvfb-run";

  QProcess zentiq;
  zentiq.setProcessEnvironment(env);
  zentiq.setProcessChannelMode(QProcess::MergedChannels);
  zentiq.start(ZENTIQ_APP_PATH, {});
  ASSERT_TRUE(zentiq.waitForStarted(5000));

  // Up means the plug-ins are loaded; an early end means start-up failed.
  QByteArray output;
  QElapsedTimer clock;
  clock.start();
  const QString logFolder = QString::fromStdString(home / "data/Zentiq/Zentiq/log");
  bool up = false;
  while (!up && zentiq.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
    zentiq.waitForReadyRead(200);
    output += zentiq.readAll();
    for (const QString& name : QDir(logFolder).entryList({"*.log"}, QDir::Files)) {
      QFile log(logFolder + "/" + name);
      if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Plug-in loading finished")) up = true;
    }
  }

  if (up) {
    ::kill(static_cast<pid_t>(zentiq.processId()), SIGTERM);
    ASSERT_TRUE(zentiq.waitForFinished(10000)) << "no exit within 10 s of SIGTERM";
    output += zentiq.readAll();
    EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zentiq.exitCode(), 0) << output.toStdString();
    const QStringList logs = QDir(logFolder).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.log$)").match(logs[0]).hasMatch());
  } else {
    // waitForFinished answers false for a process that has already ended.
    if (zentiq.state() != QProcess::NotRunning) {
      ASSERT_TRUE(zentiq.waitForFinished(10000));
    }
    output += zentiq.readAll();
    EXPECT_EQ(zentiq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zentiq.exitCode(), 1) << output.toStdString();
    // Once the run log is open, lines go there instead of the terminal.
    QByteArray all = output;
    for (const QString& name : QDir(logFolder).entryList({"*.log"}, QDir::Files)) {
      QFile log(logFolder + "/" + name);
      if (log.open(QIODevice::ReadOnly)) all += log.readAll();
    }
    const std::string text = all.toStdString();
    EXPECT_NE(text.find("Application: Zentiq"), std::string::npos) << text;
    EXPECT_NE(text.find("Start-up failed: "), std::string::npos) << text;
    EXPECT_NE(text.find("Alert: Zentiq could not start."), std::string::npos) << text;
    EXPECT_NE(text.find("Zentiq quits"), std::string::npos) << text;
    QSettings settings(QString::fromStdString(home / "config/Zentiq/Zentiq.conf"), QSettings::IniFormat);
    EXPECT_FALSE(settings.value("InstallVer").toString().isEmpty());
    EXPECT_FALSE(settings.value("InstallDate").toString().isEmpty());
  }
}
