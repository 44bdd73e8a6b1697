/*
 * Builds menu rows that show a clip's file name above its resolution, frame rate and duration, and
 * checks label text, geometry and colour. The name comes from the last part of the path, and one
 * too long for the row is shortened. No menu is needed, since the view lays itself out from the
 * rectangle it is given.
 */
#include "custom-ui/ZTMediaInfoMenuItemView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "Utilities/ZTAssets.h"

namespace {

TEST(ZTMediaInfoMenuItemViewTest, NameOverResolutionRateAndDuration) {
  ZTMediaInfoMenuItemView view(QRect(0, 0, 240, 80), QStringLiteral("/clips/holiday.mp4"), QSizeF(1920, 1080), 29.97,
                               90000);
  EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("holiday.mp4"));
  // Both labels keep 15 free at each side: 240 - 2 * 15 = 210.
  EXPECT_EQ(view.titleLabel()->geometry(), QRect(15, 2, 210, 16));
  EXPECT_EQ(view.mediaInfoLabel()->geometry(), QRect(15, 21, 210, 56));
  // The duration is in milliseconds: 90000 is 90 seconds, shown as 01:30.
  EXPECT_EQ(ZTMediaInfoMenuItemView::InfoText(QSizeF(1920, 1080), 29.97, 90000),
            QString::fromUtf8("Resolution : 1920 × 1080\nFPS: 29.97\nTime: 01:30"));
  EXPECT_TRUE(view.mediaInfoLabel()->text().contains(QStringLiteral("FPS: 29.97")));
  EXPECT_EQ(view.mediaInfoLabel()->palette().color(QPalette::WindowText), ZTNamedColor(QStringLiteral("808080")));
  EXPECT_FALSE(view.validate());
}

TEST(ZTMediaInfoMenuItemViewTest, LongNamesAreTruncatedInTheMiddle) {
  const QString name = QStringLiteral("a-very-long-file-name-that-cannot-fit-into-the-menu-item-at-all-END.mp4");
  ZTMediaInfoMenuItemView view(QRect(0, 0, 160, 80), QStringLiteral("/clips/") + name, QSizeF(640, 480), 25, 5250);
  const QString shown = view.titleLabel()->text();
  EXPECT_LT(shown.size(), name.size());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("a-very")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("END.mp4")));
  // U+2026 is the ellipsis character. Since both ends of the name survive, it must stand in the
  // middle.
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

}  // namespace
