/*
 * Builds the tiles of the resource collection and turns mouse input on them into selection,
 * delegate calls or an information window. Media and folder tiles are filled by
 * setRepresentedObject(), which stores the node and calls the virtual setupInterface() to read its
 * pictures. Hover shows and hides the buttons, a press selects through the view's model, and
 * remove or double click goes to the borrowed delegate. Selection type and selected state both end
 * in the image view that the folder tile inherits. The import and back tiles carry no node, just a
 * button.
 */
#include "others/ZTResourceItem.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "WindowControllers/MediaInfoWndController.h"
#include "Utilities/ZTTextBadgeImage.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTImageView.h"
#include "others/ZTResourceNode.h"

namespace {

constexpr int kItemWidth = 180;
constexpr int kItemHeight = 140;

}  // namespace

// ---- ZTResourceItem ---------------------------------------------------------------------------

ZTResourceItem::ZTResourceItem(QWidget* parent) : QWidget(parent) {
  setFixedSize(kItemWidth, kItemHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  imageView_ = new RealTimeImageView(this);
  textField_ = new QLabel(this);
  textField_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  layout->addWidget(imageView_, 1);
  layout->addWidget(textField_);
  // Created after the image view and kept out of the layout, so the mark and the two buttons float
  // above the picture.
  editIconView_ = new QLabel(this);
  editIconView_->setPixmap(QPixmap::fromImage(ZTNamedImage(QStringLiteral("ZTResourceItemEditIcon"))));
  editIconView_->setGeometry(6, 6, 16, 16);
  editIconView_->hide();
  removeButton_ = new MouseOverButton(this);
  removeButton_->setImagesNamed(QStringLiteral("ZTResourceItemRemoveNor"), QStringLiteral("ZTResourceItemRemoveOn"),
                                QStringLiteral("ZTResourceItemRemoveDown"));
  // Worked out once, which the fixed size allows: x is 180 - 22 = 158, and the 18 wide button ends
  // 4 units before the right edge.
  removeButton_->setGeometry(kItemWidth - 22, 4, 18, 18);
  removeButton_->hide();
  infoButton_ = new MouseOverButton(this);
  infoButton_->setImagesNamed(QStringLiteral("ZTResourceItemInfoNor"), QStringLiteral("ZTResourceItemInfoOn"),
                              QStringLiteral("ZTResourceItemInfoDown"));
  infoButton_->setGeometry(kItemWidth - 22, kItemHeight - 44, 18, 18);
  infoButton_->hide();
  connect(removeButton_, &QAbstractButton::clicked, this, &ZTResourceItem::removeButtonAction);
  connect(infoButton_, &QAbstractButton::clicked, this, &ZTResourceItem::onInfoButtonAction);
}

void ZTResourceItem::setRepresentedObject(const std::shared_ptr<ZTResourceNode>& node) {
  if (!node) return;
  resource_ = node;
  textField_->setText(ZTShownPath(node->name()));
  setupInterface();
}

void ZTResourceItem::setupInterface() {
  if (!resource_) return;
  // A picture node fails this cast, so it shows its plain thumbnail and no edit mark.
  auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(resource_);
  const QImage rotated = video ? video->rotatedImage() : QImage();
  imageView_->setImage(rotated.isNull() ? resource_->thumb() : rotated);
  editIconView_->setVisible(video && video->isModified());
}

void ZTResourceItem::setSelectionType(int type) {
  selectionType_ = type;
  // Only type 2 has a colour of its own; 0 and 1 share the other one, and 0 also turns the
  // selected flag off.
  imageView_->selectedColor = ZTNamedColor(type == 2 ? QStringLiteral("ResourceSelectedIndicator")
                                                     : QStringLiteral("PreferenceFieldTextSecondColor"));
  imageView_->setSelected(type != 0);
}

// Writes the same image view flag as setSelectionType(), so the later of the two calls decides it;
// selectionType_ is left as it was.
void ZTResourceItem::setSelected(bool selected) {
  selected_ = selected;
  imageView_->setSelected(selected);
  QPalette palette = textField_->palette();
  palette.setColor(QPalette::WindowText,
                   selected ? ZTSystemTextColor() : ZTNamedColor(QStringLiteral("PreferenceTitleFormatFG")));
  textField_->setPalette(palette);
}

void ZTResourceItem::prepareForReuse() {
  setSelectionType(0);
  // A tile taken away under the pointer may get no leave event, so the hover state is undone here.
  imageView_->setMouseHover(false);
  removeButton_->hide();
  infoButton_->hide();
}

void ZTResourceItem::setCollectionView(LCollectionView* view, const QModelIndex& index) {
  // The view sits in a guarded pointer and the index becomes a persistent one: a deleted view
  // reads as null, and the index follows its row when others are inserted or removed.
  collectionView_ = view;
  index_ = index;
}

void ZTResourceItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  mouseEntered();
}

void ZTResourceItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouseExited();
}

void ZTResourceItem::mouseEntered() {
  imageView_->setMouseHover(true);
  removeButton_->show();
  infoButton_->show();
}

void ZTResourceItem::mouseExited() {
  imageView_->setMouseHover(false);
  removeButton_->hide();
  infoButton_->hide();
}

void ZTResourceItem::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // The index turns invalid once its row is removed, and a tile that was given no view has no
  // model to select in.
  if (!collectionView_ || !index_.isValid() || !collectionView_->selectionModel()) return;
  // Only this item; the selection model's own signal tells the collection's delegate, and
  // selecting through the model does not scroll.
  collectionView_->selectionModel()->select(QModelIndex(index_), QItemSelectionModel::ClearAndSelect);
}

void ZTResourceItem::removeButtonAction() {
  if (delegate_) delegate_->resourceItemRemoveButtonAction(this);
}

MediaInfoWndController* ZTResourceItem::onInfoButtonAction() {
  auto window = MediaInfoWndController::initWithMediaFilePath(resource_ ? resource_->path() : QString(), this->window());
  if (!window) return nullptr;
  // As the library menu's entry opens it: no nested event loop under the button's click.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // WA_DeleteOnClose makes the window delete itself, so the smart pointer has to give it up here.
  // The returned pointer must not be used after the window closes.
  MediaInfoWndController* shown = window.release();
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

// ---- ZTResourceFolderItem ---------------------------------------------------------------------

ZTResourceFolderItem::ZTResourceFolderItem(QWidget* parent) : ZTResourceItem(parent) {
  countLabel_ = new LCountCircleView(this);
  countLabel_->setGeometry(kItemWidth - 24, 2, 20, 20);
  countLabel_->setTintColor(ZTSystemRedColor());
  countLabel_->setFill(true);
  countLabel_->setCountColor(Qt::white);
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  countLabel_->setCountFont(font);
}

void ZTResourceFolderItem::setRepresentedObject(const std::shared_ptr<ZTResourceNode>& node) {
  // A node that is no folder is treated like none: setupInterface() then clears the picture and
  // the count.
  resourceFolder_ = node && node->isFolder() ? std::static_pointer_cast<ZTResourceFolder>(node) : nullptr;
  setupInterface();
}

void ZTResourceFolderItem::setupInterface() {
  if (!resourceFolder_) {
    imageView_->setImage(QImage());
    countLabel_->setCount(0);
    return;
  }
  imageView_->setImage(resourceFolder_->folderIcon());
  countLabel_->setCount(resourceFolder_->totalContentsCount());
}

void ZTResourceFolderItem::setSelected(bool selected) {
  ZTResourceItem::setSelected(selected);
  // The base call switches the flag and the name's colour but leaves the border colour alone, so
  // it is chosen here.
  imageView_->selectedColor =
      selected ? ZTNamedColor(QStringLiteral("ApplicationThemeColorOrange")) : QColor(Qt::transparent);
  // The colour is assigned as a plain field, so a repaint has to be asked for.
  imageView_->update();
}

void ZTResourceFolderItem::prepareForReuse() {
  // Not the resource item's steps: the selection type and the buttons stay as they are.
  imageView_->selectedColor = Qt::transparent;
  setSelected(false);
  imageView_->update();
}

void ZTResourceFolderItem::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    doubleClickAction();
    return;
  }
  ZTResourceItem::mouseDoubleClickEvent(event);
}

void ZTResourceFolderItem::doubleClickAction() {
  if (delegate_) delegate_->resourceItemDoubleClickAction(this);
}

// ---- ZTImportItem -----------------------------------------------------------------------------

ZTImportItem::ZTImportItem(QWidget* parent) : LShadowRoundCornerColorView(parent) {
  setFixedSize(kItemWidth, kItemHeight);
  insertBtn_ = new MouseOverButton(this);
  // Needs the fixed size set above: rect() is then 180x140, the button fills the tile, and
  // viewDidLoad() takes the picture size from the button's geometry.
  insertBtn_->setGeometry(rect());
  viewDidLoad();
}

void ZTImportItem::viewDidLoad() {
  setBackgroundColor(ZTNamedColor(QStringLiteral("ResourceImportBackground")));
  setInnerShadowColor(ZTNamedColor(QStringLiteral("CommonInnerShadowColor")));
  setInnerShadowPosition(1);
  setOuterShadowColor(ZTNamedColor(QStringLiteral("CommonOuterShadowColor")));
  setOuterShadowPosition(4);
  setCornerRadius(4);
  setCornerPosition(15);
  QFont font = QApplication::font();
  font.setPointSizeF(ZTCurrentLanguageCode() == QLatin1String("de") ? 11 : 12);
  insertBtn_->setFont(font);
  // 4 units come off each side, so 180x140 leaves 172x132 for icon and text.
  const QRectF area = QRectF(insertBtn_->geometry()).adjusted(4, 4, -4, -4);
  auto badge = [&](const char* icon, const char* colour) {
    return ZTTextBadgeImage(Qt::transparent, ZTNamedImage(QString::fromLatin1(icon)), ZTLocalizedString("Import"), font,
                            ZTNamedColor(QString::fromLatin1(colour)), kZTBadgeLayoutIconAboveTitle, area.width(),
                            area.height(), 0);
  };
  insertBtn_->setImage(badge("ZTResourceItemImportIconNor", "ResourceImportButtonTitleColorNor"));
  insertBtn_->setMouseoverImage(badge("ZTResourceItemImportIconOn", "ResourceImportButtonTitleColorOn"));
  insertBtn_->setAlternateImage(badge("ZTResourceItemImportIconDown", "ResourceImportButtonTitleColorDown"));
  // The word is already drawn into the three images; a title would put a second text on the
  // button.
  insertBtn_->setTitle(QString());
  insertBtn_->update();
}

// ---- ZTBackFolderItem -------------------------------------------------------------------------

ZTBackFolderItem::ZTBackFolderItem(QWidget* parent) : QWidget(parent) {
  setFixedSize(kItemWidth, kItemHeight);
  auto* layout = new QVBoxLayout(this);
  // No click handler is set here; backBtn() hands the button out for that.
  backBtn_ = new ColorBGButton(this);
  backBtn_->setTitle(ZTLocalizedString("Back"));
  layout->addWidget(backBtn_);
}
