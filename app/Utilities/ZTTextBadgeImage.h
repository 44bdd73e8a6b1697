#pragma once
// ZTTextBadgeImage: an icon and a title drawn over a rounded background into an image of the
// given size. Layout 5 centres the icon above the title, 4 points apart; other layouts are not
// drawn (a null image and an error in the log).
// Threads: main thread (fonts).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

inline constexpr int kZTBadgeLayoutIconAboveTitle = 5;

QImage ZTTextBadgeImage(const QColor& background, const QImage& icon, const QString& title, const QFont& font,
                        const QColor& titleColour, int layout, double width, double height, double cornerRadius);
