/*
 * Wraps the engine's cells in Qt nodes that hold name, path, pictures and media figures for the
 * interface. The factories go through ZTMakeResourceNode(), which puts the node under a shared
 * pointer and then has loadFromCell() copy the fields. A folder matches child nodes to cells by
 * identity, so refreshContents() can reuse a node with its state. Thumbnails may arrive later and
 * are announced by thumbChanged(); tile icon and folder cover are drawn on demand and kept.
 */
#include "others/ZTResourceNode.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Decoder/AudioStream.h"
#include "Decoder/Resource.h"
#include "Decoder/ResourceType.h"
#include "Decoder/VideoStream.h"
#include "ResourceTree/Cell.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "ResourceTree/ResourceFolder.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "others/CocoaHostImage.h"

// Loading is a second step because loadFromCell() is virtual and loadMediaFields() calls
// weak_from_this(): inside the base constructor the call would not reach T's version and the weak
// pointer would be empty.
template <typename T>
std::shared_ptr<T> ZTMakeResourceNode(std::shared_ptr<Cell> cell) {
  std::shared_ptr<T> node(new T(std::move(cell)));
  node->loadFromCell();
  return node;
}

namespace {

// Goes from the project's cell through its pack to the media. A missing link gives null, and so
// does a null cell or one of another kind, because the cast then fails.
std::shared_ptr<Resource> MediaOf(const std::shared_ptr<Cell>& cell) {
  std::shared_ptr<ProjectResource> project = std::dynamic_pointer_cast<ProjectResource>(cell);
  std::shared_ptr<PackResource> pack = project ? project->GetPackResource() : nullptr;
  return pack ? pack->GetResource() : nullptr;
}

QString LastComponent(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

}  // namespace

// ---- ZTResourceNode ---------------------------------------------------------------------------

ZTResourceNode::ZTResourceNode(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {
  visible_ = cell_ && cell_->IsVisible();
}

ZTResourceNode::~ZTResourceNode() = default;

std::shared_ptr<ZTResourceNode> ZTResourceNode::initWithCResource(std::shared_ptr<Cell> cell) {
  return ZTMakeResourceNode<ZTResourceNode>(std::move(cell));
}

void ZTResourceNode::loadFromCell() {}

std::shared_ptr<Resource> ZTResourceNode::getRealResource() const { return MediaOf(cell_); }

// A null image is dropped without a signal, so a failed load leaves the earlier thumbnail in
// place.
void ZTResourceNode::notifyThumbChange(const QImage& image) {
  if (image.isNull()) return;
  thumb_ = image;
  emit thumbChanged();
}

QIcon ZTResourceNode::tileIcon(const QSize& size) const {
  const QImage& shown = tilePicture();
  if (shown.isNull()) return QIcon();
  // The kept icon serves only the same picture at the same tile size: a QImage's cacheKey()
  // changes when the image is replaced or altered, and the next call then scales again.
  if (tileIconKey_ == shown.cacheKey() && tileIconSize_ == size && !tileIcon_.isNull()) return tileIcon_;
  // Scaled here once, not by every paint of the tile.
  const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // The limit is in device pixels: a 100x80 tile at a ratio of 2 allows 200x160, so a 1920x1080
  // picture is scaled to 200 wide, while a smaller one is kept rather than enlarged.
  const QSize limit = size * scale;
  QImage picture = shown;
  if (picture.width() > limit.width() || picture.height() > limit.height())
    picture = picture.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap = QPixmap::fromImage(picture);
  pixmap.setDevicePixelRatio(scale);
  tileIcon_ = QIcon(pixmap);
  tileIconKey_ = shown.cacheKey();
  tileIconSize_ = size;
  return tileIcon_;
}

void ZTResourceNode::setThumbFromFile(const QString& path) {
  thumb_ = QImage(path);
  emit thumbChanged();
}

void ZTResourceNode::loadMediaFields() {
  std::shared_ptr<ProjectResource> project = std::dynamic_pointer_cast<ProjectResource>(cell_);
  if (!project) return;
  if (std::shared_ptr<HostImage> thumbnail = project->GetThumbnail()) {
    // An unrendered thumbnail arrives later through the handler; nothing waits for it here.
    thumbSource_ = CocoaHostImage::Create(thumbnail);
    // Held weakly, so a pending picture does not keep a dropped node alive; the handler then does
    // nothing.
    std::weak_ptr<ZTResourceNode> weak = weak_from_this();
    const QImage now = thumbSource_->getImage([weak](const QImage& image) {
      if (std::shared_ptr<ZTResourceNode> self = weak.lock()) {
        self->thumbSource_.reset();
        self->notifyThumbChange(image);
      }
    });
    if (!now.isNull()) {
      thumbSource_.reset();
      notifyThumbChange(now);
    }
  }
  name_ = ZTPathFromBytes(project->GetTitle());
  if (std::shared_ptr<Resource> media = MediaOf(cell_)) {
    path_ = ZTPathFromBytes(media->GetFullPath());
    fileName_ = LastComponent(path_);
  }
  duration_ = static_cast<int64_t>(std::round(project->GetDuration().Value()));
}

// ---- video and picture nodes ------------------------------------------------------------------

std::shared_ptr<ZTResourceVideoNode> ZTResourceVideoNode::initWithCResource(std::shared_ptr<Cell> cell) {
  return ZTMakeResourceNode<ZTResourceVideoNode>(std::move(cell));
}

void ZTResourceVideoNode::loadFromCell() {
  loadMediaFields();
  std::shared_ptr<Resource> media = getRealResource();
  if (!media) return;
  if (std::shared_ptr<VideoStream> video = media->GetVideoStream()) {
    const Rational rate = video->Framerate();
    num_ = rate.Numerator();
    den_ = rate.Denominator();
    // The cast comes before the division, so 30000/1001 gives about 29.97 rather than 29; a zero
    // denominator yields 0.0.
    framerate_ = den_ != 0 ? static_cast<double>(num_) / den_ : 0.0;
    frameAngle_ = video->Rotation();
    resolution_ = QSizeF(video->Width(), video->Height());
  }
  if (std::shared_ptr<AudioStream> audio = media->GetAudioStream()) {
    audioBitrate_ = audio->BitRate();
    audioChannels_ = audio->ChannelLayoutInfo().nb_channels;
  }
}

QSizeF ZTResourceVideoNode::displayResolution() const {
  // As the stream's own display size: -90 and 270 turn as 90 does.
  const long angle = std::lround(frameAngle_);
  return angle % 90 == 0 && angle % 180 != 0 ? resolution_.transposed() : resolution_;
}

std::shared_ptr<ZTResourceImageNode> ZTResourceImageNode::initWithCResource(std::shared_ptr<Cell> cell) {
  return ZTMakeResourceNode<ZTResourceImageNode>(std::move(cell));
}

void ZTResourceImageNode::loadFromCell() {
  loadMediaFields();
  std::shared_ptr<Resource> media = getRealResource();
  std::shared_ptr<VideoStream> video = media ? media->GetVideoStream() : nullptr;
  if (!video) return;
  const int rotation = video->Rotation();
  const bool turned = rotation < -89 || rotation > 89;
  size_ = turned ? QSizeF(video->Height(), video->Width()) : QSizeF(video->Width(), video->Height());
}

// ---- ZTResourceFolder -------------------------------------------------------------------------

std::shared_ptr<ZTResourceFolder> ZTResourceFolder::initWithCResource(std::shared_ptr<Cell> cell) {
  return ZTMakeResourceNode<ZTResourceFolder>(std::move(cell));
}

void ZTResourceFolder::loadFromCell() {
  std::shared_ptr<ResourceFolder> folder = std::dynamic_pointer_cast<ResourceFolder>(cell_);
  if (!folder) return;
  name_ = ZTPathFromBytes(folder->GetTitle());
  path_ = ZTPathFromBytes(folder->GetPath());
  fileName_ = LastComponent(path_);
  thumb_ = ZTNamedImage(QStringLiteral("TempFolderIcon"));
}

std::shared_ptr<ZTResourceNode> ZTResourceFolder::addContentCResource(const std::shared_ptr<Cell>& cell) {
  if (!cell) return nullptr;
  if (cell->IsVisible()) ++visibleCount_;
  std::shared_ptr<ZTResourceFolder> self = std::static_pointer_cast<ZTResourceFolder>(shared_from_this());
  std::shared_ptr<ZTResourceNode> node;
  if (std::dynamic_pointer_cast<LocalResourceFolder>(cell)) {
    node = ZTResourceFolder::initWithCResource(cell);
  } else if (std::dynamic_pointer_cast<ProjectResource>(cell)) {
    std::shared_ptr<Resource> media = MediaOf(cell);
    if (!media) return nullptr;
    const ResourceType::Type type = media->TypeRef();
    // Only pictures and videos become media nodes; other types end here with null, which
    // refreshContents() skips.
    if (type != ResourceType::IMAGE && type != ResourceType::VIDEO) return nullptr;
    node = findContentCResource(cell, true);
    if (!node) {
      if (type == ResourceType::IMAGE) {
        node = ZTResourceImageNode::initWithCResource(cell);
      } else {
        node = ZTResourceVideoNode::initWithCResource(cell);
      }
    }
  } else {
    return nullptr;
  }
  node->setParent(self);
  contents_.push_back(node);
  return node;
}

// Searches depth first and compares cells by identity, not by path or title; with traverse off,
// only the direct children are looked at.
std::shared_ptr<ZTResourceNode> ZTResourceFolder::findContentCResource(const std::shared_ptr<Cell>& cell,
                                                                       bool traverse) const {
  for (const std::shared_ptr<ZTResourceNode>& child : contents_) {
    if (child->c_cell() == cell) return child;
    if (traverse && child->isFolder()) {
      // The cast is unchecked, here and in the other walks, so isFolder() may be true only for a
      // ZTResourceFolder.
      if (auto found = std::static_pointer_cast<ZTResourceFolder>(child)->findContentCResource(cell, true)) {
        return found;
      }
    }
  }
  return nullptr;
}

std::shared_ptr<ZTResourceNode> ZTResourceFolder::removeContentCResource(const std::shared_ptr<Cell>& cell) {
  for (auto it = contents_.begin(); it != contents_.end(); ++it) {
    std::shared_ptr<ZTResourceNode> child = *it;
    if (child->c_cell() == cell) {
      if (child->isVisible()) --visibleCount_;
      // Erasing invalidates the iterator, so the loop must not go on; the copy in child keeps the
      // node alive for the caller.
      contents_.erase(it);
      return child;
    }
    if (child->isFolder()) {
      if (auto removed = std::static_pointer_cast<ZTResourceFolder>(child)->removeContentCResource(cell)) {
        return removed;
      }
    }
  }
  return nullptr;
}

bool ZTResourceFolder::containResource(const std::shared_ptr<Cell>& cell) const {
  return std::any_of(contents_.begin(), contents_.end(), [&](const auto& child) { return child->c_cell() == cell; });
}

// Rebuilds the child list in the order of the cell's children. Known nodes are reused, so their
// thumbnails and other state survive; nodes whose cells are gone drop out with the old list, and
// without a cell the folder ends up empty.
void ZTResourceFolder::refreshContents(bool sample) {
  std::vector<std::shared_ptr<ZTResourceNode>> collected;
  if (cell_) {
    for (const std::shared_ptr<Cell>& child : cell_->GetChildren()) {
      std::shared_ptr<ZTResourceNode> node = findContentCResource(child, true);
      if (!node) node = addContentCResource(child);
      if (!node) continue;
      node->setSample(sample);
      collected.push_back(node);
    }
  }
  contents_ = std::move(collected);
}

// Both positions are counted before the move, and the item lands in front of what stood at the
// second. With A, B, C, D, moving 0 to 2 takes out A, finds the anchor C again at 1 and gives B,
// A, C, D; a target equal to the size appends.
void ZTResourceFolder::exchangeNodeAt(size_t from, size_t to) {
  if (from >= contents_.size() || to > contents_.size() || from == to) return;
  std::shared_ptr<ZTResourceNode> moving = contents_[from];
  const std::shared_ptr<ZTResourceNode> anchor = to < contents_.size() ? contents_[to] : nullptr;
  contents_.erase(contents_.begin() + static_cast<ptrdiff_t>(from));
  auto where = anchor ? std::find(contents_.begin(), contents_.end(), anchor) : contents_.end();
  contents_.insert(where, moving);
}

// Flattens the tree depth first: folders are replaced by their contents, not listed themselves,
// and hidden pictures and videos are left out.
std::vector<std::shared_ptr<ZTResourceNode>> ZTResourceFolder::traverseContents() const {
  std::vector<std::shared_ptr<ZTResourceNode>> result;
  for (const std::shared_ptr<ZTResourceNode>& child : contents_) {
    if (child->isFolder()) {
      auto inner = std::static_pointer_cast<ZTResourceFolder>(child)->traverseContents();
      result.insert(result.end(), inner.begin(), inner.end());
    } else if (child->isVisible()) {
      result.push_back(child);
    }
  }
  return result;
}

int64_t ZTResourceFolder::totalContentsCount() {
  uint64_t total = 0;
  for (const std::shared_ptr<ZTResourceNode>& child : contents_) {
    if (!child->isVisible()) continue;
    const uint64_t count = child->c_cell() ? child->c_cell()->Count() : 0;
    // A child whose cell reports 0, or that has no cell, counts as one: visible children with 0, 3
    // and 0 add up to 5.
    total += count != 0 ? count : 1;
  }
  privateTotalCount_ = total;
  return static_cast<int64_t>(total);
}

QImage ZTResourceFolder::folderIcon() {
  std::shared_ptr<ZTResourceNode> first;
  for (const std::shared_ptr<ZTResourceNode>& child : contents_) {
    if (child->isVisible()) {
      first = child;
      break;
    }
  }
  // The cover is kept until another node becomes the first visible child; with no children it is
  // drawn again on each call.
  if (contents_.empty() || first != firstObject_) {
    firstObject_ = first;
    createPrivateFolderCover();
  }
  return folderCover_;
}

// Scales to a height of 108, or for landscape to a width of 172, then takes 6 off both sides and
// centres the result along the other axis. 1920x1080 becomes 166 wide and 1080 * 172 / 1920 - 6 =
// 90.75 high at (6, 8.625); 1080x1920 becomes 54.75 by 102 at (58.625, 6).
QRectF ZTResourceFolder::coverPictureRect(const QSizeF& thumbSize) {
  const double w = thumbSize.width();
  const double h = thumbSize.height();
  if (w <= 0 || h <= 0) return {};
  if (h >= w) {
    const double width = w * 108 / h - 6;
    return QRectF((172 - width) / 2, 6, width, 102);
  }
  const double height = h * 172 / w - 6;
  return QRectF(6, (108 - height) / 2, 166, height);
}

void ZTResourceFolder::createPrivateFolderCover() {
  constexpr int kWidth = 180;
  constexpr int kHeight = 120;
  QImage cover(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  cover.fill(Qt::transparent);
  QPainter painter(&cover);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The rectangles are given y up from the bottom edge; the painter's y runs down.
  auto flipped = [](const QRectF& r) { return QRectF(r.x(), kHeight - r.y() - r.height(), r.width(), r.height()); };
  const QImage background = ZTNamedImage(QStringLiteral("ZTReourceFolderContentBG"));
  if (!background.isNull()) painter.drawImage(flipped(QRectF(0, 0, 180, 120)), background);
  if (firstObject_ && !firstObject_->thumb().isNull()) {
    const QImage& thumb = firstObject_->thumb();
    painter.drawImage(flipped(coverPictureRect(thumb.size())), thumb);
  }
  const QImage foreground = ZTNamedImage(QStringLiteral("ZTReourceFolderContentFG"));
  // Drawn last, over the thumbnail: 84 units up from the bottom become y = 120 - 0 - 84 = 36 for
  // the painter, so the front covers the lower part of the cover.
  if (!foreground.isNull()) painter.drawImage(flipped(QRectF(0, 0, 180, 84)), foreground);
  painter.end();
  folderCover_ = cover;
  coverDrawn_ = true;
}
