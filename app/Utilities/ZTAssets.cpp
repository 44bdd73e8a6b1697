#include "ZTAssets.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

#include "ZTUtilities.h"
#include "fs/FileSystem.h"

namespace {

QString UiFolder() { return QString::fromStdString(BundlePath()) + QStringLiteral("/ui/"); }

bool IsPlainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String(".."));
}

QHash<QString, QColor>& Colors() {
  static QHash<QString, QColor> colors;
  return colors;
}

bool& ColorsLoaded() {
  static bool loaded = false;
  return loaded;
}

QColor ParseColor(QString text) {
  text = text.trimmed();
  if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
  else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) text.remove(0, 2);
  bool ok = false;
  const uint value = text.toUInt(&ok, 16);
  if (!ok) return {};
  if (text.size() == 6) return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  if (text.size() == 8) return QColor(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return {};
}

void LoadColors() {
  ColorsLoaded() = true;
  QFile file(UiFolder() + QStringLiteral("colors.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    ZTLogPrint(2, __FILE__, __LINE__, "named colours: %s cannot be read", qPrintable(file.fileName()));
    return;
  }
  const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = table.begin(); it != table.end(); ++it) {
    const QColor colour = ParseColor(it.value().toString());
    if (colour.isValid()) Colors().insert(it.key(), colour);
  }
}

// Renderers by name; an empty pointer remembers a missing icon.
QHash<QString, std::shared_ptr<QSvgRenderer>>& Renderers() {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  return renderers;
}

std::shared_ptr<QSvgRenderer> Renderer(const QString& name) {
  if (!IsPlainName(name)) return nullptr;
  auto found = Renderers().find(name);
  if (found != Renderers().end()) return found.value();
  auto renderer = std::make_shared<QSvgRenderer>(UiFolder() + QStringLiteral("icons/") + name + QStringLiteral(".svg"));
  if (!renderer->isValid() || renderer->defaultSize().isEmpty()) renderer.reset();
  Renderers().insert(name, renderer);
  return renderer;
}

}  // namespace

QColor ZTNamedColor(const QString& name) {
  if (!ColorsLoaded()) LoadColors();
  // Several names are the grey they describe ("0x808080").
  auto found = Colors().find(name);
  if (found != Colors().end()) return found.value();
  return {};
}

QSizeF ZTNamedImageSize(const QString& name) {
  std::shared_ptr<QSvgRenderer> renderer = Renderer(name);
  return renderer ? QSizeF(renderer->defaultSize()) : QSizeF();
}

QImage ZTNamedImage(const QString& name, qreal pixelRatio) {
  std::shared_ptr<QSvgRenderer> renderer = Renderer(name);
  if (!renderer) return {};
  if (pixelRatio <= 0) pixelRatio = 1.0;
  const QSize size = (QSizeF(renderer->defaultSize()) * pixelRatio).toSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer->render(&painter);
  painter.end();
  image.setDevicePixelRatio(pixelRatio);
  return image;
}

QColor ZTSystemTextColor() { return QApplication::palette().color(QPalette::WindowText); }
QColor ZTSystemHighlightColor() { return QApplication::palette().color(QPalette::Highlight); }
QColor ZTSystemDarkGrayColor() { return QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3); }
QColor ZTSystemRedColor() { return QColor(255, 59, 48); }
QColor ZTSystemGreenColor() { return QColor(40, 205, 65); }

QString ZTLocalizedString(const char* key, const char* /*comment*/) { return QString::fromUtf8(key); }

QString ZTLocalizedString(const QString& key, const char* /*comment*/) { return key; }

void ZTResetAssetCaches() {
  Colors().clear();
  ColorsLoaded() = false;
  Renderers().clear();
}
