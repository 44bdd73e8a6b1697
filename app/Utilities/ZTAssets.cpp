/*
 * Looks up colours, SVG icons and button images by name under the bundle's ui folder and keeps
 * what it has read for later calls. The colour table is filled whole on the first colour lookup,
 * while renderers are added one by one as names are asked for. Icons, sizes and images all go
 * through Renderer(), and a button changes its look through an event filter that it owns.
 * ZTResetAssetCaches() empties both tables, so the next lookup reads the files again.
 */
#include "ZTAssets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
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

// The hex digits are read as one number and cut into bytes: "FF000080" gives red 255, green 0,
// blue 0 and alpha 128. The digit count decides whether there is an alpha; other lengths and
// non-hex text give an invalid colour.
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
  // Set before reading, so an unreadable file is logged once and not tried again until the caches
  // are reset.
  ColorsLoaded() = true;
  QFile file(UiFolder() + QStringLiteral("colors.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    ZTLogPrint(2, __FILE__, __LINE__, "named colours: %s cannot be read", qPrintable(file.fileName()));
    return;
  }
  const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = table.begin(); it != table.end(); ++it) {
    // A value that is no string reads as empty text and fails to parse, so that entry is dropped
    // and the rest still load.
    const QColor colour = ParseColor(it.value().toString());
    if (colour.isValid()) Colors().insert(it.key(), colour);
  }
}

// Renderers by name; an empty pointer remembers a missing icon.
QHash<QString, std::shared_ptr<QSvgRenderer>>& Renderers() {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  return renderers;
}

// The name is tested before the cache, so rejected names leave no entry. The shared pointer keeps
// a caller's renderer alive even when the caches are cleared meanwhile.
std::shared_ptr<QSvgRenderer> Renderer(const QString& name) {
  if (!IsPlainName(name)) return nullptr;
  auto found = Renderers().find(name);
  if (found != Renderers().end()) return found.value();
  auto renderer = std::make_shared<QSvgRenderer>(UiFolder() + QStringLiteral("icons/") + name + QStringLiteral(".svg"));
  // An icon without a size counts as missing too, as ZTNamedImage() would have no pixels to paint
  // on.
  if (!renderer->isValid() || renderer->defaultSize().isEmpty()) renderer.reset();
  Renderers().insert(name, renderer);
  return renderer;
}

// QPushButton draws its icon the same under the pointer and pressed, so a button's own images
// follow the pointer here.
class ButtonImages final : public QObject {
 public:
  explicit ButtonImages(QAbstractButton* button) : QObject(button), button_(button) {
    // ZTSetButtonImages() finds an earlier filter by this name, as the class has no meta-object of
    // its own to search by.
    setObjectName(QStringLiteral("ZTButtonImages"));
    button->installEventFilter(this);
  }

  void set(QIcon normal, QIcon over, QIcon pressed) {
    normal_ = std::move(normal);
    over_ = std::move(over);
    pressed_ = std::move(pressed);
    show(button_->isDown() ? pressed_ : button_->underMouse() ? over_ : normal_);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A button being destroyed still gets a leave event, once it is no button any more: asked
    // as a QObject, it answers with the base class it is down to.
    if (!qobject_cast<QAbstractButton*>(watched)) return false;
    switch (event->type()) {
      case QEvent::Enter: show(over_); break;
      case QEvent::Leave: show(normal_); break;
      case QEvent::MouseButtonPress: show(pressed_); break;
      // The filter sees the release before the button does, so the cursor position decides: let go
      // outside, the button returns to its normal image.
      case QEvent::MouseButtonRelease: show(button_->rect().contains(button_->mapFromGlobal(QCursor::pos())) ? over_ : normal_); break;
      default: break;
    }
    return false;
  }

 private:
  void show(const QIcon& icon) { button_->setIcon(icon); }

  QAbstractButton* button_;
  QIcon normal_, over_, pressed_;
};

// A 16-point icon adds pixmaps of 16 and 32 pixels. A name without an image adds nothing, and for
// the disabled mode Qt then derives a look from the normal pixmaps.
void AddPixmaps(QIcon& icon, const QString& name, QIcon::Mode mode) {
  for (qreal ratio : {1.0, 2.0}) {
    const QImage image = ZTNamedImage(name, ratio);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image), mode);
  }
}

}  // namespace

QIcon ZTNamedIcon(const QString& normal, const QString& disabled) {
  QIcon icon;
  if (ZTNamedImage(normal).isNull()) {
    ZTLogPrint(2, __FILE__, __LINE__, "named images: no image \"%s\"", qPrintable(normal));
    return icon;
  }
  AddPixmaps(icon, normal, QIcon::Normal);
  if (!disabled.isEmpty()) AddPixmaps(icon, disabled, QIcon::Disabled);
  return icon;
}

void ZTSetButtonImages(QAbstractButton* button, const QString& normal, const QString& over, const QString& pressed,
                       const QString& disabled) {
  auto* images = static_cast<ButtonImages*>(
      button->findChild<QObject*>(QStringLiteral("ZTButtonImages"), Qt::FindDirectChildrenOnly));
  if (!images) images = new ButtonImages(button);
  // Naming the normal image as the disabled one keeps Qt from greying it by itself.
  const QString off = disabled.isEmpty() ? normal : disabled;
  images->set(ZTNamedIcon(normal, off), ZTNamedIcon(over.isEmpty() ? normal : over, off),
              ZTNamedIcon(pressed.isEmpty() ? normal : pressed, off));
  const QSizeF size = ZTNamedImageSize(normal);
  if (!size.isEmpty()) button->setIconSize(size.toSize());
}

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
  // A new QImage holds undefined pixels, and the SVG leaves its empty areas unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer->render(&painter);
  painter.end();
  // Set after painting, so the painter works in plain pixels: 24 points at 2.0 are painted on 48
  // pixels and shown as 24 points.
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
  // The flag must fall together with the table, or lookups would go on searching an empty one.
  ColorsLoaded() = false;
  Renderers().clear();
}
