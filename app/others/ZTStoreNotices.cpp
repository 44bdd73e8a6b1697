#include "others/ZTStoreNotices.h"

#include <QStringList>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"

QString ZTStoreNoticeTitle(const std::vector<StoreNotice>&) {
  return ZTLocalizedString("Some of your saved work could not be read");
}

QString ZTStoreNoticeText(const std::vector<StoreNotice>& notices) {
  QStringList paragraphs;
  for (const StoreNotice& notice : notices) {
    QString text = ZTLocalizedString("%1 could not be read: %2.")
                       .arg(QString::fromStdString(notice.what), QString::fromStdString(notice.reason));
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
  ZTShowNotice(ZTStoreNoticeTitle(notices), ZTStoreNoticeText(notices));
}
