/*
 * Reads a borrowed font record as Qt strings and builds a QFont from them. A null record gives
 * empty strings and, in nsFont, the application font.
 */
#include "ZTCocoaFont.h"

#include <QApplication>

#include "TextEngine/ICharFont.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool IsNewline(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
         c == QChar(0x2028) || c == QChar(0x2029);
}

}  // namespace

QString ZTCocoaFont::fontUUID() const { return cFont_ ? FromUtf8(cFont_->Identity()) : QString(); }

// Newlines inside the name stay. For a name of newlines alone the first loop runs to the end, the
// second never starts, and the result is empty.
QString ZTCocoaFont::displayName() const {
  if (!cFont_) return {};
  const QString name = FromUtf8(cFont_->Name());
  qsizetype begin = 0, end = name.size();
  while (begin < end && IsNewline(name[begin])) ++begin;
  while (end > begin && IsNewline(name[end - 1])) --end;
  return name.mid(begin, end - begin);
}

QString ZTCocoaFont::fontFamilyName() const { return cFont_ ? FromUtf8(cFont_->familyName()) : QString(); }

QString ZTCocoaFont::fontStyleName() const { return cFont_ ? FromUtf8(cFont_->styleName()) : QString(); }

QFont ZTCocoaFont::nsFont() const {
  const QString family = fontFamilyName();
  QFont font = QApplication::font();
  if (!family.isEmpty()) {
    font = QFont(family);
    const QString style = fontStyleName();
    if (!style.isEmpty()) font.setStyleName(style);
  }
  // Set last, so that the family font and the application font both get this size.
  font.setPixelSize(13);
  return font;
}
