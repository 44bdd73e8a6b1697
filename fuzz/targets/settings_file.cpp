// The check of the settings files (the application's Zentiq.conf and Qt's QtProject.conf):
// whatever bytes lie where one belongs (bit 0 of the first byte picks which), the check keeps
// them aside or lets Qt's reader have them, and that reader must then read every key without
// crashing or blowing up. What passes in Qt's file is then read as its file dialog reads it:
// the header state's containers through QDataStream (which reserves what each count declares),
// the places and history as URLs, and the whole state older versions saved; a count the dialog
// would make that many columns or places of must be within the dialog's bounds.
#include <QBitArray>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QList>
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

// A real file list's header state (4 columns), as Qt's file dialog saves it.
QByteArray DialogHeaderState() {
  static const unsigned char kState[] = {
      0, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 1, 0xec, 0, 0, 0, 4, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x64, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x81, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0xff, 0, 0, 0, 1,
      0, 0, 0, 0, 0, 0, 0, 0x3f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
      0, 0x6e, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0xe8, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  return QByteArray(reinterpret_cast<const char*>(kState), sizeof kState);
}

// The bounds the check keeps the dialog within.
constexpr qsizetype kMaxColumns = 64;
constexpr qsizetype kMaxPlaces = 300;

void Require(bool bound) {
  if (!bound) __builtin_trap();
}

// A header state read as QHeaderView reads one, up to the sections it would make.
void ReadHeaderState(const QByteArray& state) {
  if (state.isEmpty()) return;
  QDataStream in(state);
  // The header writes and reads its state in the 5.0 form (a bit array's size in 32 bits).
  in.setVersion(QDataStream::Qt_5_0);
  qint32 marker = 0, version = 0, orientation = 0, order = 0, sortSection = 0;
  bool sortShown = false;
  in >> marker >> version >> orientation >> order >> sortSection >> sortShown;
  QList<int> visual, logical;
  QBitArray hidden;
  QHash<int, int> hiddenSizes;
  in >> visual >> logical >> hidden >> hiddenSizes;
  qint32 length = 0, sections = 0;
  in >> length >> sections;
  if (in.status() != QDataStream::Ok) return;
  Require(visual.size() <= kMaxColumns && logical.size() <= kMaxColumns && hidden.size() <= kMaxColumns &&
          hiddenSizes.size() <= kMaxColumns && sections <= kMaxColumns);
  bool flags[5];
  qint32 numbers[6];
  for (bool& flag : flags) in >> flag;
  for (qint32& number : numbers) in >> number;
  quint32 items = 0;
  in >> items;
  if (in.status() != QDataStream::Ok) return;
  Require(items <= kMaxColumns);
  qint64 covered = 0;
  for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
    qint32 size = 0, count = 0, mode = 0;
    in >> size >> count >> mode;
    covered += count;
  }
  if (in.status() == QDataStream::Ok) Require(covered <= kMaxColumns);
}

void ReadPlaces(const QStringList& places) {
  Require(places.size() <= kMaxPlaces);
  for (const QUrl& url : QUrl::fromStringList(places)) url.toLocalFile();
}

// The file dialog's values as it restores them.
void ReadAsTheFileDialog(QSettings& settings) {
  ReadHeaderState(settings.value("FileDialog/treeViewHeader").toByteArray());
  ReadPlaces(settings.value("FileDialog/shortcuts").toStringList());
  ReadPlaces(settings.value("FileDialog/history").toStringList());
  QUrl(settings.value("FileDialog/lastVisited").toString()).toLocalFile();
  const QByteArray old = settings.value("Qt/filedialog").toByteArray();
  if (old.isEmpty()) return;
  QDataStream in(old);
  qint32 magic = 0, version = 0;
  QByteArray splitter, header;
  in >> magic >> version >> splitter;
  if (in.status() != QDataStream::Ok || magic != 0xbe) return;
  QList<QUrl> bookmarks;
  QStringList history;
  QUrl folder;
  qint32 viewMode = 0;
  in >> bookmarks >> history >> folder >> header >> viewMode;
  if (in.status() != QDataStream::Ok) return;
  Require(bookmarks.size() <= kMaxPlaces && history.size() <= kMaxPlaces);
  ReadHeaderState(header);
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
  if (kind == ZTSettingsFileKind::Qt) settings_file::ReadAsTheFileDialog(settings);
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
    s.setValue("treeViewHeader", settings_file::DialogHeaderState());
    s.setValue("viewMode", "Detail");
    s.endGroup();
  });
  // The whole state older Qt versions saved, which this one restores when [FileDialog] is missing.
  Write(folder, "old-file-dialog", ZTSettingsFileKind::Qt, [](QSettings& s) {
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out << qint32(0xbe) << qint32(4) << QByteArray() << QList<QUrl>{QUrl("file:"), QUrl("file:///home/user")}
        << QStringList{"/home/user", "/tmp/a, b"} << QUrl("file:///tmp") << settings_file::DialogHeaderState()
        << qint32(0);
    s.setValue("Qt/filedialog", state);
  });
  std::string nested = std::string(1, '\0') + "[General]\nInstallVer=@Variant(";
  for (int i = 0; i < 30000; ++i) nested += "\\0\\0\\0\\t\\0\\0\\0\\x1";
  fuzz::WriteFile(folder + "/nested-variant", nested + "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
}
