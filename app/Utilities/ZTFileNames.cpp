/*
 * Converts paths between the raw bytes of the file system and QString without losing bytes that
 * are not UTF-8. Such a byte becomes one code unit in U+DC80..U+DCFF, and ZTPathBytes() turns it
 * back, so the system calls get the exact name. Names that Qt decoded by itself have already lost
 * those bytes to U+FFFD; ZTPathsOnDisk() looks for them again by searching the folders for entries
 * that decode to the same text.
 */
#include "Utilities/ZTFileNames.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "fs/NameBytes.h"

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;  // a kept byte b (0x80..0xFF) is U+DC00 + b
constexpr char16_t kReplacement = 0xFFFD;

// These are low surrogates, which well-formed UTF-16 has only as the second half of a pair, so one
// standing alone cannot be a character.
bool IsKeptByte(char16_t unit) { return unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF; }

void AppendUtf8(QByteArray& out, char32_t point) {
  if (point < 0x80) {
    out += char(point);
  } else if (point < 0x800) {
    out += char(0xC0 | (point >> 6));
    out += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += char(0xE0 | (point >> 12));
    out += char(0x80 | ((point >> 6) & 0x3F));
    out += char(0x80 | (point & 0x3F));
  } else {
    out += char(0xF0 | (point >> 18));
    out += char(0x80 | ((point >> 12) & 0x3F));
    out += char(0x80 | ((point >> 6) & 0x3F));
    out += char(0x80 | (point & 0x3F));
  }
}

// At most this many paths stand for one name from the dialog: each unreadable component may match
// several entries, and the choices multiply.
constexpr qsizetype kMaxLookAlikes = 64;

}  // namespace

QString ZTPathFromBytes(const char* bytes, qsizetype size) {
  if (names::IsUtf8(bytes, static_cast<size_t>(size))) return QString::fromUtf8(bytes, size);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  QString path;
  path.reserve(size);
  for (qsizetype i = 0; i < size;) {
    char32_t point = 0;
    const int length = names::Utf8SequenceAt(data, static_cast<size_t>(size), static_cast<size_t>(i), &point);
    if (length == 0) {
      // Moves on by a single byte, so the text after a bad byte is still decoded: "caf" and byte
      // 0xE9 become "caf" and U+DCE9.
      path += QChar(char16_t(kKeptByteBase + data[i]));
      ++i;
      continue;
    }
    const char32_t units[] = {point};
    path += QString::fromUcs4(units, 1);
    i += length;
  }
  return path;
}

QByteArray ZTPathBytes(const QString& path) {
  QByteArray bytes;
  bytes.reserve(path.size());
  const qsizetype size = path.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = path.at(i).unicode();
    // Pairs are tested before kept bytes, since a real second half may lie in the same range:
    // U+1F480 is D83D DC80, and its DC80 must not come out as byte 0x80.
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, path.at(i + 1).unicode()));
      ++i;
    } else if (IsKeptByte(unit)) {
      bytes += char(unit - kKeptByteBase);
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(bytes, kReplacement);  // a lone surrogate no name decoded to
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

std::string ZTPathStdString(const QString& path) {
  const QByteArray bytes = ZTPathBytes(path);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString ZTShownPath(const QString& path) {
  QString shown = path;
  for (QChar& c : shown)
    if (IsKeptByte(c.unicode())) c = QChar(kReplacement);
  return shown;
}

// stat() follows links, so a link to nothing does not exist here. isFolder may be null and is left
// untouched when the answer is false.
bool ZTPathExists(const QString& path, bool* isFolder) {
  struct stat info {};
  if (path.isEmpty() || ::stat(ZTPathBytes(path).constData(), &info) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(info.st_mode);
  return true;
}

QUrl ZTLocalFileUrl(const QString& path) {
  // Encodes the bytes themselves, so byte 0xE9 becomes %E9 and ZTPathOfLocalFileUrl() gets it
  // back.
  return QUrl::fromEncoded("file://" + ZTPathBytes(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString ZTPathOfLocalFileUrl(const QUrl& url) {
  if (!url.isLocalFile()) return QString();
  return ZTPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool ZTMakeFolders(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(ZTPathStdString(path), error);
  bool isFolder = false;
  // The disk decides, not the error code: a folder already there is a success, a file in its place
  // is not.
  return ZTPathExists(path, &isFolder) && isFolder;
}

QStringList ZTPathsOnDisk(const QString& fromQt) {
  if (!fromQt.contains(QChar(kReplacement)) || ZTPathExists(fromQt)) return {fromQt};
  const QStringList components = fromQt.split(QLatin1Char('/'));
  QList<QByteArray> prefixes = {components.front().toUtf8()};
  for (qsizetype c = 1; c < components.size(); ++c) {
    const QString& component = components.at(c);
    QList<QByteArray> next;
    for (const QByteArray& prefix : prefixes) {
      if (!component.contains(QChar(kReplacement))) {
        next << prefix + '/' + ZTPathBytes(component);
        continue;
      }
      // An absolute path splits into an empty first component, so an empty prefix means the root.
      const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(prefix.isEmpty() ? "/" : prefix.constData()),
                                                       &::closedir);
      if (!folder) continue;
      while (const dirent* entry = ::readdir(folder.get())) {
        if (next.size() >= kMaxLookAlikes) break;
        // Several entries can match: in UTF-8, stray bytes 0xE8 and 0xE9 both decode to U+FFFD, so
        // one name may become two paths.
        if (QFile::decodeName(entry->d_name) == component) next << prefix + '/' + entry->d_name;
      }
    }
    prefixes = std::move(next);
    if (prefixes.isEmpty()) return {fromQt};
  }
  QStringList paths;
  for (const QByteArray& prefix : prefixes) paths << ZTPathFromBytes(prefix);
  return paths;
}

QStringList ZTPathsOnDisk(const QStringList& fromQt) {
  QStringList paths;
  // Two look-alike names in one selection expand to the same files, which are listed once.
  for (const QString& path : fromQt)
    for (const QString& found : ZTPathsOnDisk(path))
      if (!paths.contains(found)) paths << found;
  return paths;
}
