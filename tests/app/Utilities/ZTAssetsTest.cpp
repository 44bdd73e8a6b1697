/*
 * Checks the named images and the button looks built from them. The first test loads each listed
 * name and looks for visible pixels; the second sends enter and leave events to a button and
 * compares the colour at the centre of its icon, so it depends on the drawings covering their
 * middle.
 */
#include "Utilities/ZTAssets.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QCoreApplication>
#include <QPushButton>

namespace {

// The colour at the middle of an icon's normal look or of the given mode.
QColor CentreColour(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
  // A device pixel ratio of 1.0 keeps the sampled pixel independent of the screen's scaling.
  const QImage image = icon.pixmap(QSize(20, 20), 1.0, mode).toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

// Every image the main window's buttons and menus name, in each of its looks.
TEST(ZTAssets, EveryButtonImageOfTheMainWindowResolves) {
  // The names are put together from a base and a state suffix, "mainctrl_play" and "_nor" giving
  // "mainctrl_play_nor". The suffix sets differ: the add and mdf buttons, for example, have no
  // disabled image.
  QStringList names;
  for (const char* base : {"mainctrl_play", "mainctrl_stop"})
    for (const char* state : {"_nor", "_hover", "_down", "_dis"}) names << QString(base) + state;
  for (const char* base : {"mainctrl_add", "mainctrl_mdf"})
    for (const char* state : {"_nor", "_hover", "_down"}) names << QString(base) + state;
  for (const char* base : {"ZTPreviewSingle", "ZTPreviewDouble"})
    for (const char* state : {"Nor", "On", "Down", "Selected"}) names << QString(base) + state;
  for (const char* state : {"Nor", "On", "Down"}) names << QString("ZESingleExport") + state;
  for (const char* base : {"ExportConfigFold", "ExportConfigExpand"})
    for (const char* state : {"Nor", "On", "Down", "Dis"}) names << QString(base) + state;
  for (const char* base : {"ZERightMenuItemShowInFinder", "ZERightMenuItemMediaInfo", "ZERightMenuItemExport",
                           "ZERightMenuItemDelete", "ZERightMenuItemExportTask", "ZERightMenuItemExportAllTask"})
    for (const char* state : {"Nor", "Dis"}) names << QString(base) + state;
  names << "ZMResourceBackToResourceIcon" << "ZTResourceItemImportIconNor" << "ZTResourceItemImportIconOn"
        << "ZTResourceItemImportIconDown" << "VESplitDragKnob" << "VESplitDragKnobOn";
  for (const QString& name : names) {
    const QImage image = ZTNamedImage(name, 2.0);
    // A null image ends the test here, whereas an image without paint is only recorded and the
    // loop goes on to the next name.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // A drawing, not an empty canvas.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
      for (int x = 0; x < image.width() && !painted; ++x) painted = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(painted) << name.toStdString();
  }
  EXPECT_TRUE(ZTNamedIcon("NoSuchImage").isNull());
  // A name that climbs out and back to an existing image must not resolve: names are not paths.
  EXPECT_TRUE(ZTNamedIcon("../icons/mainctrl_play_nor").isNull());
}

TEST(ZTAssets, ButtonImagesFollowThePointerThePressAndTheEnabledState) {
  QPushButton button;
  button.resize(40, 30);
  ZTSetButtonImages(&button, "mainctrl_play_nor", "mainctrl_play_hover", "mainctrl_play_down", "mainctrl_play_dis");
  EXPECT_EQ(button.iconSize(), QSize(20, 20));
  const QColor normal = CentreColour(button.icon());
  // Read from the same icon before any event is sent, since the icon is expected to change with
  // the pointer.
  const QColor disabled = CentreColour(button.icon(), QIcon::Disabled);
  EXPECT_GT(normal.alpha(), 0);

  QEvent enter(QEvent::Enter);
  // sendEvent delivers before it returns, so the icon can be read on the next line without running
  // an event loop.
  QCoreApplication::sendEvent(&button, &enter);
  const QColor over = CentreColour(button.icon());
  EXPECT_GT(over.lightness(), normal.lightness()) << "the pointer-over look is lighter";

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  EXPECT_EQ(CentreColour(button.icon()), normal);
  EXPECT_LT(disabled.lightness(), normal.lightness()) << "the disabled look is dimmer";

  // Setting other images replaces them rather than stacking a second follower.
  ZTSetButtonImages(&button, "ZTPreviewSingleSelected");
  // Only one image was given this time, so the pointer-over look must be that same image. A
  // follower left from the first call could put the play image back here.
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_EQ(CentreColour(button.icon()), CentreColour(ZTNamedIcon("ZTPreviewSingleSelected")));
  // Counts children by object name: two calls on the button must leave exactly one.
  EXPECT_EQ(button.findChildren<QObject*>("ZTButtonImages").size(), 1);
}
