/*
 * Checks how a path is shortened to the room it has, first through the static ShownPath with
 * measured widths, then through a real field that is resized. The expected widths come from the
 * same metrics that ShownPath receives, so the results do not hang on which font is installed. The
 * field must keep the whole path however little of it is shown.
 */
#include "custom-ui/ZTPathField.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

const QString kPathEllipsis = QString(QChar(0x2026));

// A long path keeps as many of its last folders as fit, whole, behind an ellipsis.
TEST(ZTPathField, ALongPathShowsItsLastFoldersWhole) {
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString path = QStringLiteral("/home/someone/Videos/Zentiq");
  auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
  // Rooms equal to a text's exact width show that a perfect fit counts as fitting; the 2 spare
  // points must not bring in part of "someone".
  const struct {
    int room;
    QString shown;
  } cases[] = {
      {width(path), path},
      {width(kPathEllipsis + "/someone/Videos/Zentiq"), kPathEllipsis + "/someone/Videos/Zentiq"},
      {width(kPathEllipsis + "/Videos/Zentiq") + 2, kPathEllipsis + "/Videos/Zentiq"},
      {width(kPathEllipsis + "/Zentiq"), kPathEllipsis + "/Zentiq"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZTPathField::ShownPath(path, metrics, c.room), c.shown) << c.room;
  // Not even the last name fits: its end, still behind the ellipsis.
  const QString tight = ZTPathField::ShownPath(path, metrics, width(kPathEllipsis + "ntiq"));
  EXPECT_TRUE(tight.startsWith(kPathEllipsis) && tight.endsWith("tiq")) << tight.toStdString();
}

TEST(ZTPathField, TheFieldShowsWhatFitsAndTheWholePathAsItsTip) {
  ZTPathField field;
  field.resize(120, 24);
  const QString path = QStringLiteral("/home/someone/a-long-folder-name/Videos/Zentiq");
  field.setPath(path);
  field.show();
  EXPECT_EQ(field.path(), path);
  EXPECT_EQ(field.toolTip(), path);
  EXPECT_TRUE(field.text().startsWith(kPathEllipsis + "/")) << field.text().toStdString();
  EXPECT_LT(field.fontMetrics().horizontalAdvance(field.text()), field.width());
  // Only the size changes here, so the text must be worked out again on a resize.
  field.resize(1000, 24);
  EXPECT_EQ(field.text(), path) << "given room, the whole path";
}

}  // namespace
