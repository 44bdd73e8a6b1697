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

}  // namespace

QString ZTStoreNoticeText(const std::vector<StoreNotice>& notices) {
  QStringList paragraphs;
  for (const StoreNotice& notice : notices) {
    QString text = ZTLocalizedString("%1 could not be read: %2.")
                       .arg(QString::fromStdString(notice.what), PlainReason(notice.reason));
    if (!notice.keptPath.empty()) {
      text += QLatin1Char(' ') + ZTLocalizedString("The file was kept unchanged as \"%1\"; Zentiq goes on with what it "
                                                   "could read and saves anew beside it.")
                                     .arg(QString::fromStdString(notice.keptPath));
    } else {
      text += QLatin1Char(' ') + ZTLocalizedString("It could not be moved aside either (%1), so Zentiq will not save "
                                                   "over \"%2\" until it is started again.")
                                     .arg(QString::fromStdString(notice.moveError), QString::fromStdString(notice.path));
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
