#pragma once
// ZTSettings: the only way the application opens the user defaults, Qt's settings file
// <GenericConfigLocation>/<organisation>/<application>.conf ($XDG_CONFIG_HOME/Zentiq/Zentiq.conf).
//
// QSettings reads its file whole on opening it and writes by replacing it, following a link to
// its target, so what lies at the path is decided before the first QSettings of a run opens it:
// anything there that is not a regular file (a link, a pipe, a folder, a device), a file larger
// than any Zentiq writes there, or one QSettings cannot read or finds badly formed, is moved aside
// as the program's own stores are (KeepStoreAside: "<name>.unreadable-<date>_<time>" beside it),
// and the run starts with fresh settings. The notices wait for the window (ZTTakeSettingsNotices).
// When the file cannot even be moved, this run's settings live in a private temporary folder, so
// nothing is written over what is there.
//
// Threads: any. The checks and the notices are guarded by one mutex; each QSettings is the
// caller's own, as Qt wants.

#include <QSettings>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/StoreNotice.h"

class ZTSettings : public QSettings {
 public:
  // The settings file of ZTSettingsFilePath, in Qt's INI form.
  ZTSettings();
};

// The largest settings file read. The program writes a few kilobytes there; its largest value,
// the promotion record, comes from a fetch of at most 1 MiB, which Qt's escaping can grow sixfold.
inline constexpr uint64_t kZTMaxSettingsFileBytes = 16ull << 20;

// The file this run's settings are read from and written to, its path checked first (once per
// path and run); the substitute in the temporary folder when what is there could not be moved.
QString ZTSettingsFilePath();
// What the checks of this run kept aside (or could not), each notice once.
std::vector<StoreNotice> ZTTakeSettingsNotices();
// The check itself: nothing when QSettings may open path (nothing there counts), else the notice
// of what was done with it.
std::optional<StoreNotice> ZTCheckSettingsFile(const std::string& path);
