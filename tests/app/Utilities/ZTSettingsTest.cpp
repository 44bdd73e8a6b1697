// The Qt settings files as the application opens them: what no writer of ours leaves there (a
// link, a pipe, a folder, a file larger than memory, bytes that are no settings, a value Qt's
// reader would recurse into until the stack ends) is moved aside before QSettings touches it,
// named in the notice as what it is, and the run goes on with fresh settings; a link's target is
// never written. What Qt wrote for the program's values reads back as it is.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Utilities/ZTSettings.h"
#include "support/HostileStores.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One @Variant value holding a list nested depth levels deep, one element each, as Qt's writer
// escapes the stream of a QVariant (QDataStream 4.0: the type, then the list's count).
std::string NestedVariantLine(int depth) {
  std::string line = "InstallVer=@Variant(";
  for (int i = 0; i < depth; ++i) line += "\\0\\0\\0\\t\\0\\0\\0\\x1";
  return line + "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n";
}

// Random bytes that Qt's own reader takes without a format error.
std::string RandomBytesQtReads(const std::string& folder) {
  const std::string probe = folder + "/probe.conf";
  for (unsigned seed = 1; seed < 1000; ++seed) {
    std::mt19937 random(seed);
    std::string bytes(180, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    WriteText(probe, bytes);
    QSettings settings(QString::fromStdString(probe), QSettings::IniFormat);
    settings.allKeys();
    if (settings.status() == QSettings::NoError) {
      std::filesystem::remove(probe);
      return bytes;
    }
  }
  ADD_FAILURE() << "no random file that Qt reads";
  return std::string();
}

}  // namespace

TEST(ZTSettings, WhatNoWriterOfOursLeavesIsKeptAsideAndTheRunStartsAfresh) {
  using Kind = StoreNotice::Entry::Kind;
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& target)> make;
    const char* reason;
    Kind kind;
  } cases[] = {
      {"a link to another file of the user's",
       [](const std::string& path, const std::string& target) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); },
       "it is a link, not a file", Kind::Link},
      {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "it is a pipe, not a file", Kind::Pipe},
      {"a folder",
       [](const std::string& path, const std::string&) { std::filesystem::create_directories(path + "/inside"); },
       "it is a folder, not a file", Kind::Folder},
      {"a sparse file of 64 GiB",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\n");
         std::filesystem::resize_file(path, 64ull << 30);
       },
       "the file is larger than any settings file Zentiq writes", Kind::File},
      {"a sparse file just above the bound",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\n");
         std::filesystem::resize_file(path, kZTMaxSettingsFileBytes + 1);
       },
       "the file is larger than any settings file Zentiq writes", Kind::File},
      {"random bytes",
       [](const std::string& path, const std::string&) {
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& byte : bytes) byte = static_cast<char>(random());
         WriteText(path, bytes);
       },
       "the file is damaged or incomplete", Kind::File},
      {"random bytes Qt's reader takes without complaint",
       [](const std::string& path, const std::string&) {
         WriteText(path, RandomBytesQtReads(std::filesystem::path(path).parent_path()));
       },
       "the file is damaged or incomplete", Kind::File},
      {"a value nested 30,000 lists deep",
       [](const std::string& path, const std::string&) { WriteText(path, "[General]\n" + NestedVariantLine(30000)); },
       "\"InstallVer\" holds a value of a type Zentiq never writes", Kind::File},
      {"a nested value quoted, behind an escape, in a list",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\nInstallVer=1.0\nAppleLanguages=en, \"\\x40Variant(\\0\\0\\0\\t\\0\\0\\0\\0)\"  \n");
       },
       "\"AppleLanguages\" holds a value of a type Zentiq never writes", Kind::File},
      {"a date and time that holds another value",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\nUpdateDateAuto=@DateTime(\\0\\0\\0\\t\\0\\0\\0\\0\\0)\n");
       },
       "\"UpdateDateAuto\" holds a date that is not one", Kind::File},
      // Qt's reader ends a line at a lone carriage return too: the value behind it is a line of
      // its own, one no other check of a line sees.
      {"a nested value behind a carriage return inside a line",
       [](const std::string& path, const std::string&) {
         WriteText(path, "[General]\nAppleLanguages=en\r" + NestedVariantLine(2));
       },
       "the file is damaged or incomplete", Kind::File},
      {"another program's settings",
       [](const std::string& path, const std::string&) { WriteText(path, "[General]\ngeometry=800x600\n[Window]\nx=1\n"); },
       "none of its settings is one Zentiq keeps there", Kind::File},
      {"a file cut inside a key",
       [](const std::string& path, const std::string&) { WriteText(path, "[General]\nInstallVer=1.0\nInstallDa"); },
       "the file is damaged or incomplete", Kind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    const std::string path = folder / "ZentiqTest/ZentiqTest.conf";
    std::filesystem::create_directories(folder / "ZentiqTest");
    const std::string target = folder.Write("passwd", "root:x:0:0:root:/root:/bin/sh\n");
    c.make(path, target);

    bool hadInstallVer = true;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), folder.Path(), [&] {
      ZTSettings settings;
      hadInstallVer = settings.contains("InstallVer");
      settings.setValue("InstallVer", "fresh");
      settings.sync();
      EXPECT_EQ(settings.status(), QSettings::NoError);
    }));
    EXPECT_FALSE(hadInstallVer) << "fresh settings, nothing of the kept file";

    std::vector<StoreNotice> notices = ZTTakeSettingsNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, "Your preferences");
    EXPECT_NE(notices[0].reason.find(c.reason), std::string::npos) << notices[0].reason;
    ASSERT_EQ(notices[0].keptPath.rfind(path + ".unreadable-", 0), 0u) << notices[0].keptPath;
    ASSERT_EQ(notices[0].onDisk.size(), 1u);
    EXPECT_EQ(notices[0].onDisk[0].path, notices[0].keptPath);
    EXPECT_EQ(notices[0].onDisk[0].kind, c.kind);
    struct stat kept;
    EXPECT_EQ(::lstat(notices[0].keptPath.c_str(), &kept), 0) << "kept where the notice says";

    // A fresh file of its own in its place; the link's target as it was.
    struct stat fresh;
    ASSERT_EQ(::lstat(path.c_str(), &fresh), 0);
    EXPECT_TRUE(S_ISREG(fresh.st_mode));
    EXPECT_NE(TempFolder::Read(path).find("InstallVer=fresh"), std::string::npos);
    EXPECT_EQ(TempFolder::Read(target), "root:x:0:0:root:/root:/bin/sh\n");
    EXPECT_EQ(QString::fromStdString(path), ZTSettingsFilePath());
    EXPECT_TRUE(ZTTakeSettingsNotices().empty()) << "checked once";
  }
}

// Every kind of value the program keeps, as Qt writes it: the next start reads it back as it is.
TEST(ZTSettings, WhatQtWroteForTheProgramReadsBackAsItIs) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
  const std::string path = folder / "ZentiqTest/ZentiqTest.conf";
  const QDateTime checked = QDateTime::currentDateTime();
  const QString promotion = QStringLiteral(R"({"class":"ZTPromotion","title":"Été, \"50%\"; off=now","version":"1.0"})");
  {
    QSettings written(QString::fromStdString(path), QSettings::IniFormat);
    written.setValue("InstallVer", "1.0");
    written.setValue("InstallDate", "2024-05-01");
    written.setValue("LastPicturesSelectedFolder", QUrl::fromLocalFile("/home/a b/vidéos, 2024").toString());
    written.setValue("UpdateDateAuto", checked);
    written.setValue("AppleLanguages", QStringList{"fr-FR", "en"});
    written.setValue("kCoreMLCurrDevice", 100);
    written.setValue("FirstChangeModelTipDisplayed", true);
    written.setValue("LastUsedModel", 2);
    written.setValue("PromotionLocalFile", promotion);
    written.setValue("Group/Name", "@at the start\ttab");
    written.sync();
  }
  EXPECT_EQ(ZTSettingsTextFault(TempFolder::Read(path), ZTSettingsFileKind::Application), "") << TempFolder::Read(path);
  ZTSettings settings;
  EXPECT_TRUE(ZTTakeSettingsNotices().empty());
  EXPECT_EQ(settings.value("UpdateDateAuto").toDateTime(), checked);
  EXPECT_EQ(settings.value("AppleLanguages").toStringList(), QStringList({"fr-FR", "en"}));
  EXPECT_EQ(settings.value("PromotionLocalFile").toString(), promotion);
  EXPECT_EQ(settings.value("Group/Name").toString(), "@at the start\ttab");
  for (const auto& entry : std::filesystem::directory_iterator(folder / "ZentiqTest"))
    EXPECT_EQ(entry.path().filename(), "ZentiqTest.conf");

  // What Qt's own file dialog writes in its file: beside the application's, not in the folder
  // every Qt program of the account shares, which holds nothing else.
  {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QString::fromStdString(folder.Path()));
    dialog.setHistory({QString::fromStdString(folder.Path()), QStringLiteral("/tmp/a, b; c")});
  }
  const QString qtFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  EXPECT_EQ(qtFile.toStdString(), folder / "ZentiqTest/QtProject.conf");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    entries.push_back(std::filesystem::relative(entry.path(), folder.Path()).string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"ZentiqTest", "ZentiqTest/QtProject.conf", "ZentiqTest/ZentiqTest.conf"}));
  const std::string qtText = TempFolder::Read(qtFile.toStdString());
  ASSERT_NE(qtText.find("[FileDialog]"), std::string::npos) << qtText;
  EXPECT_EQ(ZTSettingsTextFault(qtText, ZTSettingsFileKind::Qt), "") << qtText;
  EXPECT_NE(ZTSettingsTextFault(qtText, ZTSettingsFileKind::Application), "") << "the dialog's file is no preferences file";
}

// Qt's own file beside the preferences, which its file dialog opens by itself, is checked the
// same way, and named as what it is for.
TEST(ZTSettings, QtsOwnFileIsCheckedBeforeAFileDialogReadsIt) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
  std::filesystem::create_directories(folder / "ZentiqTest");
  const std::string path = folder / "ZentiqTest/QtProject.conf";
  const std::string target = folder.Write("passwd", "root:x:0:0:root:/root:/bin/sh\n");
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  ZTCheckQtSettingsFile();
  std::vector<StoreNotice> notices = ZTTakeSettingsNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].what, "The file dialog's history");
  EXPECT_EQ(notices[0].reason, "it is a link, not a file");
  EXPECT_EQ(notices[0].keptPath.rfind(path + ".unreadable-", 0), 0u) << notices[0].keptPath;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_EQ(TempFolder::Read(target), "root:x:0:0:root:/root:/bin/sh\n");
  ZTCheckQtSettingsFile();
  EXPECT_TRUE(ZTTakeSettingsNotices().empty()) << "checked once";
}

TEST(ZTSettings, ASoundFileIsReadAsItIs) {
  TempFolder folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
  const std::string path = folder.Write("ZentiqTest/ZentiqTest.conf", "[General]\nInstallVer=1.0\nLastPicturesSelectedFolder=file:///home\n");
  EXPECT_EQ(ZTSettings().value("InstallVer").toString(), "1.0");
  EXPECT_TRUE(ZTTakeSettingsNotices().empty());
  EXPECT_FALSE(std::filesystem::exists(path + ".unreadable-"));
  for (const auto& entry : std::filesystem::directory_iterator(folder / "ZentiqTest"))
    EXPECT_EQ(entry.path().filename(), "ZentiqTest.conf");
}

namespace {

// A header state as Qt's own list header saves it: 4 columns, nothing moved or hidden.
QByteArray FourColumnHeaderState() {
  QStandardItemModel model(0, 4);
  QTreeView view;
  view.setModel(&model);
  return view.header()->saveState();
}

// The state with one field (a big-endian 32-bit number at offset) replaced.
QByteArray Patched(QByteArray state, int offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) state[offset + i] = static_cast<char>(value >> (8 * (3 - i)));
  return state;
}

QStringList Places(int count) {
  QStringList places;
  for (int i = 0; i < count; ++i) places.push_back(QStringLiteral("file:///tmp/place%1").arg(i));
  return places;
}

}  // namespace

// Qt's reader takes every value of these files; its dialog then allocates for, and fills its
// widgets with, whatever counts they declare. The dialog's own values are judged first: what the
// dialog itself saves (in either of its forms) is kept, what it could not live with is moved aside.
TEST(ZTSettings, TheFileDialogsOwnValuesAreJudgedBeforeItRestoresThem) {
  const QByteArray header = FourColumnHeaderState();
  // The section count, then the one section item that stands for all four and its count.
  ASSERT_EQ(header.size(), 139);
  constexpr int kSectionCount = 41;
  constexpr int kItemCount = 74;
  constexpr int kFirstItemSections = 82;
  ASSERT_EQ(Patched(header, kSectionCount, 4), header);
  ASSERT_EQ(Patched(header, kItemCount, 4), header);
  QByteArray oldState;
  {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setHistory({QStringLiteral("/tmp"), QStringLiteral("/home/a, b")});
    oldState = dialog.saveState();
  }
  const struct Case {
    const char* name;
    std::function<void(QSettings&)> fill;
    const char* fault;  // empty: kept
    // The file as it stands on disk, in place of what fill writes: QSettings writes a list that
    // long by growing one buffer, a copy per entry under AddressSanitizer, for many minutes.
    std::string text = {};
  } cases[] = {
      {"what the dialog saves", [&](QSettings& s) {
         s.setValue("FileDialog/treeViewHeader", header);
         s.setValue("FileDialog/shortcuts", QStringList{"file:", "file:///home/user"});
         s.setValue("FileDialog/history", Places(300));
         s.setValue("FileDialog/lastVisited", "file:///tmp");
       }, ""},
      {"the whole state older versions saved", [&](QSettings& s) { s.setValue("Qt/filedialog", oldState); }, ""},
      {"2^31-1 columns", [&](QSettings& s) {
         s.setValue("FileDialog/treeViewHeader", Patched(Patched(header, kSectionCount, 0x7fffffff), kFirstItemSections, 0x7fffffff));
       }, "declares more columns than a file list has"},
      {"4 columns, one section item standing for 2^31-1", [&](QSettings& s) {
         s.setValue("FileDialog/treeViewHeader", Patched(header, kFirstItemSections, 0x7fffffff));
       }, "declares more columns than a file list has"},
      {"a header state cut short", [&](QSettings& s) {
         s.setValue("FileDialog/treeViewHeader", header.left(60));
       }, "header state is not one"},
      {"300,000 sidebar places", [](QSettings&) {}, "\"FileDialog/shortcuts\" holds 300000 entries (at most 300)",
       "[FileDialog]\nshortcuts=" + Places(300000).join(QStringLiteral(", ")).toStdString() + "\n"},
      {"301 history entries", [&](QSettings& s) { s.setValue("FileDialog/history", Places(301)); },
       "\"FileDialog/history\" holds 301 entries"},
      {"a place that is no URL", [&](QSettings& s) { s.setValue("FileDialog/shortcuts", QStringList{"http://[::1"}); },
       "\"FileDialog/shortcuts\" holds an entry that is not a place"},
      {"an old state with a header of 2^31-1 columns", [&](QSettings& s) {
         QByteArray hostile = oldState;
         const qsizetype at = hostile.indexOf(header.left(12));
         ASSERT_GT(at, 0);
         hostile.replace(at + kFirstItemSections, 4, QByteArray("\x7f\xff\xff\xff", 4));
         s.setValue("Qt/filedialog", hostile);
       }, "declares more columns than a file list has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder / "QtProject.conf";
    if (!c.text.empty()) {
      folder.Write("QtProject.conf", c.text);
    } else {
      QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
      c.fill(settings);
    }
    const std::string written = TempFolder::Read(path);
    std::optional<StoreNotice> notice = ZTCheckSettingsFile(path, ZTSettingsFileKind::Qt);
    if (std::string(c.fault).empty()) {
      EXPECT_FALSE(notice) << (notice ? notice->reason : "");
      EXPECT_EQ(TempFolder::Read(path), written);
      continue;
    }
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->reason.find(c.fault), std::string::npos) << notice->reason;
    EXPECT_EQ(notice->what, "The file dialog's history");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(TempFolder::Read(notice->keptPath), written) << "kept as it was";
  }
}
