/*
 * Looks up a rich tip by its identifier in a JSON array that is read from the bundle on first use.
 * The file for the current language is tried before the general one. The first table loaded stays,
 * so a later change of language does not reload it.
 */
#include "ZTTooltips.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "ZTUtilities.h"
#include "fs/FileSystem.h"

namespace {

// Kept for the process once read; a missing file is looked for again next time.
std::optional<QJsonArray> LoadTable() {
  static std::optional<QJsonArray> table;
  if (table) return table;
  const QString folder = QString::fromStdString(BundlePath()) + QStringLiteral("/ui/");
  for (const QString& name : {QStringLiteral("complex_tooltips-%1.json").arg(ZTCurrentLanguageCode().toLower()),
                              QStringLiteral("complex_tooltips.json")}) {
    QFile file(folder + name);
    if (file.open(QIODevice::ReadOnly)) {
      // Whichever file opens first settles the table; JSON that is no array is kept as an empty
      // one.
      table = QJsonDocument::fromJson(file.readAll()).array();
      return table;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QJsonObject> ZTComplexTooltipsTable(const QString& identifier) {
  const std::optional<QJsonArray> table = LoadTable();
  if (!table) return std::nullopt;
  for (const QJsonValue& value : *table) {
    const QJsonObject entry = value.toObject();
    if (entry.value(QStringLiteral("uuid")).toString() != identifier) continue;
    // An entry without any text is passed over, so a later one with the same identifier can still
    // be found.
    if (entry.value(QStringLiteral("title")).toString().isEmpty() && entry.value(QStringLiteral("content")).toString().isEmpty())
      continue;
    return entry;
  }
  return std::nullopt;
}
