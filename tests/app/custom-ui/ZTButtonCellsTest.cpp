/*
 * Tests drawing cells for buttons, pop-ups and text fields, in two ways. Title cells are called
 * directly with a painter and a control, and the rectangle they return or the pixels they leave
 * are checked. Other cells are attached to a control that is painted into an image, which also
 * covers the path from the control to its cell. Translucent backgrounds and a disabled focus
 * policy keep anything but the cell's own drawing out of the sampled pixels.
 */
#include "custom-ui/ZTButtonCells.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "Utilities/ZTAssets.h"

#include "ControlTestSupport.h"

namespace {

// Records where a cell draws, over a scratch image.
struct Canvas {
  // Declared before the painter, which is opened on it and must be destroyed before it.
  QImage image{100, 40, QImage::Format_ARGB32_Premultiplied};
  QPainter painter{&image};
};

TEST(ButtonCellTest, TitleCellsPlaceTheTitleByTheControlsSizeAndStoreTheirDefaults) {
  QWidget control;
  control.resize(100, 40);
  const ZTAttributedTitle title = ZTAttributedTitle::Plain(QStringLiteral("Title"));
  // Measured with the same control the cells receive, so the expected positions hold for whatever
  // font is in use.
  const QSizeF t = ZTButtonCell::TitleSize(title, &control);
  Canvas canvas;

  BottomCenteredButtonCell bottom;
  // The rectangle passed in is empty, so the placement has to come from the control's 100 by 40
  // size.
  QRectF drawn = bottom.drawTitle(canvas.painter, title, QRectF(), &control);
  EXPECT_EQ(bottom.bottomDistance, 7);
  EXPECT_DOUBLE_EQ(drawn.bottom(), 40 - 7);
  EXPECT_DOUBLE_EQ(drawn.center().x(), 50);
  bottom.bottomDistance = 3;
  EXPECT_DOUBLE_EQ(bottom.drawTitle(canvas.painter, title, QRectF(), &control).bottom(), 40 - 3);

  // The margins are offsets from a title centred horizontally and resting on the bottom edge. With
  // a topMargin of 2 the title therefore sits 2 lower than that.
  MarginButtonCell margin;
  margin.leftMargin = 4;
  margin.topMargin = 2;
  drawn = margin.drawTitle(canvas.painter, title, QRectF(), &control);
  EXPECT_DOUBLE_EQ(drawn.x(), (100 - t.width()) / 2 + 4);
  EXPECT_DOUBLE_EQ(drawn.y(), 40 - t.height() + 2);
  // With a size of 0 by 0 the same formula gives x = (0 - width) / 2 + 4 and y = 0 - height + 2.
  drawn = margin.drawTitle(canvas.painter, title, QRectF(), nullptr);  // no control: a zero size
  EXPECT_EQ(drawn.topLeft(), QPointF(4 - drawn.width() / 2, 2 - drawn.height()));
}

TEST(ButtonCellTest, ImageCellsShiftTheImageAndAButtonDrawsThroughItsCell) {
  TrackingButton button;
  button.setAttribute(Qt::WA_TranslucentBackground);
  button.setFocusPolicy(Qt::NoFocus);
  button.resize(20, 20);
  button.setImagePosition(TrackingButton::kImageOnly);
  QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  button.setImage(red);  // centred at (5, 5)
  auto cell = std::make_unique<ImageMoreCenterFromLeftButtonCell>();
  // The button takes ownership of the cell, so this pointer is for reading only and is not used
  // once the next setCell replaces the cell.
  ImageMoreCenterFromLeftButtonCell* left = cell.get();
  button.setCell(std::move(cell));
  QImage picture = controltest::Paint(button);
  EXPECT_EQ(left->leftOffset, 5);
  // The image covers x 5 to 14 when centred. The offset of 5 moves it to 10 to 19, so column 7
  // becomes clear while 11 and 19 are red.
  EXPECT_EQ(picture.pixelColor(7, 10).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(11, 10), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(19, 10), QColor(Qt::red));

  auto top = std::make_unique<ImageMoreCenterFromTopButtonCell>();
  // An offset of 4 moves the image from rows 5 to 14 down to rows 9 to 18, so row 18 is the last
  // red one.
  top->setTopOffset(4);
  button.setCell(std::move(top));
  picture = controltest::Paint(button);
  EXPECT_EQ(picture.pixelColor(10, 7).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(10, 18), QColor(Qt::red));
}

// The title asks for white but must come out in the cell's disabled colour, while its own font
// survives the recolouring.
TEST(ButtonCellTest, DisabledTitleTurnsGreyAndKeepsItsFont) {
  QWidget control;
  control.setEnabled(false);
  ZTDisStateCenterCell cell;
  // The inked rows and the darkest opaque colour of a title drawn by the cell.
  auto draw = [&](const ZTAttributedTitle& title) {
    QImage picture(100, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixels are read.
      QPainter painter(&picture);
      cell.drawTitle(painter, title, QRectF(0, 0, 100, 40), &control);
    }
    // If nothing is drawn these values give a height of -41, which cannot pass for a real title.
    int top = 40, bottom = -1;
    QRgb opaque = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.alpha() > 0) top = std::min(top, y), bottom = std::max(bottom, y);
        // Partly covered edge pixels have a lower alpha and are skipped, so the colour comes from
        // the solid inside of a glyph.
        if (c.alpha() == 255) opaque = c.rgb();
      }
    return std::make_pair(bottom - top, opaque);
  };
  ZTAttributedTitle title = ZTAttributedTitle::Plain(QStringLiteral("Off"));
  title.colour = QColor(Qt::white);
  const auto plain = draw(title);
  QFont big;
  big.setPixelSize(30);
  title.font = big;
  const auto large = draw(title);
  EXPECT_EQ(large.second, ZTDisStateCenterCell::DisabledTitleColour().rgb());
  // A 30 pixel font must cover more rows than the default one, which would not happen if the cell
  // replaced the font.
  EXPECT_GT(large.first, plain.first);
}

TEST(PopupButtonCellTest, BorderBitsAllFifteenAndTheDisabledVeil) {
  ZTCellPopUpButton popup;
  popup.setAttribute(Qt::WA_TranslucentBackground);
  popup.setFocusPolicy(Qt::NoFocus);
  popup.resize(100, 24);
  popup.cell()->borderColor = Qt::red;
  // Bits select edges: 3 gives the top and bottom rows, 0 and 23, and leaves the outer columns
  // clear.
  popup.cell()->borderPosition = 3;  // both horizontal edges
  QImage picture = controltest::Paint(popup);
  EXPECT_EQ(picture.pixelColor(50, 0), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(50, 23), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(0, 12).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(99, 12).alpha(), 0);
  popup.cell()->borderPosition = 15;  // one rounded outline
  picture = controltest::Paint(popup);
  // With all four bits set the corner pixel stays clear, because the outline is rounded instead of
  // being built from four lines.
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  EXPECT_GT(picture.pixelColor(0, 12).alpha(), 0);

  popup.cell()->borderPosition = 0;
  popup.cell()->background = Qt::white;
  popup.setEnabled(false);
  picture = controltest::Paint(popup);
  const QColor veiled = picture.pixelColor(50, 12);
  // 255 * (1 - 0.6) = 102, with a tolerance of 2 for rounding in the blend.
  EXPECT_NEAR(veiled.red(), 102, 2);  // white under black at 0.6
}

TEST(PopupButtonCellTest, TitleOnAPillWhenPaddedAndPlainWithoutABackgroundColour) {
  ZTCellPopUpButton popup;
  popup.setAttribute(Qt::WA_TranslucentBackground);
  popup.setFocusPolicy(Qt::NoFocus);
  popup.resize(120, 24);
  popup.addItem(QStringLiteral("Standard"));
  popup.cell()->titleColor = Qt::white;
  popup.cell()->drawTextBackground = true;
  popup.cell()->padding = 6;
  // drawTextBackground and padding are both set, yet without a textBackground colour no pill is
  // drawn.
  EXPECT_EQ(controltest::Paint(popup).pixelColor(5, 12).alpha(), 0);  // no textBackground: plain title
  popup.cell()->textBackground = Qt::blue;
  const QImage picture = controltest::Paint(popup);
  EXPECT_EQ(picture.pixelColor(5, 12), QColor(Qt::blue));  // inside the pill, before the text
}

// The field is left empty so that its centre pixel shows the fill and not a glyph. The text
// rectangle is checked separately: it is inset by 3 on both sides, 3 to 77 of 80, and centred on y
// = 15 of 30.
TEST(FieldCellTest, EmptyFieldDrawsBackgroundAndOutlineOnlyAndTextIsCentred) {
  ZTCellTextField field;
  field.setFocusPolicy(Qt::NoFocus);
  field.resize(80, 30);
  field.cell()->borderColor = Qt::red;
  field.cell()->cornerRadius = 4;
  const QImage picture = controltest::Paint(field);
  const QColor fill = ZTNamedColor(QStringLiteral("PreferenceFieldBackground"));
  EXPECT_EQ(picture.pixelColor(40, 15), fill);
  EXPECT_EQ(picture.pixelColor(40, 0), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);  // rounded
  const QRectF text = ZTVerticalAligneFieldCell::adjustToVerticalAlignRect(QRectF(0, 0, 80, 30), field.font());
  EXPECT_DOUBLE_EQ(text.left(), 3);
  EXPECT_DOUBLE_EQ(text.right(), 77);
  EXPECT_DOUBLE_EQ(text.center().y(), 15);
}

}  // namespace
