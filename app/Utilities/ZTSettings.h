#pragma once
// ZTSettings: the only way the application opens the user defaults, Qt's settings file
// <GenericConfigLocation>/<organisation>/<application>.conf ($XDG_CONFIG_HOME/Zentiq/Zentiq.conf).
// Qt's own settings file beside it (<GenericConfigLocation>/<organisation>/QtProject.conf: the
// process's user scope is moved there from Qt's default, <GenericConfigLocation>, where every Qt
// program of the account shares the file), which Qt's file dialog reads and writes by itself (its
// history, the last folder), is checked the same way.
//
// QSettings reads its file whole on opening it and writes by replacing it, following a link to
// its target, so what lies at the path is decided before the first QSettings of a run opens it:
// anything there that is not a regular file (a link, a pipe, a folder, a device), a file larger
// than any Zentiq writes there, one whose text is not what Qt's writer makes of the values the
// program stores, one that holds none of the settings that file is for, or one QSettings cannot
// read or finds badly formed, is moved aside as the program's own stores are (KeepStoreAside:
// "<name>.unreadable-<date>_<time>" beside it), and the run starts with fresh settings. The text
// is judged before Qt parses anything: Qt's reader turns "@Variant(...)" values into QVariants
// with one level of recursion per nested list, so a small file can overflow the stack, and the
// program writes no such value. The notices wait for the window (ZTTakeSettingsNotices). When a
// file cannot even be moved, this run's settings live in a private temporary folder, so nothing
// is written over what is there.
//
// Threads: any. The checks and the notices are guarded by one mutex; each QSettings is the
// caller's own, as Qt wants.

#include <QSettings>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/StoreNotice.h"

class ZTSettings : public QSettings {
 public:
  // The settings file of ZTSettingsFilePath, in Qt's INI form.
  ZTSettings();
};

// The settings files of the process: the application's and Qt's own.
enum class ZTSettingsFileKind { Application, Qt };

// The largest settings file read. The program writes a few kilobytes there; its largest value,
// the promotion record, comes from a fetch of at most 1 MiB, which Qt's escaping can grow sixfold.
inline constexpr uint64_t kZTMaxSettingsFileBytes = 16ull << 20;

// The file this run's settings are read from and written to, its path checked first (once per
// path and run, with Qt's own file beside it); the substitute in the temporary folder when what
// is there could not be moved.
QString ZTSettingsFilePath();
// Checks Qt's own settings file (once per run) and points Qt's user scope at it, before anything
// of Qt's opens it: every file dialog does, reading its history and last folder.
void ZTCheckQtSettingsFile();
// What the checks of this run kept aside (or could not), each notice once.
std::vector<StoreNotice> ZTTakeSettingsNotices();
// The check itself: nothing when QSettings may open path (nothing there counts), else the notice
// of what was done with it.
std::optional<StoreNotice> ZTCheckSettingsFile(const std::string& path,
                                               ZTSettingsFileKind kind = ZTSettingsFileKind::Application);
// The judgement of a settings file's text: empty when it is what Qt's writer makes of the values
// the program stores there, otherwise why not, in words that can follow "could not be read: ".
std::string ZTSettingsTextFault(std::string_view text, ZTSettingsFileKind kind);
