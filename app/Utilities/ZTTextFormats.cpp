/*
 * Builds short display texts and picks guide addresses by language. For a guide, ZTGuideLinkTable
 * reads the named table from the bundle on each call, and ZTLocalizedLink then chooses one
 * address, taking the language from the settings unless the caller gives it. Failures along the
 * way end in an empty table and so in an empty address.
 */
#include "Utilities/ZTTextFormats.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTSettings.h"
#include "fs/FileSystem.h"

QString ZTAddedOfOfferedText(qint64 added, qint64 offered) {
  // Adding 3 of 5 leaves 2 and gives "3 of the 5 videos were added and 2 were not".
  const qint64 left = offered - added;
  if (offered == 1 && left == 1) return ZTLocalizedString("the video was not added");
  // Whole sentences, one per number form, for the string table.
  const char* format = added == 1 ? (left == 1 ? "%1 of the %2 videos was added and %3 was not"
                                               : "%1 of the %2 videos was added and %3 were not")
                                  : (left == 1 ? "%1 of the %2 videos were added and %3 was not"
                                               : "%1 of the %2 videos were added and %3 were not");
  return ZTLocalizedString(format).arg(added).arg(offered).arg(left);
}

QString ZTCompactResolutionText(double width, double height) {
  return QString::asprintf("%ld×%ld", long(width), long(height));
}

QString ZTLocalizedLink(const QMap<QString, QString>& table, const QString& firstLanguage) {
  if (table.size() == 1) return table.first();
  if (!firstLanguage.isEmpty()) {
    for (auto it = table.begin(); it != table.end(); ++it) {
      // The match is a case-sensitive prefix, so "en-GB" finds "en". Keys come in ascending order,
      // so with both "zh" and "zh-Hans" in the table, "zh-Hans-CN" takes "zh".
      if (firstLanguage.startsWith(it.key())) return it.value();
    }
  }
  return table.value(QStringLiteral("en"));
}

QString ZTLocalizedLink(const QMap<QString, QString>& table) {
  ZTSettings settings;
  const QStringList languages = settings.value(QStringLiteral("AppleLanguages")).toStringList();
  return ZTLocalizedLink(table, languages.isEmpty() ? QString() : languages.first());
}

QMap<QString, QString> ZTGuideLinkTable(const QString& name) {
  QMap<QString, QString> table;
  QFile file(QString::fromStdString(BundlePath()) + QStringLiteral("/ui/links.json"));
  if (!file.open(QIODevice::ReadOnly)) return table;
  // Malformed JSON, an unknown name or a value that is no object each turn into an empty object,
  // so the loop adds nothing.
  const QJsonObject links = QJsonDocument::fromJson(file.readAll()).object().value(name).toObject();
  for (auto it = links.begin(); it != links.end(); ++it) {
    const QUrl url(it.value().toString(), QUrl::StrictMode);
    // An empty address is not valid, which also drops values that are not strings.
    if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))) {
      table.insert(it.key(), url.toString());
    }
  }
  return table;
}

QString ZTQuickFixGuideLink() { return ZTLocalizedLink(ZTGuideLinkTable(QStringLiteral("QuickFixGuide"))); }

QString ZTSlowInferenceGuideLink() { return ZTLocalizedLink(ZTGuideLinkTable(QStringLiteral("SlowInferenceGuide"))); }
