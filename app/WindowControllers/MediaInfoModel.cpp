#include "WindowControllers/MediaInfoModel.h"

#include <QFileInfo>
#include <QSize>

#include <langinfo.h>

#include <clocale>
#include <cstddef>
#include <cstring>
#include <string>

// MediaInfoLib's C interface (the runtime library alone is installed).
extern "C" {
void* MediaInfoListA_New();
void MediaInfoListA_Delete(void* handle);
size_t MediaInfoListA_Open(void* handle, const char* file, int options);
const char* MediaInfoListA_Option(void* handle, const char* option, const char* value);
const char* MediaInfoListA_Inform(void* handle, size_t filePos, size_t reserved);
void MediaInfoListA_Close(void* handle, size_t filePos);
}

QVector<MediaInfoModel> ZTParseMediaInfoReport(const QString& report) {
  QVector<MediaInfoModel> sections;
  std::optional<MediaInfoModel> open;
  auto flush = [&] {
    if (open) sections.push_back(std::move(*open));
    open.reset();
  };
  const QStringList lines = report.split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      flush();
      continue;
    }
    const int colon = raw.indexOf(QStringLiteral(": "));
    if (colon < 0) {
      flush();
      open = MediaInfoModel{line, {}};
      continue;
    }
    if (!open) continue;
    open->childNodes.push_back({raw.left(colon).trimmed(), raw.mid(colon + 2).trimmed()});
  }
  flush();
  return sections;
}

QVector<MediaInfoModel> ZTMediaInfoDisplaySections(const QVector<MediaInfoModel>& sections) {
  QVector<MediaInfoModel> shown;
  for (const MediaInfoModel& section : sections) {
    MediaInfoModel out{section.nodeName, {}};
    for (const auto& [key, value] : section.childNodes) {
      if (key.startsWith(QStringLiteral("Comment")) || key.startsWith(QStringLiteral("Description"))) continue;
      if (key == QStringLiteral("Complete name")) out.childNodes.push_back({key, QFileInfo(value).fileName()});
      else out.childNodes.push_back({key, value});
    }
    shown.push_back(std::move(out));
  }
  return shown;
}

QString ZTMediaInfoReportText(const QVector<MediaInfoModel>& sections) {
  QString text;
  for (const MediaInfoModel& section : sections) {
    text += section.nodeName + QLatin1Char('\n');
    for (const auto& [key, value] : section.childNodes) {
      if (key.startsWith(QStringLiteral("Comment")) || key.startsWith(QStringLiteral("Description"))) continue;
      text += key.leftJustified(30, QLatin1Char(' '), true) + QStringLiteral(": ") + value + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
  }
  if (!text.isEmpty()) text.chop(1);
  return text;
}

std::optional<QString> ZTReadMediaInfoReport(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isAbsolute() || !info.isFile()) return std::nullopt;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  void* list = MediaInfoListA_New();
  if (!list) return std::nullopt;
  // The char interface converts names and texts through the C library's character type, so
  // that must be UTF-8 ("utf-8" alone names no locale on glibc); the process's own comes back after.
  std::optional<std::string> previousCType;
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previousCType = current;
    MediaInfoListA_Option(list, "setlocale_LC_CTYPE", "C.UTF-8");
  }
  std::optional<QString> report;
  if (MediaInfoListA_Open(list, canonical.toUtf8().constData(), 0) > 0) {
    const char* text = MediaInfoListA_Inform(list, 0, 0);
    report = QString::fromUtf8(text ? text : "");
    // The library ends lines the platform's way; the parser wants '\n' alone.
    report->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MediaInfoListA_Close(list, 0);
  }
  MediaInfoListA_Delete(list);
  if (previousCType) std::setlocale(LC_CTYPE, previousCType->c_str());
  return report;
}

void MediaInfoItemModel::setSections(QVector<MediaInfoModel> sections) {
  beginResetModel();
  sections_ = std::move(sections);
  endResetModel();
}

// internalId 0: a section; n > 0: an entry of section n - 1.
QModelIndex MediaInfoItemModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column > 1 || row < 0) return {};
  if (!parent.isValid()) return row < sections_.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
  if (parent.internalId() != 0 || parent.row() >= sections_.size()) return {};
  if (row >= sections_[parent.row()].childNodes.size()) return {};
  return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex MediaInfoItemModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == 0) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int MediaInfoItemModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return sections_.size();
  if (parent.internalId() != 0 || parent.column() != 0) return 0;
  return sections_[parent.row()].childNodes.size();
}

int MediaInfoItemModel::columnCount(const QModelIndex&) const { return 2; }

bool MediaInfoItemModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !sections_.isEmpty();
  return parent.internalId() == 0 && parent.column() == 0 && !sections_[parent.row()].childNodes.isEmpty();
}

QVariant MediaInfoItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const bool section = index.internalId() == 0;
  if (role == kIsSectionRole) return section;
  if (role == Qt::SizeHintRole) return QSize(-1, section ? 25 : 18);
  if (section) {
    const MediaInfoModel& s = sections_[index.row()];
    if (role == Qt::DisplayRole) return index.column() == 0 ? s.nodeName : QString();
    if (role == kBottomLineRole) return true;
    return {};
  }
  const MediaInfoModel& s = sections_[static_cast<int>(index.internalId() - 1)];
  const auto& entry = s.childNodes[index.row()];
  if (role == Qt::DisplayRole) return index.column() == 0 ? entry.first : entry.second;
  if (role == kBottomLineRole) return index.row() == s.childNodes.size() - 1;
  return {};
}

Qt::ItemFlags MediaInfoItemModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.internalId() == 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
