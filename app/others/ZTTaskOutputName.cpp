#include "others/ZTTaskOutputName.h"

#include "Base/CJsonConfigurations.h"
#include "EnhanceTask/EnhanceTask.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTTextFormats.h"
#include "Utilities/ZTUtilities.h"

namespace {

// A display name as one part of a file name: no blanks (one run becomes "-"), no separator of
// paths and no character the common file systems refuse.
QString FileNamePart(const QString& text) {
  QString part;
  bool blank = false;
  for (const QChar c : text.trimmed()) {
    if (c.isSpace()) {
      blank = true;
      continue;
    }
    if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c)) continue;
    if (blank && !part.isEmpty()) part += QLatin1Char('-');
    blank = false;
    part += c;
  }
  return part;
}

QString SuperResolutionText(const ZTOutputNameBlockInfo& raw) {
  if (!raw.enhancerEnabled) return {};
  ZTOutputNameBlockInfo block = raw;
  block.styleName = FileNamePart(raw.styleName);
  if (block.customWidth > 0 || block.customHeight > 0) {
    return QStringLiteral("%1_%2").arg(block.styleName, ZTLocalizedString("Custom"));
  }
  static const char* const kPresets[] = {"720P", "1080P", "2K", "4K"};
  if (block.resolutionCode >= 1 && block.resolutionCode <= 4) {
    return QStringLiteral("%1_%2").arg(block.styleName, QString::fromLatin1(kPresets[block.resolutionCode - 1]));
  }
  // The block's own factor, never the preview's: the preview may show another file.
  if (block.scaleFactor == 1 || block.scaleFactor == 2 || block.scaleFactor == 4) {
    return QString::asprintf("%s_x%ld", block.styleName.toUtf8().constData(), long(block.scaleFactor));
  }
  return {};
}

QString FieldText(QChar code, const ZTOutputNameBlockInfo& block, const ZTOutputNameConfig& config,
                  const QDateTime& now) {
  switch (code.toLatin1()) {
    case '1':
      return config.prefix;
    case '2':
      return SuperResolutionText(block);
    case '3':
      return ZTCompactResolutionText(block.outputWidth, block.outputHeight);
    case '4': {
      const double fps = block.interpolationEnabled && !block.slowMotionEnabled ? block.targetFPS : block.nodeFrameRate;
      return QString::asprintf("%.5gFPS", fps);
    }
    case '5':
      if (!block.slowMotionEnabled) return {};
      return QStringLiteral("SlowMotion_%1").arg(block.slowMotionValue == 2 ? QStringLiteral("x2") : QStringLiteral("x4"));
    case '6':
      return block.audioDenoiseEnabled && block.audioStreamCount > 0 ? ZTLocalizedString("Audio Denoise") : QString();
    case '7':
      return ZTOutputNameDateText(now);
    case '8':
      return block.hdrEnabled ? QStringLiteral("HDR") : QString();
    default:
      return {};
  }
}

}  // namespace

ZTOutputNameConfig ZTReadOutputNameConfig(CJsonConfigurations* store) {
  ZTOutputNameConfig config;
  if (!store) return config;
  config.mask = store->GetInt("output_name_format_ve", static_cast<int>(config.mask));
  config.format = QString::fromStdString(store->GetString("output_name_format_value_ve", config.format.toStdString()));
  config.prefix = QString::fromStdString(store->GetString("output_name_prefix", config.prefix.toStdString()));
  return config;
}

void ZTWriteOutputNameConfig(CJsonConfigurations* store, const ZTOutputNameConfig& config) {
  store->SetInt("output_name_format_ve", static_cast<int>(config.mask));
  store->SetString("output_name_format_value_ve", config.format.toStdString());
  store->SetString("output_name_prefix", config.prefix.toStdString());
}

QString ZTOutputNameDateText(const QDateTime& time) {
  const QTime t = time.time();
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  return time.date().toString(QStringLiteral("yyyyMMdd")) +
         QString::asprintf("-%02d%02d%02d", hour12, t.minute(), t.second());
}

QString ZTGenerateTaskOutputName(const ZTOutputNameBlockInfo& block, const ZTOutputNameConfig& config,
                                 const QDateTime& now) {
  QString name = ZTLocalizedString("Zentiq");
  for (const QChar c : config.format) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
    QString text;
    if (c == QLatin1Char('0')) {
      text = block.nodeName;
    } else {
      const int bit = c.toLatin1() - '1';
      if (config.mask & (qint64(1) << bit)) text = FieldText(c, block, config, now);
    }
    if (!text.isEmpty()) name += QLatin1Char('_') + text;
  }
  ZTLogPrint(1, "others/ZTVideoTaskManager", __LINE__, "Exported file name : %s", name.toUtf8().constData());
  return name;
}

QString ZTTaskErrorText(int code) {
  // The engine's table; an empty entry has no text to show.
  const char* text = EnhanceTaskErrorText(code);
  if (text == nullptr || text[0] == '\0') return {};
  return ZTLocalizedString(text);
}

void ZTMediaLibrarySnapshot::replace(QHash<const void*, Node> nodes) {
  std::lock_guard<std::mutex> lock(mutex_);
  nodes_ = std::move(nodes);
}

bool ZTMediaLibrarySnapshot::find(const void* resource, Node* node) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.constFind(resource);
  if (it == nodes_.constEnd()) return false;
  if (node) *node = it.value();
  return true;
}
