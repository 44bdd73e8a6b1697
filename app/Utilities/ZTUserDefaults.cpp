/*
 * Maps the configuration interface onto ZTSettings, converting between standard strings and Qt's.
 * The setters go through Store, and each call makes its own settings object, so no state is kept
 * here between calls. The getters differ in when the default applies: numbers fall back when the
 * conversion fails, strings and booleans only when the key has no value.
 */
#include "Utilities/ZTUserDefaults.h"

#include <QStringList>

#include "Utilities/ZTSettings.h"

namespace {

QString Key(const std::string& key) { return QString::fromStdString(key); }

bool Store(const std::string& key, const QVariant& value) {
  ZTSettings settings;
  settings.setValue(Key(key), value);
  return settings.status() == QSettings::NoError;
}

}  // namespace

bool ZTUserDefaults::Save() {
  ZTSettings settings;
  // sync writes pending changes and takes in those made by others, so the status read next covers
  // the file access.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

bool ZTUserDefaults::SetInt(const std::string& key, int value) { return Store(key, value); }
bool ZTUserDefaults::SetString(const std::string& key, const std::string& value) {
  return Store(key, QString::fromStdString(value));
}
bool ZTUserDefaults::SetDouble(const std::string& key, double value) { return Store(key, value); }
bool ZTUserDefaults::SetBool(const std::string& key, bool value) { return Store(key, value); }

bool ZTUserDefaults::SetStringList(const std::string& key, const std::vector<std::string>& values) {
  QStringList list;
  for (const std::string& value : values) list << QString::fromStdString(value);
  return Store(key, list);
}

int ZTUserDefaults::GetInt(const std::string& key, int defaultValue) {
  bool ok = false;
  // A missing key and a text such as "abc" both clear ok and give the default, while a stored "42"
  // reads as 42.
  const int value = ZTSettings().value(Key(key)).toInt(&ok);
  return ok ? value : defaultValue;
}

std::string ZTUserDefaults::GetString(const std::string& key, const std::string& defaultValue) {
  const QVariant value = ZTSettings().value(Key(key));
  // A stored empty string is a valid value and is returned as it is, not replaced by the default.
  return value.isValid() ? value.toString().toStdString() : defaultValue;
}

bool ZTUserDefaults::GetStringList(const std::string& key, std::vector<std::string>& values) {
  const QVariant value = ZTSettings().value(Key(key));
  // Without the key the caller's list stays untouched; it is cleared only once there is something
  // to put in it.
  if (!value.isValid()) return false;
  values.clear();
  for (const QString& item : value.toStringList()) values.push_back(item.toStdString());
  return true;
}

double ZTUserDefaults::GetDouble(const std::string& key, double defaultValue) {
  bool ok = false;
  const double value = ZTSettings().value(Key(key)).toDouble(&ok);
  return ok ? value : defaultValue;
}

bool ZTUserDefaults::GetBool(const std::string& key, bool defaultValue) {
  const QVariant value = ZTSettings().value(Key(key));
  return value.isValid() ? value.toBool() : defaultValue;
}

bool ZTUserDefaults::Remove(const std::string& key) {
  ZTSettings settings;
  // Asked before the removal, as the key is gone afterwards.
  const bool had = settings.contains(Key(key));
  settings.remove(Key(key));
  return had;
}

bool ZTUserDefaults::HasKey(const std::string& key) { return ZTSettings().contains(Key(key)); }
