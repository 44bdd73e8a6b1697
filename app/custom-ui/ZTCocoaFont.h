#pragma once
// ZTCocoaFont: one font record of the text engine seen from the windows: its identity, names and
// a 13-pixel QFont, with a favourite mark the holder keeps. The record is borrowed: the font
// manager owns it and outlives every wrapper.
// Threads: main thread only.

#include <QFont>
#include <QString>

namespace brevanto {
class ICharFont;
}

class ZTCocoaFont {
 public:
  explicit ZTCocoaFont(brevanto::ICharFont* font) : cFont_(font) {}

  brevanto::ICharFont* c_font() const { return cFont_; }
  bool isFavorite() const { return favorite_; }
  void setFavorite(bool favorite) { favorite_ = favorite; }

  QString fontUUID() const;
  // Newlines trimmed from both ends.
  QString displayName() const;
  QString fontFamilyName() const;
  QString fontStyleName() const;
  // 13 pixels of the record's family and style; the application font when it names no family.
  QFont nsFont() const;

 private:
  brevanto::ICharFont* cFont_;
  bool favorite_ = false;
};
