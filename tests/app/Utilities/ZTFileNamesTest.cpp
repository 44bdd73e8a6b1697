#include "Utilities/ZTFileNames.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fs/NameBytes.h"
#include "support/TempFolder.h"

namespace {

QByteArray Bytes(const char* text) { return QByteArray(text); }

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

}  // namespace

// Every name keeps its bytes from bytes to text and back, UTF-8 or not, and a name that is UTF-8
// is the text Qt makes of it. What is shown has U+FFFD where a byte is not UTF-8.
TEST(ZTFileNamesTest, EveryNameKeepsItsBytes) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString shown;
  };
  const Case cases[] = {
      {"ASCII", Bytes("/media/clip.mp4"), QStringLiteral("/media/clip.mp4")},
      {"UTF-8 of two, three and four bytes", Bytes("/m\xc3\xa9t\xe2\x82\xac\xf0\x9f\x8e\xac"),
       QString::fromUtf8("/m\xc3\xa9t\xe2\x82\xac\xf0\x9f\x8e\xac")},
      {"Latin-1", Bytes("/media/\xe9t\xe9 latin1.mp4"), QString::fromUtf8("/media/\xef\xbf\xbdt\xef\xbf\xbd latin1.mp4")},
      {"a real U+FFFD beside a stray byte", Bytes("\xef\xbf\xbd\xff"), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd")},
      {"an overlong slash", Bytes("a\xc0\xaf" "b"), QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd" "b")},
      {"a surrogate's own UTF-8 form", Bytes("\xed\xb3\xa9"), QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")},
      {"a sequence cut at the end", Bytes("clip\xe2\x82"), QString::fromUtf8("clip\xef\xbf\xbd\xef\xbf\xbd")},
      {"a point past U+10FFFF", Bytes("\xf4\x90\x80\x80"),
       QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = ZTPathFromBytes(c.bytes);
    EXPECT_EQ(ZTPathBytes(path), c.bytes);
    EXPECT_EQ(ZTPathStdString(path), c.bytes.toStdString());
    EXPECT_EQ(ZTShownPath(path), c.shown);
    if (names::IsUtf8(c.bytes.constData(), size_t(c.bytes.size()))) {
      EXPECT_EQ(path, QFile::decodeName(c.bytes));
    } else {
      EXPECT_NE(ZTPathBytes(QFile::decodeName(c.bytes)), c.bytes) << "Qt's own form lost no byte";
    }
    // A URL as a file manager hands it over, and back.
    const QByteArray absolute = c.bytes.startsWith('/') ? c.bytes : '/' + c.bytes;
    EXPECT_EQ(ZTPathBytes(ZTPathOfLocalFileUrl(ZTLocalFileUrl(ZTPathFromBytes(absolute)))), absolute);
  }
}

// A file manager's URL of a name that is not UTF-8 is the bytes percent-encoded.
TEST(ZTFileNamesTest, AFileManagersUrlGivesTheNamesBytes) {
  EXPECT_EQ(ZTPathBytes(ZTPathOfLocalFileUrl(QUrl(QStringLiteral("file:///media/%E9t%E9%20latin1.mp4")))),
            Bytes("/media/\xe9t\xe9 latin1.mp4"));
  EXPECT_TRUE(ZTPathOfLocalFileUrl(QUrl(QStringLiteral("https://example.org/a.mp4"))).isEmpty());
}

// What Qt's dialog returns for a name that is not UTF-8 (U+FFFD in place of each such byte) is
// found on disk, in a folder of such a name too; names that look the same are all found, a name
// that is there as given is itself, and one that is nowhere stays as given.
TEST(ZTFileNamesTest, ANameFromQtsDialogIsFoundOnDisk) {
  TempFolder folder;
  const std::string root = folder.Path();
  ASSERT_EQ(::mkdir((root + "/dossier \xe8").c_str(), 0700), 0);
  Touch(root + "/dossier \xe8/\xe9t\xe9 latin1.mp4");
  Touch(root + "/dossier \xe8/\xe8t\xe8 latin1.mp4");
  Touch(root + "/dossier \xe8/plain.mp4");
  Touch(root + "/\xef\xbf\xbd real.mp4");
  const QString shownRoot = QFile::decodeName(QByteArray::fromStdString(root));
  auto onDisk = [](const QStringList& paths) {
    QList<QByteArray> bytes;
    for (const QString& path : paths) bytes << ZTPathBytes(path);
    std::sort(bytes.begin(), bytes.end());
    return bytes;
  };
  const QByteArray base = QByteArray::fromStdString(root);
  EXPECT_EQ(onDisk(ZTPathsOnDisk(QFile::decodeName(base + "/dossier \xe8"))), QList<QByteArray>{base + "/dossier \xe8"});
  EXPECT_EQ(onDisk(ZTPathsOnDisk(QFile::decodeName(base + "/dossier \xe8/plain.mp4"))),
            QList<QByteArray>{base + "/dossier \xe8/plain.mp4"});
  EXPECT_EQ(onDisk(ZTPathsOnDisk(QFile::decodeName(base + "/dossier \xe8/\xe9t\xe9 latin1.mp4"))),
            (QList<QByteArray>{base + "/dossier \xe8/\xe8t\xe8 latin1.mp4", base + "/dossier \xe8/\xe9t\xe9 latin1.mp4"}));
  EXPECT_EQ(onDisk(ZTPathsOnDisk(shownRoot + QString::fromUtf8("/\xef\xbf\xbd real.mp4"))),
            QList<QByteArray>{base + "/\xef\xbf\xbd real.mp4"});
  const QString nowhere = shownRoot + QString::fromUtf8("/\xef\xbf\xbd absent.mp4");
  EXPECT_EQ(ZTPathsOnDisk(nowhere), QStringList{nowhere});
  // A list keeps its order and names each file once.
  const QString plain = QFile::decodeName(base + "/dossier \xe8/plain.mp4");
  EXPECT_EQ(ZTPathsOnDisk(QStringList{plain, plain}).size(), 1);

  bool isFolder = false;
  EXPECT_TRUE(ZTPathExists(ZTPathFromBytes(base + "/dossier \xe8"), &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_FALSE(ZTPathExists(QFile::decodeName(base + "/dossier \xe8")));
  EXPECT_TRUE(ZTMakeFolders(ZTPathFromBytes(base + "/dossier \xe8/new \xff/deeper")));
  EXPECT_TRUE(ZTPathExists(ZTPathFromBytes(base + "/dossier \xe8/new \xff/deeper"), &isFolder));
}
