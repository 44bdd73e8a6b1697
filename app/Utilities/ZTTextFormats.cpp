#include "Utilities/ZTTextFormats.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

#include "fs/FileSystem.h"

QString ZTCompactResolutionText(double width, double height) {
  return QString::asprintf("%4ld×%4ld", long(width), long(height));
}

QString ZTLocalizedLink(const QMap<QString, QString>& table, const QString& firstLanguage) {
  if (table.size() == 1) return table.first();
  if (!firstLanguage.isEmpty()) {
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (firstLanguage.startsWith(it.key())) return it.value();
    }
  }
  return table.value(QStringLiteral("en"));
}

QString ZTLocalizedLink(const QMap<QString, QString>& table) {
  QSettings settings;
  const QStringList languages = settings.value(QStringLiteral("AppleLanguages")).toStringList();
  return ZTLocalizedLink(table, languages.isEmpty() ? QString() : languages.first());
}

QMap<QString, QString> ZTGuideLinkTable(const QString& name) {
  QMap<QString, QString> table;
  QFile file(QString::fromStdString(BundlePath()) + QStringLiteral("/ui/links.json"));
  if (!file.open(QIODevice::ReadOnly)) return table;
  const QJsonObject links = QJsonDocument::fromJson(file.readAll()).object().value(name).toObject();
  for (auto it = links.begin(); it != links.end(); ++it) {
    const QUrl url(it.value().toString(), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))) {
      table.insert(it.key(), url.toString());
    }
  }
  return table;
}

QString ZTQuickFixGuideLink() { return ZTLocalizedLink(ZTGuideLinkTable(QStringLiteral("QuickFixGuide"))); }

QString ZTSlowInferenceGuideLink() { return ZTLocalizedLink(ZTGuideLinkTable(QStringLiteral("SlowInferenceGuide"))); }
