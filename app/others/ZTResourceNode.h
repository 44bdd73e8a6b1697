#pragma once
// The resource list model: a tree of nodes mirroring the engine's library of the user's files
// (ZTResourceFolder for LocalResourceFolder cells, ZTResourceVideoNode and ZTResourceImageNode
// for the ProjectResource cells of videos and pictures). A node copies, when it is made, what
// the windows show of its cell, and keeps the cell alive.
//
// Threads: main thread only. The data wrapper applies the engine's changes (reported on the
// loader thread) on the main thread, so windows read the tree without a lock.
// Ownership: shared pointers; a folder owns its children, a child refers to its folder weakly.
// Nodes are matched with engine cells by the identity of the cell object.

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Cell;
class CocoaHostImage;
class Resource;
class ZTResourceFolder;

class ZTResourceNode : public QObject, public std::enable_shared_from_this<ZTResourceNode> {
  Q_OBJECT

 public:
  // A plain node: the cell and its visible flag.
  static std::shared_ptr<ZTResourceNode> initWithCResource(std::shared_ptr<Cell> cell);
  ~ZTResourceNode() override;

  std::shared_ptr<Cell> c_cell() const { return cell_; }
  // The media resource of a ProjectResource cell; empty otherwise.
  std::shared_ptr<Resource> getRealResource() const;

  // Stores a non-null image and announces "thumb"; a null image does nothing.
  void notifyThumbChange(const QImage& image);
  // Stores the picture of the file at path and announces "thumb".
  void setThumbFromFile(const QString& path);
  void rebuildThumb() {}

  // The folder node holding this one (hides QObject's parent, which nodes do not use).
  std::shared_ptr<ZTResourceFolder> parent() const { return parent_.lock(); }
  void setParent(const std::shared_ptr<ZTResourceFolder>& folder) { parent_ = folder; }
  const QString& name() const { return name_; }
  void setName(const QString& name) { name_ = name; }
  const QString& fileName() const { return fileName_; }
  const QString& path() const { return path_; }
  const QImage& thumb() const { return thumb_; }
  // The picture a library tile shows: the thumbnail, or a video's picture with its edits.
  virtual const QImage& tilePicture() const { return thumb_; }
  // tilePicture as the tile draws it, made once per picture and size: no larger than size
  // (device pixels follow the screen's scale). Null without a picture.
  QIcon tileIcon(const QSize& size) const;
  int64_t duration() const { return duration_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool value) { selected_ = value; }
  bool isUsed() const { return used_; }
  void setUsed(bool value) { used_ = value; }
  bool isVisible() const { return visible_; }
  void setVisible(bool value) { visible_ = value; }
  bool hasExported() const { return exported_; }
  void setExported(bool value) { exported_ = value; }
  bool isSample() const { return sample_; }
  void setSample(bool value) { sample_ = value; }
  virtual QString dragUTI() const { return {}; }
  virtual bool isFolder() const { return false; }

 signals:
  // The "thumb" announcement.
  void thumbChanged();

 protected:
  explicit ZTResourceNode(std::shared_ptr<Cell> cell);
  // What needs the node's own shared pointer (the thumbnail report) runs here, after construction.
  virtual void loadFromCell();
  void loadMediaFields();

  std::shared_ptr<Cell> cell_;
  std::weak_ptr<ZTResourceFolder> parent_;
  QString name_;
  QString fileName_;
  QString path_;
  QImage thumb_;
  int64_t duration_ = 0;
  bool selected_ = false;
  bool used_ = false;
  bool visible_ = false;
  bool exported_ = false;
  bool sample_ = false;
  std::shared_ptr<CocoaHostImage> thumbSource_;  // kept until its picture arrives
  // tileIcon's last answer, for the thumbnail of that cache key and that size.
  mutable QIcon tileIcon_;
  mutable qint64 tileIconKey_ = 0;
  mutable QSize tileIconSize_;

  template <typename T>
  friend std::shared_ptr<T> ZTMakeResourceNode(std::shared_ptr<Cell> cell);
};

class ZTResourceVideoNode : public ZTResourceNode {
  Q_OBJECT

 public:
  static std::shared_ptr<ZTResourceVideoNode> initWithCResource(std::shared_ptr<Cell> cell);

  double framerate() const { return framerate_; }
  int32_t num() const { return num_; }
  int32_t den() const { return den_; }
  double frameAngle() const { return frameAngle_; }
  QSizeF resolution() const { return resolution_; }
  // The picture's size as it is shown: a quarter turn of the stream's rotation swaps the stored
  // width and height.
  QSizeF displayResolution() const;
  double audioBitrate() const { return audioBitrate_; }
  int64_t audioChannels() const { return audioChannels_; }
  bool isModified() const { return modified_; }
  void setModified(bool value) { modified_ = value; }
  const QImage& rotatedImage() const { return rotatedImage_; }
  void setRotatedImage(const QImage& image) { rotatedImage_ = image; }
  // The picture with the file's edits, when there is one, comes before the thumbnail.
  const QImage& tilePicture() const override { return rotatedImage_.isNull() ? thumb_ : rotatedImage_; }
  QString dragUTI() const override { return QStringLiteral("com.zentiq.resource.video"); }

 protected:
  using ZTResourceNode::ZTResourceNode;
  void loadFromCell() override;

 private:
  double framerate_ = 0;
  int32_t num_ = 0;
  int32_t den_ = 0;
  double frameAngle_ = 0;
  QSizeF resolution_;
  double audioBitrate_ = 0;
  int64_t audioChannels_ = 0;
  bool modified_ = false;
  QImage rotatedImage_;

  template <typename T>
  friend std::shared_ptr<T> ZTMakeResourceNode(std::shared_ptr<Cell> cell);
};

class ZTResourceImageNode : public ZTResourceNode {
  Q_OBJECT

 public:
  static std::shared_ptr<ZTResourceImageNode> initWithCResource(std::shared_ptr<Cell> cell);

  QSizeF size() const { return size_; }
  QString dragUTI() const override { return QStringLiteral("com.zentiq.resource.image"); }

 protected:
  using ZTResourceNode::ZTResourceNode;
  void loadFromCell() override;

 private:
  QSizeF size_;

  template <typename T>
  friend std::shared_ptr<T> ZTMakeResourceNode(std::shared_ptr<Cell> cell);
};

class ZTResourceFolder : public ZTResourceNode {
  Q_OBJECT

 public:
  static std::shared_ptr<ZTResourceFolder> initWithCResource(std::shared_ptr<Cell> cell);

  // A folder node for a LocalResourceFolder cell (never reused), or the node of a video or
  // picture ProjectResource (the one below this folder already holding the cell, else a new
  // one), appended with this folder as parent. Any other cell: none. A visible cell raises
  // visibleCount whatever the outcome.
  std::shared_ptr<ZTResourceNode> addContentCResource(const std::shared_ptr<Cell>& cell);
  // Depth first (into subfolders when traverse).
  std::shared_ptr<ZTResourceNode> findContentCResource(const std::shared_ptr<Cell>& cell, bool traverse) const;
  // Removes the node holding cell from this folder or the subfolder holding it; the node keeps
  // its parent.
  std::shared_ptr<ZTResourceNode> removeContentCResource(const std::shared_ptr<Cell>& cell);
  bool containResource(const std::shared_ptr<Cell>& cell) const;
  // Rebuilds the children from the engine folder's children, in its order, marking each as
  // sample or not.
  void refreshContents(bool sample);
  void removeAllContents() { contents_.clear(); }
  // Moves the child at from just before the child that was at to (last when to is the count).
  void exchangeNodeAt(size_t from, size_t to);
  // Visible non-folder nodes below this folder, depth first in display order.
  std::vector<std::shared_ptr<ZTResourceNode>> traverseContents() const;
  std::vector<std::shared_ptr<ZTResourceNode>> allContentsIncludeSubfolderContents() const { return traverseContents(); }
  // Per visible child: its cell's child count, or 1 when it has none.
  int64_t totalContentsCount();

  const std::vector<std::shared_ptr<ZTResourceNode>>& contents() const { return contents_; }
  int64_t visibleCount() const { return visibleCount_; }
  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool value) { collapsed_ = value; }
  bool isFolder() const override { return true; }

  // The cover (180 x 120 points), redrawn when the first visible child changes.
  QImage folderIcon();
  void createPrivateFolderCover();
  // Where the cover shows a thumbnail of that size, y up from the cover's bottom.
  static QRectF coverPictureRect(const QSizeF& thumbSize);

 protected:
  using ZTResourceNode::ZTResourceNode;
  void loadFromCell() override;

 private:
  std::vector<std::shared_ptr<ZTResourceNode>> contents_;
  int64_t visibleCount_ = 0;
  uint64_t privateTotalCount_ = 0;
  std::shared_ptr<ZTResourceNode> firstObject_;
  QImage folderCover_;
  bool coverDrawn_ = false;
  bool collapsed_ = false;

  template <typename T>
  friend std::shared_ptr<T> ZTMakeResourceNode(std::shared_ptr<Cell> cell);
};

Q_DECLARE_METATYPE(std::shared_ptr<ZTResourceNode>)
