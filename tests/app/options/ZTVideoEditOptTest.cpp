/*
 * Exercises the video edit panel: cropping, turning, flipping, deinterlacing and the audio and
 * video track menus. Simulated input goes to a control, the result is read from the player or its
 * current block, and refreshOptionDatas brings the panel in line when the player was changed from
 * outside. The audio tests follow a set of selected stream indexes, which the row boxes, the tool
 * row's three-state box and the pop-up title have to reflect. Some tests also measure the drawn
 * picture for readability and placement.
 */
#include "options/ZTVideoEditOpt.h"

#include <QCheckBox>
#include <QApplication>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QStyleOptionButton>

#include <algorithm>
#include <cstdlib>

#include "OpenGL/GLController/ISimpleCropper.h"
#include "app/options/OptionsTestSupport.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTMenuItemView.h"
#include "Utilities/ZTAssets.h"
#include "options/ZTOptionPopup.h"
#include "app/options/WidgetEvents.h"
#include "app/support/TextContrast.h"

using namespace optionstest;

namespace {

using wrappertest::ThreeAudioClip;

// Owns the panel over the base class's player. Tests that need other streams swap the player's
// resource and then refresh.
class ZTVideoEditOptTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel_ = std::make_unique<ZTVideoEditOpt>(player_.get());
    panel_->resize(280, panel_->height());
    panel_->show();
    // Loads the player's state into the controls, so that a test starts from a panel that matches
    // it.
    panel_->refreshOptionDatas();
  }
  void TearDown() override {
    // Released before the base class's teardown, since the panel works on a raw pointer to the
    // player.
    panel_.reset();
    PanelTest::TearDown();
  }
  // The crop effect as text; a test compares two of these to see that a click reached the block.
  std::string Crop() { return EffectJson<ISimpleCropper>(*player_); }
  std::unique_ptr<ZTVideoEditOpt> panel_;
};

}  // namespace

TEST_F(ZTVideoEditOptTest, EnableRotateFlipRatioAndResets) {
  SizeChanges changes;
  // The panel starts folded and switched off, so the first click on the enable box has to do two
  // things: turn the crop on and unfold, with one size change for both.
  EXPECT_TRUE(panel_->isParamsFold());
  std::string before = Crop();
  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(player_->cropEnabled());
  EXPECT_NE(Crop(), before);
  EXPECT_FALSE(panel_->isParamsFold()) << "enabling unfolds";
  EXPECT_EQ(changes.count, 1);
  // Nothing has been edited yet, so there is nothing to reset and no edited mark to show.
  EXPECT_TRUE(panel_->rotateFlipResetBtn()->isHidden());
  EXPECT_TRUE(panel_->editStateView()->isHidden());

  struct Case {
    MouseOverButton* button;
    std::function<bool()> inBlock;
  };
  // One block serves all the checks in the table. The changes add up: after the last row the
  // picture is turned by 90 degrees and flipped both ways.
  auto block = player_->currentBlock();
  for (const Case& c : std::vector<Case>{{panel_->rotateButton(), [&] { return block->currentCropRotate() == 90; }},
                                         {panel_->horizontalFlipButton(), [&] { return block->currentCropHorizontalFlipped(); }},
                                         {panel_->verticalFlipButton(), [&] { return block->currentCropVerticalFlipped(); }}}) {
    before = Crop();
    Click(c.button);
    EXPECT_TRUE(c.inBlock());
    EXPECT_NE(Crop(), before);
    EXPECT_FALSE(panel_->rotateFlipResetBtn()->isHidden()) << "shown at once";
  }
  // The reset button appears with the click itself, while the edited mark and the size label are
  // checked after this refresh.
  panel_->refreshOptionDatas();
  EXPECT_FALSE(panel_->editStateView()->isHidden());
  // A quarter turn swaps the sides of the 96 by 54 source. Numbers are padded to four places,
  // hence the two spaces before 54 and, with the separator's own, three before 96.
  EXPECT_EQ(panel_->croppedResolutionLabel()->text(), "  54 ×   96") << "turned a quarter";

  // The ratio pop-up is usable only while editing the crop on screen.
  EXPECT_FALSE(panel_->cropRatioPopup()->isEnabled());
  // The same button starts and ends editing, and its title tells which the next click will do:
  // "Confirm" while editing, "Adjust Crop" otherwise.
  Click(panel_->editCropButton());
  EXPECT_TRUE(player_->isInCropState());
  EXPECT_TRUE(panel_->cropRatioPopup()->isEnabled());
  EXPECT_EQ(panel_->editCropButton()->title(), "Confirm");
  // Taken after editing has begun, so the difference below comes from the ratio and not from
  // entering the edit.
  before = Crop();
  ASSERT_TRUE(ChooseItem(panel_->cropRatioPopup(), 5));
  EXPECT_EQ(player_->currentCropRatio(), 5);
  EXPECT_NE(Crop(), before);
  Click(panel_->editCropButton());
  EXPECT_FALSE(player_->isInCropState());
  EXPECT_FALSE(panel_->cropRatioPopup()->isEnabled());
  EXPECT_EQ(panel_->editCropButton()->title(), "Adjust Crop");
  // Moves the pop-up off the chosen ratio by code; the refresh must find 5 in the player again,
  // although editing has ended.
  panel_->cropRatioPopup()->setCurrentIndex(0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(panel_->cropRatioPopup()->selectedTag(), 5);
  EXPECT_FALSE(panel_->cropResetBtn()->isHidden());

  // Resets give the defaults; the buttons follow at the next refresh.
  Click(panel_->rotateFlipResetBtn());
  Click(panel_->cropResetBtn());
  // The player is back at its defaults before any refresh, so these three checks test the resets
  // and not the redraw.
  EXPECT_FALSE(player_->isFlipAndRotated());
  EXPECT_FALSE(player_->isCropEdited());
  EXPECT_EQ(player_->currentCropRatio(), 0);
  panel_->refreshOptionDatas();
  EXPECT_TRUE(panel_->rotateFlipResetBtn()->isHidden());
  EXPECT_TRUE(panel_->cropResetBtn()->isHidden());
  EXPECT_TRUE(panel_->editStateView()->isHidden());
  // The turn is gone as well, so the label has the source's own order of sides again.
  EXPECT_EQ(panel_->croppedResolutionLabel()->text(), "  96 ×   54");

  Click(panel_->optionEnableCheck());
  EXPECT_TRUE(panel_->isParamsFold()) << "disabling folds";
  EXPECT_FALSE(panel_->rotateButton()->isEnabled());
}

TEST_F(ZTVideoEditOptTest, DeinterlaceReachesTheBlockAndComesBack) {
  // The panel is still off, so this click must be ignored. The same click after enabling works,
  // which shows that only the switch made the difference.
  Click(panel_->deinterlaceButton());
  EXPECT_FALSE(player_->isForceDeinterlace()) << "disabled with the panel";
  Click(panel_->optionEnableCheck());
  Click(panel_->deinterlaceButton());
  EXPECT_TRUE(player_->isForceDeinterlace());
  // Clears the box by code while the block stays on; the refresh has to tick it again from the
  // block.
  panel_->deinterlaceButton()->setState(0);
  panel_->refreshOptionDatas();
  EXPECT_EQ(panel_->deinterlaceButton()->state(), 1);
  // Numbers outside the known ratios, above and below, fall back to the text "Free".
  EXPECT_EQ(ZTPreviewPlayerWrapper::displayOfCropRatio(9), "Free");
  EXPECT_EQ(ZTPreviewPlayerWrapper::displayOfCropRatio(-3), "Free");
}

TEST_F(ZTVideoEditOptTest, OneAudioStreamHasNoToolRow) {
  auto* audio = panel_->audioTrackPopup();
  ASSERT_EQ(player_->numberOfAudioTracks(), 1);
  // One row for the stream and one for the hidden text item, which lends its title when nothing is
  // selected.
  ASSERT_EQ(audio->count(), 2);
  EXPECT_FALSE(audio->isItemEnabled(1)) << "the hidden \"No audio selected\"";
  // With a single stream the state is 2, a value apart from the -1, 0 and 1 that the three-stream
  // test sees for mixed, none and all.
  EXPECT_EQ(panel_->selectAllState(), 2);
  EXPECT_FALSE(panel_->audioToolItemView());
  EXPECT_TRUE(panel_->audioTrackItemView(0));
  EXPECT_TRUE(panel_->audioRowChecked(0));
  // The row's tag is the base plus the stream index, so the base alone is stream 0. Clicking the
  // box leaves the menu open, and it is closed by hand below.
  ASSERT_TRUE(ClickItemBox(audio, ZTVideoEditOpt::kAudioCheckTagBase));
  EXPECT_FALSE(panel_->audioRowChecked(0));
  audio->hidePopup();
  EXPECT_TRUE(player_->currentAudioSelectedIndexes().empty());
  EXPECT_EQ(audio->currentText(), "No audio selected");
  EXPECT_EQ(audio->cell()->titleColor, ZTNamedColor("ApplicationThemeColorOrange"));

  // A clip without sound. Even the hidden item is absent now: one entry says that there is no
  // track, and the pop-up cannot be used.
  auto silent = wrappertest::VideoNode(wrappertest::ClipResource(Clip{32, 18, "12", false, "0.3"}));
  player_->setCurrentResource(silent, false, nullptr, false);
  panel_->refreshOptionDatas();
  ASSERT_EQ(audio->count(), 1);
  EXPECT_EQ(audio->currentText(), "No audio track");
  EXPECT_FALSE(audio->isEnabled());
}

TEST_F(ZTVideoEditOptTest, ThreeAudioStreamsSelectAllAndRows) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(ThreeAudioClip()));
  player_->setCurrentResource(wrappertest::VideoNode(resource), false, nullptr, false);
  panel_->refreshOptionDatas();
  auto* audio = panel_->audioTrackPopup();
  ASSERT_EQ(player_->numberOfAudioTracks(), 3);
  // Four items for three streams.
  ASSERT_EQ(audio->count(), 4);
  // Sets all three streams explicitly, so the mixed state does not depend on which of them the
  // player selects by default.
  player_->setAudioIndexSelected(0);
  player_->setAudioIndexSelected(1);
  player_->setAudioIndexDeselected(2);
  // The selection was changed behind the panel's back, so the box state is stale until this
  // refresh.
  panel_->refreshOptionDatas();
  EXPECT_EQ(panel_->selectAllState(), -1) << "two of three: mixed";

  // A click on the tool row's mixed box: all three.
  ASSERT_TRUE(ClickItemBox(audio, -1));
  // Closed before reading the title, which must then name the current stream even though all three
  // are selected.
  audio->hidePopup();
  EXPECT_EQ(player_->currentAudioSelectedIndexes(), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(panel_->selectAllState(), 1);
  EXPECT_TRUE(panel_->audioRowChecked(2));
  EXPECT_EQ(audio->currentText(), player_->audioTrackNameAtIndex(player_->currentAudioTrackIndex()));

  // A row's check removes its stream; every row off: "No audio selected".
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ClickItemBox(audio, ZTVideoEditOpt::kAudioCheckTagBase + i));
  audio->hidePopup();
  EXPECT_TRUE(player_->currentAudioSelectedIndexes().empty());
  EXPECT_EQ(panel_->selectAllState(), 0);
  EXPECT_EQ(audio->currentText(), "No audio selected");

  // A click on a row makes its stream current and selected.
  ASSERT_TRUE(ChooseItem(audio, ZTVideoEditOpt::kAudioCheckTagBase + 2));
  EXPECT_EQ(player_->currentAudioTrackIndex(), 2);
  EXPECT_TRUE(panel_->audioRowChecked(2));

  // The tool row's mixed box turns on: all; "Reset" gives the default: one stream, the current.
  Click(panel_->optionEnableCheck());
  ASSERT_TRUE(ClickItemBox(audio, -1));
  audio->hidePopup();
  EXPECT_EQ(player_->currentAudioSelectedIndexes(), (std::set<int>{0, 1, 2})) << "mixed turns on";
  ASSERT_TRUE(OpenMenu(audio));
  VEToolItemView* tools = panel_->audioToolItemView();
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->selectAllButton()->text(), "Select All");
  QPushButton* reset = tools->resetAudioTrackBtn();
  EXPECT_EQ(reset->text(), "Reset");
  // The button sits inside a menu row, so its centre is mapped to the list's viewport and clicked
  // there, as a pointer on the open menu would do.
  ClickInMenu(audio->view(), reset->mapTo(audio->view()->viewport(), reset->rect().center()));
  EXPECT_TRUE(audio->view()->isVisible()) << "the menu stays open";
  audio->hidePopup();
  // Built from the player's current index and not a fixed number, as the default is whichever
  // stream is current. One of three selected makes the box mixed, -1.
  EXPECT_EQ(player_->currentAudioSelectedIndexes(), (std::set<int>{int(player_->currentAudioTrackIndex())}));
  EXPECT_EQ(panel_->selectAllState(), -1);

  // Mixed to all, then all to none.
  ASSERT_TRUE(ClickItemBox(audio, -1));
  EXPECT_EQ(player_->currentAudioSelectedIndexes(), (std::set<int>{0, 1, 2}));
  ASSERT_TRUE(ClickItemBox(audio, -1));
  EXPECT_TRUE(player_->currentAudioSelectedIndexes().empty());
  audio->hidePopup();

  auto* video = panel_->videoTrackPopup();
  ASSERT_EQ(video->count(), 2);
  ASSERT_TRUE(ChooseItem(video, 1));
  EXPECT_EQ(player_->currentVideoTrackIndex(), 1);
}

// The track menu's tool row on the dark menu, opened with a click, at the widths the pop-up takes:
// "Select All" is drawn light, as the rows' labels are, and "Reset" sits clear of it inside the row.
TEST_F(ZTVideoEditOptTest, SelectAllReadsLightAndResetStaysClearOfIt) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(ThreeAudioClip()));
  player_->setCurrentResource(wrappertest::VideoNode(resource), false, nullptr, false);
  Click(panel_->optionEnableCheck());
  auto* audio = panel_->audioTrackPopup();
  // From narrow to wide, since the space between the label and the button depends on the width of
  // the pop-up.
  for (int width : {110, 160, 260}) {
    SCOPED_TRACE(width);
    audio->resize(width, audio->height());
    // Run after the resize and before opening, and the row is fetched anew below, so the
    // measurements belong to this width.
    panel_->refreshOptionDatas();
    ASSERT_TRUE(OpenMenu(audio));
    VEToolItemView* tools = panel_->audioToolItemView();
    ASSERT_TRUE(tools);
    QCheckBox* box = tools->selectAllButton();
    QPushButton* reset = tools->resetAudioTrackBtn();
    QWidget* viewport = audio->view()->viewport();
    // A grab of the whole viewport, so label, button and row background are judged as they appear
    // together.
    const QImage picture = viewport->grab().toImage();

    // The label's text, as the style places it beside the box.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    // The style's contents area can be wider than the words. It is cut to the text's advance plus
    // 2, so empty space beside the label does not count as part of it.
    text.setWidth(std::min(text.width(), box->fontMetrics().horizontalAdvance(box->text()) + 2));
    // From the check box's coordinates to the viewport's, which are those of the picture.
    text.moveTopLeft(box->mapTo(viewport, text.topLeft()));
    int light = 0, brightest = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x) {
        const int lightness = picture.pixelColor(x, y).lightness();
        brightest = std::max(brightest, lightness);
        // Counts light pixels to tell letters from a light surface: letters cover a small part of
        // the area. For a label of 60 by 16 the limit is 480 of 960 pixels, which a filled button
        // face would pass.
        if (lightness > 160) ++light;
      }
    EXPECT_GT(brightest, 200) << "the label is readable on the dark menu";
    EXPECT_LT(light, text.width() * text.height() / 2) << "no light button face over the label";
    const QRect resetRect(reset->mapTo(viewport, QPoint(0, 0)), reset->size());
    EXPECT_GT(resetRect.left(), text.right()) << "\"Reset\" starts after the label";
    // The last pixel of a row is at width - 1, matching QRect::right(), which also names the last
    // pixel inside.
    EXPECT_LE(resetRect.right(), tools->mapTo(viewport, QPoint(tools->width() - 1, 0)).x()) << "inside the row";
    EXPECT_LE(tools->mapTo(viewport, QPoint(tools->width(), 0)).x(), viewport->width()) << "the row fits the menu";
    audio->hidePopup();
  }
}

// With the panel switched on, the chosen audio stream is written in the pop-up title colour,
// readable on the panel; with none chosen, in orange.
TEST_F(ZTVideoEditOptTest, TheAudioStreamsTitleReadsOnThePanel) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(ThreeAudioClip()));
  player_->setCurrentResource(wrappertest::VideoNode(resource), false, nullptr, false);
  panel_->refreshOptionDatas();
  Click(panel_->optionEnableCheck());
  auto* audio = panel_->audioTrackPopup();
  ASSERT_TRUE(audio->isEnabled());
  // Needs a selected stream, because an empty selection would turn the title orange and the colour
  // check would test the wrong case.
  ASSERT_FALSE(player_->currentAudioSelectedIndexes().empty());
  // Asserted first: if the name were unknown, two invalid colours could compare equal and the next
  // check would prove nothing.
  ASSERT_TRUE(ZTNamedColor("OptionPopupButtonTitleColor").isValid());
  EXPECT_EQ(audio->cell()->titleColor, ZTNamedColor("OptionPopupButtonTitleColor"));
  // Measures the drawn pixels inside the pop-up's area, so a correct colour value on an unsuitable
  // background still fails.
  EXPECT_GE(TextContrast(panel_->grab().toImage(), QRect(audio->mapTo(panel_.get(), QPoint()), audio->size())), 4.5);

  for (int i = 0; i < 3; ++i)
    if (panel_->audioRowChecked(i)) { ASSERT_TRUE(ClickItemBox(audio, ZTVideoEditOpt::kAudioCheckTagBase + i)); }
  audio->hidePopup();
  ASSERT_EQ(audio->currentText(), "No audio selected");
  EXPECT_EQ(audio->cell()->titleColor, ZTNamedColor("ApplicationThemeColorOrange"));
}

// A stream's name (number, size, length, language) takes the room the panel has: whole in a panel
// as wide as the window's, cut with an ellipsis only in a narrower one, where the pointer resting
// on it shows it whole.
TEST_F(ZTVideoEditOptTest, AStreamsNameUsesThePanelsWidthAndIsWholeInItsTip) {
  // Declared before the resource, so the folder is destroyed after the test's own reference to the
  // clip is released.
  TempFolder folder;
  const std::string clip = folder.Path() + "/named.mp4";
  // Needs ffmpeg on the path. The language tag on the video stream is what gives the name its
  // ending, ", deu", and the quotes keep a path with spaces in one piece.
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=12:duration=1"
                              " -metadata:s:v:0 language=deu -c:v libx264 -preset ultrafast '" + clip + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(clip));
  player_->setCurrentResource(wrappertest::VideoNode(resource), false, nullptr, false);
  panel_->refreshOptionDatas();
  Click(panel_->optionEnableCheck());
  ZTOptionPopup* popup = panel_->videoTrackPopup();
  const QString name = popup->currentText();
  ASSERT_TRUE(name.startsWith("1 : ") && name.endsWith(", deu")) << name.toStdString();
  // Works out the title for the pop-up's present size on every call, so the same lambda serves the
  // wide and the narrow panel.
  auto shown = [&] { return ZTCustomPopupButtonCell::shownTitle(name, QRectF(popup->rect()), popup); };

  panel_->resize(360, panel_->height());
  EXPECT_EQ(shown().toStdString(), name.toStdString());
  // The title area must hold the full advance of the text, which confirms by measurement that
  // nothing needs cutting.
  EXPECT_GE(ZTCustomPopupButtonCell::titleRectForBounds(QRectF(popup->rect()), popup).width(),
            QFontMetricsF(popup->font()).horizontalAdvance(name));
  for (QWidget* w : {static_cast<QWidget*>(popup), static_cast<QWidget*>(panel_->audioTrackPopup())})
    EXPECT_LE(w->mapTo(panel_.get(), QPoint(w->width(), 0)).x(), panel_->width() - 6) << "past the panel's box";

  panel_->resize(240, panel_->height());
  ASSERT_TRUE(shown().endsWith(QChar(0x2026))) << shown().toStdString() << " in " << popup->width();
  // Without its last character, the ellipsis, the shown text must be the beginning of the full
  // name, so the cut is at the end and not in the middle.
  EXPECT_TRUE(name.startsWith(shown().chopped(1)));
  panel_->activateWindow();
  // Qt normally shows tips only in an active window, and activation is not immediate, so the test
  // waits up to five seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel_.get(); }, 5000));
  // Two different positions make sure that the pop-up receives a real move; the tip comes once the
  // pointer then rests.
  QTest::mouseMove(popup, popup->rect().center() - QPoint(20, 0));
  QTest::mouseMove(popup, popup->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000)) << "no tip";
  EXPECT_EQ(QToolTip::text().toStdString(), name.toStdString());
  // Tips are shared by the whole application, so this one is hidden before another test looks for
  // its own.
  QToolTip::hideText();
}

TEST_F(ZTVideoEditOptTest, CancellingATaskEditGivesTheTaskBackUnchanged) {
  auto task = EditTask();
  const std::string before = AttributeJson(task->c_task()->GetAttribute().blockAttribute);
  panel_->refreshOptionDatas();
  // The switch comes first, because turning and deinterlacing are ignored while the panel is off.
  Click(panel_->optionEnableCheck());
  Click(panel_->rotateButton());
  Click(panel_->deinterlaceButton());
  EXPECT_NE(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
  // Cancelling must undo the switch, the turn and the deinterlacing together, so the full
  // attribute text is compared.
  player_->exitTaskEditState(false);
  EXPECT_EQ(AttributeJson(task->c_task()->GetAttribute().blockAttribute), before);
}
