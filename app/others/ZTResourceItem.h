#pragma once
// The items of the resource list's collection: ZTResourceItem shows one video or picture node
// (thumbnail, name, edit mark, remove and information buttons on hover, selection border),
// ZTResourceFolderItem a folder node (cover and count badge, double click to open),
// ZTImportItem the tile inviting an import, ZTBackFolderItem the way back out of a folder.
// Each item is its own view. The main window decides which item shows which node and sets the
// selection types.
//
// Threads: main thread only. Delegates are borrowed.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "custom-ui/LShadowRoundCornerColorView.h"

class ColorBGButton;
class LCollectionView;
class LCountCircleView;
class MediaInfoWndController;
class MouseOverButton;
class QLabel;
class RealTimeImageView;
class ZTResourceFolder;
class ZTResourceItem;
class ZTResourceNode;

class ResourceItemViewDelegate {
 public:
  virtual ~ResourceItemViewDelegate() = default;
  virtual void resourceItemRemoveButtonAction(ZTResourceItem* item) = 0;
  virtual void resourceItemDoubleClickAction(ZTResourceItem* item) = 0;
  virtual bool resourceItemRepresentedObjectIsCurrentPlayerPreviewObject(ZTResourceItem* item) = 0;
};

class ZTResourceItem : public QWidget {
  Q_OBJECT

 public:
  explicit ZTResourceItem(QWidget* parent = nullptr);

  // The node shown (a video or picture node).
  std::shared_ptr<ZTResourceNode> resource() const { return resource_; }
  // None keeps the node shown; otherwise shows the node's name and pictures.
  virtual void setRepresentedObject(const std::shared_ptr<ZTResourceNode>& node);
  // The rotated image when the node has one, else its thumbnail; the edit mark when modified.
  virtual void setupInterface();

  // 0 not selected, 1 one of several, 2 the node the preview shows.
  int selectionType() const { return selectionType_; }
  void setSelectionType(int type);
  // The collection view's selection changed.
  virtual void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  virtual void prepareForReuse();

  ResourceItemViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ResourceItemViewDelegate* delegate) { delegate_ = delegate; }
  // Where the item stands, for selecting it on a press.
  void setCollectionView(LCollectionView* view, const QModelIndex& index);

  MouseOverButton* removeButton() const { return removeButton_; }
  MouseOverButton* infoButton() const { return infoButton_; }
  QLabel* editIconView() const { return editIconView_; }
  RealTimeImageView* imageView() const { return imageView_; }
  QLabel* textField() const { return textField_; }

  void removeButtonAction();
  // Opens the media information window of the node's file; none without a node.
  MediaInfoWndController* onInfoButtonAction();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseEntered();
  void mouseExited();

  std::shared_ptr<ZTResourceNode> resource_;
  int selectionType_ = 0;
  bool selected_ = false;
  ResourceItemViewDelegate* delegate_ = nullptr;
  QPointer<LCollectionView> collectionView_;
  QPersistentModelIndex index_;
  MouseOverButton* removeButton_;
  MouseOverButton* infoButton_;
  QLabel* editIconView_;
  RealTimeImageView* imageView_;
  QLabel* textField_;
};

class ZTResourceFolderItem : public ZTResourceItem {
  Q_OBJECT

 public:
  explicit ZTResourceFolderItem(QWidget* parent = nullptr);

  std::shared_ptr<ZTResourceFolder> resourceFolder() const { return resourceFolder_; }
  // Stores the folder (none too) and shows its cover and count.
  void setRepresentedObject(const std::shared_ptr<ZTResourceNode>& node) override;
  void setupInterface() override;
  void setSelected(bool selected) override;
  void prepareForReuse() override;
  void doubleClickAction();
  LCountCircleView* countLabel() const { return countLabel_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<ZTResourceFolder> resourceFolder_;
  LCountCircleView* countLabel_;
};

class ZTImportItem : public LShadowRoundCornerColorView {
  Q_OBJECT

 public:
  explicit ZTImportItem(QWidget* parent = nullptr);
  MouseOverButton* insertBtn() const { return insertBtn_; }
  void prepareForReuse() {}

 private:
  void viewDidLoad();

  MouseOverButton* insertBtn_;
};

class ZTBackFolderItem : public QWidget {
  Q_OBJECT

 public:
  explicit ZTBackFolderItem(QWidget* parent = nullptr);
  ColorBGButton* backBtn() const { return backBtn_; }

 private:
  ColorBGButton* backBtn_;
};
