// The check of the settings files (the application's Zentiq.conf and Qt's QtProject.conf):
// whatever bytes lie where one belongs (bit 0 of the first byte picks which), the check keeps
// them aside or lets Qt's reader have them, and that reader must then read every key without
// crashing or blowing up.
#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include "FuzzTarget.h"
#include "Utilities/ZTSettings.h"

namespace settings_file {

// A fresh name each time: Qt keeps the files it read and may not notice a rewrite within a second.
std::string NextPath() {
  static int count = 0;
  return fuzz::Scratch() + "/settings-" + std::to_string(++count) + ".conf";
}

void Write(const std::string& folder, const char* name, ZTSettingsFileKind kind,
           const std::function<void(QSettings&)>& fill) {
  const std::string path = fuzz::ProcessFolder() + "/seed-" + name + ".conf";
  {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    fill(settings);
    settings.sync();
  }
  const char flag = kind == ZTSettingsFileKind::Qt ? '\1' : '\0';
  fuzz::WriteFile(folder + "/" + name, std::string(1, flag) + fuzz::ReadFile(path));
}

}  // namespace settings_file

ZENTIQ_FUZZ_TARGET(settings_file) {
  if (size < 1) return 0;
  fuzz::ClearScratch();
  const ZTSettingsFileKind kind = (data[0] & 1) != 0 ? ZTSettingsFileKind::Qt : ZTSettingsFileKind::Application;
  const std::string path = settings_file::NextPath();
  fuzz::WriteFile(path, data + 1, size - 1);
  if (ZTCheckSettingsFile(path, kind)) return 0;  // kept aside
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) settings.value(key).toString();
  return 0;
}

// What the program and Qt's file dialog write there, and the file whose one value Qt's reader
// once recursed into until the stack ended.
ZENTIQ_FUZZ_SEEDS(settings_file) {
  using settings_file::Write;
  Write(folder, "preferences", ZTSettingsFileKind::Application, [](QSettings& s) {
    s.setValue("InstallVer", "1.0");
    s.setValue("InstallDate", "2024-05-01");
    s.setValue("LastPicturesSelectedFolder", QUrl::fromLocalFile("/home/a b/vidéos, 2024").toString());
    s.setValue("UpdateDateAuto", QDateTime(QDate(2024, 5, 1), QTime(12, 30), Qt::UTC));
    s.setValue("AppleLanguages", QStringList{"fr-FR", "en"});
    s.setValue("kCoreMLCurrDevice", 100);
    s.setValue("FirstChangeModelTipDisplayed", true);
    s.setValue("LastUsedModel", 2);
    s.setValue("PromotionLocalFile", R"({"class":"ZTPromotion","title":"Été, \"50%\"; off=now","version":"1.0"})");
  });
  Write(folder, "file-dialog", ZTSettingsFileKind::Qt, [](QSettings& s) {
    s.beginGroup("FileDialog");
    s.setValue("history", QStringList{"file:///home/user", "file:///tmp/a, b; c"});
    s.setValue("lastVisited", "file:///home/user/Videos");
    s.setValue("qtVersion", "6.4.2");
    s.setValue("shortcuts", QStringList{"file:", "file:///home/user"});
    s.setValue("sidebarWidth", 90);
    s.setValue("treeViewHeader", QByteArray("\x00\x00\x00\xff\x00\x00\x00\x00\x00\x01\x03\xe8", 12));
    s.setValue("viewMode", "Detail");
    s.endGroup();
  });
  std::string nested = std::string(1, '\0') + "[General]\nInstallVer=@Variant(";
  for (int i = 0; i < 30000; ++i) nested += "\\0\\0\\0\\t\\0\\0\\0\\x1";
  fuzz::WriteFile(folder + "/nested-variant", nested + "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
}
