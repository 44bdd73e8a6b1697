#include "others/ZTStoreNotices.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <utility>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"

QString ZTStoreNoticeTitle(const std::vector<StoreNotice>&) {
  return ZTLocalizedString("Some of your saved work could not be read");
}

namespace {

// The reader's reason in the user's words where it has a usual one; the log keeps the reader's own.
QString PlainReason(const std::string& reason) {
  static const std::pair<const char*, const char*> kReasons[] = {
      {"No valid crash-safe data", "the file is damaged"},
      {"Invalid json file: JSON holding more than", "it is larger than any store Zentiq writes"},
      {"Invalid json file", "the file is damaged or incomplete"},
      {"<Resources> not found in json", "the file is incomplete"},
      {"<Tasks> not found in json", "the file is incomplete"},
      {"Unknow Error", "it holds data Zentiq cannot read"},
  };
  for (const auto& [start, plain] : kReasons)
    if (reason.rfind(start, 0) == 0) return ZTLocalizedString(plain);
  return QString::fromStdString(reason);
}

QString Quoted(const std::string& path) { return QLatin1Char('"') + QString::fromStdString(path) + QLatin1Char('"'); }

// "The folder was kept unchanged as "…"": each entry as what it is on disk.
QString KeptEntries(const std::vector<StoreNotice::Entry>& entries) {
  QString text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const StoreNotice::Entry& entry = entries[i];
    using Kind = StoreNotice::Entry::Kind;
    const char* first = entry.kind == Kind::Folder ? "The folder was kept unchanged as %1"
                        : entry.kind == Kind::Link ? "The link was kept unchanged as %1"
                        : entry.kind == Kind::Pipe ? "The pipe was kept unchanged as %1"
                                                   : "The file was kept unchanged as %1";
    const char* next = entry.kind == Kind::Folder ? ", and the folder beside it as %1"
                       : entry.kind == Kind::Link ? ", and the link beside it as %1"
                       : entry.kind == Kind::Pipe ? ", and the pipe beside it as %1"
                                                  : ", and the file beside it as %1";
    text += ZTLocalizedString(i == 0 ? first : next).arg(Quoted(entry.path));
  }
  return text;
}

QString EntryNames(const std::vector<StoreNotice::Entry>& entries, const std::string& fallback) {
  if (entries.empty()) return Quoted(fallback);
  QStringList names;
  for (const StoreNotice::Entry& entry : entries) names << Quoted(entry.path);
  return names.join(ZTLocalizedString(" and "));
}

}  // namespace

QString ZTStoreNoticeText(const std::vector<StoreNotice>& notices) {
  QStringList paragraphs;
  for (const StoreNotice& notice : notices) {
    QString text = ZTLocalizedString("%1 could not be read: %2.")
                       .arg(QString::fromStdString(notice.what), PlainReason(notice.reason));
    if (!notice.keptPath.empty()) {
      const std::vector<StoreNotice::Entry> kept =
          notice.onDisk.empty() ? std::vector<StoreNotice::Entry>{{notice.keptPath}} : notice.onDisk;
      text += QLatin1Char(' ') + KeptEntries(kept) +
              ZTLocalizedString("; Zentiq goes on with what it could read and saves anew beside it.");
    } else {
      text += QLatin1Char(' ') + ZTLocalizedString("It could not be moved aside either (%1), so Zentiq will not save "
                                                   "over %2 until it is started again.")
                                     .arg(QString::fromStdString(notice.moveError), EntryNames(notice.onDisk, notice.path));
    }
    paragraphs << text;
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}

void ZTShowStoreNotices(const std::vector<StoreNotice>& notices) {
  if (notices.empty()) return;
  // Stores found unreadable later (the last run's work, read after the start-up question) join the
  // notice still open: a second one would open exactly over it and hide it.
  const QString name = QStringLiteral("storeNotice");
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* open = qobject_cast<QMessageBox*>(top);
    if (!open || open->objectName() != name || !open->isVisible()) continue;
    open->setInformativeText(open->informativeText() + QStringLiteral("\n\n") + ZTStoreNoticeText(notices));
    open->raise();
    return;
  }
  if (QMessageBox* box = ZTShowNotice(ZTStoreNoticeTitle(notices), ZTStoreNoticeText(notices))) box->setObjectName(name);
}
