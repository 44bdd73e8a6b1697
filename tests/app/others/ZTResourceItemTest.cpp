// The resource list's items: what they show of a node, selection looks, hover buttons, a press
// selecting only its own item, and the actions they hand to their delegate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QTest>

#include "Decoder/ResourceType.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTSettings.h"
#include "WindowControllers/MediaInfoWndController.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTImageView.h"
#include "others/ZTResourceItem.h"
#include "others/ZTResourceNode.h"
#include "support/StubResource.h"

namespace {

// Item widgets are tried on their own here, with no running list around them. The cell made here
// is a stub resource wrapped the way the engine wraps a file. ZTResourceVideoNode turns the cell
// into a node, and setRepresentedObject puts that node in an item. The tests then read the item's
// widgets, or the delegate that recorded its actions. Events are sent synchronously, so their
// effect can be checked on the next line; the closing of the information window is the one thing
// waited for.
std::shared_ptr<ProjectResource> VideoCell(const std::string& name, bool visible = true) {
  auto resource = std::make_shared<StubResource>();
  resource->SetType(ResourceType::VIDEO);
  auto cell = std::make_shared<ProjectResource>(std::make_shared<PackResource>(resource), name);
  cell->SetTitle(name, false);
  cell->SetVisible(visible, false);
  return cell;
}

// One colour fills the whole image, so reading pixel (0, 0) is enough to tell which image an item
// shows, even if the item scaled it.
QImage Filled(QColor colour) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Keeps the last item each action passed, null until the action comes, so a test sees both that a
// call was made and which item made it. The preview question is answered with no, so no item
// counts as the one in the player.
struct RecordingDelegate : ResourceItemViewDelegate {
  ZTResourceItem* removed = nullptr;
  ZTResourceItem* doubleClicked = nullptr;
  void resourceItemRemoveButtonAction(ZTResourceItem* item) override { removed = item; }
  void resourceItemDoubleClickAction(ZTResourceItem* item) override { doubleClicked = item; }
  bool resourceItemRepresentedObjectIsCurrentPlayerPreviewObject(ZTResourceItem*) override { return false; }
};

TEST(ZTResourceItemTest, ShowsTheNodeAndPrefersTheRotatedImage) {
  ZTResourceItem item;
  auto node = ZTResourceVideoNode::initWithCResource(VideoCell("clip"));
  // The thumbnail is set before the item gets the node, so the item must read it while taking the
  // node over and cannot count on a later change signal.
  node->notifyThumbChange(Filled(Qt::red));
  item.setRepresentedObject(node);
  EXPECT_EQ(item.textField()->text(), "clip");
  EXPECT_EQ(item.imageView()->image().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_TRUE(item.editIconView()->isHidden());

  item.setRepresentedObject(nullptr);
  EXPECT_EQ(item.resource(), node) << "none keeps the node shown";

  // The rotated image and the modified mark go to the node alone; setupInterface is the call after
  // which the item must show them.
  node->setRotatedImage(Filled(Qt::green));
  node->setModified(true);
  item.setupInterface();
  EXPECT_EQ(item.imageView()->image().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_FALSE(item.editIconView()->isHidden());
  // A null rotated image means there is none: the item goes back to the thumbnail, so red returns
  // although green was shown last.
  node->setRotatedImage(QImage());
  item.setupInterface();
  EXPECT_EQ(item.imageView()->image().pixelColor(0, 0), QColor(Qt::red));
}

TEST(ZTResourceItemTest, SelectionTypesHoverAndReuse) {
  ZTResourceItem item;
  item.setSelectionType(1);
  EXPECT_TRUE(item.imageView()->isSelected());
  EXPECT_EQ(item.imageView()->selectedColor, ZTNamedColor("PreferenceFieldTextSecondColor"));
  // Types 1 and 2 both count as selected and differ in the frame's colour; type 0 clears the
  // selection.
  item.setSelectionType(2);
  EXPECT_EQ(item.imageView()->selectedColor, ZTNamedColor("ResourceSelectedIndicator"));
  item.setSelectionType(0);
  EXPECT_FALSE(item.imageView()->isSelected());

  item.setSelected(true);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // sendEvent delivers the event before it returns, so the hover state is checked without running
  // an event loop.
  QApplication::sendEvent(&item, &enter);
  EXPECT_TRUE(item.imageView()->mouseHover());
  EXPECT_FALSE(item.removeButton()->isHidden()) << "a selected item shows its buttons on hover too";
  EXPECT_FALSE(item.infoButton()->isHidden());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&item, &leave);
  EXPECT_TRUE(item.removeButton()->isHidden());

  // Reuse starts from a hovered item of type 2 that gets no leave event: prepareForReuse has to
  // clear the hover and hide the buttons by itself, or the next node would appear with them.
  QApplication::sendEvent(&item, &enter);
  item.setSelectionType(2);
  item.prepareForReuse();
  EXPECT_EQ(item.selectionType(), 0);
  EXPECT_FALSE(item.imageView()->mouseHover());
  EXPECT_TRUE(item.infoButton()->isHidden());
}

TEST(ZTResourceItemTest, APressSelectsOnlyItsOwnItemAndActionsReachTheDelegate) {
  QStandardItemModel model;
  for (int i = 0; i < 3; ++i) model.appendRow(new QStandardItem(QString::number(i)));
  LCollectionView view;
  view.setModel(&model);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Rows 0 and 2 are selected beforehand, which the extended mode allows, so a press that merely
  // added row 1 would leave three rows selected instead of one.
  view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select);
  view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
  int notified = 0;
  // Connected after the two selections above, so the count covers the press alone. One signal
  // means that the old rows go and the new one comes in a single change; clearing first and
  // selecting afterwards would give two.
  QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++notified; });

  ZTResourceItem item;
  RecordingDelegate delegate;
  item.setDelegate(&delegate);
  item.setCollectionView(&view, model.index(1, 0));
  QTest::mousePress(&item, Qt::LeftButton);
  const QModelIndexList selected = view.selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 1);
  EXPECT_EQ(notified, 1) << "the collection's delegate hears of it once";

  item.removeButtonAction();
  EXPECT_EQ(delegate.removed, &item);

}

// The information button opens the media information window of the item's own file, deleted
// when closed; an item without a file opens none.
TEST(ZTResourceItemTest, TheInformationButtonOpensTheFilesMediaInformation) {
  // A click returns nothing, so the opened window has to be looked for among the application's
  // top-level widgets; hidden ones are passed over.
  auto openWindows = [] {
    std::vector<MediaInfoWndController*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<MediaInfoWndController*>(widget); window && window->isVisible())
        found.push_back(window);
    }
    return found;
  };
  QWidget mainWindow;
  // The item belongs to mainWindow, which deletes its children, so it is made with new and never
  // deleted here.
  auto* item = new ZTResourceItem(&mainWindow);
  mainWindow.show();
  // With no node set there is no file to describe: the action answers null and opens nothing.
  EXPECT_EQ(item->onInfoButtonAction(), nullptr);
  EXPECT_TRUE(openWindows().empty());

  auto cell = VideoCell("clip");
  cell->GetPackResource()->GetResource()->SetRelativePath("/media/clip.mp4");
  auto node = ZTResourceVideoNode::initWithCResource(cell);
  item->setRepresentedObject(node);
  // The button is shown while the pointer is over the item, so the enter event comes before the
  // click.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(item, &enter);
  QTest::mouseClick(item->infoButton(), Qt::LeftButton);
  const auto opened = openWindows();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.front()->filePath(), QStringLiteral("/media/clip.mp4"));
  // A QPointer turns null once its object is destroyed, which is how the deletion after close is
  // noticed. The wait runs the event loop, where such a deletion is carried out.
  QPointer<MediaInfoWndController> window = opened.front();
  window->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST(ZTResourceFolderItemTest, CountsVisibleChildrenAndReportsDoubleClicks) {
  auto folderCell = std::make_shared<LocalResourceFolder>(0, "f");
  auto root = ZTResourceFolder::initWithCResource(std::make_shared<LocalResourceFolder>(0, "root"));
  auto folder = std::static_pointer_cast<ZTResourceFolder>(root->addContentCResource(folderCell));
  folder->addContentCResource(VideoCell("a"));
  folder->addContentCResource(VideoCell("b"));
  // The third child is not visible, so the count label below must say 2 and not 3.
  folder->addContentCResource(VideoCell("hidden", false));

  ZTResourceFolderItem item;
  RecordingDelegate delegate;
  item.setDelegate(&delegate);
  item.setRepresentedObject(folder);
  EXPECT_EQ(item.resourceFolder(), folder);
  // An item that shows a folder answers it through resourceFolder, and resource stays null.
  EXPECT_EQ(item.resource(), nullptr);
  EXPECT_EQ(item.countLabel()->count(), 2);
  EXPECT_TRUE(item.countLabel()->fill());
  EXPECT_EQ(item.countLabel()->countColor(), QColor(Qt::white));
  EXPECT_EQ(item.countLabel()->countFont()->pointSizeF(), 8);
  EXPECT_EQ(item.imageView()->image().size(), QSize(180, 120));

  item.setSelected(true);
  EXPECT_EQ(item.imageView()->selectedColor, ZTNamedColor("ApplicationThemeColorOrange"));
  item.prepareForReuse();
  EXPECT_EQ(item.imageView()->selectedColor, QColor(Qt::transparent));
  EXPECT_FALSE(item.isSelected());

  QTest::mouseDClick(&item, Qt::LeftButton);
  EXPECT_EQ(delegate.doubleClicked, &item);
}

TEST(ZTImportItemTest, StylesThePanelAndSizesTheTitleByLanguage) {
  ZTSettings settings;
  // The language is a stored setting that outlasts this test, so its value is kept here and put
  // back at the end.
  const QVariant before = settings.value("AppleLanguages");
  for (const auto& [language, points] : {std::pair<const char*, double>{"de", 11}, {"en", 12}}) {
    // Written before the item is made: each round builds a new item under its own language, 11
    // points for German and 12 for English.
    settings.setValue("AppleLanguages", QStringList{language});
    ZTImportItem item;
    EXPECT_EQ(item.insertBtn()->font().pointSizeF(), points) << language;
    EXPECT_EQ(item.cornerRadius(), 4);
    EXPECT_EQ(item.cornerPosition(), 15);
    EXPECT_EQ(item.innerShadowPosition(), 1);
    EXPECT_EQ(item.outerShadowPosition(), 4);
    EXPECT_TRUE(item.insertBtn()->title().isEmpty());
    // With 4 points off each side, 172 x 132 stands for a button of 180 x 140: 180 - 8 and 140 -
    // 8.
    EXPECT_EQ(item.insertBtn()->normalImage().size(), QSize(172, 132)) << "the button less 4 points each side";
    EXPECT_FALSE(item.insertBtn()->mouseoverImage().isNull());
    EXPECT_FALSE(item.insertBtn()->alternateImage().isNull());
  }
  // An invalid value means the key was not there, so it is removed again instead of being stored
  // empty.
  if (before.isValid()) {
    settings.setValue("AppleLanguages", before);
  } else {
    settings.remove("AppleLanguages");
  }
}

}  // namespace
