#include "Utilities/ZTSettings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// ---- the text ----------------------------------------------------------------------------------

// The keys the program writes in each file, with their section ("Group/key"; none for
// [General]). A file that holds keys, none of them these, is no settings file of that kind.
const std::set<std::string>& KnownKeys(ZTSettingsFileKind kind) {
  static const std::set<std::string> application = {
      "InstallVer",       "InstallDate",        "LastPicturesSelectedFolder",   "UpdateDateAuto",
      "AppleLanguages",   "kCoreMLCurrDevice",  "PromotionLocalFile",           "FirstChangeModelTipDisplayed",
      "LastUsedModel",    "UpdateInfoURL",
  };
  // What QFileDialog saves (and the state key older Qt versions kept).
  static const std::set<std::string> qt = {
      "FileDialog/history",  "FileDialog/lastVisited",    "FileDialog/qtVersion", "FileDialog/shortcuts",
      "FileDialog/sidebarWidth", "FileDialog/treeViewHeader", "FileDialog/viewMode", "Qt/filedialog",
  };
  return kind == ZTSettingsFileKind::Qt ? qt : application;
}

const char* const kDamaged = "the file is damaged or incomplete";

// Valid UTF-8 with no control characters but the tab: what Qt writes is printable text, every
// other character escaped.
bool IsPrintableUtf8(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t') || lead == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if ((lead & 0xe0) == 0xc0) {
      length = 2;
      code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > line.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(line[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '\\' || c == '%';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A key as Qt's writer escapes it ("\" for "/", "%XX" and "%UXXXX" for other characters) read
// back; nothing when it is not in that form.
std::optional<std::string> UnescapedKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::string result;
  for (size_t i = 0; i < key.size();) {
    const char c = key[i];
    if (!IsKeyCharacter(c)) return std::nullopt;
    if (c == '\\') {
      result += '/';
      ++i;
    } else if (c == '%') {
      const bool wide = i + 1 < key.size() && key[i + 1] == 'U';
      const size_t first = i + (wide ? 2 : 1);
      const size_t digits = wide ? 4 : 2;
      if (first + digits > key.size()) return std::nullopt;
      uint32_t code = 0;
      for (size_t k = 0; k < digits; ++k) {
        const int digit = HexValue(key[first + k]);
        if (digit < 0) return std::nullopt;
        code = code * 16 + static_cast<uint32_t>(digit);
      }
      // Only the known keys are compared, all of them ASCII: any other character stands as "?".
      result += code < 0x80 ? static_cast<char>(code) : '?';
      i = first + digits;
    } else {
      result += c;
      ++i;
    }
  }
  return result;
}

// A value as Qt's reader takes it apart: its elements (more than one for a list), each with the
// escapes resolved and the quotes removed, as code points. Nothing when the text is not in the
// form Qt's writer gives a value: an escape it never writes, an open quote (the reader would go
// on into the next lines), or a ';' outside quotes (the reader would cut the value there).
std::optional<std::vector<std::u32string>> ValueElements(std::string_view value) {
  std::vector<std::u32string> elements(1);
  bool quoted = false;
  bool skipSpaces = true;  // the reader skips the blanks that start a value or follow a ',' or '"'
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (skipSpaces && (c == ' ' || c == '\t')) {
      ++i;
      continue;
    }
    skipSpaces = false;
    if (c == '\\') {
      if (++i >= value.size()) return std::nullopt;
      const char escape = value[i++];
      static const std::pair<char, char32_t> kPlain[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                         {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                                         {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
      bool plain = false;
      for (const auto& [name, code] : kPlain) {
        if (escape == name) {
          elements.back() += code;
          plain = true;
          break;
        }
      }
      if (plain) continue;
      const bool hex = escape == 'x';
      if (!hex && (escape < '0' || escape > '7')) return std::nullopt;
      uint32_t code = hex ? 0 : static_cast<uint32_t>(escape - '0');
      size_t digits = hex ? 0 : 1;
      // The writer escapes one character with at most 4 hex digits (or "\0"); longer runs it
      // never writes, and their value could pass any bound.
      while (i < value.size() && digits < 5) {
        const int digit = hex ? HexValue(value[i]) : (value[i] >= '0' && value[i] <= '7' ? value[i] - '0' : -1);
        if (digit < 0) break;
        code = code * (hex ? 16 : 8) + static_cast<uint32_t>(digit);
        ++digits;
        ++i;
      }
      if ((hex && (digits == 0 || digits > 4)) || (!hex && digits > 3)) return std::nullopt;
      elements.back() += static_cast<char32_t>(code);
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      skipSpaces = !quoted;
      ++i;
      continue;
    }
    if (!quoted && c == ';') return std::nullopt;
    if (!quoted && c == ',') {
      elements.emplace_back();
      skipSpaces = true;
      ++i;
      continue;
    }
    // The text is valid UTF-8: one code point.
    const auto lead = static_cast<unsigned char>(c);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1f) : length == 3 ? (lead & 0x0f) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(value[i + k]) & 0x3f);
    elements.back() += static_cast<char32_t>(code);
    i += length;
  }
  if (quoted) return std::nullopt;
  return elements;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

bool StartsWith(const std::u32string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i)
    if (i >= text.size() || text[i] != static_cast<char32_t>(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// Empty when Qt's reader turns the element into a value without decoding a stream of its own
// (a text, a byte array, a date and time); otherwise why not. Qt decodes "@Variant(...)" and
// "@DateTime(...)" as a QDataStream holding any QVariant, lists in lists without a bound: the
// program writes no "@Variant", and its dates and times are exactly a QDateTime.
std::string ElementFault(std::u32string element) {
  // The reader drops the blanks that end an unquoted element; dropping them from any element
  // only judges more strictly.
  while (!element.empty() && (element.back() == U' ' || element.back() == U'\t')) element.pop_back();
  if (element.empty() || element[0] != U'@') return std::string();
  if (StartsWith(element, "@Variant(")) return "a value of a type Zentiq never writes";
  // Without its closing parenthesis the reader keeps the text as it is.
  if (!StartsWith(element, "@DateTime(") || element.back() != U')') return std::string();
  const std::u32string payload = element.substr(10, element.size() - 11);
  // The stream of a QVariant: its type (quint32, QMetaType::QDateTime is 16), a null flag, the
  // date, the time and the time zone: a few dozen bytes.
  constexpr size_t kMaxDateTimeBytes = 256;
  static const char32_t kDateTimeType[] = {0, 0, 0, 16};
  bool sound = payload.size() >= 5 && payload.size() <= kMaxDateTimeBytes;
  for (size_t i = 0; sound && i < 4; ++i) sound = payload[i] == kDateTimeType[i];
  for (size_t i = 0; sound && i < payload.size(); ++i) sound = payload[i] <= 0xff;
  return sound ? std::string() : "a date that is not one";
}

// ---- the file dialog's values -------------------------------------------------------------------

// Qt's file dialog restores what it saved without bounds: a header state's section counts size
// its allocations, and every sidebar place and history entry becomes an item. Its detail view has
// 4 columns; the dialog keeps a few dozen places and entries.
constexpr uint32_t kMaxHeaderSections = 64;
constexpr uint32_t kMaxDialogUrls = 300;
constexpr int kMaxDialogUrlBytes = 8192;
constexpr int kMaxHeaderSectionSize = 1 << 20;

// A QDataStream's bytes in its default (big-endian) order, read with bounds: a read past the end
// or a count above its bound leaves it failed.
class StreamReader {
 public:
  explicit StreamReader(const QByteArray& bytes) : data_(bytes) {}
  bool Ok() const { return ok_; }
  size_t Left() const { return ok_ ? static_cast<size_t>(data_.size()) - at_ : 0; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(data_[static_cast<qsizetype>(at_++)]);
    return value;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Skip(size_t bytes) {
    if (Need(bytes)) at_ += bytes;
  }
  // A container's count, at most max (the large-count form Qt writes for 2^32-2 and more is
  // never within a bound).
  uint32_t Count(uint32_t max) {
    const uint32_t count = U32();
    if (count > max) ok_ = false;
    return ok_ ? count : 0;
  }
  // A QByteArray (or a QUrl, which streams as its encoded bytes); null is 0xffffffff.
  QByteArray Bytes(uint32_t max) {
    const uint32_t length = U32();
    if (!ok_ || length == 0xffffffffu) return QByteArray();
    if (length > max || !Need(length)) {
      ok_ = false;
      return QByteArray();
    }
    QByteArray bytes = data_.mid(static_cast<qsizetype>(at_), static_cast<qsizetype>(length));
    at_ += length;
    return bytes;
  }
  // A QString: its UTF-16 bytes.
  QString String(uint32_t maxBytes) {
    const uint32_t length = U32();
    if (!ok_ || length == 0xffffffffu) return QString();
    if (length > maxBytes || length % 2 != 0 || !Need(length)) {
      ok_ = false;
      return QString();
    }
    QString text;
    text.reserve(static_cast<qsizetype>(length / 2));
    for (uint32_t i = 0; i < length; i += 2) {
      const auto high = static_cast<unsigned char>(data_[static_cast<qsizetype>(at_ + i)]);
      const auto low = static_cast<unsigned char>(data_[static_cast<qsizetype>(at_ + i + 1)]);
      text += QChar(static_cast<char16_t>((high << 8) | low));
    }
    at_ += length;
    return text;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(size_t bytes) {
    if (ok_ && static_cast<size_t>(data_.size()) - at_ < bytes) ok_ = false;
    return ok_;
  }
  const QByteArray& data_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Empty when the header state (QHeaderView::saveState's) is one of a header of a sane number of
// sections; otherwise why not. An empty state is none at all.
std::string HeaderStateFault(const QByteArray& state) {
  if (state.isEmpty()) return std::string();
  const std::string broken = StoreFormFault("the file list's header state is not one");
  const std::string tooMany = StoreFormFault("the file list's header state declares more columns than a file list has");
  StreamReader in(state);
  // The marker, the version, orientation, sort order and section, whether the sort shows.
  if (in.U32() != 0xffu || in.I32() != 0) return broken;
  in.Skip(12 + 1);
  // Visual and logical orders, hidden sections (a bit array), their sizes (a hash of int pairs).
  for (int list = 0; list < 2; ++list) {
    const uint32_t count = in.Count(kMaxHeaderSections);
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
      const int32_t index = in.I32();
      if (index < 0 || static_cast<uint32_t>(index) >= kMaxHeaderSections) in.Fail();
    }
  }
  in.Skip((in.Count(kMaxHeaderSections) + 7) / 8);
  in.Skip(size_t{8} * in.Count(kMaxHeaderSections));
  // The whole length, then the section count.
  const int32_t length = in.I32();
  const uint32_t sections = in.U32();
  if (!in.Ok()) return broken;
  if (sections > kMaxHeaderSections) return tooMany;
  if (length < 0) return broken;
  // Five flags, six numbers, then the sections, each a size, how many sections it stands for,
  // and a resize mode: those counts, not the section count, size what Qt makes.
  in.Skip(5 + 24);
  const uint32_t items = in.U32();
  if (in.Ok() && items > kMaxHeaderSections) return tooMany;
  uint64_t covered = 0;
  for (uint32_t i = 0; i < items && in.Ok(); ++i) {
    const int32_t size = in.I32();
    const int32_t count = in.I32();
    in.Skip(4);
    if (size < 0 || size > kMaxHeaderSectionSize || count < 0) in.Fail();
    covered += static_cast<uint32_t>(count);
  }
  if (!in.Ok()) return broken;
  if (covered != sections) return covered > kMaxHeaderSections ? tooMany : broken;
  // A few trailing numbers and flags.
  if (in.Left() > 64) return broken;
  return std::string();
}

// Empty when every entry is a URL of sane length and there are not too many; otherwise why not.
std::string UrlListFault(const QStringList& urls, const std::string& key) {
  if (static_cast<uint64_t>(urls.size()) > kMaxDialogUrls)
    return StoreFormFault("\"" + key + "\" holds " + std::to_string(urls.size()) + " entries (at most " +
                          std::to_string(kMaxDialogUrls) + ")");
  for (const QString& url : urls) {
    if (url.size() > kMaxDialogUrlBytes || (!url.isEmpty() && !QUrl(url).isValid()))
      return StoreFormFault("\"" + key + "\" holds an entry that is not a place");
  }
  return std::string();
}

// The state older Qt versions saved whole (QFileDialog::saveState), which this one still restores
// from when there is no [FileDialog]: a splitter state, the places, the history, the folder, a
// header state and the view mode.
std::string OldDialogStateFault(const QByteArray& state) {
  if (state.isEmpty()) return std::string();
  const std::string broken = StoreFormFault("\"Qt/filedialog\" holds a file dialog state that is not one");
  StreamReader in(state);
  constexpr int32_t kMagic = 0xbe;
  if (in.I32() != kMagic) return broken;
  in.Skip(4);  // version
  const QByteArray splitter = in.Bytes(1024);
  if (!splitter.isEmpty()) {
    StreamReader split(splitter);
    split.Skip(8);  // marker and version
    split.Skip(size_t{4} * split.Count(kMaxHeaderSections));
    if (!split.Ok()) return broken;
  }
  QStringList places;
  for (uint32_t i = 0, count = in.Count(kMaxDialogUrls); i < count && in.Ok(); ++i)
    places.push_back(QString::fromUtf8(in.Bytes(kMaxDialogUrlBytes)));
  QStringList history;
  for (uint32_t i = 0, count = in.Count(kMaxDialogUrls); i < count && in.Ok(); ++i)
    history.push_back(in.String(2 * kMaxDialogUrlBytes));
  const QString folder = QString::fromUtf8(in.Bytes(kMaxDialogUrlBytes));
  const QByteArray header = in.Bytes(4096);
  in.Skip(4);  // view mode
  if (!in.Ok()) return broken;
  for (const std::string& fault : {UrlListFault(places, "Qt/filedialog"), UrlListFault(history, "Qt/filedialog"),
                                   UrlListFault({folder}, "Qt/filedialog"), HeaderStateFault(header)}) {
    if (!fault.empty()) return fault;
  }
  return std::string();
}

// The file dialog's own values as it reads them; empty when it may restore them.
std::string FileDialogValuesFault(QSettings& settings) {
  const QVariant header = settings.value(QStringLiteral("FileDialog/treeViewHeader"));
  if (std::string fault = HeaderStateFault(header.toByteArray()); !fault.empty()) return fault;
  static const char* const kUrlLists[] = {"FileDialog/shortcuts", "FileDialog/history", "FileDialog/lastVisited"};
  for (const char* key : kUrlLists) {
    if (std::string fault = UrlListFault(settings.value(QLatin1String(key)).toStringList(), key); !fault.empty())
      return fault;
  }
  return OldDialogStateFault(settings.value(QStringLiteral("Qt/filedialog")).toByteArray());
}

// ---- the file ----------------------------------------------------------------------------------

// The text of a regular file of at most kZTMaxSettingsFileBytes; nothing (error in errno) when it
// cannot be read whole.
std::optional<std::string> ReadSettingsText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st;
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               static_cast<uint64_t>(st.st_size) <= kZTMaxSettingsFileBytes;
  if (whole) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    // A file that shrank meanwhile is judged by what it held.
    text.resize(done);
  }
  const int error = errno;
  ::close(fd);
  if (!whole) {
    errno = error;
    return std::nullopt;
  }
  return text;
}

// Why QSettings must not open what is at path; empty when it may.
std::string SettingsFileFault(const std::string& path, ZTSettingsFileKind kind) {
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
  const std::optional<std::string> text = ReadSettingsText(path);
  if (!text) return errno == EACCES || errno == EPERM ? "Zentiq may not read it" : kDamaged;
  if (std::string fault = ZTSettingsTextFault(*text, kind); !fault.empty()) return fault;
  // Its own reader has the last word. It parses a section's keys only when one is asked for, and
  // finds some faults only then: every key is asked for here. The parsed copy it caches is
  // dropped by the next open, as the file is then gone or changed.
  QSettings probe(QString::fromStdString(path), QSettings::IniFormat);
  probe.allKeys();
  if (probe.status() == QSettings::FormatError) return kDamaged;
  if (probe.status() == QSettings::AccessError) return "Zentiq may not read it";
  if (kind == ZTSettingsFileKind::Qt) return FileDialogValuesFault(probe);
  return std::string();
}

QString ConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Checks the file at path once per run; the path to use instead when it could not be moved (an
// empty text: none at all, values in memory only). Needs g_mutex.
std::optional<QString> CheckOnceLocked(const std::string& path, ZTSettingsFileKind kind) {
  if (g_checked.insert(path).second) {
    if (std::optional<StoreNotice> notice = ZTCheckSettingsFile(path, kind)) {
      // Not moved: this run reads and writes elsewhere, and what is there stays as it is.
      if (notice->keptPath.empty() && !notice->moveError.empty()) {
        if (!g_substituteFolder) g_substituteFolder = std::make_unique<QTemporaryDir>();
        const QString name = QString::fromStdString(path.substr(path.find_last_of('/') + 1));
        g_substitutes[path] = g_substituteFolder->isValid() ? g_substituteFolder->filePath(name) : QString();
      }
      g_notices.push_back(std::move(*notice));
    }
  }
  auto substitute = g_substitutes.find(path);
  if (substitute == g_substitutes.end()) return std::nullopt;
  return substitute->second;
}

// The folder of the application's own settings file.
QString SettingsFolder() {
  return ConfigFolder() + QLatin1Char('/') + NameOr(QCoreApplication::organizationName(), "Zentiq");
}

void CheckQtFileLocked() {
  // Qt's file dialog keeps its history in the user scope's QtProject.conf, by default straight in
  // the account's configuration folder, a file every Qt program of the account shares: the user
  // scope is the application's own settings folder instead. Only Qt's own settings are found by
  // scope; the application's file is named by its path and stays where it is.
  const QString folder = SettingsFolder();
  const std::string path = (folder + QStringLiteral("/QtProject.conf")).toStdString();
  const bool first = g_checked.count(path) == 0;
  std::optional<QString> substitute = CheckOnceLocked(path, ZTSettingsFileKind::Qt);
  if (!first) return;
  // A file that could not be moved sends the whole user scope to the private folder. Without a
  // temporary folder there is nowhere else to send Qt; the notice says what is still there.
  const QString scope = substitute && !substitute->isEmpty() ? g_substituteFolder->path() : folder;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, scope);
}

}  // namespace

std::string ZTSettingsTextFault(std::string_view text, ZTSettingsFileKind kind) {
  // Qt skips a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
  const std::set<std::string>& known = KnownKeys(kind);
  std::string section;  // "Group/" inside [Group]
  bool anyKey = false;
  bool anyKnown = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!IsPrintableUtf8(line)) return kDamaged;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';') continue;
    line.remove_prefix(first);
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos || line.find_first_not_of(" \t", close + 1) != std::string_view::npos)
        return kDamaged;
      const std::string_view name = line.substr(1, close - 1);
      // [General] holds the keys of no group; a group named so is written [%General].
      if (EqualsIgnoringCase(name, "general")) {
        section.clear();
        continue;
      }
      if (EqualsIgnoringCase(name, "%general")) {
        section = std::string(name.substr(1)) + "/";
        continue;
      }
      std::optional<std::string> group = UnescapedKey(name);
      if (!group) return kDamaged;
      section = *group + "/";
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return kDamaged;
    std::string_view rawKey = line.substr(0, equals);
    while (!rawKey.empty() && (rawKey.back() == ' ' || rawKey.back() == '\t')) rawKey.remove_suffix(1);
    const std::optional<std::string> key = UnescapedKey(rawKey);
    if (!key) return kDamaged;
    const std::optional<std::vector<std::u32string>> elements = ValueElements(line.substr(equals + 1));
    if (!elements) return kDamaged;
    for (const std::u32string& element : *elements) {
      if (const std::string fault = ElementFault(element); !fault.empty())
        return StoreFormFault("\"" + section + *key + "\" holds " + fault);
    }
    anyKey = true;
    anyKnown = anyKnown || known.count(section + *key) != 0;
  }
  if (anyKey && !anyKnown) return StoreFormFault("none of its settings is one Zentiq keeps there");
  return std::string();
}

std::optional<StoreNotice> ZTCheckSettingsFile(const std::string& path, ZTSettingsFileKind kind) {
  const std::string fault = SettingsFileFault(path, kind);
  if (fault.empty()) return std::nullopt;
  return KeepStoreAside(path, kind == ZTSettingsFileKind::Qt ? "The file dialog's history" : "Your preferences", fault);
}

QString ZTSettingsFilePath() {
  const QString path = SettingsFolder() + QLatin1Char('/') + NameOr(QCoreApplication::applicationName(), "Zentiq") +
                       QStringLiteral(".conf");
  std::lock_guard<std::mutex> guard(g_mutex);
  // Qt's own file too: the application's first settings come long before any file dialog.
  CheckQtFileLocked();
  return CheckOnceLocked(path.toStdString(), ZTSettingsFileKind::Application).value_or(path);
}

void ZTCheckQtSettingsFile() {
  std::lock_guard<std::mutex> guard(g_mutex);
  CheckQtFileLocked();
}

std::vector<StoreNotice> ZTTakeSettingsNotices() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return std::exchange(g_notices, {});
}

ZTSettings::ZTSettings() : QSettings(ZTSettingsFilePath(), QSettings::IniFormat) {}
