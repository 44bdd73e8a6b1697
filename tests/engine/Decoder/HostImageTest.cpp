/*
 * Checks how a HostImage goes from waiting to ready and what its readers get on the way. Request
 * hands back the pixels with their description or, while the image is not ready, returns null and
 * keeps the callback; SetImage or SetData then makes the image ready and runs the kept callbacks.
 * The callbacks are plain functions that report through the shared record, so a test clears it
 * before registering one. Further tests cover waiting across threads, buffer ownership, thumbnail
 * requests and writing a picture to disk.
 */
#include "Decoder/HostImage.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "DecoderTestKinds.h"

namespace {

struct CallRecord {
  std::vector<int> calls;  // user data values, in call order
  HostImageInfo seen;      // what Request gave inside the callback
  void* pixels = nullptr;
};

CallRecord record;

// userData must point to an int that is still alive when the image becomes ready, since it is read
// then and not at registration.
void Remember(std::shared_ptr<HostImage>, void* userData) {
  record.calls.push_back(*static_cast<int*>(userData));
}

void RequestInside(std::shared_ptr<HostImage> image, void*) {
  record.pixels = image->Request(&record.seen, nullptr, nullptr);
}

bool SameInfo(const HostImageInfo& a, const HostImageInfo& b) {
  return a.format == b.format && a.width == b.width && a.height == b.height && a.stride == b.stride &&
         a.rotation == b.rotation;
}

}  // namespace

TEST(HostImageTest, CallbacksWaitForReadinessOncePerFunctionAndUserData) {
  record = {};
  auto image = HostImage::Create(nullptr, "");
  EXPECT_FALSE(image->IsReady());
  EXPECT_FALSE(image->HasData());
  HostImageInfo info;
  int first = 1;
  int second = 2;
  EXPECT_EQ(image->Request(&info, nullptr, nullptr), nullptr);
  // The pair of function and user data is the key: Remember with &first is kept once though asked
  // for twice, while &second makes a second entry, so the fill below calls 1, then 2.
  EXPECT_EQ(image->Request(&info, &Remember, &first), nullptr);
  EXPECT_EQ(image->Request(&info, &Remember, &first), nullptr);
  EXPECT_EQ(image->Request(&info, &Remember, &second), nullptr);
  EXPECT_TRUE(record.calls.empty());

  auto mat = std::make_shared<cv::Mat>(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
  image->SetImage(mat);
  EXPECT_EQ(record.calls, (std::vector<int>{1, 2}));
  EXPECT_TRUE(image->IsReady());
  EXPECT_EQ(image->Request(&info, &Remember, &first), mat->data);
  EXPECT_TRUE(SameInfo(info, HostImageInfo{0, 640, 480, 1920, 0}));
  // Once ready nothing more is registered, so new content calls nobody.
  image->SetImage(mat);
  EXPECT_EQ(record.calls.size(), 2u);
}

TEST(HostImageTest, SetImageDescribesThePixelsByChannelsAndDepth) {
  struct Case {
    const char* name;
    int cvType;
    HostImageInfo expected;
    bool hasData;
  };
  // Width times channels gives the stride of the 8-bit pictures: 640 * 3 = 1920 for RGB and 640 *
  // 4 = 2560 for RGBA.
  const Case cases[] = {
      {"RGB", CV_8UC3, {0, 640, 480, 1920, 0}, true},
      {"RGBA", CV_8UC4, {2, 640, 480, 2560, 0}, true},
      {"half-float RGBA", CV_16FC4, {6, 640, 480, 2560, 0}, true},
      {"one channel", CV_8UC1, {2, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = HostImage::Create(nullptr, "");
    auto mat = std::make_shared<cv::Mat>(480, 640, c.cvType);
    image->SetImage(mat);
    HostImageInfo info{9, 9, 9, 9, 9};
    void* pixels = image->Request(&info, nullptr, nullptr);
    EXPECT_EQ(pixels, c.hasData ? mat->data : nullptr);
    EXPECT_TRUE(SameInfo(info, c.expected));
    EXPECT_TRUE(image->IsReady());
  }
  record = {};
  int one = 1;
  auto empty = HostImage::Create(nullptr, "");
  // Null is accepted for the description. An empty picture still counts as content for readiness,
  // so it runs the callback, yet HasData stays false.
  empty->Request(nullptr, &Remember, &one);
  empty->SetImage(std::make_shared<cv::Mat>());
  EXPECT_EQ(record.calls, std::vector<int>{1});
  EXPECT_FALSE(empty->HasData());
  empty->SetImage(nullptr);
  EXPECT_TRUE(empty->IsReady());
}

TEST(HostImageTest, WaitReadyReturnsAfterAnotherThreadFillsTheImage) {
  auto image = HostImage::Create(nullptr, "");
  std::thread filler([image] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    image->SetImage(std::make_shared<cv::Mat>(4, 4, CV_8UC4));
  });
  image->WaitReady();
  EXPECT_TRUE(image->HasData());
  filler.join();
  image->WaitReady();  // at once when ready
}

TEST(HostImageTest, CallbackMayRequestThePixelsOfItsImage) {
  record = {};
  auto image = HostImage::Create(nullptr, "");
  image->Request(&record.seen, &RequestInside, nullptr);
  void* buffer = std::malloc(12);
  image->SetData(buffer, HostImageInfo{0, 2, 2, 6, 0});
  EXPECT_EQ(record.pixels, buffer);
  EXPECT_TRUE(SameInfo(record.seen, HostImageInfo{0, 2, 2, 6, 0}));
}

TEST(HostImageTest, ResetWithoutReleaseLeavesTheBufferToItsKeeper) {
  auto image = HostImage::Create(nullptr, "");
  auto* buffer = static_cast<unsigned char*>(std::malloc(64));
  image->SetData(buffer, HostImageInfo{2, 4, 4, 16, 0});
  // Reset(false) drops the image's hold without freeing; if it freed the buffer, the write and the
  // free below would touch released memory.
  image->Reset(false);
  EXPECT_FALSE(image->HasData());
  std::memset(buffer, 7, 64);  // still ours
  std::free(buffer);

  // A named image has a description but no pixels, so Request returns null and still fills info,
  // here with the rotation 90.
  image->SetNamed("icon", HostImageInfo{2, 8, 8, 32, 90});
  HostImageInfo info;
  EXPECT_EQ(image->Request(&info, nullptr, nullptr), nullptr);
  EXPECT_EQ(info.rotation, 90);
  EXPECT_EQ(image->GetName(nullptr), "icon");
}

TEST(HostImageTest, ThumbnailRequestsGoToTheOwner) {
  auto resource = std::make_shared<TestMediaResource>();
  auto image = HostImage::Create(resource.get(), "");
  image->CreateThumbnail();
  EXPECT_EQ(resource->thumbnailRequests, 1);
  auto orphan = HostImage::Create(nullptr, "");
  orphan->CreateThumbnail();
  orphan->CancelCreateThumbnail();
  EXPECT_EQ(resource->thumbnailRequests, 1);
}

TEST(HostImageTest, DumpImageWritesThePictureInItsOwnChannelOrder) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("zentiq-hostimage-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  auto image = HostImage::Create(nullptr, "");
  std::string path = (folder / "dump.png").string();
  image->DumpImage(path);  // nothing to write yet
  EXPECT_FALSE(std::filesystem::exists(path));

  // imread returns BGR, so pure red set as (255, 0, 0) must come back as (0, 0, 255). PNG is
  // lossless, which permits the exact comparison.
  image->SetImage(std::make_shared<cv::Mat>(2, 3, CV_8UC3, cv::Scalar(255, 0, 0)));  // red in RGB
  image->DumpImage(path);
  const cv::Mat written = cv::imread(path);  // BGR
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));

  std::string generated;
  // Given an empty path, DumpImage picks a file and writes its name into the argument; the test
  // removes it by that name because it need not lie in folder.
  image->DumpImage(generated);
  EXPECT_TRUE(std::filesystem::exists(generated));
  std::filesystem::remove(generated);
  std::filesystem::remove_all(folder);
}
