#include "Utilities/ZTSettings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "fs/FileSystem.h"

namespace {

std::mutex g_mutex;
// Guarded by g_mutex.
std::set<std::string> g_checked;
std::map<std::string, QString> g_substitutes;  // a path whose file could not be moved: where to instead
std::vector<StoreNotice> g_notices;
std::unique_ptr<QTemporaryDir> g_substituteFolder;

QString NameOr(const QString& name, const char* fallback) {
  return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

// Why QSettings must not open what is at path; empty when it may.
std::string SettingsFileFault(const std::string& path) {
  struct stat st;
  // Nothing there: QSettings makes the file. Unreachable: it could not read it either.
  if (::lstat(path.c_str(), &st) != 0) return std::string();
  // QSettings would write through the link, over its target.
  if (S_ISLNK(st.st_mode)) return "it is a link, not a file";
  if (!S_ISREG(st.st_mode)) {
    const std::string reason = NotRegularFileReason(path);
    return reason.empty() ? "it is not a regular file" : reason;
  }
  // QSettings reads the whole file into memory at once: a sparse file of any size is cheap to make.
  if (static_cast<uint64_t>(st.st_size) > kZTMaxSettingsFileBytes) {
    constexpr uint64_t kMiB = 1u << 20;
    return "the file is larger than any settings file Zentiq writes (" +
           std::to_string((static_cast<uint64_t>(st.st_size) + kMiB - 1) / kMiB) + " MiB; at most " +
           std::to_string(kZTMaxSettingsFileBytes / kMiB) + " MiB)";
  }
  // Its own reader decides whether the text is sound; it parses a section's keys only when one is
  // asked for, and finds some faults only then: every key is asked for here. The parsed copy it
  // caches is dropped by the next open, as the file is then gone or changed.
  QSettings probe(QString::fromStdString(path), QSettings::IniFormat);
  probe.allKeys();
  if (probe.status() == QSettings::FormatError) return "the file is damaged or incomplete";
  if (probe.status() == QSettings::AccessError) return "Zentiq may not read it";
  return std::string();
}

}  // namespace

std::optional<StoreNotice> ZTCheckSettingsFile(const std::string& path) {
  const std::string fault = SettingsFileFault(path);
  if (fault.empty()) return std::nullopt;
  return KeepStoreAside(path, "Your preferences", fault);
}

QString ZTSettingsFilePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString path = folder + QLatin1Char('/') + NameOr(QCoreApplication::organizationName(), "Zentiq") +
                       QLatin1Char('/') + NameOr(QCoreApplication::applicationName(), "Zentiq") +
                       QStringLiteral(".conf");
  const std::string key = path.toStdString();
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_checked.insert(key).second) {
    if (std::optional<StoreNotice> notice = ZTCheckSettingsFile(key)) {
      // Not moved: this run reads and writes elsewhere, and what is there stays as it is.
      if (notice->keptPath.empty() && !notice->moveError.empty()) {
        if (!g_substituteFolder) g_substituteFolder = std::make_unique<QTemporaryDir>();
        // Without a temporary folder either, a QSettings without a file: it keeps its values in
        // memory and writes nothing.
        g_substitutes[key] =
            g_substituteFolder->isValid() ? g_substituteFolder->filePath(QStringLiteral("settings.conf")) : QString();
      }
      g_notices.push_back(std::move(*notice));
    }
  }
  auto substitute = g_substitutes.find(key);
  return substitute != g_substitutes.end() ? substitute->second : path;
}

std::vector<StoreNotice> ZTTakeSettingsNotices() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return std::exchange(g_notices, {});
}

ZTSettings::ZTSettings() : QSettings(ZTSettingsFilePath(), QSettings::IniFormat) {}
