#pragma once
// The media information report: MediaInfoLib's text report of a file cut into sections and
// entries, and the outline model of the window over it.
//
// Sections and entries keep the report's order; a key that repeats keeps each of its values.
// Threads: reading blocks for as long as MediaInfoLib analyses the file; main thread for the model.

#include <QAbstractItemModel>
#include <QString>
#include <QVector>

#include <optional>
#include <utility>

struct MediaInfoModel {
  QString nodeName;
  QVector<std::pair<QString, QString>> childNodes;
};

// Sections of a text report: an empty line ends a section, a line without ": " opens one, any
// other line is an entry "key : value" split at the first ": ". The section open at the end
// (or when the next title comes) is kept.
QVector<MediaInfoModel> ZTParseMediaInfoReport(const QString& report);
// The window's content: keys beginning with "Comment" or "Description" left out, "Complete name"
// shown as the file name alone.
QVector<MediaInfoModel> ZTMediaInfoDisplaySections(const QVector<MediaInfoModel>& sections);
// The report as lines of "key (padded or cut to 30): value", a blank line after each section,
// the last line break removed.
QString ZTMediaInfoReportText(const QVector<MediaInfoModel>& sections);

// MediaInfoLib's text report of a file; none unless path names an existing regular file by an
// absolute path (MediaInfoLib would fetch a URL) or when MediaInfoLib cannot open it.
std::optional<QString> ZTReadMediaInfoReport(const QString& path);

// Two columns (key, value); sections at the top level, entries below them.
class MediaInfoItemModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Whether the row draws the line at its bottom: every section and the last entry of each.
  static constexpr int kBottomLineRole = Qt::UserRole + 1;
  static constexpr int kIsSectionRole = Qt::UserRole + 2;

  explicit MediaInfoItemModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}
  void setSections(QVector<MediaInfoModel> sections);
  const QVector<MediaInfoModel>& sections() const { return sections_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

 private:
  QVector<MediaInfoModel> sections_;
};
