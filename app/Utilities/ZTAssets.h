#pragma once
// Named colours, named images and localised texts: the look of the controls comes from the
// resource folder (resources/ui), never from code, so a theme is a change of files.
// Threads: main thread (the caches are not locked).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The colour of that name in ui/colors.json; an invalid QColor when there is none. Values are
// "RRGGBB" or "RRGGBBAA", optionally after "#" or "0x".
QColor ZTNamedColor(const QString& name);

// The icon ui/icons/<name>.svg rendered at its natural size in points times pixelRatio (the
// image carries that ratio); a null image when there is none. Names with "/" or ".." name none.
QImage ZTNamedImage(const QString& name, qreal pixelRatio = 1.0);
// The icon's natural size in points; empty when there is none.
QSizeF ZTNamedImageSize(const QString& name);
// An icon of the named image, sharp on 1x and 2x screens, with the second name as its disabled
// look (when given); a null icon when the first name has no image.
QIcon ZTNamedIcon(const QString& normal, const QString& disabled = {});

class QAbstractButton;
// Gives a button its named images for the normal, pointer-over, pressed and disabled looks (empty
// names take the normal one) at the images' own size; calling it again replaces them.
void ZTSetButtonImages(QAbstractButton* button, const QString& normal, const QString& over = {},
                       const QString& pressed = {}, const QString& disabled = {});

// The system colours the controls use: the palette's text and highlight, the fixed greys, and
// our own red and green.
QColor ZTSystemTextColor();
QColor ZTSystemHighlightColor();
QColor ZTSystemDarkGrayColor();
QColor ZTSystemRedColor();
QColor ZTSystemGreenColor();

// The text shown for a key. English only for now: the key itself.
QString ZTLocalizedString(const char* key, const char* comment = nullptr);
QString ZTLocalizedString(const QString& key, const char* comment = nullptr);

// Drops the caches (tests point ZENTIQ_RESOURCES_DIR elsewhere).
void ZTResetAssetCaches();
