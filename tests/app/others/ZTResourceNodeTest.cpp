// The resource list model over engine cells, and the host image bridge: counts, ordering,
// refreshes, removal from subfolders, the folder cover, and thumbnails that arrive later.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Decoder/HostImage.h"
#include "Decoder/ResourceType.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "Utilities/ZTMainQueue.h"
#include "others/CocoaHostImage.h"
#include "others/ZTResourceNode.h"
#include "support/StubResource.h"

namespace {

// Exercises two things without any window: folder nodes built over engine cells, and the bridge
// that turns engine pixels into a QImage. Folder and File make the cells; a ZTResourceFolder gets
// them one by one through addContentCResource, or all at once through refreshContents from what
// its own cell holds. A thumbnail may still lack its pixels when its node is made. SetData
// delivers them later, from another thread in one case, and the test then has to run both the Qt
// events and the main queue before it sees the result.
std::shared_ptr<LocalResourceFolder> Folder(const std::string& name) {
  auto folder = std::make_shared<LocalResourceFolder>(0, name);
  folder->SetTitle(name, false);
  return folder;
}

// With a thumbnail pointer, the resource gets a host image that has no pixels yet, and the caller
// shares it to deliver them later through SetData. It is attached before the cell is built, so a
// node made from the cell finds it there.
std::shared_ptr<ProjectResource> File(ResourceType::Type type, const std::string& name,
                                      std::shared_ptr<HostImage>* thumbnail = nullptr) {
  auto resource = std::make_shared<StubResource>();
  resource->SetType(type);
  if (thumbnail) {
    *thumbnail = HostImage::Create(resource.get(), "thumb");
    resource->SetThumbnail(*thumbnail);
  }
  auto node = std::make_shared<ProjectResource>(std::make_shared<PackResource>(resource), name);
  node->SetTitle(name, false);
  return node;
}

// Joins the names without a separator, so one string comparison checks both which children there
// are and their order.
std::string Names(const ZTResourceFolder& folder) {
  std::string names;
  for (const auto& child : folder.contents()) names += child->name().toStdString();
  return names;
}

TEST(ZTResourceFolderTest, AddsCountsAndSkipsWhatCannotBeShown) {
  auto rootCell = Folder("root");
  auto root = ZTResourceFolder::initWithCResource(rootCell);
  auto video = File(ResourceType::VIDEO, "v");
  auto audio = File(ResourceType::AUDIO, "a");
  auto hidden = File(ResourceType::VIDEO, "h");
  hidden->SetVisible(false, false);
  auto inner = Folder("inner");
  for (const char* n : {"x", "y", "z"}) inner->Append(File(ResourceType::VIDEO, n));
  auto empty = Folder("empty");

  EXPECT_TRUE(std::dynamic_pointer_cast<ZTResourceVideoNode>(root->addContentCResource(video)));
  EXPECT_EQ(root->addContentCResource(audio), nullptr) << "audio-only resources get no node";
  // The audio file has no node and still adds to this count, so visibleCount and the number of
  // nodes may differ. It is read before the other cells are added.
  EXPECT_EQ(root->visibleCount(), 2) << "but are counted";
  EXPECT_TRUE(root->addContentCResource(inner)->isFolder());
  root->addContentCResource(empty);
  root->addContentCResource(hidden);
  // The sum is the video, the three files of inner and the hidden video. The folders themselves
  // add nothing, nor does the audio file, and hidden files do count here.
  EXPECT_EQ(root->totalContentsCount(), 1 + 3 + 1);
  EXPECT_EQ(root->contents().front()->parent(), root);
  // Containment goes by nodes: the audio cell was handed to the root, but without a node it is not
  // found.
  EXPECT_TRUE(root->containResource(video));
  EXPECT_FALSE(root->containResource(audio));
}

TEST(ZTResourceFolderTest, ExchangeMovesBeforeTheTargetOrToTheEnd) {
  struct Case {
    size_t from, to;
    const char* expected;
  };
  // The target index is counted before the move. From 0 to 2, A lands in front of C, giving BACD;
  // from 3 to 1, D lands in front of B, giving ADBC. Index 4, the number of children, stands for
  // the end, giving BCDA.
  for (const Case& c : {Case{0, 2, "BACD"}, Case{3, 1, "ADBC"}, Case{0, 4, "BCDA"}}) {
    auto root = ZTResourceFolder::initWithCResource(Folder("root"));
    for (const char* n : {"A", "B", "C", "D"}) root->addContentCResource(File(ResourceType::VIDEO, n));
    root->exchangeNodeAt(c.from, c.to);
    EXPECT_EQ(Names(*root), c.expected) << c.from << " to " << c.to;
  }
}

TEST(ZTResourceFolderTest, RefreshFollowsTheEngineAndRemovalFindsSubfolders) {
  auto rootCell = Folder("root");
  auto innerCell = Folder("inner");
  auto deep = File(ResourceType::VIDEO, "deep");
  innerCell->Append(deep);
  rootCell->Append(File(ResourceType::VIDEO, "one"));
  rootCell->Append(innerCell);
  rootCell->Append(File(ResourceType::IMAGE, "pic"));
  auto root = ZTResourceFolder::initWithCResource(rootCell);

  // The cells went into rootCell directly, so it is this call that brings them in as nodes, in the
  // engine's order. Its argument marks the children as samples or not.
  root->refreshContents(true);
  EXPECT_EQ(Names(*root), "oneinnerpic");
  for (const auto& child : root->contents()) EXPECT_TRUE(child->isSample());
  EXPECT_TRUE(std::dynamic_pointer_cast<ZTResourceImageNode>(root->contents()[2]));
  const auto innerNode = std::static_pointer_cast<ZTResourceFolder>(root->contents()[1]);
  // The subfolder has its own list of nodes, filled here so that deep has a node for the removal
  // below to find.
  innerNode->refreshContents(false);
  // The second refresh must change the sample mark on the nodes already there. Making new ones
  // would break whoever holds the old pointers, innerNode among them.
  root->refreshContents(false);
  for (const auto& child : root->contents()) EXPECT_FALSE(child->isSample());
  EXPECT_EQ(root->contents()[1], innerNode) << "existing nodes are kept";

  const int64_t rootVisible = root->visibleCount();
  // The removal is asked of the root although deep lies one level down. The count falls in the
  // folder that held the file, from 1 to 0, while the root's own count stays.
  auto removed = root->removeContentCResource(deep);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->name(), "deep");
  EXPECT_EQ(innerNode->visibleCount(), 0);
  EXPECT_EQ(root->visibleCount(), rootVisible);
  EXPECT_EQ(root->findContentCResource(deep, true), nullptr);
}

TEST(ZTResourceFolderTest, CoverPlacesTheThumbnailByItsShape) {
  // Both places stay inside the 180 x 120 icon. The tall picture ends at 62 + 48 = 110 across and
  // 6 + 102 = 108 down, the wide one at 6 + 166 = 172 and 14 + 80 = 94.
  EXPECT_EQ(ZTResourceFolder::coverPictureRect(QSizeF(100, 200)), QRectF(62, 6, 48, 102));
  EXPECT_EQ(ZTResourceFolder::coverPictureRect(QSizeF(200, 100)), QRectF(6, 14, 166, 80));
  auto root = ZTResourceFolder::initWithCResource(Folder("root"));
  EXPECT_EQ(root->folderIcon().size(), QSize(180, 120));
}

TEST(CocoaHostImageTest, ConvertsRgbAndRgbaAndTurnsQuarterRotations) {
  // Sized for 4 x 6 pixels of four bytes, 96 bytes in all. The three-channel case reads the same
  // buffer with rows of 12 bytes.
  std::vector<uint8_t> pixels(4 * 6 * 4, 0x80);
  HostImageInfo rgba{2, 4, 6, 16, 0};
  QImage image = CocoaHostImage::ImageFromPixels(pixels.data(), rgba);
  EXPECT_TRUE(image.hasAlphaChannel());
  EXPECT_EQ(image.size(), QSize(4, 6));
  HostImageInfo rgb{0, 4, 6, 12, 0};
  EXPECT_FALSE(CocoaHostImage::ImageFromPixels(pixels.data(), rgb).hasAlphaChannel());
  // A quarter turn swaps the sides, so 4 x 6 comes out as 6 x 4.
  HostImageInfo turned{2, 4, 6, 16, 90};
  EXPECT_EQ(CocoaHostImage::ImageFromPixels(pixels.data(), turned).size(), QSize(6, 4));
  // This layout is refused with a null image. Its rows of 48 bytes would need 288 bytes where the
  // buffer has 96, so the refusal has to come before any pixel is read.
  HostImageInfo half{6, 4, 6, 48, 0};
  EXPECT_TRUE(CocoaHostImage::ImageFromPixels(pixels.data(), half).isNull());
  EXPECT_TRUE(CocoaHostImage::ImageFromPixels(nullptr, rgba).isNull());
  EXPECT_FALSE(ZTPicInfoManager::sharedPicInfoManager()->exifInfoOfPicture(QVariant(1)).isValid());
}

TEST(CocoaHostImageTest, EveryPixelKeepsItsPlaceAndChannels) {
  // 3 x 2, each pixel its own colour, rows padded beyond their pixels.
  const int kWidth = 3, kHeight = 2;
  // Red tells the column (10, 50, 90) and green the row (100, 150), so a pixel in the wrong place
  // shows. Red stays below green and differs from blue in every pixel, so swapped channels show
  // too.
  auto colour = [](int x, int y) { return QColor(10 + 40 * x, 100 + 50 * y, 200 - 30 * x - 60 * y); };
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    // Rows take 3 * 3 + 5 = 14 or 3 * 4 + 5 = 17 bytes. Neither is a multiple of four, so a
    // conversion that assumes packed or aligned rows instead of using the stride shifts the second
    // row.
    const int stride = kWidth * channels + 5;
    // The padding keeps the value 0xEE, 238, which no channel of the six colours has, so padding
    // taken for a pixel is noticed.
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = pixels.data() + y * stride + x * channels;
        const QColor c = colour(x, y);
        p[0] = c.red();
        p[1] = c.green();
        p[2] = c.blue();
        if (channels == 4) p[3] = 255;
      }
    }
    const HostImageInfo info{channels == 3 ? 0 : 2, kWidth, kHeight, stride, 0};
    const QImage image = CocoaHostImage::ImageFromPixels(pixels.data(), info);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // rgb() carries the alpha as well, so the three-channel image must also come out fully
        // opaque.
        EXPECT_EQ(image.pixelColor(x, y).rgb(), colour(x, y).rgb()) << x << "," << y;
      }
    }
  }
}

TEST(CocoaHostImageTest, AnUnreadyThumbnailArrivesOnTheMainThreadAnnouncingThumb) {
  std::shared_ptr<HostImage> thumbnail;
  auto cell = File(ResourceType::VIDEO, "late", &thumbnail);
  const auto start = std::chrono::steady_clock::now();
  auto node = ZTResourceVideoNode::initWithCResource(cell);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "made without waiting";
  EXPECT_TRUE(node->thumb().isNull());

  QSignalSpy thumbSpy(node.get(), &ZTResourceNode::thumbChanged);
  bool onMain = false;
  // Connected without a receiver, the lambda runs in whichever thread emits the signal, so the
  // comparison really tells where thumbChanged came from.
  QObject::connect(node.get(), &ZTResourceNode::thumbChanged,
                   [&] { onMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
  std::thread renderer([thumbnail] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    void* pixels = std::malloc(8 * 4 * 4);
    std::memset(pixels, 0xff, 8 * 4 * 4);
    // Eight pixels of four bytes make rows of 32 bytes, and four rows fill the 128 bytes allocated
    // above.
    thumbnail->SetData(pixels, HostImageInfo{2, 8, 4, 32, 0});
  });
  // The pixels are in place before the main thread runs anything, so a report by way of the main
  // thread can come no sooner than the loop below.
  renderer.join();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (thumbSpy.count() == 0 && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    ZTPumpMainQueue();
  }
  ASSERT_EQ(thumbSpy.count(), 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(node->thumb().size(), QSize(8, 4));
}

TEST(CocoaHostImageTest, AnObjectDroppedBeforeTheEngineFinishesIsNotReported) {
  std::shared_ptr<HostImage> image = HostImage::Create(nullptr, "late");
  bool called = false;
  {
    // The bridge lives in this inner scope alone. It is asked while there are no pixels, answers a
    // null image, and is gone before SetData is called.
    auto bridge = CocoaHostImage::Create(image);
    EXPECT_TRUE(bridge->getImage([&](const QImage&) { called = true; }).isNull());
  }
  image->SetData(std::calloc(4, 4), HostImageInfo{2, 2, 2, 8, 0});
  // A late report would need the main thread to run. Without these two calls the flag would stay
  // false whatever the bridge did.
  QCoreApplication::processEvents();
  ZTPumpMainQueue();
  EXPECT_FALSE(called);
}

}  // namespace
